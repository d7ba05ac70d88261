#include "FieldText.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

std::optional<double> readNumber(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<quint8> numberTextToByte(const QString &text, const QLocale &locale)
{
    const std::optional<double> number = readNumber(text, locale);
    if (!number)
        return std::nullopt;
    // Ties go to the even neighbour in the default floating-point rounding mode.
    const double rounded = std::nearbyint(*number);
    if (rounded < 0.0 || rounded > 255.0)
        return std::nullopt;
    return static_cast<quint8>(rounded);
}

QString byteToNumberText(quint8 value)
{
    return QString::number(value);
}

QString bytesToName(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray nameToBytes(const QString &name, int width)
{
    QByteArray bytes(width, ' ');
    const int count = std::min<int>(width, name.size());
    for (int i = 0; i < count; ++i) {
        const char16_t c = name.at(i).unicode();
        bytes[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return bytes;
}

} // namespace kestrune
