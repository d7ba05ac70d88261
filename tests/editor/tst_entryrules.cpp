// The entry rules on their own: the name key filter for every code, the change rule's cases.

#include "EntryRules.h"

#include <QTest>

using namespace kestrune;

class TestEntryRules : public QObject
{
    Q_OBJECT

private slots:
    void nameFilterPassesOnlyBackspaceDigitsAndLetters();
    void valueLimitReplacement_data();
    void valueLimitReplacement();
};

void TestEntryRules::nameFilterPassesOnlyBackspaceDigitsAndLetters()
{
    // Every signed 16-bit code, negatives included: only 8, the digits and the ASCII letters must
    // come back unchanged, and every other code must come back as 0.
    for (int code = -32768; code <= 32767; ++code) {
        const bool passes = code == 8 || (code >= '0' && code <= '9') ||
                            (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        const qint16 result = filterNameKey(static_cast<qint16>(code));
        QCOMPARE(result, static_cast<qint16>(passes ? code : 0));
    }
}

void TestEntryRules::valueLimitReplacement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");

    // The limit holds by the number the text reads as, not by its spelling: "0000012" reads as 12
    // and stays, while "0000013" reads as 13 and gives way to the limit. Text that reads as no
    // finite number, such as "", "-", "nan" or "1e999", is replaced by the limit itself.
    QTest::newRow("at the limit") << "12" << 12 << "12";
    QTest::newRow("over the limit") << "13" << 12 << "12";
    QTest::newRow("leading zeros stay") << "0000012" << 12 << "0000012";
    QTest::newRow("leading zeros over") << "0000013" << 12 << "12";
    QTest::newRow("empty") << "" << 127 << "127";
    QTest::newRow("letters") << "abc" << 127 << "127";
    QTest::newRow("lone minus") << "-" << 127 << "127";
    QTest::newRow("negative stays") << "-3" << 127 << "-3";
    QTest::newRow("fraction stays") << "0.4" << 12 << "0.4";
    QTest::newRow("fraction just over") << "12.01" << 12 << "12";
    QTest::newRow("exponent stays") << "1e1" << 12 << "1e1";
    QTest::newRow("blanks stay") << " 7 " << 153 << " 7 ";
    QTest::newRow("nan") << "nan" << 153 << "153";
    QTest::newRow("inf") << "inf" << 153 << "153";
    QTest::newRow("overflow") << "1e999" << 153 << "153";
    QTest::newRow("level 099") << "099" << 153 << "099";
}

void TestEntryRules::valueLimitReplacement()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);

    const std::optional<QString> replacement = kestrune::valueLimitReplacement(text, limit);
    // An empty result means the text stands as typed, so the text itself is what must be shown.
    QCOMPARE(replacement.value_or(text), shown);
    if (replacement) // the rule runs again on its own replacement and must leave it
        QVERIFY(!kestrune::valueLimitReplacement(*replacement, limit));
}

// Runs every slot with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(TestEntryRules)
#include "tst_entryrules.moc"
