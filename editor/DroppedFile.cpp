#include "DroppedFile.h"

#include <QMimeData>
#include <algorithm>

namespace kestrune {

namespace {

// Why an address names no file a path could be given for, in words for the user.
const QString NoComputerName =
    QStringLiteral("its address has two slashes where a computer's name belongs, and no name");
const QString ComputerTwice =
    QStringLiteral("its address names a computer and then, with two slashes, another one, which "
                   "no Windows path does");
const QString BadComputerName =
    QStringLiteral("the computer's name in its address holds a character no computer's name can "
                   "hold (one of : \\ @ [ ])");
const QString EncodedNul =
    QStringLiteral("its address holds an encoded NUL (%00), which no file name can hold");
const QString NotUtf8 = QStringLiteral("its address holds bytes that are no UTF-8 text, so the "
                                       "file's name cannot be known exactly");

QString onAnotherComputer(const QByteArray &host)
{
    return QStringLiteral("it is on another computer (%1); the editor opens files on this "
                          "computer only")
        .arg(shownAddress(host));
}

// The addresses of a text/uri-list. Its lines end in CRLF (a lone LF is taken too); a line
// starting with '#' is a comment, and one that is empty or holds only blanks names nothing.
// Anything else on a line, blanks included, belongs to its address.
QList<QByteArray> addressesOf(const QByteArray &list)
{
    QList<QByteArray> addresses;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            addresses << line;
    }
    return addresses;
}

// A byte no address may hold unencoded: a blank or a control character.
bool isBlankOrControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

// The decoded bytes of an absolute path, its segments decoded one by one; nothing when a segment
// decodes to a separator, which no file name can hold (%2F, or %5C where a backslash separates).
std::optional<QByteArray> decodedPath(const QByteArray &encoded, PathSyntax syntax)
{
    QList<QByteArray> segments;
    for (const QByteArray &segment : encoded.split('/')) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment);
        if (decoded.contains('/') || (syntax == PathSyntax::Windows && decoded.contains('\\')))
            return std::nullopt;
        segments << decoded;
    }
    return segments.join('/');
}

// The path that `bytes`, an absolute decoded path of an address with the host `host` (empty
// for this computer), names on a system with `syntax`; or why there is none.
struct Named
{
    QByteArray path;
    QString refusal;
};
Named namedPath(const QByteArray &host, const QByteArray &bytes, PathSyntax syntax)
{
    const bool local = host.isEmpty() || host.toLower() == "localhost";
    // A path that starts with two slashes names a computer too: //host/share/...
    const bool unc = bytes.startsWith("//");
    const QByteArray computer = local ? bytes.mid(2).split('/').constFirst() : host;
    if (syntax == PathSyntax::Posix) {
        if (!local || unc)
            return {QByteArray(),
                    computer.isEmpty() ? NoComputerName : onAnotherComputer(computer)};
        return {bytes, QString()};
    }
    if (!local && unc)
        return {QByteArray(), ComputerTwice}; // file://host//x names nothing Windows could open
    if (!local || unc) {
        // A network share, as File > Open takes it: \\host\share\..., written with slashes.
        const bool nameable =
            !computer.isEmpty() && std::none_of(computer.begin(), computer.end(), [](char c) {
                return QByteArrayView(":\\@[]").contains(c);
            });
        if (!nameable)
            return {QByteArray(), computer.isEmpty() ? NoComputerName : BadComputerName};
        return {"//" + computer + (local ? bytes.mid(2 + computer.size()) : bytes), QString()};
    }
    // /C:/... names C:/...; the slash before the drive is the address's, not the path's.
    const auto isDriveLetter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (bytes.size() >= 3 && bytes[2] == ':' && isDriveLetter(bytes[1]) &&
        (bytes.size() == 3 || bytes[3] == '/'))
        return {bytes.mid(1), QString()};
    return {bytes, QString()};
}

} // namespace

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

std::optional<DroppedFile> droppedStateFile(const QMimeData *data, PathSyntax syntax)
{
    const QList<QByteArray> addresses = addressesOf(data->data(QStringLiteral("text/uri-list")));
    if (addresses.size() != 1 || !addresses.first().trimmed().toLower().startsWith("file:"))
        return std::nullopt;
    DroppedFile file{addresses.first(), QString(), QString()};

    // Blanks and control characters are refused, not trimmed: "state.st0 " is another name.
    if (std::any_of(file.address.begin(), file.address.end(), isBlankOrControl)) {
        file.refusal = QStringLiteral("its address holds a blank or a control character, which "
                                      "an address must percent-encode");
        return file;
    }
    // Only absolute addresses name a file: file:/path, file:///path or file://host/path. A query
    // or fragment ends the path.
    QByteArray rest = file.address.mid(5);
    const qsizetype end = std::min(rest.indexOf('?') < 0 ? rest.size() : rest.indexOf('?'),
                                   rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    rest.truncate(end);
    QByteArray host;
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        host = QByteArray::fromPercentEncoding(rest.mid(2, slash < 0 ? -1 : slash - 2));
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
        // "srv%2Fshare" is no computer "srv" with a share "share": decoded, the slash would
        // become a separator of the path.
        if (host.contains('/') || host.contains('\\')) {
            file.refusal = QStringLiteral("the computer's name in its address holds an encoded "
                                          "separator (such as %2F), which no computer's name can "
                                          "hold");
            return file;
        }
    }
    if (!rest.startsWith('/')) {
        file.refusal = QStringLiteral("its address names no absolute path, so it would name a "
                                      "file wherever the editor happens to be");
        return file;
    }
    const std::optional<QByteArray> bytes = decodedPath(rest, syntax);
    if (!bytes) {
        file.refusal = QStringLiteral("a name in its path holds an encoded separator (such as "
                                      "%2F), which no file name can hold");
        return file;
    }
    const Named named = namedPath(host, *bytes, syntax);
    if (!named.refusal.isNull()) {
        file.refusal = named.refusal;
        return file;
    }
    // The bytes as they are, or refused: a NUL would cut the name short, and bytes that are not
    // UTF-8 would turn into a look-alike name; a host too must be spelt exactly.
    const QString path = QString::fromUtf8(named.path);
    if (named.path.contains('\0') || path.toUtf8() != named.path) {
        file.refusal = named.path.contains('\0') ? EncodedNul : NotUtf8;
        return file;
    }
    file.path = path;
    return file;
}

} // namespace kestrune
