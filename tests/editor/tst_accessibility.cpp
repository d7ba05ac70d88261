// What a screen reader finds in both windows: every control it can reach, and each picture, has
// a name of its own.

#include "frmAbout.h"
#include "frmEditor.h"

#include <QAccessible>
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

    frmEditor editor;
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

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
