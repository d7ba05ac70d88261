#pragma once

class QWidget;

// Lets the fixed-size top-level `window` grow while the desktop has it maximized or full screen,
// and makes it fixed again at its own size once it is back to normal.
//
// A desktop may make a fixed-size window larger even so: Qt's own title bar on Wayland offers
// maximize whatever the window asks, and a compositor may grant full screen. Wayland then wants
// the window drawn at exactly the size it gave (weston ends the connection, and the program with
// it, for a maximized window of any other size), and Qt before 6.8 keeps a window within its
// largest size even there. The limit is lifted as soon as the window asks for the state, before
// the compositor's answer arrives, and set again only once the compositor has granted the normal
// state: never while it still holds the window at the larger size. The window's contents stay
// whole in the middle of the larger window (its layout's business).
void letGrowWhenMaximized(QWidget *window);
