// The yardstick for the editor's idle cost: a bare Qt window of the editor's size holding nothing
// but a ticker as plainly made as Qt allows, a label on a black strip moved by a timer, where the
// editor has its own, at its pace (25 twips every 50 ms over a strip 5175 twips wide), in the
// same fixed-width face.

#include "Ticker.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace {

int pixels(float twips)
{
    return static_cast<int>(std::lround(twips / 15));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare ticker"));
    window.setFixedSize(pixels(5205), pixels(3180));
    QWidget strip(&window);
    QPalette palette = strip.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 192, 0));
    strip.setPalette(palette);
    strip.setAutoFillBackground(true);
    strip.setGeometry(0, pixels(2880), pixels(5175), pixels(255));

    QLabel caption(QStringLiteral("Edit your Kestrune hero: name, HP, level"), &strip);
    caption.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    caption.resize(pixels(3840), pixels(225));

    TickerPosition position;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        position.advance();
        caption.move(pixels(position.left), 0);
    });
    timer.start();
    window.show();
    return app.exec();
}
