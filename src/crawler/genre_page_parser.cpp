#include "crawler/genre_page_parser.h"

#include "crawler/page_text.h"
#include "utility/regex_utility.h"

const QString TGenrePageParser::RowStart = QStringLiteral("<tr bgColor=#feefd5>");
const QString TGenrePageParser::RowEnd = QStringLiteral("</tbody></table></td></tr>");

TGenrePageParser::TShop TGenrePageParser::TShop::Create(const QString& Name, const QString& Url) {
    return TShop{Name, Url};
}

TGenrePageParser::TShop TGenrePageParser::TShop::Blank() { return TShop{}; }

QString TGenrePageParser::ShopRowPattern(const TMarketplaceRoots& Roots) {
    // The roots are matched literally: a configured root must not widen what counts as a
    // shop link (its "." would otherwise match any character).
    return QStringLiteral("<td><font size=-1>(<img src=\"") + TRegex::Escape(Roots.ImageRoot) +
           QStringLiteral(
               "com/img/icon/cir_soy.gif\" alt=\"ショップオブザイヤー\" width=14 "
               "height=14 hspace=2 align=\"absmiddle\">)?<a href=\"(") +
           TRegex::Escape(Roots.Root) +
           QStringLiteral("[^\"]+/)\" target=\"_top\"><b>([^<]+)</b></a></font>");
}

namespace {
// Group 1, the optional shop-of-the-year icon, plays no part in the result.
TGenrePageParser::TShop ParseRow(const QString& Row, const QString& Pattern) {
    const TRegexMatch match = TRegex::Match(Row, Pattern);
    if (!match.Success()) return TGenrePageParser::TShop::Blank();
    // The name as a person reads it; the address raw, since shops are known by it. A name
    // that reads as nothing (spaces only) makes no shop.
    const QString name = TPageText::Value(match.Group(3));
    if (name.isEmpty()) return TGenrePageParser::TShop::Blank();
    return TGenrePageParser::TShop::Create(name, match.Group(2));
}
}  // namespace

TGenrePageParser::TShop TGenrePageParser::ParseShopHtml(const QString& HTML,
                                                        const TMarketplaceRoots& Roots) {
    return ParseRow(HTML, ShopRowPattern(Roots));
}

TGenrePageParser::TShopDynArray TGenrePageParser::Parse(const QString& HTML,
                                                       const TMarketplaceRoots& Roots) {
    TShopDynArray shops;
    const QString pattern = ShopRowPattern(Roots);
    for (const QString& row : TPageText::SplitBetween(HTML, RowStart, RowEnd)) {
        TShop shop = ParseRow(row, pattern);
        if (!shop.Name.isEmpty() && !shop.Url.isEmpty()) shops.push_back(std::move(shop));
    }
    return shops;
}

QString GetNextPageUrl(const QString& Page) {
    return TRegexUtility::GetRegexText(Page, QStringLiteral("<a href=\"([^\"]+)\"><b>次の\\d+件"));
}
