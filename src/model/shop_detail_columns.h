#pragma once

#include <QString>
#include <array>
#include <string_view>

#include "model/shop.h"

// The company-detail columns of SHOPS: text blobs, each holding at most its declared number of
// characters. The writer passes each text as a VARCHAR of that length (so the same texts are
// accepted and refused as by a VARCHAR column), the detail step cuts longer texts to it, and
// results read each as a VARCHAR of that length (see DeclaredTextBlobChars).
struct TShopDetailColumn {
    const char* Name;
    int MaxChars;
    QString TShop::*Field;
    const char16_t* Caption;  // the export's column caption
};

extern const std::array<TShopDetailColumn, 8> ShopDetailColumns;

// The declared characters of a text blob column, 0 for one the schema declares none for. A
// result column of a text blob is read as a VARCHAR of this length rather than of the engine's
// largest, which each fetch would clear and copy whole: a quarter of a megabyte per SHOPS row.
int DeclaredTextBlobChars(std::string_view Relation, std::string_view Field);
