#pragma once

#include <string_view>

// The engine keeps no declared length for a text blob column, so the owner of a schema tells
// the layer what its blob columns may hold; results then read such a column as a VARCHAR of
// that length instead of the engine's largest. 0 means "not declared".
using TTextBlobLengthLookup = int (*)(std::string_view Relation, std::string_view Field);

void SetTextBlobLengthLookup(TTextBlobLengthLookup Lookup);
int DeclaredTextBlobLength(std::string_view Relation, std::string_view Field);
