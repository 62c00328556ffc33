/*
 * Compares typed lines with the known shop codes and offers the mends as separate functions. Of
 * makes one pass that counts matches and notes which kinds of mend apply, and Text words the
 * counts and the unmatched lines. The mending functions change no flags and return as many lines
 * as they were given, in the same order.
 */
#include "desktop/check_list_review.h"

#include <algorithm>

#include "model/shop.h"

namespace {

// QString::trimmed takes the ideographic space too, which a Japanese keyboard types.
bool HasOuterSpace(const QString& Line) { return Line != Line.trimmed(); }

// The full-width forms of ASCII lie one block above it, in the same order.
constexpr char16_t FullWidthFirst = 0xFF01;
constexpr char16_t FullWidthLast = 0xFF5E;
// Comes to 0xFEE0: the full-width "ａ", U+FF41, less 0xFEE0 is 0x61, "a". The ideographic space
// U+3000 lies outside the range and is left to the trimming.
constexpr char16_t FullWidthOffset = 0xFF01 - 0x21;

bool IsFullWidthLetter(QChar Character) {
    return Character.unicode() >= FullWidthFirst && Character.unicode() <= FullWidthLast;
}

QString HalfWidthLetters(QString Line) {
    for (QChar& character : Line) {
        if (IsFullWidthLetter(character)) character = QChar(character.unicode() - FullWidthOffset);
    }
    return Line;
}

}  // namespace

TCheckListReview TCheckListReview::Of(const QStringList& Lines, const QSet<QString>& ShopCodes,
                                      const QString& Root) {
    TCheckListReview review;
    for (const QString& line : Lines) {
        // Only a truly empty line is passed over; a line of spaces still counts as an entry and
        // sets HasOuterSpaces.
        if (line.isEmpty()) continue;
        ++review.Entries;
        if (ShopCodes.contains(line)) {
            ++review.Matching;
        } else {
            review.Unmatched << line;
        }
        // Trimmed first, so an address pasted with a space at its end is still recognised. The
        // three checks are independent: one line can set several flags, even a line that matched.
        if (!TShop::ParseShopUrl(Root, line.trimmed()).isEmpty()) review.HasShopAddresses = true;
        if (HasOuterSpace(line)) review.HasOuterSpaces = true;
        if (std::any_of(line.begin(), line.end(), IsFullWidthLetter))
            review.HasFullWidthLetters = true;
    }
    return review;
}

QString TCheckListReview::Text() const {
    QString text = QStringLiteral("%1 件中 %2 件が取得済みのショップに一致します。")
                       .arg(Entries)
                       .arg(Matching);
    if (!Unmatched.isEmpty()) {
        QStringList shown;
        for (const QString& line : Unmatched) shown << QStringLiteral("「%1」").arg(line);
        // Appended rather than put in with arg(), so a "%1" typed by the user stays as it is.
        text += QStringLiteral("\n一致しない行: ") + shown.join(QStringLiteral("、"));
    }
    return text;
}

QStringList ShopAddressesToCodes(const QStringList& Lines, const QString& Root) {
    QStringList result;
    for (const QString& line : Lines) {
        const QString code = TShop::ParseShopUrl(Root, line.trimmed());
        // A line that is no address goes back untrimmed, spaces included.
        result << (code.isEmpty() ? line : code);
    }
    return result;
}

QStringList WithoutOuterSpaces(const QStringList& Lines) {
    QStringList result;
    for (const QString& line : Lines) result << line.trimmed();
    return result;
}

QStringList WithHalfWidthLetters(const QStringList& Lines) {
    QStringList result;
    for (const QString& line : Lines) result << HalfWidthLetters(line);
    return result;
}
