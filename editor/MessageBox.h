#pragma once

// The box that tells the user a load or save failed: plain text, whatever a file's name holds,
// with places to break long names so that nothing runs past its edge.

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace kestrune {

// The longest stretch of a message shown without a place to break the line. A path wraps at
// its separators anyway; a single file or folder name longer than this is broken inside.
inline constexpr qsizetype LongestUnbrokenRun = 40;

// The message with an invisible place to break (a zero-width space) put into every stretch
// longer than LongestUnbrokenRun characters that has none, only ever between two whole
// characters as the reader sees them: never inside a surrogate pair or a combining sequence.
QString withLineBreaks(const QString &message);

// The longest message the box shows whole; a longer one shows its start and end, and the whole
// in the box's details.
inline constexpr qsizetype LongestShownMessage = 600;

// The warning box for `message`, owned by `parent`, shown as plain text.
std::unique_ptr<QMessageBox> createMessageBox(QWidget *parent, const QString &message);

} // namespace kestrune
