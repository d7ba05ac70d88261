// The load and the save as the window calls them: the busy pointer meanwhile, and every failure,
// thrown ones included, turned into a message for the user. Their steps are in Load.cpp and
// Save.cpp.

#include "Process.h"

#include "Failures.h"
#include "Load.h"
#include "Save.h"

#include <exception>
#include <optional>
#include <variant>

namespace kestrune {

namespace {

// Shows the busy pointer for as long as it lives.
class BusyScope
{
public:
    explicit BusyScope(EditorFields &fields) : m_fields(fields) { m_fields.setBusy(true); }
    ~BusyScope() { m_fields.setBusy(false); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    EditorFields &m_fields;
};

} // namespace

StateFileResult LoadStateFile(const QString &path, EditorFields &fields, FileLayer &files)
{
    if (path.isEmpty())
        return StateFileResult::success();
    const BusyScope busy(fields);
    try {
        return loadStateFile(path, fields, files);
    } catch (const std::exception &error) {
        return loadFailure(path, thrownReason(error), QStringLiteral("The file was not changed."));
    }
}

StateFileResult SaveStateFile(const QString &path, EditorFields &fields, FileLayer &files,
                              std::optional<OpenedFile> opened)
{
    if (path.isEmpty())
        return StateFileResult::success();
    const BusyScope busy(fields);
    bool writing = false;
    SaveFailure failure;
    try {
        std::variant<OpenedFile, SaveFailure> saved =
            saveStateFile(path, fields, files, opened, writing);
        if (OpenedFile *written = std::get_if<OpenedFile>(&saved))
            return StateFileResult::success(std::move(*written));
        failure = std::get<SaveFailure>(std::move(saved));
    } catch (const std::exception &error) {
        failure = saveFailure(path, thrownReason(error), writing ? PartlyChanged : NothingWritten);
    }
    // After a save that may have left part of its bytes in the file, what the file holds is not
    // known: the next save is refused until the file is opened again.
    if (opened && !failure.unchanged) {
        Q_ASSERT(!failure.afterwards.isEmpty());
        opened->unknownBecause = failure.afterwards;
    }
    return StateFileResult::failure(failure.message, std::move(opened));
}

} // namespace kestrune
