// Encodes arbitrary UTF-16 (lone surrogates, U+0000 and controls included) into every code
// page the system names, as the CSV writer does with whatever the database holds.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput input(Data, Size);
    const TCodePageId codePage = input.TakeCodePage();
    const QString text = input.RestAsUtf16();

    const QByteArray bytes = TStringUtils::UnicodeToAnsi(text, codePage);
    if (codePage == 1200 || codePage == 1201) {
        FUZZ_CHECK(bytes.size() == 2 * text.size());
    } else {
        // Nothing after a U+0000 is written, and no character encodes as a zero byte.
        FUZZ_CHECK(!bytes.contains('\0'));
    }
    (void)TStringUtils::ToUnicode(bytes, codePage);
    return 0;
}
