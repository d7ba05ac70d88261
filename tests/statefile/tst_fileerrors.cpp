// What the system refused, in the user's words: every refusal with its advice, permissions,
// system errors and the file-size limit.

#include "../support/OwnMounts.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

using namespace kestrune;
using namespace testing;

class TestFileErrors : public QObject
{
    Q_OBJECT

private slots:
    void refusalsCausedForRealHaveTheirAdvice_data();
    void refusalsCausedForRealHaveTheirAdvice();
    void refusedByPermissionsIsNamed_data();
    void refusedByPermissionsIsNamed();
    void systemErrorsInWords_data();
    void systemErrorsInWords();
    void fileSizeLimitIsAnError_data();
    void fileSizeLimitIsAnError();

private:
    QTemporaryDir m_dir;
};

void TestFileErrors::refusalsCausedForRealHaveTheirAdvice_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message"); // after the file's name

    // The system's EROFS: a drive mounted read-only.
    QTest::newRow("a drive that takes no changes")
        << "read-only mount"
        << ": it is on a drive or disk that takes no changes. Nothing was written. Copy the file "
           "to "
           "a folder of your own, open the copy and save there.";
    // The system's EPERM, not EACCES: a file marked immutable, which not even root may change.
    QTest::newRow("a file no one may change")
        << "immutable file"
        << ": it is read-only, or your account is not allowed to change it. Nothing was written. "
           "Make the file writable, or copy it to a folder of your own, open the copy and save "
           "there.";
}

// Each refusal caused for real, as the system reports it, gets the advice that fits it.
void TestFileErrors::refusalsCausedForRealHaveTheirAdvice()
{
#ifndef Q_OS_LINUX
    QSKIP("the causes are made with Linux's mounts and file attributes");
#else
    QFETCH(QString, cause);
    QFETCH(QString, message);

    QTemporaryDir folder;
    const QString path = writeFile(folder, "refused.st0", backgroundBytes(MinimumStateFileSize));
    const auto save = [&] {
        RecordingFields fields;
        fillTypicalFields(fields);
        return SaveStateFile(path, fields).message().toUtf8();
    };
    QByteArray report;
    if (cause == "read-only mount") {
        const QByteArray where = QFile::encodeName(folder.path());
        report = runWithOwnMounts(
            [&] {
                if (::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                    ::mount(nullptr, where.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                            nullptr) != 0)
                    return QByteArray("skip: this process may not mount a folder read-only");
                return QByteArray();
            },
            save);
    } else {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        int flags = 0;
        const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        report = marked ? save() : QByteArray("skip: no file may be marked immutable here");
        if (marked) {
            flags &= ~FS_IMMUTABLE_FL;
            QCOMPARE(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        }
        ::close(fd);
    }
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());
    QCOMPARE(QString::fromUtf8(report),
             QStringLiteral("Could not save to \"%1\"").arg(shownPath(path)) + message);
#endif
}

void TestFileErrors::refusedByPermissionsIsNamed_data()
{
    QTest::addColumn<bool>("save");    // or a load
    QTest::addColumn<bool>("allowed"); // the permissions let the account do it

    QTest::newRow("load of a file the account may not read") << false << false;
    QTest::newRow("save to a read-only file") << true << false;
    QTest::newRow("save to a file the account may change") << true << true;
}

// A file the user's account may not read, or may not change, is refused in those words, and
// stays as it was. Run by root, the check is made as the account nobody (its file-system
// identity only), for whom the permissions hold.
void TestFileErrors::refusedByPermissionsIsNamed()
{
    QFETCH(bool, save);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Others may reach the file in it (the account nobody, below).
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(dir, "guarded.st0", before);
#ifdef Q_OS_WIN
    if (!save)
        QSKIP("Windows reads any file its access lists let it; a read-only mark bars only writes");
    QVERIFY(SetFileAttributesW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
        allowed ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY));
    if (!allowed && QFile(path).open(QIODevice::ReadWrite))
        QSKIP("this system lets the account write a file marked read-only (Wine run by root)");
#else
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther;
    QVERIFY(QFile(path).setPermissions(allowed ? everyone
                                       : save  ? QFileDevice::ReadOwner | QFileDevice::ReadOther
                                               : QFileDevice::WriteOwner));
    const bool root = ::geteuid() == 0;
#ifdef __linux__
    // setfsuid answers with the identity before the call: asked twice, the second answer says
    // whether the first took.
    // The group too: root's group would otherwise be the file's and the folder's.
    const auto back = qScopeGuard([root] {
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    });
    if (root && ((::setfsgid(65534), ::setfsgid(65534)) != 65534 ||
                 (::setfsuid(65534), ::setfsuid(65534)) != 65534))
        QSKIP("the test runs as root and cannot check files as another account here");
#else
    if (root)
        QSKIP("root may read and change every file here");
#endif
#endif
    RecordingFields fields;
    if (save)
        fillTypicalFields(fields);
    const auto texts = fields.texts;

    const StateFileResult result = save ? SaveStateFile(path, fields) : LoadStateFile(path, fields);

    const QString expected =
        save ? QStringLiteral("Could not save to \"%1\": it is read-only, or your account is not "
                              "allowed to change it. Nothing was written. Make the file writable, "
                              "or copy it to a folder of your own, open the copy and save there.")
             : QStringLiteral("Could not load \"%1\": your account is not allowed to read it. No "
                              "field was changed. Open it as the user who saved it, or have its "
                              "permissions changed so that your account may read it.");
    if (allowed) {
        QVERIFY2(result.ok(), qPrintable(result.message()));
    } else {
        QCOMPARE(result.message(), expected.arg(shownPath(path)));
        QCOMPARE(fields.texts, texts);
    }
#ifdef Q_OS_WIN
    SetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                       FILE_ATTRIBUTE_NORMAL);
#else
#ifdef __linux__
    if (root) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
#endif
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    if (!allowed)
        QCOMPARE(readFile(path), before);
}

void TestFileErrors::systemErrorsInWords_data()
{
    QTest::addColumn<qulonglong>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("nextStep"); // empty where the outcome of the call says it

    const QString chooseAgain = QStringLiteral("Choose the save state again with File > Open.");
    const QString chooseTheFile =
        QStringLiteral("Choose the save state file itself with File > Open.");
    const QString freeSpace = QStringLiteral("Free some space on the disk and save again.");
#ifdef Q_OS_WIN
    const QString wait =
        QStringLiteral("Wait a moment, or close the game in the emulator, and try again.");
    QTest::newRow("no such file") << qulonglong(ERROR_FILE_NOT_FOUND) << "there is no such file"
                                  << chooseAgain;
    QTest::newRow("no such folder")
        << qulonglong(ERROR_PATH_NOT_FOUND) << "there is no such file" << chooseAgain;
    // The emulator holding the file open without sharing it, and one that locked a part of it:
    // two things a user can act on, told apart.
    QTest::newRow("sharing violation")
        << qulonglong(ERROR_SHARING_VIOLATION) << "the file is in use by another program" << wait;
    QTest::newRow("lock violation") << qulonglong(ERROR_LOCK_VIOLATION)
                                    << "another program has locked the part of the file that the "
                                       "editor reads or writes"
                                    << wait;
    QTest::newRow("disk full") << qulonglong(ERROR_DISK_FULL) << "the disk is full" << freeSpace;
    QTest::newRow("handle disk full")
        << qulonglong(ERROR_HANDLE_DISK_FULL) << "the disk is full" << freeSpace;
#else
    QTest::newRow("no such file") << qulonglong(ENOENT) << "there is no such file" << chooseAgain;
    QTest::newRow("a folder") << qulonglong(EISDIR) << "it is a folder, not a save state"
                              << chooseTheFile;
    QTest::newRow("no regular file")
        << qulonglong(ENXIO)
        << "it is a pipe, a device or the like, not a file that can hold a save state"
        << chooseTheFile;
    QTest::newRow("disk full") << qulonglong(ENOSPC) << "the disk is full" << freeSpace;
#endif
}

// The words a user reads for what the system reported, and what to do about it. Windows'
// byte-range locks, which bar other programs' reads and writes there, are not enforced under
// Wine (its reads and writes pass a locked range), so the codes are given here as the system
// gives them.
void TestFileErrors::systemErrorsInWords()
{
    QFETCH(qulonglong, code);
    QFETCH(QString, reason);
    QFETCH(QString, nextStep);

    const FileError error = systemError(static_cast<unsigned long>(code));
    QCOMPARE(error.reason(), reason);
    QCOMPARE(error.nextStep(), nextStep);
}

void TestFileErrors::fileSizeLimitIsAnError_data()
{
    QTest::addColumn<int>("limit");

    QTest::newRow("before every byte the save writes") << 9 * 1024;
    // Inside the first run the save writes (the name, from 10033): the write stops at the limit.
    QTest::newRow("inside a run the save writes") << 10036;
    QTest::newRow("at the last byte the save writes") << 10158;
}

// Past the file-size limit (ulimit -f) a write fails like a full disk instead of ending the
// program with SIGXFSZ; wherever the limit falls, the limit is named and the file is left whole.
void TestFileErrors::fileSizeLimitIsAnError()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file-size limit of the process; a full disk is tested through the seam");
#else
    QFETCH(int, limit);
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "limited.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    FileLayer &files = FileLayer::system();

    struct rlimit saved
    {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const StateFileResult result = SaveStateFile(path, fields, files);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    // The limit is named, not the file: it is no larger than any other save state.
    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": the program that started the editor lets "
                            "it write only the first %2 bytes of a file, and the save writes "
                            "further in; the file itself is not too large (the file-size limit, "
                            "ulimit -f). The file was left as it was. Start the editor from your "
                            "desktop's menu, or without that limit, and save again.")
                 .arg(shownPath(path))
                 .arg(limit));
    QCOMPARE(readFile(path), before);
#endif
}

// Every load and save closes all it opened: a hundred of each leave the process with the files
// it had before.

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestFileErrors test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileerrors.moc"
