// The comma-text reader on arbitrary (hand-edited) text.
#include "settings/comma_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QString text = TFuzzInput(Data, Size).RestAsUtf16();
    const QStringList entries = TCommaText::FromText(text);
    for (const QString& entry : entries) FUZZ_CHECK(!entry.contains(QChar(0)));
    // Whatever was read is written so that it reads back the same.
    FUZZ_CHECK(TCommaText::FromText(TCommaText::ToText(entries)) == entries);
    return 0;
}
