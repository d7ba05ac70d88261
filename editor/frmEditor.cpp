#include "frmEditor.h"

#include "EditorIcon.h"
#include "EntryRules.h"
#include "Fonts.h"
#include "Twips.h"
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
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <limits>
#include <memory>
#include <optional>

using namespace kestrune;

namespace {

const QString Caption = QStringLiteral("Kestrune Save State Editor");

enum class Kind
{
    Label,
    TextBox,
    CheckBox
};

// Every control of the window in tab order, placed in twips from the top left of the area under
// the menu bar. Text boxes take their limits, and check boxes their fills, from the field table
// by name.
struct Control
{
    const char *name;
    Kind kind;
    const char *caption;
    int left, top, width, height;
    const char *buddy; // the box a label names
};

constexpr Control Controls[]{
    {"lblEditor_0", Kind::Label, "Name:", 120, 120, 465, 195, "txtName"},
    {"txtName", Kind::TextBox, "", 720, 120, 1335, 285, nullptr},
    {"chkGems", Kind::CheckBox, "Max Gems", 2400, 120, 1095, 255, nullptr},
    {"chkExp", Kind::CheckBox, "Max Exp.", 2400, 600, 975, 255, nullptr},
    {"lblEditor_1", Kind::Label, "HP:", 120, 600, 270, 195, "txtHPL"},
    {"txtHPL", Kind::TextBox, "", 720, 600, 615, 285, nullptr},
    {"txtHPR", Kind::TextBox, "", 1440, 600, 615, 285, nullptr},
    {"chkStones", Kind::CheckBox, "Have all Stones", 3720, 120, 1455, 255, nullptr},
    {"chkItems", Kind::CheckBox, "Have all Items", 3720, 600, 1455, 255, nullptr},
    {"chkSwords", Kind::CheckBox, "All Swords", 2400, 1080, 1095, 255, nullptr},
    {"chkArmors", Kind::CheckBox, "All Armors", 3720, 1080, 1095, 255, nullptr},
    {"chkMagics", Kind::CheckBox, "All Magics", 2400, 1560, 1095, 255, nullptr},
    {"chkEmblems", Kind::CheckBox, "All Emblems", 3720, 1560, 1215, 255, nullptr},
    {"lblEditor_2", Kind::Label, "Strength Row 1:", 120, 1080, 1155, 195, "txtStr1"},
    {"lblEditor_3", Kind::Label, "Strength Row 2:", 120, 1560, 1155, 195, "txtStr2"},
    {"txtStr1", Kind::TextBox, "", 1440, 1080, 615, 285, nullptr},
    {"txtStr2", Kind::TextBox, "", 1440, 1560, 615, 285, nullptr},
    {"lblEditor_4", Kind::Label, "Defense Row 1:", 120, 2040, 1155, 195, "txtDef1"},
    {"lblEditor_5", Kind::Label, "Defense Row 2:", 120, 2520, 1155, 195, "txtDef2"},
    {"txtDef1", Kind::TextBox, "", 1440, 2040, 615, 285, nullptr},
    {"txtDef2", Kind::TextBox, "", 1440, 2520, 615, 285, nullptr},
    {"lblEditor_6", Kind::Label, "Level:", 2400, 2040, 435, 195, "txtLevel"},
    {"txtLevel", Kind::TextBox, "", 3000, 2040, 615, 285, nullptr},
};

constexpr int ClientWidth = 5205;
constexpr int ClientHeight = 3180;

const QString NameToolTip = QStringLiteral("Perhaps everything will Fade to Black");

// The black strip along the bottom and the caption that scrolls through it, in twips.
constexpr QRect Picture1Twips(0, 2880, 5175, 255);
constexpr QRect lblScrollTwips(0, 0, 3840, 225);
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

QRect twipsRect(const Control &control)
{
    return twipsToPixels(QRect(control.left, control.top, control.width, control.height));
}

// The font of every label and check box: the small sans serif the window was laid out for.
QFont windowFont()
{
    return preferredFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("Arial")},
                         8, QFont::Normal, QFont(QStringLiteral("DejaVu Sans Condensed")));
}

// The ticker's fixed-width face; the system's fixed-width font where neither is installed.
QFont tickerFont()
{
    return preferredFont(
        {QStringLiteral("Fixedsys"), QStringLiteral("Terminus"), QStringLiteral("Terminus (TTF)")},
        9, QFont::Normal, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Widens a check box to the right when its caption needs more room than the layout gave it in
// this font and style, up to the edge of the window. Where even that is too narrow (a style with
// a wide indicator), the caption is shortened with an ellipsis and shown whole in a tooltip; its
// accessible name stays whole.
void fitCaption(QCheckBox *check, int rightEdge)
{
    QStyleOptionButton option;
    option.initFrom(check);
    option.text = check->text();
    const QRect contents =
        check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    const int decoration = check->width() - contents.width();
    const int needed = decoration + check->fontMetrics().horizontalAdvance(check->text());
    const int available = rightEdge - check->x();
    if (needed > check->width())
        check->resize(std::min(needed, available), check->height());
    if (needed > available) {
        check->setToolTip(check->text());
        check->setText(
            check->fontMetrics().elidedText(check->text(), Qt::ElideRight, available - decoration));
    }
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

// The character codes a key press types into the name box, one for each character it would
// insert, as the name's key filter sees them; none when the key inserts nothing (it moves the
// cursor, deletes forward, moves the focus or opens a menu). Whatever modifiers are held, a
// character the key would insert is among them: Alt+! or AltGr+@ types punctuation as surely as
// an unmodified key does.
QList<qint16> typedCharacterCodes(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    if (event->key() == Qt::Key_Backspace)
        return {control ? qint16(127) : qint16(8)}; // Ctrl+Backspace types DEL
    if (control) {
        // Ctrl with a letter types that letter's control character (Ctrl+C is 3, Ctrl+V 22).
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            return {static_cast<qint16>(event->key() - Qt::Key_A + 1)};
        return {};
    }
    // A text box inserts a key's text only when it starts with a printable character: Tab,
    // Return, Escape and Delete carry control characters and insert nothing.
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return {};
    QList<qint16> codes;
    for (const QChar c : text)
        codes << static_cast<qint16>(c.unicode());
    return codes;
}

// A file a drop brings: exactly one local file. `exact` is false when the system cannot be
// handed its name as the drop spelt it: a NUL would cut the name short, and bytes that are not
// valid UTF-8 turn into a look-alike name, which then spells differently as a URL.
struct DroppedFile
{
    QUrl url;
    QString path;
    bool exact;
};

std::optional<DroppedFile> droppedStateFile(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QUrl &url = urls.first();
    const QString path = url.toLocalFile();
    const auto spelt = [](const QUrl &address) {
        return QByteArray::fromPercentEncoding(address.toEncoded(QUrl::FullyEncoded));
    };
    const bool exact =
        !path.contains(QChar(u'\0')) && spelt(QUrl::fromLocalFile(path)) == spelt(url);
    return DroppedFile{url, path, exact};
}

QString chooseFileWithDialog(QWidget *parent, const QString &currentFile)
{
    return QFileDialog::getOpenFileName(parent, QString(), currentFile);
}

// The longest stretch of a message shown without a place to break the line. A path wraps at its
// separators anyway; a single file or folder name longer than this is broken inside, so that no
// part of the message runs past the box's edge.
constexpr qsizetype LongestUnbrokenRun = 40;

QString wrappable(const QString &message)
{
    QString result;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, message);
    qsizetype start = 0;
    while (start < message.size()) {
        const qsizetype end = breaks.toNextBoundary();
        const qsizetype stop = end < 0 ? message.size() : end;
        for (qsizetype i = start; i < stop; i += LongestUnbrokenRun) {
            if (i > start)
                result += QChar(0x200B); // zero-width space: a place to break, drawn as nothing
            result += message.mid(i, std::min(LongestUnbrokenRun, stop - i));
        }
        start = stop;
    }
    return result;
}

void showMessageBox(QWidget *parent, const QString &message)
{
    const std::unique_ptr<QMessageBox> box = frmEditor::createMessageBox(parent, message);
    box->exec();
}

} // namespace

std::unique_ptr<QMessageBox> frmEditor::createMessageBox(QWidget *parent, const QString &message)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, Caption, wrappable(message),
                                             QMessageBox::Ok, parent);
    // A file's name may hold anything, markup included: it is shown as it is, never rendered.
    box->setTextFormat(Qt::PlainText);
    return box;
}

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
    client->setFixedSize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight));
    setCentralWidget(client);

    QWidget *previous = nullptr;
    std::vector<std::pair<QLabel *, const char *>> buddies;
    for (const Control &control : Controls) {
        QWidget *widget = nullptr;
        switch (control.kind) {
        case Kind::Label: {
            auto *label = new QLabel(QString::fromLatin1(control.caption), client);
            label->move(twipsRect(control).topLeft());
            label->adjustSize(); // sized to its caption
            buddies.emplace_back(label, control.buddy);
            widget = label;
            break;
        }
        case Kind::TextBox: {
            const EditableField &field = fieldNamed(control.name);
            auto *box = new QLineEdit(client);
            box->setGeometry(twipsRect(control));
            box->setAccessibleName(QString::fromLatin1(field.description));
            box->setAcceptDrops(false); // a dropped file goes to the window, which opens it
            // A box without a character limit takes text of any length (not Qt's default 32767).
            box->setMaxLength(field.maxLength > 0 ? field.maxLength
                                                  : std::numeric_limits<int>::max());
            if (field.isNumeric()) {
                const int limit = field.valueLimit;
                connect(box, &QLineEdit::textChanged, this,
                        [this, box, limit] { numericField_Change(box, limit); });
            } else {
                box->setToolTip(NameToolTip);
                box->installEventFilter(this);
            }
            m_boxes[static_cast<std::size_t>(field.id)] = box;
            widget = box;
            break;
        }
        case Kind::CheckBox: {
            auto *check = new QCheckBox(QString::fromLatin1(control.caption), client);
            check->setGeometry(twipsRect(control));
            check->setAccessibleName(check->text());
            fitCaption(check, client->width());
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
}

void frmEditor::createTicker(QWidget *client)
{
    auto *strip = new QWidget(client); // clips the caption to the strip
    strip->setObjectName(QStringLiteral("Picture1"));
    strip->setAccessibleName(QStringLiteral("Ticker"));
    strip->setAccessibleDescription(TickerCaption);
    strip->setGeometry(twipsToPixels(Picture1Twips));
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 192, 0));
    strip->setPalette(palette);
    strip->setAutoFillBackground(true);

    m_lblScroll = new QLabel(TickerCaption, strip);
    m_lblScroll->setObjectName(QStringLiteral("lblScroll"));
    m_lblScroll->setFont(tickerFont());
    m_lblScroll->setGeometry(twipsToPixels(lblScrollTwips));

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
    const StateFileResult result = LoadStateFile(path, *this);
    // Only a file whose values now stand in the fields becomes the one the next save writes to.
    if (result.ok())
        m_currentFileName = path;
    else
        m_showMessage(this, result.message());
}

void frmEditor::mnuFileSave_Click()
{
    const StateFileResult result = SaveStateFile(m_currentFileName, *this);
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
    frmAbout about(this);
    about.exec();
}

void frmEditor::tmrScroll_Timer()
{
    m_scroll.advance();
    m_lblScroll->move(twipsToPixels(m_scroll.left), 0);
}

void frmEditor::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The ticker runs from the moment the window first shows until the program ends.
    if (!m_tmrScroll->isActive())
        m_tmrScroll->start();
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
            if (file.exact)
                openStateFile(file.path);
            else
                m_showMessage(this, QStringLiteral("Could not load \"%1\": its name cannot be "
                                                   "represented exactly as a file name. No field "
                                                   "was changed.")
                                        .arg(QString::fromLatin1(file.url.toEncoded())));
        },
        Qt::QueuedConnection);
}

// Each character the key would insert passes the name's key filter on its own; the box gets
// the key with the characters that pass, or nothing when none does.
bool frmEditor::txtName_KeyPress(const QKeyEvent *event)
{
    const QList<qint16> codes = typedCharacterCodes(event);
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
