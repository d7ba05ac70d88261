// The numeric change rule, for every numeric field's limit, on texts made of digits, signs,
// points, exponents and blanks. The oracle is a plain decimal parser of its own: a text that is
// a number at or under the limit stands as typed, anything else becomes the limit, and running
// the rule again changes nothing.

#include "EntryRules.h"
#include "FieldTable.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Blanks, an optional sign, digits with at most one point (at least one digit in all), an
// optional exponent of e or E, a sign and digits, blanks. Its value by strtod, which underflows
// to zero; one that overflows to infinity counts as no number, as in the editor.
std::optional<double> plainDecimal(const std::string &text)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    const std::size_t end = i;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return std::nullopt;
    const double value = std::strtod(text.substr(start, end - start).c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The rule reads numbers in the user's locale; this run is a user of the C locale.
    qputenv("LC_ALL", "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static constexpr char Alphabet[] = "0123456789012345.+-eE x";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += Alphabet[data[i] % (sizeof Alphabet - 1)];
    const QString typed = QString::fromLatin1(text);
    const std::optional<double> number = plainDecimal(text);

    for (const kestrune::EditableField &field : kestrune::EditableFields) {
        if (!field.isNumeric())
            continue;
        const int limit = field.valueLimit;
        const QString shown = kestrune::valueLimitReplacement(typed, limit).value_or(typed);
        const bool stands = number && *number <= limit;
        FUZZ_CHECK(shown == (stands ? typed : QString::number(limit)));
        FUZZ_CHECK(!kestrune::valueLimitReplacement(shown, limit));
    }
    return 0;
}
