/*
 * Builds small index pages by hand and compares the genres that TGenreIndexPageParser::Parse
 * returns for them. Section puts a body between the parser's own start and end markers, and
 * Category writes one genre link to go inside. One test surrounds the wanted links with others
 * that must be passed over, and another goes through page shapes that must give an empty list.
 */
#include <gtest/gtest.h>

#include "crawler/genre_index_page_parser.h"
#include "qstring_printer.h"

namespace {

using TGenre = TGenreIndexPageParser::TGenre;

// Both values go in unescaped, so a caller that wants an entity in the page writes it out, as in
// "&amp;".
QString Category(const QString& Url, const QString& Name) {
    return QStringLiteral("<dt><span class=\"shpTpGnrCategory\"><a href=\"%1\">%2</a></span>")
        .arg(Url, Name);
}

QString Section(const QString& Body) {
    return TGenreIndexPageParser::StartMarker + Body + TGenreIndexPageParser::EndMarker;
}

TEST(GenreIndexPageParser, MarkersHaveTheirFixedLength) {
    // Section takes the markers from the parser, so the other tests would still pass if a marker
    // lost a character; the sizes catch that.
    EXPECT_EQ(TGenreIndexPageParser::StartMarker.size(), 94);
    EXPECT_EQ(TGenreIndexPageParser::EndMarker.size(), 94);
}

TEST(GenreIndexPageParser, ReadsOnlyTheFirstNoscriptBlockOfTheMarkedSection) {
    const QString page =
        QStringLiteral("<noscript>") + Category("http://m.test/before/", "前") +
        QStringLiteral("</noscript>") +
        Section(Category("http://m.test/script/", "スクリプト") + QStringLiteral("<noscript>\n") +
                Category("http://m.test/g1/?a=1&amp;b=2", "食品&amp;飲料 ") + "\n" +
                Category("http://m.test/g2/", "本") + "\n" + Category("http://m.test/g3/", "本") +
                QStringLiteral("\n</noscript><noscript>") +
                Category("http://m.test/g4/", "二番目") + QStringLiteral("</noscript>")) +
        QStringLiteral("<noscript>") + Category("http://m.test/after/", "後") +
        QStringLiteral("</noscript>");

    // The space after 飲料 in the page is trimmed from the name. The two genres called 本 both stay,
    // because equal names are not merged.
    const TGenreIndexPageParser::TGenreDynArray expected{
        // The name as read, the address as written.
        TGenre::Create("食品&飲料", "http://m.test/g1/?a=1&amp;b=2"),
        TGenre::Create("本", "http://m.test/g2/"),
        TGenre::Create("本", "http://m.test/g3/"),
    };
    EXPECT_EQ(TGenreIndexPageParser::Parse(page), expected);
}

TEST(GenreIndexPageParser, PagesOfAnotherShapeGiveNoGenres) {
    // A block that is good in itself, so in the marker cases only the missing or misplaced marker
    // can empty the result.
    const QString genres =
        QStringLiteral("<noscript>") + Category("http://m.test/g1/", "本") + "</noscript>";
    const struct {
        const char* Name;
        QString Page;
    } cases[] = {
        {"no start marker", genres + TGenreIndexPageParser::EndMarker},
        {"no end marker", TGenreIndexPageParser::StartMarker + genres},
        {"end marker first",
         TGenreIndexPageParser::EndMarker + genres + TGenreIndexPageParser::StartMarker},
        {"no noscript block", Section(Category("http://m.test/g1/", "本"))},
        {"unclosed noscript block",
         Section(QStringLiteral("<noscript>") + Category("http://m.test/g1/", "本"))},
        {"link without text",
         Section("<noscript>" + Category("http://m.test/g1/", "") + "</noscript>")},
        {"link text that reads as nothing",
         Section("<noscript>" + Category("http://m.test/g1/", " &nbsp;\r") + "</noscript>")},
        {"empty page", QString()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(TGenreIndexPageParser::Parse(c.Page).empty()) << c.Name;
    }
}

}  // namespace
