#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// How the cells of a CSV file are enclosed in double quotes.
enum TCellQuotation : std::uint8_t {
    cqDefault,  // only cells that need it (the comma-text rule)
    cqAll,      // every cell
    cqBlank,    // every non-empty cell
    cqNone,     // never
};

// One row of cell texts.
using TCsvCells = std::vector<QString>;

class TCsvUtility {
public:
    // The row as one line of text, without the record terminator. U+0000 is removed from
    // every cell and each line break inside a cell (CR LF, CR or LF) becomes Linefeed.
    static QString RowToText(const TCsvCells& Cells, const QString& Linefeed,
                             TCellQuotation CellQuotation);

    // The joins of the four rules over cells that are already prepared.
    static QString CommaText(const QStringList& Strings);
    static QString CommaTextAllQuote(const QStringList& Strings);
    static QString CommaTextBlankQuote(const QStringList& Strings);
    static QString CommaTextNonQuote(const QStringList& Strings);

    // True when a cell holds a character from U+0001 to U+0020, a double quote or a comma.
    static bool NeedsQuote(const QString& Cell);
    // The cell in double quotes with every inner double quote doubled.
    static QString Quote(const QString& Cell);

    // True when a spreadsheet that opens the file may take the cell for a formula: its
    // first character, after any invisible (default-ignorable) ones, is "=", "+", "-" or "@",
    // or a tab or line break (which some read past).
    static bool LooksLikeFormula(const QString& Cell);
    // A cell that LooksLikeFormula with an apostrophe before it, so that the spreadsheet
    // keeps it as text and still shows all of it; any other cell unchanged. (A shop's texts
    // are written by strangers: "=HYPERLINK(...)" must not become a live link.)
    static QString GuardFormula(const QString& Cell);
};
