#pragma once

// Fonts in the tests: the faces the program brings along, and whether text widths mean anything
// on the platform the tests run on.

#include "../../common/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace testing {

// Loads the fonts the build puts beside the program (the Windows build does), as the program
// does at start; the tests live in folders of their own.
inline void loadBundledTestFonts()
{
    loadBundledFonts(QStringLiteral(KESTRUNE_BUNDLED_FONTS));
}

// True when the platform draws text with real fonts. Qt 6.4's offscreen platform on Windows had
// no font database and drew every character as a box of one width, so a check that a caption
// fits, or that a face is fixed-pitch, meant nothing there; Qt 6.8's reads the fonts Wine lists.
// Under Wine the `windows` platform, on a virtual display, has Windows' fonts.
inline bool hasRealFonts()
{
    return !QFontDatabase::families().isEmpty();
}

} // namespace testing
