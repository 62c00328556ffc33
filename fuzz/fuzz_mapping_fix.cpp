// Runs the Japanese mapping fixes over arbitrary UTF-16, alone and as the code pages
// select them on the way in and out.
#include "fuzz_input.h"
#include "utility/mapping_fix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput input(Data, Size);
    const TCodePageId codePage = input.TakeCodePage();
    const QString text = input.RestAsUtf16();

    // The fixes on the way in replace one code unit by one code unit.
    FUZZ_CHECK(MecsMappingFix_JISX0208ToUnicode(text).size() == text.size());
    FUZZ_CHECK(MecsMappingFix_CP932ToUnicode(text).size() == text.size());
    // Those on the way out also narrow the JIS X 0213 ideographs, which may shorten the
    // text, and leave no unpaired surrogate for an encoder to stumble over.
    for (const QString& narrowed :
         {MecsMappingFix_JISX0213ToJISX0208(text), MecsMappingFix_UnicodeToCP932(text),
          MecsMappingFix_UnicodeToJISX0208(text)}) {
        FUZZ_CHECK(narrowed.size() <= text.size());
        FUZZ_CHECK(!HasUnpairedSurrogate(narrowed));
    }

    (void)TStringUtils::MappingFixIn(text, codePage);
    (void)TStringUtils::MappingFixOut(text, codePage);
    return 0;
}
