#pragma once

// The rules that keep the editor's fields within their limits while they change.

#include <QString>
#include <optional>

namespace kestrune {

// The name box's key filter: the code of a character typed into it, or 0 when the keystroke is
// to be discarded. What passes is Backspace, 0-9, A-Z and a-z.
qint16 filterNameKey(qint16 keyAscii);

// The numeric change rule, run after every change of a numeric box's text: the text the box must
// take instead, or nothing when the text may stand. A text that holds no number, or a number
// above the box's limit, becomes the limit; anything else stays exactly as it is.
std::optional<QString> valueLimitReplacement(const QString &text, int limit);

} // namespace kestrune
