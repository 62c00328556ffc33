#pragma once

#include <QString>

#include "utility/string_utils.h"

// The Japanese character mapping fixes, each a pure text-to-text function. Taking the text
// by value lets a caller that owns a fresh string move it in and have it fixed in place.

// Input: the JIS X 0208 family's code points to those of the Windows Japanese code page.
QString MecsMappingFix_JISX0208ToUnicode(QString S);
// Input for code page 932: already in the Windows Japanese code points.
QString MecsMappingFix_CP932ToUnicode(QString S);
// Output: dashes and the like to code points that code page 932 can encode.
QString MecsMappingFix_UnicodeToCP932(QString S);
// Output: the Windows Japanese code points back to the JIS X 0208 family's.
QString MecsMappingFix_UnicodeToJISX0208(QString S);
// Four JIS X 0213 ideographs to their JIS X 0208 forms; drops unpaired surrogates.
QString MecsMappingFix_JISX0213ToJISX0208(QString S);

// One character as code page 932 is to hold it: a JIS X 0208 family code point that
// Unicode has twice goes to its Windows Japanese twin (WAVE DASH to U+FF5E), and the output
// fix's dashes and the like to theirs (EN DASH to "-"). Any other character is returned as
// it is.
char16_t UnicodeToCP932Unit(char16_t C);

// The fixes selected by code page, as TStringUtils::MappingFixIn/MappingFixOut.
QString ApplyMappingFixIn(QString S, TCodePageId CodePage);
QString ApplyMappingFixOut(QString S, TCodePageId CodePage);
