// The floor under any ticker: a bare Qt window of the editor's size that asks for a frame at the
// ticker's pace (every 50 ms) and draws a single pixel in it. What it costs is what each frame
// costs the platform's client (the wake-ups, the buffer handed to the display and its answer),
// with next to nothing drawn: no ticker that moves every 50 ms can cost less.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class OnePixel final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        m_lit = !m_lit;
        QPainter(this).fillRect(0, 0, 1, 1, m_lit ? Qt::green : Qt::black);
    }

private:
    bool m_lit = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    OnePixel window;
    window.setWindowTitle(QStringLiteral("Frame floor"));
    window.setFixedSize(347, 212); // the editor's client area at a scale of 1 (5205 x 3180 twips)
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&window] { window.update(0, 0, 1, 1); });
    timer.start();
    window.show();
    return app.exec();
}
