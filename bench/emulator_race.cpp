// An emulator that saves the same slot while the editor saves it: does a value of the editor's,
// older than the emulator's, ever land in the emulator's newer state?
//
//   bench-emulator-race FOLDER ROUNDS
//
// In FOLDER (on the file system to try) a state is written and loaded, as the window loads it,
// and the hero's values are edited. Then, for each way an emulator writes its state, and before
// each file call the save makes (and once after it returns), another process writes a newer
// state: its own values and a new header. The save goes on as soon as that process has written,
// or after 20 ms if its write is still held back. Once both are done, the file must hold the
// emulator's state whole; for the emulator that writes only bytes outside the hero's values,
// the file must keep those bytes. A value of the editor's found in the emulator's state is
// stale; where the save reported success besides, the user was told nothing.
//
// Then the same saves beside an emulator that keeps the file open (no one can be kept out
// then), and the time from the save's check read to its first write and to its last.

#include "Process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kestrune;

namespace {

constexpr qsizetype StateSize = 20000;
constexpr qint64 HeaderOffset = 100; // a byte the emulator changes outside the hero's values

class PlainFields : public EditorFields
{
public:
    std::map<FieldId, QString> texts;
    QString fieldText(FieldId id) const override { return texts.at(id); }
    void setFieldText(FieldId id, const QString &text) override { texts[id] = text; }
    bool isChecked(Fill) const override { return false; }
};

// The file layer, with a hook run before every call.
class PointedFiles : public FileLayer
{
public:
    std::function<void()> before;
    int calls = 0;
    bool keptOut = false;
    int keptOutAtCall = 0; // the call that kept others out

    FileError pathStatus(const QString &path, FileStatus *status) override
    {
        hit();
        return real().pathStatus(path, status);
    }
    FileError open(const QString &path, FileAccess access, Handle *file) override
    {
        hit();
        return real().open(path, access, file);
    }
    bool keepOthersOut(Handle file) override
    {
        hit();
        keptOut = real().keepOthersOut(file);
        keptOutAtCall = calls;
        return keptOut;
    }
    bool stillKeepsOthersOut(Handle file) override
    {
        hit();
        return real().stillKeepsOthersOut(file);
    }
    FileError fileStatus(Handle file, FileStatus *status) override
    {
        hit();
        return real().fileStatus(file, status);
    }
    FileError read(Handle file, qint64 offset, char *buffer, qint64 count, qint64 *done) override
    {
        hit();
        return real().read(file, offset, buffer, count, done);
    }
    FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                    qint64 *done) override
    {
        hit();
        return real().write(file, offset, buffer, count, done);
    }
    FileError flush(Handle file) override
    {
        hit();
        return real().flush(file);
    }
    void close(Handle file) override
    {
        hit();
        real().close(file);
    }

private:
    void hit()
    {
        ++calls;
        if (before)
            before();
    }
    static FileLayer &real() { return FileLayer::system(); }
};

QByteArray stateWith(quint8 value, char header)
{
    QByteArray bytes(StateSize, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    for (const EditableField &field : EditableFields) {
        if (field.isNumeric())
            bytes[field.offset] = static_cast<char>(value);
    }
    bytes.replace(EditableFields.front().offset, 10, QByteArray("HERO\0\0\0\0\0\0", 10));
    bytes[HeaderOffset] = header;
    return bytes;
}

QByteArray fieldBytes(const QByteArray &state)
{
    QByteArray bytes;
    for (const EditableField &field : EditableFields)
        bytes += state.mid(field.offset, field.width);
    return bytes;
}

bool writeAll(int fd, const QByteArray &bytes, qint64 offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.constData() + done, bytes.size() - done, offset + done);
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

enum class Way
{
    TruncateAndWrite,
    InPlace,
    Rename,
    OutsideOnly
};
const char *wayName(Way way)
{
    switch (way) {
    case Way::TruncateAndWrite:
        return "truncate and write";
    case Way::InPlace:
        return "write in place";
    case Way::Rename:
        return "temporary file and rename";
    case Way::OutsideOnly:
        return "only bytes outside the values";
    }
    return "";
}

// The emulator's save, in a process of its own.
void emulatorSave(Way way, const QString &path, const QByteArray &newer)
{
    const QByteArray name = QFile::encodeName(path);
    switch (way) {
    case Way::TruncateAndWrite: {
        const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        _exit(fd >= 0 && writeAll(fd, newer, 0) && ::close(fd) == 0 ? 0 : 1);
    }
    case Way::InPlace: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        _exit(fd >= 0 && writeAll(fd, newer, 0) && ::close(fd) == 0 ? 0 : 1);
    }
    case Way::Rename: {
        const QByteArray temporary = name + ".tmp";
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        _exit(fd >= 0 && writeAll(fd, newer, 0) && ::close(fd) == 0 &&
                      ::rename(temporary.constData(), name.constData()) == 0
                  ? 0
                  : 1);
    }
    case Way::OutsideOnly: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        _exit(fd >= 0 && writeAll(fd, newer.mid(HeaderOffset, 1), HeaderOffset) && ::close(fd) == 0
                  ? 0
                  : 1);
    }
    }
    _exit(1);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Tally
{
    int rounds = 0;
    int stale = 0;
    int staleReportedAsSuccess = 0;
    int keptOut = 0;           // saves that kept other programs out
    int heldBack = 0;          // the emulator's write waited for the save
    int refusedNeedlessly = 0; // refused, although kept out before the emulator began
    int emulatorFailed = 0;
};

// One save with the emulator's write started before file call `point` of the save (or after
// the save, past its last call).
// With `keptOpen`, a third program has the file open throughout, so that no one can be kept out.
void round(Way way, int point, bool keptOpen, const QString &path, Tally &tally)
{
    const QByteArray opened = stateWith(5, 'o');
    const QByteArray newer = way == Way::OutsideOnly ? stateWith(5, 'e') : stateWith(9, 'e');
    if (!writeFile(path, opened))
        std::exit(2);
    const int held =
        keptOpen ? ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC) : -1;
    PlainFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    if (!loaded.ok())
        std::exit(2);
    fields.texts[FieldId::Level] = QStringLiteral("77");
    fields.texts[FieldId::HPL] = QStringLiteral("100");

    int go[2];
    if (::pipe(go) != 0)
        std::exit(2);
    const pid_t emulator = ::fork();
    if (emulator == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            _exit(1);
        emulatorSave(way, path, newer);
    }
    ::close(go[0]);
    bool started = false;
    bool done = false;
    int status = 0;
    const auto start = [&] {
        started = true;
        if (::write(go[1], "g", 1) != 1)
            std::exit(2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(emulator, &status, WNOHANG) == emulator) {
                done = true;
                return;
            }
            ::usleep(100);
        }
        ++tally.heldBack;
    };
    PointedFiles files;
    files.before = [&] {
        if (!started && files.calls == point + 1)
            start();
    };
    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());
    if (!started)
        start();
    if (!done)
        ::waitpid(emulator, &status, 0);
    ::close(go[1]);
    if (held >= 0)
        ::close(held);
    ++tally.rounds;
    tally.keptOut += files.keptOut ? 1 : 0;
    // Started once the others were kept out, the emulator's save comes after the editor's,
    // which has no reason to refuse; but for a rename, which no lease holds back: the changes
    // then went into the file the rename took away, and the save says so.
    if (files.keptOut && way != Way::Rename && point + 1 > files.keptOutAtCall && !saved.ok())
        ++tally.refusedNeedlessly;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++tally.emulatorFailed;
        return;
    }
    const QByteArray after = readFile(path);
    const bool stale = way == Way::OutsideOnly ? after.at(HeaderOffset) != newer.at(HeaderOffset)
                                               : fieldBytes(after) != fieldBytes(newer);
    if (stale) {
        ++tally.stale;
        tally.staleReportedAsSuccess += saved.ok() ? 1 : 0;
    }
}

// The time from the end of the save's check read (its second read) to the start of its first
// write and to the end of its last, beside a program that keeps the file open.
void measureWindow(const QString &path, int rounds)
{
    class Timed : public PointedFiles
    {
    public:
        int reads = 0;
        std::optional<std::chrono::steady_clock::time_point> checked, firstWrite, lastWrite;
        FileError read(Handle file, qint64 offset, char *buffer, qint64 count,
                       qint64 *done) override
        {
            const FileError error = PointedFiles::read(file, offset, buffer, count, done);
            if (++reads == 2)
                checked = std::chrono::steady_clock::now();
            return error;
        }
        FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                        qint64 *done) override
        {
            if (!firstWrite)
                firstWrite = std::chrono::steady_clock::now();
            const FileError error = PointedFiles::write(file, offset, buffer, count, done);
            lastWrite = std::chrono::steady_clock::now();
            return error;
        }
    };
    std::vector<double> toFirst, toLast;
    int writes = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!writeFile(path, stateWith(5, 'o')))
            std::exit(2);
        const int held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        PlainFields fields;
        const StateFileResult loaded = LoadStateFile(path, fields);
        fields.texts[FieldId::Level] = QStringLiteral("77");
        Timed files;
        if (!SaveStateFile(path, fields, files, loaded.file()).ok() || !files.checked)
            std::exit(2);
        ::close(held);
        using us = std::chrono::duration<double, std::micro>;
        toFirst.push_back(us(*files.firstWrite - *files.checked).count());
        toLast.push_back(us(*files.lastWrite - *files.checked).count());
        writes = files.calls;
    }
    const auto quantile = [](std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(q * (values.size() - 1))];
    };
    std::printf("| beside a program that keeps the file open: check read to first write | "
                "median %.1f us, p90 %.1f us, max %.1f us |\n",
                quantile(toFirst, 0.5), quantile(toFirst, 0.9), quantile(toFirst, 1.0));
    std::printf("| beside a program that keeps the file open: check read to end of last write | "
                "median %.1f us, p90 %.1f us, max %.1f us (%d file calls in the save) |\n",
                quantile(toLast, 0.5), quantile(toLast, 0.9), quantile(toLast, 1.0), writes);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-emulator-race FOLDER ROUNDS\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const int rounds = std::atoi(argv[2]);
    const QString path = QDir(folder).filePath(QStringLiteral("slot.st0"));

    // The points: every file call of one undisturbed save, and after it.
    const auto pointsOfASave = [&path](bool keptOpen) {
        if (!writeFile(path, stateWith(5, 'o')))
            std::exit(2);
        const int held =
            keptOpen ? ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC) : -1;
        PlainFields fields;
        const StateFileResult loaded = LoadStateFile(path, fields);
        fields.texts[FieldId::Level] = QStringLiteral("77");
        fields.texts[FieldId::HPL] = QStringLiteral("100");
        PointedFiles files;
        if (!SaveStateFile(path, fields, files, loaded.file()).ok())
            std::exit(2);
        if (held >= 0)
            ::close(held);
        return files.calls + 1;
    };
    int staleAlone = 0;
    for (const bool keptOpen : {false, true}) {
        for (const Way way : {Way::TruncateAndWrite, Way::InPlace, Way::Rename, Way::OutsideOnly}) {
            Tally tally;
            const int points = pointsOfASave(keptOpen);
            for (int r = 0; r < rounds; ++r) {
                for (int point = 0; point < points; ++point)
                    round(way, point, keptOpen, path, tally);
            }
            std::printf(
                "| %s | %s | %d rounds (%d points x %d) | %d stale, %d of them reported "
                "as success | %d kept others out | %d held back | %d refused needlessly | %d "
                "emulator saves failed |\n",
                keptOpen ? "another program keeps it open" : "alone", wayName(way), tally.rounds,
                points, rounds, tally.stale, tally.staleReportedAsSuccess, tally.keptOut,
                tally.heldBack, tally.refusedNeedlessly, tally.emulatorFailed);
            if (!keptOpen)
                staleAlone += tally.stale;
        }
    }
    measureWindow(path, std::max(rounds * 10, 100));
    // Where the save could keep others out, no stale value may land.
    return staleAlone == 0 ? 0 : 1;
}
