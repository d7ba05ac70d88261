#include "Process.h"

#include "FieldText.h"
#include "FileIo.h"
#include "Patch.h"
#include "StateFileNumber.h"

#include <QByteArray>
#include <QDir>
#include <algorithm>
#include <exception>
#include <new>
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

// A path as the user's system writes it (backslashes on Windows), set apart from the message
// around it: whatever the name holds, it cannot reorder or hide the rest.
QString shownPath(const QString &path)
{
    return isolatedText(QDir::toNativeSeparators(path));
}

// What to do about a file that could not be read, where its cause calls for nothing of its own.
const QString CheckAndOpenAgain =
    QStringLiteral("Check that it is the save state you meant, and open it again.");

// `outcome` says what became of the window's fields, or of the file where they may have
// changed.
StateFileResult loadFailure(const QString &path, const FileError &reason,
                            const QString &outcome = QStringLiteral("No field was changed."))
{
    return StateFileResult::failure(
        QStringLiteral("Could not load \"%1\": %2. %3 %4")
            .arg(shownPath(path), reason.reason(), outcome,
                 reason.nextStep().isEmpty() ? CheckAndOpenAgain : reason.nextStep()));
}

// What became of the file when a save failed, as its message says it, and what the user can do
// then; whether the file is known to hold what it held before the save, and where it is not,
// why, as the next save says it.
struct Outcome
{
    QString text;
    QString nextStep;
    bool unchanged;
    QString afterwards;
};

// The system ended the editor's hold on the file (a lease the editor did not let go of within
// the lease-break time) before the save wrote, or while it did.
const FileError KeptOutNoLonger(
    QStringLiteral("the system stopped keeping other programs out of the file before the save "
                   "wrote to it, as it does when the editor is held up for too long, so another "
                   "program may have changed the file meanwhile"));
const FileError KeptOutNoLongerDuringTheSave(
    QStringLiteral("the system stopped keeping other programs out of the file during the save, "
                   "as it does when the editor is held up for too long, so another program may "
                   "have written to it just before the save did"));

// What to do about a value the file cannot store.
const QString UnstorableValueNextStep =
    QStringLiteral("Put a whole number from 0 to 255 in its box, and save again.");

const QString TryAgain = QStringLiteral("Try to save again in a moment.");
const Outcome NothingWritten{QStringLiteral("Nothing was written."), TryAgain, true, {}};
const Outcome LeftAsItWas{QStringLiteral("The file was left as it was."), TryAgain, true, {}};
const Outcome PartlyChanged{
    QStringLiteral("The file may be partly changed."),
    QStringLiteral("Open the file again to see what it holds now, and make your edits again."),
    false,
    QStringLiteral(
        "the last save to it failed part-way, so it may no longer hold what the window shows")};
const Outcome MayBeDamaged{
    QStringLiteral("The file may now be damaged."),
    QStringLiteral("Open the file again to see what it holds now; if the emulator no longer "
                   "loads it, put back the copy you kept."),
    false,
    QStringLiteral("another program changed its length during the last save to it, or what that "
                   "save wrote could not be read back, so it may no longer hold what the window "
                   "shows")};
const Outcome MayHoldAMix{
    QStringLiteral("It may now hold a mix of both."),
    QStringLiteral("Open the file again, check the values, and save again."), false,
    QStringLiteral("another program wrote to it during the last save to it, so it may hold a mix "
                   "of both and no longer what the window shows")};
const Outcome WentElsewhere{
    QStringLiteral("The changes went into the file that was opened, which is no longer at this "
                   "path."),
    QStringLiteral("Open the file again, from where it is now."), false,
    QStringLiteral("during the last save, another program moved the opened file away from this "
                   "path or put another file in its place, so what is here now may not hold what "
                   "the window shows")};
// The file is as another program left it, and the window still shows what it held before.
const Outcome NothingWrittenOpenAgain{
    QStringLiteral("Nothing was written."),
    QStringLiteral("Open the file again to see what it holds now (the window then shows it in "
                   "place of your edits), make your edits again and save."),
    true,
    {}};

struct SaveFailure
{
    QString message;
    bool unchanged = true;
    QString afterwards; // why the next save is refused, where the file is no longer known
};

// The message ends with what to do: what the cause calls for where the file is as it was, or
// first what the outcome calls for (the file must be opened again) where it may not be.
SaveFailure saveFailure(const QString &path, const FileError &reason, const Outcome &outcome)
{
    QString nextStep = outcome.nextStep;
    if (!reason.nextStep().isEmpty())
        nextStep = outcome.unchanged ? reason.nextStep()
                                     : outcome.nextStep + QLatin1Char(' ') + reason.nextStep();
    return SaveFailure{QStringLiteral("Could not save to \"%1\": %2. %3 %4")
                           .arg(shownPath(path), reason.reason(), outcome.text, nextStep),
                       outcome.unchanged, outcome.afterwards};
}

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

// Why an operation threw, in words for the user: in practice only running out of memory.
FileError thrownReason(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return FileError(QStringLiteral("there was not enough memory"),
                         QStringLiteral("Close other programs and try again."));
    return FileError(QString::fromLocal8Bit(error.what()));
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
