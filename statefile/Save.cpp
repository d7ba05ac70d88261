#include "Save.h"

#include "FileIo.h"
#include "Patch.h"
#include "SaveChecks.h"
#include "StateFileNumber.h"

#include <algorithm>
#include <vector>

namespace kestrune {

namespace {

// One save, from the window's values to the bytes on the disk. Each step makes sure of what its
// name says, or gives the failure that ends the save.
class Saving
{
public:
    Saving(const QString &path, EditorFields &fields, FileLayer &files,
           const std::optional<OpenedFile> &opened, bool &writing)
        : m_path(path), m_fields(fields), m_files(files), m_opened(opened), m_writing(writing)
    {}

    using Step = std::optional<SaveFailure> (Saving::*)();
    // The steps in order; nothing is written before changesGoOut.
    static const Step Steps[];

    // What the file holds after every step succeeded.
    OpenedFile written() const
    {
        return OpenedFile{m_file->identity(), m_file->size(),
                          ShownBytes::from(m_expected.bytes, m_expected.start)};
    }

private:
    // Every numeric text converts to the bytes the file stores, before the file is touched.
    std::optional<SaveFailure> everyValueFitsItsBytes()
    {
        Patch patch;
        if (const std::optional<QString> reason = buildPatch(m_fields, patch))
            return failed(FileError(*reason, UnstorableValueNextStep), NothingWritten);
        m_runs = patch.runs();
        return std::nullopt;
    }

    // No earlier save left the file in doubt: after one that may have left part of its bytes
    // there, the file must be opened again.
    std::optional<SaveFailure> fileIsKnown()
    {
        if (m_opened && !m_opened->unknownBecause.isEmpty())
            return failed(FileError(*changeSinceOpen(*m_opened, m_opened->size, m_opened->shown)),
                          NothingWrittenOpenAgain);
        return std::nullopt;
    }

    // The path still names the file that was opened, a regular file long enough for the writes.
    std::optional<SaveFailure> fileOpensForWriting()
    {
        m_file.emplace(m_files, m_path, FileAccess::ReadWrite,
                       m_opened ? std::optional(m_opened->identity) : std::nullopt);
        if (m_file->failure())
            return failed(m_file->failure(),
                          m_file->elsewhere() ? NothingWrittenOpenAgain : NothingWritten);
        return std::nullopt;
    }

    // Another program (an emulator saving the same slot again) may write the file at any
    // moment: values it wrote after the check below would be overwritten with the older ones
    // the window was given. Where the system can, no other program changes the file from here
    // until it is closed, the checks after the write included: what the check reads is what
    // the write lands on, and another program's save waits (or, on Windows, fails whole) for
    // these few calls. Elsewhere the check read is followed directly by the writes.
    std::optional<SaveFailure> othersAreKeptOutWherePossible()
    {
        m_alone = m_files.keepOthersOut(m_file->handle());
        return std::nullopt;
    }

    // A file another program is shortening or stretching is not written: the write would
    // stretch it back with zeros, or land among that program's writes.
    std::optional<SaveFailure> lengthIsSteady()
    {
        if (const FileError reason = lengthChange(m_files, m_file->handle(), m_file->size()))
            return failed(reason, NothingWritten);
        return std::nullopt;
    }

    // The file still holds the length and the values the window was given at the open. One read
    // serves this check and the put-back after a failed write: the runs hold every field the
    // window shows.
    std::optional<SaveFailure> fileHoldsWhatTheWindowWasGiven()
    {
        const qint64 start = std::min(m_runs.front().offset, FieldSpanStart);
        const qint64 end = std::max(m_runs.back().end(), FieldSpanEnd);
        m_original = Region{start, QByteArray(end - start, '\0')};
        if (const FileError reason = readFully(m_files, m_file->handle(), m_original.bytes.data(),
                                               m_original.bytes.size(), start))
            return failed(reason, NothingWritten);
        if (m_opened) {
            if (const std::optional<QString> reason = changeSinceOpen(
                    *m_opened, m_file->size(), ShownBytes::from(m_original.bytes, start)))
                return failed(FileError(*reason), NothingWrittenOpenAgain);
        }
        return std::nullopt;
    }

    // Other programs are kept out until the file is closed, unless the system ends that first:
    // it does when the editor has not let go within the lease-break time (stopped by a debugger,
    // a frozen session) after another program asked, and lets that program in. What the check
    // read found may then no longer stand in the file, and the writes would put older values
    // over the other program's newer ones.
    std::optional<SaveFailure> othersAreStillKeptOut()
    {
        if (m_alone && !m_files.stillKeepsOthersOut(m_file->handle()))
            return failed(KeptOutNoLonger, NothingWrittenOpenAgain);
        return std::nullopt;
    }

    // Alone in the file, the save writes from the first byte it changes to the last in one
    // write, those between as the check read found them. Beside another program it writes only
    // its own bytes, one run after another: a byte between them that the other program has just
    // written is left as that program wrote it.
    std::optional<SaveFailure> changesGoOut()
    {
        m_expected = m_original;
        for (const Run &run : m_runs)
            m_expected.bytes.replace(run.offset - m_expected.start, run.bytes.size(), run.bytes);
        const qint64 first = m_runs.front().offset;
        const std::vector<Run> writes =
            m_alone
                ? std::vector<Run>{Run{first, m_expected.bytes.mid(first - m_expected.start,
                                                                   m_runs.back().end() - first)}}
                : m_runs;
        m_writing = true;
        return writeRuns(m_path, m_files, *m_file, writes, m_original);
    }

    std::optional<SaveFailure> changesAreOnTheDisk()
    {
        return flushToDisk(m_path, m_files, *m_file);
    }
    std::optional<SaveFailure> fileHoldsWhatWasWritten()
    {
        return checkWhatStands(m_path, m_files, *m_file, m_expected);
    }
    std::optional<SaveFailure> startIsAsItWas() { return checkStart(m_path, m_files, *m_file); }
    std::optional<SaveFailure> fileIsStillAtItsPath()
    {
        return checkStillAtPath(m_path, m_files, *m_file);
    }

    // Ended after the look before the writes, the hold on the file may have let another program
    // write first; the read-back cannot tell such a write from the save's own, which went over
    // it.
    std::optional<SaveFailure> nobodyCouldWriteMeanwhile()
    {
        if (m_alone && !m_files.stillKeepsOthersOut(m_file->handle()))
            return failed(KeptOutNoLongerDuringTheSave, MayHoldAMix);
        return std::nullopt;
    }

    SaveFailure failed(const FileError &reason, const Outcome &outcome) const
    {
        return saveFailure(m_path, reason, outcome);
    }

    const QString &m_path;
    EditorFields &m_fields;
    FileLayer &m_files;
    const std::optional<OpenedFile> &m_opened;
    bool &m_writing;

    std::vector<Run> m_runs;
    std::optional<StateFileNumber> m_file;
    bool m_alone = false;
    Region m_original;
    Region m_expected;
};

const Saving::Step Saving::Steps[] = {
    &Saving::everyValueFitsItsBytes,
    &Saving::fileIsKnown,
    &Saving::fileOpensForWriting,
    &Saving::othersAreKeptOutWherePossible,
    &Saving::lengthIsSteady,
    &Saving::fileHoldsWhatTheWindowWasGiven,
    &Saving::othersAreStillKeptOut,
    &Saving::changesGoOut,
    &Saving::changesAreOnTheDisk,
    &Saving::fileHoldsWhatWasWritten,
    &Saving::startIsAsItWas,
    &Saving::fileIsStillAtItsPath,
    &Saving::nobodyCouldWriteMeanwhile,
};

} // namespace

std::variant<OpenedFile, SaveFailure> saveStateFile(const QString &path, EditorFields &fields,
                                                    FileLayer &files,
                                                    const std::optional<OpenedFile> &opened,
                                                    bool &writing)
{
    Saving save(path, fields, files, opened, writing);
    for (const Saving::Step step : Saving::Steps) {
        if (std::optional<SaveFailure> failure = (save.*step)())
            return std::move(*failure);
    }
    // Closing cannot lose data that the flush has already put on the disk.
    return save.written();
}

} // namespace kestrune
