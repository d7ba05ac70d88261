// What a save writes: every byte the fields and check boxes stand for, in the fewest calls, and
// nothing for a field that cannot be stored.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QTest>
#include <optional>

using namespace kestrune;
using namespace testing;

namespace {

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
} // namespace

class TestPatch : public QObject
{
    Q_OBJECT

private slots:
    void saveWritesExactlyTheListedBytes_data();
    void saveWritesExactlyTheListedBytes();
    void savingTwiceEqualsSavingOnce();
    void saveRefusesAFieldItCannotStore_data();
    void saveRefusesAFieldItCannotStore();
    void fileCallsAreTheFewestThatDoTheJob_data();
    void fileCallsAreTheFewestThatDoTheJob();

private:
    QTemporaryDir m_dir;
};

void TestPatch::saveWritesExactlyTheListedBytes_data()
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
void TestPatch::saveWritesExactlyTheListedBytes()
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

void TestPatch::savingTwiceEqualsSavingOnce()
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

void TestPatch::saveRefusesAFieldItCannotStore_data()
{
    QTest::addColumn<FieldId>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    const QString stores = QStringLiteral("; the field stores a whole number from 0 to 255");
    // A pasted value, as the message quotes it: set apart from the rest.
    const auto q = [](const QString &text) { return isolatedText(text); };
    QTest::newRow("negative HP") << FieldId::HPL << "-5"
                                 << "HP (left box): \"" + q("-5") +
                                        "\" rounds to a number below 0" + stores;
    QTest::newRow("level just below zero")
        << FieldId::Level << "-0.6"
        << "Level: \"" + q("-0.6") + "\" rounds to a number below 0" + stores;
    QTest::newRow("empty strength") << FieldId::Str2 << ""
                                    << "Strength Row 2: \"" + q("") + "\" is no number" + stores;
    QTest::newRow("above a byte") << FieldId::Str2 << "255.5"
                                  << "Strength Row 2: \"" + q("255.5") +
                                         "\" rounds to a number above 255" + stores;
    // A long text is quoted by its start and its length, not whole.
    QTest::newRow("a megabyte of zeros")
        << FieldId::Str2 << "-" + QString(200'000, QChar(u'0')) + "5"
        << "Strength Row 2: \"" + q("-0000000000000000000") +
               QStringLiteral(u"\u2026\" (200002 characters) rounds to a number below 0") + stores;
    QTest::newRow("41 characters")
        << FieldId::Str2 << "-" + QString(39, QChar(u'0')) + "5"
        << "Strength Row 2: \"" + q("-0000000000000000000") +
               QStringLiteral(u"\u2026\" (41 characters) rounds to a number below 0") + stores;
    QTest::newRow("40 characters, whole")
        << FieldId::Str2 << "-" + QString(38, QChar(u'0')) + "5"
        << "Strength Row 2: \"" + q("-" + QString(38, QChar(u'0')) + "5") +
               "\" rounds to a number below 0" + stores;
    // A value pasted with a right-to-left override cannot reverse the rest of the message.
    QTest::newRow("directional override")
        << FieldId::Str2 << QStringLiteral(u"\u202E5-")
        << QStringLiteral(u"Strength Row 2: \"\u2068[U+202E]5-\u2069\" is no number") + stores;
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
                       .arg(q(start))
                       .arg(text.size()) +
                   stores;
    }
}

void TestPatch::saveRefusesAFieldItCannotStore()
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

    QCOMPARE(result.message(), QStringLiteral("Could not save to \"%1\": %2. Nothing was written. "
                                              "Put a whole number from 0 to 255 in its box, and "
                                              "save again.")
                                   .arg(shownPath(path), reason));
    QCOMPARE(readFile(path), before);
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestPatch::fileCallsAreTheFewestThatDoTheJob_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("allChecked");
    QTest::addColumn<bool>("othersOpen");
    QTest::addColumn<int>("writes");

    // Alone in the file, a save writes once. Beside another program that has the file open, it
    // writes each run of neighbouring bytes in one call: 10 runs with every box clear, 12 with
    // all eight checked (the inventory then forms two runs, around item 24's slot).
    QTest::newRow("load") << false << false << false << 0;
    QTest::newRow("save, boxes clear") << true << false << false << 1;
    QTest::newRow("save, all checked") << true << true << false << 1;
    QTest::newRow("save beside another program, boxes clear") << true << false << true << 10;
    QTest::newRow("save beside another program, all checked") << true << true << true << 12;
}

void TestPatch::fileCallsAreTheFewestThatDoTheJob()
{
    QFETCH(bool, save);
    QFETCH(bool, allChecked);
    QFETCH(bool, othersOpen);
    QFETCH(int, writes);

    const QString path = writeFile(m_dir, "counted.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    if (allChecked) {
        for (const FillGroup &group : FillGroups)
            fields.checked.insert(group.id);
    }
    FaultyFiles files;
    std::optional<HeldOpen> held;
    if (othersOpen)
        held.emplace(path);

    QVERIFY(save ? SaveStateFile(path, fields, files).ok()
                 : LoadStateFile(path, fields, files).ok());
    if (save && !othersOpen && !othersCanBeKeptOut(m_dir.path(), files.othersKeptOut > 0))
        QSKIP("the file system of the temporary folder keeps no one out of a file");

    // A look at the path (is it a regular file?) before open, one at the open file (the same
    // file, long enough?), a read of its first 64 bytes (not compressed?), one read (the load's
    // bytes, or what the save overwrites, kept to put back if a write fails). For a save, before
    // that read, the request to keep others out and a look at the length (unchanged?); after
    // it, where others are kept out, a look that they still are; the writes, one flush, one more
    // look at the length, a read of what was written, one of the file's start (as it was?), a
    // look at the path (still this file?) and, where others are kept out, a last look that
    // they still are; close.
    std::map<QString, int> expected{
        {"pathStatus", 1}, {"open", 1}, {"fileStatus", 1}, {"read", 2}, {"close", 1}};
    if (save) {
        expected["keepOthersOut"] = 1;
        expected["write"] = writes;
        expected["fileStatus"] += 2;
        expected["flush"] = 1;
        expected["read"] += 2;
        expected["pathStatus"] += 1;
        if (!othersOpen)
            expected["stillKeepsOthersOut"] = 2;
    }
    QCOMPARE(files.calls, expected);
}

QTEST_GUILESS_MAIN(TestPatch)
#include "tst_patch.moc"
