/*
 * Gives marked line edits a screen-reader interface of their own. readWholeByScreenReaders
 * installs one accessibility factory and marks the box with a property; when Qt asks the factory
 * for an object's interface, boxAccessible builds a BoxAccessible for a marked QLineEdit and
 * returns null for anything else, which leaves that object to Qt's own account. BoxAccessible
 * reads and changes everything through the box itself: text, selection, caret, character places
 * and editing all go to QLineEdit calls, and text attributes come back as a single run over the
 * whole text.
 */
#include "BoxAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVariant>

namespace kestrune {
namespace {

// The mark on a box that is read through BoxAccessible.
const char *const ReadWhole = "kestruneReadWhole";

class BoxAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface
{
public:
    explicit BoxAccessible(QLineEdit *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Hands out this object for the text and editable text interfaces; any other kind goes to the
    // widget's own answer.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? box()->text() : QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value)
            box()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The editable and read-only states always mirror each other, both taken from the box's
        // read-only flag.
        state.editable = !box()->isReadOnly();
        state.readOnly = box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // The whole text is one run with no attributes of its own: the box draws it all alike.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset)
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    // A line edit holds at most one selection, so index 0 is the only one; any other index, or no
    // selected text, reports the empty range 0 to 0.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    // With only one selection possible, adding one replaces the current one.
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            box()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // QLineEdit takes a start and a length: offsets 2 to 5 select 3 characters from offset 2.
        if (selectionIndex == 0)
            box()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = box()->text();
        // Offsets are clamped to the text, and the end is never before the start: for "127", the
        // range 1 to 10 gives "27", and 2 to 1 gives "".
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->text().size()); }

    // The character's box on the screen, measured from where the box shows its caret, so that
    // the box's own alignment and scrolling are counted.
    QRect characterRect(int offset) const override
    {
        const QString all = box()->text();
        // An offset outside the text has no place, so an empty rectangle is returned.
        if (offset < 0 || offset >= all.size())
            return QRect();
        const QFontMetrics metrics(box()->font());
        const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The left edge of the text is the caret's centre less the width of the text before the
        // caret: a caret centred at x 40 after 30 pixels of text puts the text at x 10.
        const int textLeft =
            caret.center().x() - metrics.horizontalAdvance(all.left(box()->cursorPosition()));
        const int left = textLeft + metrics.horizontalAdvance(all.left(offset));
        const QRect character(left, caret.top(), metrics.horizontalAdvance(all.mid(offset, 1)),
                              caret.height());
        // Measured in the box's coordinates, the rectangle is moved to screen coordinates.
        return character.translated(box()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Only the start is brought into view, by moving the caret there.
        Q_UNUSED(endIndex)
        box()->setCursorPosition(startIndex);
    }

    // Editing through the screen reader goes through the box's own editing: its character limit
    // holds, and a numeric box's change rule runs.
    void deleteText(int startOffset, int endOffset) override
    {
        box()->setSelection(startOffset, endOffset - startOffset);
        box()->del();
    }
    void insertText(int offset, const QString &text) override
    {
        box()->setCursorPosition(offset);
        box()->insert(text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        box()->setSelection(startOffset, endOffset - startOffset);
        box()->insert(text);
    }

private:
    QLineEdit *box() const { return static_cast<QLineEdit *>(widget()); }
};

QAccessibleInterface *boxAccessible(const QString &, QObject *object)
{
    auto *box = qobject_cast<QLineEdit *>(object);
    // Only boxes marked by readWholeByScreenReaders get this interface.
    return box && box->property(ReadWhole).toBool() ? new BoxAccessible(box) : nullptr;
}

} // namespace

void readWholeByScreenReaders(QLineEdit *box)
{
    // The static's initializer runs once, on the first call, so the factory is installed a single
    // time however many boxes are marked.
    static const bool installed = [] {
        QAccessible::installFactory(boxAccessible);
        return true;
    }();
    Q_UNUSED(installed)
    box->setProperty(ReadWhole, true);
}

} // namespace kestrune
