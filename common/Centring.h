#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

// Centres the top-level `window` on the rectangle `area` returns (the screen's work area, or the
// window it belongs to), with its frame counted: the title bar and borders a window manager, or
// Windows, draws around it.
//
// A window's frame is often known only once it shows, and on X11 only once the window manager
// has framed it. Until then the frame is taken to be `estimate` (the frame of a window already
// shown, say); each time the window moves or resizes before the real frame is known, or the real
// frame turns out to differ from the one last centred with, the window is centred again. Once it
// has been centred with its real frame it is left where the user puts it.
// Where the platform lets no program place its windows (Wayland: the compositor places them, and
// a transient window over the window it belongs to), it does nothing: it neither fights the
// compositor nor records a position the window does not have.
void centreWithFrame(QWidget *window, std::function<QRect()> area, QMargins estimate = {});

// False where the platform places every window itself (Wayland).
bool windowsCanBePlaced();

// The frame around a top-level window as it stands: none before it is known.
QMargins frameMargins(const QWidget *window);
