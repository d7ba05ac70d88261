#include "Process.h"

#include "FieldText.h"
#include "FileIo.h"
#include "Patch.h"
#include "StateFileNumber.h"

#include <QByteArray>
#include <QDir>
#include <exception>
#include <optional>
#include <vector>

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

// A path as the user's system writes it (backslashes on Windows), for messages.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

StateFileResult loadFailure(const QString &path, const QString &reason)
{
    return StateFileResult::failure(
        QStringLiteral("Could not load \"%1\": %2. No field was changed.")
            .arg(shownPath(path), reason));
}

StateFileResult saveFailure(const QString &path, const QString &reason, const QString &outcome)
{
    return StateFileResult::failure(
        QStringLiteral("Could not save to \"%1\": %2. %3").arg(shownPath(path), reason, outcome));
}

const QString NothingWritten = QStringLiteral("Nothing was written.");

StateFileResult loadStateFile(const QString &path, EditorFields &fields, FileLayer &files)
{
    QByteArray span(FieldSpanEnd - FieldSpanStart, '\0');
    FileIdentity identity;
    {
        const StateFileNumber file(files, path, FileAccess::Read);
        if (!file.failure().isNull())
            return loadFailure(path, file.failure());
        if (const std::optional<QString> reason =
                readFully(files, file.handle(), span.data(), span.size(), FieldSpanStart))
            return loadFailure(path, *reason);
        identity = file.identity();
    }

    for (const EditableField &field : EditableFields) {
        const char *bytes = span.constData() + (field.offset - FieldSpanStart);
        if (field.isNumeric()) {
            const auto ByteBuffer = static_cast<quint8>(bytes[0]);
            fields.setFieldText(field.id, byteToNumberText(ByteBuffer));
        } else {
            const QString NameBuffer = bytesToName(QByteArrayView(bytes, field.width));
            fields.setFieldText(field.id, NameBuffer);
        }
    }
    return StateFileResult::success(identity);
}

// Puts back the bytes that a failed save had already written. True when all went back.
bool putBack(FileLayer &files, FileLayer::Handle file, const std::vector<Run> &runs,
             std::size_t failedRun, qint64 failedRunWritten, const QByteArray &original,
             qint64 originalStart)
{
    bool restored = true;
    for (std::size_t i = 0; i <= failedRun; ++i) {
        const qint64 count = i < failedRun ? runs[i].bytes.size() : failedRunWritten;
        qint64 written = 0;
        restored &=
            !writeFully(files, file, original.constData() + (runs[i].offset - originalStart), count,
                        runs[i].offset, &written);
    }
    return restored && !files.flush(file);
}

// What the file holds where the save writes, from the first byte it writes to the last: read
// before the writes, so that a write failing part-way can put back what went out before it, and
// compared with what stands there after them.
struct Region
{
    qint64 start = 0;
    QByteArray bytes;
};

const QString MayBeDamaged = QStringLiteral("The file may now be damaged.");
const QString MayHoldAMix = QStringLiteral("It may now hold a mix of both.");

// Writes every run, each after a look at the file's length; puts back what went out when a write
// fails.
std::optional<StateFileResult> writeRuns(const QString &path, FileLayer &files,
                                         const StateFileNumber &file, const std::vector<Run> &runs,
                                         const Region &original)
{
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A file another program is shortening or stretching is not repaired: that program's
        // writes and the put-back would overwrite each other.
        if (const std::optional<QString> reason = lengthChange(files, file.handle(), file.size()))
            return saveFailure(path, *reason, i == 0 ? NothingWritten : MayBeDamaged);
        qint64 written = 0;
        if (const std::optional<QString> reason =
                writeFully(files, file.handle(), runs[i].bytes.constData(), runs[i].bytes.size(),
                           runs[i].offset, &written)) {
            const bool restored =
                putBack(files, file.handle(), runs, i, written, original.bytes, original.start);
            return saveFailure(path, *reason,
                               restored ? QStringLiteral("The file was left as it was.")
                                        : QStringLiteral("The file may be partly changed."));
        }
    }
    return std::nullopt;
}

// Puts the writes on the disk, and checks that the file still has its length.
std::optional<StateFileResult> flushToDisk(const QString &path, FileLayer &files,
                                           const StateFileNumber &file)
{
    if (const FileError error = files.flush(file.handle()))
        return saveFailure(
            path,
            QStringLiteral("the data could not be flushed to the disk (%1)").arg(error.reason()),
            QStringLiteral("The file may be partly changed."));
    if (const std::optional<QString> reason = lengthChange(files, file.handle(), file.size()))
        return saveFailure(path, *reason, MayBeDamaged);
    return std::nullopt;
}

// Another program may have rewritten the file between two writes, or shortened it and had it
// stretched back by the next one: what stands there now must be what the save wrote, and what
// was there before in between.
std::optional<StateFileResult> checkWhatStands(const QString &path, FileLayer &files,
                                               const StateFileNumber &file,
                                               const std::vector<Run> &runs, const Region &original)
{
    QByteArray expected = original.bytes;
    for (const Run &run : runs)
        expected.replace(run.offset - original.start, run.bytes.size(), run.bytes);
    QByteArray after(expected.size(), '\0');
    if (const std::optional<QString> reason =
            readFully(files, file.handle(), after.data(), after.size(), original.start))
        return saveFailure(
            path, QStringLiteral("what was written could not be read back (%1)").arg(*reason),
            MayBeDamaged);
    if (after == expected)
        return std::nullopt;
    qsizetype differing = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] != expected[i]) {
            ++differing;
            first = first < 0 ? i : first;
        }
    }
    return saveFailure(path,
                       QStringLiteral("another program changed the file while it was being "
                                      "saved (%1 of the %2 read back differ from what was "
                                      "written, the first at offset %3)")
                           .arg(differing)
                           .arg(byteCount(after.size()))
                           .arg(original.start + first),
                       MayHoldAMix);
}

// Its start, which the save never writes, must be as it was at the open: a file emptied and
// stretched back meanwhile may read back as written where the save wrote (zeros in unused
// inventory slots, say) and yet have lost everything else.
std::optional<StateFileResult> checkStart(const QString &path, FileLayer &files,
                                          const StateFileNumber &file)
{
    QByteArray start(file.start().size(), '\0');
    if (const std::optional<QString> reason =
            readFully(files, file.handle(), start.data(), start.size(), 0))
        return saveFailure(path,
                           QStringLiteral("its start could not be read back (%1)").arg(*reason),
                           MayBeDamaged);
    if (start != file.start())
        return saveFailure(path,
                           QStringLiteral("another program changed the file while it was being "
                                          "saved (its first %1 are no longer what they were)")
                               .arg(byteCount(start.size())),
                           MayHoldAMix);
    return std::nullopt;
}

// The file must still be the one at the path: one moved away, replaced or deleted during the
// save took the changes with it.
std::optional<StateFileResult> checkStillAtPath(const QString &path, FileLayer &files,
                                                const StateFileNumber &file)
{
    FileStatus named;
    const FileError gone = files.pathStatus(path, &named);
    if (!gone && named.identity == file.identity())
        return std::nullopt;
    return saveFailure(path,
                       gone ? QStringLiteral("another program moved or deleted the file while it "
                                             "was being saved (%1)")
                                  .arg(gone.reason())
                            : QStringLiteral("another program put another file in its place "
                                             "while it was being saved"),
                       QStringLiteral("The changes went into the file that was opened, which is "
                                      "no longer at this path."));
}

StateFileResult saveStateFile(const QString &path, EditorFields &fields, FileLayer &files,
                              std::optional<FileIdentity> loaded)
{
    Patch patch;
    if (const std::optional<QString> reason = buildPatch(fields, patch))
        return saveFailure(path, *reason, NothingWritten);
    const std::vector<Run> runs = patch.runs();

    const StateFileNumber file(files, path, FileAccess::ReadWrite, loaded);
    if (!file.failure().isNull())
        return saveFailure(path, file.failure(), NothingWritten);

    Region original{runs.front().offset, QByteArray(runs.back().end() - runs.front().offset, '\0')};
    if (const std::optional<QString> reason = readFully(files, file.handle(), original.bytes.data(),
                                                        original.bytes.size(), original.start))
        return saveFailure(path, *reason, NothingWritten);

    if (std::optional<StateFileResult> failure = writeRuns(path, files, file, runs, original))
        return *failure;
    if (std::optional<StateFileResult> failure = flushToDisk(path, files, file))
        return *failure;
    if (std::optional<StateFileResult> failure = checkWhatStands(path, files, file, runs, original))
        return *failure;
    if (std::optional<StateFileResult> failure = checkStart(path, files, file))
        return *failure;
    if (std::optional<StateFileResult> failure = checkStillAtPath(path, files, file))
        return *failure;
    // Closing cannot lose data that the flush has already put on the disk.
    return StateFileResult::success();
}

// Turns anything thrown (in practice only running out of memory) into a failure for the user.
template <typename Operation>
StateFileResult guarded(const QString &path, const QString &verb, Operation operation)
{
    try {
        return operation();
    } catch (const std::exception &error) {
        return StateFileResult::failure(
            QStringLiteral("Could not %1 \"%2\": %3.")
                .arg(verb, shownPath(path), QString::fromLocal8Bit(error.what())));
    }
}

} // namespace

StateFileResult LoadStateFile(const QString &path, EditorFields &fields, FileLayer &files)
{
    if (path.isEmpty())
        return StateFileResult::success();
    const BusyScope busy(fields);
    return guarded(path, QStringLiteral("load"),
                   [&] { return loadStateFile(path, fields, files); });
}

StateFileResult SaveStateFile(const QString &path, EditorFields &fields, FileLayer &files,
                              std::optional<FileIdentity> loaded)
{
    if (path.isEmpty())
        return StateFileResult::success();
    const BusyScope busy(fields);
    return guarded(path, QStringLiteral("save to"),
                   [&] { return saveStateFile(path, fields, files, loaded); });
}

} // namespace kestrune
