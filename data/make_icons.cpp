// Writes the editor's icon as PNG files of the given sizes, drawn by the same code as the
// window's icon: make_icons OUTPUT_FOLDER NAME SIZE...

#include "EditorIcon.h"

#include <QDir>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(dir) ||
            !drawEditorIcon(size).save(QStringLiteral("%1/%2.png").arg(dir, name)))
            return 1;
    }
    return 0;
}
