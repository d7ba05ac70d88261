// The name's bytes: any 10 stored bytes survive bytes -> text -> bytes; any text becomes exactly
// 10 bytes that read back, through Qt's own Latin-1 conversion, as the text's first ten
// characters ('?' for one beyond Latin-1) filled up with spaces.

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
    const QString first = text.left(Width);
    const QString expected = QString::fromLatin1(first.toLatin1()).leftJustified(Width, u' ');
    FUZZ_CHECK(QString::fromLatin1(bytes) == expected);
    return 0;
}
