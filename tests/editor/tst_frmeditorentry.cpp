// What the keyboard, an input method and the clipboard may put into the boxes of the editor window,
// typed as a user types.

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace testing;

class TestEditorEntry : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void typing_data();
    void typing();
    void inputMethodTextIsFilteredInTheName();
    void nameKeysWithModifiers_data();
    void nameKeysWithModifiers();
    void clipboardKeysAreDiscardedInTheName_data();
    void clipboardKeysAreDiscardedInTheName();
    void pasting_data();
    void pasting();
    void strengthRow2TakesAnyLength();
    void limitPutInForTypingStandsSelected();
};

void TestEditorEntry::typing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keys"); // \b is Backspace
    QTest::addColumn<QString>("shown");

    QTest::newRow("strength: 1 then 3") << "txtStr1"
                                        << "13"
                                        << "12";
    QTest::newRow("strength: 9") << "txtStr1"
                                 << "9"
                                 << "9";
    QTest::newRow("strength: delete the 9") << "txtStr1"
                                            << "9\b"
                                            << "12";
    // The limit put in for what was typed stands selected: the next digit starts a new value.
    QTest::newRow("defense: a digit after the limit") << "txtDef1"
                                                      << "1\b0"
                                                      << "0";
    QTest::newRow("HP: a digit after 200") << "txtHPL"
                                           << "2005"
                                           << "5";
    QTest::newRow("level: 1 5 4") << "txtLevel"
                                  << "154"
                                  << "153";
    QTest::newRow("level: 099") << "txtLevel"
                                << "099"
                                << "099";
    QTest::newRow("level: fourth digit") << "txtLevel"
                                         << "1234"
                                         << "123";
    QTest::newRow("HP left: fourth character") << "txtHPL"
                                               << "0.45"
                                               << "0.4";
    QTest::newRow("HP right: fourth character") << "txtHPR"
                                                << "0.45"
                                                << "0.4";
    QTest::newRow("HP: 128") << "txtHPL"
                             << "128"
                             << "127";
    QTest::newRow("HP: fraction") << "txtHPR"
                                  << "0.4"
                                  << "0.4";
    QTest::newRow("HP: a letter") << "txtHPR"
                                  << "x"
                                  << "127";
    QTest::newRow("HP: minus first") << "txtHPL"
                                     << "-"
                                     << "127";
    QTest::newRow("strength row 2: 0000012") << "txtStr2"
                                             << "0000012"
                                             << "0000012";
    QTest::newRow("strength row 2: 0000013") << "txtStr2"
                                             << "0000013"
                                             << "12";
    QTest::newRow("name: A b space 1 !") << "txtName"
                                         << "Ab 1!"
                                         << "Ab1";
    QTest::newRow("name: punctuation") << "txtName"
                                       << "a[b]c:d@e^f`g/h~i{"
                                       << "abcdefghi";
    QTest::newRow("name: Backspace deletes") << "txtName"
                                             << "Abc\b"
                                             << "Ab";
    QTest::newRow("name: ten characters") << "txtName"
                                          << "abcdefghijkl"
                                          << "abcdefghij";
}

void TestEditorEntry::typing()
{
    QFETCH(QString, name);
    QFETCH(QString, keys);
    QFETCH(QString, shown);

    QLineEdit *edit = box(qPrintable(name));
    edit->setFocus();
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), shown.size());
}

void TestEditorEntry::inputMethodTextIsFilteredInTheName()
{
    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ab"));
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral(u"\u00e9 c!1\u20ac"));
    QApplication::sendEvent(name, &composed);
    QCOMPARE(name->text(), QStringLiteral("Abc1"));
}

void TestEditorEntry::nameKeysWithModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // what the key event carries
    QTest::addColumn<int>("cursor");   // where the cursor stands in "Ab" before the key
    QTest::addColumn<QString>("shown");

    QTest::newRow("Alt+!") << int(Qt::Key_Exclam) << int(Qt::AltModifier) << "!" << 2 << "Ab";
    QTest::newRow("Super+@") << int(Qt::Key_At) << int(Qt::MetaModifier) << "@" << 2 << "Ab";
    QTest::newRow("AltGr+@ (Ctrl+Alt)")
        << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@" << 2 << "Ab";
    QTest::newRow("AltGr+e (Ctrl+Alt)")
        << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::AltModifier) << "e" << 2 << "Abe";
    QTest::newRow("Shift+C") << int(Qt::Key_C) << int(Qt::ShiftModifier) << "C" << 2 << "AbC";
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << 2 << "Ab5";
    QTest::newRow("several characters, one a mark")
        << int(Qt::Key_C) << int(Qt::NoModifier) << "c!d" << 2 << "Abcd";
    QTest::newRow("several characters, first a mark")
        << int(Qt::Key_Exclam) << int(Qt::NoModifier) << "!x" << 2 << "Abx";
    QTest::newRow("a letter beyond z")
        << int(Qt::Key_E) << int(Qt::NoModifier) << QStringLiteral(u"\u00e9") << 2 << "Ab";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "\b" << 2 << "A";
    QTest::newRow("Ctrl+Backspace types DEL, which is discarded")
        << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "\x7f" << 2 << "Ab";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "\x7f" << 0 << "b";
    QTest::newRow("Left arrow") << int(Qt::Key_Left) << int(Qt::NoModifier) << "" << 2 << "Ab";
    // With Ctrl held, the keypad's operators still type their characters into a line edit.
    const int ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+keypad -") << int(Qt::Key_Minus) << ctrlKeypad << "-" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad +") << int(Qt::Key_Plus) << ctrlKeypad << "+" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad *") << int(Qt::Key_Asterisk) << ctrlKeypad << "*" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad /") << int(Qt::Key_Slash) << ctrlKeypad << "/" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad .") << int(Qt::Key_Period) << ctrlKeypad << "." << 2 << "Ab";
    QTest::newRow("Ctrl+keypad 7") << int(Qt::Key_7) << ctrlKeypad << "7" << 2 << "Ab7";
    QTest::newRow("Ctrl+Super+Shift+1")
        << int(Qt::Key_Exclam) << int(Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)
        << "!" << 2 << "Ab";
    // A zero-width joiner is no printable character, yet a line edit inserts it.
    QTest::newRow("Ctrl+Shift+zero-width joiner")
        << int(Qt::Key_unknown) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << QStringLiteral(u"\u200D") << 2 << "Ab";
    // Ctrl+H types code 8, which the filter lets through as Backspace: it deletes as Backspace.
    QTest::newRow("Ctrl+H deletes")
        << int(Qt::Key_H) << int(Qt::ControlModifier) << "\b" << 2 << "A";
    QTest::newRow("Ctrl+H at the start")
        << int(Qt::Key_H) << int(Qt::ControlModifier) << "\b" << 0 << "Ab";
}

// Whatever modifiers are held, each character a key would insert passes the name's filter.
void TestEditorEntry::nameKeysWithModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, shown);

    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ab"));
    name->setCursorPosition(cursor);
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(name->text(), shown);
}

void TestEditorEntry::clipboardKeysAreDiscardedInTheName_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("Ctrl+V") << int(Qt::Key_V);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X);
}

void TestEditorEntry::clipboardKeysAreDiscardedInTheName()
{
    QFETCH(int, key);

    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Abc"));
    QTest::keyClick(name, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(name, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(name->text(), QStringLiteral("Abc"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("xyz"));
}

void TestEditorEntry::pasting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");

    QTest::newRow("HP: abc") << "txtHPL"
                             << "abc"
                             << "127";
    QTest::newRow("HP: -3") << "txtHPL"
                            << "-3"
                            << "-3";
    QTest::newRow("HP: -5") << "txtHPR"
                            << "-5"
                            << "-5";
    QTest::newRow("strength row 2: too small for a double, still a number") << "txtStr2"
                                                                            << "1e-400"
                                                                            << "1e-400";
    const QString tiny = "0." + QString(400, QChar(u'0')) + "1";
    QTest::newRow("strength row 2: a plain decimal too small for a double, still a number")
        << "txtStr2" << tiny << tiny;
    // Arabic-Indic four: no digit in this locale, so no number, and the text becomes the limit.
    QTest::newRow("strength row 2: a digit of another script")
        << "txtStr2" << QStringLiteral(u"1e\u0664") << "12";
    QTest::newRow("strength: cut to two characters") << "txtStr1"
                                                     << "100"
                                                     << "10";
    QTest::newRow("name: not filtered") << "txtName"
                                        << "a b!"
                                        << "a b!";
}

// What the context menu's Paste does: the text goes in unfiltered, the change rule runs.
void TestEditorEntry::pasting()
{
    QFETCH(QString, name);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);

    QGuiApplication::clipboard()->setText(clipboard);
    box(qPrintable(name))->paste();
    QCOMPARE(box(qPrintable(name))->text(), shown);
}

// Strength row 2 has no character limit at all: a megabyte of leading zeros still ends in the
// digit that counts, and a paste of megabytes leaves the window responsive.
// A megabyte of text stands in the box and saves as the number it holds. How long the paste
// takes is measured by make bench, not here.
void TestEditorEntry::strengthRow2TakesAnyLength()
{
    const QString path = loadedFixture("long.sav", backgroundBytes(StateSize));
    const QString longest = QString(1'048'575, QChar(u'0')) + QChar(u'7');

    QGuiApplication::clipboard()->setText(longest);
    box("txtStr2")->selectAll();
    box("txtStr2")->paste();

    QCOMPARE(box("txtStr2")->text().size(), longest.size());
    save("txtStr2");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(byteAt(readFile(path), 10117), 7);
}

// The limit put in for what was typed stands selected, so that a digit typed next starts a new
// value; the limit put in for a stored value too large, by the load, selects nothing.
void TestEditorEntry::limitPutInForTypingStandsSelected()
{
    loadedFixture("large.sav", stateBytes(StateSize, {{10119, 200}}));
    QCOMPARE(box("txtDef1")->text(), QStringLiteral("12"));
    QVERIFY(!box("txtDef1")->hasSelectedText());

    replaceText("txtHPL", QStringLiteral("5"));
    QLineEdit *hp = box("txtHPL");
    QVERIFY(!hp->hasSelectedText());
    QTest::keyClick(hp, Qt::Key_Backspace);
    QCOMPARE(hp->selectedText(), QStringLiteral("127"));
}

KESTRUNE_TEST_MAIN(TestEditorEntry)
#include "tst_frmeditorentry.moc"
