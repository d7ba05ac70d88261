// The entry rules wired to the boxes: what a key, an input method or a paste may put into the
// name, and the limit of each numeric box while it is typed.
#include "frmEditorEntry.h"

#include "EntryRules.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kestrune {
namespace {

// True when a text box inserts `c` as typed text: a printable character, a formatting one (a
// zero-width joiner), one for private use, or the first half of a surrogate pair.
bool insertsAsText(QChar c)
{
    return c.isPrint() || c.category() == QChar::Other_Format ||
           c.category() == QChar::Other_PrivateUse || c.isHighSurrogate();
}

// The character codes a key press types into the name box, one for each character it would
// insert, as the name's key filter sees them; none when the key inserts nothing (it moves the
// cursor, deletes forward, moves the focus or opens a menu). Whatever modifiers are held and
// whichever part of the keyboard sent it, a character the key would insert is among them:
// Alt+!, AltGr+@ or Ctrl with the keypad's minus type punctuation as surely as a plain key.
QList<qint16> typedCharacterCodes(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    if (event->key() == Qt::Key_Backspace)
        return {control ? qint16(127) : qint16(8)}; // Ctrl+Backspace types DEL
    // Ctrl with a letter types that letter's control character (Ctrl+C is 3, Ctrl+H 8).
    if (control && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return {static_cast<qint16>(event->key() - Qt::Key_A + 1)};
    // Tab, Return, Escape and Delete carry control characters and insert nothing.
    const QString text = event->text();
    if (text.isEmpty() || !insertsAsText(text.at(0)))
        return {};
    QList<qint16> codes;
    for (const QChar c : text)
        codes << static_cast<qint16>(c.unicode());
    return codes;
}

// Each character the key would insert passes the name's key filter on its own; the box gets
// the key with the characters that pass, or nothing when none does.
bool txtName_KeyPress(QLineEdit *name, const QKeyEvent *event)
{
    const QList<qint16> codes = typedCharacterCodes(event);
    // Ctrl+H types code 8, Backspace's, which the filter lets through: it deletes as Backspace.
    if (codes == QList<qint16>{8} && event->key() != Qt::Key_Backspace) {
        QKeyEvent backspace(event->type(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"),
                            event->isAutoRepeat());
        QCoreApplication::sendEvent(name, &backspace);
        return true;
    }
    QString kept;
    for (const qint16 keyAscii : codes) {
        if (filterNameKey(keyAscii) != 0)
            kept += QChar(static_cast<char16_t>(keyAscii));
    }
    if (kept.size() == codes.size())
        return false; // everything passes, or the key types nothing
    if (!kept.isEmpty()) {
        QKeyEvent filtered(event->type(), event->key(), event->modifiers(), kept,
                           event->isAutoRepeat());
        QCoreApplication::sendEvent(name, &filtered);
    }
    return true;
}

// Characters typed through an input method (composed accents, say) reach the box as one
// committed text instead of key presses; each of them passes the name's key filter as well.
bool txtName_InputMethod(QLineEdit *name, const QInputMethodEvent *event)
{
    QString kept;
    for (const QChar c : event->commitString()) {
        if (filterNameKey(static_cast<qint16>(c.unicode())) != 0)
            kept += c;
    }
    if (kept == event->commitString())
        return false;
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QCoreApplication::sendEvent(name, &filtered);
    return true;
}

void numericField_Change(QLineEdit *box, int valueLimit)
{
    // Setting the text is itself a change and runs this rule once more, which then finds the
    // limit and leaves it.
    const std::optional<QString> replacement = valueLimitReplacement(box->text(), valueLimit);
    if (!replacement)
        return;
    box->setText(*replacement);
    // In a box being typed into, the limit that took the place of what was typed stands
    // selected: the next digit starts a new value (rather than meeting the character limit), and
    // a screen reader announces the limit as a text put in for the typing, which a plain change
    // of text it would pass over in silence.
    if (box->hasFocus())
        box->selectAll();
}

// The name box's key filter, a child of the box it watches.
class NameKeyFilter : public QObject
{
public:
    explicit NameKeyFilter(QLineEdit *name) : QObject(name), m_name(name)
    {
        name->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_name) {
            if (event->type() == QEvent::KeyPress)
                return txtName_KeyPress(m_name, static_cast<const QKeyEvent *>(event));
            if (event->type() == QEvent::InputMethod)
                return txtName_InputMethod(m_name, static_cast<const QInputMethodEvent *>(event));
        }
        return false;
    }

private:
    QLineEdit *m_name;
};

} // namespace

void wireEntryRule(QLineEdit *box, const EditableField &field)
{
    if (field.isNumeric()) {
        // Connected in the box's own context: the rule belongs to the box, and a screen reader is
        // not told that the box controls the window.
        const int limit = field.valueLimit;
        QObject::connect(box, &QLineEdit::textChanged, box,
                         [box, limit] { numericField_Change(box, limit); });
    } else {
        new NameKeyFilter(box);
    }
}

} // namespace kestrune
