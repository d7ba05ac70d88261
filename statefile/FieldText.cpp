#include "FieldText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// True when `c` is a digit the locale's conversion reads: one of 0-9, or of the locale's own ten
// digits. Other scripts' digits (an Arabic-Indic four in an English locale) are no digits there.
bool isLocaleDigit(QChar c, const QLocale &locale)
{
    if (c >= u'0' && c <= u'9')
        return true;
    const QString zero = locale.zeroDigit();
    return zero.size() == 1 && c.unicode() >= zero.at(0).unicode() &&
           c.unicode() <= zero.at(0).unicode() + 9;
}

// `text` with each digit made a zero of the same script: the same grammar, and the value 0.
QString withDigitsZeroed(QString text, const QLocale &locale)
{
    for (QChar &c : text) {
        if (c >= u'0' && c <= u'9')
            c = u'0';
        else if (isLocaleDigit(c, locale))
            c = locale.zeroDigit().at(0);
    }
    return text;
}

// True when `text` is a plain decimal: it reads as 0 once each of its digits is a zero.
bool isPlainDecimal(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double zero = locale.toDouble(withDigitsZeroed(text, locale), &ok);
    return ok && zero == 0.0;
}

// True when `text`, which the locale's conversion refused with `converted` as its result, is a
// number too close to zero for a double (1e-400, or 0.000...1 with 400 zeros). The conversion
// refuses those as it refuses a text that is no number, but gives 0 for them where an overflow
// gives infinity; the text itself must still read as a number. With an exponent: a decimal part
// with a digit (too large or too small for a double on its own is fine: 1e400 followed by e-900,
// or 0.000...1 with 400 zeros followed by e0), the locale's exponent sign, an optional sign and
// digits. Without one: a plain decimal.
bool underflows(const QString &text, const QLocale &locale, double converted)
{
    if (converted != 0.0)
        return false;
    const qsizetype e = text.indexOf(locale.exponential(), 0, Qt::CaseInsensitive);
    if (e < 0)
        return isPlainDecimal(text, locale);
    if (e == 0)
        return false;
    const QString mantissa = text.left(e);
    QString exponent = text.mid(e + locale.exponential().size());
    if (mantissa.back().isSpace() || std::none_of(mantissa.begin(), mantissa.end(), [&](QChar c) {
            return isLocaleDigit(c, locale);
        }))
        return false;
    bool ok = false;
    const double value = locale.toDouble(mantissa, &ok);
    if (!ok && !std::isinf(value) && !(value == 0.0 && isPlainDecimal(mantissa, locale)))
        return false;
    for (const QString &sign : {locale.negativeSign(), locale.positiveSign()}) {
        if (exponent.startsWith(sign)) {
            exponent.remove(0, sign.size());
            break;
        }
    }
    return !exponent.isEmpty() && std::all_of(exponent.begin(), exponent.end(),
                                              [&](QChar c) { return isLocaleDigit(c, locale); });
}

// The text without the zeros in front of its first digit that change nothing ("-0007" reads as
// "-7", "000.5" as "0.5"). The box without a character limit may hold megabytes of them, which
// the conversion would otherwise walk through on every change.
QString withoutLeadingZeros(const QString &text, const QLocale &locale)
{
    const QString zero = locale.zeroDigit();
    if (zero.size() != 1)
        return text;
    qsizetype start = 0;
    for (const QString &sign : {locale.negativeSign(), locale.positiveSign()}) {
        if (!sign.isEmpty() && text.startsWith(sign)) {
            start = sign.size();
            break;
        }
    }
    qsizetype end = start;
    while (end < text.size() && text.at(end) == zero.at(0))
        ++end;
    // Keep one zero unless a digit follows the run.
    if (end == text.size() || !text.at(end).isDigit())
        --end;
    if (end - start < 1)
        return text;
    return text.left(start) + text.mid(end);
}

} // namespace

std::optional<double> readNumber(const QString &text, const QLocale &locale)
{
    const QString trimmed = withoutLeadingZeros(text.trimmed(), locale);
    bool ok = false;
    const double value = locale.toDouble(trimmed, &ok);
    if (ok && std::isfinite(value))
        return value;
    // Too small for a double is still a number: the nearest one a double holds is 0.
    if (!ok && underflows(trimmed, locale, value))
        return 0.0;
    return std::nullopt;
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

qsizetype characterStartAt(const QString &text, qsizetype position)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(position);
    return characters.isAtBoundary() ? position : characters.toPreviousBoundary();
}

qsizetype characterEndAt(const QString &text, qsizetype position)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(position);
    return characters.isAtBoundary() ? position : characters.toNextBoundary();
}

namespace {

// A character that could reorder, end or hide what follows it in a message.
bool reachesPast(char32_t c)
{
    switch (c) {
    case 0x061C: // arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    return (c >= 0x202A && c <= 0x202E) || // embeddings, overrides and their pop
           (c >= 0x2066 && c <= 0x2069) || // isolates and their pop
           QChar::category(c) == QChar::Other_Control;
}

} // namespace

QString isolatedText(const QString &text)
{
    QString shown{QChar(FirstStrongIsolate)};
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (reachesPast(c))
            shown +=
                QStringLiteral("[U+%1]").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown + QChar(PopDirectionalIsolate);
}

} // namespace kestrune
