// What a screen reader finds in both windows: every control it can reach, and each picture, has
// a name of its own.

#include "../support/TestMain.h"
#include "../support/TestedEditor.h"
#include "frmAbout.h"
#include "frmEditor.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The widgets a screen reader user reaches with the keyboard, and the pictures, by object name.
QList<QWidget *> reachable(QWidget *window, const QStringList &pictures)
{
    QList<QWidget *> widgets;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if ((widget->focusPolicy() & Qt::TabFocus) || pictures.contains(widget->objectName()))
            widgets << widget;
    }
    return widgets;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void everyControlHasANameOfItsOwn_data();
    void everyControlHasANameOfItsOwn();
    void boxesSayWhatTheyTake_data();
    void boxesSayWhatTheyTake();
    void boxesAreReadWhole_data();
    void boxesAreReadWhole();
    void tickerSaysItsText();
};

void TestAccessibility::everyControlHasANameOfItsOwn_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("controls"); // so that a window that lost its controls is noticed

    QTest::newRow("editor") << "frmEditor" << QStringList{"Picture1"} << 16 + 1;
    QTest::newRow("About") << "frmAbout" << QStringList{"imgAbout"} << 1 + 1;
}

void TestAccessibility::everyControlHasANameOfItsOwn()
{
    QFETCH(QString, window);
    QFETCH(QStringList, pictures);
    QFETCH(int, controls);

    testing::TestedEditor editor;
    frmAbout about(&editor);
    QWidget *shown = window == "frmEditor" ? static_cast<QWidget *>(&editor) : &about;
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    const QList<QWidget *> widgets = reachable(shown, pictures);
    QCOMPARE(widgets.size(), controls);
    QSet<QString> names;
    for (QWidget *widget : widgets) {
        const QString name = accessibleName(widget);
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names << name;
    }
    QCOMPARE(accessibleName(editor.findChild<QWidget *>("txtHPL")),
             QStringLiteral("HP (left box)"));
    QCOMPARE(accessibleName(editor.findChild<QWidget *>("txtHPR")),
             QStringLiteral("HP (right box)"));
}

void TestAccessibility::boxesSayWhatTheyTake_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("takes");
    QTest::addColumn<QString>("label");

    QTest::newRow("name") << "txtName"
                          << "up to 10 letters and digits"
                          << "Name:";
    QTest::newRow("HP, left") << "txtHPL"
                              << "0 to 127"
                              << "HP (left box)";
    QTest::newRow("HP, right") << "txtHPR"
                               << "0 to 127"
                               << "HP (right box)";
    QTest::newRow("strength 1") << "txtStr1"
                                << "0 to 12"
                                << "Strength Row 1:";
    QTest::newRow("strength 2") << "txtStr2"
                                << "0 to 12"
                                << "Strength Row 2:";
    QTest::newRow("defense 1") << "txtDef1"
                               << "0 to 12"
                               << "Defense Row 1:";
    QTest::newRow("defense 2") << "txtDef2"
                               << "0 to 12"
                               << "Defense Row 2:";
    QTest::newRow("level") << "txtLevel"
                           << "0 to 153"
                           << "Level:";
}

// Each box tells a screen reader what it takes and which label names it, and nothing else:
// the entry rule that runs on its changes does not make it a "controller" of the window. A
// screen reader speaks the label in place of the box's own name, so no two boxes may share one:
// the two HP boxes, under one caption, are told apart by their labels' names.
void TestAccessibility::boxesSayWhatTheyTake()
{
    QFETCH(QString, box);
    QFETCH(QString, takes);
    QFETCH(QString, label);

    testing::TestedEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QWidget *widget = editor.findChild<QWidget *>(box);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);

    QCOMPARE(accessible->text(QAccessible::Description), takes);
    if (box == "txtName")
        QCOMPARE(widget->toolTip(), QStringLiteral("Perhaps everything will Fade to Black"));

    QStringList labels;
    for (const auto &[other, relation] : accessible->relations(QAccessible::AllRelations)) {
        QVERIFY2(relation == QAccessible::Label,
                 qPrintable(QStringLiteral("relation %1 to %2")
                                .arg(int(relation))
                                .arg(other->text(QAccessible::Name))));
        labels << other->text(QAccessible::Name);
    }
    QVERIFY2(!labels.isEmpty() && labels.count(label) == labels.size(),
             qPrintable(labels.join(u',')));
}

void TestAccessibility::boxesAreReadWhole_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("put");   // what a screen reader's editing puts in
    QTest::addColumn<QString>("value"); // what the box then holds

    QTest::newRow("name") << "txtName"
                          << "HERO"
                          << "HERO";
    QTest::newRow("name, ten places") << "txtName"
                                      << "HERO      "
                                      << "HERO      ";
    QTest::newRow("name, past its limit") << "txtName"
                                          << "ABCDEFGHIJKL"
                                          << "ABCDEFGHIJ";
    QTest::newRow("HP") << "txtHPL"
                        << "127"
                        << "127";
    QTest::newRow("HP, over its limit") << "txtHPR"
                                        << "200"
                                        << "127";
    QTest::newRow("strength, one digit") << "txtStr1"
                                         << "7"
                                         << "7";
    QTest::newRow("level") << "txtLevel"
                           << "153"
                           << "153";
}

// A screen reader reads a box's text by its runs of text attributes: each box's whole text is
// one run, so that the last character is read too. Editing through the screen reader keeps the
// box's character limit and its value limit, and the characters' places run left to right.
void TestAccessibility::boxesAreReadWhole()
{
    QFETCH(QString, box);
    QFETCH(QString, put);
    QFETCH(QString, value);

    testing::TestedEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *widget = editor.findChild<QLineEdit *>(box);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible && accessible->textInterface() && accessible->editableTextInterface());
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().editable && accessible->state().focusable);

    QAccessibleEditableTextInterface *editing = accessible->editableTextInterface();
    editing->replaceText(0, accessible->textInterface()->characterCount(), put);
    QCOMPARE(widget->text(), value);
    QCOMPARE(accessible->text(QAccessible::Value), value);

    QAccessibleTextInterface *text = accessible->textInterface();
    QCOMPARE(text->characterCount(), value.size());
    QCOMPARE(text->text(0, text->characterCount()), value);
    int previousLeft = -1;
    for (int offset = 0; offset < value.size(); ++offset) {
        int start = -1;
        int end = -1;
        text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, value.size());
        const QRect place = text->characterRect(offset);
        QVERIFY2(place.left() > previousLeft, qPrintable(QString::number(offset)));
        previousLeft = place.left();
    }
}

// The ticker's text moves along inside its strip; a screen reader reads it from the strip, which
// holds still, as its description.
void TestAccessibility::tickerSaysItsText()
{
    testing::TestedEditor editor;
    QAccessibleInterface *strip =
        QAccessible::queryAccessibleInterface(editor.findChild<QWidget *>("Picture1"));
    QVERIFY(strip);
    QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Ticker"));
    const QString caption = editor.findChild<QLabel *>("lblScroll")->text();
    QVERIFY(!caption.isEmpty());
    QCOMPARE(strip->text(QAccessible::Description), caption);
}

KESTRUNE_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
