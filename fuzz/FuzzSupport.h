#pragma once

// Shared by the fuzz targets: turning fuzzer bytes into the texts the editor meets, and a check
// that stops the run, loudly, when an invariant breaks.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__,           \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// The first byte picks the user's locale, so that decimal commas and other separators are
// fuzzed as well; the rest is the text as UTF-8.
inline QLocale localeFor(std::uint8_t choice)
{
    switch (choice % 4) {
    case 1:
        return QLocale(QLocale::German, QLocale::Germany);
    case 2:
        return QLocale(QLocale::French, QLocale::France);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale::c();
    }
}

inline QString textFrom(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
