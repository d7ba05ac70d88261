// Number reading, rounding to a byte, and the name's bytes.

#include "FieldText.h"

#include <QTest>

using namespace kestrune;

// Checks the number and name conversions of kestrune against fixed tables. Each *_data slot fills
// rows, and QtTest runs the slot of the same name once per row with that row's columns.
class TestFieldText : public QObject
{
    Q_OBJECT

private slots:
    void numberTextToByte_data();
    void numberTextToByte();
    void readNumberKeepsWhatTheRoundingDrops_data();
    void readNumberKeepsWhatTheRoundingDrops();
    void numbersFollowTheLocale_data();
    void numbersFollowTheLocale();
    void everyNameByteSurvivesARoundTrip();
    void nameToBytes_data();
    void nameToBytes();
};

void TestFieldText::numberTextToByte_data()
{
    // The input text is read in the locale its test passes, and the expected byte is what
    // numberTextToByte must return.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte"); // -1: cannot be stored

    QTest::newRow("zero") << "0" << 0x00;
    QTest::newRow("twelve") << "12" << 0x0C;
    QTest::newRow("level limit") << "153" << 0x99;
    QTest::newRow("largest byte") << "255" << 0xFF;
    // Ties round to the even neighbour, not away from zero: 10.5 gives 10, 11.5 gives 12, 0.5
    // gives 0 and 1.5 gives 2.
    QTest::newRow("half to even down") << "10.5" << 0x0A;
    QTest::newRow("half to even up") << "11.5" << 0x0C;
    QTest::newRow("half of one") << "0.5" << 0;
    QTest::newRow("one and a half") << "1.5" << 2;
    QTest::newRow("just under half") << "2.4999" << 2;
    QTest::newRow("blanks around") << " 7 " << 0x07;
    QTest::newRow("tab and blanks") << "\t 7  " << 0x07;
    QTest::newRow("exponent") << "1e1" << 0x0A;
    QTest::newRow("plus sign") << "+9" << 9;
    QTest::newRow("leading zeros") << "099" << 99;
    QTest::newRow("many leading zeros") << "0000012" << 12;
    QTest::newRow("zeros only") << "000" << 0;
    QTest::newRow("zeros before a fraction") << "001.5" << 2;
    // A negative text is refused only when it rounds below zero. -0.5 and -0.4 round to zero and
    // are stored as 0, while -0.6 rounds to -1 and has no byte.
    QTest::newRow("zeros after a minus") << "-0007" << -1;
    QTest::newRow("zeros after a plus") << "+0009" << 9;
    QTest::newRow("zeros before a point") << "-00.6" << -1;
    QTest::newRow("minus half rounds to zero") << "-0.5" << 0;
    QTest::newRow("minus 0.4 rounds to zero") << "-0.4" << 0;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("below zero") << "-5" << -1;
    QTest::newRow("minus 0.6") << "-0.6" << -1;
    // The range is checked after rounding. 255.4 rounds to 255 and fits, but 255.5 ties to the
    // even 256, which is past the largest byte.
    QTest::newRow("255.4 rounds into range") << "255.4" << 255;
    QTest::newRow("255.5 rounds to 256") << "255.5" << -1;
    QTest::newRow("256") << "256" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "   " << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("lone sign") << "-" << -1;
    QTest::newRow("digits then letters") << "12abc" << -1;
    QTest::newRow("nan") << "nan" << -1;
    QTest::newRow("inf") << "inf" << -1;
    QTest::newRow("minus inf") << "-inf" << -1;
    QTest::newRow("infinity") << "infinity" << -1;
    QTest::newRow("overflows to infinity") << "1e999" << -1;
    QTest::newRow("hexadecimal") << "0x10" << -1;
    // A value too small for a double reads as 0, which is byte 0, whatever its sign. Any stray
    // character after it, as in the next rows, still makes the text no number.
    QTest::newRow("too small for a double") << "1e-400" << 0;
    QTest::newRow("negative, too small for a double") << "-2.5e-400" << 0;
    QTest::newRow("huge negative exponent") << "1e-99999999999" << 0;
    QTest::newRow("tiny exponent, then letters") << "1e-400x" << -1;
    QTest::newRow("blank before the exponent") << "1 e-400" << -1;
    QTest::newRow("exponent without digits") << "1e-" << -1;
    QTest::newRow("exponent alone") << "e-400" << -1;
    QTest::newRow("two exponents") << "9e-9e-2" << -1;
    // Four hundred fives make about 5.6e399. With e-4400 that is about 5.6e-4001, which underflows
    // to 0. With e-10 it is about 5.6e389, which is past the largest double and so overflows to no
    // number.
    QTest::newRow("too large a decimal part, far too small an exponent")
        << QString(400, QChar(u'5')) + "e-4400" << 0;
    QTest::newRow("too large a decimal part, exponent not small enough")
        << QString(400, QChar(u'5')) + "e-10" << -1;
    QTest::newRow("no digits before the exponent") << "infe-400" << -1;
    // A decimal part too small for a double on its own, its exponent not large enough to bring
    // the number back: 1e-324 and 1e-405.
    QTest::newRow("too small a decimal part, exponent 0")
        << "0." + QString(323, QChar(u'0')) + "1e0" << 0;
    QTest::newRow("too small a decimal part, negative exponent")
        << "0." + QString(400, QChar(u'0')) + "1e-5" << 0;
    QTest::newRow("too small a decimal part, then letters")
        << "0." + QString(400, QChar(u'0')) + "1xe0" << -1;
    // Without an exponent: the first digit past the 323rd decimal place.
    const QString zeros(400, QChar(u'0'));
    QTest::newRow("plain decimal too small for a double") << "0." + zeros + "1" << 0;
    QTest::newRow("plain decimal too small, no zero before the point") << "." + zeros + "12" << 0;
    QTest::newRow("negative plain decimal too small") << "-0." + zeros + "5" << 0;
    // Trailing letters, a second point or an inner blank still refuse the text, even though its
    // digits alone would underflow to 0.
    QTest::newRow("plain decimal too small, then letters") << "0." + zeros + "1x" << -1;
    QTest::newRow("plain decimal too small, then a second point") << "0." + zeros + "1.5" << -1;
    QTest::newRow("plain decimal too small, blank inside") << "0." + zeros + " 1" << -1;
    // Digits of another script are no digits in this locale: no number, not an underflow to 0.
    QTest::newRow("Arabic-Indic digit as the exponent") << QStringLiteral(u"1e\u0664") << -1;
    QTest::newRow("Arabic-Indic digit after the exponent sign")
        << QStringLiteral(u"1e-\u0664\u0660\u0660") << -1;
    QTest::newRow("Devanagari digit before the exponent") << QStringLiteral(u"\u0967e-400") << -1;
    QTest::newRow("fullwidth digits") << QStringLiteral(u"\uFF11e-400") << -1;
}

void TestFieldText::numberTextToByte()
{
    QFETCH(QString, text);
    QFETCH(int, byte);

    // Every row here uses the C locale, so the decimal sign is a point. Other locales are tried in
    // numbersFollowTheLocale.
    const std::optional<quint8> stored = kestrune::numberTextToByte(text, QLocale::c());
    if (byte < 0) {
        // If a text that should be refused was stored, the message shows the byte it was stored
        // as.
        QVERIFY2(!stored, qPrintable(QString::number(stored.value_or(0))));
    } else {
        QVERIFY(stored);
        QCOMPARE(int(*stored), byte);
    }
}

void TestFieldText::readNumberKeepsWhatTheRoundingDrops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");

    // readNumber gives the double before any rounding to a byte, so 0.4 comes back as 0.4 even
    // though its byte would be 0.
    QTest::newRow("fraction") << "0.4" << true << 0.4;
    QTest::newRow("negative") << " -3 " << true << -3.0;
    QTest::newRow("large but finite") << "1e300" << true << 1e300;
    QTest::newRow("smallest double") << "5e-324" << true << 5e-324;
    // An underflow still counts as a number, with value 0.0. This tells it apart from the rows
    // below that have no value.
    QTest::newRow("below the smallest double") << "1e-400" << true << 0.0;
    QTest::newRow("plain decimal below the smallest double")
        << "0." + QString(400, QChar(u'0')) + "1" << true << 0.0;
    // The change rule lets any number at or under its limit stand, so these must be no numbers.
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("minus infinity") << "-inf" << false << 0.0;
    QTest::newRow("overflows") << "-1e999" << false << 0.0;
}

void TestFieldText::readNumberKeepsWhatTheRoundingDrops()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);

    const std::optional<double> read = readNumber(text, QLocale::c());
    QCOMPARE(read.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*read, number);
}

void TestFieldText::numbersFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");

    const QLocale german(QLocale::German, QLocale::Germany);
    // German writes the decimal sign as a comma. "10,5" is read as 10.5 and ties down to the even
    // 10, while "11,5" ties up to 12.
    QTest::newRow("German decimal comma") << german << "10,5" << 10;
    QTest::newRow("German comma, half up to even") << german << "11,5" << 12;
    QTest::newRow("English decimal point") << QLocale(QLocale::English) << "11.5" << 12;
    QTest::newRow("German, too small for a double") << german << "1,5e-400" << 0;
    QTest::newRow("German plain decimal too small for a double")
        << german << "0," + QString(400, QChar(u'0')) + "1" << 0;
    // Locales that write numbers in digits of their own: a plain decimal too small for a double,
    // written in them, is 0 as in Latin digits; and a number in them is read at all.
    const QLocale ownDigits[] = {QLocale(QLocale::Arabic, QLocale::Egypt),
                                 QLocale(QLocale::Persian, QLocale::Iran),
                                 QLocale(QLocale::Bengali, QLocale::Bangladesh)};
    // Each locale first must have a zero digit other than the Latin one, so its rows really use
    // that script. If not, the failure names the locale.
    for (const QLocale &locale : ownDigits) {
        QVERIFY2(locale.zeroDigit() != QLatin1String("0"), qPrintable(locale.name()));
        // The text is the locale's zero, its decimal sign, 400 zeros and then the locale's 1. That
        // is 1e-401, below the smallest double, so the byte expected is 0.
        const QString zeros = locale.zeroDigit().repeated(400);
        QTest::newRow(qPrintable(locale.name() + ", too small for a double"))
            << locale << locale.zeroDigit() + locale.decimalPoint() + zeros + locale.toString(1)
            << 0;
        // The locale's own rendering of 42, in its digits, must read back as 42.
        QTest::newRow(qPrintable(locale.name() + ", a whole number"))
            << locale << locale.toString(42) << 42;
    }
}

// Every row of this table expects a stored byte. The rows here only test reading, never refusal.
void TestFieldText::numbersFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(int, byte);

    const std::optional<quint8> stored = kestrune::numberTextToByte(text, locale);
    QVERIFY(stored);
    QCOMPARE(int(*stored), byte);
}

void TestFieldText::everyNameByteSurvivesARoundTrip()
{
    // first takes 0, 10, up to 250, which is 26 groups of ten. In the last group the mask wraps
    // 256 to 259 round to 0 to 3, so every byte value 0 to 255 is tried at least once.
    for (int first = 0; first < 256; first += 10) {
        QByteArray bytes;
        for (int i = 0; i < 10; ++i)
            bytes.append(static_cast<char>((first + i) & 0xFF));
        const QString name = bytesToName(bytes);
        QCOMPARE(name.size(), 10);
        // bytesToName turns each byte into one character whose code is that byte. The fourth
        // character of each group is checked against its byte.
        QCOMPARE(name.at(3).unicode(), char16_t((first + 3) & 0xFF));
        // For these ten-byte names, nameToBytes with length 10 gives back the very bytes
        // bytesToName started from.
        QCOMPARE(kestrune::nameToBytes(name, 10), bytes);
    }
}

void TestFieldText::nameToBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // The rows show nameToBytes filling short names with spaces up to the length given, and
    // cutting longer names after it.
    QTest::newRow("short name filled with spaces") << "ABC" << QByteArray("ABC       ");
    QTest::newRow("empty name") << "" << QByteArray("          ");
    QTest::newRow("exactly ten") << "Abcdefghij" << QByteArray("Abcdefghij");
    QTest::newRow("longer name cut after ten") << "Abcdefghijkl" << QByteArray("Abcdefghij");
    QTest::newRow("Latin-1 letters")
        << QString::fromUtf8("H\u00e9ro\u00ff") << QByteArray("H\xe9ro\xff     ");
    QTest::newRow("beyond Latin-1 becomes ?")
        << QString::fromUtf8("A\u20acB") << QByteArray("A?B       ");
}

void TestFieldText::nameToBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    QCOMPARE(kestrune::nameToBytes(name, 10), bytes);
}

// Makes main run the tests with a QCoreApplication and no GUI. The .moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
