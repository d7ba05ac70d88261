#pragma once

#include <QIcon>
#include <QImage>

// The editor's own icon, drawn here rather than loaded: a cartridge with a green ticker line
// and a golden K, the size the window asks for being 54 x 54 pixels.
QImage drawEditorIcon(int size = 54);
QIcon editorIcon();
