#include "Session.h"

#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

// GCC says it builds with AddressSanitizer by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_LEAK_CHECK 1
#endif
#endif
#if defined(KESTRUNE_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int widthForWholeTitle(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    if (!onWayland() || !handle || window->windowTitle().isEmpty())
        return 0;
    // The frame Qt draws around the window: none where the compositor draws the title bar.
    const QMargins frame = handle->frameMargins();
    if (frame.top() == 0)
        return 0;
    // Two title bars of Qt's are known by their height. Its plain one (30 pixels over a border
    // of 3) writes the title in the application's face at 14 pixels; its close, maximize and
    // minimize buttons take 77 pixels at the right, the bar's border counted, and its icon 35 at
    // the left. GNOME's (Adwaita, from Qt 6.5) writes it in the desktop's title-bar face, often
    // bold, over a shadow of 10 and a border of 1 on each side; its three round buttons take 126
    // pixels at the right, and it centres the title a shadow's width right of the middle.
    // Both centre the title by its width in the application's own face, which it is not drawn
    // in: a title drawn wider than that width reaches further right.
    QFont font = QGuiApplication::font();
    const int centred = QFontMetrics(font).horizontalAdvance(window->windowTitle());
    int reserved = 0; // beyond the title's width, with the title centred on the window
    int leftmost = 0; // the least width that keeps the title clear of the icon
    if (frame.top() == 30) {
        font.setPixelSize(14);
        reserved = 2 * 77 - (frame.left() + frame.right());
        leftmost = 2 * 35 - (frame.left() + frame.right());
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        font.setBold(true);
        reserved = 2 * 126;
    }
    const int drawn = QFontMetrics(font).horizontalAdvance(window->windowTitle());
    // Drawn from the middle less half the centred width, it must end before the buttons; a
    // pixel either side for the rounding of the centring.
    return std::max(2 * drawn - std::min(drawn, centred) + reserved,
                    std::max(drawn, centred) + leftmost) +
           2;
}

bool platformNamedByUser(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform" ||
            argument.startsWith("-platform=") || argument.startsWith("--platform="))
            return true;
    }
    return false;
}

QByteArray platformForSession(const QVersionNumber &qt,
                              const std::function<QByteArray(const char *)> &variable)
{
    if (qt >= QVersionNumber(6, 8))
        return {};
    const bool wayland = !variable("WAYLAND_DISPLAY").isEmpty() ||
                         variable("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (!wayland || variable("DISPLAY").isEmpty())
        return {};
    // Wayland after X11, should the X server refuse the program.
    return QByteArrayLiteral("xcb;wayland");
}

void choosePlatform(int argc, char **argv)
{
    if (platformNamedByUser(argc, argv))
        return;
    const QByteArray platform =
        platformForSession(QVersionNumber::fromString(QString::fromLatin1(qVersion())),
                           [](const char *name) { return qgetenv(name); });
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

void sendFramesOverTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

void joinAccessibilityBus()
{
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

namespace {

// Ends `loop` when `window` is delivered an update request, Qt's sign that the compositor has
// answered the window's last frame.
class UpdateRequestWatch : public QObject
{
public:
    UpdateRequestWatch(QWindow *window, QEventLoop *loop) : m_window(window), m_loop(loop)
    {
        m_window->installEventFilter(this);
    }
    ~UpdateRequestWatch() override { m_window->removeEventFilter(this); }

    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            m_seen = true;
            m_loop->quit();
        }
        return false;
    }

private:
    QWindow *m_window;
    QEventLoop *m_loop;
    bool m_seen = false;
};

} // namespace

void settleFramesBeforeHiding(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!onWayland() || !handle || !handle->isExposed())
        return;
    window->setUpdatesEnabled(false);
    // Qt decides to deliver an update request under the lock the frame thread holds while it
    // takes an answer in. The first request may bring one more frame (what was still to be
    // drawn), the second may come while that thread still holds the lock, the third only after
    // it has let go.
    for (int round = 0; round < 3; ++round) {
        QEventLoop loop;
        const UpdateRequestWatch watch(handle, &loop);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        handle->requestUpdate();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!watch.seen())
            return;
    }
}

int leaveProgram(int status)
{
    if (!onWayland())
        return status;
    std::fflush(nullptr);
#if defined(KESTRUNE_LEAK_CHECK)
    // A build with AddressSanitizer still looks for leaks, as it would have at the end of main.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
