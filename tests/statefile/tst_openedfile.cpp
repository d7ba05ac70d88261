// A save writes only while the file still holds what the window was given from it: another
// program (an emulator saving the same slot again) that wrote the name or one of the seven values
// since Open has the save refused, with nothing written; any other byte may change.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <new>
#include <optional>

using namespace kestrune;
using namespace testing;

namespace {

// Writes `bytes` at `offset` into the file in place, as another program would.
void writeInPlace(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QString Changed = QStringLiteral("another program changed the file since it was opened: ");
const QString OpenAgain =
    QStringLiteral("Nothing was written. Open the file again to see what it holds now (the window "
                   "then shows it in place of your edits), make your edits again and save.");

} // namespace

class TestOpenedFile : public QObject
{
    Q_OBJECT

private slots:
    void saveChecksWhatTheWindowWasGiven_data();
    void saveChecksWhatTheWindowWasGiven();
    void aStateRewrittenInPlaceKeepsItsNewerValues();
    void whatTheEditorKnowsAfterEachSave_data();
    void whatTheEditorKnowsAfterEachSave();
    void emptiedAndStretchedBackAtTheSavesOpen_data();
    void emptiedAndStretchedBackAtTheSavesOpen();

private:
    QTemporaryDir m_dir;
};

void TestOpenedFile::saveChecksWhatTheWindowWasGiven_data()
{
    QTest::addColumn<int>("offset"); // where another program writes since Open; -1: nowhere
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // the reason after the path; empty: the save goes through

    QTest::newRow("nothing changed") << -1 << QByteArray() << QString();
    for (const EditableField &field : EditableFields) {
        // The field's last byte: for the name, the tenth character.
        QTest::addRow("%s", field.description)
            << int(field.offset + field.width - 1) << QByteArray("\x01")
            << Changed + QString::fromLatin1(field.description) + " in it has changed";
    }
    QTest::newRow("every value")
        << 10109 << QByteArray(50, '\x01')
        << Changed + "Name, HP (left box), HP (right box), Strength Row 1, Strength Row 2, "
                     "Defense Row 1, Defense Row 2 and Level in it have changed";
    QTest::newRow("made longer") << 10159 << QByteArray(41, 'x')
                                 << Changed + "its length went from 10159 bytes to 10200 bytes";
    // Everything else may change: the emulator's header, the rest of the game, the bytes between
    // the values, the inventory slots and counters.
    QTest::newRow("the emulator's header") << 0 << QByteArray(64, 'h') << QString();
    QTest::newRow("the rest of the game") << 200 << QByteArray(5000, 'g') << QString();
    QTest::newRow("the byte between the HP bytes") << 10140 << QByteArray("\x01") << QString();
    QTest::newRow("the bytes just before the name") << 10142 << QByteArray(7, 'n') << QString();
    QTest::newRow("a slot no box fills") << 10056 << QByteArray("\x18") << QString();
    QTest::newRow("a slot the sword fill writes") << 10033 << QByteArray("\x00", 1) << QString();
    QTest::newRow("the gem counter") << 10105 << QByteArray("\x01\x02\x03") << QString();
}

// Another program writes into the file in place between Open and Save: the save refuses and
// writes nothing where a byte the window shows changed, and goes through keeping every other
// byte that program wrote.
void TestOpenedFile::saveChecksWhatTheWindowWasGiven()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);

    QByteArray before = backgroundBytes(MinimumStateFileSize);
    setName(before, "OLDER     ");
    const QString path = writeFile(m_dir, "slot.st0", before);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    QByteArray changed = before;
    if (offset >= 0) {
        writeInPlace(path, offset, bytes);
        changed.replace(offset, bytes.size(), bytes);
    }
    QCOMPARE(readFile(path), changed);
    fillTypicalFields(fields);
    fields.checked = {Fill::Swords};
    FaultyFiles files;

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    if (refusal.isEmpty()) {
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        applyTypicalFields(changed);
        for (int item = 1; item <= 8; ++item)
            changed[10032 + item] = static_cast<char>(item);
    } else {
        QCOMPARE(saved.message(), QStringLiteral("Could not save to \"%1\": %2. %3")
                                      .arg(shownPath(path), refusal, OpenAgain));
        QCOMPARE(files.calls["write"], 0);
    }
    QCOMPARE(readFile(path), changed);
}

// An emulator saving the slot again truncates the file and writes the newer state into it: the
// same file, the same length. The save refuses to put the older values back over it; opened
// again, the newer state shows and saves.
void TestOpenedFile::aStateRewrittenInPlaceKeepsItsNewerValues()
{
    QByteArray older = stateBytes(MinimumStateFileSize, {{10139, 5}, {10141, 5}, {10109, 3}});
    setName(older, "OLDER     ");
    const QString path = writeFile(m_dir, "rewritten.st0", older);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    fields.texts[FieldId::HPL] = QStringLiteral("99");

    QByteArray newer = stateBytes(MinimumStateFileSize, {{10139, 7}, {10141, 7}, {10109, 4}});
    setName(newer, "NEWER     ");
    {
        QFile emulator(path);
        QVERIFY(emulator.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(emulator.write(newer), newer.size());
    }
    FileStatus status;
    QVERIFY(!FileLayer::system().pathStatus(path, &status));
    QCOMPARE(status.identity, loaded.file()->identity); // still the file that was opened

    const StateFileResult refused = SaveStateFile(path, fields, FileLayer::system(), loaded.file());

    QCOMPARE(refused.message(),
             QStringLiteral("Could not save to \"%1\": %2Name, HP (left box), HP (right box) and "
                            "Level in it have changed. %3")
                 .arg(shownPath(path), Changed, OpenAgain));
    QCOMPARE(readFile(path), newer);

    const StateFileResult reopened = LoadStateFile(path, fields);
    QVERIFY(reopened.ok());
    QCOMPARE(fields.texts[FieldId::Name], QStringLiteral("NEWER     "));
    fields.texts[FieldId::HPL] = QStringLiteral("99");
    const StateFileResult saved = SaveStateFile(path, fields, FileLayer::system(), reopened.file());
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    newer[10139] = 99;
    newer[10074] = 42;
    newer[10041] = 9;
    QCOMPARE(readFile(path), newer);
}

void TestOpenedFile::whatTheEditorKnowsAfterEachSave_data()
{
    QTest::addColumn<QString>("first");         // what happens during the first save
    QTest::addColumn<QString>("between");       // what another program does before the second
    QTest::addColumn<QString>("firstOutcome");  // how the first save's message ends; empty: ok
    QTest::addColumn<QString>("secondRefusal"); // the second's reason; empty: it goes through

    const QString partWay = QStringLiteral(
        "the last save to it failed part-way, so it may no longer hold what the window shows");
    QTest::newRow("saved, saved") << "nothing"
                                  << "nothing" << QString() << QString();
    QTest::newRow("saved, the level changed, saved")
        << "nothing"
        << "level" << QString() << Changed + "Level in it has changed";
    QTest::newRow("saved, the header changed, saved") << "nothing"
                                                      << "header" << QString() << QString();
    QTest::newRow("a write failed and was put back, saved")
        << "write fails"
        << "nothing"
        << "The file was left as it was. Try to save again in a moment." << QString();
    QTest::newRow("out of memory before writing, saved") << "no memory before writing"
                                                         << "nothing"
                                                         << "Nothing was written. Close other "
                                                            "programs and try again."
                                                         << QString();
    QTest::newRow("the flush failed, refused")
        << "flush fails"
        << "nothing"
        << "The file may be partly changed. Open the file again to see what it holds now, and make "
           "your edits again."
        << partWay;
    // The file must be opened again first; then what running out of memory calls for.
    QTest::newRow("out of memory while writing, refused")
        << "no memory while writing"
        << "nothing"
        << "The file may be partly changed. Open the file again to see what it holds now, and "
           "make your edits again. Close other programs and try again."
        << partWay;
    // The next refusal says what happened to the file, not what did not.
    QTest::newRow("rewritten during the save, refused")
        << "rewritten"
        << "nothing"
        << "It may now hold a mix of both. Open the file again, check the values, and save again."
        << "another program wrote to it during the last save to it, so it may hold a mix of both "
           "and no longer what the window shows";
#ifndef Q_OS_WIN // an open file is not moved there
    QTest::newRow("moved away during the save, refused")
        << "moved away"
        << "nothing"
        << "The changes went into the file that was opened, which is no longer at this path. Open "
           "the file again, from where it is now."
        << "during the last save, another program moved the opened file away from this path or "
           "put another file in its place, so what is here now may not hold what the window shows";
#endif
}

// The editor's own saves are no change: after one that went through it knows what it wrote, and
// after one that failed with the file as it was it knows what it knew. After one that may have
// left part of its bytes in the file, it knows nothing, and the next save is refused.
void TestOpenedFile::whatTheEditorKnowsAfterEachSave()
{
    QFETCH(QString, first);
    QFETCH(QString, between);
    QFETCH(QString, firstOutcome);
    QFETCH(QString, secondRefusal);

    const QString path = writeFile(m_dir, "twice.st0", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    fillTypicalFields(fields);
    FaultyFiles files;
    // Another program that writes the file during the save has it open, so that it is not kept
    // out.
    std::optional<HeldOpen> held;
    if (first == "moved away" || first == "rewritten")
        held.emplace(path);
    if (first == "write fails") {
        files.failingWrite = 1;
    } else if (first == "flush fails") {
        files.failingFlush = 1;
    } else if (first == "no memory before writing") {
        files.beforeRead = [](int call) {
            if (call == 2) // the read of what the save will overwrite
                throw std::bad_alloc();
        };
    } else if (first == "no memory while writing") {
        files.beforeWrite = [](int call) {
            if (call == 1)
                throw std::bad_alloc();
        };
    } else if (first == "moved away") {
        files.beforeWrite = [&](int call) {
            if (call == 1)
                QVERIFY(QFile::rename(path, path + ".moved"));
        };
    } else if (first == "rewritten") {
        files.beforeWrite = [&](int call) {
            if (call == 5)
                writeInPlace(path, 10140, "\x01"); // between two bytes the save writes
        };
    }

    const StateFileResult once = SaveStateFile(path, fields, files, loaded.file());

    if (firstOutcome.isEmpty())
        QVERIFY2(once.ok(), qPrintable(once.message()));
    else
        QVERIFY2(!once.ok() && once.message().endsWith(firstOutcome), qPrintable(once.message()));
    if (first.startsWith("no memory"))
        QVERIFY2(once.message().contains(": there was not enough memory. "),
                 qPrintable(once.message()));
    if (between == "level")
        writeInPlace(path, 10109, "\x02");
    else if (between == "header")
        writeInPlace(path, 0, "HEADER");
    const QByteArray beforeSecond = readFile(path);
    fields.texts[FieldId::Level] = QStringLiteral("77");
    FaultyFiles second;

    const StateFileResult twice = SaveStateFile(path, fields, second, once.file());

    if (secondRefusal.isEmpty()) {
        QVERIFY2(twice.ok(), qPrintable(twice.message()));
        QCOMPARE(readFile(path).at(10109), '\x4d'); // 77
    } else {
        QCOMPARE(twice.message(), QStringLiteral("Could not save to \"%1\": %2. %3")
                                      .arg(shownPath(path), secondRefusal, OpenAgain));
        QCOMPARE(second.calls["write"], 0);
        QCOMPARE(readFile(path), beforeSecond);
        // What the editor no longer knows, no file can tell it: that refusal touches no file.
        if (!firstOutcome.isEmpty() && !firstOutcome.startsWith("The file was left") &&
            !firstOutcome.startsWith("Nothing was written")) {
            int calls = 0;
            for (const auto &[name, count] : second.calls)
                calls += count;
            QCOMPARE(calls, 0);
        }
    }
}

void TestOpenedFile::emptiedAndStretchedBackAtTheSavesOpen_data()
{
    QTest::addColumn<bool>("shownBytesZero");

    QTest::newRow("a state") << false;
    // Every byte the window shows was zero at Open, and is zero again once the file is emptied:
    // nothing the editor reads tells the two apart, and the save goes through.
    QTest::newRow("a state whose shown bytes are all zero") << true;
}

// Another program empties the file and stretches it back to its length just after the save has
// opened it, before the save reads anything: its start, read at the open, is zeros then, and so
// is everything the save reads. The window's values no longer stand in it, and nothing is written.
void TestOpenedFile::emptiedAndStretchedBackAtTheSavesOpen()
{
    QFETCH(bool, shownBytesZero);

    QByteArray before = backgroundBytes(MinimumStateFileSize);
    if (shownBytesZero)
        before.replace(FieldSpanStart, FieldSpanEnd - FieldSpanStart,
                       QByteArray(FieldSpanEnd - FieldSpanStart, '\0'));
    const QString path = writeFile(m_dir, "emptied.st0", before);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    fillTypicalFields(fields);
    FaultyFiles files;
    const HeldOpen held(path);
    QVERIFY(held.isOpen());
    files.beforeRead = [&](int call) {
        if (call != 1) // the read of the file's start, at the open
            return;
        QVERIFY(QFile::resize(path, 0));
        QVERIFY(QFile::resize(path, MinimumStateFileSize));
    };

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    QByteArray zeros(MinimumStateFileSize, '\0');
    if (shownBytesZero) {
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        applyTypicalFields(zeros);
    } else {
        QVERIFY2(saved.message().contains(Changed) && saved.message().endsWith(OpenAgain),
                 qPrintable(saved.message()));
        QCOMPARE(files.calls["write"], 0);
    }
    QCOMPARE(readFile(path), zeros);
}

QTEST_GUILESS_MAIN(TestOpenedFile)
#include "tst_openedfile.moc"
