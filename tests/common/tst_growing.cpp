// A fixed-size window that the desktop maximizes or puts full screen: it takes the size it is
// given (Wayland ends a program whose maximized window keeps another size), and is fixed at its
// own size again once it is back to normal.

#include "../support/Frames.h"
#include "../support/TestMain.h"
#include "Growing.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <memory>

namespace {

enum class Kind
{
    FixedByLayout,
    FixedBySize,
    MessageBox
};

std::unique_ptr<QWidget> fixedWindow(Kind kind)
{
    switch (kind) {
    case Kind::FixedByLayout: {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QGridLayout(window.get());
        auto *label = new QLabel(QStringLiteral("Fixed by its layout"), window.get());
        label->setFixedSize(240, 120);
        layout->addWidget(label, 0, 0, Qt::AlignCenter);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        return window;
    }
    case Kind::FixedBySize: {
        auto window = std::make_unique<QDialog>();
        window->setFixedSize(300, 150);
        return window;
    }
    case Kind::MessageBox:
        return std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Growing"),
                                             QStringLiteral("A message in a box of its own size."),
                                             QMessageBox::Ok);
    }
    return nullptr;
}

} // namespace

class TestGrowing : public QObject
{
    Q_OBJECT

private slots:
    void largerStatesAreTakenAndLeft_data();
    void largerStatesAreTakenAndLeft();
};

void TestGrowing::largerStatesAreTakenAndLeft_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Qt::WindowState>("state");
    const std::pair<const char *, Kind> kinds[] = {{"fixed by its layout", Kind::FixedByLayout},
                                                   {"fixed by its size", Kind::FixedBySize},
                                                   {"message box", Kind::MessageBox}};
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s, maximized", name) << kind << Qt::WindowMaximized;
        QTest::addRow("%s, full screen", name) << kind << Qt::WindowFullScreen;
    }
}

// Asked for as Qt's own title bar asks, through the platform window.
void TestGrowing::largerStatesAreTakenAndLeft()
{
    QFETCH(Kind, kind);
    QFETCH(Qt::WindowState, state);
    const std::unique_ptr<QWidget> window = fixedWindow(kind);
    letGrowWhenMaximized(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(testing::waitForFrames(window.get(), 2));
    const QSize normal = window->size();
    QCOMPARE(window->maximumSize(), normal);

    window->windowHandle()->setWindowStates(state);
    // Drawn and answered at the size the compositor gave (it ends the connection otherwise).
    QVERIFY(testing::waitForFrames(window.get(), 3));
    QVERIFY(window->isVisible());
    // Where the compositor granted the state (sway keeps a floating window from maximizing), the
    // window fills the room it was given.
    if (qEnvironmentVariableIsSet("KESTRUNE_COMPOSITOR_PLACES_WINDOWS") &&
        (window->windowState() & state)) {
        const QRect room = state == Qt::WindowFullScreen ? window->screen()->geometry()
                                                         : window->screen()->availableGeometry();
        QTRY_COMPARE(window->frameGeometry().size(), room.size());
    }

    window->windowHandle()->setWindowStates(Qt::WindowNoState);
    QVERIFY(testing::waitForFrames(window.get(), 3));
    QTRY_COMPARE(window->size(), normal);
    QTRY_COMPARE(window->maximumSize(), normal);
    QVERIFY(window->isVisible());
}

KESTRUNE_TEST_MAIN(TestGrowing)
#include "tst_growing.moc"
