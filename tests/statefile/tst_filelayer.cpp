// The system's files as the load and the save reach them by name: names exactly as given, links
// followed, pipes never opened, /proc needed to tie the name to the file, nothing left open.

#include "../support/FaultyFiles.h"
#include "../support/OwnMounts.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

using namespace kestrune;
using namespace testing;

class TestFileLayer : public QObject
{
    Q_OBJECT

private slots:
    void unusualPathsLoadAndSave_data();
    void unusualPathsLoadAndSave();
    void nameWithALoneSurrogateIsRefused();
    void namesEndingInADotOrSpaceOpenNoOtherFile_data();
    void namesEndingInADotOrSpaceOpenNoOtherFile();
    void loadAndSaveThroughASymbolicLink();
    void pipePutInPlaceIsNeverOpened_data();
    void pipePutInPlaceIsNeverOpened();
    void withoutProcNothingIsOpened();
    void procThatShowsNoOwnFilesIsNamed_data();
    void procThatShowsNoOwnFilesIsNamed();
    void loadAndSaveLeaveNoFileOpen();

private:
    QTemporaryDir m_dir;
};

void TestFileLayer::unusualPathsLoadAndSave_data()
{
    QTest::addColumn<QString>("relative"); // below the test's folder

    // Such a name must reach the system as it is, never through an 8-bit code page.
    QTest::newRow("letters beyond Latin-1")
        << QStringLiteral(u"H\u00e9ros \u00df \u65e5\u672c/\u00c9tat.sav");
    // Past Windows' old limit of 260 characters.
    const QString folder = QString(60, QChar(u'k'));
    QTest::newRow("longer than 260 characters") << folder + "/" + folder + "/" + folder + "/" +
                                                       folder + "/" + QString(30, QChar(u's')) +
                                                       ".sav";
}

void TestFileLayer::unusualPathsLoadAndSave()
{
    QFETCH(QString, relative);

    const QString path = m_dir.filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    writeFile(m_dir, relative, backgroundBytes(MinimumStateFileSize));
    RecordingFields saved;
    fillTypicalFields(saved);

    const StateFileResult save = SaveStateFile(path, saved);
    QVERIFY2(save.ok(), qPrintable(save.message()));
    RecordingFields loaded;
    const StateFileResult load = LoadStateFile(path, loaded);
    QVERIFY2(load.ok(), qPrintable(load.message()));
    QCOMPARE(loaded.texts[FieldId::Name], QStringLiteral("ABC       "));
    QCOMPARE(loaded.texts[FieldId::HPL], QStringLiteral("100"));
}

// A name that holds half of a UTF-16 surrogate pair cannot be spelt as a file name; the system
// would be handed a look-alike (a replacement character), which is refused, not opened.

// A name that holds half of a UTF-16 surrogate pair cannot be spelt as a file name; the system
// would be handed a look-alike (a replacement character), which is refused, not opened.
void TestFileLayer::nameWithALoneSurrogateIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows file name may hold any UTF-16 unit, a lone surrogate too: it is exact there");
#endif
    const QString lookAlike =
        writeFile(m_dir, QStringLiteral(u"bad\uFFFD.sav"), backgroundBytes(MinimumStateFileSize));
    const QString path = m_dir.filePath(QStringLiteral("bad") + QChar(0xD800) + ".sav");
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;

    const StateFileResult loaded = LoadStateFile(path, fields, files);
    const StateFileResult saved = SaveStateFile(path, fields, files);

    const QString reason = QStringLiteral("its name cannot be represented exactly as a file name");
    QVERIFY2(loaded.message().contains(reason), qPrintable(loaded.message()));
    QVERIFY2(saved.message().contains(reason), qPrintable(saved.message()));
    QCOMPARE(files.calls["open"], 0);
    QCOMPARE(readFile(lookAlike), backgroundBytes(MinimumStateFileSize));
}

void TestFileLayer::namesEndingInADotOrSpaceOpenNoOtherFile_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a dot") << "x.st0.";
    QTest::newRow("a space") << "x.st0 ";
    QTest::newRow("a dot, a space and a dot") << "x.st0. .";
}

// Windows drops the dots and spaces at the end of a name, so x.st0. would open x.st0: such a
// name is refused there. Elsewhere it is a name of its own, here of no file. Either way x.st0 is
// neither read nor written.
void TestFileLayer::namesEndingInADotOrSpaceOpenNoOtherFile()
{
    QFETCH(QString, name);

    QTemporaryDir dir;
    const QByteArray bytes = stateBytes(MinimumStateFileSize, {{10109, 5}});
    writeFile(dir, "x.st0", bytes);
    const QString path = dir.filePath(name);
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;

    const StateFileResult loaded = LoadStateFile(path, fields);
    const StateFileResult saved = SaveStateFile(path, fields);

    const QString reason = QDir::separator() == u'\\'
                               ? QStringLiteral("its name ends in a dot or a space, which Windows "
                                                "drops, so that another file would be opened")
                               : QStringLiteral("there is no such file");
    QVERIFY2(loaded.message().contains(reason), qPrintable(loaded.message()));
    QVERIFY2(saved.message().contains(reason), qPrintable(saved.message()));
    QVERIFY(loaded.message().contains(shownPath(path) + u'"'));
    QCOMPARE(fields.texts, before);
    QCOMPARE(readFile(dir.filePath("x.st0")), bytes);
}

// A save state reached through a symbolic link is the file the link points to: it loads, and the
// save lands in it, while the link stays a link.

// A save state reached through a symbolic link is the file the link points to: it loads, and the
// save lands in it, while the link stays a link.
void TestFileLayer::loadAndSaveThroughASymbolicLink()
{
    QTemporaryDir dir;
    QByteArray bytes = backgroundBytes(MinimumStateFileSize);
    bytes[10109] = 42;
    const QString target = writeFile(dir, "real.st0", bytes);
    const QString link = dir.filePath("link.st0");
#ifdef Q_OS_WIN
    // As a user makes one (mklink); the C++ library's own call is not there on Windows.
    const bool made = CreateSymbolicLinkW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const QString why = QStringLiteral("error %1").arg(GetLastError());
#else
    const bool made = QFile::link(target, link);
    const QString why = QStringLiteral("QFile::link failed");
#endif
    if (!made || !std::filesystem::is_symlink(std::filesystem::path(link.toStdWString())))
        QSKIP(qPrintable(QStringLiteral("this system made no symbolic link (%1)").arg(why)));
    RecordingFields fields;

    const StateFileResult loaded = LoadStateFile(link, fields);
    QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
    QCOMPARE(fields.texts[FieldId::Level], QStringLiteral("42"));

    fillTypicalFields(fields);
    const StateFileResult saved = SaveStateFile(link, fields);
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    applyTypicalFields(bytes);
    QCOMPARE(readFile(target), bytes);
    QVERIFY(std::filesystem::is_symlink(std::filesystem::path(link.toStdWString())));
}

void TestFileLayer::pipePutInPlaceIsNeverOpened_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("load") << false;
    QTest::newRow("save") << true;
}

// A pipe another program puts at the path between the look and the open is never opened: a
// program blocked writing into it stays blocked, as it would if the editor had not been there.
void TestFileLayer::pipePutInPlaceIsNeverOpened()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names pipes only under \\\\.\\pipe\\, refused by the name before anything "
          "is opened");
#else
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    // The writer opens the pipe by a second name of its own, which stays when the first moves.
    const QByteArray writersName = QFile::encodeName(dir.filePath("pipe-writer"));
    QVERIFY(::link(fifo.constData(), writersName.constData()) == 0);
    std::atomic<bool> writerStarted = false;
    std::atomic<bool> writerReleased = false;
    std::thread writer([&] { // blocks until a reader opens the pipe
        writerStarted = true;
        const int fd = ::open(writersName.constData(), O_WRONLY);
        writerReleased = true;
        if (fd >= 0)
            ::close(fd);
    });
    const auto releaseWriter = qScopeGuard([&] {
        const int reader = ::open(writersName.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0)
            ::close(reader);
    });
    QTRY_VERIFY(writerStarted);
    QTest::qWait(100); // into its open, where it waits for a reader
    QVERIFY(!writerReleased);
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        QVERIFY(::rename(fifo.constData(), QFile::encodeName(path).constData()) == 0);
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return save ? SaveStateFile(path, fields, files) : LoadStateFile(path, fields, files);
    }();

    QVERIFY2(result.message().contains("another file took its place while it was being opened") ||
                 result.message().contains(
                     "it is a pipe, a device or the like, not a file that can hold a save state"),
             qPrintable(result.message()));
    // Had the pipe been opened, the writer would be on its way by now; give it the chance.
    QTest::qWait(300);
    QVERIFY(!writerReleased);
#endif
}

// Where /proc is not mounted, the look at the path and the open cannot be tied to one object:
// nothing is opened then, so a pipe another program puts at the path between the two is never
// opened, and a program blocked writing into it stays blocked. The user is told why.
void TestFileLayer::withoutProcNothingIsOpened()
{
#ifndef __linux__
    QSKIP("the descriptor reopened through /proc is Linux's way to tie the look to the open");
#else
    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QString raced = writeFile(dir, "raced.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    const QByteArray writersName = QFile::encodeName(dir.filePath("pipe-writer"));
    QVERIFY(::link(fifo.constData(), writersName.constData()) == 0);

    const QByteArray report = runWithoutProc([&]() -> QByteArray {
        [[maybe_unused]] const HangGuard guard;
        RecordingFields fields;
        const QString loaded = LoadStateFile(path, fields).message();
        fillTypicalFields(fields);
        const QString saved = SaveStateFile(path, fields).message();

        std::atomic<bool> writerReleased = false;
        std::thread writer([&] { // blocks until a reader opens the pipe
            const int fd = ::open(writersName.constData(), O_WRONLY);
            writerReleased = true;
            if (fd >= 0)
                ::close(fd);
        });
        ::usleep(100000); // into its open, where it waits for a reader
        FaultyFiles files;
        files.beforeOpen = [&] {
            ::rename(fifo.constData(), QFile::encodeName(raced).constData());
        };
        const QString racedLoad = LoadStateFile(raced, fields, files).message();
        ::usleep(300000); // had the pipe been opened, the writer would be on its way by now
        const bool released = writerReleased;
        const int reader = ::open(writersName.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(reader);
        return (loaded + u'\n' + saved + u'\n' + racedLoad + u'\n' +
                (released ? QStringLiteral("writer released")
                          : QStringLiteral("writer still blocked")))
            .toUtf8();
    });
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    const QString why = QStringLiteral(
        "the editor cannot open it safely here: /proc is not mounted, and without it the editor "
        "cannot make sure that another program has not put a pipe or device in the file's "
        "place");
    const QString nextStep =
        QStringLiteral("Mount /proc, as every desktop system has it, and open the file again.");
    const QStringList lines = QString::fromUtf8(report).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[3], QStringLiteral("writer still blocked"));
    QCOMPARE(lines[0], QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                           .arg(shownPath(path), why, nextStep));
    QCOMPARE(lines[1], QStringLiteral("Could not save to \"%1\": %2. Nothing was written. %3")
                           .arg(shownPath(path), why, nextStep));
    QVERIFY2(lines[2].startsWith(QStringLiteral("Could not load \"%1\": ").arg(shownPath(raced))),
             qPrintable(lines[2]));
    QCOMPARE(readFile(path), backgroundBytes(MinimumStateFileSize));
#endif
}

void TestFileLayer::procThatShowsNoOwnFilesIsNamed_data()
{
    QTest::addColumn<QString>("proc");

    // A sandbox that hides the process's descriptors, here with an empty folder over them.
    QTest::newRow("its open files hidden") << "hidden";
    // A /proc of another PID namespace, in which the editor does not appear.
    QTest::newRow("another PID namespace's /proc") << "other namespace";
}

// A /proc that is mounted but does not show the editor's own open files is named for what it
// is: not "no such file", not "not mounted".
void TestFileLayer::procThatShowsNoOwnFilesIsNamed()
{
#ifndef __linux__
    QSKIP("the descriptor reopened through /proc is Linux's way to tie the look to the open");
#else
    QFETCH(QString, proc);

    const QString path = writeFile(m_dir, "proc.st0", backgroundBytes(MinimumStateFileSize));
    const auto mount = [&]() -> QByteArray {
        if (proc == "hidden") {
            return ::mount("tmpfs", "/proc/self/fd", "tmpfs", 0, nullptr) == 0
                       ? QByteArray()
                       : QByteArray("skip: this process may not mount over /proc/self/fd");
        }
        // The first child of the new PID namespace mounts its /proc and ends.
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(::mount("proc", "/proc", "proc", 0, nullptr) == 0 ? 0 : 1);
        int status = 1;
        ::waitpid(first, &status, 0);
        return first > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
                   ? QByteArray()
                   : QByteArray("skip: this process may not mount a /proc of a new PID namespace");
    };
    const QByteArray report = runWithOwnMounts(
        mount,
        [&] {
            RecordingFields fields;
            return LoadStateFile(path, fields).message().toUtf8();
        },
        proc == "hidden" ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWPID);
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    QCOMPARE(
        QString::fromUtf8(report),
        QStringLiteral("Could not load \"%1\": the editor cannot open it safely here: /proc is "
                       "mounted, but does not show the editor's own open files (they are "
                       "hidden, or it is the /proc of another PID namespace), and without "
                       "them the editor cannot make sure that another program has not put a "
                       "pipe or device in the file's place. No field was changed. Mount a /proc "
                       "of the editor's own PID namespace, as every desktop system has it, and "
                       "open the file again.")
            .arg(shownPath(path)));
#endif
}

// Every load and save closes all it opened: a hundred of each leave the process with the files
// it had before.
void TestFileLayer::loadAndSaveLeaveNoFileOpen()
{
#ifndef __linux__
    QSKIP("counts the process's open files in /proc/self/fd");
#else
    const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
    const QString path = writeFile(m_dir, "closed.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    const qsizetype before = openFiles();

    for (int i = 0; i < 100; ++i) {
        const StateFileResult loaded = LoadStateFile(path, fields);
        QVERIFY(loaded.ok());
        QVERIFY(SaveStateFile(path, fields, FileLayer::system(), loaded.file()).ok());
    }

    QCOMPARE(openFiles(), before);
#endif
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestFileLayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filelayer.moc"
