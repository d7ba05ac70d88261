// Which of Qt's platforms the program asks for in each kind of desktop session, and when the
// user's own choice stands; and a window that hides only once its frames are answered.

#include "../support/Frames.h"
#include "../support/TestMain.h"
#include "Session.h"

#include <QMap>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>
#include <optional>
#include <vector>

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void platformForSession_data();
    void platformForSession();
    void userChoiceOfPlatformStands_data();
    void userChoiceOfPlatformStands();
    void userSettingOfQtStands_data();
    void userSettingOfQtStands();
    void hidesOnceItsLastFramesAreAnswered();
    void drawsAgainWhenShownAfterHiding();
};

namespace {

// A window that draws all the time, as the editor's ticker makes it, and counts what it drew.
class BusyWindow : public QWidget
{
public:
    BusyWindow() { resize(200, 100); }
    int painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++m_painted;
        update();
    }

private:
    int m_painted = 0;
};

// Shows `window` and waits until the compositor has answered its first frames.
bool shownAndDrawn(QWidget *window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window) && testing::waitForFrames(window, 2);
}

} // namespace

using Environment = QMap<QByteArray, QByteArray>;

void TestSession::platformForSession_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QByteArray>("platform");
    const Environment waylandWithX11{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    QTest::newRow("Qt 6.4 in a Wayland session with XWayland")
        << "6.4.2" << waylandWithX11 << QByteArray("xcb;wayland");
    QTest::newRow("Qt 6.7, the last before 6.8")
        << "6.7.3" << waylandWithX11 << QByteArray("xcb;wayland");
    QTest::newRow("a Wayland session told by its type alone")
        << "6.4.2" << Environment{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}
        << QByteArray("xcb;wayland");
    // Without an X server beside it, Wayland is all there is.
    QTest::newRow("Qt 6.4 on Wayland without X11")
        << "6.4.2" << Environment{{"WAYLAND_DISPLAY", "wayland-0"}} << QByteArray();
    QTest::newRow("an X11 session")
        << "6.4.2" << Environment{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}} << QByteArray();
    QTest::newRow("Qt 6.8 on Wayland") << "6.8.2" << waylandWithX11 << QByteArray();
    QTest::newRow("Qt 6.10 on Wayland") << "6.10.0" << waylandWithX11 << QByteArray();
    QTest::newRow("no session at all") << "6.4.2" << Environment{} << QByteArray();
}

void TestSession::platformForSession()
{
    QFETCH(QString, qt);
    QFETCH(Environment, environment);
    QFETCH(QByteArray, platform);
    QCOMPARE(::platformForSession(QVersionNumber::fromString(qt),
                                  [&](const char *name) { return environment.value(name); }),
             platform);
}

void TestSession::userChoiceOfPlatformStands_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("nothing") << QByteArrayList{"editor"} << QByteArray() << false;
    QTest::newRow("-platform NAME")
        << QByteArrayList{"editor", "-platform", "wayland"} << QByteArray() << true;
    QTest::newRow("--platform=NAME")
        << QByteArrayList{"editor", "--platform=xcb"} << QByteArray() << true;
    QTest::newRow("QT_QPA_PLATFORM") << QByteArrayList{"editor"} << QByteArray("wayland") << true;
    // A file named like the option is no choice; the program's own name is not read.
    QTest::newRow("a file named -platforms")
        << QByteArrayList{"editor", "-platforms"} << QByteArray() << false;
    QTest::newRow("program named -platform")
        << QByteArrayList{"-platform"} << QByteArray() << false;
}

// The user's choice is seen, and choosePlatform then leaves QT_QPA_PLATFORM as the user set it.
void TestSession::userChoiceOfPlatformStands()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(bool, chosen);
    const QByteArrayList saved{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> before;
    for (const QByteArray &name : saved) {
        before.emplace_back(name, qEnvironmentVariableIsSet(name.constData())
                                      ? std::optional(qgetenv(name.constData()))
                                      : std::nullopt);
    }
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : before) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    });
    if (environment.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", environment);
    // A Wayland session with X11 beside it, where older Qt would be sent to X11.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("DISPLAY", ":0");
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    QCOMPARE(platformNamedByUser(int(argv.size()), argv.data()), chosen);
    if (chosen) {
        choosePlatform(int(argv.size()), argv.data());
        QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !environment.isEmpty());
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), environment);
    }
}

void TestSession::userSettingOfQtStands_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<std::optional<QByteArray>>("user"); // unset where none
    QTest::addColumn<QByteArray>("result");

    // Frames sent over the X11 connection rather than through shared memory.
    QTest::newRow("frames: unset")
        << QByteArray("QT_XCB_NO_MITSHM") << std::optional<QByteArray>() << QByteArray("1");
    QTest::newRow("frames: the user's 0")
        << QByteArray("QT_XCB_NO_MITSHM") << std::optional(QByteArray("0")) << QByteArray("0");
#ifndef Q_OS_WIN // where a variable set empty is no variable
    QTest::newRow("frames: the user's empty value")
        << QByteArray("QT_XCB_NO_MITSHM") << std::optional(QByteArray()) << QByteArray();
#endif
    // The accessibility bus joined at start.
    QTest::newRow("accessibility: unset") << QByteArray("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
                                          << std::optional<QByteArray>() << QByteArray("1");
    QTest::newRow("accessibility: the user's 0")
        << QByteArray("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") << std::optional(QByteArray("0"))
        << QByteArray("0");
}

// What the program sets for Qt before it starts, it sets only where the user has set nothing.
void TestSession::userSettingOfQtStands()
{
    QFETCH(QByteArray, variable);
    QFETCH(std::optional<QByteArray>, user);
    QFETCH(QByteArray, result);

    const std::optional<QByteArray> before = qEnvironmentVariableIsSet(variable.constData())
                                                 ? std::optional(qgetenv(variable.constData()))
                                                 : std::nullopt;
    const auto restore = qScopeGuard([&] {
        if (before)
            qputenv(variable.constData(), *before);
        else
            qunsetenv(variable.constData());
    });
    if (user)
        qputenv(variable.constData(), *user);
    else
        qunsetenv(variable.constData());

    sendFramesOverTheConnection();
    joinAccessibilityBus();

    QVERIFY(qEnvironmentVariableIsSet(variable.constData()));
    QCOMPARE(qgetenv(variable.constData()), result);
}

// On Wayland a window hides only once the compositor has answered three update requests made
// after it stopped drawing (the first may bring the frame still to be drawn, the third comes
// only after the thread that takes the answers in has let go); elsewhere at once.
void TestSession::hidesOnceItsLastFramesAreAnswered()
{
    BusyWindow window;
    QVERIFY(shownAndDrawn(&window));
    const testing::UpdateRequestsSeen seen(window.windowHandle());
    int answeredBeforeHiding = -1;
    bool drawingWhileHiding = true;
    int paintedWhileWaiting = -1;
    const int paintedBefore = window.painted();
    hideOnceFramesSettle(&window, [&] {
        answeredBeforeHiding = seen.count();
        drawingWhileHiding = window.updatesEnabled();
        paintedWhileWaiting = window.painted() - paintedBefore;
        window.hide();
    });
    if (onWayland()) {
        QVERIFY2(answeredBeforeHiding >= 3,
                 qPrintable(QStringLiteral("hidden after %1 answers").arg(answeredBeforeHiding)));
        QVERIFY(!drawingWhileHiding);
        // At most the frame that was on its way when drawing stopped.
        QVERIFY2(
            paintedWhileWaiting <= 1,
            qPrintable(QStringLiteral("%1 frames drawn while waiting").arg(paintedWhileWaiting)));
    } else {
        QCOMPARE(answeredBeforeHiding, 0);
    }
    QVERIFY(!window.isVisible());
    QVERIFY(window.updatesEnabled());
}

// Hidden that way and shown again (the About window opened a second time), a window draws what
// changed: the change reaches the compositor as a new frame.
void TestSession::drawsAgainWhenShownAfterHiding()
{
    BusyWindow window;
    QVERIFY(shownAndDrawn(&window));
    hideOnceFramesSettle(&window, [&window] { window.hide(); });
    QVERIFY(shownAndDrawn(&window));
    const int before = window.painted();
    window.update();
    QTRY_VERIFY2(window.painted() > before, "nothing drawn after the window was shown again");
    QVERIFY(testing::waitForFrames(&window, 1));
}

KESTRUNE_TEST_MAIN(TestSession)
#include "tst_session.moc"
