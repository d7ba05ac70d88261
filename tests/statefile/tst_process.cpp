// Loading a save state into the fields and writing them back, against real files.

#include "../support/FaultyFiles.h"
#include "../support/StateFiles.h"
#include "Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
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

namespace {

// The editor's fields as the load and the save see them, recording what happens to them.
class RecordingFields : public EditorFields
{
public:
    std::map<FieldId, QString> texts;
    std::set<Fill> checked;
    QStringList events;

    QString fieldText(FieldId id) const override
    {
        const auto it = texts.find(id);
        return it == texts.end() ? QString() : it->second;
    }
    void setFieldText(FieldId id, const QString &text) override
    {
        texts[id] = text;
        events << QStringLiteral("%1=%2").arg(QLatin1String(fieldFor(id).control), text);
    }
    bool isChecked(Fill fill) const override { return checked.count(fill) > 0; }
    void setBusy(bool busy) override { events << (busy ? "busy" : "idle"); }
};

const QStringList BusyThenIdle{"busy", "idle"};
constexpr qsizetype LargeFileSize = 20000;

// Fields that store as 100, 7, 12, 10, 10, 3 and 153, and the name ABC.
void fillTypicalFields(RecordingFields &fields)
{
    fields.texts = {{FieldId::Name, "ABC"}, {FieldId::HPL, "100"},   {FieldId::HPR, "7"},
                    {FieldId::Str1, "12"},  {FieldId::Str2, "10.5"}, {FieldId::Def1, "1e1"},
                    {FieldId::Def2, " 3 "}, {FieldId::Level, "153"}};
}

// The bytes a save of fillTypicalFields() writes whatever the check boxes say.
void applyTypicalFields(QByteArray &bytes)
{
    setName(bytes, "ABC       ");
    for (const auto &[offset, value] : std::initializer_list<std::pair<int, int>>{{10139, 100},
                                                                                  {10141, 7},
                                                                                  {10115, 12},
                                                                                  {10117, 10},
                                                                                  {10119, 10},
                                                                                  {10121, 3},
                                                                                  {10109, 0x99},
                                                                                  {10074, 42},
                                                                                  {10041, 9}})
        bytes[offset] = static_cast<char>(value);
}

// What each check box writes: runs of {first offset, first value, count, step}.
struct ExpectedRun
{
    int offset;
    int value;
    int count;
    int step;
};
const std::map<Fill, std::vector<ExpectedRun>> ExpectedFills{
    {Fill::Swords, {{10033, 1, 8, 1}}},
    {Fill::Armors, {{10042, 10, 7, 1}}},
    {Fill::Magics, {{10049, 17, 7, 1}}},
    {Fill::Items, {{10057, 25, 17, 1}, {10082, 50, 8, 1}, {10096, 64, 1, 1}}},
    {Fill::Emblems, {{10075, 43, 7, 1}}},
    {Fill::Stones, {{10090, 58, 6, 1}}},
    {Fill::Exp, {{10123, 0x99, 4, 0}}},
    {Fill::Gems, {{10105, 0x99, 3, 0}}},
};

int countDifferences(const QByteArray &a, const QByteArray &b)
{
    int differences = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        differences += a[i] != b[i];
    return differences;
}

enum class BadTarget
{
    Missing,
    Folder,
    OneByte,
    Tiny,
    OneByteShort,
    DevNull,
    DevZero,
    Fifo,
    InUse,
    NameWithNul
};

// What a test holds open on a bad target (a pipe's server end, a file opened without sharing),
// let go with releaseHeldFiles().
QList<std::function<void()>> heldFiles;

void releaseHeldFiles()
{
    for (const auto &release : std::as_const(heldFiles))
        release();
    heldFiles.clear();
}

// Ends the test run, instead of hanging it, when a call blocks (on a pipe, say) for 10 s.
class HangGuard
{
public:
#ifdef Q_OS_WIN
    HangGuard() = default;
#else
    HangGuard()
    {
        alarm(10);
    }
    ~HangGuard()
    {
        alarm(0);
    }
#endif
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

// A path that is no usable save state; `original` is what it holds, if it is a file.
QString makeBadTarget(const QTemporaryDir &dir, BadTarget target, QByteArray *original)
{
    switch (target) {
    case BadTarget::Missing:
        return dir.filePath("missing.sav");
    case BadTarget::Folder:
        QDir(dir.path()).mkdir("folder.sav");
        return dir.filePath("folder.sav");
    case BadTarget::OneByte:
        *original = backgroundBytes(1);
        return writeFile(dir, "one.sav", *original);
    case BadTarget::Tiny:
        *original = backgroundBytes(100);
        return writeFile(dir, "tiny.sav", *original);
    case BadTarget::OneByteShort:
        *original = backgroundBytes(MinimumStateFileSize - 1);
        return writeFile(dir, "short.sav", *original);
#ifdef Q_OS_WIN
    case BadTarget::DevNull:
        return "NUL";
    case BadTarget::DevZero:
        return QString(); // Windows has no such device
    case BadTarget::Fifo: {
        // A named pipe whose server waits for a client, as an emulator's might.
        const QString path =
            QStringLiteral("\\\\.\\pipe\\kestrune-test-%1").arg(QCoreApplication::applicationPid());
        const HANDLE pipe =
            CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_DUPLEX,
                             PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            qFatal("CreateNamedPipeW failed");
        heldFiles << [pipe] { CloseHandle(pipe); };
        return path;
    }
    case BadTarget::InUse: {
        // Another program (an emulator) has the file open and shares it with nobody.
        *original = backgroundBytes(MinimumStateFileSize);
        const QString path = writeFile(dir, "in-use.sav", *original);
        const HANDLE file =
            CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            qFatal("CreateFileW failed");
        heldFiles << [file] { CloseHandle(file); };
        return path;
    }
#else
    case BadTarget::DevNull:
        return "/dev/null";
    case BadTarget::DevZero:
        return "/dev/zero";
    case BadTarget::Fifo: {
        const QString path = dir.filePath("pipe.sav");
        if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return path;
    }
    case BadTarget::InUse:
        return QString(); // POSIX systems let any program open a file another has open
#endif
    case BadTarget::NameWithNul:
        // Cut at the NUL, the name would open a save state that does exist.
        writeFile(dir, "gui.sav", backgroundBytes(MinimumStateFileSize));
        return dir.filePath("gui.sav") + QChar(0) + "/../../etc/passwd";
    }
    return QString();
}

void addBadTargetRows()
{
    QTest::addColumn<BadTarget>("target");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing file") << BadTarget::Missing << "there is no such file";
    QTest::newRow("folder") << BadTarget::Folder << "it is a folder, not a save state";
    QTest::newRow("1 byte") << BadTarget::OneByte
                            << "it is 1 byte long; a save state holds at least 10159 bytes";
    QTest::newRow("100 bytes") << BadTarget::Tiny
                               << "it is 100 bytes long; a save state holds at least 10159 bytes";
    QTest::newRow("one byte short")
        << BadTarget::OneByteShort
        << "it is 10158 bytes long; a save state holds at least 10159 bytes";
    // /dev/null or NUL, /dev/zero (POSIX only), a named pipe of either system.
    QTest::newRow("null device") << BadTarget::DevNull << "it is not a regular file";
    QTest::newRow("zero device") << BadTarget::DevZero << "it is not a regular file";
    QTest::newRow("named pipe") << BadTarget::Fifo << "it is not a regular file";
    // Windows only: the emulator holds the file open without sharing it.
    QTest::newRow("in use by another program")
        << BadTarget::InUse << "the file is in use by another program";
    QTest::newRow("name with a NUL")
        << BadTarget::NameWithNul << "its name cannot be represented exactly as a file name";
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void emptyPathDoesNothing();

    void loadsNameAndValuesInOrder();
    void everyByteLoadsAsItsDecimal();
    void loadKeepsTheNameAsStored();
    void loadRefusesWhatIsNoSaveState_data();
    void loadRefusesWhatIsNoSaveState();
    void loadReadFailingAtAnyPointChangesNoField_data();
    void loadReadFailingAtAnyPointChangesNoField();

    void saveWritesExactlyTheListedBytes_data();
    void saveWritesExactlyTheListedBytes();
    void savingTwiceEqualsSavingOnce();
    void unusualPathsLoadAndSave_data();
    void unusualPathsLoadAndSave();
    void loadReadsBackWhatTheSaveWrote();
    void saveRefusesAFieldItCannotStore_data();
    void saveRefusesAFieldItCannotStore();
    void saveRefusesWhatIsNoSaveState_data();
    void saveRefusesWhatIsNoSaveState();
    void failedWritePutsBackWhatWentOut_data();
    void failedWritePutsBackWhatWentOut();
    void failedPutBackIsReported_data();
    void failedPutBackIsReported();
    void saveStopsWhenAnotherProgramChangesTheLength_data();
    void saveStopsWhenAnotherProgramChangesTheLength();
    void fileReplacedWhileOpeningIsRefused();
    void compressedStatesAreRefused_data();
    void compressedStatesAreRefused();
    void whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor_data();
    void whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor();
    void fileShortenedDuringTheLoadIsReported();
    void nameWithALoneSurrogateIsRefused();
    void loadAndSaveThroughASymbolicLink();
    void saveNoticesAnotherProgramAtWork_data();
    void saveNoticesAnotherProgramAtWork();
    void saveWritesOnlyIntoTheFileThatWasLoaded_data();
    void saveWritesOnlyIntoTheFileThatWasLoaded();
    void aFileMadeAnewIsNotTheFileThatWasLoaded_data();
    void aFileMadeAnewIsNotTheFileThatWasLoaded();
    void pipePutInPlaceIsNeverOpened_data();
    void pipePutInPlaceIsNeverOpened();
    void withoutProcNothingIsOpened();
    void namesEndingInADotOrSpaceOpenNoOtherFile_data();
    void namesEndingInADotOrSpaceOpenNoOtherFile();
    void fileSizeLimitIsAnError();
    void shortWritesStillWriteEverything();
    void readOnlyFileIsReportedAndLeftAlone();
    void failedFlushIsReportedAsAFailure();
    void loadAndSaveLeaveNoFileOpen();
    void readBackSaysWhatItFound_data();
    void readBackSaysWhatItFound();
    void fileCallsAreTheFewestThatDoTheJob_data();
    void fileCallsAreTheFewestThatDoTheJob();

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

void TestProcess::loadsNameAndValuesInOrder()
{
    QByteArray bytes = stateBytes(MinimumStateFileSize, {{10139, 0x05},
                                                         {10141, 0x32},
                                                         {10115, 0x07},
                                                         {10117, 0x07},
                                                         {10119, 0x03},
                                                         {10121, 0x03},
                                                         {10109, 0x0A}});
    setName(bytes, "Hero      ");
    const QString path = writeFile(m_dir, "example.sav", bytes);

    RecordingFields fields;
    fields.checked = {Fill::Gems};
    const StateFileResult result = LoadStateFile(path, fields);

    QVERIFY2(result.ok(), qPrintable(result.message()));
    const QStringList expected{
        "busy",      "txtName=Hero      ", "txtHPL=5",  "txtHPR=50",   "txtStr1=7",
        "txtStr2=7", "txtDef1=3",          "txtDef2=3", "txtLevel=10", "idle"};
    QCOMPARE(fields.events, expected);
    QCOMPARE(readFile(path), bytes);
}

void TestProcess::everyByteLoadsAsItsDecimal()
{
    for (int value = 0; value < 256; ++value) {
        QByteArray bytes = backgroundBytes(MinimumStateFileSize);
        for (int offset : {10139, 10141, 10115, 10117, 10119, 10121, 10109})
            bytes[offset] = static_cast<char>(value);
        const QString path = writeFile(m_dir, "every-byte.sav", bytes);

        RecordingFields fields;
        QVERIFY(LoadStateFile(path, fields).ok());
        for (FieldId id : {FieldId::HPL, FieldId::HPR, FieldId::Str1, FieldId::Str2, FieldId::Def1,
                           FieldId::Def2, FieldId::Level})
            QCOMPARE(fields.texts[id], QString::number(value));
    }
}

void TestProcess::loadKeepsTheNameAsStored()
{
    QByteArray bytes = backgroundBytes(MinimumStateFileSize);
    setName(bytes, QByteArray("A b\xe9\xff\x00!   ", 10));
    const QString path = writeFile(m_dir, "name.sav", bytes);

    RecordingFields fields;
    QVERIFY(LoadStateFile(path, fields).ok());
    const QString expected = QStringLiteral(u"A b\u00e9\u00ff") + QChar(0) + "!   ";
    QCOMPARE(fields.texts[FieldId::Name], expected);
}

void TestProcess::loadRefusesWhatIsNoSaveState_data()
{
    addBadTargetRows();
}

void TestProcess::loadRefusesWhatIsNoSaveState()
{
    QFETCH(BadTarget, target);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QByteArray original;
    const QString path = makeBadTarget(dir, target, &original);
    if (path.isNull())
        QSKIP("this kind of file exists on the other system only (a file in use without sharing on "
              "Windows, /dev/zero on POSIX systems)");
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;

    FaultyFiles files;
    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return LoadStateFile(path, fields, files);
    }();
    releaseHeldFiles();

    QVERIFY(!result.ok());
    QCOMPARE(result.message(), QStringLiteral("Could not load \"%1\": %2. No field was changed.")
                                   .arg(QDir::toNativeSeparators(path), reason));
    // The path as the user's system writes it: with backslashes only, on Windows.
    if (QDir::separator() == u'\\')
        QVERIFY2(!result.message().contains(u'/'), qPrintable(result.message()));
    QCOMPARE(fields.events, BusyThenIdle);
    QCOMPARE(fields.texts, before);
    // Only a regular file is ever opened: opening a pipe would release a program blocked
    // writing into it, and opening a device can have effects of its own.
    QCOMPARE(files.calls["open"], original.isEmpty() ? 0 : 1);
}

void TestProcess::saveWritesExactlyTheListedBytes_data()
{
    QTest::addColumn<QList<Fill>>("fills");
    QTest::addColumn<int>("changedBytes");

    QTest::newRow("all boxes clear") << QList<Fill>{} << 19;
    QTest::newRow("All Swords") << QList<Fill>{Fill::Swords} << 19 + 8;
    QTest::newRow("All Armors") << QList<Fill>{Fill::Armors} << 19 + 7;
    QTest::newRow("All Magics") << QList<Fill>{Fill::Magics} << 19 + 7;
    QTest::newRow("Have all Items") << QList<Fill>{Fill::Items} << 19 + 26;
    QTest::newRow("All Emblems") << QList<Fill>{Fill::Emblems} << 19 + 7;
    QTest::newRow("Have all Stones") << QList<Fill>{Fill::Stones} << 19 + 6;
    QTest::newRow("Max Exp.") << QList<Fill>{Fill::Exp} << 19 + 4;
    QTest::newRow("Max Gems") << QList<Fill>{Fill::Gems} << 19 + 3;
    QTest::newRow("swords and items") << QList<Fill>{Fill::Swords, Fill::Items} << 19 + 8 + 26;
    QTest::newRow("all eight") << QList<Fill>{Fill::Swords, Fill::Armors,  Fill::Magics,
                                              Fill::Items,  Fill::Emblems, Fill::Stones,
                                              Fill::Exp,    Fill::Gems}
                               << 87;
}

// Compares the whole file with what it must hold, so a stray byte anywhere (the slot of item 24,
// the byte past a run, the tail of a long file) fails the test.
void TestProcess::saveWritesExactlyTheListedBytes()
{
    QFETCH(QList<Fill>, fills);
    QFETCH(int, changedBytes);

    const QByteArray before = backgroundBytes(LargeFileSize);
    const QString path = writeFile(m_dir, "save.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = std::set<Fill>(fills.begin(), fills.end());

    const StateFileResult result = SaveStateFile(path, fields);

    QVERIFY2(result.ok(), qPrintable(result.message()));
    QByteArray expected = before;
    applyTypicalFields(expected);
    for (Fill fill : fills) {
        for (const ExpectedRun &run : ExpectedFills.at(fill)) {
            for (int i = 0; i < run.count; ++i)
                expected[run.offset + i] = static_cast<char>(run.value + i * run.step);
        }
    }
    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), LargeFileSize);
    QCOMPARE(countDifferences(before, after), changedBytes);
    QCOMPARE(after, expected);
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestProcess::savingTwiceEqualsSavingOnce()
{
    const QString once = writeFile(m_dir, "once.sav", backgroundBytes(LargeFileSize));
    const QString twice = writeFile(m_dir, "twice.sav", backgroundBytes(LargeFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items, Fill::Exp};

    QVERIFY(SaveStateFile(once, fields).ok());
    QVERIFY(SaveStateFile(twice, fields).ok());
    QVERIFY(SaveStateFile(twice, fields).ok());
    QCOMPARE(readFile(twice), readFile(once));
}

void TestProcess::unusualPathsLoadAndSave_data()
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

void TestProcess::unusualPathsLoadAndSave()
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

void TestProcess::loadReadsBackWhatTheSaveWrote()
{
    const QString path = writeFile(m_dir, "round-trip.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields saved;
    fillTypicalFields(saved);
    QVERIFY(SaveStateFile(path, saved).ok());

    RecordingFields loaded;
    QVERIFY(LoadStateFile(path, loaded).ok());
    const std::map<FieldId, QString> expected{
        {FieldId::Name, "ABC       "}, {FieldId::HPL, "100"},  {FieldId::HPR, "7"},
        {FieldId::Str1, "12"},         {FieldId::Str2, "10"},  {FieldId::Def1, "10"},
        {FieldId::Def2, "3"},          {FieldId::Level, "153"}};
    QCOMPARE(loaded.texts, expected);
}

void TestProcess::saveRefusesAFieldItCannotStore_data()
{
    QTest::addColumn<FieldId>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    const QString stores = QStringLiteral("; the field stores a whole number from 0 to 255");
    QTest::newRow("negative HP") << FieldId::HPL << "-5"
                                 << "HP (left box): \"-5\" rounds to a number below 0" + stores;
    QTest::newRow("level just below zero") << FieldId::Level << "-0.6"
                                           << "Level: \"-0.6\" rounds to a number below 0" + stores;
    QTest::newRow("empty strength") << FieldId::Str2 << ""
                                    << "Strength Row 2: \"\" is no number" + stores;
    QTest::newRow("above a byte") << FieldId::Str2 << "255.5"
                                  << "Strength Row 2: \"255.5\" rounds to a number above 255" +
                                         stores;
    // A long text is quoted by its start and its length, not whole.
    QTest::newRow("a megabyte of zeros")
        << FieldId::Str2 << "-" + QString(200'000, QChar(u'0')) + "5"
        << QStringLiteral(u"Strength Row 2: \"-0000000000000000000\u2026\" (200002 characters) "
                          u"rounds to a number below 0") +
               stores;
    QTest::newRow("41 characters")
        << FieldId::Str2 << "-" + QString(39, QChar(u'0')) + "5"
        << QStringLiteral(u"Strength Row 2: \"-0000000000000000000\u2026\" (41 characters) "
                          u"rounds to a number below 0") +
               stores;
    QTest::newRow("40 characters, whole") << FieldId::Str2 << "-" + QString(38, QChar(u'0')) + "5"
                                          << "Strength Row 2: \"-" + QString(38, QChar(u'0')) +
                                                 "5\" rounds to a number below 0" + stores;
    // The quoted start ends before a character the 20th unit falls inside of, never in it: a
    // surrogate pair, a flag, an emoji sequence, a letter with its accents.
    const QList<std::tuple<const char *, QString, qsizetype>> characters{
        {"pair", QStringLiteral(u"\U0001D400"), 1},
        {"flag", QStringLiteral(u"\U0001F1E9\U0001F1EA"), 2},
        {"emoji sequence", QStringLiteral(u"\U0001F469\u200D\U0001F469\u200D\U0001F467"), 3},
        {"accented letter", QStringLiteral(u"e\u0301\u0323"), 1}};
    for (const auto &[name, character, inside] : characters) {
        const QString start(20 - inside, QChar(u'x'));
        const QString text = start + character + QString(30, QChar(u'x'));
        QTest::newRow(qPrintable(QStringLiteral("quote cut inside: %1").arg(QLatin1String(name))))
            << FieldId::Str2 << text
            << QStringLiteral(u"Strength Row 2: \"%1\u2026\" (%2 characters) is no number")
                       .arg(start)
                       .arg(text.size()) +
                   stores;
    }
}

void TestProcess::saveRefusesAFieldItCannotStore()
{
    QFETCH(FieldId, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "refused.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.texts[field] = text;
    fields.checked = {Fill::Swords};

    const StateFileResult result = SaveStateFile(path, fields);

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": %2. Nothing was written.")
                                   .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(readFile(path), before);
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestProcess::saveRefusesWhatIsNoSaveState_data()
{
    addBadTargetRows();
}

void TestProcess::saveRefusesWhatIsNoSaveState()
{
    QFETCH(BadTarget, target);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QByteArray original;
    const QString path = makeBadTarget(dir, target, &original);
    if (path.isNull())
        QSKIP("this kind of file exists on the other system only (a file in use without sharing on "
              "Windows, /dev/zero on POSIX systems)");
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items};

    FaultyFiles files;
    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return SaveStateFile(path, fields, files);
    }();
    releaseHeldFiles();

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": %2. Nothing was written.")
                                   .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(fields.events, BusyThenIdle);
    if (target == BadTarget::Missing)
        QVERIFY(!QFile::exists(path));
    if (!original.isEmpty())
        QCOMPARE(readFile(path), original);
    QCOMPARE(files.calls["open"], original.isEmpty() ? 0 : 1);
    QCOMPARE(files.calls["write"], 0);
}

void TestProcess::failedWritePutsBackWhatWentOut_data()
{
    QTest::addColumn<bool>("oneByteAtATime");
    QTest::addColumn<int>("failingWrite");

    // With All Swords the first run is items 1-9, 10033-10041; one byte a call, the fifth call
    // fails in its middle, and the fifteenth in the middle of the name, the last run.
    QTest::newRow("at the start of a run") << false << 4;
    QTest::newRow("in the middle of the first run") << true << 5;
    QTest::newRow("in the middle of the last run") << true << 15;
}

void TestProcess::failedWritePutsBackWhatWentOut()
{
    QFETCH(bool, oneByteAtATime);
    QFETCH(int, failingWrite);

    const QByteArray before = backgroundBytes(LargeFileSize);
    const QString path = writeFile(m_dir, "full-disk.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Swords};
    FaultyFiles files;
    files.oneByteAtATime = oneByteAtATime;
    files.failingWrite = failingWrite;

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": no space left on device. "
                                              "The file was left as it was.")
                                   .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(readFile(path), before);
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestProcess::failedPutBackIsReported_data()
{
    QTest::addColumn<bool>("failLaterWrites");
    QTest::addColumn<int>("failingFlush");

    QTest::newRow("a write of the put-back fails") << true << 0;
    QTest::newRow("the flush after the put-back fails") << false << 1;
}

void TestProcess::failedPutBackIsReported()
{
    QFETCH(bool, failLaterWrites);
    QFETCH(int, failingFlush);

    const QString path = writeFile(m_dir, "worn-disk.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.failingWrite = 4;
    files.failLaterWrites = failLaterWrites;
    files.failingFlush = failingFlush;

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": no space left on device. "
                                              "The file may be partly changed.")
                                   .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestProcess::saveStopsWhenAnotherProgramChangesTheLength_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("truncatedBeforeWrite");
    QTest::addColumn<QString>("outcome");

    // Ten runs with every box clear. The writes would stretch the file back to its old length:
    // the first case is caught before the second write, the second only after the flush.
    QTest::newRow("shortened before the first write")
        << qsizetype(MinimumStateFileSize) << 1 << "The file may now be damaged.";
    QTest::newRow("shortened before the last write")
        << LargeFileSize << 10 << "The file may now be damaged.";
    // Before the check that precedes the first write (write 0): nothing has gone out yet.
    QTest::newRow("shortened before any write")
        << qsizetype(MinimumStateFileSize) << 0 << "Nothing was written.";
}

void TestProcess::saveStopsWhenAnotherProgramChangesTheLength()
{
    QFETCH(qsizetype, size);
    QFETCH(int, truncatedBeforeWrite);
    QFETCH(QString, outcome);

    const QString path = writeFile(m_dir, "raced.sav", backgroundBytes(size));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeWrite = [&](int call) {
        if (call == truncatedBeforeWrite)
            QVERIFY(QFile::resize(path, 5000));
    };
    // The length is looked at when the file is opened, then before each run of writes.
    files.beforeFileStatus = [&](int call) {
        if (truncatedBeforeWrite == 0 && call == 2)
            QVERIFY(QFile::resize(path, 5000));
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    QVERIFY(!result.ok());
    QVERIFY2(result.message().startsWith(
                 QStringLiteral("Could not save to \"%1\": another program changed its length "
                                "while it was being saved (from %2 bytes to ")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(size)),
             qPrintable(result.message()));
    QVERIFY2(result.message().endsWith(outcome), qPrintable(result.message()));
    QCOMPARE(files.calls["write"], truncatedBeforeWrite);
    QVERIFY(readFile(path).size() < size);
    if (truncatedBeforeWrite == 0)
        QCOMPARE(readFile(path), backgroundBytes(size).left(5000));
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestProcess::fileReplacedWhileOpeningIsRefused()
{
    const QString path = writeFile(m_dir, "swapped.sav", backgroundBytes(MinimumStateFileSize));
    const QString other = writeFile(m_dir, "other.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        std::filesystem::rename(std::filesystem::path(other.toStdWString()),
                                std::filesystem::path(path.toStdWString()));
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": another file took its place while it was "
                            "being opened. Nothing was written.")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(readFile(path), backgroundBytes(MinimumStateFileSize));
}

void TestProcess::compressedStatesAreRefused_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("format"); // empty: no compressed container, the file is used

    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00", 4) << "gzip";
    QTest::newRow("lz4 frame") << QByteArray("\x04\x22\x4d\x18\x64\x40", 6) << "lz4";
    QTest::newRow("lz4, legacy format") << QByteArray("\x02\x21\x4c\x18", 4) << "lz4";
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00", 6) << "zip";
    QTest::newRow("zstd") << QByteArray("\x28\xb5\x2f\xfd\x00", 5) << "zstd";
    QTest::newRow("xz") << QByteArray("\xfd"
                                      "7zXZ\x00\x00",
                                      7)
                        << "xz";
    QTest::newRow("bzip2") << QByteArray("BZh9") << "bzip2";
    QTest::newRow("bzip2, block size 1") << QByteArray("BZh1") << "bzip2";
    QTest::newRow("7-Zip") << QByteArray("7z\xbc\xaf\x27\x1c\x00", 7) << "7-Zip";
    // Near misses start like a container but are none: the file is a save state like any other.
    QTest::newRow("BZh without a block size") << QByteArray("BZh0") << "";
    QTest::newRow("gzip's first byte only") << QByteArray("\x1f\x00", 2) << "";
    // gzip's two magic bytes with a method that is not deflate: an emulator header that happens
    // to start with them.
    QTest::newRow("gzip's magic, method 0") << QByteArray("\x1f\x8b\x00", 3) << "";
    QTest::newRow("lz4's magic but its last byte") << QByteArray("\x04\x22\x4d\x00", 4) << "";
    QTest::newRow("zip's end record, not a local file") << QByteArray("PK\x05\x06") << "";
}

// A save state an emulator stored compressed has other bytes at the editor's offsets: it is
// refused before any field changes or any byte is written.
void TestProcess::compressedStatesAreRefused()
{
    QFETCH(QByteArray, start);
    QFETCH(QString, format);

    QByteArray bytes = backgroundBytes(LargeFileSize);
    bytes.replace(0, start.size(), start);
    const QString path = writeFile(m_dir, "state.st0", bytes);
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;

    const StateFileResult loaded = LoadStateFile(path, fields);
    const StateFileResult saved = SaveStateFile(path, fields);

    if (format.isEmpty()) {
        QVERIFY2(loaded.ok() && saved.ok(), qPrintable(loaded.message() + saved.message()));
        return;
    }
    const QString reason =
        QStringLiteral("it is compressed (%1); the editor edits only uncompressed save states: "
                       "decompress it first, with the emulator (a setting to save states "
                       "uncompressed) or an archiver, and open the result")
            .arg(format);
    QCOMPARE(loaded.message(), QStringLiteral("Could not load \"%1\": %2. No field was changed.")
                                   .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(saved.message(), QStringLiteral("Could not save to \"%1\": %2. Nothing was written.")
                                  .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(fields.texts, before);
    QCOMPARE(readFile(path), bytes);
}

void TestProcess::whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("replacement"); // what takes the file's place after the look

    QTest::newRow("load, deleted") << false << "nothing";
    QTest::newRow("save, deleted") << true << "nothing";
#ifndef Q_OS_WIN
    QTest::newRow("load, a pipe") << false << "pipe";
    QTest::newRow("save, a pipe") << true << "pipe";
#endif
}

// Between the look at the path and its open, another program deletes the file or puts a pipe
// in its place: nothing is created where the file was, and the open does not wait for a
// writer on the pipe.
void TestProcess::whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor()
{
    QFETCH(bool, save);
    QFETCH(QString, replacement);

    QTemporaryDir dir; // of its own: a pipe left behind would hold up whatever opens it next
    const QString path = writeFile(dir, "raced.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        QVERIFY(QFile::remove(path));
#ifndef Q_OS_WIN
        if (replacement == "pipe")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return save ? SaveStateFile(path, fields, files) : LoadStateFile(path, fields, files);
    }();

    QVERIFY(!result.ok());
    // A pipe made where the file was may take over its inode number too: then it is told apart
    // by its kind.
    const QStringList reasons =
        replacement == "nothing"
            ? QStringList{"there is no such file"}
            : QStringList{"another file took its place while it was being opened",
                          "it is not a regular file"};
    QVERIFY2(std::any_of(reasons.begin(), reasons.end(),
                         [&](const QString &reason) { return result.message().contains(reason); }),
             qPrintable(result.message()));
    if (replacement == "nothing")
        QVERIFY(!QFileInfo::exists(path));
    else
        QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(files.calls["write"], 0);
}

// Another program shortens the file while the load reads it: the load says so and stops, no
// field changed, instead of reading on for ever.
void TestProcess::fileShortenedDuringTheLoadIsReported()
{
    const QString path = writeFile(m_dir, "shrinking.sav", backgroundBytes(LargeFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;
    FaultyFiles files;
    files.beforeRead = [&](int call) {
        if (call == 2) // the fields, after the look at the file's start
            QVERIFY(QFile::resize(path, 10120));
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return LoadStateFile(path, fields, files);
    }();

    QCOMPARE(result.message(),
             QStringLiteral("Could not load \"%1\": it ended early; another program may have "
                            "shortened it. No field was changed.")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(fields.texts, before);
    QVERIFY(files.calls["read"] <= 3);
}

// A name that holds half of a UTF-16 surrogate pair cannot be spelt as a file name; the system
// would be handed a look-alike (a replacement character), which is refused, not opened.
void TestProcess::nameWithALoneSurrogateIsRefused()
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

// A save state reached through a symbolic link is the file the link points to: it loads, and the
// save lands in it, while the link stays a link.
void TestProcess::loadAndSaveThroughASymbolicLink()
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

void TestProcess::saveNoticesAnotherProgramAtWork_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("beforeWrite"); // the write (1-based) it happens before
    QTest::addColumn<QString>("reason");  // how the message starts, after the path
    QTest::addColumn<QString>("outcome");

    const QString mix = QStringLiteral("It may now hold a mix of both.");
    const QString changed = QStringLiteral("another program changed the file while it was being "
                                           "saved (");
    const QString elsewhere = QStringLiteral(
        "The changes went into the file that was opened, which is no longer at this path.");
    // Emptied just before the last run (the name), which then stretches it back to its old
    // length: the length is as it was, but the rest of the file is zeros.
    QTest::newRow("emptied, then stretched back") << "empty" << 10 << changed << mix;
    // Emptied and stretched back to its length before the first write, where every byte the
    // read-back compares was zero already (unused inventory slots): only the file's start, lost
    // with the rest, shows it.
    QTest::newRow("emptied and stretched back over a zeroed span")
        << "empty and stretch" << 1 << changed << mix;
    // Rewritten whole, at the same length, between two runs: its bytes and ours mixed.
    QTest::newRow("rewritten between two writes") << "rewrite" << 5 << changed << mix;
    QTest::newRow("another file renamed over it")
        << "replace" << 5
        << "another program put another file in its place while it was being saved" << elsewhere;
    QTest::newRow("deleted") << "delete" << 5
                             << "another program moved or deleted the file while it was being "
                                "saved"
                             << elsewhere;
}

// Whatever another program does to the file during the save, the save never reports success
// unless the file at the path holds what the save wrote.
void TestProcess::saveNoticesAnotherProgramAtWork()
{
    QFETCH(QString, change);
    QFETCH(int, beforeWrite);
    QFETCH(QString, reason);
    QFETCH(QString, outcome);
#ifdef Q_OS_WIN
    if (change == "delete")
        QSKIP("Wine keeps a deleted file at its path while it is open, and says nothing of the "
              "deletion to the program that has it open");
#endif

    QTemporaryDir dir;
    QByteArray before = backgroundBytes(MinimumStateFileSize);
    if (change == "empty and stretch")
        before.replace(10033, MinimumStateFileSize - 10033,
                       QByteArray(MinimumStateFileSize - 10033, 0));
    const QString path = writeFile(dir, "raced.sav", before);
    const QString other = writeFile(dir, "other.sav", stateBytes(MinimumStateFileSize, {}));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    bool replaced = true;
    files.beforeWrite = [&](int call) {
        if (call != beforeWrite)
            return;
        if (change == "empty") {
            QVERIFY(QFile::resize(path, 0));
        } else if (change == "empty and stretch") {
            QVERIFY(QFile::resize(path, 0));
            QVERIFY(QFile::resize(path, MinimumStateFileSize));
        } else if (change == "rewrite") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place, the same file
            QCOMPARE(file.write(stateBytes(MinimumStateFileSize, {{10139, 5}})),
                     qint64(MinimumStateFileSize));
        } else if (change == "replace") {
            std::error_code error; // Windows may not let a file be renamed over an open one
            std::filesystem::rename(std::filesystem::path(other.toStdWString()),
                                    std::filesystem::path(path.toStdWString()), error);
            replaced = !error;
        } else {
            QVERIFY(QFile::remove(path));
        }
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    if (!replaced)
        QSKIP("this system lets no file be renamed over one that is open");
    QVERIFY(!result.ok());
    const QString start =
        QStringLiteral("Could not save to \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
    QVERIFY2(result.message().startsWith(start) && result.message().endsWith(outcome),
             qPrintable(result.message()));
    if (change == "replace")
        QCOMPARE(readFile(path), stateBytes(MinimumStateFileSize, {}));
}

void TestProcess::saveWritesOnlyIntoTheFileThatWasLoaded_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saves");

    QTest::newRow("unchanged") << "none" << true;
    // An emulator writing into the same file is no replacement: the save patches that file.
    QTest::newRow("changed in place") << "in place" << true;
    QTest::newRow("another file renamed over it") << "replace" << false;
    QTest::newRow("moved away, a link to another file put there") << "link" << false;
}

// The path is looked at again when the save starts: where it no longer names the file that was
// loaded, nothing is written anywhere, and the user is asked to open it again.
void TestProcess::saveWritesOnlyIntoTheFileThatWasLoaded()
{
    QFETCH(QString, change);
    QFETCH(bool, saves);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray victimBytes = stateBytes(MinimumStateFileSize, {{10139, 9}});
    const QString victim = writeFile(dir, "victim.dat", victimBytes);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    QVERIFY(loaded.file());

    QByteArray atPath = backgroundBytes(MinimumStateFileSize);
    if (change == "in place") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(100) && file.write("emulator") == 8);
        atPath.replace(100, 8, "emulator");
    } else if (change == "replace") {
        std::filesystem::rename(std::filesystem::path(victim.toStdWString()),
                                std::filesystem::path(path.toStdWString()));
        atPath = victimBytes;
    } else if (change == "link") {
#ifdef Q_OS_WIN
        QSKIP("Wine makes no symbolic links; the renamed-over row covers Windows");
#else
        QVERIFY(QFile::rename(path, dir.filePath("game.moved")));
        QVERIFY(QFile::link(victim, path));
        atPath = victimBytes;
#endif
    }
    fillTypicalFields(fields);
    FaultyFiles files;

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    if (saves) {
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        applyTypicalFields(atPath);
    } else {
        QCOMPARE(saved.message(),
                 QStringLiteral("Could not save to \"%1\": the path no longer names the file that "
                                "was opened (another file took its place, or the file was moved); "
                                "open it again to edit it. Nothing was written.")
                     .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(files.calls["open"], 0);
        if (change == "link")
            QCOMPARE(readFile(dir.filePath("game.moved")), backgroundBytes(MinimumStateFileSize));
    }
    QCOMPARE(readFile(path), atPath);
}

void TestProcess::aFileMadeAnewIsNotTheFileThatWasLoaded_data()
{
    QTest::addColumn<QString>("how");

    // What the file system would say of a new file that got the old one's device and inode
    // number: only its birth time differs.
    QTest::newRow("same device and inode, a new birth time") << "seam";
    // A file on another device (a mount put over the folder, say) that has the same inode number.
    QTest::newRow("another device, the same inode number") << "device";
    // An emulator saving the slot again: the file deleted and written anew, or a new file
    // written beside it and renamed over it; each repeated until the new file gets the old
    // inode number, as ext4 gives it nearly every time.
    QTest::newRow("deleted and written anew") << "recreate";
    QTest::newRow("a new file renamed over it") << "rename";
}

// A file made anew at the path is never taken for the one that was loaded, even where it has
// the same inode number: the save refuses it and writes nothing anywhere.
void TestProcess::aFileMadeAnewIsNotTheFileThatWasLoaded()
{
    QFETCH(QString, how);

    QTemporaryDir dir;
    QByteArray oldSlot = backgroundBytes(MinimumStateFileSize);
    setName(oldSlot, "OLDSLOT   ");
    const QString path = writeFile(dir, "slot.st0", oldSlot);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok() && loaded.file());
    QCOMPARE(fields.texts[FieldId::Name], QStringLiteral("OLDSLOT   "));

    QByteArray newSlot = stateBytes(MinimumStateFileSize, {{10139, 5}});
    setName(newSlot, "NEWSLOT   ");
    FaultyFiles files;
    if (how == "seam") {
        files.afterPathStatus = [](FileStatus *status) { ++status->identity.bornNanoseconds; };
    } else if (how == "device") {
        files.afterPathStatus = [](FileStatus *status) { ++status->identity.device; };
    } else {
#ifdef Q_OS_WIN
        QSKIP("NTFS keeps a sequence number in the file's index, which changes when the index is "
              "given to a new file; Wine gives the Unix inode number instead, so this cannot be "
              "shown here");
#endif
#ifdef __linux__
        // Asked of the system directly, not of the editor's own file layer.
        struct statx born
        {};
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) != 0 ||
            !(born.stx_mask & STATX_BTIME))
            QSKIP("this file system records no birth time: a file made anew at the old inode "
                  "number cannot be told from the old one here");
#endif
        FileStatus status;
        QVERIFY(!FileLayer::system().pathStatus(path, &status));
        const FileIdentity old = status.identity;
        bool repeated = false;
        for (int attempt = 0; attempt < 200 && !repeated; ++attempt) {
            if (how == "recreate") {
                QVERIFY(QFile::remove(path));
                writeFile(dir, "slot.st0", newSlot);
            } else {
                const QString temporary = writeFile(dir, "slot.tmp", newSlot);
                QVERIFY(std::filesystem::exists(temporary.toStdWString()));
                std::filesystem::rename(std::filesystem::path(temporary.toStdWString()),
                                        std::filesystem::path(path.toStdWString()));
            }
            QVERIFY(!FileLayer::system().pathStatus(path, &status));
            repeated = status.identity.device == old.device && status.identity.file == old.file;
        }
        if (!repeated)
            QSKIP("this file system gave the freed inode number to none of 200 new files");
    }
    const QByteArray atPath = how == "seam" || how == "device" ? oldSlot : newSlot;
    fields.texts[FieldId::Name] = QStringLiteral("OLDSLOT");
    fields.texts[FieldId::HPL] = QStringLiteral("99");

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    QCOMPARE(saved.message(),
             QStringLiteral("Could not save to \"%1\": the path no longer names the file that "
                            "was opened (another file took its place, or the file was moved); "
                            "open it again to edit it. Nothing was written.")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(files.calls["open"], 0);
    QCOMPARE(readFile(path), atPath);
}

void TestProcess::pipePutInPlaceIsNeverOpened_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("load") << false;
    QTest::newRow("save") << true;
}

// A pipe another program puts at the path between the look and the open is never opened: a
// program blocked writing into it stays blocked, as it would if the editor had not been there.
void TestProcess::pipePutInPlaceIsNeverOpened()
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
                 result.message().contains("it is not a regular file"),
             qPrintable(result.message()));
    // Had the pipe been opened, the writer would be on its way by now; give it the chance.
    QTest::qWait(300);
    QVERIFY(!writerReleased);
#endif
}

#ifdef __linux__
namespace {

// Runs `work` in a child process whose /proc is an empty tmpfs, as in a container or sandbox
// that mounts none, and returns what it wrote; "skip: why" where this process may not mask
// /proc (it needs to be root, or allowed to make a mount namespace).
QByteArray runWithoutProc(const std::function<QByteArray()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "skip: no pipe to the child";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray report;
        if (::unshare(CLONE_NEWNS) != 0)
            report = "skip: this process may not make a mount namespace of its own";
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
            report = "skip: this process may not mount a tmpfs over /proc";
        else
            report = work();
        [[maybe_unused]] const ssize_t written =
            ::write(channel[1], report.constData(), static_cast<size_t>(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

} // namespace
#endif

// Where /proc is not mounted, the look at the path and the open cannot be tied to one object:
// nothing is opened then, so a pipe another program puts at the path between the two is never
// opened, and a program blocked writing into it stays blocked. The user is told why.
void TestProcess::withoutProcNothingIsOpened()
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
        "cannot make sure that another program has not put a pipe or device in the file's place "
        "(mount /proc to edit save states)");
    const QStringList lines = QString::fromUtf8(report).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[3], QStringLiteral("writer still blocked"));
    QCOMPARE(lines[0],
             QStringLiteral("Could not load \"%1\": %2. No field was changed.").arg(path, why));
    QCOMPARE(lines[1],
             QStringLiteral("Could not save to \"%1\": %2. Nothing was written.").arg(path, why));
    QVERIFY2(lines[2].startsWith(QStringLiteral("Could not load \"%1\": ").arg(raced)),
             qPrintable(lines[2]));
    QCOMPARE(readFile(path), backgroundBytes(MinimumStateFileSize));
#endif
}

void TestProcess::namesEndingInADotOrSpaceOpenNoOtherFile_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a dot") << "x.st0.";
    QTest::newRow("a space") << "x.st0 ";
    QTest::newRow("a dot, a space and a dot") << "x.st0. .";
}

// Windows drops the dots and spaces at the end of a name, so x.st0. would open x.st0: such a
// name is refused there. Elsewhere it is a name of its own, here of no file. Either way x.st0 is
// neither read nor written.
void TestProcess::namesEndingInADotOrSpaceOpenNoOtherFile()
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
    QVERIFY(loaded.message().contains(QDir::toNativeSeparators(path) + u'"'));
    QCOMPARE(fields.texts, before);
    QCOMPARE(readFile(dir.filePath("x.st0")), bytes);
}

// Past the file-size limit (ulimit -f) a write fails like a full disk instead of ending the
// program with SIGXFSZ.
void TestProcess::fileSizeLimitIsAnError()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file-size limit of the process; a full disk is tested through the seam");
#else
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "limited.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    FileLayer &files = FileLayer::system();

    struct rlimit saved
    {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 9 * 1024; // every byte the save writes lies past it
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const StateFileResult result = SaveStateFile(path, fields, files);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": file too large. "
                                              "The file was left as it was.")
                                   .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(readFile(path), before);
#endif
}

void TestProcess::loadReadFailingAtAnyPointChangesNoField_data()
{
    QTest::addColumn<int>("failingRead");

    QTest::newRow("first read") << 1;
    QTest::newRow("second read") << 2;
    QTest::newRow("eighth read") << 8;
}

// Whichever read fails, the fields are either all set from the file or all left alone.
void TestProcess::loadReadFailingAtAnyPointChangesNoField()
{
    QFETCH(int, failingRead);

    const QString path = writeFile(m_dir, "unreliable.sav", backgroundBytes(MinimumStateFileSize));
    FaultyFiles files;
    files.failingRead = failingRead;
    RecordingFields fields;

    const StateFileResult result = LoadStateFile(path, fields, files);

    if (result.ok()) {
        QCOMPARE(fields.texts.size(), EditableFields.size());
        QVERIFY(files.calls["read"] < failingRead);
    } else {
        QVERIFY2(result.message().endsWith("input/output error. No field was changed."),
                 qPrintable(result.message()));
        QCOMPARE(fields.events, BusyThenIdle);
    }
}

void TestProcess::shortWritesStillWriteEverything()
{
    const QString path = writeFile(m_dir, "slow-disk.sav", backgroundBytes(MinimumStateFileSize));
    const QString reference =
        writeFile(m_dir, "reference.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items, Fill::Gems};
    FaultyFiles files;
    files.oneByteAtATime = true;

    QVERIFY(SaveStateFile(path, fields, files).ok());
    QVERIFY(SaveStateFile(reference, fields).ok());
    QCOMPARE(readFile(path), readFile(reference));
    QCOMPARE(files.calls["write"], 19 + 26 + 3);
}

void TestProcess::readOnlyFileIsReportedAndLeftAlone()
{
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "read-only.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.failOpenForWriting = true;

    QVERIFY(LoadStateFile(path, fields, files).ok()); // reading it is fine
    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": read-only file system. Nothing was written.")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(readFile(path), before);
    QCOMPARE(files.calls["write"], 0);
}

void TestProcess::failedFlushIsReportedAsAFailure()
{
    const QString path = writeFile(m_dir, "no-flush.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.failingFlush = 1;

    const StateFileResult result = SaveStateFile(path, fields, files);

    QVERIFY(!result.ok());
    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": the data could not be flushed to the disk "
                            "(input/output error). The file may be partly changed.")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(fields.events, BusyThenIdle);
}

// Every load and save closes all it opened: a hundred of each leave the process with the files
// it had before.
void TestProcess::loadAndSaveLeaveNoFileOpen()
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

void TestProcess::readBackSaysWhatItFound_data()
{
    QTest::addColumn<int>("read");   // the save's read (1-based) it happens before
    QTest::addColumn<int>("offset"); // -1: that read fails; else the byte another program
                                     // changes just before it
    QTest::addColumn<QString>("reason");

    // The save reads the file's start at the open, then what it will overwrite, then, after
    // writing, what it wrote, then the start again.
    QTest::newRow("the read-back fails")
        << 3 << -1 << "what was written could not be read back (input/output error)";
    QTest::newRow("the start cannot be read again")
        << 4 << -1 << "its start could not be read back (input/output error)";
    // A byte between two runs the save wrote, and one in the last run: each named by its
    // offset in the file.
    QTest::newRow("a byte between two runs changed")
        << 3 << 10100
        << "another program changed the file while it was being saved (1 of the 118 bytes read "
           "back differ from what was written, the first at offset 10100)";
    QTest::newRow("a byte of the last run changed")
        << 3 << 10150
        << "another program changed the file while it was being saved (1 of the 118 bytes read "
           "back differ from what was written, the first at offset 10150)";
}

// What the save reads back after writing is what it reports on: a read that fails is a failure,
// and a byte another program changed meanwhile is named where it is in the file.
void TestProcess::readBackSaysWhatItFound()
{
    QFETCH(int, read);
    QFETCH(int, offset);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "read-back.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    if (offset < 0) {
        files.failingRead = read;
    } else {
        files.beforeRead = [&](int call) {
            if (call != read)
                return;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place, as another program would
            QVERIFY(file.seek(offset) && file.write("\x01", 1) == 1);
        };
    }

    const StateFileResult result = SaveStateFile(path, fields, files);

    const QString outcome = offset < 0 ? QStringLiteral("The file may now be damaged.")
                                       : QStringLiteral("It may now hold a mix of both.");
    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": %2. %3")
                                   .arg(QDir::toNativeSeparators(path), reason, outcome));
}

void TestProcess::fileCallsAreTheFewestThatDoTheJob_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("allChecked");
    QTest::addColumn<int>("writes");

    // A save writes each run of neighbouring bytes in one call: 10 runs with every box clear,
    // 12 with all eight checked (the inventory then forms two runs, around item 24's slot).
    QTest::newRow("load") << false << false << 0;
    QTest::newRow("save, boxes clear") << true << false << 10;
    QTest::newRow("save, all checked") << true << true << 12;
}

void TestProcess::fileCallsAreTheFewestThatDoTheJob()
{
    QFETCH(bool, save);
    QFETCH(bool, allChecked);
    QFETCH(int, writes);

    const QString path = writeFile(m_dir, "counted.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    if (allChecked) {
        for (const FillGroup &group : FillGroups)
            fields.checked.insert(group.id);
    }
    FaultyFiles files;

    QVERIFY(save ? SaveStateFile(path, fields, files).ok()
                 : LoadStateFile(path, fields, files).ok());

    // A look at the path (is it a regular file?) before open, one at the open file (the same
    // file, long enough?), a read of its first 64 bytes (not compressed?), one read (the load's
    // bytes, or what the save overwrites, kept to put back if a write fails); for a save the
    // writes, each after a look that checks the length is unchanged, one flush, one more look
    // at the length, a read of what was written, one of the file's start (as it was?) and a
    // look at the path (still this file?); close.
    std::map<QString, int> expected{
        {"pathStatus", 1}, {"open", 1}, {"fileStatus", 1}, {"read", 2}, {"close", 1}};
    if (save) {
        expected["write"] = writes;
        expected["fileStatus"] += writes + 1;
        expected["flush"] = 1;
        expected["read"] += 2;
        expected["pathStatus"] += 1;
    }
    QCOMPARE(files.calls, expected);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
