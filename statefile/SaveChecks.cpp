/*
 * The save's last stages, each returning a SaveFailure that says what became of the file, or
 * nothing when the stage holds. writeRuns sends the runs out and, when a write fails, puts back
 * the original bytes of every run it reached. flushToDisk puts the writes on the disk and checks
 * the length. The three checks then read through the same handle and compare with, in turn, the
 * expected region, the start read at the open, and the identity now at the path.
 */
#include "SaveChecks.h"

#include "FileIo.h"
#include "StateFileNumber.h"

namespace kestrune {

std::optional<SaveFailure> writeRuns(const QString &path, FileLayer &files,
                                     const StateFileNumber &file, const std::vector<Run> &runs,
                                     const Region &original)
{
    // Runs go out in order, and the first failed write ends the loop. `original` must cover every
    // run's bytes, since each run's offset is taken relative to original.start.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        qint64 written = 0;
        const FileError reason = writeFully(files, file.handle(), runs[i].bytes.constData(),
                                            runs[i].bytes.size(), runs[i].offset, &written);
        if (!reason)
            continue;
        // This stays true only if every put-back write succeeds.
        bool restored = true;
        for (std::size_t j = 0; j <= i; ++j) {
            // Earlier runs went out whole, and the failing run only as far as `written` reached.
            // If run two of three fails after 3 of its 8 bytes, run one is put back in full and
            // only three bytes of run two.
            const qint64 count = j < i ? runs[j].bytes.size() : written;
            qint64 putBack = 0;
            restored &= !writeFully(files, file.handle(),
                                    original.bytes.constData() + (runs[j].offset - original.start),
                                    count, runs[j].offset, &putBack);
        }
        // The put-back counts only once it is flushed too. The short-circuit skips the flush when
        // a put-back already failed, and either way the outcome is PartlyChanged.
        restored = restored && !files.flush(file.handle());
        return saveFailure(path, reason, restored ? LeftAsItWas : PartlyChanged);
    }
    return std::nullopt;
}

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
    // A flush that succeeded can still find that another program shortened or stretched the file
    // meanwhile. That is reported as possibly damaged rather than partly changed.
    if (const FileError reason = lengthChange(files, file.handle(), file.size()))
        return saveFailure(path, reason, MayBeDamaged);
    return std::nullopt;
}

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
    // This counts the differing bytes and keeps the first index, for the message. With
    // expected.start at 100 and differences at indexes 4 and 9, the message says two differ, the
    // first at offset 104.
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

std::optional<SaveFailure> checkStart(const QString &path, FileLayer &files,
                                      const StateFileNumber &file)
{
    QByteArray start(file.start().size(), '\0');
    if (const FileError reason = readFully(files, file.handle(), start.data(), start.size(), 0))
        return saveFailure(
            path,
            FileError(QStringLiteral("its start could not be read back (%1)").arg(reason.reason())),
            MayBeDamaged);
    // file.start() holds the bytes read at the open, at most StartLength of them. A byte-for-byte
    // difference means another program wrote there.
    if (start != file.start())
        return saveFailure(path,
                           FileError(QStringLiteral("another program changed the file while it "
                                                    "was being saved (its first %1 are no longer "
                                                    "what they were)")
                                         .arg(byteCount(start.size()))),
                           MayHoldAMix);
    return std::nullopt;
}

std::optional<SaveFailure> checkStillAtPath(const QString &path, FileLayer &files,
                                            const StateFileNumber &file)
{
    FileStatus named;
    const FileError gone = files.pathStatus(path, &named);
    // Only a successful status with the same identity passes. A failed status (moved or deleted)
    // and a different identity (replaced) both end as WentElsewhere, with different messages.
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

} // namespace kestrune
