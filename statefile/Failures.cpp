/*
 * Builds the user's words for a failed load or save: the file's path in the system's form, set
 * apart from the sentence, then the reason, what became of the file or the fields, and a next
 * step. A load falls back to the advice to check the file and open it again when the reason brings
 * no step of its own. The save outcomes are fixed values, each pairing its sentence with a next
 * step, whether the file is unchanged, and the afterwards text. saveFailure joins one of them with
 * a FileError.
 */
#include "Failures.h"

#include "FieldText.h"

#include <QDir>
#include <new>

namespace kestrune {

namespace {

// A path as the user's system writes it (backslashes on Windows), set apart from the message
// around it: whatever the name holds, it cannot reorder or hide the rest.
QString shownPath(const QString &path)
{
    // Separators are converted before isolating, so on Windows C:/saves/a.st is shown as
    // C:\saves\a.st.
    return isolatedText(QDir::toNativeSeparators(path));
}

// What to do about a file that could not be read, where its cause calls for nothing of its own.
const QString CheckAndOpenAgain =
    QStringLiteral("Check that it is the save state you meant, and open it again.");

} // namespace

StateFileResult loadFailure(const QString &path, const FileError &reason, const QString &outcome)
{
    // All four parts are filled in by one arg call, in a single pass, so a % sequence inside the
    // path or the reason is never taken for a later placeholder.
    return StateFileResult::failure(
        QStringLiteral("Could not load \"%1\": %2. %3 %4")
            .arg(shownPath(path), reason.reason(), outcome,
                 reason.nextStep().isEmpty() ? CheckAndOpenAgain : reason.nextStep()));
}

const FileError KeptOutNoLonger(
    QStringLiteral("the system stopped keeping other programs out of the file before the save "
                   "wrote to it, as it does when the editor is held up for too long, so another "
                   "program may have changed the file meanwhile"));
const FileError KeptOutNoLongerDuringTheSave(
    QStringLiteral("the system stopped keeping other programs out of the file during the save, "
                   "as it does when the editor is held up for too long, so another program may "
                   "have written to it just before the save did"));

const QString UnstorableValueNextStep =
    QStringLiteral("Put a whole number from 0 to 255 in its box, and save again.");

namespace {
const QString TryAgain = QStringLiteral("Try to save again in a moment.");
} // namespace

// These outcomes are marked unchanged and have an empty afterwards text, since the file still
// holds what it held before.
const Outcome NothingWritten{QStringLiteral("Nothing was written."), TryAgain, true, {}};
const Outcome LeftAsItWas{QStringLiteral("The file was left as it was."), TryAgain, true, {}};
// Outcomes that are not unchanged carry an afterwards reason, because the file can no longer be
// taken to match the fields.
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
const Outcome NothingWrittenOpenAgain{
    QStringLiteral("Nothing was written."),
    QStringLiteral("Open the file again to see what it holds now (the window then shows it in "
                   "place of your edits), make your edits again and save."),
    true,
    {}};

SaveFailure saveFailure(const QString &path, const FileError &reason, const Outcome &outcome)
{
    QString nextStep = outcome.nextStep;
    // With PartlyChanged and a reason step of "Free some space.", the step becomes the outcome's
    // advice, a space, then "Free some space.". With NothingWritten, the reason's step simply
    // replaces TryAgain.
    if (!reason.nextStep().isEmpty())
        nextStep = outcome.unchanged ? reason.nextStep()
                                     : outcome.nextStep + QLatin1Char(' ') + reason.nextStep();
    return SaveFailure{QStringLiteral("Could not save to \"%1\": %2. %3 %4")
                           .arg(shownPath(path), reason.reason(), outcome.text, nextStep),
                       outcome.unchanged, outcome.afterwards};
}

FileError thrownReason(const std::exception &error)
{
    // Running out of memory gets its own words and a next step in place of the exception's what()
    // text.
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return FileError(QStringLiteral("there was not enough memory"),
                         QStringLiteral("Close other programs and try again."));
    // Any other exception passes its what() text through, read in the local 8-bit encoding.
    return FileError(QString::fromLocal8Bit(error.what()));
}

} // namespace kestrune
