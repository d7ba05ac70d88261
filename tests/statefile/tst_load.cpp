// Loading a save state into the fields: the name and values in table order, every byte as its
// decimal, and no field changed by a read that fails, against real files.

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

// Loads real save state files written into a temporary folder and checks which field events the
// load emits and what it leaves in the file.
class TestLoad : public QObject
{
    Q_OBJECT

private slots:
    void loadsNameAndValuesInOrder();
    void everyByteLoadsAsItsDecimal();
    void loadKeepsTheNameAsStored();
    void loadReadsBackWhatTheSaveWrote();
    void loadReadFailingAtAnyPointChangesNoField_data();
    void loadReadFailingAtAnyPointChangesNoField();

private:
    // Each test writes its files into this one folder, which lives as long as the test object.
    QTemporaryDir m_dir;
};

void TestLoad::loadsNameAndValuesInOrder()
{
    // Each value is at its own offset, so a field shown with the wrong offset's value fails the
    // compare; for example 0x32 at 10141 must come back as txtHPR=50.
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
    // Even with Gems checked, the expected events hold only the name and the seven values, between
    // busy and idle.
    fields.checked = {Fill::Gems};
    const StateFileResult result = LoadStateFile(path, fields);

    QVERIFY2(result.ok(), qPrintable(result.message()));
    const QStringList expected{
        "busy",      "txtName=Hero      ", "txtHPL=5",  "txtHPR=50",   "txtStr1=7",
        "txtStr2=7", "txtDef1=3",          "txtDef2=3", "txtLevel=10", "idle"};
    QCOMPARE(fields.events, expected);
    // A load must leave the file's bytes exactly as they were.
    QCOMPARE(readFile(path), bytes);
}

void TestLoad::everyByteLoadsAsItsDecimal()
{
    // Covers all 256 byte values, so the bytes from 0x80 up must read as unsigned; 0xFF must show
    // as "255".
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

void TestLoad::loadKeepsTheNameAsStored()
{
    QByteArray bytes = backgroundBytes(MinimumStateFileSize);
    // The explicit length of 10 keeps the NUL and the bytes after it as part of the name.
    setName(bytes, QByteArray("A b\xe9\xff\x00!   ", 10));
    const QString path = writeFile(m_dir, "name.sav", bytes);

    RecordingFields fields;
    QVERIFY(LoadStateFile(path, fields).ok());
    // Each byte becomes the character of the same code, so 0xE9 is é and the NUL stays inside the
    // name rather than ending it.
    const QString expected = QStringLiteral(u"A b\u00e9\u00ff") + QChar(0) + "!   ";
    QCOMPARE(fields.texts[FieldId::Name], expected);
}

void TestLoad::loadReadsBackWhatTheSaveWrote()
{
    const QString path = writeFile(m_dir, "round-trip.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields saved;
    fillTypicalFields(saved);
    QVERIFY(SaveStateFile(path, saved).ok());

    RecordingFields loaded;
    QVERIFY(LoadStateFile(path, loaded).ok());
    // These are the values fillTypicalFields put in, read back through the file, with the name
    // padded with spaces to ten characters.
    const std::map<FieldId, QString> expected{
        {FieldId::Name, "ABC       "}, {FieldId::HPL, "100"},  {FieldId::HPR, "7"},
        {FieldId::Str1, "12"},         {FieldId::Str2, "10"},  {FieldId::Def1, "10"},
        {FieldId::Def2, "3"},          {FieldId::Level, "153"}};
    QCOMPARE(loaded.texts, expected);
}

void TestLoad::loadReadFailingAtAnyPointChangesNoField_data()
{
    // The number of the read call that FaultyFiles makes fail, counting from one.
    QTest::addColumn<int>("failingRead");

    QTest::newRow("first read") << 1;
    QTest::newRow("second read") << 2;
    QTest::newRow("eighth read") << 8;
}

// Whichever read fails, the fields are either all set from the file or all left alone.
void TestLoad::loadReadFailingAtAnyPointChangesNoField()
{
    QFETCH(int, failingRead);

    const QString path = writeFile(m_dir, "unreliable.sav", backgroundBytes(MinimumStateFileSize));
    FaultyFiles files;
    files.failingRead = failingRead;
    RecordingFields fields;

    const StateFileResult result = LoadStateFile(path, fields, files);

    // A load that finishes in fewer reads than failingRead never meets the failure, so it must
    // have set every editable field.
    if (result.ok()) {
        QCOMPARE(fields.texts.size(), EditableFields.size());
        QVERIFY(files.calls["read"] < failingRead);
    } else {
        QVERIFY2(result.message().endsWith("input/output error. No field was changed. Check that "
                                           "it is the save state you meant, and open it again."),
                 qPrintable(result.message()));
        // Only the busy and idle events, with no field set between them.
        QCOMPARE(fields.events, BusyThenIdle);
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
