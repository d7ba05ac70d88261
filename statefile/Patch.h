#pragma once

// What a save writes: every byte by offset, gathered from the window's fields and check boxes,
// and the message for a field whose text cannot be stored.

#include "Process.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kestrune {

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

// Gathers everything the save writes. Fails, naming the field, when a numeric text cannot be
// stored as a byte.
std::optional<QString> buildPatch(const EditorFields &fields, Patch &patch);

} // namespace kestrune
