// The CSV row formatter over arbitrary cells, line-feed codes and quoting rules.
#include "settings/comma_text.h"
#include "fuzz_input.h"
#include "utility/csv_utility.h"

namespace {

// A code unit that separates the cells of an input; it plays no part in quoting.
constexpr char16_t CellSeparator = 0xFFFE;

const QString LinefeedCodes[] = {QStringLiteral("\n"), QStringLiteral("\r\n"),
                                 QStringLiteral("<br>"), QString(), QStringLiteral(" ")};

// A cell as the formatter prepares it before joining, with LF as the line-feed code.
QString Prepared(QString Cell) {
    Cell.remove(QChar(0));
    Cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Cell.replace(u'\r', u'\n');
    return Cell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput input(Data, Size);
    const std::uint8_t choice = input.TakeByte();
    const auto quotation = static_cast<TCellQuotation>(choice % 4);
    const QString& linefeed = LinefeedCodes[(choice / 4) % std::size(LinefeedCodes)];
    const QString joined = input.RestAsUtf16();

    TCsvCells cells;
    if (!joined.isEmpty()) {
        for (const QString& cell : joined.split(QChar(CellSeparator))) cells.push_back(cell);
    }
    const QString text = TCsvUtility::RowToText(cells, linefeed, quotation);
    FUZZ_CHECK(!text.contains(QChar(0)));
    if (!linefeed.contains(u'\r') && !linefeed.contains(u'\n')) {
        FUZZ_CHECK(!text.contains(u'\r') && !text.contains(u'\n'));
    }

    // Quoted rows read back cell for cell: the settings file keeps its lists this way.
    if (linefeed == QStringLiteral("\n") && (quotation == cqDefault || quotation == cqAll)) {
        QStringList expected;
        for (const QString& cell : cells) expected.append(Prepared(cell));
        FUZZ_CHECK(TCommaText::FromText(text) == expected);
    }
    return 0;
}
