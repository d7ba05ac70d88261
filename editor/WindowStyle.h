#pragma once

// The widget style the editor is drawn in.
//
// On Windows, Qt picks its "windows11" style on Windows 11 and "windowsvista" on Windows 10. The
// editor keeps "windowsvista" on both: "windows11" draws its check marks and arrows with the
// Segoe Fluent Icons face, which only Windows 11 has, and gives every control more padding than
// the window's fixed layout was measured for; "windowsvista" is the look whose captions the tests
// check whole at every font and scale. Elsewhere the platform's own style stays.

// True when the command line (-style) or QT_STYLE_OVERRIDE names a style: the user's choice
// stands. Read before QApplication takes its own options out of argv.
bool styleNamedByUser(int argc, char **argv);

// Draws the application in "windowsvista" where Qt has that style (on Windows).
void useEditorStyle();
