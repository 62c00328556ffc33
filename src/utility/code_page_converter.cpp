#include "utility/code_page_converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ICU names for the Windows code page numbers. EUC-JP under both numbers is ICU's
// "EUC-JP", which keeps the NEC row-13 characters (①, ㈱, ㎝) the pages use. ICU cannot
// write half-width katakana as ESC ( I, so 50221 and 50222 both use the SO/SI form that
// keeps them single-byte; 50220 turns them into full-width ones, as that code page does.
std::vector<std::string> CandidateNames(TCodePageId CodePage) {
    switch (CodePage) {
        case 932:
            return {"windows-31j"};
        case 20932:
        case 51932:
            return {"EUC-JP"};
        case 50220:
            return {"ISO_2022,locale=ja,version=0"};
        case 50221:
        case 50222:
            return {"ISO_2022,locale=ja,version=3"};
        case 65000:
            return {"UTF-7"};
        case 65001:
            return {"UTF-8"};
        default: {
            const std::string number = std::to_string(CodePage);
            return {"windows-" + number, "ibm-" + number};
        }
    }
}

// Every malformed or unmappable byte sequence decodes to U+FFFD. ICU's own substitute
// would give U+001A for some converters, a control character that hides in the text.
void ReplacementCharacter(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
                          UConverterCallbackReason Reason, UErrorCode* Error) {
    if (Reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
    static const UChar replacement = 0xFFFD;
    *Error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(Args, &replacement, 1, 0, Error);
}

struct TConverterDeleter {
    void operator()(UConverter* Converter) const { ucnv_close(Converter); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterDeleter>;

TConverterPtr Open(TCodePageId CodePage) {
    for (const std::string& name : CandidateNames(CodePage)) {
        UErrorCode error = U_ZERO_ERROR;
        TConverterPtr converter(ucnv_open(name.c_str(), &error));
        if (U_FAILURE(error) || !converter) continue;
        // Fallback mappings play the part of the best-fit tables of Windows converters;
        // EUC-JP needs them to write U+301C and U+2212 that the output fix produces.
        ucnv_setFallback(converter.get(), true);
        if (CodePage != 65000 && CodePage != 65001) {
            error = U_ZERO_ERROR;
            ucnv_setSubstString(converter.get(), u"?", 1, &error);
        }
        error = U_ZERO_ERROR;
        ucnv_setToUCallBack(converter.get(), ReplacementCharacter, nullptr, nullptr, nullptr,
                            &error);
        return converter;
    }
    return nullptr;
}

// ICU converters carry conversion state and must not be shared between threads; opening
// one costs a table lookup, so each thread keeps the converters it has used, including the
// fact that a code page has none.
UConverter* ConverterFor(TCodePageId CodePage) {
    thread_local std::unordered_map<TCodePageId, TConverterPtr> converters;
    auto found = converters.find(CodePage);
    if (found == converters.end()) found = converters.emplace(CodePage, Open(CodePage)).first;
    return found->second.get();
}

// The exact twin of ConverterFor's converter: no fallbacks, and an unmappable character
// stops the conversion instead of being substituted.
UConverter* ExactConverterFor(TCodePageId CodePage) {
    thread_local std::unordered_map<TCodePageId, TConverterPtr> converters;
    auto found = converters.find(CodePage);
    if (found == converters.end()) {
        TConverterPtr converter;
        for (const std::string& name : CandidateNames(CodePage)) {
            UErrorCode error = U_ZERO_ERROR;
            converter.reset(ucnv_open(name.c_str(), &error));
            if (U_FAILURE(error) || !converter) {
                converter.reset();
                continue;
            }
            error = U_ZERO_ERROR;
            ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                                  nullptr, &error);
            break;
        }
        found = converters.emplace(CodePage, std::move(converter)).first;
    }
    return found->second.get();
}

TCodePageConverter::TFate Converts(UConverter* Converter, char32_t CodePoint) {
    UChar units[2];
    const int32_t length = CodePoint > 0xFFFF ? 2 : 1;
    if (length == 2) {
        units[0] = static_cast<UChar>(0xD7C0 + (CodePoint >> 10));
        units[1] = static_cast<UChar>(0xDC00 + (CodePoint & 0x3FF));
    } else {
        units[0] = static_cast<UChar>(CodePoint);
    }
    char bytes[16];
    char* target = bytes;
    const UChar* source = units;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_resetFromUnicode(Converter);
    ucnv_fromUnicode(Converter, &target, bytes + sizeof bytes, &source, units + length, nullptr,
                     true, &error);
    if (U_FAILURE(error)) return TCodePageConverter::TFate::Missing;
    return target == bytes ? TCodePageConverter::TFate::Dropped : TCodePageConverter::TFate::Held;
}

}  // namespace

TCodePageConverter::TFate TCodePageConverter::FateOf(char32_t CodePoint, TCodePageId CodePage) {
    // Exports ask for every character of every cell: the answers are kept per thread.
    thread_local std::unordered_map<std::uint64_t, TFate> answers;
    const std::uint64_t key = (std::uint64_t{CodePage} << 32) | CodePoint;
    if (const auto found = answers.find(key); found != answers.end()) return found->second;
    UConverter* converter = ExactConverterFor(CodePage);
    const TFate fate = converter ? Converts(converter, CodePoint) : TFate::Missing;
    answers.emplace(key, fate);
    return fate;
}

bool TCodePageConverter::IsKnown(TCodePageId CodePage) { return ConverterFor(CodePage) != nullptr; }

QString TCodePageConverter::AnsiToUTF16(const char* Bytes, qsizetype Length, TCodePageId CodePage) {
    if (Length <= 0) return QString();
    UConverter* converter = ConverterFor(CodePage);
    if (!converter) return QString();
    ucnv_resetToUnicode(converter);
    // No byte sequence of the supported code pages yields more code units than it has
    // bytes, so one allocation usually suffices; the loop only guards the exception.
    QString text(Length + 1, Qt::Uninitialized);
    auto* begin = reinterpret_cast<UChar*>(text.data());
    UChar* target = begin;
    const char* source = Bytes;
    const char* sourceLimit = Bytes + Length;
    UErrorCode error;
    for (;;) {
        error = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, begin + text.size(), &source, sourceLimit, nullptr, true,
                       &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) break;
        const qsizetype written = target - begin;
        text.resize(text.size() * 2);
        begin = reinterpret_cast<UChar*>(text.data());
        target = begin + written;
    }
    if (U_FAILURE(error)) return QString();
    text.truncate(target - begin);
    return text;
}

QByteArray TCodePageConverter::UTF16ToAnsi(const QString& Text, TCodePageId CodePage) {
    if (Text.isEmpty()) return QByteArray();
    UConverter* converter = ConverterFor(CodePage);
    if (!converter) return QByteArray();
    ucnv_resetFromUnicode(converter);
    QByteArray bytes(UCNV_GET_MAX_BYTES_FOR_STRING(Text.size(), ucnv_getMaxCharSize(converter)),
                     Qt::Uninitialized);
    char* begin = bytes.data();
    char* target = begin;
    const auto* source = reinterpret_cast<const UChar*>(Text.utf16());
    const UChar* sourceLimit = source + Text.size();
    UErrorCode error;
    for (;;) {
        error = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, begin + bytes.size(), &source, sourceLimit, nullptr,
                         true, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) break;
        const qsizetype written = target - begin;
        bytes.resize(bytes.size() * 2);
        begin = bytes.data();
        target = begin + written;
    }
    if (U_FAILURE(error)) return QByteArray();
    bytes.truncate(target - begin);
    return bytes;
}
