#include "Process.h"

#include "Failures.h"
#include "FieldText.h"
#include "FileIo.h"
#include "Patch.h"
#include "StateFileNumber.h"

#include <QByteArray>
#include <algorithm>
#include <exception>
#include <optional>
#include <variant>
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

StateFileResult loadStateFile(const QString &path, EditorFields &fields, FileLayer &files)
{
    QByteArray span(FieldSpanEnd - FieldSpanStart, '\0');
    OpenedFile opened;
    {
        const StateFileNumber file(files, path, FileAccess::Read);
        if (file.failure())
            return loadFailure(path, file.failure());
        if (const FileError reason =
                readFully(files, file.handle(), span.data(), span.size(), FieldSpanStart))
            return loadFailure(path, reason);
        opened.identity = file.identity();
        opened.size = file.size();
        opened.shown = ShownBytes::from(span, FieldSpanStart);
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
    return StateFileResult::success(opened);
}

// The file's bytes from the first one the save writes or the window shows to the last. Read
// before the writes, for the check that the window's values still stand in the file and for
// putting back what went out when a write fails part-way; then what must stand there after them.
struct Region
{
    qint64 start = 0;
    QByteArray bytes;
};

// Writes the runs in order; when one fails, puts back what had gone out, as `original` held it.
std::optional<SaveFailure> writeRuns(const QString &path, FileLayer &files,
                                     const StateFileNumber &file, const std::vector<Run> &runs,
                                     const Region &original)
{
    for (std::size_t i = 0; i < runs.size(); ++i) {
        qint64 written = 0;
        const FileError reason = writeFully(files, file.handle(), runs[i].bytes.constData(),
                                            runs[i].bytes.size(), runs[i].offset, &written);
        if (!reason)
            continue;
        bool restored = true;
        for (std::size_t j = 0; j <= i; ++j) {
            const qint64 count = j < i ? runs[j].bytes.size() : written;
            qint64 putBack = 0;
            restored &= !writeFully(files, file.handle(),
                                    original.bytes.constData() + (runs[j].offset - original.start),
                                    count, runs[j].offset, &putBack);
        }
        restored = restored && !files.flush(file.handle());
        return saveFailure(path, reason, restored ? LeftAsItWas : PartlyChanged);
    }
    return std::nullopt;
}

// Puts the writes on the disk, and checks that the file still has its length.
std::optional<SaveFailure> flushToDisk(const QString &path, FileLayer &files,
                                       const StateFileNumber &file)
{
    if (const FileError error = files.flush(file.handle()))
        return saveFailure(path,
                           FileError(QStringLiteral("what was written could not be put on the "
                                                    "disk (%1)")
                                         .arg(error.reason()),
                                     error.nextStep()),
                           PartlyChanged);
    if (const FileError reason = lengthChange(files, file.handle(), file.size()))
        return saveFailure(path, reason, MayBeDamaged);
    return std::nullopt;
}

// Another program may have rewritten the file between two writes, or shortened it and had it
// stretched back by the next one: what stands there now must be what the save wrote, and what
// was there before in between.
std::optional<SaveFailure> checkWhatStands(const QString &path, FileLayer &files,
                                           const StateFileNumber &file, const Region &expected)
{
    QByteArray after(expected.bytes.size(), '\0');
    if (const FileError reason =
            readFully(files, file.handle(), after.data(), after.size(), expected.start))
        return saveFailure(path,
                           FileError(QStringLiteral("what was written could not be read back (%1)")
                                         .arg(reason.reason())),
                           MayBeDamaged);
    if (after == expected.bytes)
        return std::nullopt;
    qsizetype differing = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] != expected.bytes[i]) {
            ++differing;
            first = first < 0 ? i : first;
        }
    }
    return saveFailure(path,
                       FileError(QStringLiteral("another program changed the file while it was "
                                                "being saved (%1 of the %2 read back differ from "
                                                "what was written, the first at offset %3)")
                                     .arg(differing)
                                     .arg(byteCount(after.size()))
                                     .arg(expected.start + first)),
                       MayHoldAMix);
}

// Its start, which the save never writes, must be as it was at the open: a file emptied and
// stretched back meanwhile may read back as written where the save wrote (zeros in unused
// inventory slots, say) and yet have lost everything else.
std::optional<SaveFailure> checkStart(const QString &path, FileLayer &files,
                                      const StateFileNumber &file)
{
    QByteArray start(file.start().size(), '\0');
    if (const FileError reason = readFully(files, file.handle(), start.data(), start.size(), 0))
        return saveFailure(
            path,
            FileError(QStringLiteral("its start could not be read back (%1)").arg(reason.reason())),
            MayBeDamaged);
    if (start != file.start())
        return saveFailure(path,
                           FileError(QStringLiteral("another program changed the file while it "
                                                    "was being saved (its first %1 are no longer "
                                                    "what they were)")
                                         .arg(byteCount(start.size()))),
                           MayHoldAMix);
    return std::nullopt;
}

// The file must still be the one at the path: one moved away, replaced or deleted during the
// save took the changes with it.
std::optional<SaveFailure> checkStillAtPath(const QString &path, FileLayer &files,
                                            const StateFileNumber &file)
{
    FileStatus named;
    const FileError gone = files.pathStatus(path, &named);
    if (!gone && named.identity == file.identity())
        return std::nullopt;
    return saveFailure(path,
                       FileError(gone ? QStringLiteral("another program moved or deleted the file "
                                                       "while it was being saved (%1)")
                                            .arg(gone.reason())
                                      : QStringLiteral("another program put another file in its "
                                                       "place while it was being saved")),
                       WentElsewhere);
}

// The save's steps, to what the file then holds or why not. `writing` turns true just before
// the first write, for a failure thrown from within to say what became of the file.
std::variant<OpenedFile, SaveFailure> saveStateFile(const QString &path, EditorFields &fields,
                                                    FileLayer &files,
                                                    const std::optional<OpenedFile> &opened,
                                                    bool &writing)
{
    Patch patch;
    if (const std::optional<QString> reason = buildPatch(fields, patch))
        return saveFailure(path, FileError(*reason, UnstorableValueNextStep), NothingWritten);
    const std::vector<Run> runs = patch.runs();
    if (opened && !opened->unknownBecause.isEmpty())
        return saveFailure(path, FileError(*changeSinceOpen(*opened, opened->size, opened->shown)),
                           NothingWrittenOpenAgain);

    const StateFileNumber file(files, path, FileAccess::ReadWrite,
                               opened ? std::optional(opened->identity) : std::nullopt);
    if (file.failure())
        return saveFailure(path, file.failure(),
                           file.elsewhere() ? NothingWrittenOpenAgain : NothingWritten);

    // Another program (an emulator saving the same slot again) may write the file at any
    // moment: values it wrote after the check below would be overwritten with the older ones
    // the window was given. Where the system can, no other program changes the file from here
    // until it is closed, the checks after the write included: what the check reads is what
    // the write lands on, and another program's save waits (or, on Windows, fails whole) for
    // these few calls. Elsewhere the check read is followed directly by the writes.
    const bool alone = files.keepOthersOut(file.handle());
    // A file another program is shortening or stretching is not written: the write would
    // stretch it back with zeros, or land among that program's writes.
    if (const FileError reason = lengthChange(files, file.handle(), file.size()))
        return saveFailure(path, reason, NothingWritten);

    // One read serves the check and the put-back: the runs hold every field the window shows.
    const qint64 start = std::min(runs.front().offset, FieldSpanStart);
    const qint64 end = std::max(runs.back().end(), FieldSpanEnd);
    Region original{start, QByteArray(end - start, '\0')};
    if (const FileError reason =
            readFully(files, file.handle(), original.bytes.data(), original.bytes.size(), start))
        return saveFailure(path, reason, NothingWritten);
    if (opened) {
        if (const std::optional<QString> reason =
                changeSinceOpen(*opened, file.size(), ShownBytes::from(original.bytes, start)))
            return saveFailure(path, FileError(*reason), NothingWrittenOpenAgain);
    }

    // Other programs are kept out until the file is closed, unless the system ends that first:
    // it does when the editor has not let go within the lease-break time (stopped by a debugger,
    // a frozen session) after another program asked, and lets that program in. What the check
    // read found may then no longer stand in the file, and the writes would put older values
    // over the other program's newer ones.
    if (alone && !files.stillKeepsOthersOut(file.handle()))
        return saveFailure(path, KeptOutNoLonger, NothingWrittenOpenAgain);

    Region expected = original;
    for (const Run &run : runs)
        expected.bytes.replace(run.offset - start, run.bytes.size(), run.bytes);

    // Alone in the file, the save writes from the first byte it changes to the last in one
    // write, those between as the check read found them. Beside another program it writes only
    // its own bytes, one run after another: a byte between them that the other program has just
    // written is left as that program wrote it.
    const qint64 first = runs.front().offset;
    const std::vector<Run> writes =
        alone ? std::vector<Run>{Run{first,
                                     expected.bytes.mid(first - start, runs.back().end() - first)}}
              : runs;
    writing = true;
    if (std::optional<SaveFailure> failure = writeRuns(path, files, file, writes, original))
        return *failure;
    if (std::optional<SaveFailure> failure = flushToDisk(path, files, file))
        return *failure;
    if (std::optional<SaveFailure> failure = checkWhatStands(path, files, file, expected))
        return *failure;
    if (std::optional<SaveFailure> failure = checkStart(path, files, file))
        return *failure;
    if (std::optional<SaveFailure> failure = checkStillAtPath(path, files, file))
        return *failure;
    // Ended after the look before the writes, it may have let another program write first; the
    // read-back cannot tell such a write from the save's own, which went over it.
    if (alone && !files.stillKeepsOthersOut(file.handle()))
        return saveFailure(path, KeptOutNoLongerDuringTheSave, MayHoldAMix);
    // Closing cannot lose data that the flush has already put on the disk.
    return OpenedFile{file.identity(), file.size(), ShownBytes::from(expected.bytes, start)};
}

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
