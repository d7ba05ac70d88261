// The numeric change rule, for every numeric field's limit: afterwards the text is the limit in
// decimal or reads as a finite number not above it, and running the rule again changes nothing.

#include "EntryRules.h"
#include "FieldTable.h"
#include "FieldText.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = textFrom(data, size);
    for (const kestrune::EditableField &field : kestrune::EditableFields) {
        if (!field.isNumeric())
            continue;
        const int limit = field.valueLimit;
        const QString shown = kestrune::valueLimitReplacement(text, limit).value_or(text);
        if (shown != QString::number(limit)) {
            FUZZ_CHECK(shown == text);
            const std::optional<double> number = kestrune::readNumber(shown);
            FUZZ_CHECK(number && std::isfinite(*number) && *number <= limit);
        }
        FUZZ_CHECK(!kestrune::valueLimitReplacement(shown, limit));
    }
    return 0;
}
