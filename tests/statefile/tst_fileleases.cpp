// The lease a save holds on Linux: another program's lease named, a lease asked to let go still
// keeping others out until it ends, and a program's own SIGIO handler left in place.

#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kestrune;
using namespace testing;

class TestFileLeases : public QObject
{
    Q_OBJECT

private slots:
    void aLeaseHeldByAnotherProgramIsNamed_data();
    void aLeaseHeldByAnotherProgramIsNamed();
    void aLeaseAskedToLetGoKeepsOthersOutUntilItEnds();
    void aProgramsOwnSigioHandlerStays();

private:
    QTemporaryDir m_dir;
};

void TestFileLeases::aLeaseHeldByAnotherProgramIsNamed_data()
{
    QTest::addColumn<bool>("writeLease"); // or a read lease
    QTest::addColumn<bool>("save");       // or a load

    // A write lease stands in the way of any open; a read lease of an open for writing.
    QTest::newRow("write lease, load") << true << false;
    QTest::newRow("write lease, save") << true << true;
    QTest::newRow("read lease, save") << false << true;
}

// Another program holds a lease on the file (Samba and some file servers take them): the load or
// save does not wait for it to let go, and says why it was refused.
void TestFileLeases::aLeaseHeldByAnotherProgramIsNamed()
{
#ifndef __linux__
    QSKIP("file leases are Linux's");
#else
    QFETCH(bool, writeLease);
    QFETCH(bool, save);

    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "leased.st0", before);
    int taken[2];
    int done[2];
    QVERIFY(::pipe(taken) == 0 && ::pipe(done) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The other program: it takes the lease, ignores the system's request to let go, and
        // lets go only once the editor is done.
        std::signal(SIGIO, SIG_IGN);
        const int fd = ::open(QFile::encodeName(path).constData(), writeLease ? O_RDWR : O_RDONLY);
        const char leased =
            fd >= 0 && ::fcntl(fd, F_SETLEASE, writeLease ? F_WRLCK : F_RDLCK) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t io = ::write(taken[1], &leased, 1);
        char ignored = 0;
        io = ::read(done[0], &ignored, 1);
        ::_exit(0);
    }
    StateFileResult result = StateFileResult::success();
    {
        char leased = 'n';
        QCOMPARE(::read(taken[0], &leased, 1), ssize_t(1));
        const auto letGo = qScopeGuard([&] {
            [[maybe_unused]] const ssize_t io = ::write(done[1], "x", 1);
            ::waitpid(holder, nullptr, 0);
            for (int fd : {taken[0], taken[1], done[0], done[1]})
                ::close(fd);
        });
        if (leased != 'y')
            QSKIP("this process may not take a lease on a file here");

        RecordingFields fields;
        fillTypicalFields(fields);
        result = save ? SaveStateFile(path, fields) : LoadStateFile(path, fields);
    }

    const QString reason = QStringLiteral("another program is using the file, and has been asked "
                                          "to let go of it (it holds a lease on it)");
    const QString nextStep =
        QStringLiteral("Wait a moment, or close the game in the emulator, and try again.");
    QCOMPARE(result.message(), save ? QStringLiteral("Could not save to \"%1\": %2. Nothing was "
                                                     "written. %3")
                                          .arg(shownPath(path), reason, nextStep)
                                    : QStringLiteral("Could not load \"%1\": %2. No field was "
                                                     "changed. %3")
                                          .arg(shownPath(path), reason, nextStep));
    QCOMPARE(readFile(path), before); // read once the other program has let go
#endif
}

// The editor's own lease, asked by another program to let go, still keeps that program out: it
// waits until the editor closes the file. Once the system has ended the lease (as it does when
// the lease-break time runs out), it keeps no one out, and the layer says so.

// The editor's own lease, asked by another program to let go, still keeps that program out: it
// waits until the editor closes the file. Once the system has ended the lease (as it does when
// the lease-break time runs out), it keeps no one out, and the layer says so.
void TestFileLeases::aLeaseAskedToLetGoKeepsOthersOutUntilItEnds()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux keeps other programs out with a hold the system can end (a lease)");
#else
    const QString path = writeFile(m_dir, "own-lease.st0", backgroundBytes(MinimumStateFileSize));
    FileLayer &files = FileLayer::system();
    FileLayer::Handle file = 0;
    QVERIFY(!files.open(path, FileAccess::ReadWrite, &file));
    const auto closing = qScopeGuard([&] { files.close(file); });
    if (!othersCanBeKeptOut(m_dir.path(), true))
        QSKIP("the file system of the temporary folder keeps no one out of a file");
    QVERIFY(files.keepOthersOut(file));
    QVERIFY(files.stillKeepsOthersOut(file));

    QVERIFY(!othersCanOpenForWriting(path)); // asks the editor to let go
    QVERIFY(files.stillKeepsOthersOut(file));
    QVERIFY(!othersCanOpenForWriting(path));

    QCOMPARE(::fcntl(static_cast<int>(file), F_SETLEASE, F_UNLCK), 0);
    QVERIFY(!files.stillKeepsOthersOut(file));
    QVERIFY(othersCanOpenForWriting(path));
#endif
}

#ifdef Q_OS_LINUX
namespace {

void programsOwnSigioHandler(int) {}

// Run as a program of its own (KESTRUNE_SIGIO_PROBE names a save state): with a SIGIO handler of
// its own installed before the file layer is first used, it loads and saves the file; the status
// says whether its handler is still the one in place.
int sigioProbe(const QString &path)
{
    struct sigaction own = {};
    own.sa_handler = programsOwnSigioHandler;
    if (::sigaction(SIGIO, &own, nullptr) != 0)
        return 2;
    RecordingFields fields;
    if (!LoadStateFile(path, fields).ok() || !SaveStateFile(path, fields).ok())
        return 3;
    struct sigaction now = {};
    ::sigaction(SIGIO, nullptr, &now);
    return now.sa_handler == programsOwnSigioHandler ? 0 : 1;
}

} // namespace
#endif

// The file layer ignores SIGIO, which a lease break sends and which ends a program by default,
// only where the program has no handler of its own: a program's own handler stays.
void TestFileLeases::aProgramsOwnSigioHandlerStays()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux sends SIGIO for the leases the file layer takes");
#else
    const QString path = writeFile(m_dir, "signalled.st0", backgroundBytes(MinimumStateFileSize));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUNE_SIGIO_PROBE"), path);
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
#endif
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("KESTRUNE_SIGIO_PROBE"))
        return sigioProbe(qEnvironmentVariable("KESTRUNE_SIGIO_PROBE"));
#endif
    QCoreApplication app(argc, argv);
    TestFileLeases test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileleases.moc"
