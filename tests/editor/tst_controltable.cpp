// The editor's controls where the table puts them, and fitted to the font and style they are
// drawn with: every caption whole, nothing hidden under another control, whatever the font.

#include "../support/CompositorScale.h"
#include "../support/Fonts.h"
#include "../support/TestMain.h"
#include "../support/TestedEditor.h"
#include "ControlTable.h"
#include "frmEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

using namespace kestrune;
using namespace testing;

Q_DECLARE_METATYPE(QList<kestrune::Room>)

namespace {

// A style with a wide check mark and a wide gap before the caption, as some desktop themes have.
class WideCheckMarks : public QProxyStyle
{
public:
    WideCheckMarks() : QProxyStyle(QStringLiteral("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth)
            return 40;
        if (metric == PM_CheckBoxLabelSpacing)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The room beside a check mark where its caption is drawn.
int captionWidth(QCheckBox *check)
{
    QStyleOptionButton option;
    option.initFrom(check);
    option.text = check->text();
    return check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
}

// Why a control's caption or text does not show whole, or the empty text when it does.
QString clipped(QWidget *widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->sizeHint().width() > label->width() ||
            label->sizeHint().height() > label->height())
            return QStringLiteral("label needs %1 x %2")
                .arg(label->sizeHint().width())
                .arg(label->sizeHint().height());
        if (metrics.horizontalAdvance(label->text()) > label->width())
            return QStringLiteral("caption needs %1").arg(metrics.horizontalAdvance(label->text()));
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        if (metrics.horizontalAdvance(check->text()) > captionWidth(check))
            return QStringLiteral("caption needs %1, has %2")
                .arg(metrics.horizontalAdvance(check->text()))
                .arg(captionWidth(check));
        if (metrics.height() > check->height())
            return QStringLiteral("caption %1 high, box %2")
                .arg(metrics.height())
                .arg(check->height());
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        if (metrics.height() > box->contentsRect().height())
            return QStringLiteral("text %1 high, box %2")
                .arg(metrics.height())
                .arg(box->contentsRect().height());
    }
    return QString();
}

} // namespace

class TestControlTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fittingScale_data();
    void fittingScale();
    void captionRoomLeavesTheGaps_data();
    void captionRoomLeavesTheGaps();
    void controlsStandWhereTheTablePutsThem_data();
    void controlsStandWhereTheTablePutsThem();
    void captionsWholeAndNothingOverlaps_data();
    void captionsWholeAndNothingOverlaps();

private:
    std::unique_ptr<frmEditor> m_editor; // as the program shows it
};

void TestControlTable::initTestCase()
{
    loadBundledTestFonts();
    m_editor = std::make_unique<frmEditor>();
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    QVERIFY(waitForCompositorScale(m_editor.get()));
    // What the window came to on this machine, for whoever reads the log.
    const QFontInfo font(m_editor->client()->font());
    qInfo("window font %s, %d px; layout stretched by %.3f; screen at %.0f dpi, scale %.2f",
          qPrintable(font.family()), font.pixelSize(), m_editor->layoutScale().factor(),
          m_editor->screen()->logicalDotsPerInch(), m_editor->devicePixelRatio());
}

void TestControlTable::cleanupTestCase()
{
    m_editor.reset();
}

void TestControlTable::fittingScale_data()
{
    QTest::addColumn<QList<Room>>("rooms");
    QTest::addColumn<double>("least"); // the factor cannot be smaller
    QTest::addColumn<double>("most");  // nor larger: nothing is stretched more than it needs

    const QRect row(0, 0, 1500, 300); // 100 x 20 pixels at a factor of 1
    QTest::newRow("everything fits")
        << QList<Room>{{row, QSize(100, 20)}, {row, QSize(3, 3)}} << 1.0 << 1.0;
    QTest::newRow("nothing to fit") << QList<Room>{} << 1.0 << 1.0;
    QTest::newRow("a fifth too wide")
        << QList<Room>{{row, QSize(120, 20)}, {row, QSize(50, 5)}} << 1.2 << 1.22;
    QTest::newRow("twice too high") << QList<Room>{{row, QSize(10, 40)}} << 2.0 << 2.05;
    // 41 pixels in a 615-twip box (41 pixels at 1) fits; 42 does not after rounding at 42/41.
    QTest::newRow("one pixel more")
        << QList<Room>{{QRect(0, 0, 615, 285), QSize(42, 0)}} << 42.0 / 41 << 1.06;
    // 23 twips round up to 2 pixels at a factor of 1; 3 pixels ask for 1.5 by that count, but
    // 23 twips at 1.5 round down to 2: the factor must grow on until they round to 3 (1.63).
    QTest::newRow("short after rounding")
        << QList<Room>{{QRect(0, 0, 23, 15), QSize(3, 0)}} << 1.63 << 1.66;
}

void TestControlTable::fittingScale()
{
    QFETCH(QList<Room>, rooms);
    QFETCH(double, least);
    QFETCH(double, most);

    const TwipScale scale = kestrune::fittingScale(rooms);
    QVERIFY2(scale.factor() >= least && scale.factor() <= most,
             qPrintable(QString::number(scale.factor())));
    for (const Room &room : rooms) {
        const QSize pixels = scale.toPixels(room.twips.size());
        QVERIFY(pixels.width() >= room.needed.width());
        QVERIFY(pixels.height() >= room.needed.height());
    }
}

void TestControlTable::captionRoomLeavesTheGaps_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("room"); // in twips

    // A caption may run up to 60 twips before the next control in its row, and up to 30 twips
    // before the window's right edge (5205 twips wide); as tall as the box it names.
    QTest::newRow("Name: before its box (720)") << "lblEditor_0" << QRect(120, 120, 540, 285);
    QTest::newRow("Level: before its box (3000)") << "lblEditor_6" << QRect(2400, 2040, 540, 285);
    QTest::newRow("Max Gems before Have all Stones (3720)")
        << "chkGems" << QRect(2400, 120, 1260, 255);
    QTest::newRow("Have all Stones, at the right edge")
        << "chkStones" << QRect(3720, 120, 1455, 255);
}

void TestControlTable::captionRoomLeavesTheGaps()
{
    QFETCH(QString, control);
    QFETCH(QRect, room);
    const auto found =
        std::find_if(std::begin(Controls), std::end(Controls),
                     [&](const Control &c) { return control == QLatin1String(c.name); });
    QVERIFY(found != std::end(Controls));
    QCOMPARE(captionRoom(*found), room);
}

void TestControlTable::controlsStandWhereTheTablePutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");

    auto row = [](const char *name, const char *caption, int left, int top, int width, int height) {
        QTest::newRow(name) << name << caption << QRect(left, top, width, height);
    };
    row("lblEditor_0", "Name:", 120, 120, 465, 195);
    row("txtName", "", 720, 120, 1335, 285);
    row("chkGems", "Max Gems", 2400, 120, 1095, 255);
    row("chkExp", "Max Exp.", 2400, 600, 975, 255);
    row("lblEditor_1", "HP:", 120, 600, 270, 195);
    row("txtHPL", "", 720, 600, 615, 285);
    row("txtHPR", "", 1440, 600, 615, 285);
    row("chkStones", "Have all Stones", 3720, 120, 1455, 255);
    row("chkItems", "Have all Items", 3720, 600, 1455, 255);
    row("chkSwords", "All Swords", 2400, 1080, 1095, 255);
    row("chkArmors", "All Armors", 3720, 1080, 1095, 255);
    row("chkMagics", "All Magics", 2400, 1560, 1095, 255);
    row("chkEmblems", "All Emblems", 3720, 1560, 1215, 255);
    row("lblEditor_2", "Strength Row 1:", 120, 1080, 1155, 195);
    row("lblEditor_3", "Strength Row 2:", 120, 1560, 1155, 195);
    row("txtStr1", "", 1440, 1080, 615, 285);
    row("txtStr2", "", 1440, 1560, 615, 285);
    row("lblEditor_4", "Defense Row 1:", 120, 2040, 1155, 195);
    row("lblEditor_5", "Defense Row 2:", 120, 2520, 1155, 195);
    row("txtDef1", "", 1440, 2040, 615, 285);
    row("txtDef2", "", 1440, 2520, 615, 285);
    row("lblEditor_6", "Level:", 2400, 2040, 435, 195);
    row("txtLevel", "", 3000, 2040, 615, 285);
}

// Each control where the table puts it, at the factor the font asked for: exactly at the table's
// pixels where the captions fit as laid out. A label is sized to its caption; a check box may
// grow to the right to fit its own.
void TestControlTable::controlsStandWhereTheTablePutsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);

    frmEditor &editor = *m_editor;
    const TwipScale &scale = editor.layoutScale();
    if (!hasRealFonts())
        QCOMPARE(scale.factor(), 1.0);
    const QRect place = scale.toPixels(twips);

    QWidget *widget = editor.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), place.topLeft());
    if (qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(widget->size(), place.size());
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        QCOMPARE(check->text(), caption);
        QCOMPARE(check->accessibleName(), caption);
        QCOMPARE(widget->height(), place.height());
        QVERIFY(widget->width() >= place.width());
    } else {
        QCOMPARE(qobject_cast<QLabel *>(widget)->text(), caption);
    }
    QVERIFY(QRect(QPoint(), editor.client()->size()).contains(widget->geometry()));
    QVERIFY(widget->geometry().bottom() < scale.toPixels(2880)); // above the banner strip
}

void TestControlTable::captionsWholeAndNothingOverlaps_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QFont>("font"); // for every label and box; the window's own when blank

    QTest::newRow("Fusion") << "Fusion" << QFont();
    QTest::newRow("Windows") << "Windows" << QFont();
    QTest::newRow("wide check marks") << "wide" << QFont();
    // Windows' own faces (Debian's fonts-wine has them for Wine; elsewhere a fallback stands in).
    QTest::newRow("Tahoma 8") << "Windows" << QFont(QStringLiteral("Tahoma"), 8);
    QTest::newRow("MS Sans Serif 8") << "Windows" << QFont(QStringLiteral("MS Sans Serif"), 8);
    QTest::newRow("DejaVu Sans 8") << "Fusion" << QFont(QStringLiteral("DejaVu Sans"), 8);
    QTest::newRow("DejaVu Sans 13 bold")
        << "Fusion" << QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold);
    QTest::newRow("DejaVu Sans Mono 11")
        << "Windows" << QFont(QStringLiteral("DejaVu Sans Mono"), 11);
    QTest::newRow("large serif, wide marks") << "wide" << QFont(QStringLiteral("serif"), 16);
}

// With any font and style, every caption of the window shows whole, no two controls overlap,
// and all stand inside the window; the ticker's caption fits its label in its own face.
void TestControlTable::captionsWholeAndNothingOverlaps()
{
    QFETCH(QString, style);
    QFETCH(QFont, font);
    if (!hasRealFonts())
        QSKIP("text widths mean nothing without real fonts");

    const QString previousName = QApplication::style()->name();
    QApplication::setStyle(style == "wide" ? new WideCheckMarks : QStyleFactory::create(style));
    const auto restore =
        qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(previousName)); });
    testing::TestedEditor editor;
    if (font != QFont())
        editor.client()->setFont(font);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(waitForCompositorScale(&editor));

    const QRect client = editor.client()->rect();
    QList<QWidget *> placed;
    for (const Control &control : Controls)
        placed << editor.findChild<QWidget *>(QString::fromLatin1(control.name));
    placed << editor.findChild<QWidget *>(QStringLiteral("Picture1"));
    for (QWidget *widget : placed) {
        const QString name = widget->objectName();
        QVERIFY2(client.contains(widget->geometry()), qPrintable(name));
        const QString why = clipped(widget);
        QVERIFY2(why.isEmpty(), qPrintable(name + QStringLiteral(": ") + why));
        for (QWidget *other : placed) {
            QVERIFY2(other == widget || !other->geometry().intersects(widget->geometry()),
                     qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
        }
    }
    auto *ticker = editor.findChild<QLabel *>(QStringLiteral("lblScroll"));
    QVERIFY(ticker->fontMetrics().horizontalAdvance(ticker->text()) <= ticker->width());
    QVERIFY(ticker->fontMetrics().height() <= ticker->height());
}

KESTRUNE_TEST_MAIN(TestControlTable)
#include "tst_controltable.moc"
