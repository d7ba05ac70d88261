#pragma once

// The editor window as its tests drive it: shown and active before each test, with the Open
// dialog and the message box answered through the window's seams, and closed after it, where no
// busy pointer and no unanswered dialog may be left.

#include "Fonts.h"
#include "StateFiles.h"
#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QWindow>

namespace testing {

inline constexpr int StateSize = 10159; // the smallest save state

// Where each numeric box's byte lies in the file.
inline const QMap<QString, int> NumericOffsets{
    {"txtHPL", 10139},  {"txtHPR", 10141},  {"txtStr1", 10115}, {"txtStr2", 10117},
    {"txtDef1", 10119}, {"txtDef2", 10121}, {"txtLevel", 10109}};

inline int byteAt(const QByteArray &bytes, int offset)
{
    return static_cast<quint8>(bytes.at(offset));
}

// Types a key into the window that has the keyboard, as the display delivers it; on X11 that is
// the window with the X input focus.
inline void typeIntoActiveWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWindow *focused = QGuiApplication::focusWindow();
    QVERIFY2(focused, "no window has the keyboard");
    QTest::keyClick(focused, key, modifiers);
}

// Whether the display gives windows the keyboard. A Wayland session has a keyboard only where its
// seat offers one; scripts/with-wayland says so in KESTRUNE_WAYLAND_KEYBOARD.
inline bool displayHasKeyboard()
{
    return QGuiApplication::platformName() != QLatin1String("wayland") ||
           qEnvironmentVariableIsSet("KESTRUNE_WAYLAND_KEYBOARD");
}

// Waits until the window has the keyboard, as it does once the display gives it (on Wayland the
// compositor decides; Qt cannot ask for it there), or only until it shows where there is no
// keyboard to give.
[[nodiscard]] inline bool waitForKeyboard(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return QTest::qWaitForWindowActive(window);
    if (!displayHasKeyboard())
        return QTest::qWaitForWindowExposed(window);
    // Not isActiveWindow(): on Wayland that asks the platform, which knows of the activation
    // before the application has taken it in.
    return QTest::qWaitFor([window] {
        return QApplication::activeWindow() == window &&
               QGuiApplication::focusWindow() == window->windowHandle();
    });
}

// A test class derives from this and calls startEditor() from its init() and closeEditor() from
// its cleanup().
class EditorWindow
{
protected:
    void startEditor()
    {
        m_nextFiles.clear();
        m_unexpectedDialogs = 0;
        m_messages.clear();
        m_pointerNormalAtMessage.clear();
        m_editor = new frmEditor;
        m_editor->setFileChooser([this](QWidget *, const QString &) {
            if (m_nextFiles.isEmpty()) {
                ++m_unexpectedDialogs;
                return QString();
            }
            return m_nextFiles.takeFirst();
        });
        m_editor->setMessageSink([this](QWidget *, const QString &message) {
            m_messages << message;
            m_pointerNormalAtMessage << (QGuiApplication::overrideCursor() == nullptr);
        });
        m_editor->show();
        QVERIFY(waitForKeyboard(m_editor));
    }

    void closeEditor()
    {
        delete m_editor;
        m_editor = nullptr;
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(m_unexpectedDialogs, 0);
    }

    QLineEdit *box(const char *name) const { return m_editor->findChild<QLineEdit *>(name); }
    QCheckBox *check(const char *name) const { return m_editor->findChild<QCheckBox *>(name); }
    QAction *action(const char *name) const { return m_editor->findChild<QAction *>(name); }

    // Chooses the file in the Open dialog with Ctrl+O pressed in a box.
    void open(const QString &path, const char *focused = "txtName")
    {
        m_nextFiles << path;
        QWidget *widget = m_editor->findChild<QWidget *>(focused);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_O, Qt::ControlModifier);
        QVERIFY2(m_nextFiles.isEmpty(), "Ctrl+O did not open the dialog");
    }

    void save(const char *focused = "txtLevel")
    {
        QWidget *widget = m_editor->findChild<QWidget *>(focused);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
    }

    // Selects the box's text with the keyboard and types over it.
    void replaceText(const char *name, const QString &text)
    {
        QLineEdit *edit = box(name);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(edit, text);
    }

    QString loadedFixture(const char *name, const QByteArray &bytes)
    {
        const QString path = writeFile(m_dir, QString::fromLatin1(name), bytes);
        open(path);
        return path;
    }

    QTemporaryDir m_dir;
    frmEditor *m_editor = nullptr;
    QStringList m_nextFiles;     // what the Open dialog answers, in turn; a null text cancels
    int m_unexpectedDialogs = 0; // the dialog shown with no answer lined up
    QStringList m_messages;
    QList<bool> m_pointerNormalAtMessage;
};

} // namespace testing
