#include "DroppedFile.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace kestrune {

QString shownAddress(const QByteArray &address)
{
    QString shown;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte > 0x20 && byte < 0x7F
                     ? QString(QChar(byte))
                     : QStringLiteral("%%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
    }
    return shown;
}

std::optional<DroppedFile> droppedStateFile(const QMimeData *data)
{
    QList<QByteArray> addresses;
    for (const QByteArray &line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        const QByteArray address = line.trimmed();
        if (!address.isEmpty() && !address.startsWith('#')) // a comment
            addresses << address;
    }
    if (addresses.size() != 1 || !addresses.first().toLower().startsWith("file:"))
        return std::nullopt;
    DroppedFile file{addresses.first(), QString(), QString()};

    // file:/path, file:///path or file://host/path; a query or fragment ends the path.
    QByteArray rest = file.address.mid(5);
    QByteArray host;
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        host = QByteArray::fromPercentEncoding(rest.mid(2, slash < 0 ? -1 : slash - 2)).toLower();
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
    }
    const qsizetype end = std::min(rest.indexOf('?') < 0 ? rest.size() : rest.indexOf('?'),
                                   rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.left(end));
    if (!host.isEmpty() && host != "localhost") {
        file.refusal = QStringLiteral("it is on another computer (%1); the editor opens files on "
                                      "this computer only")
                           .arg(shownAddress(host));
        return file;
    }
    // The bytes as they are, or refused: a NUL would cut the name short, and bytes that are not
    // UTF-8 would turn into a look-alike name.
    const QString path = QString::fromUtf8(bytes);
    if (bytes.isEmpty() || bytes.contains('\0') || path.toUtf8() != bytes) {
        file.refusal = QStringLiteral("its name cannot be represented exactly as a file name");
        return file;
    }
    QUrl local;
    local.setScheme(QStringLiteral("file"));
    local.setPath(path, QUrl::DecodedMode);
    file.path = local.toLocalFile(); // on Windows without the slash before the drive
    return file;
}

} // namespace kestrune
