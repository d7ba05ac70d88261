#pragma once

// The editor window as its tests drive it: shown and active before each test, with the Open
// dialog and the message box answered through the window's seams, and closed after it, where no
// busy pointer and no unanswered dialog may be left.

#include "CompositorScale.h"
#include "DisplayPointer.h"
#include "Fonts.h"
#include "StateFiles.h"
#include "TestedEditor.h"
#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QTimer>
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

// Whether the display gives windows the keyboard. A Wayland session has a keyboard only where its
// seat offers one; scripts/with-wayland says so in KESTRUNE_WAYLAND_KEYBOARD.
inline bool displayHasKeyboard()
{
    return QGuiApplication::platformName() != QLatin1String("wayland") ||
           qEnvironmentVariableIsSet("KESTRUNE_WAYLAND_KEYBOARD");
}

// Notes when the program gets a press of `key`, wherever it goes. Told to, it also holds back a
// press that comes while no window of the program is active, with its release: such a key reaches
// the focus widget but no window's shortcut.
class KeyPressSeen : public QObject
{
public:
    enum class WhileInactive
    {
        Pass,
        HoldBack
    };

    explicit KeyPressSeen(Qt::Key key, WhileInactive whileInactive = WhileInactive::Pass)
        : m_key(key), m_whileInactive(whileInactive)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyPressSeen() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool pressed() const { return m_pressed; }
    bool heldBack() const { return m_heldBack; }
    bool releaseHeldBack() const { return m_releaseHeldBack; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride &&
             type != QEvent::KeyRelease) ||
            static_cast<QKeyEvent *>(event)->key() != m_key)
            return false;
        if (type != QEvent::KeyRelease && !m_pressed) {
            m_pressed = true;
            m_heldBack = m_whileInactive == WhileInactive::HoldBack &&
                         (!QApplication::activeWindow() || !QGuiApplication::focusWindow());
        }
        if (!m_heldBack)
            return false;
        if (type == QEvent::KeyRelease)
            m_releaseHeldBack = true;
        event->accept(); // an accepted ShortcutOverride fires no shortcut either
        return true;
    }

private:
    Qt::Key m_key;
    WhileInactive m_whileInactive;
    bool m_pressed = false;
    bool m_heldBack = false;
    bool m_releaseHeldBack = false;
};

// Types a key into the window that has the keyboard, as the display delivers it; on X11 that is
// the window with the X input focus. On Wayland only the compositor knows which window that is:
// where it has a keyboard, the key is pressed on that keyboard (sway's virtual one with wtype,
// weston's through its virtual X server with xdotool) and reaches the program some time later, so
// its effects are waited for (QTRY_*).
inline void typeIntoActiveWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    if (QGuiApplication::platformName() == QLatin1String("wayland") && displayHasKeyboard()) {
        static const QMap<Qt::Key, QString> names{
            {Qt::Key_Tab, "Tab"}, {Qt::Key_Space, "space"}, {Qt::Key_Escape, "Escape"}};
        const QString name = names.value(key, QKeySequence(key).toString().toLower());
        QStringList held;
        if (modifiers & Qt::ControlModifier)
            held << QStringLiteral("ctrl");
        if (modifiers & Qt::AltModifier)
            held << QStringLiteral("alt");
        if (modifiers & Qt::ShiftModifier)
            held << QStringLiteral("shift");
        const QString xDisplay = qEnvironmentVariable("KESTRUNE_WAYLAND_X_DISPLAY");
        if (xDisplay.isEmpty()) {
            QStringList arguments;
            for (const QString &modifier : held)
                arguments << QStringLiteral("-M") << modifier;
            arguments << QStringLiteral("-k") << name;
            for (const QString &modifier : held)
                arguments << QStringLiteral("-m") << modifier;
            // Each wtype run is a new keyboard, and sway sends the window a fresh keymap and a
            // leave and enter for it. Qt 6.4 may count the window inactive meanwhile, even until
            // the next new keyboard; a press that comes then is not how one keyboard types, so
            // it is held back and pressed again on the next keyboard.
            constexpr int Attempts = 5;
            for (int attempt = 1; attempt <= Attempts; ++attempt) {
                const KeyPressSeen seen(key, KeyPressSeen::WhileInactive::HoldBack);
                QVERIFY2(runProgram(QStringLiteral("wtype"), arguments),
                         qPrintable(QStringLiteral("wtype could not press ") + name));
                QVERIFY2(QTest::qWaitFor([&seen] { return seen.pressed(); }),
                         qPrintable(name + QStringLiteral(" never reached the program")));
                if (!seen.heldBack())
                    return;
                QVERIFY2(QTest::qWaitFor([&seen] { return seen.releaseHeldBack(); }),
                         qPrintable(name + QStringLiteral(" was never let go of")));
            }
            QFAIL(qPrintable(name + QStringLiteral(" came each time while no window was active")));
        }
        // The keys are held down until the program has the press, as a hand holds them: weston
        // lets a menu open only on the serial of the last key event it sent, which a release sent
        // at once after the press would already have moved on.
        // Qt may count a window as having the keyboard again (after a dialog closed) a moment
        // before the compositor has handed it over: a key pressed in between goes to no window,
        // and the compositor does not send it on when the window gets the keyboard. A press that
        // does not arrive within 10 s (far longer than a loaded machine takes to pass on a key
        // the window has the keyboard for) is let go of and pressed again, up to three times; a
        // keyboard that never comes back still fails.
        const QString combination = (held + QStringList{name}).join(u'+');
        const KeyPressSeen seen(key);
        constexpr int Attempts = 3;
        bool arrived = false;
        for (int attempt = 1; attempt <= Attempts && !arrived; ++attempt) {
            QVERIFY2(runPointer(xDisplay, {QStringLiteral("keydown"), combination}),
                     qPrintable(QStringLiteral("xdotool could not press ") + combination));
            arrived = QTest::qWaitFor([&seen] { return seen.pressed(); }, 10000);
            if (!arrived) // in the log, so that a key the compositor lost is seen to happen
                qWarning("%s did not arrive within 10 s, press %d of %d", qPrintable(combination),
                         attempt, Attempts);
            QCoreApplication::processEvents(); // what the key did goes out to the compositor
            QVERIFY2(runPointer(xDisplay, {QStringLiteral("keyup"), combination}),
                     qPrintable(QStringLiteral("xdotool could not let go of ") + combination));
        }
        QVERIFY2(arrived, qPrintable(combination + QStringLiteral(" never reached the program, ") +
                                     QString::number(Attempts) + QStringLiteral(" presses")));
        return;
    }
    QWindow *focused = QGuiApplication::focusWindow();
    QVERIFY2(focused, "no window has the keyboard");
    QTest::keyClick(focused, key, modifiers);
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
        m_editor = new TestedEditor;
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
        m_clockNow = 0;
        m_ticks = 0;
        m_editor->setTickerClock([this] { return m_clockNow; });
        QObject::connect(m_editor->findChild<QTimer *>(QStringLiteral("tmrScroll")),
                         &QTimer::timeout, [this] { ++m_ticks; });
        m_editor->show();
        QVERIFY(waitForKeyboard(m_editor));
        QVERIFY(waitForCompositorScale(m_editor));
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

    // Runs the command a key or menu item has just chosen: the editor runs it on the event
    // loop's next turn.
    void runChosenCommand() { QCoreApplication::sendPostedEvents(m_editor, QEvent::MetaCall); }

    // Chooses the file in the Open dialog with Ctrl+O pressed in a box.
    void open(const QString &path, const char *focused = "txtName")
    {
        m_nextFiles << path;
        QWidget *widget = m_editor->findChild<QWidget *>(focused);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_O, Qt::ControlModifier);
        runChosenCommand();
        QVERIFY2(m_nextFiles.isEmpty(), "Ctrl+O did not open the dialog");
    }

    void save(const char *focused = "txtLevel")
    {
        QWidget *widget = m_editor->findChild<QWidget *>(focused);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
        runChosenCommand();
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
    qint64 m_clockNow = 0; // the ticker's clock, in milliseconds: it moves only when a test says
    int m_ticks = 0;       // the ticker's timer has fired since the window was made
};

} // namespace testing
