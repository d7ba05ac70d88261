#include "Load.h"

#include "Failures.h"
#include "FieldText.h"
#include "FileIo.h"
#include "StateFileNumber.h"

#include <QByteArray>
#include <variant>

namespace kestrune {

namespace {

// What the load read: the bytes from the first field to the last, and what the save will need
// to know of the file.
struct Read
{
    QByteArray span;
    OpenedFile opened;
};

// The file opens as a save state (a regular file, long enough, not compressed) and every byte
// the fields show is read, before any field changes.
std::variant<Read, StateFileResult> readFieldBytes(const QString &path, FileLayer &files)
{
    Read read{QByteArray(FieldSpanEnd - FieldSpanStart, '\0'), OpenedFile{}};
    const StateFileNumber file(files, path, FileAccess::Read);
    if (file.failure())
        return loadFailure(path, file.failure());
    if (const FileError reason =
            readFully(files, file.handle(), read.span.data(), read.span.size(), FieldSpanStart))
        return loadFailure(path, reason);
    read.opened.identity = file.identity();
    read.opened.size = file.size();
    read.opened.shown = ShownBytes::from(read.span, FieldSpanStart);
    return read;
}

// Sets the fields' texts from the bytes read, in table order.
void showInFields(const QByteArray &span, EditorFields &fields)
{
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
}

} // namespace

StateFileResult loadStateFile(const QString &path, EditorFields &fields, FileLayer &files)
{
    std::variant<Read, StateFileResult> read = readFieldBytes(path, files);
    if (StateFileResult *failure = std::get_if<StateFileResult>(&read))
        return std::move(*failure);
    Read &done = std::get<Read>(read);
    showInFields(done.span, fields);
    return StateFileResult::success(std::move(done.opened));
}

} // namespace kestrune
