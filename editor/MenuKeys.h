#pragma once

// Escape closes the editor's menus even while the display still reports Alt as held.
//
// A menu closes on Escape, not on Alt+Escape. When Alt comes with the Escape all the same, the
// menu would stay open with no key to close it: GNOME's compositor (mutter 48, run nested in
// another display) gives a menu opened with Alt+F the keyboard while Alt is down and never tells
// it that Alt was let go of; with a locked Alt (sticky keys) every key comes with Alt. Alt+Escape
// does nothing else in a menu, so these menus take it as Escape.

class QMenu;

void closeOnEscapeWithAlt(QMenu *menu);
