// Number reading and rounding to a byte: never crashes; a text that converts gives exactly the
// half-to-even rounding of the number it reads; only 0-255 come out.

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QLocale locale = localeFor(data[0]);
    const QString text = textFrom(data + 1, size - 1);

    const std::optional<double> number = kestrune::readNumber(text, locale);
    const std::optional<quint8> byte = kestrune::numberTextToByte(text, locale);
    if (!number) {
        FUZZ_CHECK(!byte);
        return 0;
    }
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
