#include <unicode/translit.h>

#include <memory>

#include "utility/string_utils.h"

namespace {

// Creating the transliterator parses its rules, which is far too slow to do per call; one
// is built once and each thread clones its own, since instances are not meant to be shared.
const icu::Transliterator* Prototype() {
    static const std::unique_ptr<icu::Transliterator> prototype = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, error));
        return U_SUCCESS(error) ? std::move(created) : nullptr;
    }();
    return prototype.get();
}

icu::Transliterator* HalfWidthTransliterator() {
    thread_local const std::unique_ptr<icu::Transliterator> local(Prototype() ? Prototype()->clone()
                                                                              : nullptr);
    return local.get();
}

}  // namespace

void TStringUtils::PrepareHalfWidth() { Prototype(); }

QString TStringUtils::Convert(const QString& Text, std::uint32_t dwMapFlags) {
    if (Text.isEmpty() || !(dwMapFlags & LCMAP_HALFWIDTH)) return Text;
    icu::Transliterator* transliterator = HalfWidthTransliterator();
    if (!transliterator) return Text;
    icu::UnicodeString mapped(reinterpret_cast<const UChar*>(Text.utf16()),
                              static_cast<int32_t>(Text.size()));
    transliterator->transliterate(mapped);
    if (mapped.isEmpty()) return Text;
    return QString(reinterpret_cast<const QChar*>(mapped.getBuffer()), mapped.length());
}
