#include "frmEditor.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune Save State Editor"));
    frmEditor editor;
    editor.show();
    return app.exec();
}
