#pragma once

// How the program lives in the desktop session it runs in: which of Qt's platforms draws its
// windows when the user names none, and how it ends once its last window has closed.

#include <QByteArray>
#include <QVersionNumber>
#include <QWidget>
#include <functional>

// True on Wayland (Qt's platforms "wayland", "wayland-egl" and the like), where the compositor
// places every window and draws or leaves the title bars.
bool onWayland();

// The width the top-level `window`, already shown, needs for its title to stand whole in the title
// bar Qt draws itself on Wayland where the compositor leaves title bars to the program (GNOME's,
// weston). Qt centres the title over the whole bar and cuts off, with no ellipsis, whatever would
// run under its buttons. 0 where Qt draws no title bar for it: on other platforms, and where the
// compositor draws the title bars (sway, KDE Plasma's KWin).
int widthForWholeTitle(const QWidget *window);

// True when the command line (-platform) or QT_QPA_PLATFORM names Qt's platform: the user's
// choice stands. Read before QApplication takes its own options out of argv.
bool platformNamedByUser(int argc, char **argv);

// The platforms the program asks Qt for, in QT_QPA_PLATFORM's form, when the user names none;
// empty to leave Qt's own choice. In a Wayland session with X11 beside it (XWayland), Qt before
// 6.8 runs the editor over X11: natively on Wayland, its xdg-shell client lets the compositor
// maximize the fixed-size window and then breaks the protocol (the compositor ends the
// connection, and the program with it). Where there is no X11, Wayland stays.
// `variable` reads the environment.
QByteArray platformForSession(const QVersionNumber &qt,
                              const std::function<QByteArray(const char *)> &variable);

// Puts platformForSession's choice for the running Qt into QT_QPA_PLATFORM, unless the user has
// named a platform. Called before QApplication is made.
void choosePlatform(int argc, char **argv);

// On X11, has Qt send each frame's pixels over the connection to the X server rather than
// through shared memory, unless the user says otherwise (QT_XCB_NO_MITSHM). With shared memory
// the server answers every frame with a note that it has taken it, which wakes a second thread
// and then the main one again: for windows this small, whose busiest frame is the ticker's strip
// (some 15 KB), that costs more than the copy it saves. Called before QApplication is made.
void sendFramesOverTheConnection();

// Joins the desktop's accessibility bus at start wherever the session runs one, not only when a
// screen reader is on by then, unless the user has set QT_LINUX_ACCESSIBILITY_ALWAYS_ON (any
// value turns Qt's joining on). Qt looks once, at start, whether a screen reader is on, and never
// again: a screen reader started after the editor (a player turning it on with the editor open)
// found nothing of it. Joined, the editor is heard by a reader whenever it starts; with no reader
// the bus asks nothing of it and it tells nothing (its ticker sends no events). Where the
// session has no accessibility bus, nothing changes. Called before QApplication is made.
void joinAccessibilityBus();

// On Wayland, stops `window` (shown, and about to be hidden) drawing and waits until none of its
// frames is outstanding. Qt 6.4's Wayland client takes the compositor's answer to a frame on a
// thread of its own, under no lock that hiding the window waits for: a window hidden while an
// answer is being taken in can end the program (the answer's object destroyed twice). The caller
// allows drawing again once `window` is hidden. Input is held back meanwhile, so no command runs
// before the window has gone; a compositor that stops answering lets the window go.
void settleFramesBeforeHiding(QWidget *window);

// Hides `window` through `hide` (its base class's setVisible(false)) once none of its frames is
// outstanding, and lets it draw again.
template <typename Hide> void hideOnceFramesSettle(QWidget *window, Hide hide)
{
    settleFramesBeforeHiding(window);
    hide();
    window->setUpdatesEnabled(true);
}

// Ends the program with `status` once its event loop has ended and its last window is gone.
// On Wayland the process ends here, without taking the connection to the compositor down: Qt's
// Wayland client can wait for ever in that teardown (its event thread blocked in libwayland's
// read while the main thread waits for it to stop), and a program that never ends holds its
// memory and stays behind the user's back. Nothing of the user's is left to do by then: a save
// is complete before Save returns. Elsewhere it returns `status` for main to return.
int leaveProgram(int status);
