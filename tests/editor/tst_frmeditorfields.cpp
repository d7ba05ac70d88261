// The editor window's fields as the load and the save see them, driven as a user drives them:
// what a load shows of each byte, a name kept as stored, an edit saved end to end with the bytes
// that land in the file, German numbers, the check boxes, and the busy pointer.

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace testing;

// Test class that drives a real editor window through the helpers it inherits from EditorWindow
// (box, check, loadedFixture, replaceText, save and the m_messages list), so each slot reads like
// user actions followed by checks on the file.
class TestEditorFields : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    // Runs once before the first test, while init and cleanup run around every test function, so
    // each test starts with a newly opened editor.
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void loadShowsWhatTheRuleMakesOfTheByte_data();
    void loadShowsWhatTheRuleMakesOfTheByte();
    void untouchedNameSurvivesLoadAndSave_data();
    void untouchedNameSurvivesLoadAndSave();
    void editAndSaveEndToEnd();
    void germanNumbers_data();
    void germanNumbers();
    void loadLeavesTheCheckBoxesAsTheyWere();
    void eachCheckBoxGrantsItsOwnGroup_data();
    void eachCheckBoxGrantsItsOwnGroup();
    void busyPointerShowsOnlyWhileTheFileIsRead();
};

void TestEditorFields::loadShowsWhatTheRuleMakesOfTheByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("shown");

    // Each row puts one byte at the field's offset and gives the text the box must show. Values
    // past a field's limit show the limit instead: level 0x9A is 154, above 153, so it shows 153.
    // HP 0x80 is 128, so it shows 127.
    QTest::newRow("strength 100") << "txtStr1" << 100 << "12";
    QTest::newRow("strength 13") << "txtStr1" << 0x0D << "12";
    QTest::newRow("defense 200") << "txtDef1" << 200 << "12";
    QTest::newRow("defense row 2 at 12") << "txtDef2" << 12 << "12";
    QTest::newRow("strength row 2 at 255") << "txtStr2" << 255 << "12";
    QTest::newRow("strength row 2 at 0") << "txtStr2" << 0 << "0";
    QTest::newRow("level 0x99") << "txtLevel" << 0x99 << "153";
    QTest::newRow("level 0x9A") << "txtLevel" << 0x9A << "153";
    QTest::newRow("level 0xC8") << "txtLevel" << 0xC8 << "153";
    QTest::newRow("HP 0x80") << "txtHPL" << 0x80 << "127";
    QTest::newRow("HP 0xFF") << "txtHPR" << 0xFF << "127";
    QTest::newRow("HP 50") << "txtHPR" << 50 << "50";
}

void TestEditorFields::loadShowsWhatTheRuleMakesOfTheByte()
{
    QFETCH(QString, name);
    QFETCH(int, byte);
    QFETCH(QString, shown);

    // The fixture is the default state with only this field's byte replaced. An empty m_messages
    // means the load reported nothing to the user, even when it replaced the value.
    loadedFixture("values.sav", stateBytes(StateSize, {{NumericOffsets.value(name), byte}}));
    QCOMPARE(box(qPrintable(name))->text(), shown);
    QVERIFY(m_messages.isEmpty());
}

void TestEditorFields::untouchedNameSurvivesLoadAndSave_data()
{
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("trailing spaces") << QByteArray("Hero      ");
    QTest::newRow("spaces and punctuation") << QByteArray("A b-c!  ?.");
    QTest::newRow("bytes above 0x7F") << QByteArray("\x80\x9f\xa0\xe9\xff\xc4\xd6\xdc\xdf\xfe");
    // The literal is split before B because "\x08B" would be read as the single hex escape \x08B
    // rather than byte 8 followed by B.
    QTest::newRow("control bytes") << QByteArray("\x01\x07\x09\x0a\x0d\x1b\x1f\x7f\x08"
                                                 "B");
    // The length is passed explicitly because the const char* constructor would stop at the first
    // zero byte and give only "AB".
    QTest::newRow("zero bytes") << QByteArray("AB\0CD\0\0\0\0\0", 10);
}

void TestEditorFields::untouchedNameSurvivesLoadAndSave()
{
    QFETCH(QByteArray, stored);

    QByteArray bytes = backgroundBytes(StateSize);
    setName(bytes, stored);
    // Gives every numeric field the value 1, so the rows differ only in the stored name.
    for (int offset : NumericOffsets)
        bytes[offset] = 1;
    const QString path = loadedFixture("name.sav", bytes);
    // Whatever the ten bytes are, including zero and control bytes, the box holds exactly ten
    // characters.
    QCOMPARE(box("txtName")->text().size(), 10);

    save();
    QVERIFY(m_messages.isEmpty());
    // The name occupies the ten bytes from 10149. A save with no edit must write them back byte
    // for byte.
    QCOMPARE(readFile(path).mid(10149, 10), stored);
}

void TestEditorFields::editAndSaveEndToEnd()
{
    // These are the offsets of HP left, HP right, strength rows 1 and 2, defense rows 1 and 2, and
    // level, in the same order as the replaceText calls and the expected bytes below.
    QByteArray before = stateBytes(
        20000,
        {{10139, 5}, {10141, 50}, {10115, 7}, {10117, 7}, {10119, 3}, {10121, 3}, {10109, 10}});
    setName(before, "Hero      ");
    const QString path = loadedFixture("hero.sav", before);
    QCOMPARE(box("txtName")->text(), QStringLiteral("Hero      "));
    QCOMPARE(box("txtHPR")->text(), QStringLiteral("50"));

    // The name box filters what is typed, so this becomes "Kestrune". The save then pads it with
    // spaces to ten bytes.
    replaceText("txtName", QStringLiteral("Kes trune!"));
    replaceText("txtHPL", QStringLiteral("99"));
    replaceText("txtHPR", QStringLiteral("127"));
    replaceText("txtStr1", QStringLiteral("11"));
    // In a locale with a decimal point, 10.5 is saved as 10, rounding half to even as the German
    // rows also show. After the reload the box reads 10.
    replaceText("txtStr2", QStringLiteral("10.5"));
    replaceText("txtDef1", QStringLiteral("10"));
    replaceText("txtDef2", QStringLiteral("9"));
    // 200 is above the level's limit, so the save writes 153 (0x99) at 10109.
    replaceText("txtLevel", QStringLiteral("200"));
    QTest::mouseClick(check("chkSwords"), Qt::LeftButton);
    QTest::mouseClick(check("chkGems"), Qt::LeftButton);
    save("txtHPL");

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QByteArray expected = before;
    setName(expected, "Kestrune  ");
    for (const auto &[offset, value] : std::initializer_list<std::pair<int, int>>{{10139, 99},
                                                                                  {10141, 127},
                                                                                  {10115, 11},
                                                                                  {10117, 10},
                                                                                  {10119, 10},
                                                                                  {10121, 9},
                                                                                  {10109, 153},
                                                                                  {10041, 9},
                                                                                  {10074, 42},
                                                                                  {10105, 0x99},
                                                                                  {10106, 0x99},
                                                                                  {10107, 0x99}})
        expected[offset] = static_cast<char>(value);
    for (int item = 1; item <= 8; ++item)
        expected[10032 + item] = static_cast<char>(item);
    QCOMPARE(readFile(path), expected);
    QCOMPARE(check("chkSwords")->checkState(), Qt::Checked); // ready for the next save

    // A fresh window reading the file back shows what was saved.
    cleanup();
    init();
    open(path, "chkExp");
    const QStringList shown{box("txtName")->text(), box("txtHPL")->text(),  box("txtHPR")->text(),
                            box("txtStr1")->text(), box("txtStr2")->text(), box("txtDef1")->text(),
                            box("txtDef2")->text(), box("txtLevel")->text()};
    // Strength row 2 now shows the saved integer 10, not the typed 10.5, and the name shows its
    // padding.
    QCOMPARE(shown, QStringList({"Kestrune  ", "99", "127", "11", "10", "10", "9", "153"}));
}

void TestEditorFields::germanNumbers_data()
{
    QTest::addColumn<QString>("typed"); // pasted into strength row 2, which has no length limit
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");

    // "10,5" saves 10 and "11,5" saves 12, which is half to even. In German a point is no decimal
    // point, so "10.5" is no number: the box shows the limit 12, and 12 is saved. 1,5e-400
    // underflows to 0.
    QTest::newRow("decimal comma, half to even down") << "10,5"
                                                      << "10,5" << 10;
    QTest::newRow("decimal comma, half to even up") << "11,5"
                                                    << "11,5" << 12;
    QTest::newRow("a point is no decimal point") << "10.5"
                                                 << "12" << 12;
    QTest::newRow("too small for a double") << "1,5e-400"
                                            << "1,5e-400" << 0;
}

// What a German user gets: numbers are read with the decimal comma of the user's locale, both
// while typing and on saving. Run by its own test entry under de_DE.UTF-8.
void TestEditorFields::germanNumbers()
{
    // The rows only make sense when the system locale's decimal point is a comma. Under any other
    // locale the test is skipped rather than failed.
    if (QLocale::system().decimalPoint() != QStringLiteral(","))
        QSKIP("needs a locale with a decimal comma; the German test entry runs it");
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, saved);

    const QString path = loadedFixture("german.sav", backgroundBytes(StateSize));
    QGuiApplication::clipboard()->setText(typed);
    // Selecting all first makes the paste replace the loaded text instead of inserting into it.
    box("txtStr2")->selectAll();
    box("txtStr2")->paste();
    QCOMPARE(box("txtStr2")->text(), shown);

    save("txtStr2");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    // Strength row 2 is stored at offset 10117.
    QCOMPARE(byteAt(readFile(path), 10117), saved);
}

void TestEditorFields::loadLeavesTheCheckBoxesAsTheyWere()
{
    loadedFixture("first.sav", backgroundBytes(StateSize));
    QTest::mouseClick(check("chkSwords"), Qt::LeftButton);
    QTest::mouseClick(check("chkExp"), Qt::LeftButton);

    // The second fixture has level 20, so the level box reading 20 shows that this load really
    // happened.
    loadedFixture("second.sav", stateBytes(StateSize, {{10109, 20}}));

    QCOMPARE(box("txtLevel")->text(), QStringLiteral("20"));
    QStringList checked;
    // Collects the names of every checked box in the editor and sorts them, so the comparison does
    // not depend on widget order and also catches any box that became checked.
    for (QCheckBox *box : m_editor->findChildren<QCheckBox *>()) {
        if (box->isChecked())
            checked << box->objectName();
    }
    checked.sort();
    QCOMPARE(checked, QStringList({"chkExp", "chkSwords"}));
}

void TestEditorFields::eachCheckBoxGrantsItsOwnGroup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QPoint>>("bytes"); // {offset, value} the box adds to a save

    // Item n is granted by writing n at 10032 + n. For example, items(1, 8) writes 1 to 8 at 10033
    // to 10040. Each QPoint holds the offset in x and the value in y.
    auto items = [](int first, int last) {
        QList<QPoint> bytes;
        for (int item = first; item <= last; ++item)
            bytes << QPoint(10032 + item, item);
        return bytes;
    };
    // Writes 0x99 at count consecutive offsets. For example, counter(10105, 3) fills 10105, 10106
    // and 10107.
    auto counter = [](int first, int count) {
        QList<QPoint> bytes;
        for (int offset = first; offset < first + count; ++offset)
            bytes << QPoint(offset, 0x99);
        return bytes;
    };
    QTest::newRow("All Swords") << "chkSwords" << items(1, 8);
    QTest::newRow("All Armors") << "chkArmors" << items(10, 16);
    QTest::newRow("All Magics") << "chkMagics" << items(17, 23);
    // Items 42 to 49 and 58 to 63 belong to the Emblems and Stones boxes, so this group is three
    // separate ranges.
    QTest::newRow("Have all Items") << "chkItems" << items(25, 41) + items(50, 57) + items(64, 64);
    QTest::newRow("All Emblems") << "chkEmblems" << items(43, 49);
    QTest::newRow("Have all Stones") << "chkStones" << items(58, 63);
    QTest::newRow("Max Exp.") << "chkExp" << counter(10123, 4);
    QTest::newRow("Max Gems") << "chkGems" << counter(10105, 3);
}

// Clicks one box and saves: the whole file must be the loaded one with that box's bytes and the
// two slots every save writes, and nothing else.
void TestEditorFields::eachCheckBoxGrantsItsOwnGroup()
{
    QFETCH(QString, name);
    QFETCH(QList<QPoint>, bytes);

    QByteArray before = stateBytes(
        StateSize,
        {{10139, 5}, {10141, 50}, {10115, 7}, {10117, 7}, {10119, 3}, {10121, 3}, {10109, 10}});
    setName(before, "Hero      ");
    const QString path = loadedFixture("granted.sav", before);

    QTest::mouseClick(check(qPrintable(name)), Qt::LeftButton);
    save();

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QByteArray expected = before;
    expected[10041] = 9;
    expected[10074] = 42;
    // Overwrites the expected copy only at this box's offsets, so any other byte the save changed
    // makes the whole-file comparison fail.
    for (const QPoint &byte : bytes)
        expected[byte.x()] = static_cast<char>(byte.y());
    QCOMPARE(readFile(path), expected);
}

void TestEditorFields::busyPointerShowsOnlyWhileTheFileIsRead()
{
    QList<int> shapes;
    // Connected before the load so that every text change the load makes is recorded. The value is
    // the override cursor's shape at that moment, or -1 when no override cursor is set.
    connect(box("txtHPL"), &QLineEdit::textChanged, this, [&shapes] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        shapes << (cursor ? int(cursor->shape()) : -1);
    });
    loadedFixture("busy.sav", stateBytes(StateSize, {{10139, 200}}));

    // The load sets 200, which the rule turns into 127: two changes, both under the busy pointer.
    QCOMPARE(shapes, QList<int>({int(Qt::WaitCursor), int(Qt::WaitCursor)}));
    // Once the load returns, no override cursor may remain, so the busy pointer was only shown
    // during the read.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

KESTRUNE_TEST_MAIN(TestEditorFields)
#include "tst_frmeditorfields.moc"
