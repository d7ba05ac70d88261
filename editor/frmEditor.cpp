// Builds the editor window: its controls, menus and ticker, laid out by the control table, and
// the fields as the load and the save see them.
#include "frmEditor.h"

#include "BoxAccessible.h"
#include "Centring.h"
#include "ControlTable.h"
#include "EditorIcon.h"
#include "Fonts.h"
#include "Growing.h"
#include "MenuKeys.h"
#include "MessageBox.h"
#include "OpenDialog.h"
#include "Session.h"
#include "frmEditorEntry.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

using namespace kestrune;

namespace {

const QString Caption = QStringLiteral("Kestrune Save State Editor");

const QString NameToolTip = QStringLiteral("Perhaps everything will Fade to Black");

const EditableField &fieldNamed(const char *control)
{
    for (const EditableField &field : EditableFields) {
        if (qstrcmp(field.control, control) == 0)
            return field;
    }
    qFatal("no field shown in %s", control);
}

const FillGroup &fillNamed(const char *control)
{
    for (const FillGroup &group : FillGroups) {
        if (qstrcmp(group.control, control) == 0)
            return group;
    }
    qFatal("no fill granted by %s", control);
}

// The font of every label and check box: the small sans serif the window was laid out for, or
// Arial, which every Windows has, or Liberation Sans, its metric twin on Linux.
QFont windowFont()
{
    return preferredFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                          QStringLiteral("Liberation Sans")},
                         8, QFont::Normal, QFont(QStringLiteral("DejaVu Sans Condensed")));
}

// What a screen reader says a box takes.
QString acceptedValues(const EditableField &field)
{
    if (field.isNumeric())
        return QStringLiteral("0 to %1").arg(field.valueLimit);
    return QStringLiteral("up to %1 letters and digits").arg(field.maxLength);
}

// Sets a box's text from code. The box's character limit holds for what the user types and
// pastes only, so it is lifted while the text is set: the change rule sees the whole stored
// value (a strength of 100 becomes 12, not 10), and what the rule leaves fits the limit.
void setTextBeyondLimit(QLineEdit *box, const QString &text)
{
    const int limit = box->maxLength();
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setText(text);
    box->setMaxLength(limit);
}

void showMessageBox(QWidget *parent, const QString &message)
{
    const std::unique_ptr<QMessageBox> box = createMessageBox(parent, message);
    box->exec();
}

} // namespace

frmEditor::frmEditor(QWidget *parent)
    : QMainWindow(parent), m_chooseFile(chooseStateFile), m_showMessage(showMessageBox)
{
    setObjectName(QStringLiteral("frmEditor"));
    // A window of fixed size offers no maximize button: title, window menu, minimize and close
    // only. Decorations that Qt draws itself (on Wayland without the compositor's own) read these
    // hints, as Windows and X11 window managers do.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Caption);
    setWindowIcon(editorIcon());
    setAcceptDrops(true);
    createMenus();
    createControls();

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    letGrowWhenMaximized(this);
    // Centred on the screen's work area, title bar and borders included.
    centreWithFrame(this, [this] { return screen()->availableGeometry(); });
}

void frmEditor::createControls()
{
    // The controls' own area, of fixed size, in the middle of the window's. The two are one size
    // but where a desktop makes the window larger than its fixed size (Qt's own title bar on
    // Wayland offers maximize whatever the window asks, and a compositor may grant it): the
    // controls then stand whole in the middle, never in the top left corner of an empty window.
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("clientArea"));
    auto *centring = new QGridLayout(area);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *client = new QWidget(area);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(windowFont());
    centring->addWidget(client, 0, 0, Qt::AlignCenter);
    setCentralWidget(area);
    m_client = client;

    QWidget *previous = nullptr;
    std::vector<std::pair<QLabel *, const char *>> buddies;
    for (const Control &control : Controls) {
        QWidget *widget = nullptr;
        switch (control.kind) {
        case ControlKind::Label: {
            auto *label = new QLabel(QString::fromLatin1(control.caption), client);
            buddies.emplace_back(label, control.buddy);
            if (control.alsoNames) {
                // A label names one box for a screen reader; an unseen twin with the same
                // caption names the other. A screen reader speaks a box's label rather than the
                // box's own name, so each of the two tells it by its box's name ("HP (left
                // box)"), not by the caption they share.
                auto *twin = new QLabel(label->text(), client);
                twin->setObjectName(QString::fromLatin1(control.name) + QStringLiteral("_twin"));
                twin->hide();
                label->setAccessibleName(
                    QString::fromLatin1(fieldNamed(control.buddy).description));
                twin->setAccessibleName(
                    QString::fromLatin1(fieldNamed(control.alsoNames).description));
                buddies.emplace_back(twin, control.alsoNames);
            }
            widget = label;
            break;
        }
        case ControlKind::TextBox: {
            const EditableField &field = fieldNamed(control.name);
            auto *box = new QLineEdit(client);
            readWholeByScreenReaders(box);
            box->setAccessibleName(QString::fromLatin1(field.description));
            box->setAccessibleDescription(acceptedValues(field));
            box->setAcceptDrops(false); // a dropped file goes to the window, which opens it
            // A box without a character limit takes text of any length (not Qt's default 32767).
            box->setMaxLength(field.maxLength > 0 ? field.maxLength
                                                  : std::numeric_limits<int>::max());
            if (!field.isNumeric())
                box->setToolTip(NameToolTip);
            wireEntryRule(box, field);
            m_boxes[static_cast<std::size_t>(field.id)] = box;
            widget = box;
            break;
        }
        case ControlKind::CheckBox: {
            auto *check = new QCheckBox(QString::fromLatin1(control.caption), client);
            check->setAccessibleName(check->text());
            m_checks[static_cast<std::size_t>(fillNamed(control.name).id)] = check;
            widget = check;
            break;
        }
        }
        widget->setObjectName(QString::fromLatin1(control.name));
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }
    for (const auto &[label, buddy] : buddies)
        label->setBuddy(client->findChild<QWidget *>(QString::fromLatin1(buddy)));
    m_ticker = new TickerStrip(client);
    placeControls();
    // Another font or style (a change of screen, of the desktop's theme) may need another fit.
    client->installEventFilter(this);
}

void frmEditor::placeControls()
{
    m_scale = kestrune::placeControls(m_client);
    m_ticker->setScale(m_scale);
}

void frmEditor::createMenus()
{
    auto addAction = [this](QMenu *menu, const char *name, const QString &text,
                            const QKeySequence &shortcut = QKeySequence()) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        return action;
    };
    auto addSeparator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    // Open, Save and About run as commands, after which the keyboard is the editor's again.
    // Each runs on the event loop's next turn, not inside the call that chose it: a screen
    // reader that chose it through the item's action gets its answer at once, not once the
    // dialog or message the command shows has closed.
    const auto command = [this](void (frmEditor::*handler)()) {
        return [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
    };

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    closeOnEscapeWithAlt(file);
    connect(
        addAction(file, "mnuFileOpen", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, command(&frmEditor::mnuFileOpen_Click), Qt::QueuedConnection);
    connect(
        addAction(file, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, command(&frmEditor::mnuFileSave_Click), Qt::QueuedConnection);
    addSeparator(file, "mnuFileSep");
    connect(addAction(file, "mnuFileExit", QStringLiteral("&Exit")), &QAction::triggered, this,
            &frmEditor::mnuFileExit_Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    closeOnEscapeWithAlt(help);
    addAction(help, "mnuFileHelp", QStringLiteral("&Help")); // does nothing
    addSeparator(help, "mnuHelpSep");
    connect(addAction(help, "mnuFileAbout", QStringLiteral("&About")), &QAction::triggered, this,
            command(&frmEditor::mnuFileAbout_Click), Qt::QueuedConnection);
}

void frmEditor::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // At its first showing the window takes the keyboard, which without a window manager nobody
    // would give it.
    if (!m_shownBefore) {
        m_shownBefore = true;
        activateWindow();
    }
}

void frmEditor::setVisible(bool visible)
{
    // The ticker draws all the time, so a frame may be on its way when the window goes.
    if (!visible && isVisible())
        hideOnceFramesSettle(this, [this] { QMainWindow::setVisible(false); });
    else
        QMainWindow::setVisible(visible);
}

bool frmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        placeControls();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

QString frmEditor::fieldText(FieldId id) const
{
    return box(id)->text();
}

void frmEditor::setFieldText(FieldId id, const QString &text)
{
    setTextBeyondLimit(box(id), text);
}

bool frmEditor::isChecked(Fill fill) const
{
    return m_checks[static_cast<std::size_t>(fill)]->checkState() == Qt::Checked;
}

void frmEditor::setBusy(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
