#pragma once

// The editor's main window: the hero's fields, the eight check boxes, the File and Help menus,
// and the commands that load a save state into the fields and write them back.

#include "ControlTable.h"
#include "Process.h"
#include "TickerStrip.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;

class frmEditor : public QMainWindow, public kestrune::EditorFields
{
    Q_OBJECT

public:
    // Asks the user for a save state to open, starting from the current file; the empty text when
    // the user cancels.
    using FileChooser = std::function<QString(QWidget *parent, const QString &currentFile)>;
    // Tells the user that a load or save failed.
    using MessageSink = std::function<void(QWidget *parent, const QString &message)>;
    using Clock = TickerStrip::Clock;

    explicit frmEditor(QWidget *parent = nullptr);

    // Seams for tests, which must never meet a modal dialog.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setMessageSink(MessageSink sink) { m_showMessage = std::move(sink); }
    // The clock the ticker counts the ticks it missed while unseen by.
    void setTickerClock(Clock clock) { m_ticker->setClock(std::move(clock)); }

    // The path last chosen in the Open dialog and loaded without error; empty until then.
    const QString &currentFileName() const { return m_currentFileName; }

    // The area the controls are laid out in, of the window's fixed size.
    QWidget *client() const { return m_client; }

    // How far the twip layout is stretched to fit the window's font and style; 1 where every
    // caption fits as laid out.
    const kestrune::TwipScale &layoutScale() const { return m_scale; }

    // The fields as the load and the save see them.
    QString fieldText(kestrune::FieldId id) const override;
    void setFieldText(kestrune::FieldId id, const QString &text) override;
    bool isChecked(kestrune::Fill fill) const override;
    void setBusy(bool busy) override;

    // Hiding it waits on Wayland until none of its frames is outstanding.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void createMenus();
    void placeControls();

    void mnuFileOpen_Click();
    void openStateFile(const QString &path);
    void mnuFileSave_Click();
    void mnuFileExit_Click();
    void mnuFileAbout_Click();
    void runCommand(const std::function<void()> &command);
    void takeBackKeyboard(QWidget *focused);

    QLineEdit *box(kestrune::FieldId id) const { return m_boxes[static_cast<std::size_t>(id)]; }

    std::array<QLineEdit *, kestrune::EditableFields.size()> m_boxes{};
    std::array<QCheckBox *, kestrune::FillGroups.size()> m_checks{};
    QWidget *m_client = nullptr;
    TickerStrip *m_ticker = nullptr;
    bool m_shownBefore = false;
    kestrune::TwipScale m_scale;
    QString m_currentFileName;
    // The file the current name named when it was opened, and what it held then or since the
    // last save into it.
    std::optional<kestrune::OpenedFile> m_currentFile;
    FileChooser m_chooseFile;
    MessageSink m_showMessage;
};
