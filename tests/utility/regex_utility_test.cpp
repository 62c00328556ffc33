#include "utility/regex_utility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace {

struct TExtractCase {
    const char16_t* Subject;
    const char16_t* Pattern;
    const char16_t* Expected;
};

class GetRegexTextTest : public testing::TestWithParam<TExtractCase> {};

TEST_P(GetRegexTextTest, ReturnsGroupOneOfFirstMatch) {
    const TExtractCase& c = GetParam();
    EXPECT_EQ(
        TRegexUtility::GetRegexText(QString::fromUtf16(c.Subject), QString::fromUtf16(c.Pattern)),
        QString::fromUtf16(c.Expected))
        << QString::fromUtf16(c.Pattern).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetRegexTextTest,
    testing::Values(
        // Information-page form: the class excludes only LF, so a CR LF line keeps its CR.
        TExtractCase{u"会社名：株式会社テスト\r\n住所：東京\r\n", u"会社名：([^\n]*)\n",
                     u"株式会社テスト\r"},
        TExtractCase{u"会社名：株式会社テスト\n", u"会社名：([^\n]*)\n", u"株式会社テスト"},
        // Shop URL: last segment only when the URL ends in a slash.
        TExtractCase{u"http://127.0.0.1:8931/abc/xyz/", u"/([^/]+)/$", u"xyz"},
        TExtractCase{u"http://127.0.0.1:8931/abc/xyz", u"/([^/]+)/$", u""},
        // $ also matches before a final line break.
        TExtractCase{u"http://h/xyz/\n", u"/([^/]+)/$", u"xyz"},
        TExtractCase{u"abc", u"b", u""},                // match without a group
        TExtractCase{u"abc", u"a(x)?b", u""},           // only group took no part
        TExtractCase{u"abc", u"z(.)", u""},             // no match
        TExtractCase{u"", u"(.*)", u""},                // empty subject
        TExtractCase{u"abc", u"", u""},                 // empty pattern
        TExtractCase{u"abc", u"(x*)", u""},             // empty match accepted, empty group
        TExtractCase{u"a1b2", u"(\\d)\\D(\\d)", u"1"},  // later groups ignored
        TExtractCase{u"１２３4", u"(\\d+)", u"4"},      // \d is ASCII only
        TExtractCase{u"a𠮟b", u"a(.)b", u"𠮟"},         // a surrogate pair is one character
        TExtractCase{u"ab\rcd", u"b(.*)", u""},         // CR ends a line for "."
        TExtractCase{u"x\u2028y", u"^(y)", u""},        // no multi-line: ^ only at start
        TExtractCase{u"AbC", u"(B)", u""}));            // case-sensitive by default

TEST(GetRegexText, PassesCallerOptions) {
    EXPECT_EQ(TRegexUtility::GetRegexText(u"AbC"_s, u"(b)"_s,
                                          static_cast<unsigned>(TRegexOption::IgnoreCase)),
              u"b"_s);
    // Under newline ANY every line break convention starts a line in multi-line mode.
    EXPECT_EQ(TRegexUtility::GetRegexText(u"x\u2028y\rz"_s, u"^(z)"_s,
                                          static_cast<unsigned>(TRegexOption::MultiLine)),
              u"z"_s);
    EXPECT_EQ(TRegexUtility::GetRegexText(u"ab\ncd"_s, u"b(.*)"_s,
                                          static_cast<unsigned>(TRegexOption::SingleLine)),
              u"\ncd"_s);
}

TEST(Regex, InvalidPatternThrowsWithOffset) {
    try {
        TRegex::Get(u"ab(c"_s);
        FAIL() << "no exception";
    } catch (const ERegexError& e) {
        EXPECT_EQ(e.Offset, 4);
        EXPECT_NE(std::string(e.what()).find("offset 4"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TRegexUtility::GetRegexText(u"abc"_s, u"[a"_s), ERegexError);
}

TEST(Regex, CompiledPatternIsCachedPerPatternAndOptions) {
    const auto first = TRegex::Get(u"k(\\d)"_s);
    EXPECT_EQ(first, TRegex::Get(u"k(\\d)"_s));
    EXPECT_NE(first, TRegex::Get(u"k(\\d)"_s, static_cast<unsigned>(TRegexOption::IgnoreCase)));
    EXPECT_EQ(first->CaptureCount(), 1);
}

TEST(Regex, MatchReportsPositionsInUtf16Units) {
    const QString subject = u"𠮟x(ab)"_s;
    const TRegexMatch m = TRegex::Get(u"x\\((a)(z)?b\\)"_s)->Match(subject);
    ASSERT_TRUE(m.Success());
    EXPECT_EQ(m.Groups[0].Start, 2);
    EXPECT_EQ(m.Groups[0].Length, 5);
    EXPECT_EQ(m.End(), 7);
    EXPECT_EQ(m.Group(1), u"a"_s);
    EXPECT_EQ(m.Groups[2].Start, -1);
    EXPECT_EQ(m.Group(2), QString());
    EXPECT_EQ(m.Group(3), QString());

    EXPECT_FALSE(TRegex::Get(u"x"_s)->Match(subject, 3).Success());
    EXPECT_FALSE(TRegex::Get(u"x"_s)->Match(subject, 99).Success());
    EXPECT_FALSE(TRegex::Get(u"x"_s)->Match(subject, -1).Success());
}

std::vector<QString> Texts(const std::vector<TRegexMatch>& Matches, int Group = 0) {
    std::vector<QString> texts;
    for (const auto& m : Matches) texts.push_back(m.Group(Group));
    return texts;
}

TEST(Regex, MatchAllDoesNotOverlap) {
    EXPECT_EQ(Texts(TRegex::Get(u"aa"_s)->MatchAll(u"aaaaa"_s)),
              (std::vector<QString>{u"aa"_s, u"aa"_s}));
    EXPECT_EQ(Texts(TRegex::MatchAll(u"<a href=\"/g/1/\">x</a><a href=\"/g/2/\">y</a>"_s,
                                     u"href=\"([^\"]+)\""_s),
                    1),
              (std::vector<QString>{u"/g/1/"_s, u"/g/2/"_s}));
    EXPECT_TRUE(TRegex::MatchAll(u"abc"_s, u"z"_s).empty());
}

TEST(Regex, ShorthandFormsRefuseEmptyMatches) {
    // The instance form accepts the empty matches; each empty match moves the search one
    // character on, a surrogate pair counting as one character.
    EXPECT_EQ(Texts(TRegex::Get(u"b*"_s)->MatchAll(u"ab𠮟"_s)),
              (std::vector<QString>{u""_s, u"b"_s, u""_s, u""_s}));
    EXPECT_EQ(Texts(TRegex::MatchAll(u"ab𠮟bb"_s, u"b*"_s)),
              (std::vector<QString>{u"b"_s, u"bb"_s}));

    EXPECT_TRUE(TRegex::Get(u"x*"_s)->Match(u"abc"_s).Success());
    EXPECT_FALSE(TRegex::Match(u"abc"_s, u"x*"_s).Success());
    const TRegexMatch m = TRegex::Match(u"abxc"_s, u"x*"_s);
    ASSERT_TRUE(m.Success());
    EXPECT_EQ(m.Groups[0].Start, 2);
}

TEST(Regex, UnpairedSurrogateInSubjectNeverMatchesACharacter) {
    QString subject = u"a_b c"_s;
    subject[1] = QChar(0xD800);
    EXPECT_FALSE(TRegex::Get(u"a.b"_s)->Match(subject).Success());
    EXPECT_EQ(TRegexUtility::GetRegexText(subject, u"(b.c)"_s), u"b c"_s);
    EXPECT_EQ(TRegexUtility::GetRegexText(subject, u"([^\n]*)$"_s), u"b c"_s);
    subject[1] = QChar(0xDC00);  // a stray low half at the end too
    subject.append(QChar(0xD800));
    EXPECT_EQ(Texts(TRegex::MatchAll(subject, u"[a-c]"_s)),
              (std::vector<QString>{u"a"_s, u"b"_s, u"c"_s}));
}

TEST(Regex, EscapedTextMatchesLiterally) {
    const QString literal = u"http://127.0.0.1:8931/a+b?(c)[d]{2}|e^$\\f*#g h\t-\n和"_s;
    const QString escaped = TRegex::Escape(literal);
    for (unsigned options : {0u, static_cast<unsigned>(TRegexOption::IgnorePatternSpace)}) {
        const TRegexMatch m = TRegex::Get(u"^"_s + escaped + u"$"_s, options)->Match(literal);
        ASSERT_TRUE(m.Success()) << escaped.toStdString();
        EXPECT_EQ(m.Group(0), literal);
    }
    EXPECT_EQ(TRegex::Escape(u"ab_9"_s), u"ab_9"_s);
}

TEST(Regex, LongPageAndManyThreads) {
    // A long run of "[^\n]*" over a page bigger than the JIT's default stack allows.
    QString page = QString(200000, u'あ') + u"\n会社名：テスト\n"_s;
    EXPECT_EQ(TRegexUtility::GetRegexText(page, u"会社名：([^\n]*)\n"_s), u"テスト"_s);
    EXPECT_EQ(TRegexUtility::GetRegexText(page, u"^(あ+)\n"_s).size(), 200000);
    // A repeated group backtracks once per character: far past the JIT's default stack.
    EXPECT_EQ(TRegexUtility::GetRegexText(QString(100000, u'a') + u"c"_s, u"^(?:(a)|b)*c"_s),
              u"a"_s);

    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                const QString n = QString::number(t * 1000 + i);
                const QString pattern = u"n(\\d+)-"_s + QString::number(i % 7);
                if (TRegexUtility::GetRegexText(u"n"_s + n + u"-"_s + QString::number(i % 7),
                                                pattern) != n)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
