#include "Session.h"

#include <QGuiApplication>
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
