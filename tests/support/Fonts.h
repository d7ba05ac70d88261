#pragma once

// Whether text widths mean anything on the platform the tests run on.

#include <QFontDatabase>
#include <QStringList>

namespace testing {

// True when the platform draws text with real fonts. Qt's offscreen platform on Windows (the
// Windows build's tests under Wine) has no font database and draws every character as a box of
// one width, so a check that a caption fits, or that a face is fixed-pitch, means nothing there.
inline bool hasRealFonts()
{
    return !QFontDatabase::families().isEmpty();
}

} // namespace testing
