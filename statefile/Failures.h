#pragma once

// How a failed load or save is told to the user: which file, what failed, what became of the
// file (or of the window's fields) and what to do next. The load's and the save's steps find
// what failed and what became of the file; the words are put together here.

#include "FileLayer.h"
#include "Process.h"

#include <QString>
#include <exception>

namespace kestrune {

// The message for a load that failed for `reason`; `outcome` says what became of the window's
// fields, or of the file where they may have changed. It ends with the reason's next step, or
// with the advice to check the file and open it again.
StateFileResult loadFailure(const QString &path, const FileError &reason,
                            const QString &outcome = QStringLiteral("No field was changed."));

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

extern const Outcome NothingWritten;
extern const Outcome LeftAsItWas;
extern const Outcome PartlyChanged;
extern const Outcome MayBeDamaged;
extern const Outcome MayHoldAMix;
extern const Outcome WentElsewhere;
// The file is as another program left it, and the window still shows what it held before.
extern const Outcome NothingWrittenOpenAgain;

// The system ended the editor's hold on the file (a lease the editor did not let go of within
// the lease-break time) before the save wrote, or while it did.
extern const FileError KeptOutNoLonger;
extern const FileError KeptOutNoLongerDuringTheSave;
// What to do about a value the file cannot store.
extern const QString UnstorableValueNextStep;

// A save's failure as its message says it, and what the editor then knows of the file.
struct SaveFailure
{
    QString message;
    bool unchanged = true;
    QString afterwards; // why the next save is refused, where the file is no longer known
};

// The message for a save that failed for `reason`, with what became of the file. It ends with
// what to do: what the cause calls for where the file is as it was, or first what the outcome
// calls for (the file must be opened again) where it may not be.
SaveFailure saveFailure(const QString &path, const FileError &reason, const Outcome &outcome);

// Why an operation threw, in words for the user: in practice only running out of memory.
FileError thrownReason(const std::exception &error);

} // namespace kestrune
