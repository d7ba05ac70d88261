#pragma once

// Small save-state files for tests, written into a temporary folder.

#include "FieldText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <utility>

namespace testing {

// A file's bytes before a save: a pattern of 0xA0-0xA6, a range no save ever writes, so every
// byte a save touches shows as changed.
inline QByteArray backgroundBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(0xA0 + i % 7);
    return bytes;
}

// The background with single bytes set: {offset, value} pairs.
inline QByteArray stateBytes(qsizetype size, std::initializer_list<std::pair<int, int>> values)
{
    QByteArray bytes = backgroundBytes(size);
    for (const auto &[offset, value] : values)
        bytes[offset] = static_cast<char>(value);
    return bytes;
}

inline void setName(QByteArray &bytes, const QByteArray &name)
{
    bytes.replace(10149, name.size(), name);
}

// A path as the editor's messages show it: with the system's separators, set apart from the
// text around it.
inline QString shownPath(const QString &path)
{
    return kestrune::isolatedText(QDir::toNativeSeparators(path));
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace testing
