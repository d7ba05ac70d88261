#pragma once

#include <QIcon>
#include <QImage>

// The About window's pictures, drawn here: a kestrel's feather on a night sky, 20 x 31 pixels,
// which the window shows stretched; and the window's 32 x 32 icon.
QImage drawAboutPicture();
QIcon aboutIcon();
