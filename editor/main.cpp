#include "Fonts.h"
#include "frmEditor.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The X11 window class (StartupWMClass in the desktop entry) and the Wayland app id tie the
    // running window to its desktop entry, so the desktop shows the entry's name and icon.
    QApplication::setApplicationName(QStringLiteral("kestrune-editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.KestruneEditor"));
    loadBundledFonts(bundledFontFolder());
    frmEditor editor;
    editor.show();
    return app.exec();
}
