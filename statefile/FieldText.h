#pragma once

// How the editor's texts and the save state's bytes turn into each other: numbers read in the
// user's locale and rounded to a byte, bytes written as plain decimals, and the hero's name
// carried one Latin-1 character per byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <optional>

namespace kestrune {

// The number a field's text holds, read in the given locale: blanks around it are ignored; a
// sign, a decimal fraction and an exponent are accepted. Only finite numbers count: "nan",
// "inf" and a text too large for a double are no numbers here; one too small for a double
// (1e-400) reads as 0.
std::optional<double> readNumber(const QString &text, const QLocale &locale = QLocale::system());

// The byte a numeric text stores: its number rounded to the nearest whole number, halves to the
// even neighbour (10.5 gives 10, 11.5 gives 12, -0.5 gives 0). Empty when the text holds no
// number or the result lies outside 0-255.
std::optional<quint8> numberTextToByte(const QString &text,
                                       const QLocale &locale = QLocale::system());

// A stored byte as the text a numeric field shows: plain decimal.
QString byteToNumberText(quint8 value);

// The stored name as text: byte 0xNN becomes character U+00NN, trailing spaces included.
QString bytesToName(QByteArrayView bytes);

// The name as the `width` bytes the file stores: cut after `width` characters or filled up with
// spaces; a character beyond Latin-1 is stored as '?'.
QByteArray nameToBytes(const QString &name, int width);

// Where a text may be cut without splitting what a reader takes for one character (a grapheme:
// a letter with its accents, a flag, an emoji sequence, a surrogate pair): `position` itself
// where a character starts there, else the start (`characterStartAt`) or the end
// (`characterEndAt`) of the character it falls in.
qsizetype characterStartAt(const QString &text, qsizetype position);
qsizetype characterEndAt(const QString &text, qsizetype position);

// Text from outside (a file's name, a pasted value) as a message shows it: set apart from the
// rest by a first-strong isolate (FSI ... PDI), so that right-to-left letters in it cannot move
// the words around it, and with every character that could reach past it shown visibly as
// [U+XXXX] instead: the directional controls (an override would otherwise reverse the rest of
// the message, and a PDI would close the isolate early), line and paragraph breaks (a paragraph
// ends every isolate) and the other control characters.
QString isolatedText(const QString &text);

// The first-strong isolate and the pop that closes it.
inline constexpr char16_t FirstStrongIsolate = 0x2068;
inline constexpr char16_t PopDirectionalIsolate = 0x2069;

} // namespace kestrune
