/*
 * Keeps one process-wide lookup function in an atomic; a query loads it once, so the null check
 * and the call use the same pointer.
 */
#include "database/text_blob_lengths.h"

#include <atomic>

namespace {

std::atomic<TTextBlobLengthLookup> CurrentLookup{nullptr};

}  // namespace

void SetTextBlobLengthLookup(TTextBlobLengthLookup Lookup) { CurrentLookup.store(Lookup); }

int DeclaredTextBlobLength(std::string_view Relation, std::string_view Field) {
    const TTextBlobLengthLookup Lookup = CurrentLookup.load();
    return Lookup ? Lookup(Relation, Field) : 0;
}
