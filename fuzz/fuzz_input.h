#pragma once

// Turns a fuzzer's bytes into the inputs of the text layer and the parsers, and checks
// the properties a target holds its code to.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "utility/string_utils.h"

// Every code page the system names somewhere; a selector byte picks one.
inline constexpr TCodePageId FuzzCodePages[] = {0,     932,   1200,  1201,  20932, 50220,
                                                50221, 50222, 51932, 65000, 65001, 65535};
inline constexpr std::size_t FuzzCodePageCount = sizeof FuzzCodePages / sizeof FuzzCodePages[0];

class TFuzzInput {
  public:
    TFuzzInput(const std::uint8_t* Data, std::size_t Size)
        : FData(reinterpret_cast<const char*>(Data)), FSize(Size) {}

    // The next byte, or 0 once the input is used up.
    std::uint8_t TakeByte() {
        if (FPos >= FSize) return 0;
        return static_cast<std::uint8_t>(FData[FPos++]);
    }
    TCodePageId TakeCodePage() { return FuzzCodePages[TakeByte() % FuzzCodePageCount]; }

    QByteArray RestAsBytes() const { return QByteArray(FData + FPos, qsizetype(FSize - FPos)); }
    // Pairs of bytes as UTF-16 code units, so that U+0000, controls and lone surrogates
    // all turn up; a last odd byte is dropped.
    QString RestAsUtf16() const {
        const std::size_t units = (FSize - FPos) / 2;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (std::size_t i = 0; i < units; ++i) {
            const auto low = static_cast<std::uint8_t>(FData[FPos + 2 * i]);
            const auto high = static_cast<std::uint8_t>(FData[FPos + 2 * i + 1]);
            text[qsizetype(i)] = QChar(char16_t(low | (high << 8)));
        }
        return text;
    }
    // Pages are held as UTF-8 in the seeds and dictionaries, where their markers are readable.
    QString RestAsUtf8() const { return QString::fromUtf8(FData + FPos, qsizetype(FSize - FPos)); }

  private:
    const char* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// A broken property is a finding like a crash: abort so that the fuzzer keeps the input.
#define FUZZ_CHECK(Condition)                                                               \
    do {                                                                                    \
        if (!(Condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #Condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)

inline bool HasUnpairedSurrogate(const QString& Text) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= Text.size() || !Text[i + 1].isLowSurrogate()) return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}
