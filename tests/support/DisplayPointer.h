#pragma once

// The display's own pointer, moved from outside the program as a user's hand moves it: with
// xdotool on an X display (on X11 the program's own; on Wayland the virtual X server whose pointer
// weston's X11 backend takes, see scripts/with-wayland --seat). Windows are found on the screen by
// colour, since a Wayland client never learns where the compositor put them.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace testing {

// The X display whose pointer reaches the program's windows, or nothing where there is none.
inline QString pointerDisplay()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return qEnvironmentVariable("DISPLAY");
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return qEnvironmentVariable("KESTRUNE_WAYLAND_X_DISPLAY");
    return {};
}

// The whole screen as the display shows it (xwd, then ImageMagick to PNG); null if that failed.
inline QImage screenPicture(const QString &display)
{
    QProcess shot;
    shot.start(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                QStringLiteral("xwd -root -silent -display \"$1\" | convert xwd:- png:-"),
                QStringLiteral("sh"), display});
    if (!shot.waitForFinished(60000) || shot.exitStatus() != QProcess::NormalExit ||
        shot.exitCode() != 0)
        return {};
    return QImage::fromData(shot.readAllStandardOutput(), "PNG");
}

// A point with `colour` all round it (9 x 9 pixels), so that the pointer there is surely over
// what is painted in it; the first in reading order.
inline std::optional<QPoint> pointInColour(const QImage &picture, const QColor &colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    constexpr int Half = 4;
    for (int y = Half; y < rgb.height() - Half; ++y) {
        for (int x = Half; x < rgb.width() - Half; ++x) {
            bool all = true;
            for (int dy = -Half; all && dy <= Half; ++dy)
                for (int dx = -Half; all && dx <= Half; ++dx)
                    all = rgb.pixel(x + dx, y + dy) == wanted;
            if (all)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Where `picture` shows, pixel for pixel, on `screen` (both RGB32): the first place in reading
// order.
inline std::optional<QPoint> findPicture(const QImage &screen, const QImage &picture)
{
    for (int y = 0; y + picture.height() <= screen.height(); ++y) {
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            bool same = true;
            for (int row = 0; same && row < picture.height(); ++row)
                same = std::equal(
                    reinterpret_cast<const QRgb *>(picture.constScanLine(row)),
                    reinterpret_cast<const QRgb *>(picture.constScanLine(row)) + picture.width(),
                    reinterpret_cast<const QRgb *>(screen.constScanLine(y + row)) + x);
            if (same)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Makes `process` a client of the X display.
inline void useDisplay(QProcess &process, const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
}

// Starts xdotool with `commands` (its chained command line) on the display; it runs on while the
// caller's event loop answers what it does.
inline void startPointer(QProcess &xdotool, const QString &display, const QStringList &commands)
{
    useDisplay(xdotool, display);
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start(QStringLiteral("xdotool"), commands);
}

// Runs `program` to its end, a client of the X display if one is named; true if it succeeded.
inline bool runProgram(const QString &program, const QStringList &arguments,
                       const QString &display = {})
{
    QProcess process;
    if (!display.isEmpty())
        useDisplay(process, display);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs xdotool with `commands` to its end; true if it did all of them.
inline bool runPointer(const QString &display, const QStringList &commands)
{
    return runProgram(QStringLiteral("xdotool"), commands, display);
}

// Where the pointer is on the display, if xdotool can tell.
inline std::optional<QPoint> pointerPosition(const QString &display)
{
    QProcess xdotool;
    useDisplay(xdotool, display);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!xdotool.waitForFinished(60000) || xdotool.exitCode() != 0)
        return std::nullopt;
    QPoint at(-1, -1);
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    if (at.x() < 0 || at.y() < 0)
        return std::nullopt;
    return at;
}

} // namespace testing
