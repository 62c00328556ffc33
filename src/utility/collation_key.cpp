/*
 * Makes the leading bytes of a text's sort key with a root collator that each thread opens on
 * first use and keeps until it ends, and falls back to the text's UTF-8 bytes, cut to the same
 * limit, when the collator cannot be opened or ICU reports an error.
 */
#include "utility/collation_key.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <memory>

namespace {

struct TCollatorClose {
    void operator()(UCollator* Collator) const { ucol_close(Collator); }
};

// One collator per thread: the job threads and the window's thread make keys at once.
UCollator* RootCollator() {
    thread_local const std::unique_ptr<UCollator, TCollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, TCollatorClose> opened(ucol_open("", &status));
        if (U_FAILURE(status)) opened.reset();
        return opened;
    }();
    return collator.get();
}

}  // namespace

QByteArray TCollationKey::Of(const QString& Text, int MaxBytes) {
    UCollator* collator = RootCollator();
    if (collator == nullptr) return Text.toUtf8().left(MaxBytes);  // code point order at worst
    UCharIterator iterator;
    uiter_setString(&iterator, reinterpret_cast<const UChar*>(Text.utf16()),
                    static_cast<int32_t>(Text.size()));
    // Two zeros make ICU start at the beginning of the key.
    uint32_t state[2] = {0, 0};
    QByteArray key(MaxBytes, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucol_nextSortKeyPart(collator, &iterator, state,
                                                reinterpret_cast<uint8_t*>(key.data()),
                                                MaxBytes, &status);
    if (U_FAILURE(status)) return Text.toUtf8().left(MaxBytes);
    // A short key fills less than MaxBytes; the uninitialized rest must go before keys are
    // compared.
    key.truncate(length);
    return key;
}
