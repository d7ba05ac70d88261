#pragma once

// Loading a save state into the editor's fields and writing them back, in place.

#include "FieldTable.h"
#include "FileLayer.h"
#include "OpenedFile.h"

#include <QString>
#include <optional>
#include <utility>

namespace kestrune {

// The sixteen values the editor window holds and the load and the save exchange with the file:
// the name and seven numeric texts, and the eight check marks. The window implements it; the
// load and the save reach the window's controls only through it.
class EditorFields
{
public:
    virtual ~EditorFields() = default;

    virtual QString fieldText(FieldId id) const = 0;
    // An ordinary change of the field's text: the editor's entry rules run on it at once.
    virtual void setFieldText(FieldId id, const QString &text) = 0;
    virtual bool isChecked(Fill fill) const = 0;

    // True when a load or save of a real path starts, false when it ends, on every path out.
    // The window shows the busy pointer in between.
    virtual void setBusy(bool busy) { Q_UNUSED(busy); }
};

// What a load or save came to: success, or a message for the user saying what failed, on which
// file, and what became of the file and the fields; and what the editor knows of the file
// afterwards.
class StateFileResult
{
public:
    static StateFileResult success(std::optional<OpenedFile> file = std::nullopt)
    {
        return StateFileResult(QString(), std::move(file));
    }
    static StateFileResult failure(const QString &message,
                                   std::optional<OpenedFile> file = std::nullopt)
    {
        return StateFileResult(message, std::move(file));
    }

    bool ok() const { return m_message.isNull(); }
    const QString &message() const { return m_message; }
    // After a load that succeeded, the file it read, for the save to write into that file only
    // and only while it holds what was read. After a save, what the editor now knows of the
    // file: what it wrote, or, where the save failed, what it knew before, no longer known once
    // the save may have left part of its bytes in the file.
    const std::optional<OpenedFile> &file() const { return m_file; }

private:
    StateFileResult(const QString &message, std::optional<OpenedFile> file)
        : m_message(message), m_file(std::move(file))
    {}
    QString m_message;
    std::optional<OpenedFile> m_file;
};

// Reads the name and the seven numeric fields of the save state at `path` and sets the fields'
// texts, in table order. Reads every byte it needs before it sets the first field, so a file
// that cannot be read, or is too short, leaves every field as it was. An empty path does nothing.
StateFileResult LoadStateFile(const QString &path, EditorFields &fields,
                              FileLayer &files = FileLayer::system());

// Writes the fields, the two fixed inventory slots and the fills of the checked boxes into the
// save state at `path`, in place, changing no other byte. Converts every numeric text before it
// opens the file, and refuses a file that is missing, not a regular file or too short: it never
// creates, extends or truncates one. Given the file that was opened, it refuses a path that no
// longer names that file, and a file whose length or name and seven values are no longer what
// was read from it (or last written to it), before it writes anything. Where the system can, it
// keeps other programs from changing the file from before that check until the file is closed.
// The data reaches the disk, and is read back and found as written in a file still at `path`,
// before it reports success.
// An empty path does nothing.
StateFileResult SaveStateFile(const QString &path, EditorFields &fields,
                              FileLayer &files = FileLayer::system(),
                              std::optional<OpenedFile> opened = std::nullopt);

} // namespace kestrune
