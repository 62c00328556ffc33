// The text layer on page-sized input: EUC-JP decoding against glibc iconv, Shift_JIS
// encoding, and one-group extraction with cached patterns against compiling per call.
// Prints the two ratios the layer is held to after the runs.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <pcre2.h>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "utility/regex_utility.h"
#include "utility/string_utils.h"

using namespace Qt::StringLiterals;

namespace {

constexpr TCodePageId EucJp = 20932;
constexpr TCodePageId ShiftJis = 932;

// Shop-listing-like HTML: markup and ASCII addresses, with Japanese names and addresses,
// full-width digits and wave dashes, until Size bytes of EUC-JP. Only JIS X 0208 characters,
// so that glibc's EUC-JP converter (which lacks the NEC rows) takes the same bytes.
QString ListingPage(qsizetype Size) {
    QString page = u"<html><head><title>ショップ一覧</title></head><body><table>\n"_s;
    for (int i = 0; TStringUtils::UnicodeToAnsi(page, EucJp).size() < Size; ++i) {
        QString rows;
        for (int j = 0; j < 200; ++j) {
            const QString n = QString::number(i * 200 + j);
            rows += u"<tr><td><a href=\"http://127.0.0.1:8931/shop"_s + n +
                    u"/\">株式会社テスト商店〜"_s + n +
                    u"号店</a></td><td>東京都千代田区丸の内１－２－３"_s +
                    u"</td><td>営業時間 10:00～18:00、年中無休。</td></tr>\n"_s;
        }
        page += rows;
    }
    return page + u"</table></body></html>\n"_s;
}

// An information page of about 40 KiB: navigation and notes first, the company block in
// the middle, more text after it.
QString InformationPage() {
    QString filler;
    for (int i = 0; filler.size() < 8 * 1024; ++i)
        filler += u"<li><a href=\"/genre/"_s + QString::number(i) + u"/\">ジャンル"_s +
                  QString::number(i) + u"の商品一覧はこちら</a></li>\r\n"_s;
    return u"<html><body><ul>\r\n"_s + filler +
           u"</"
           u"ul><pre>\r\n会社名：株式会社テスト商店\r\n〒123-4567\r\n住所：東京都千代田区丸の内1-2-"
           u"3\r\n"
           u"電話番号：03-1234-5678\r\nFAX番号：03-1234-5679\r\n運営責任者：山田太郎\r\n"
           u"セキュリティ責任者：山田花子\r\n連絡先メールアドレス：info@example.invalid\r\n</pre><ul>\r\n"_s +
           filler + u"</ul></body></html>\r\n"_s;
}

const QByteArray& EucJpPage() {
    static const QByteArray bytes = TStringUtils::UnicodeToAnsi(ListingPage(1024 * 1024), EucJp);
    return bytes;
}

const QStringList& FieldPatterns() {
    static const QStringList patterns = {
        u"会社名：([^\n]*)\n"_s,
        u"〒([^\n]*)\n"_s,
        u"住所：([^\n]*)\n"_s,
        u"電話番号：([^\n]*)\n"_s,
        u"FAX番号：([^\n]*)\n"_s,
        u"運営責任者：([^\n]*)\n"_s,
        u"セキュリティ責任者：([^\n]*)\n"_s,
        u"連絡先メールアドレス：([^\n]*)\n"_s,
    };
    return patterns;
}

void BM_DecodeEucJp(benchmark::State& State) {
    const QByteArray& bytes = EucJpPage();
    for (auto _ : State) benchmark::DoNotOptimize(TStringUtils::ToUnicode(bytes, EucJp));
    State.SetBytesProcessed(State.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeEucJp)->Unit(benchmark::kMicrosecond);

// The reference: glibc's converter on the same bytes into a buffer allocated per call,
// as the decoder allocates its result.
void BM_DecodeEucJpIconv(benchmark::State& State) {
    const QByteArray& bytes = EucJpPage();
    iconv_t converter = iconv_open("UTF-16LE", "EUC-JP");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        State.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : State) {
        std::u16string text(bytes.size(), u'\0');
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = bytes.size();
        char* out = reinterpret_cast<char*>(text.data());
        size_t outLeft = text.size() * 2;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
            State.SkipWithError("iconv failed");
            break;
        }
        text.resize((text.size() * 2 - outLeft) / 2);
        benchmark::DoNotOptimize(text);
    }
    iconv_close(converter);
    State.SetBytesProcessed(State.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeEucJpIconv)->Unit(benchmark::kMicrosecond);

void BM_EncodeShiftJis(benchmark::State& State) {
    const QString text = TStringUtils::ToUnicode(EucJpPage(), EucJp);
    for (auto _ : State) benchmark::DoNotOptimize(TStringUtils::UnicodeToAnsi(text, ShiftJis));
    State.SetBytesProcessed(State.iterations() * text.size() * 2);
}
BENCHMARK(BM_EncodeShiftJis)->Unit(benchmark::kMicrosecond);

// One iteration extracts every company field of one information page.
void BM_GetRegexTextCached(benchmark::State& State) {
    const QString page = InformationPage();
    for (auto _ : State)
        for (const QString& pattern : FieldPatterns())
            benchmark::DoNotOptimize(TRegexUtility::GetRegexText(page, pattern));
}
BENCHMARK(BM_GetRegexTextCached)->Unit(benchmark::kMicrosecond);

// The same extraction compiling each pattern on every call, with the same engine options
// (UTF, newline ANY) and no JIT, which a per-call compile would never pay for.
QString ExtractCompilingEachTime(const QString& Subject, const QString& Pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.utf16()), Pattern.size(),
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code) return QString();
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    QString result;
    if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(Subject.utf16()), Subject.size(), 0, 0, data,
                    nullptr) > 1) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        if (ovector[2] != PCRE2_UNSET) result = Subject.mid(ovector[2], ovector[3] - ovector[2]);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return result;
}

void BM_GetRegexTextCompileEachCall(benchmark::State& State) {
    const QString page = InformationPage();
    for (auto _ : State)
        for (const QString& pattern : FieldPatterns())
            benchmark::DoNotOptimize(ExtractCompilingEachTime(page, pattern));
}
BENCHMARK(BM_GetRegexTextCompileEachCall)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each benchmark's CPU time for the ratios: CPU time,
// because other work on the machine inflates wall time unevenly between runs.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& run : Runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (run.error_occurred || (aggregate && run.aggregate_name != "mean")) continue;
            FTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    void PrintRatio(const char* Label, const std::string& Slow, const std::string& Fast,
                    const char* Target) const {
        const auto slow = FTimes.find(Slow);
        const auto fast = FTimes.find(Fast);
        if (slow == FTimes.end() || fast == FTimes.end() || fast->second <= 0) return;
        std::printf("%-48s %6.2fx  (target %s)\n", Label, slow->second / fast->second, Target);
    }

  private:
    std::map<std::string, double> FTimes;
};

bool SameExtraction() {
    const QString page = InformationPage();
    for (const QString& pattern : FieldPatterns())
        if (TRegexUtility::GetRegexText(page, pattern) != ExtractCompilingEachTime(page, pattern) ||
            TRegexUtility::GetRegexText(page, pattern).isEmpty())
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameExtraction()) {
        std::fprintf(stderr, "the two extraction paths disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEUC-JP page: %lld bytes\n", static_cast<long long>(EucJpPage().size()));
    reporter.PrintRatio("decode time / iconv time", "BM_DecodeEucJp", "BM_DecodeEucJpIconv",
                        "<= 1.50x");
    reporter.PrintRatio("per-call compile time / cached GetRegexText time",
                        "BM_GetRegexTextCompileEachCall", "BM_GetRegexTextCached", ">= 3.00x");
    benchmark::Shutdown();
    return 0;
}
