// The sample marketplace as a program: serves until SIGTERM or SIGINT, or prints the
// shop table a complete crawl yields.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "sample_marketplace.h"

namespace {

// The defaults named here are only text. Apart from the 3000 of --outage-ms, which Parse sets,
// they come from TSampleMarketplaceOptions, so a changed default has to be changed here as well.
const char* const Usage =
    "Usage: sample-marketplace [options]\n"
    "Serves a deterministic sample marketplace (EUC-JP pages) on 127.0.0.1. The first line\n"
    "on standard output is the root URL served, e.g. http://127.0.0.1:8931/; the image root\n"
    "is that URL followed by image/. Runs until SIGTERM or SIGINT.\n"
    "\n"
    "  --port N             port to listen on, 0 for any free port (default 8931)\n"
    "  --genres N           number of genres (default 6)\n"
    "  --shops-per-genre N  listing rows per genre (default 12)\n"
    "  --per-page N         listing rows per page (default 5)\n"
    "  --seed N             seed of names, layouts and faults (default 1)\n"
    "  --added-shops N      shops opened later: N more rows at the end of each genre, each a\n"
    "                       new shop; the other shops stay as they are (default 0)\n"
    "  --failing-info N     the information page of every N-th shop answers 503 (default 0)\n"
    "  --failing-info-status S  ... answers status S instead, e.g. 404 (default 503)\n"
    "  --error-rate P       share of page requests answered with 503, 0 to 1 (default 0)\n"
    "  --cut-rate P         share of page responses cut off halfway, 0 to 1 (default 0)\n"
    "  --placeholder N      first N requests of each listing page get the \"no shop\" page\n"
    "  --delay-ms N         delay before every page response (default 0)\n"
    "  --rate-limit N       every N-th page request answers 429 (default 0)\n"
    "  --retry-after S      429 and 503 answers carry Retry-After: S (seconds)\n"
    "  --retry-after-date   ... given as an HTTP date S seconds (or a little more) ahead\n"
    "  --outage-after N     after the N-th request, refuse connections for --outage-ms\n"
    "  --outage-ms M        how long the outage lasts (default 3000)\n"
    "  --missing-listing G  the last listing page of genre G (from 1) answers 404\n"
    "  --day N              the marketplace N days later: some shops changed, closed (not\n"
    "                       listed, their pages 404) or opened (default 0: as it is)\n"
    "  --expected-csv       print the shop table a complete crawl of all genres yields, as\n"
    "                       UTF-8 CSV with a header line and CR LF line ends, and exit\n"
    "                       (URLs use --port)\n"
    "  --crawl-urls         print every address a complete crawl of all genres requests,\n"
    "                       in its order, one a line, and exit (URLs use --port)\n"
    "  --help               show this text\n";

// Ends the program with status 2, which keeps a bad command line apart from the 1 that main
// returns when the server cannot start. Being noreturn, it lets the parsers below call it without
// a return value for the failing case.
[[noreturn]] void Fail(const std::string& Message) {
    std::cerr << "sample-marketplace: " << Message << "\n" << Usage;
    std::exit(2);
}

// Returns a value from Min to Max or does not return at all. Min and Max should lie inside the
// range of long, because strtol turns an overflowing number into LONG_MIN or LONG_MAX and the
// range check is what refuses it.
long ParseInteger(const std::string& Flag, const char* Text, long Min, long Max) {
    char* end = nullptr;
    const long value = std::strtol(Text, &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at 'x' and is
    // refused. An empty text leaves end at the terminating zero, which would pass as 0, hence the
    // separate test of the first character.
    if (*Text == '\0' || *end != '\0' || value < Min || value > Max)
        Fail(Flag + " needs a whole number from " + std::to_string(Min) + " to " +
             std::to_string(Max));
    return value;
}

double ParseRate(const std::string& Flag, const char* Text) {
    char* end = nullptr;
    const double value = std::strtod(Text, &end);
    // The range is written as a negated "inside" test because strtod accepts "nan". Every
    // comparison with NaN is false, so testing for below 0 or above 1 would let it through.
    if (*Text == '\0' || *end != '\0' || !(value >= 0.0 && value <= 1.0))
        Fail(Flag + " needs a number from 0 to 1");
    return value;
}

// The two flags choose a print mode instead of serving. If both are given, main looks at
// ExpectedCsv first and prints only the CSV.
struct TCommandLine {
    TSampleMarketplaceOptions Options;
    bool ExpectedCsv = false;
    bool CrawlUrls = false;
};

// Works from left to right, so a repeated option keeps its last value. Options without a value are
// handled first and skip the rest of the loop body; all others consume the following argument.
TCommandLine Parse(int argc, char** argv) {
    TCommandLine line;
    TSampleMarketplaceOptions& o = line.Options;
    // Set before the loop, so that --outage-ms can still replace it.
    o.OutageMs = 3000;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Takes effect when it is reached: a wrong option before it ends the program with status 2
        // first.
        if (flag == "--help") {
            std::cout << Usage;
            std::exit(0);
        }
        if (flag == "--expected-csv") {
            line.ExpectedCsv = true;
            continue;
        }
        if (flag == "--crawl-urls") {
            line.CrawlUrls = true;
            continue;
        }
        if (flag == "--retry-after-date") {
            o.RetryAfterAsDate = true;
            continue;
        }
        // An option at the very end lands here whether it is misspelled or merely lacks its value,
        // so the message names both. An unknown option with something after it gets as far as the
        // last else.
        if (i + 1 >= argc) Fail("unknown option or missing value: " + flag);
        // The next argument is taken whatever it looks like: in "--port --help" the value is
        // "--help", which ParseInteger then refuses.
        const char* value = argv[++i];
        // The upper limits keep the casts from losing digits. The seed may use all 32 bits, so it
        // is cast to an unsigned type, and --per-page is the one count that may not be 0.
        if (flag == "--port")
            o.Port = int(ParseInteger(flag, value, 0, 65535));
        else if (flag == "--genres")
            o.Genres = int(ParseInteger(flag, value, 0, 10000));
        else if (flag == "--shops-per-genre")
            o.ShopsPerGenre = int(ParseInteger(flag, value, 0, 1000000));
        else if (flag == "--per-page")
            o.ShopsPerPage = int(ParseInteger(flag, value, 1, 10000));
        else if (flag == "--seed")
            o.Seed = std::uint32_t(ParseInteger(flag, value, 0, 4294967295L));
        else if (flag == "--added-shops")
            o.AddedShopsPerGenre = int(ParseInteger(flag, value, 0, 1000000));
        else if (flag == "--failing-info")
            o.FailingInfoEvery = int(ParseInteger(flag, value, 0, 1000000));
        else if (flag == "--failing-info-status")
            o.FailingInfoStatus = int(ParseInteger(flag, value, 400, 599));
        else if (flag == "--error-rate")
            o.ErrorRate = ParseRate(flag, value);
        else if (flag == "--cut-rate")
            o.CutRate = ParseRate(flag, value);
        else if (flag == "--placeholder")
            o.PlaceholderCount = int(ParseInteger(flag, value, 0, 1000000));
        else if (flag == "--delay-ms")
            o.DelayMs = int(ParseInteger(flag, value, 0, 600000));
        else if (flag == "--rate-limit")
            o.RateLimitEvery = int(ParseInteger(flag, value, 0, 1000000));
        else if (flag == "--retry-after")
            o.RetryAfterSeconds = int(ParseInteger(flag, value, 0, 86400));
        else if (flag == "--outage-after")
            o.OutageAfter = int(ParseInteger(flag, value, 0, 100000000));
        else if (flag == "--outage-ms")
            o.OutageMs = int(ParseInteger(flag, value, 0, 86400000));
        else if (flag == "--day")
            o.Day = int(ParseInteger(flag, value, 0, 100000));
        else if (flag == "--missing-listing")
            o.MissingListingGenre = int(ParseInteger(flag, value, 0, 10000));
        else
            Fail("unknown option: " + flag);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const TCommandLine line = Parse(argc, argv);
    TSampleMarketplace marketplace(line.Options);
    // Both print modes return before start() is called. The CSV is written by its byte count and
    // nothing is added, so its CR LF line ends reach standard output as they are.
    if (line.ExpectedCsv) {
        const QByteArray csv = marketplace.expectedCsv(marketplace.genreNames());
        std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
        return 0;
    }
    if (line.CrawlUrls) {
        for (const QString& url : marketplace.crawlUrls()) std::cout << url.toStdString() << '\n';
        return 0;
    }

    // Block the stop signals before any server thread exists, so that all threads
    // inherit the mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // From here on a stop signal stays pending instead of ending the process, so one that arrives
    // while the server is still starting is picked up by sigwait later.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        marketplace.start();
    } catch (const std::exception& e) {
        std::cerr << "sample-marketplace: " << e.what() << "\n";
        return 1;
    }
    // The flush of std::endl matters: the main thread blocks right after this, and a program
    // reading the URL through a pipe would otherwise wait for a line still in the buffer. With
    // --port 0 this line is how the caller learns the address.
    std::cout << marketplace.rootUrl().toStdString() << std::endl;

    int received = 0;
    // Takes the signal without its default action, which would kill the process, so stop() runs
    // and the status is 0. Both signals lead to the same ending, so the number received is not
    // looked at.
    sigwait(&stopSignals, &received);
    marketplace.stop();
    return 0;
}
