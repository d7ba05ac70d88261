// The box that tells the user a load or save failed: plain text whatever a file's name holds,
// and long names broken only between whole characters.

#include "../support/CompositorScale.h"
#include "../support/Fonts.h"
#include "../support/ReadingOrder.h"
#include "../support/TestMain.h"
#include "FieldText.h"
#include "MessageBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBoundaryFinder>
#include <algorithm>

using namespace kestrune;
using namespace testing;

namespace {

constexpr QChar BreakHere(0x200B);

QLabel *messageLabel(QMessageBox *box)
{
    return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
}

// What the editor says when the file at `path` is missing.
QString missingFileMessage(const QString &path)
{
    return QStringLiteral("Could not load \"%1\": there is no such file. No field was changed.")
        .arg(path);
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void messagesArePlainText_data();
    void messagesArePlainText();
    void longNamesBreakBetweenWholeCharacters_data();
    void longNamesBreakBetweenWholeCharacters();
    void aRunOfTheLongestLengthStaysWhole();
    void longPathsWrapInsideTheBox();
    void veryLongMessagesFitTheScreen();
    void shortenedMessagesKeepWholeCharacters_data();
    void shortenedMessagesKeepWholeCharacters();
    void shortenedMessagesKeepTheNameApart_data();
    void shortenedMessagesKeepTheNameApart();
};

void TestMessageBox::messagesArePlainText_data()
{
    QTest::addColumn<QString>("fileName");

    QTest::newRow("heading") << "<h1>Saved OK<!--.sav";
    QTest::newRow("bold") << "<b>Saved OK.sav";
    QTest::newRow("entity") << "a&amp;b.sav";
}

// Whatever a file's name holds, the box shows it as it stands, never rendered as markup.
void TestMessageBox::messagesArePlainText()
{
    QFETCH(QString, fileName);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kestrune Save State Editor"));
    const QString message =
        QStringLiteral("Could not load \"/saves/%1\": there is no such file. No field was changed.")
            .arg(fileName);
    const std::unique_ptr<QMessageBox> box = createMessageBox(&window, message);

    QCOMPARE(box->windowTitle(), window.windowTitle());
    QLabel *label = messageLabel(box.get());
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text().remove(BreakHere), message);
}

void TestMessageBox::longNamesBreakBetweenWholeCharacters_data()
{
    QTest::addColumn<QString>("message");

    const QString k39(39, QChar(u'k'));
    QTest::newRow("plain letters") << QString(130, QChar(u'k'));
    // U+1D400 is two UTF-16 units, the 40th and 41st: cut after the 40th, it would show as two
    // broken characters.
    QTest::newRow("surrogate pair across the 40th unit")
        << k39 + QStringLiteral(u"\U0001D400") + QString(60, QChar(u'k'));
    // An e followed by a combining acute accent is one character to the reader.
    QTest::newRow("combining accent after the 40th unit")
        << k39 + QStringLiteral(u"e\u0301") + QString(60, QChar(u'k'));
    // Mathematical bold capitals are letters outside the first plane: a word of 45 of them.
    QTest::newRow("a word of pairs")
        << QString(45, QChar(u'x')).replace(u'x', QStringLiteral(u"\U0001D400"));
}

// A place to break goes into every stretch longer than 40 units, and only between two whole
// characters: the message reads the same with the breaks taken out, and no character is split.
void TestMessageBox::longNamesBreakBetweenWholeCharacters()
{
    QFETCH(QString, message);

    const QString broken = withLineBreaks(message);
    QCOMPARE(QString(broken).remove(BreakHere), message);
    QVERIFY(broken.contains(BreakHere));

    qsizetype offset = 0; // where each run starts in the message
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, message);
    for (const QString &run : broken.split(BreakHere)) {
        QVERIFY2(run.size() <= LongestUnbrokenRun, qPrintable(run));
        offset += run.size();
        characters.setPosition(offset);
        QVERIFY2(characters.isAtBoundary(), qPrintable(QStringLiteral("split at %1").arg(offset)));
    }
}

// A run exactly as long as allowed gets no place to break; one unit more does.
void TestMessageBox::aRunOfTheLongestLengthStaysWhole()
{
    const QString longest(LongestUnbrokenRun, QChar(u'k'));
    QCOMPARE(withLineBreaks(longest), longest);
    QCOMPARE(withLineBreaks(QStringLiteral("a ") + longest + QStringLiteral(" b")),
             QStringLiteral("a ") + longest + QStringLiteral(" b"));
    QVERIFY(withLineBreaks(longest + QChar(u'k')).contains(BreakHere));
}

// A path too long for one line wraps inside the box: no part of it runs past the edge.
void TestMessageBox::longPathsWrapInsideTheBox()
{
    const QString path = QStringLiteral("/home/player/saves/") + QString(300, QChar(u'k')) +
                         QStringLiteral("/slot-1.sav");
    const QString text = missingFileMessage(path);
    QWidget window;
    const std::unique_ptr<QMessageBox> box = createMessageBox(&window, text);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(waitForCompositorScale(box.get()));
    QLabel *label = messageLabel(box.get());

    QCOMPARE(label->text().remove(BreakHere), text);
    if (!hasRealFonts())
        QSKIP("text widths mean nothing without real fonts");
    // The text as the label lays it out in its width: no line wider, and all of its lines in
    // its height.
    const QRect room = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(
        room, Qt::TextWordWrap | label->alignment(), label->text());
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QStringLiteral("needs %1 x %2 px, has %3 x %4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(box->width() <= box->screen()->availableGeometry().width());
}

// A path of thousands of characters (Windows allows 32767) would make a box taller than the
// screen: the box shows the message's start and end, and the whole in its details.
void TestMessageBox::veryLongMessagesFitTheScreen()
{
    const QString path =
        QStringLiteral("C:\\saves\\") +
        QString(30'000, QChar(u'k')).replace(u'k', QStringLiteral(u"k\U0001D400")) +
        QStringLiteral("\\slot-1.st0");
    const QString text = missingFileMessage(path);
    QWidget window;
    const std::unique_ptr<QMessageBox> box = createMessageBox(&window, text);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(waitForCompositorScale(box.get()));

    QCOMPARE(box->detailedText(), text);
    const QString shown = messageLabel(box.get())->text().remove(BreakHere);
    QVERIFY(shown.size() <= LongestShownMessage + 1);
    QVERIFY(shown.startsWith(QStringLiteral("Could not load \"C:\\saves\\k")));
    QVERIFY(shown.endsWith(QStringLiteral("slot-1.st0\": there is no such file. No field was "
                                          "changed.")));
    for (qsizetype i = 0; i < shown.size(); ++i) { // no half of a character
        QVERIFY(!shown.at(i).isHighSurrogate() ||
                (i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()));
        QVERIFY(!shown.at(i).isLowSurrogate() || (i > 0 && shown.at(i - 1).isHighSurrogate()));
    }
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->height() <= screen.height() && box->width() <= screen.width(),
             qPrintable(QStringLiteral("%1 x %2").arg(box->width()).arg(box->height())));
}

// What a reader takes for one character, though it is several UTF-16 units, with a place inside
// it that is no place to cut: between the halves of a pair, between the two letters of a flag,
// after a joiner, before an accent.
struct MultiUnitCharacter
{
    const char *name;
    QString text;
    qsizetype inside;
};

static QList<MultiUnitCharacter> multiUnitCharacters()
{
    return {{"surrogate pair", QStringLiteral(u"\U0001D400"), 1},
            {"flag", QStringLiteral(u"\U0001F1E9\U0001F1EA"), 2},
            {"emoji sequence", QStringLiteral(u"\U0001F469\u200D\U0001F469\u200D\U0001F467"), 3},
            {"letter with two accents", QStringLiteral(u"e\u0301\u0323"), 1}};
}

void TestMessageBox::shortenedMessagesKeepWholeCharacters_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    constexpr qsizetype Half = LongestShownMessage / 2;
    const QString ellipsis(QChar(0x2026));
    const auto ks = [](qsizetype count) { return QString(count, QChar(u'k')); };
    QTest::newRow("exactly the longest shown")
        << ks(LongestShownMessage) << ks(LongestShownMessage);
    QTest::newRow("one more") << ks(LongestShownMessage + 1) << ks(Half) + ellipsis + ks(Half);
    for (const MultiUnitCharacter &character : multiUnitCharacters()) {
        const QString name = QLatin1String(character.name);
        const qsizetype after = character.text.size() - character.inside;
        // The start would end inside the character: it ends before it.
        QTest::newRow(qPrintable(QStringLiteral("start cut inside: ") + name))
            << ks(Half - character.inside) + character.text + ks(400)
            << ks(Half - character.inside) + ellipsis + ks(Half);
        // The end would begin inside the character: it begins after it.
        QTest::newRow(qPrintable(QStringLiteral("end cut inside: ") + name))
            << ks(400) + character.text + ks(Half - after)
            << ks(Half) + ellipsis + ks(Half - after);
    }
}

// A message too long for the box shows its start and its end around an ellipsis, cut between
// whole characters as the reader sees them.
void TestMessageBox::shortenedMessagesKeepWholeCharacters()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    QWidget window;
    const std::unique_ptr<QMessageBox> box = createMessageBox(&window, message);
    QCOMPARE(messageLabel(box.get())->text().remove(BreakHere), shown);
    QCOMPARE(box->detailedText(), shown == message ? QString() : message);
}

void TestMessageBox::shortenedMessagesKeepTheNameApart_data()
{
    QTest::addColumn<QString>("rest"); // what the message says after the name

    const QString changed = QStringLiteral(
        "\": another program changed the file since it was opened: Name, HP (left box), HP "
        "(right box), Strength Row 1, Strength Row 2, Defense Row 1, Defense Row 2 and Level in "
        "it have changed. Nothing was written. Open the file again to see what it holds now (the "
        "window then shows it in place of your edits), make your edits again and save.");
    QVERIFY(changed.size() > LongestShownMessage / 2);
    QTest::newRow("the name's end cut away") << changed;
    QTest::newRow("the name's end shown") << QStringLiteral("\": it is too short.");
}

// A message shortened inside a file's name written right to left: the start of the name stands
// apart before the ellipsis, the name's end (where it shows) apart after it, and the rest of the
// message reads left to right. Every isolate is closed once, after it was opened.
void TestMessageBox::shortenedMessagesKeepTheNameApart()
{
    QFETCH(QString, rest);

    const QString hebrew = QStringLiteral(u"\u05E9\u05DE\u05D9\u05E8\u05D4 ");
    const QString message =
        "Could not save to \"" + isolatedText("/" + hebrew.repeated(150) + "1.st0") + rest;

    QWidget window;
    const std::unique_ptr<QMessageBox> box = createMessageBox(&window, message);
    const QString shown = messageLabel(box.get())->text().remove(BreakHere);

    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    QVERIFY(ellipsis > 0);
    int depth = 0;
    for (const QChar c : shown) {
        depth += c == QChar(FirstStrongIsolate) ? 1 : c == QChar(PopDirectionalIsolate) ? -1 : 0;
        QVERIFY2(depth >= 0 && depth <= 1, qPrintable(shown));
    }
    QCOMPARE(depth, 0);
    QVERIFY2(shown.endsWith(rest.right(20)), qPrintable(shown));
    const qsizetype restStart = std::max(ellipsis, shown.lastIndexOf(QChar(PopDirectionalIsolate)));
    QVERIFY2(readsLeftToRightFrom(shown, restStart + 1, messageLabel(box.get())->font()),
             qPrintable(shown));
}

KESTRUNE_TEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
