// The editor's commands: File > Open, Save and Exit, Help > About, and a file dropped on the
// window; each failure reaches the user through the message seam.
#include "DroppedFile.h"
#include "frmAbout.h"
#include "frmEditor.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

using namespace kestrune;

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
    if (result.ok()) {
        m_currentFileName = path;
        m_currentFile = result.file();
    } else {
        m_showMessage(this, result.message());
    }
}

void frmEditor::mnuFileSave_Click()
{
    if (m_currentFileName.isEmpty())
        return;
    // Into the file that was opened only, not whatever another program has put at its path, and
    // only while it still holds what the window was given from it.
    const StateFileResult result =
        SaveStateFile(m_currentFileName, *this, FileLayer::system(), m_currentFile);
    // What the file holds after this save: what it wrote, or what it held before, or not known.
    m_currentFile = result.file();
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

// Runs one of the editor's commands (Open, Save, About, a dropped file), after which the editor
// has the keyboard again, in the control that had it: whatever windows the command showed and
// closed meanwhile (the Open dialog, a message, the About window), and whichever program a file
// was dropped from. A window manager would activate the editor when a dialog over it closes; a
// plain X display or a kiosk has none, and the keys would otherwise go nowhere.
void frmEditor::runCommand(const std::function<void()> &command)
{
    const QPointer<QWidget> focused = focusWidget() ? focusWidget() : box(FieldId::Name);
    command();
    if (focused && isVisible())
        takeBackKeyboard(focused);
}

// Makes the editor the active window again, with the keyboard in `focused`.
void frmEditor::takeBackKeyboard(QWidget *focused)
{
    activateWindow();
    raise();
    focused->setFocus(Qt::OtherFocusReason);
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
            runCommand([this, &file] {
                if (file.refusal.isNull())
                    openStateFile(file.path);
                else
                    m_showMessage(this, QStringLiteral("Could not load \"%1\": %2. No field was "
                                                       "changed. Copy the file to this computer "
                                                       "if it is elsewhere, and open it with "
                                                       "File > Open.")
                                            .arg(shownAddress(file.address), file.refusal));
            });
        },
        Qt::QueuedConnection);
}
