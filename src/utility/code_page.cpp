/*
 * Tells which bytes mark the start of a text in a given code page, and which code page the options
 * choose as the ANSI one.
 */
#include <stdexcept>
#include <string>

#include "utility/app_options.h"
#include "utility/code_page_converter.h"
#include "utility/string_utils.h"

QByteArray TCodePage::GetPreamble(TCodePageId CodePage) {
    switch (CodePage) {
        case 65001:
            return QByteArray("\xEF\xBB\xBF", 3);
        case 1200:
            return QByteArray("\xFF\xFE", 2);
        case 1201:
            return QByteArray("\xFE\xFF", 2);
        // These two return before the IsKnown check, so they are accepted without a converter.
        case 0:
        case 65535:
            return QByteArray();
        default:
            // A known page without a mark gives no bytes; an unknown one throws instead of passing
            // as unmarked.
            if (!TCodePageConverter::IsKnown(CodePage))
                throw std::invalid_argument("Invalid code page: " + std::to_string(CodePage));
            return QByteArray();
    }
}

TCodePageId TCodePage::AnsiCodePage() {
    const TCodePageId configured = AppOptions().AnsiCodePage;
    // 0 would stand for itself; fall back to the Japanese default.
    return configured == 0 ? TCodePageId{932} : configured;
}
