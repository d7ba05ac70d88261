/*
 * Builds both pictures by painting, so the program needs no image files. drawAboutPicture paints
 * stars, a vane and its barbs, then the quill, each over the last. aboutIcon calls it once per
 * icon, scales the result into a circle and rings it in green.
 */
#include "AboutArt.h"

#include <QPainter>
#include <QPainterPath>

QImage drawAboutPicture()
{
    // A new QImage's pixels are uninitialised, so the fill is needed before any drawing.
    QImage image(20, 31, QImage::Format_RGB32);
    image.fill(QColor(8, 10, 32));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A few stars.
    painter.setPen(QColor(220, 220, 160));
    for (const QPoint star : {QPoint(3, 3), QPoint(16, 5), QPoint(2, 20), QPoint(17, 26)})
        painter.drawPoint(star);

    // The feather: a rust-brown vane along a pale quill, leaning to the right.
    QPainterPath vane;
    vane.moveTo(14, 2);
    // The two curves run from (14,2) down to (7,26) and back again, which closes a leaf shape.
    vane.cubicTo(20, 9, 15, 21, 7, 26);
    vane.cubicTo(4, 18, 7, 8, 14, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(176, 92, 40));
    painter.drawPath(vane);
    painter.setPen(QPen(QColor(60, 30, 12), 1));
    // Barbs at y = 8, 12, 16 and 20; at y = 12 one runs from (9.2, 14) up to (13.67, 11).
    for (int y = 8; y < 24; y += 4)
        painter.drawLine(QPointF(10 - (y - 8) / 5.0, y + 2), QPointF(15 - (y - 8) / 3.0, y - 1));
    painter.setPen(QPen(QColor(240, 228, 200), 1.2));
    painter.drawLine(QPointF(13.5, 3), QPointF(5, 29));
    return image;
}

QIcon aboutIcon()
{
    // An alpha format with a transparent fill keeps the corners outside the disc see-through.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QRectF(2, 2, 28, 28));
    painter.setClipPath(disc);
    // The 20 x 31 picture is squeezed into 28 x 28, so its height is compressed.
    painter.drawImage(QRectF(2, 2, 28, 28), drawAboutPicture());
    // The pen is centred on the path, so the ring is stroked unclipped; otherwise its outer half
    // would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 192, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(disc);
    return QIcon(QPixmap::fromImage(image));
}
