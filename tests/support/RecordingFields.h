#pragma once

// The editor's fields as the load and the save see them, and the typical values the tests of the
// load and the save fill them with.

#include "Process.h"
#include "StateFiles.h"

#include <QStringList>
#include <map>
#include <set>
#include <utility>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace testing {

// Records what happens to the fields: each text set, in order, and the busy pointer.
class RecordingFields : public kestrune::EditorFields
{
public:
    std::map<kestrune::FieldId, QString> texts;
    std::set<kestrune::Fill> checked;
    QStringList events;

    QString fieldText(kestrune::FieldId id) const override
    {
        const auto it = texts.find(id);
        return it == texts.end() ? QString() : it->second;
    }
    void setFieldText(kestrune::FieldId id, const QString &text) override
    {
        texts[id] = text;
        events << QStringLiteral("%1=%2").arg(QLatin1String(kestrune::fieldFor(id).control), text);
    }
    bool isChecked(kestrune::Fill fill) const override { return checked.count(fill) > 0; }
    void setBusy(bool busy) override { events << (busy ? "busy" : "idle"); }
};

inline const QStringList BusyThenIdle{"busy", "idle"};
// A save state longer than the shortest one, so that a write past the fields would show.
inline constexpr qsizetype LargeFileSize = 20000;

// Fields that store as 100, 7, 12, 10, 10, 3 and 153, and the name ABC.
inline void fillTypicalFields(RecordingFields &fields)
{
    using kestrune::FieldId;
    fields.texts = {{FieldId::Name, "ABC"}, {FieldId::HPL, "100"},   {FieldId::HPR, "7"},
                    {FieldId::Str1, "12"},  {FieldId::Str2, "10.5"}, {FieldId::Def1, "1e1"},
                    {FieldId::Def2, " 3 "}, {FieldId::Level, "153"}};
}

// The bytes a save of fillTypicalFields() writes whatever the check boxes say.
inline void applyTypicalFields(QByteArray &bytes)
{
    setName(bytes, "ABC       ");
    for (const auto &[offset, value] : std::initializer_list<std::pair<int, int>>{{10139, 100},
                                                                                  {10141, 7},
                                                                                  {10115, 12},
                                                                                  {10117, 10},
                                                                                  {10119, 10},
                                                                                  {10121, 3},
                                                                                  {10109, 0x99},
                                                                                  {10074, 42},
                                                                                  {10041, 9}})
        bytes[offset] = static_cast<char>(value);
}

// Ends the test run, instead of hanging it, when a call blocks (on a pipe, say) for 10 s.
class HangGuard
{
public:
#ifdef Q_OS_WIN
    HangGuard() = default;
#else
    HangGuard()
    {
        alarm(10);
    }
    ~HangGuard()
    {
        alarm(0);
    }
#endif
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

} // namespace testing
