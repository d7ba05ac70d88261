#pragma once

// The save state at a path, opened only once it is known to be one.

#include "FieldTable.h"
#include "FileLayer.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrune {

// The bytes at the file's start that the open reads: enough for the signature of every
// compressed format it refuses, and compared again after a save, so that a file another program
// emptied and stretched back to its length during the save is noticed whatever the bytes the
// save wrote read back as.
inline constexpr qint64 StartLength = 64;
static_assert(StartLength <= FieldSpanStart, "the save must not write into the start it compares");

// The save state at `path`, open for as long as this lives. What cannot be a save state is
// refused before it is opened, since opening a pipe or a device can have effects of its own (a
// program blocked writing into a pipe would be released); the open file is then checked to be
// the same file that was looked at, still a regular file, long enough, and not compressed.
class StateFileNumber
{
public:
    StateFileNumber(FileLayer &files, const QString &path, FileAccess access,
                    std::optional<FileIdentity> expected = std::nullopt);
    ~StateFileNumber()
    {
        if (m_file)
            m_files.close(*m_file);
    }
    StateFileNumber(const StateFileNumber &) = delete;
    StateFileNumber &operator=(const StateFileNumber &) = delete;

    // Why the file could not be opened as a save state; null once it is open.
    const FileError &failure() const { return m_failure; }
    // True when the path no longer names the file that was expected.
    bool elsewhere() const { return m_elsewhere; }
    FileLayer::Handle handle() const { return *m_file; }
    // The length the file had when it was opened, and which file it is.
    qint64 size() const { return m_size; }
    const FileIdentity &identity() const { return m_identity; }
    // The bytes the file started with when it was opened.
    const QByteArray &start() const { return m_start; }

private:
    FileLayer &m_files;
    std::optional<FileLayer::Handle> m_file;
    qint64 m_size = 0;
    FileIdentity m_identity;
    QByteArray m_start;
    FileError m_failure;
    bool m_elsewhere = false;
};

} // namespace kestrune
