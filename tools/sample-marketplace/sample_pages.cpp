/*
 * Builds each page of the sample marketplace as one QString by filling markup templates with
 * catalogue data. Every page is framed by Head and Tail; between them, GenreIndex links to page 1
 * of each genre, Listing joins ListingRow and ListingNavigation output, and Info chooses between
 * InfoList and a notice for a closed shop. Row ranges, page counts and links are worked out anew
 * on each call from the catalogue, the options and FRoot, so the root has to be set before the
 * links are usable.
 */
#include "sample_pages.h"

#include <algorithm>

namespace {

// The title goes in unescaped, so a name must arrive with "&amp;" already written out. The charset
// is only declared here: the result is still a QString and has to be encoded as EUC-JP when sent,
// or the declaration is false.
QString Head(const QString& Title) {
    return QStringLiteral(
               "<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
               "<title>%1</title>\n</head>\n<body>\n")
        .arg(Title);
}

const QString Tail = QStringLiteral("</body>\n</html>\n");

}  // namespace

QString TSamplePages::PlaceholderText() {
    return QStringLiteral("ご指定の検索条件に該当するショップはありませんでした。");
}

// The run of "=" is part of the marker, 79 here and 78 in the end marker, so code that matches a
// whole marker depends on these exact counts.
QString TSamplePages::GenreStartMarker() {
    return QStringLiteral("<!-- ジャンル一覧 ") + QString(79, u'=') + QStringLiteral("-->");
}

QString TSamplePages::GenreEndMarker() {
    return QStringLiteral("<!-- /ジャンル一覧 ") + QString(78, u'=') + QStringLiteral("-->");
}

QString TSamplePages::ListingUrl(int GenreIndex, int Page) const {
    return FRoot +
           QStringLiteral("genre/%1/%2.html").arg(FCatalogue.Genres[GenreIndex].Id).arg(Page);
}

// Rounds up, so 12 rows at 5 per page give (12 + 4) / 5 = 3 pages. An empty genre still has one
// page, and a page size of zero or less counts as 1, which also avoids a division by zero. Listing
// and ListingNavigation clamp the size the same way and must stay in step with this.
int TSamplePages::ListingPageCount(int GenreIndex) const {
    const int rows = int(FCatalogue.Genres[GenreIndex].ShopIndexes.size());
    const int perPage = std::max(1, FOptions.ShopsPerPage);
    return std::max(1, (rows + perPage - 1) / perPage);
}

QString TSamplePages::Top() const {
    return Head(QStringLiteral("サンプルマーケット")) +
           QStringLiteral("<h1>サンプルマーケット</h1>\n<p><a href=\"%1\">ショップ検索</a></p>\n")
               .arg(FRoot + QStringLiteral("shop/?l-id=top_normal_search02")) +
           Tail;
}

// The genre links stand inside the <noscript> block of the marked section; the
// script-built menu before it carries a link of the same shape that is not a genre.
QString TSamplePages::GenreIndex() const {
    QString page = Head(QStringLiteral("ショップ検索"));
    page += QStringLiteral("<h1>ショップ検索</h1>\n") + GenreStartMarker() + u'\n';
    page += QStringLiteral(
                "<div id=\"shpTpGnrMenu\"><dt><span class=\"shpTpGnrCategory\">"
                "<a href=\"%1event/\">特集・キャンペーン</a></span></div>\n"
                "<script type=\"text/javascript\">document.getElementById(\"shpTpGnrMenu\")"
                ".className = \"shpTpGnrReady\";</script>\n<noscript>\n<dl class=\"shpTpGnr\">\n")
                .arg(FRoot);
    // The number shown counts listing rows, so a shop that stands in two genres is counted in
    // both.
    for (int g = 0; g < FCatalogue.Genres.size(); ++g) {
        page += QStringLiteral(
                    "<dt><span class=\"shpTpGnrCategory\"><a href=\"%1\">%2</a></span>"
                    "</dt>\n<dd class=\"shpTpGnrCount\">%3店舗</dd>\n")
                    .arg(ListingUrl(g, 1), FCatalogue.Genres[g].Name)
                    .arg(FCatalogue.Genres[g].ShopIndexes.size());
    }
    page += QStringLiteral("</dl>\n</noscript>\n") + GenreEndMarker() + u'\n';
    return page + Tail;
}

QString TSamplePages::ListingRow(const TSampleShop& Shop) const {
    const QString icon =
        Shop.ShopOfTheYear
            ? QStringLiteral(
                  "<img src=\"%1com/img/icon/cir_soy.gif\" alt=\"ショップオブザイヤー\" "
                  "width=14 height=14 hspace=2 align=\"absmiddle\">")
                  .arg(ImageRoot())
            : QString();
    // All four texts go in with one arg() call, so a "%1" inside a shop name would not be taken
    // for a placeholder. The icon is empty for an ordinary shop and leaves no gap before the link.
    return QStringLiteral(
               "<tr bgColor=#feefd5>\n<td><table width=\"100%\" border=0 cellspacing=0 "
               "cellpadding=2><tbody><tr>\n"
               "<td><font size=-1>%1<a href=\"%2\" target=\"_top\"><b>%3</b></a></font></td>\n"
               "<td align=right><font size=-1>%4</font></td>\n"
               "</tr></tbody></table></td></tr>\n")
        .arg(icon, ShopUrl(Shop), Shop.Name, Shop.Code);
}

QString TSamplePages::ListingNavigation(int GenreIndex, int Page) const {
    const int rows = int(FCatalogue.Genres[GenreIndex].ShopIndexes.size());
    const int perPage = std::max(1, FOptions.ShopsPerPage);
    QStringList links;
    // A page that has a successor is always full, so the link back can name the whole page size.
    if (Page > 1)
        links << QStringLiteral("<a href=\"%1\"><b>前の%2件</b></a>")
                     .arg(ListingUrl(GenreIndex, Page - 1))
                     .arg(perPage);
    // Only the page count decides this link. MissingListingGenre is not consulted, which is why
    // the page before a missing last one still links to it.
    if (Page < ListingPageCount(GenreIndex)) {
        // The last page may be short: with 12 rows at 5 per page, page 2 announces min(5, 12 - 10)
        // = 2 more.
        const int nextRows = std::min(perPage, rows - Page * perPage);
        links << QStringLiteral("<a href=\"%1\"><b>次の%2件</b></a>")
                     .arg(ListingUrl(GenreIndex, Page + 1))
                     .arg(nextRows);
    }
    return QStringLiteral("<p align=center><font size=-1>%1</font></p>\n")
        .arg(links.join(QStringLiteral(" | ")));
}

QString TSamplePages::Listing(int GenreIndex, int Page) const {
    const TSampleGenre& genre = FCatalogue.Genres[GenreIndex];
    const int rows = int(genre.ShopIndexes.size());
    const int perPage = std::max(1, FOptions.ShopsPerPage);
    // Rows first to last - 1, counted from 0. With 12 rows at 5 per page, page 3 covers 10 and 11
    // and is headed 11-12; an empty genre is headed 0-0. Neither GenreIndex nor Page is checked
    // here, so the caller must keep both in range.
    const int first = (Page - 1) * perPage;
    const int last = std::min(rows, first + perPage);

    QString page = Head(genre.Name + QStringLiteral(" - ショップ一覧"));
    page += QStringLiteral("<p><font size=-1><b>%1</b>のショップ %2件中 %3-%4件目</font></p>\n")
                .arg(genre.Name)
                .arg(rows)
                .arg(rows == 0 ? 0 : first + 1)
                .arg(last);
    page += QStringLiteral("<table width=\"100%\" border=0 cellspacing=1 cellpadding=0><tbody>\n");
    // A feature banner in row form; its link is no shop address (no final "/").
    if (Page == 1 && rows > 0)
        page += QStringLiteral(
                    "<tr bgColor=#feefd5>\n<td><table><tbody><tr>\n<td><font size=-1><a "
                    "href=\"%1event/summer-sale\" target=\"_top\"><b>夏のセール特集</b></a>"
                    "</font></td>\n</tr></tbody></table></td></tr>\n")
                    .arg(FRoot);
    for (int row = first; row < last; ++row)
        page += ListingRow(FCatalogue.Shops[genre.ShopIndexes[row]]);
    page += QStringLiteral("</tbody></table>\n") + ListingNavigation(GenreIndex, Page);
    return page + Tail;
}

QString TSamplePages::Placeholder() const {
    return Head(QStringLiteral("ショップ一覧")) +
           QStringLiteral("<p><font color=red>%1</font></p>\n").arg(PlaceholderText()) + Tail;
}

QString TSamplePages::NotFound() const {
    return Head(QStringLiteral("ページが見つかりません")) +
           QStringLiteral("<p>お探しのページは見つかりませんでした。</p>\n") + Tail;
}

QString TSamplePages::ShopTop(const TSampleShop& Shop) const {
    return Head(Shop.Name) +
           QStringLiteral("<h1>%1</h1>\n<p><a href=\"%2info.html\">会社概要</a></p>\n")
               .arg(Shop.Name, ShopUrl(Shop)) +
           Tail;
}

// Fax, running person and mail link depend on whether the written text is empty, not on the
// layout, so the catalogue has to blank those texts for a layout without them. The security
// person's line is written even when its text is empty.
QString TSamplePages::InfoList(const TSampleShop& Shop) const {
    using TLayout = TSampleShop::TLayout;
    const TSampleShop::TWritten& w = Shop.Written;
    QString list = QStringLiteral("<dl>\n<dt>%1\n").arg(w.CompanyName);
    // This layout drops the address along with the postcode. The others put a separator between
    // the two: an ideographic space for FullWidth, an ASCII space for the rest.
    if (Shop.Layout == TLayout::MissingFields)
        list += QStringLiteral("<dd>〒（非公開）\n");
    else
        list +=
            QStringLiteral("<dd>〒%1%2%3\n")
                .arg(w.PostCode,
                     Shop.Layout == TLayout::FullWidth ? QStringLiteral("　") : QStringLiteral(" "),
                     w.Address);
    list += QStringLiteral("<dd>TEL:%1").arg(w.Tel);
    if (!w.Fax.isEmpty()) list += QStringLiteral(" FAX:%1").arg(w.Fax);
    list += u'\n';
    if (!w.AdministrationPerson.isEmpty())
        list += QStringLiteral("<dd>店舗運営責任者:%1\n").arg(w.AdministrationPerson);
    list += QStringLiteral("<dd>店舗セキュリティ責任者:%1\n").arg(w.SecurityPerson);
    // Without an address the contact line stays but holds plain text, so a reader finds the label
    // and no mail link after it.
    if (w.Email.isEmpty())
        list += QStringLiteral("<dd>店舗連絡先:お問い合わせはお電話でお願いいたします。\n");
    else
        list += QStringLiteral("<dd>店舗連絡先:<a href=\"mailto:%1\">%1</a>\n").arg(w.Email);
    return list + QStringLiteral("</dl>\n");
}

QString TSamplePages::Info(const TSampleShop& Shop) const {
    using TLayout = TSampleShop::TLayout;
    const TSampleShop::TWritten& w = Shop.Written;
    QString page = Head(Shop.Name + QStringLiteral("：会社概要"));
    page += QStringLiteral(
        "<table width=\"100%\" border=0 cellspacing=0 cellpadding=4>\n"
        "<tr><td><b>会社概要</b></td></tr>\n<tr><td>\n<p>\n");
    // A closed shop keeps its TEL line but gets no <dt>, the element that holds the company name
    // elsewhere.
    if (Shop.Layout == TLayout::Closed)
        page +=
            QStringLiteral("このショップは現在休業中です。\n<dl>\n<dd>TEL:%1\n</dl>\n").arg(w.Tel);
    else
        page += InfoList(Shop);
    page += QStringLiteral("</td></tr>\n</table>\n");
    // The advertising mail notice stands outside the company table and appears on closed pages
    // too.
    if (Shop.Layout == TLayout::Standard || Shop.Layout == TLayout::CrLf ||
        Shop.Layout == TLayout::Closed)
        page += QStringLiteral(
            "<p>当店は特定電子メール法に基づき、メールマガジンを配信しています。</p>\n");
    page += QStringLiteral("<p><a href=\"%1\">ショップトップへ戻る</a></p>\n").arg(ShopUrl(Shop));
    page += Tail;
    // Must come last, once and on the whole page: lines added afterwards would keep a bare LF, and
    // a second pass would turn CR LF into CR CR LF.
    if (Shop.Layout == TLayout::CrLf) page.replace(u'\n', QStringLiteral("\r\n"));
    return page;
}
