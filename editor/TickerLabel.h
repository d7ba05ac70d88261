#pragma once

// The ticker's caption: a label that draws its text once into a picture and from then on only
// copies that picture. It fills its own background with the strip's colour, so Qt moves it by
// shifting the pixels already on screen and draws no more than the slice that comes into view:
// a tick costs a few columns of pixels, not a new layout of the text and of the strip under it.
// Its text is set once, when it is made.

#include <QLabel>
#include <QPixmap>

class TickerLabel : public QLabel
{
public:
    TickerLabel(const QString &text, QWidget *strip);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QPixmap &picture();

    QPixmap m_picture;
};
