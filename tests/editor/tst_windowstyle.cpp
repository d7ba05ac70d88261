/*
 * Checks two parts of the editor's choice of widget style. styleNamedByUser decides from argc/argv
 * and QT_STYLE_OVERRIDE whether the user named a style. useEditorStyle, given the application's
 * current style, leaves windowsvista in place. Each test puts back the environment variable or
 * application style it changed, so later rows start from the state they found.
 */
#include "../support/TestMain.h"
#include "WindowStyle.h"

#include <QApplication>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

class TestWindowStyle : public QObject
{
    Q_OBJECT

private slots:
    void userChoiceIsSeen_data();
    void userChoiceIsSeen();
    void windows11GivesWayToVista_data();
    void windows11GivesWayToVista();
};

void TestWindowStyle::userChoiceIsSeen_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("chosen");
    // An empty QT_STYLE_OVERRIDE with no style option counts as no choice.
    QTest::newRow("nothing") << QByteArrayList{"editor"} << QByteArray() << false;
    QTest::newRow("-style NAME") << QByteArrayList{"editor", "-style", "fusion"} << QByteArray()
                                 << true;
    QTest::newRow("--style=NAME") << QByteArrayList{"editor", "--style=windows11"} << QByteArray()
                                  << true;
    QTest::newRow("-style=NAME") << QByteArrayList{"editor", "-style=fusion"} << QByteArray()
                                 << true;
    QTest::newRow("QT_STYLE_OVERRIDE")
        << QByteArrayList{"editor"} << QByteArray("windows11") << true;
    // A file named like the option is no choice of style; the program's own name is not read.
    QTest::newRow("a file named -styles")
        << QByteArrayList{"editor", "-styles"} << QByteArray() << false;
    // argv[0] is the program's name, so a program called -style still names no style.
    QTest::newRow("program named -style") << QByteArrayList{"-style"} << QByteArray() << false;
}

void TestWindowStyle::userChoiceIsSeen()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(bool, chosen);
    const QByteArray before = qgetenv("QT_STYLE_OVERRIDE");
    // The guard restores the variable even when a QCOMPARE fails and returns early.
    const auto restore = qScopeGuard([&] { qputenv("QT_STYLE_OVERRIDE", before); });
    qputenv("QT_STYLE_OVERRIDE", environment);
    std::vector<char *> argv;
    // The char pointers point into the elements of `arguments`, which stay alive and unchanged
    // until the call returns.
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    QCOMPARE(styleNamedByUser(int(argv.size()), argv.data()), chosen);
}

void TestWindowStyle::windows11GivesWayToVista_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("windows11, Qt's pick on Windows 11") << "windows11";
    QTest::newRow("windowsvista, Qt's pick on Windows 10") << "windowsvista";
    QTest::newRow("Fusion") << "Fusion";
}

void TestWindowStyle::windows11GivesWayToVista()
{
    QFETCH(QString, start);
    // windowsvista is the style every row expects to end in, so the test cannot run without it.
    if (!QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive))
        QSKIP("this Qt has no windowsvista style (it is Windows' own); the platform's style stays");
    const QString before = QApplication::style()->name();
    const auto restore = qScopeGuard([&] { QApplication::setStyle(before); });
    // The starting style is checked first, so a row only passes when useEditorStyle actually
    // changed or kept a known style.
    QApplication::setStyle(start);
    QCOMPARE(QApplication::style()->name().toLower(), start.toLower());
    useEditorStyle();
    // Every row expects windowsvista afterwards, Fusion included.
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("windowsvista"));
}

KESTRUNE_TEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
