// Which file a path names, as the save compares it with the file that was opened: the system's
// own device, inode and birth time, and a file copied up on overlayfs still the same file.

#include "../support/OwnMounts.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mount.h>
#endif

using namespace kestrune;
using namespace testing;

class TestFileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identityIsTheSystemsOwn();
    void overlayCopyIsTheSameFile_data();
    void overlayCopyIsTheSameFile();

private:
    QTemporaryDir m_dir;
};

// The identity the save compares is the one the system gives the file: its file system's device
// and its inode number (not a device number of its own, which every regular file has as 0), and
// its birth time where the file system records one. Files on two file systems differ in it.
void TestFileIdentity::identityIsTheSystemsOwn()
{
#ifdef Q_OS_WIN
    QSKIP("Windows gives a volume serial number and a file index instead; the replaced-file rows "
          "check them under Wine");
#else
    const QString here = writeFile(m_dir, "identity.st0", backgroundBytes(MinimumStateFileSize));
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/identity-XXXXXX")); // a tmpfs
    const QString there = elsewhere.isValid() ? writeFile(elsewhere, "identity.st0",
                                                          backgroundBytes(MinimumStateFileSize))
                                              : QString();
    for (const QString &path : {here, there}) {
        if (path.isEmpty())
            continue;
        struct stat system
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &system), 0);
        FileStatus looked;
        QVERIFY(!FileLayer::system().pathStatus(path, &looked));
        QCOMPARE(looked.identity.device, std::uint64_t(system.st_dev));
        QCOMPARE(looked.identity.file, std::uint64_t(system.st_ino));
        FileLayer::Handle file = 0;
        QVERIFY(!FileLayer::system().open(path, FileAccess::Read, &file));
        FileStatus opened;
        QVERIFY(!FileLayer::system().fileStatus(file, &opened));
        FileLayer::system().close(file);
        QCOMPARE(opened.identity, looked.identity);
#ifdef __linux__
        struct statx born
        {};
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) == 0 &&
            (born.stx_mask & STATX_BTIME)) {
            QCOMPARE(looked.identity.bornSeconds, std::int64_t(born.stx_btime.tv_sec));
            QCOMPARE(looked.identity.bornNanoseconds, born.stx_btime.tv_nsec);
        }
#endif
    }
    if (there.isEmpty())
        QSKIP("no tmpfs at /dev/shm to put a second file on");
    FileStatus first;
    FileStatus second;
    QVERIFY(!FileLayer::system().pathStatus(here, &first));
    QVERIFY(!FileLayer::system().pathStatus(there, &second));
    QVERIFY(first.identity.device != second.identity.device);
#endif
}

void TestFileIdentity::overlayCopyIsTheSameFile_data()
{
    QTest::addColumn<QString>("change"); // what another program does between Open and Save
    QTest::addColumn<bool>("saves");

    // The save's open for writing copies the file up from the lower layer: a new birth time.
    QTest::newRow("nothing: the first save") << "none" << true;
    // A change of its times copies it up as well.
    QTest::newRow("touched") << "touch" << true;
    // A file put in its place through the overlay is a new file of the upper layer.
    QTest::newRow("another file renamed over it") << "replace" << false;
    QTest::newRow("deleted and written anew") << "recreate" << false;
}

// On overlayfs (live systems, containers) a file of a lower layer is copied up when it is first
// written or touched, and gets a new birth time: still the file that was opened, and saved. A
// file really put in its place is refused.
void TestFileIdentity::overlayCopyIsTheSameFile()
{
#ifndef __linux__
    QSKIP("overlayfs is Linux's");
#else
    QFETCH(QString, change);
    QFETCH(bool, saves);

    QTemporaryDir dir; // on the file system the tests run on, which records birth times
    for (const char *folder : {"lower", "upper", "work", "merged"})
        QVERIFY(QDir(dir.path()).mkdir(QLatin1String(folder)));
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    writeFile(dir, "lower/slot.st0", before);
    const QString merged = dir.filePath("merged/slot.st0");
    const QByteArray options = QFile::encodeName(
        QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3")
            .arg(dir.filePath("lower"), dir.filePath("upper"), dir.filePath("work")));
    const QByteArray report = runWithOwnMounts(
        [&] {
            return ::mount("overlay", QFile::encodeName(dir.filePath("merged")).constData(),
                           "overlay", 0, options.constData()) == 0
                       ? QByteArray()
                       : "skip: no overlay may be mounted here (" + QByteArray(strerror(errno)) +
                             ")";
        },
        [&] {
            RecordingFields fields;
            const StateFileResult loaded = LoadStateFile(merged, fields);
            if (!loaded.ok())
                return loaded.message().toUtf8();
            const QByteArray name = QFile::encodeName(merged);
            if (change == "touch") {
                ::utimensat(AT_FDCWD, name.constData(), nullptr, 0);
            } else if (change == "replace") {
                const QString other = writeFile(dir, "merged/other.st0", before);
                ::rename(QFile::encodeName(other).constData(), name.constData());
            } else if (change == "recreate") {
                ::unlink(name.constData());
                writeFile(dir, "merged/slot.st0", before);
            }
            fillTypicalFields(fields);
            const StateFileResult saved =
                SaveStateFile(merged, fields, FileLayer::system(), loaded.file());
            if (!saved.ok())
                return saved.message().toUtf8();
            QByteArray expected = before;
            applyTypicalFields(expected);
            return QByteArray(readFile(merged) == expected ? "saved" : "saved, other bytes");
        });
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    if (saves)
        QCOMPARE(report, QByteArray("saved"));
    else
        QVERIFY2(report.contains("the path no longer names the file that was opened"),
                 report.constData());
    QCOMPARE(readFile(dir.filePath("lower/slot.st0")), before); // the lower layer is never written
#endif
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestFileIdentity test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileidentity.moc"
