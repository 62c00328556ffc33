/*
 * Rewrites single characters of Japanese text after decoding and before encoding, with the tables
 * chosen by code page. ApplyMappingFixIn and ApplyMappingFixOut make that choice, and the
 * TStringUtils members forward to them. Most tables are switch functions that ReplaceUnits runs
 * over the text, one unit for one unit. The output fixes then pass their result through the JIS X
 * 0213 step, which rebuilds the text because a surrogate pair may shrink to one unit. No state is
 * kept between calls.
 */
#include "utility/mapping_fix.h"

#include <algorithm>

namespace {

template <char16_t... Keys>
constexpr unsigned IsKey(char16_t C) {
    // The fold uses | and not ||, so every comparison is evaluated and no branch arises; the
    // result is 0 or 1.
    return ((C == Keys) | ...);
}

// Whether any unit of the block is one of Keys; written without early exit or branches so
// that the compiler turns it into vector compares.
template <char16_t... Keys>
bool AnyKey(const char16_t* Units, qsizetype Count) {
    unsigned any = 0;
    for (qsizetype i = 0; i < Count; ++i) any |= IsKey<Keys...>(Units[i]);
    return any != 0;
}

// Replaces every unit that is one of Keys by Map's partner for it. Decoding a page spends
// a fair share of its time here, so blocks without any key (nearly all of a page) are
// skipped after one vectorised pass. The text is only detached (copied) when a unit
// actually changes.
template <char16_t (*Map)(char16_t), char16_t... Keys>
QString ReplaceUnits(QString S) {
    constexpr qsizetype Block = 256;
    const auto* units = reinterpret_cast<const char16_t*>(S.utf16());
    const qsizetype size = S.size();
    char16_t* writable = nullptr;
    for (qsizetype begin = 0; begin < size; begin += Block) {
        // The last block may be short: 600 units are scanned as 0-255, 256-511 and 512-599.
        const qsizetype end = std::min(size, begin + Block);
        if (!AnyKey<Keys...>(units + begin, end - begin)) continue;
        for (qsizetype i = begin; i < end; ++i) {
            // Map is called for Keys only, so a case added to a map function has no effect here
            // until it is also in the key list of the call.
            if (!IsKey<Keys...>(units[i])) continue;
            if (!writable) {
                // data() detaches a shared string and may move it to a new buffer, so reading
                // continues from that buffer too. Later hits reuse the pointer.
                writable = reinterpret_cast<char16_t*>(S.data());
                units = writable;
            }
            writable[i] = Map(units[i]);
        }
    }
    return S;
}

char16_t JISX0208ToUnicode(char16_t C) {
    if (C < 0xA2) return C;
    switch (C) {
        case 0x00A2:
            return 0xFFE0;
        case 0x00A3:
            return 0xFFE1;
        case 0x00AC:
            return 0xFFE2;
        case 0x2014:
            return 0x2015;
        case 0x2016:
            return 0x2225;
        case 0x203E:
            return 0xFFE3;
        case 0x2212:
            return 0xFF0D;
        case 0x301C:
            return 0xFF5E;
        default:
            return C;
    }
}

char16_t UnicodeToCP932(char16_t C) {
    if (C < 0x2011) return C;
    switch (C) {
        case 0x2011:
        case 0x2012:
        case 0x2013:
            return 0x002D;
        case 0x2014:
            return 0x2015;
        case 0x203E:
            return 0xFFE3;
        case 0x2212:
        case 0xFE58:
        case 0xFE63:
            return 0xFF0D;
        default:
            return C;
    }
}

// Undoes six of the eight pairs of JISX0208ToUnicode. U+2015 and U+FFE3 stay as they are, so a
// U+2014 that was read in goes out as U+2015.
char16_t UnicodeToJISX0208(char16_t C) {
    if (C < 0x2011) return C;
    switch (C) {
        case 0x2011:
        case 0x2012:
        case 0x2013:
            return 0x002D;
        case 0x2014:
            return 0x2015;
        case 0x203E:
            return 0xFFE3;
        case 0x2225:
            return 0x2016;
        case 0xFE58:
        case 0xFE63:
        case 0xFF0D:
            return 0x2212;
        case 0xFF5E:
            return 0x301C;
        case 0xFFE0:
            return 0x00A2;
        case 0xFFE1:
            return 0x00A3;
        case 0xFFE2:
            return 0x00AC;
        default:
            return C;
    }
}

char16_t JISX0213BmpToJISX0208(char16_t C) {
    switch (C) {
        case 0x525D:
            return 0x5265;
        case 0x5861:
            return 0x586B;
        case 0x9830:
            return 0x982C;
        default:
            return C;
    }
}

// Any surrogate counts, since it may belong to U+20B9F or be unpaired; text with other pairs is
// therefore rebuilt with those pairs unchanged.
bool NeedsJISX0213Step(const QString& S) {
    for (QChar c : S)
        if (c.isSurrogate() || JISX0213BmpToJISX0208(c.unicode()) != c.unicode()) return true;
    return false;
}

}  // namespace

// The input map runs first: U+301C becomes U+FF5E, which the second map keeps, while U+2013 passes
// the first and becomes U+002D.
char16_t UnicodeToCP932Unit(char16_t C) { return UnicodeToCP932(JISX0208ToUnicode(C)); }

QString MecsMappingFix_JISX0208ToUnicode(QString S) {
    return ReplaceUnits<JISX0208ToUnicode, 0x00A2, 0x00A3, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212,
                        0x301C>(std::move(S));
}

QString MecsMappingFix_CP932ToUnicode(QString S) { return S; }

QString MecsMappingFix_UnicodeToCP932(QString S) {
    return MecsMappingFix_JISX0213ToJISX0208(
        ReplaceUnits<UnicodeToCP932, 0x2011, 0x2012, 0x2013, 0x2014, 0x203E, 0x2212, 0xFE58,
                     0xFE63>(std::move(S)));
}

QString MecsMappingFix_UnicodeToJISX0208(QString S) {
    return MecsMappingFix_JISX0213ToJISX0208(
        ReplaceUnits<UnicodeToJISX0208, 0x2011, 0x2012, 0x2013, 0x2014, 0x203E, 0x2225, 0xFE58,
                     0xFE63, 0xFF0D, 0xFF5E, 0xFFE0, 0xFFE1, 0xFFE2>(std::move(S)));
}

QString MecsMappingFix_JISX0213ToJISX0208(QString S) {
    if (!NeedsJISX0213Step(S)) return S;
    QString result;
    result.reserve(S.size());
    const qsizetype size = S.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = S[i];
        if (c.isHighSurrogate() && i + 1 < size && S[i + 1].isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(c, S[i + 1]);
            // Steps onto the low half, so that S[i] below is that half and the loop does not visit
            // it again.
            ++i;
            // The one ideograph of the four outside the BMP: the pair D842 DF9F becomes the single
            // unit 53F1.
            if (codePoint == 0x20B9F) {
                result += QChar(0x53F1);
            } else {
                result += c;
                result += S[i];
            }
        } else if (!c.isSurrogate()) {
            result += QChar(JISX0213BmpToJISX0208(c.unicode()));
        }
    }
    return result;
}

QString ApplyMappingFixIn(QString S, TCodePageId CodePage) {
    switch (CodePage) {
        case 932:
            return MecsMappingFix_CP932ToUnicode(std::move(S));
        case 20932:
        case 50220:
        case 50221:
        case 50222:
        case 51932:
        // Text decoded from Unicode transfer formats is also brought to the Windows
        // Japanese code points, so that every text in the system compares alike.
        case 1200:
        case 1201:
        case 65001:
            return MecsMappingFix_JISX0208ToUnicode(std::move(S));
        default:
            return S;
    }
}

// The Unicode code pages have no case here, so their input fix is not undone: U+301C read from
// UTF-8 is written back as U+FF5E.
QString ApplyMappingFixOut(QString S, TCodePageId CodePage) {
    switch (CodePage) {
        case 932:
            return MecsMappingFix_UnicodeToCP932(std::move(S));
        case 20932:
        case 50220:
        case 50221:
        case 50222:
        case 51932:
            return MecsMappingFix_UnicodeToJISX0208(std::move(S));
        default:
            return S;
    }
}

QString TStringUtils::MappingFixIn(const QString& S, TCodePageId CodePage) {
    // S is copied into the by-value parameter, so the caller's string keeps its text.
    return ApplyMappingFixIn(S, CodePage);
}

QString TStringUtils::MappingFixOut(const QString& S, TCodePageId CodePage) {
    return ApplyMappingFixOut(S, CodePage);
}
