// The load and the save as the window calls them: an empty path does nothing, and a failure
// thrown from within (memory running out) becomes a message, with the busy pointer back.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QTest>
#include <filesystem>
#include <new>
#include <optional>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

using namespace kestrune;
using namespace testing;

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void emptyPathDoesNothing();
    void loadRunningOutOfMemorySaysWhatBecameOfTheFile();

private:
    QTemporaryDir m_dir;
};

void TestProcess::emptyPathDoesNothing()
{
    RecordingFields fields;
    fillTypicalFields(fields);
    QVERIFY(LoadStateFile(QString(), fields).ok());
    QVERIFY(SaveStateFile(QString(), fields).ok());
    QVERIFY(fields.events.isEmpty());
}

// Memory runs out in the middle of a load: the editor stays open, the pointer comes back, and the
// message says what failed and that the file was not changed. (The save's rows, with what
// became of the file there, are with the check of what the window was given.)
void TestProcess::loadRunningOutOfMemorySaysWhatBecameOfTheFile()
{
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "memory.sav", before);
    FaultyFiles files;
    files.beforeRead = [](int call) {
        if (call == 2) // the read of the fields
            throw std::bad_alloc();
    };
    RecordingFields fields;

    const StateFileResult result = LoadStateFile(path, fields, files);

    QCOMPARE(result.message(), QStringLiteral("Could not load \"%1\": there was not enough "
                                              "memory. The file was not changed. Close other "
                                              "programs and try again.")
                                   .arg(shownPath(path)));
    QCOMPARE(fields.events, BusyThenIdle);
    QCOMPARE(files.calls["close"], 1);
    QCOMPARE(readFile(path), before);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
