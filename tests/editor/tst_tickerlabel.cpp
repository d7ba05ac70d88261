// The ticker's caption draws its text once into a picture and then copies it: whatever changes
// how the text looks (a new size, as a change of scale brings; a new font or colours) draws it
// anew, exactly as a caption made that way from the start.

#include "../support/TestMain.h"
#include "TickerLabel.h"

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <functional>

namespace {

using Change = std::function<void(TickerLabel &)>;

const QString Caption = QStringLiteral("HP, level and the rest");

// A caption in a strip of its own, at `size`, with `change` made before its first drawing.
QImage drawnFresh(const QSize &size, const Change &change)
{
    QWidget strip;
    TickerLabel label(Caption, &strip);
    label.resize(size);
    change(label);
    return label.grab().toImage();
}

} // namespace

class TestTickerLabel : public QObject
{
    Q_OBJECT

private slots:
    void drawnAnewAfterAChange_data();
    void drawnAnewAfterAChange();
};

void TestTickerLabel::drawnAnewAfterAChange_data()
{
    QTest::addColumn<QSize>("after");
    QTest::addColumn<Change>("change");
    const Change none = [](TickerLabel &) {};
    QTest::newRow("resized, as at another scale") << QSize(300, 30) << none;
    QTest::newRow("another font") << QSize(200, 20) << Change([](TickerLabel &label) {
        QFont font = label.font();
        font.setPointSize(font.pointSize() + 4);
        label.setFont(font);
    });
    QTest::newRow("other colours") << QSize(200, 20) << Change([](TickerLabel &label) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::green);
        label.setPalette(palette);
    });
    QTest::newRow("disabled") << QSize(200, 20)
                              << Change([](TickerLabel &label) { label.setEnabled(false); });
}

void TestTickerLabel::drawnAnewAfterAChange()
{
    QFETCH(QSize, after);
    QFETCH(Change, change);
    // Shown, so that each change reaches the caption when it is made, as in the editor (a hidden
    // widget gets its resizes only when next drawn).
    QWidget strip;
    strip.resize(400, 50);
    TickerLabel label(Caption, &strip);
    label.resize(200, 20);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    const QImage before = label.grab().toImage();

    if (after != label.size())
        label.resize(after);
    change(label);
    const QImage drawn = label.grab().toImage();
    const QImage fresh = drawnFresh(after, change);
    QVERIFY(fresh != before); // the change shows
    QCOMPARE(drawn, fresh);
}

KESTRUNE_TEST_MAIN(TestTickerLabel)
#include "tst_tickerlabel.moc"
