#include "frmEditor.h"

#include "ControlTable.h"
#include "DroppedFile.h"
#include "EditorIcon.h"
#include "EntryRules.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "frmAbout.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <limits>
#include <memory>
#include <optional>

using namespace kestrune;

namespace {

const QString Caption = QStringLiteral("Kestrune Save State Editor");

const QString NameToolTip = QStringLiteral("Perhaps everything will Fade to Black");

const QString TickerCaption = QStringLiteral("Edit your Kestrune hero: name, HP, level");
constexpr int TickerIntervalMs = 50;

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

// The ticker's fixed-width face, the same wherever the editor runs: the system has it, or the
// program brings it along; the system's fixed-width font where neither holds.
QFont tickerFont()
{
    return preferredFont({QStringLiteral("Terminus (TTF)")}, 9, QFont::Normal,
                         QFontDatabase::systemFont(QFontDatabase::FixedFont));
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

QString chooseFileWithDialog(QWidget *parent, const QString &currentFile)
{
    return QFileDialog::getOpenFileName(parent, QString(), currentFile);
}

void showMessageBox(QWidget *parent, const QString &message)
{
    const std::unique_ptr<QMessageBox> box = createMessageBox(parent, message);
    box->exec();
}

} // namespace

frmEditor::frmEditor(QWidget *parent)
    : QMainWindow(parent), m_chooseFile(chooseFileWithDialog), m_showMessage(showMessageBox)
{
    setObjectName(QStringLiteral("frmEditor"));
    setWindowTitle(Caption);
    setWindowIcon(editorIcon());
    setAcceptDrops(true);
    createMenus();
    createControls();

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmEditor::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(windowFont());
    setCentralWidget(client);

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
                // caption names the other.
                auto *twin = new QLabel(label->text(), client);
                twin->setObjectName(QString::fromLatin1(control.name) + QStringLiteral("_twin"));
                twin->hide();
                buddies.emplace_back(twin, control.alsoNames);
            }
            widget = label;
            break;
        }
        case ControlKind::TextBox: {
            const EditableField &field = fieldNamed(control.name);
            auto *box = new QLineEdit(client);
            box->setAccessibleName(QString::fromLatin1(field.description));
            box->setAccessibleDescription(acceptedValues(field));
            box->setAcceptDrops(false); // a dropped file goes to the window, which opens it
            // A box without a character limit takes text of any length (not Qt's default 32767).
            box->setMaxLength(field.maxLength > 0 ? field.maxLength
                                                  : std::numeric_limits<int>::max());
            if (field.isNumeric()) {
                // Connected in the box's own context: the rule belongs to the box, and a screen
                // reader is not told that the box controls the window.
                const int limit = field.valueLimit;
                connect(box, &QLineEdit::textChanged, box,
                        [this, box, limit] { numericField_Change(box, limit); });
            } else {
                box->setToolTip(NameToolTip);
                box->installEventFilter(this);
            }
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
    createTicker(client);
    placeControls();
    // Another font or style (a change of screen, of the desktop's theme) may need another fit.
    client->installEventFilter(this);
}

void frmEditor::placeControls()
{
    m_scale = kestrune::placeControls(centralWidget());
    m_lblScroll->move(m_scale.toPixels(m_scroll.left), 0);
}

void frmEditor::createTicker(QWidget *client)
{
    auto *strip = new QWidget(client); // clips the caption to the strip
    strip->setObjectName(QStringLiteral("Picture1"));
    strip->setAccessibleName(QStringLiteral("Ticker"));
    strip->setAccessibleDescription(TickerCaption);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 192, 0));
    strip->setPalette(palette);
    strip->setAutoFillBackground(true);

    m_lblScroll = new QLabel(TickerCaption, strip);
    m_lblScroll->setObjectName(QStringLiteral("lblScroll"));
    m_lblScroll->setFont(tickerFont());

    m_tmrScroll = new QTimer(this);
    m_tmrScroll->setObjectName(QStringLiteral("tmrScroll"));
    m_tmrScroll->setInterval(TickerIntervalMs);
    connect(m_tmrScroll, &QTimer::timeout, this, &frmEditor::tmrScroll_Timer);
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

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(
        addAction(file, "mnuFileOpen", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, &frmEditor::mnuFileOpen_Click);
    connect(
        addAction(file, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, &frmEditor::mnuFileSave_Click);
    addSeparator(file, "mnuFileSep");
    connect(addAction(file, "mnuFileExit", QStringLiteral("&Exit")), &QAction::triggered, this,
            &frmEditor::mnuFileExit_Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    addAction(help, "mnuFileHelp", QStringLiteral("&Help")); // does nothing
    addSeparator(help, "mnuHelpSep");
    connect(addAction(help, "mnuFileAbout", QStringLiteral("&About")), &QAction::triggered, this,
            &frmEditor::mnuFileAbout_Click);
}

void frmEditor::mnuFileOpen_Click()
{
    const QString path = m_chooseFile(this, m_currentFileName);
    if (path.isEmpty())
        return; // cancelled: the fields keep their values
    openStateFile(path);
}

// Loads a save state chosen in the Open dialog or dropped on the window.
void frmEditor::openStateFile(const QString &path)
{
    // The box the user was in before the dialog or the drag took the keyboard away.
    QWidget *focused = focusWidget() ? focusWidget() : box(FieldId::Name);
    const StateFileResult result = LoadStateFile(path, *this);
    // Only a file whose values now stand in the fields becomes the one the next save writes to.
    if (result.ok()) {
        m_currentFileName = path;
        m_currentFile = result.file();
        // The dialog that closed, or the program the file was dragged from, may have left
        // another window active.
        takeBackKeyboard(focused);
    } else {
        m_showMessage(this, result.message());
    }
}

void frmEditor::mnuFileSave_Click()
{
    // Into the file that was opened only, not whatever another program has put at its path.
    const StateFileResult result =
        SaveStateFile(m_currentFileName, *this, FileLayer::system(), m_currentFile);
    if (!result.ok())
        m_showMessage(this, result.message());
}

void frmEditor::mnuFileExit_Click()
{
    close();
}

void frmEditor::mnuFileAbout_Click()
{
    // Modal over the editor, which takes no input until the About window closes.
    QWidget *focused = focusWidget() ? focusWidget() : box(FieldId::Name);
    {
        frmAbout about(this);
        about.exec();
    }
    // Without a window manager nobody else gives the editor the keyboard back.
    takeBackKeyboard(focused);
}

// Makes the editor the active window again, with the keyboard in `focused`, the control that
// had it. A window manager would activate the window under a dialog that closes; a plain X
// display or a kiosk has none, and the keyboard would otherwise go nowhere.
void frmEditor::takeBackKeyboard(QWidget *focused)
{
    activateWindow();
    raise();
    focused->setFocus(Qt::OtherFocusReason);
}

void frmEditor::tmrScroll_Timer()
{
    m_scroll.advance();
    m_lblScroll->move(m_scale.toPixels(m_scroll.left), 0);
}

void frmEditor::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The ticker runs from the moment the window first shows until the program ends; from then
    // on the window takes the keyboard, which without a window manager nobody would give it.
    if (!m_tmrScroll->isActive()) {
        m_tmrScroll->start();
        activateWindow();
    }
}

// A drop only ever copies: the editor opens the file where it is, and a source that honours a
// Move would delete the user's save state after the drop.
void frmEditor::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void frmEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedStateFile(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void frmEditor::dropEvent(QDropEvent *event)
{
    const std::optional<DroppedFile> dropped = droppedStateFile(event->mimeData());
    if (!dropped || !(event->possibleActions() & Qt::CopyAction))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Opened once the drop is over, so that a message about a failed load does not hold up the
    // program the file was dragged from.
    QMetaObject::invokeMethod(
        this,
        [this, file = *dropped] {
            if (file.refusal.isNull())
                openStateFile(file.path);
            else
                m_showMessage(this, QStringLiteral("Could not load \"%1\": %2. No field was "
                                                   "changed.")
                                        .arg(shownAddress(file.address), file.refusal));
        },
        Qt::QueuedConnection);
}

// Each character the key would insert passes the name's key filter on its own; the box gets
// the key with the characters that pass, or nothing when none does.
bool frmEditor::txtName_KeyPress(const QKeyEvent *event)
{
    const QList<qint16> codes = typedCharacterCodes(event);
    // Ctrl+H types code 8, Backspace's, which the filter lets through: it deletes as Backspace.
    if (codes == QList<qint16>{8} && event->key() != Qt::Key_Backspace) {
        QKeyEvent backspace(event->type(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"),
                            event->isAutoRepeat());
        QCoreApplication::sendEvent(box(FieldId::Name), &backspace);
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
        QCoreApplication::sendEvent(box(FieldId::Name), &filtered);
    }
    return true;
}

// Characters typed through an input method (composed accents, say) reach the box as one
// committed text instead of key presses; each of them passes the name's key filter as well.
bool frmEditor::txtName_InputMethod(const QInputMethodEvent *event)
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
    QCoreApplication::sendEvent(box(FieldId::Name), &filtered);
    return true;
}

void frmEditor::numericField_Change(QLineEdit *box, int valueLimit)
{
    // Setting the text is itself a change and runs this rule once more, which then finds the
    // limit and leaves it.
    if (const std::optional<QString> replacement = valueLimitReplacement(box->text(), valueLimit))
        box->setText(*replacement);
}

bool frmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        placeControls();
        return false;
    }
    if (watched == box(FieldId::Name)) {
        if (event->type() == QEvent::KeyPress)
            return txtName_KeyPress(static_cast<const QKeyEvent *>(event));
        if (event->type() == QEvent::InputMethod)
            return txtName_InputMethod(static_cast<const QInputMethodEvent *>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

QLineEdit *frmEditor::box(FieldId id) const
{
    return m_boxes[static_cast<std::size_t>(id)];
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
