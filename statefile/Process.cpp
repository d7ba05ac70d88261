#include "Process.h"

#include "FieldText.h"

#include <QByteArray>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace kestrune {

namespace {

// The bytes the load reads in one call: from the first editable field to the end of the last.
constexpr qint64 fieldSpanStart()
{
    qint64 start = EditableFields.front().offset;
    for (const EditableField &field : EditableFields)
        start = std::min(start, field.offset);
    return start;
}
constexpr qint64 fieldSpanEnd()
{
    qint64 end = 0;
    for (const EditableField &field : EditableFields)
        end = std::max(end, field.offset + field.width);
    return end;
}
constexpr qint64 FieldSpanStart = fieldSpanStart();
constexpr qint64 FieldSpanEnd = fieldSpanEnd();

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

QString byteCount(qint64 count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// Why a file of this kind cannot be a save state, or nothing when it can.
std::optional<QString> kindReason(const FileStatus &status)
{
    switch (status.kind) {
    case FileKind::Regular:
        return std::nullopt;
    case FileKind::Folder:
        return QStringLiteral("it is a folder, not a save state");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("it is not a regular file");
}

// Reads exactly `count` bytes at `offset`; why not, when it cannot.
std::optional<QString> readFully(FileLayer &files, FileLayer::Handle file, char *buffer,
                                 qint64 count, qint64 offset)
{
    while (count > 0) {
        qint64 got = 0;
        if (const FileError error = files.read(file, offset, buffer, count, &got))
            return error.reason();
        if (got == 0)
            return QStringLiteral("it ended early; another program may have shortened it");
        buffer += got;
        count -= got;
        offset += got;
    }
    return std::nullopt;
}

// The containers some emulators compress their save states into, by the bytes they start with.
// The offsets the editor knows hold only in an uncompressed state: read as one, such a file shows
// nonsense, and a save would write into the compressed stream and ruin it.
struct CompressedSignature
{
    const char *format;
    QByteArrayView start;
};
constexpr CompressedSignature CompressedSignatures[]{
    // gzip's two magic bytes and its only compression method, deflate (8): an emulator's own
    // header may well start with the two bytes alone.
    {"gzip", QByteArrayView("\x1f\x8b\x08", 3)},
    {"zip", QByteArrayView("PK\x03\x04", 4)},
    {"zstd", QByteArrayView("\x28\xb5\x2f\xfd", 4)},
    {"xz", QByteArrayView("\xfd"
                          "7zXZ\x00",
                          6)},
    {"7-Zip", QByteArrayView("7z\xbc\xaf\x27\x1c", 6)},
    {"lz4", QByteArrayView("\x04\x22\x4d\x18", 4)}, // a frame
    {"lz4", QByteArrayView("\x02\x21\x4c\x18", 4)}, // the legacy format
};

// The bytes at the file's start that the open reads: enough for every signature above, and
// compared again after a save, so that a file another program emptied and stretched back to its
// length during the save is noticed whatever the bytes the save wrote read back as.
constexpr qint64 StartLength = 64;
static_assert(StartLength <= FieldSpanStart, "the save must not write into the start it compares");

// The compressed format a file starting with `head` is in, or nothing when it is none of them.
std::optional<QString> compressedFormat(QByteArrayView head)
{
    for (const CompressedSignature &signature : CompressedSignatures) {
        if (head.startsWith(signature.start))
            return QString::fromLatin1(signature.format);
    }
    // bzip2: "BZh" and the block size, a digit from 1 to 9.
    if (head.startsWith("BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9')
        return QStringLiteral("bzip2");
    return std::nullopt;
}

const QString NoLongerTheOpenedFile =
    QStringLiteral("the path no longer names the file that was opened (another file took its "
                   "place, or the file was moved); open it again to edit it");

// The save state at `path`, open for as long as this lives. What cannot be a save state is
// refused before it is opened, since opening a pipe or a device can have effects of its own (a
// program blocked writing into a pipe would be released); the open file is then checked to be
// the same file that was looked at, still a regular file, long enough, and not compressed.
class StateFileNumber
{
public:
    StateFileNumber(FileLayer &files, const QString &path, FileAccess access,
                    std::optional<FileIdentity> expected = std::nullopt)
        : m_files(files)
    {
        FileStatus named;
        if (const FileError error = m_files.pathStatus(path, &named)) {
            m_failure = error.reason();
            return;
        }
        if (std::optional<QString> reason = kindReason(named)) {
            m_failure = *reason;
            return;
        }
        if (expected && named.identity != *expected) {
            m_failure = NoLongerTheOpenedFile;
            return;
        }
        FileLayer::Handle file = 0;
        if (const FileError error = m_files.open(path, access, &file)) {
            m_failure = error.reason();
            return;
        }
        m_file = file;
        FileStatus opened;
        if (const FileError error = m_files.fileStatus(file, &opened)) {
            m_failure = error.reason();
            return;
        }
        if (opened.identity != named.identity) {
            m_failure = QStringLiteral("another file took its place while it was being opened");
            return;
        }
        if (std::optional<QString> reason = kindReason(opened)) {
            m_failure = *reason;
            return;
        }
        if (opened.size < MinimumStateFileSize) {
            m_failure = QStringLiteral("it is %1 long; a save state holds at least %2")
                            .arg(byteCount(opened.size), byteCount(MinimumStateFileSize));
            return;
        }
        QByteArray start(StartLength, '\0');
        if (std::optional<QString> reason =
                readFully(m_files, file, start.data(), start.size(), 0)) {
            m_failure = *reason;
            return;
        }
        if (std::optional<QString> format = compressedFormat(start)) {
            m_failure = QStringLiteral("it is compressed (%1); the editor edits only uncompressed "
                                       "save states: decompress it first, with the emulator (a "
                                       "setting to save states uncompressed) or an archiver, and "
                                       "open the result")
                            .arg(*format);
            return;
        }
        m_start = start;
        m_size = opened.size;
        m_identity = opened.identity;
    }
    ~StateFileNumber()
    {
        if (m_file)
            m_files.close(*m_file);
    }
    StateFileNumber(const StateFileNumber &) = delete;
    StateFileNumber &operator=(const StateFileNumber &) = delete;

    // Why the file could not be opened as a save state; null once it is open.
    const QString &failure() const { return m_failure; }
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
    QString m_failure;
};

// Writes exactly `count` bytes at `offset`; why not, when it cannot, and how many went out
// before it failed.
std::optional<QString> writeFully(FileLayer &files, FileLayer::Handle file, const char *buffer,
                                  qint64 count, qint64 offset, qint64 *written)
{
    *written = 0;
    while (*written < count) {
        qint64 put = 0;
        if (const FileError error =
                files.write(file, offset + *written, buffer + *written, count - *written, &put))
            return error.reason();
        if (put == 0)
            return QStringLiteral("the disk took none of the bytes");
        *written += put;
    }
    return std::nullopt;
}

// Why the open file no longer has the length it had when it was checked, or nothing when it
// still has. Another program that shortens the file under the save would otherwise have it
// stretched back with zeros by the writes, and the save would report success.
std::optional<QString> lengthChange(FileLayer &files, FileLayer::Handle file, qint64 expected)
{
    FileStatus status;
    if (const FileError error = files.fileStatus(file, &status))
        return error.reason();
    if (status.size == expected)
        return std::nullopt;
    return QStringLiteral(
               "another program changed its length while it was being saved (from %1 to %2)")
        .arg(byteCount(expected), byteCount(status.size));
}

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

// A stretch of neighbouring bytes the save writes in one call.
struct Run
{
    qint64 offset;
    QByteArray bytes;

    qint64 end() const { return offset + bytes.size(); }
};

// Every byte the save writes, by offset, built in the order the save applies them.
class Patch
{
public:
    void put(qint64 offset, quint8 value) { m_bytes[offset] = value; }

    std::vector<Run> runs() const
    {
        std::vector<Run> result;
        for (const auto &[offset, value] : m_bytes) {
            if (result.empty() || result.back().end() != offset)
                result.push_back(Run{offset, QByteArray()});
            result.back().bytes.append(static_cast<char>(value));
        }
        return result;
    }

private:
    std::map<qint64, quint8> m_bytes;
};

// A field's text as a message quotes it: whole when short, else its start, an ellipsis and its
// length, so that a megabyte pasted into a box makes no message taller than the screen.
QString quotedValue(const QString &text)
{
    constexpr qsizetype Longest = 40;
    constexpr qsizetype Start = 20;
    if (text.size() <= Longest)
        return QStringLiteral("\"%1\"").arg(text);
    // Cut between whole characters: never inside a letter with its accents, a flag or a pair.
    return QStringLiteral("\"%1\u2026\" (%2 characters)")
        .arg(text.left(characterStartAt(text, Start)))
        .arg(text.size());
}

// What is wrong with a text that cannot be stored as a byte.
QString whyNoByte(const QString &text)
{
    const std::optional<double> number = readNumber(text);
    if (!number)
        return QStringLiteral("is no number");
    return std::nearbyint(*number) < 0 ? QStringLiteral("rounds to a number below 0")
                                       : QStringLiteral("rounds to a number above 255");
}

// Gathers everything the save writes. Fails, naming the field, when a numeric text cannot be
// stored as a byte.
std::optional<QString> buildPatch(const EditorFields &fields, Patch &patch)
{
    const EditableField &name = fieldFor(FieldId::Name);
    const QByteArray NameBuffer = nameToBytes(fields.fieldText(name.id), name.width);
    for (int i = 0; i < name.width; ++i)
        patch.put(name.offset + i, static_cast<quint8>(NameBuffer[i]));

    for (const EditableField &field : EditableFields) {
        if (!field.isNumeric())
            continue;
        const QString text = fields.fieldText(field.id);
        const std::optional<quint8> ByteBuffer = numberTextToByte(text);
        if (!ByteBuffer)
            return QStringLiteral("%1: %2 %3; the field stores a whole number from 0 to 255")
                .arg(QString::fromLatin1(field.description), quotedValue(text), whyNoByte(text));
        patch.put(field.offset, *ByteBuffer);
    }

    for (int item : AlwaysWrittenItems)
        patch.put(ItemSlotOffset(item), static_cast<quint8>(item));
    for (const FillGroup &group : FillGroups) {
        if (fields.isChecked(group.id))
            forEachFillByte(group, [&](qint64 offset, quint8 value) { patch.put(offset, value); });
    }
    return std::nullopt;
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

    // What the file holds now where the save writes, so that a write failing part-way can put
    // back what went out before it.
    const qint64 originalStart = runs.front().offset;
    QByteArray original(runs.back().end() - originalStart, '\0');
    if (const std::optional<QString> reason =
            readFully(files, file.handle(), original.data(), original.size(), originalStart))
        return saveFailure(path, *reason, NothingWritten);

    const QString MayBeDamaged = QStringLiteral("The file may now be damaged.");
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
                putBack(files, file.handle(), runs, i, written, original, originalStart);
            return saveFailure(path, *reason,
                               restored ? QStringLiteral("The file was left as it was.")
                                        : QStringLiteral("The file may be partly changed."));
        }
    }
    if (const FileError error = files.flush(file.handle()))
        return saveFailure(
            path,
            QStringLiteral("the data could not be flushed to the disk (%1)").arg(error.reason()),
            QStringLiteral("The file may be partly changed."));
    if (const std::optional<QString> reason = lengthChange(files, file.handle(), file.size()))
        return saveFailure(path, *reason, MayBeDamaged);
    // Another program may have rewritten the file between two writes, or shortened it and had
    // it stretched back by the next one: what stands there now must be what the save wrote,
    // and what was there before in between.
    QByteArray expected = original;
    for (const Run &run : runs)
        expected.replace(run.offset - originalStart, run.bytes.size(), run.bytes);
    QByteArray after(expected.size(), '\0');
    if (const std::optional<QString> reason =
            readFully(files, file.handle(), after.data(), after.size(), originalStart))
        return saveFailure(
            path, QStringLiteral("what was written could not be read back (%1)").arg(*reason),
            MayBeDamaged);
    if (after != expected) {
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
                               .arg(originalStart + first),
                           QStringLiteral("It may now hold a mix of both."));
    }
    // Its start, which the save never writes, must be as it was at the open: a file emptied and
    // stretched back meanwhile may read back as written where the save wrote (zeros in unused
    // inventory slots, say) and yet have lost everything else.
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
                           QStringLiteral("It may now hold a mix of both."));
    // The file must still be the one at the path: one moved away, replaced or deleted during
    // the save took the changes with it.
    FileStatus named;
    const FileError gone = files.pathStatus(path, &named);
    if (gone || named.identity != file.identity())
        return saveFailure(path,
                           gone ? QStringLiteral("another program moved or deleted the file while "
                                                 "it was being saved (%1)")
                                      .arg(gone.reason())
                                : QStringLiteral("another program put another file in its place "
                                                 "while it was being saved"),
                           QStringLiteral("The changes went into the file that was opened, which "
                                          "is no longer at this path."));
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
