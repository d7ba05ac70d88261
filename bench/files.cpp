// Load and save of a save-state file: time per call, and the file calls each makes.
//
//   bench-files                 prints the table rows
//   bench-files --loop MODE N PATH   only runs MODE (load, save, save-all) N times on PATH,
//                               for counting the system calls from outside with strace

#include "../tests/support/FaultyFiles.h"
#include "Process.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

class PlainFields : public EditorFields
{
public:
    std::map<FieldId, QString> texts{{FieldId::Name, "Kestrel"}, {FieldId::HPL, "96"},
                                     {FieldId::HPR, "120"},      {FieldId::Str1, "9"},
                                     {FieldId::Str2, "8"},       {FieldId::Def1, "7"},
                                     {FieldId::Def2, "6"},       {FieldId::Level, "42"}};
    bool allChecked = false;

    QString fieldText(FieldId id) const override { return texts.at(id); }
    void setFieldText(FieldId id, const QString &text) override { texts[id] = text; }
    bool isChecked(Fill) const override { return allChecked; }
};

enum class Mode
{
    Load,
    Save,
    SaveAll
};

// One load or save. A save goes as the window makes it: into the file that was opened, checked
// against what was read there or last written, which `opened` carries from call to call.
bool runOnce(Mode mode, const QString &path, std::optional<OpenedFile> &opened,
             FileLayer &files = FileLayer::system())
{
    PlainFields fields;
    fields.allChecked = mode == Mode::SaveAll;
    if (mode != Mode::Load && !opened) {
        const StateFileResult loaded = LoadStateFile(path, fields);
        if (!loaded.ok())
            return false;
        opened = loaded.file();
        fields = PlainFields();
        fields.allChecked = mode == Mode::SaveAll;
    }
    const StateFileResult result = mode == Mode::Load ? LoadStateFile(path, fields, files)
                                                      : SaveStateFile(path, fields, files, opened);
    opened = result.file();
    return result.ok();
}

double medianMicroseconds(Mode mode, const QString &path, int calls)
{
    std::optional<OpenedFile> opened;
    runOnce(mode, path, opened); // for a save, the load before it
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        runOnce(mode, path, opened);
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The file calls of one load, or of one save after a load and a save (the window's second save).
std::string countsOf(Mode mode, const QString &path)
{
    std::optional<OpenedFile> opened;
    if (mode != Mode::Load)
        runOnce(mode, path, opened);
    testing::FaultyFiles files;
    runOnce(mode, path, opened, files);
    std::string text;
    for (const char *call :
         {"pathStatus", "open", "keepOthersOut", "fileStatus", "read", "write", "flush", "close"}) {
        if (const auto it = files.calls.find(call); it != files.calls.end())
            text += (text.empty() ? "" : ", ") + std::to_string(it->second) + " " + call;
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::map<std::string, Mode> modes{
        {"load", Mode::Load}, {"save", Mode::Save}, {"save-all", Mode::SaveAll}};
    if (argc == 5 && std::strcmp(argv[1], "--loop") == 0) {
        const Mode mode = modes.at(argv[2]);
        const int n = std::atoi(argv[3]);
        const QString path = QFile::decodeName(argv[4]);
        // For the saves, one load first, as in the window.
        std::optional<OpenedFile> opened;
        for (int i = 0; i < n; ++i) {
            if (!runOnce(mode, path, opened))
                return 1;
        }
        return 0;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.sav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(10240, '\x01')) != 10240)
        return 1;
    file.close();

    constexpr int Calls = 2000;
    const struct
    {
        Mode mode;
        const char *name;
        const char *least;
    } rows[] = {
        {Mode::Load, "load", "1 open, 1 read, 1 close"},
        {Mode::Save, "save, boxes clear", "1 open, 1 write, 1 flush, 1 close"},
        {Mode::SaveAll, "save, all eight checked", "1 open, 1 write, 1 flush, 1 close"},
    };
    for (const auto &row : rows) {
        std::printf("| %s: median time per call (of %d) | %.1f us |\n", row.name, Calls,
                    medianMicroseconds(row.mode, path, Calls));
        std::printf("| %s: file calls | %s (least possible: %s) |\n", row.name,
                    countsOf(row.mode, path).c_str(), row.least);
    }
    return 0;
}
