// The yardstick for the editor's idle cost: a bare Qt window holding nothing but a ticker as
// plainly made as Qt allows, a label on a black strip moved by a timer, at the editor's pace and
// size (25 twips every 50 ms over a strip 5175 twips wide), in the same fixed-width face.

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
    QWidget strip;
    strip.setWindowTitle(QStringLiteral("Bare ticker"));
    QPalette palette = strip.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 192, 0));
    strip.setPalette(palette);
    strip.setAutoFillBackground(true);
    strip.setFixedSize(pixels(5175), pixels(255));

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
    strip.show();
    return app.exec();
}
