// Number reading and rounding to a byte: never crashes; a text that converts gives exactly the
// half-to-even rounding of the number it reads; only 0-255 come out; a text holding a digit of
// another script (which none of the fuzzed locales reads) is no number.

#include "FieldText.h"
#include "FuzzSupport.h"

#include <cmath>

namespace {

// Rounds to the nearest whole number, a tie to the even neighbour, without the floating-point
// environment's help.
double roundHalfToEven(double x)
{
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Some of the text's digits turned into the same digits of other scripts (Arabic-Indic,
// Devanagari, fullwidth), as a paste from another program may bring them.
QString withDigitsOfOtherScripts(QString text, std::uint8_t choice)
{
    static constexpr char16_t zeros[]{u'0', 0x0660, 0x0966, 0xFF10};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9' && ((choice >> (i % 8)) & 1))
            text[i] = QChar(char16_t(zeros[(choice + i) % 4] + (c.unicode() - u'0')));
    }
    return text;
}

bool holdsForeignDigit(const QString &text)
{
    for (const QChar c : text) {
        if (c.isDigit() && !(c >= u'0' && c <= u'9'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QLocale locale = localeFor(data[0]);
    const QString text = withDigitsOfOtherScripts(textFrom(data + 2, size - 2), data[1]);

    const std::optional<double> number = kestrune::readNumber(text, locale);
    const std::optional<quint8> byte = kestrune::numberTextToByte(text, locale);
    if (!number) {
        FUZZ_CHECK(!byte);
        return 0;
    }
    FUZZ_CHECK(!holdsForeignDigit(text));
    FUZZ_CHECK(std::isfinite(*number));
    const double rounded = roundHalfToEven(*number);
    if (rounded >= 0 && rounded <= 255) {
        FUZZ_CHECK(byte);
        FUZZ_CHECK(*byte == rounded);
    } else {
        FUZZ_CHECK(!byte);
    }
    return 0;
}
