/*
 * Turns a list of texts into one comma-separated line and back. Writing is handed to TCsvUtility,
 * while reading goes through a small one-pass reader whose position moves from entry to entry.
 * Each round takes one quoted or plain entry, then at most one comma, with blanks skipped around
 * both.
 */
#include "settings/comma_text.h"

#include "utility/csv_utility.h"

namespace {

const QChar Comma = u',';
const QChar DoubleQuote = u'"';

// U+0000 is not part of it: it ends the text.
bool IsBlank(QChar c) { return c.unicode() >= 0x0001 && c.unicode() <= 0x0020; }

class TCommaTextReader {
public:
    explicit TCommaTextReader(const QString& Text) : FText(Text) {
        // Everything from the first U+0000 on is out of range, so the loops need only compare with
        // FEnd.
        const qsizetype nul = FText.indexOf(QChar(0));
        FEnd = nul < 0 ? FText.size() : nul;
    }

    QStringList Read() {
        QStringList entries;
        SkipBlanks();
        while (FPos < FEnd) {
            entries.append(At() == DoubleQuote ? QuotedEntry() : PlainEntry());
            SkipBlanks();
            if (FPos < FEnd && At() == Comma) {
                ++FPos;
                // A comma as the very last character adds an empty entry: "a," gives "a" and "",
                // while "a, " gives only "a".
                if (FPos == FEnd) entries.append(QString());
                SkipBlanks();
            }
        }
        return entries;
    }

private:
    QChar At() const { return FText[FPos]; }

    void SkipBlanks() {
        while (FPos < FEnd && IsBlank(At())) ++FPos;
    }

    // Stops at once on a comma, so "a,,b" yields an empty middle entry.
    QString PlainEntry() {
        const qsizetype start = FPos;
        while (FPos < FEnd && At().unicode() > 0x0020 && At() != Comma) ++FPos;
        return FText.mid(start, FPos - start);
    }

    // From an opening quote to its closing quote; "" inside stands for one quote.
    QString QuotedEntry() {
        QString entry;
        ++FPos;
        while (FPos < FEnd) {
            const QChar c = At();
            ++FPos;
            if (c != DoubleQuote) {
                entry += c;
            } else if (FPos < FEnd && At() == DoubleQuote) {
                entry += DoubleQuote;
                ++FPos;
            } else {
                break;
            }
        }
        return entry;
    }

    // A reference, so the text must outlive the reader.
    const QString& FText;
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
};

}  // namespace

QString TCommaText::ToText(const QStringList& Entries) { return TCsvUtility::CommaText(Entries); }

QStringList TCommaText::FromText(const QString& Text) { return TCommaTextReader(Text).Read(); }
