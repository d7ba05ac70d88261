// Writes the editor's icon, drawn by the same code as the window's icon, as PNG files of the
// given sizes for the desktop, or as one Windows icon file holding them all:
//   make_icons OUTPUT_FOLDER NAME SIZE...
//   make_icons --ico OUTPUT_FILE SIZE...

#include "EditorIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdlib>

namespace {

// A Windows .ico: a directory of images, each stored as PNG (which Windows reads since Vista).
bool writeIco(const QString &path, char **sizes, int count)
{
    QList<QByteArray> images;
    for (int i = 0; i < count; ++i) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!drawEditorIcon(std::atoi(sizes[i])).save(&buffer, "PNG"))
            return false;
        images << png;
    }
    QByteArray ico;
    auto put16 = [&](quint16 value) { ico.append(reinterpret_cast<const char *>(&value), 2); };
    auto put32 = [&](quint32 value) { ico.append(reinterpret_cast<const char *>(&value), 4); };
    put16(qToLittleEndian<quint16>(0));
    put16(qToLittleEndian<quint16>(1)); // an icon, not a cursor
    put16(qToLittleEndian<quint16>(static_cast<quint16>(count)));
    quint32 offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        const int size = std::atoi(sizes[i]);
        ico.append(static_cast<char>(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(static_cast<char>(size >= 256 ? 0 : size));
        ico.append('\0'); // no palette
        ico.append('\0');
        put16(qToLittleEndian<quint16>(1));  // planes
        put16(qToLittleEndian<quint16>(32)); // bits per pixel
        put32(qToLittleEndian<quint32>(static_cast<quint32>(images[i].size())));
        put32(qToLittleEndian<quint32>(offset));
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray &image : images)
        ico += image;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    if (qstrcmp(argv[1], "--ico") == 0)
        return writeIco(QString::fromLocal8Bit(argv[2]), argv + 3, argc - 3) ? 0 : 1;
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
