#include "EntryRules.h"

#include "FieldText.h"

namespace kestrune {

qint16 filterNameKey(qint16 keyAscii)
{
    // Each test sees the code as the one before left it.
    if (keyAscii >= 91 && keyAscii <= 96) // [ \ ] ^ _ `
        keyAscii = 0;
    if (keyAscii >= 58 && keyAscii <= 64) // : ; < = > ? @
        keyAscii = 0;
    if (keyAscii >= 9 && keyAscii <= 47) // tab, line breaks, escape, space, punctuation up to /
        keyAscii = 0;
    if (keyAscii < 8)
        keyAscii = 0;
    if (keyAscii > 122)
        keyAscii = 0;
    return keyAscii;
}

std::optional<QString> valueLimitReplacement(const QString &text, int limit)
{
    const std::optional<double> number = readNumber(text);
    if (number && *number <= limit)
        return std::nullopt;
    return QString::number(limit);
}

} // namespace kestrune
