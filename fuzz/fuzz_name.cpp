// The name's bytes: any 10 stored bytes survive bytes -> text -> bytes; any text becomes
// exactly 10 bytes, one per character, a character beyond Latin-1 as '?', spaces after it.

#include "FieldText.h"
#include "FuzzSupport.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr int Width = 10;
    if (size >= Width) {
        const QByteArray stored(reinterpret_cast<const char *>(data), Width);
        const QString name = kestrune::bytesToName(stored);
        FUZZ_CHECK(name.size() == Width);
        FUZZ_CHECK(kestrune::nameToBytes(name, Width) == stored);
    }

    const QString text = textFrom(data, size);
    const QByteArray bytes = kestrune::nameToBytes(text, Width);
    FUZZ_CHECK(bytes.size() == Width);
    for (int i = 0; i < Width; ++i) {
        const char16_t c = i < text.size() ? text.at(i).unicode() : u' ';
        FUZZ_CHECK(static_cast<quint8>(bytes[i]) == (c <= 0xFF ? c : u'?'));
    }
    return 0;
}
