// The buttons of the title bar that Qt draws itself (on Wayland where the compositor leaves the
// title bar to the program: weston, GNOME's mutter), pressed with the display's pointer as a
// user's hand presses them, after a name was typed: none of them ends the editor or loses the
// edit, and the window comes back to its own size.

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"
#include "Session.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace testing;

namespace {

enum class Button
{
    Minimize,
    Maximize
};

// Qt's plain title bar is 30 pixels high, its buttons 18 pixels square, 5 apart, the last 8 from
// the frame's right edge: close, then maximize, then minimize.
constexpr int PlainTitleBarHeight = 30;

QPoint buttonCentre(const QRect &frame, Button button)
{
    const int fromRight = button == Button::Maximize ? 8 + 18 + 5 + 9 : 8 + 2 * (18 + 5) + 9;
    return QPoint(frame.right() + 1 - fromRight, frame.top() + PlainTitleBarHeight / 2);
}

} // namespace

class TestWindowButtons : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void maximizeAndRestoreKeepTheEdit();
    void minimizeKeepsTheEdit();

private:
    // Where the editor's frame stands on the screen now, found by its menu bar's picture.
    std::optional<QRect> frameOnScreen(const QString &display) const;
    // Presses `button` on the editor's title bar; false if the window was not found.
    bool press(Button button);
    void typeName();
};

std::optional<QRect> TestWindowButtons::frameOnScreen(const QString &display) const
{
    QMenuBar *bar = m_editor->menuBar();
    const QImage picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::optional<QPoint> found;
    // Taken again until the window, as drawn now, is on it.
    const bool seen = QTest::qWaitFor([&] {
        const QImage screen = screenPicture(display).convertToFormat(QImage::Format_RGB32);
        found = screen.isNull() ? std::nullopt : findPicture(screen, picture);
        return found.has_value();
    });
    if (!seen)
        return std::nullopt;
    const QPoint origin = *found - bar->mapTo(m_editor, QPoint());
    const QMargins frame = m_editor->windowHandle()->frameMargins();
    return QRect(origin, m_editor->size()).marginsAdded(frame);
}

bool TestWindowButtons::press(Button button)
{
    const QString display = pointerDisplay();
    const std::optional<QRect> frame = frameOnScreen(display);
    if (!frame)
        return false;
    const QPoint at = buttonCentre(*frame, button);
    return runPointer(display, {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                "click", "1", "mousemove", "1023", "767"});
}

void TestWindowButtons::typeName()
{
    for (const Qt::Key key : {Qt::Key_H, Qt::Key_E, Qt::Key_R, Qt::Key_O})
        typeIntoActiveWindow(key);
    QTRY_COMPARE(box("txtName")->text(), QStringLiteral("hero"));
}

// Skips where no plain title bar of Qt's is on a screen the test can see.
#define NEEDS_QTS_TITLE_BAR()                                                                      \
    do {                                                                                           \
        if (!onWayland() || pointerDisplay().isEmpty() ||                                          \
            m_editor->windowHandle()->frameMargins().top() != PlainTitleBarHeight)                 \
            QSKIP("needs Qt's own title bar on a screen the test sees (weston or mutter with a "   \
                  "seat)");                                                                        \
    } while (false)

void TestWindowButtons::maximizeAndRestoreKeepTheEdit()
{
    NEEDS_QTS_TITLE_BAR();
    typeName();
    const QSize normal = m_editor->size();

    QVERIFY2(press(Button::Maximize), "the editor's window is not on the screen");
    QTRY_VERIFY(m_editor->windowState() & Qt::WindowMaximized);
    QVERIFY(waitForFrames(m_editor, 3));
    QCOMPARE(m_editor->frameGeometry().size(), m_editor->screen()->availableGeometry().size());
    QCOMPARE(box("txtName")->text(), QStringLiteral("hero"));

    QVERIFY2(press(Button::Maximize), "the maximized window is not on the screen");
    QTRY_COMPARE(m_editor->windowState(), Qt::WindowNoState);
    QVERIFY(waitForFrames(m_editor, 3));
    QTRY_COMPARE(m_editor->size(), normal);
    QCOMPARE(m_editor->maximumSize(), normal);
    QCOMPARE(box("txtName")->text(), QStringLiteral("hero"));
}

// A minimized window is the desktop's to give back (a task bar, say): the editor waits, its
// edit whole.
void TestWindowButtons::minimizeKeepsTheEdit()
{
    NEEDS_QTS_TITLE_BAR();
    typeName();
    QVERIFY2(press(Button::Minimize), "the editor's window is not on the screen");
    // Minimized: no longer on the screen, so the compositor asks for no more frames. Wayland
    // tells the program nothing else of it (the window is not minimized in Qt's eyes), so the
    // ticker rests on that alone.
    // A compositor may still show it now and then (mutter, as it moves the keyboard on): the
    // ticker may move then, and only then.
    auto *timer = m_editor->findChild<QTimer *>("tmrScroll");
    int ticksUnseen = 0;
    const QMetaObject::Connection counting = connect(timer, &QTimer::timeout, this, [&] {
        if (!m_editor->windowHandle()->isExposed())
            ++ticksUnseen;
    });
    QTRY_VERIFY(!m_editor->windowHandle()->isExposed());
    QVERIFY(!m_editor->isMinimized());
    QTRY_VERIFY(!timer->isActive() || m_editor->windowHandle()->isExposed());
    QTest::qWait(300);
    disconnect(counting);
    QCOMPARE(ticksUnseen, 0);
    QVERIFY(m_editor->isVisible());
    QCOMPARE(box("txtName")->text(), QStringLiteral("hero"));
}

KESTRUNE_TEST_MAIN(TestWindowButtons)
#include "tst_windowbuttons.moc"
