// What a dropped address list names, read by the rules of each system: the path it opens, or
// why it is refused, or nothing when the drop brings no single file address.

#include "../support/ForeignDragData.h"
#include "DroppedFile.h"

#include <QMimeData>
#include <QTest>

using namespace kestrune;

Q_DECLARE_METATYPE(kestrune::PathSyntax)

class TestDroppedFile : public QObject
{
    Q_OBJECT

private slots:
    void addressesNameOneFileOrAreRefused_data();
    void addressesNameOneFileOrAreRefused();
};

namespace {

const QString AnotherComputer = QStringLiteral("it is on another computer (%1)");
const QString NoComputerName =
    QStringLiteral("its address has two slashes where a computer's name belongs, and no name");
const QString ComputerTwice = QStringLiteral("its address names a computer and then, with two "
                                             "slashes, another one");
const QString BadComputerName =
    QStringLiteral("the computer's name in its address holds a character no computer's name");
const QString EncodedNul = QStringLiteral("its address holds an encoded NUL (%00)");
const QString NotUtf8 = QStringLiteral("its address holds bytes that are no UTF-8 text");
const QString Blank = QStringLiteral("its address holds a blank or a control character");
const QString NotAbsolute = QStringLiteral("its address names no absolute path");
const QString EncodedSeparator =
    QStringLiteral("a name in its path holds an encoded separator (such as %2F)");
const QString EncodedSeparatorInHost =
    QStringLiteral("the computer's name in its address holds an encoded separator (such as %2F)");

// A row for each system: what the list names on a POSIX system and on Windows. "path:P" is
// the path opened; "refused:R" a refusal starting with R; "none" no file drop at all.
void addRow(const char *name, const QByteArray &list, const QString &posix, const QString &windows)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, POSIX").arg(QLatin1String(name))))
        << list << PathSyntax::Posix << posix;
    QTest::newRow(qPrintable(QStringLiteral("%1, Windows").arg(QLatin1String(name))))
        << list << PathSyntax::Windows << windows;
}

void addRow(const char *name, const QByteArray &list, const QString &both)
{
    addRow(name, list, both, both);
}

} // namespace

void TestDroppedFile::addressesNameOneFileOrAreRefused_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<PathSyntax>("syntax");
    QTest::addColumn<QString>("expected");

    addRow("no host", "file:///games/s.st0\r\n", "path:/games/s.st0");
    addRow("no authority", "file:/games/s.st0\r\n", "path:/games/s.st0");
    addRow("localhost", "file://LocalHost/games/s.st0\r\n", "path:/games/s.st0");
    addRow("lone LF", "file:///games/s.st0\n", "path:/games/s.st0");
    addRow("last line without an end", "file:///games/s.st0", "path:/games/s.st0");
    addRow("comment and blank lines", "# from a file manager\r\n\r\n  \r\nfile:///s.st0\r\n",
           "path:/s.st0");
    addRow("encoded blank", "file:///my%20game/s.st0\r\n", "path:/my game/s.st0");
    addRow("fragment ends the path", "file:///s.st0#slot2\r\n", "path:/s.st0");
    addRow("query ends the path", "file:///s.st0?x=1\r\n", "path:/s.st0");
    addRow("drive", "file:///C:/Games/s.st0\r\n", "path:/C:/Games/s.st0", "path:C:/Games/s.st0");
    // Every letter names a drive, in either case.
    addRow("drive A", "file:///A:/s.st0\r\n", "path:/A:/s.st0", "path:A:/s.st0");
    addRow("drive a", "file:///a:/s.st0\r\n", "path:/a:/s.st0", "path:a:/s.st0");
    addRow("drive Z", "file:///Z:/s.st0\r\n", "path:/Z:/s.st0", "path:Z:/s.st0");
    addRow("drive z", "file:///z:/s.st0\r\n", "path:/z:/s.st0", "path:z:/s.st0");
    // The characters beside the letters are no drive: the path is taken as it stands.
    addRow("@ before A", "file:///@:/s.st0\r\n", "path:/@:/s.st0");
    addRow("[ after Z", "file:///[:/s.st0\r\n", "path:/[:/s.st0");

    // A share on another computer: Windows opens it as \\host\share\..., as File > Open takes
    // it; a POSIX system has no such path.
    addRow("host", "file://Server/share/s.st0\r\n", "refused:" + AnotherComputer.arg("Server"),
           "path://Server/share/s.st0");
    addRow("path starting with two slashes", "file:////otherhost/share/x.st0\r\n",
           "refused:" + AnotherComputer.arg("otherhost"), "path://otherhost/share/x.st0");
    addRow("localhost, then two slashes", "file://localhost//otherhost/share/x.st0\r\n",
           "refused:" + AnotherComputer.arg("otherhost"), "path://otherhost/share/x.st0");
    addRow("host, then two slashes", "file://server//share/x.st0\r\n",
           "refused:" + AnotherComputer.arg("server"), "refused:" + ComputerTwice);
    addRow("host with a colon", "file://server%3A1/share/x.st0\r\n",
           "refused:" + AnotherComputer.arg("server:1"), "refused:" + BadComputerName);
    addRow("no computer after two slashes", "file://///share/x.st0\r\n",
           "refused:" + NoComputerName);
    // A name the bytes cannot spell exactly: cut short at a NUL, or not UTF-8 text.
    addRow("encoded NUL", "file:///games/s%00.st0\r\n", "refused:" + EncodedNul);
    addRow("bytes that are no UTF-8", "file:///games/s%FF.st0\r\n", "refused:" + NotUtf8);
    // A separator encoded in the computer's name stays part of the name: it never becomes a
    // separator of the path to a share.
    addRow("host with an encoded slash", "file://srv%2Fshare/x.st0\r\n",
           "refused:" + EncodedSeparatorInHost);
    addRow("host with an encoded slash, then a folder", "file://otherhost%2Fshare/sub/x.st0\r\n",
           "refused:" + EncodedSeparatorInHost);
    addRow("host with an encoded backslash", "file://srv%5Cshare/x.st0\r\n",
           "refused:" + EncodedSeparatorInHost);

    // Only absolute addresses: a relative one would open a file in whatever folder the editor
    // was started from.
    addRow("relative", "file:s.st0\r\n", "refused:" + NotAbsolute);
    addRow("host alone", "file://localhost\r\n", "refused:" + NotAbsolute);
    // An encoded slash is part of a name, which no file name can hold: "a%2Fb" is no "a/b".
    addRow("encoded slash", "file:///games/a%2Fb\r\n", "refused:" + EncodedSeparator);
    addRow("encoded backslash", "file:///games/a%5Cb\r\n", "path:/games/a\\b",
           "refused:" + EncodedSeparator);
    // Blanks and control characters are refused, not trimmed: "sp " is another name than "sp".
    addRow("raw blank at the end", "file:///games/sp \r\n", "refused:" + Blank);
    addRow("raw tab at the end", "file:///games/sp\t\r\n", "refused:" + Blank);
    addRow("raw blank inside", "file:///my game/s.st0\r\n", "refused:" + Blank);
    addRow("raw blank before", " file:///games/s.st0\r\n", "refused:" + Blank);
    addRow("raw control character", "file:///games/s\x01.st0\r\n", "refused:" + Blank);
    addRow("raw DEL", "file:///games/s\x7f.st0\r\n", "refused:" + Blank);

    addRow("two addresses", "file:///a.st0\r\nfile:///b.st0\r\n", "none");
    addRow("web address", "https://example.org/s.st0\r\n", "none");
    addRow("nothing but a comment", "# file:///a.st0\r\n", "none");
    addRow("empty", "", "none");
}

void TestDroppedFile::addressesNameOneFileOrAreRefused()
{
    QFETCH(QByteArray, list);
    QFETCH(PathSyntax, syntax);
    QFETCH(QString, expected);

    const testing::ForeignDragData data(list); // as the source sent it: no reading by Qt
    const std::optional<DroppedFile> dropped = droppedStateFile(&data, syntax);

    if (expected == "none") {
        QVERIFY(!dropped);
        return;
    }
    QVERIFY(dropped);
    if (expected.startsWith("path:")) {
        QCOMPARE(dropped->refusal, QString());
        QCOMPARE(dropped->path, expected.mid(5));
    } else {
        QVERIFY2(dropped->refusal.startsWith(expected.mid(8)), qPrintable(dropped->refusal));
        QCOMPARE(dropped->path, QString());
    }
}

QTEST_GUILESS_MAIN(TestDroppedFile)
#include "tst_droppedfile.moc"
