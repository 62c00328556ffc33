// Decodes arbitrary bytes in every code page the system names: whatever a marketplace,
// a settings file or a hand-made CSV hands over must decode without harm.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput input(Data, Size);
    const TCodePageId codePage = input.TakeCodePage();
    const QByteArray bytes = input.RestAsBytes();

    const QString text = TStringUtils::ToUnicode(bytes, codePage);
    if (codePage == 65535) {
        // Raw bytes map one to one and back, up to the first zero byte.
        FUZZ_CHECK(text.size() == bytes.size());
        const qsizetype zero = bytes.indexOf('\0');
        const QByteArray written = TStringUtils::UnicodeToAnsi(text, codePage);
        FUZZ_CHECK(written == (zero < 0 ? bytes : bytes.first(zero)));
    } else {
        (void)TStringUtils::UnicodeToAnsi(text, codePage);
    }
    if (codePage == 1200 || codePage == 1201) FUZZ_CHECK(text.size() <= (bytes.size() + 1) / 2);
    return 0;
}
