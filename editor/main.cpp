#include "Fonts.h"
#include "Session.h"
#include "WindowStyle.h"
#include "frmEditor.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const bool userChoseStyle = styleNamedByUser(argc, argv);
    choosePlatform(argc, argv);
    sendFramesOverTheConnection();
    joinAccessibilityBus();
    QApplication app(argc, argv);
    if (!userChoseStyle)
        useEditorStyle();
    // The X11 window class (StartupWMClass in the desktop entry) and the Wayland app id tie the
    // running window to its desktop entry, so the desktop shows the entry's name and icon.
    QApplication::setApplicationName(QStringLiteral("kestrune-editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.KestruneEditor"));
    loadBundledFonts(bundledFontFolder());
    frmEditor editor;
    editor.show();
    return leaveProgram(app.exec());
}
