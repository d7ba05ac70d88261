#include "EditorIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QImage drawEditorIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 54.0, size / 54.0);

    // The cartridge: a slate body with a notch along its top edge.
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 3, 44, 48), 5, 5);
    QPainterPath notch;
    notch.addRect(QRectF(17, 0, 20, 7));
    QLinearGradient slate(0, 3, 0, 51);
    slate.setColorAt(0, QColor(72, 86, 120));
    slate.setColorAt(1, QColor(34, 40, 64));
    painter.setPen(QPen(QColor(18, 22, 36), 1.5));
    painter.setBrush(slate);
    painter.drawPath(body.subtracted(notch));

    // The label with a golden K.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(238, 232, 210));
    painter.drawRoundedRect(QRectF(11, 11, 32, 26), 3, 3);
    // The K is drawn as strokes, so that the icon needs no font.
    painter.setPen(QPen(QColor(196, 140, 20), 4.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLine(QPointF(21, 15), QPointF(21, 33));
    QPainterPath arms;
    arms.moveTo(34, 15);
    arms.lineTo(23, 24.5);
    arms.lineTo(34, 33);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arms);

    // The ticker line: green on black, as along the bottom of the window.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(11, 41, 32, 6));
    painter.setBrush(QColor(0, 192, 0));
    for (int x = 13; x < 41; x += 5)
        painter.drawRect(QRectF(x, 43, 3, 2));
    return image;
}

QIcon editorIcon()
{
    return QIcon(QPixmap::fromImage(drawEditorIcon()));
}
