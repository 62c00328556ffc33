#include "sample_marketplace.h"

#include <httplib.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

#include "sample_catalogue.h"
#include "sample_pages.h"
#include "utility/string_utils.h"

namespace {

constexpr TCodePageId EucJp = 20932;
// The charset named here has to agree with the code page that Answer passes to UnicodeToAnsi, or
// clients would decode the bodies wrongly.
const char* const HtmlType = "text/html; charset=EUC-JP";

// A 14 x 14 transparent GIF: the shop-of-the-year icon only has to exist.
const unsigned char IconGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0E, 0x00, 0x0E, 0x00, 0x80, 0x00, 0x00, 0xFF,
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C,
    0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x0E, 0x00, 0x00, 0x02, 0x0C, 0x84, 0x8F, 0xA9,
    0xCB, 0xED, 0x0F, 0xA3, 0x9C, 0xB4, 0xDA, 0x8B, 0x73, 0x00, 0x3B,
};

// Salts that keep the error and the cut decisions of one request independent.
constexpr std::uint64_t ErrorSalt = 1;
constexpr std::uint64_t CutSalt = 2;

// Quotes a cell only if it holds a quote, a comma, an ASCII space or a control character from 1 to
// 0x1F. For example, a "b" becomes "a ""b""", while plain text comes back unchanged. An
// ideographic space alone does not cause quoting.
QString CsvCell(const QString& Text) {
    bool quote = false;
    for (QChar c : Text)
        if (c == u'"' || c == u',' || c == u' ' || (c.unicode() >= 1 && c.unicode() <= 0x1F))
            quote = true;
    if (!quote) return Text;
    // Line breaks inside a cell become one LF each, as in the program's own export.
    QString doubled = Text;
    // CR LF has to be replaced first; otherwise its CR would become an LF of its own and one line
    // break would turn into two.
    doubled.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

}  // namespace

// Holds the server, its threads and everything the request handlers share. Handlers run on the
// server's threads, so the bookkeeping is touched under Lock and the catalogue is read under
// CatalogueLock.
struct TSampleMarketplace::TImpl {
    TSampleMarketplaceOptions Options;
    TSampleCatalogue Catalogue;
    // Has to stay below Options and Catalogue: members are initialised in the order of
    // declaration, and this initialiser uses both.
    TSamplePages Pages{Catalogue, Options};
    QHash<QString, int> ShopByCode;
    QHash<QString, int> GenreById;

    httplib::Server Server;
    std::thread Thread;
    // Remembered so that the end of an outage can bind the same port again even when Options.Port
    // is 0 and the system chose the number.
    int BoundPort = 0;
    std::atomic<bool> Running{false};
    std::atomic<bool> ListenEnded{false};

    mutable std::mutex Lock;  // guards the bookkeeping, Stopping and the outage
    std::condition_variable WakeUp;
    bool Stopping = false;
    // Requests so far by full target, query string included. Rebuilding the catalogue does not
    // reset these counts.
    QHash<QString, int> Counts;
    QStringList Log;
    QList<TRequest> Requests;
    int PageRequests = 0;   // every request but the icon's, for RateLimitEvery
    QSet<int> ClientPorts;  // one per connection the requests came on
    // The outage's thread stops listening, waits and listens again.
    std::thread OutageThread;
    std::atomic<bool> InOutage{false};

    // Held shared while a request reads the catalogue, exclusively while it is rebuilt.
    mutable std::shared_mutex CatalogueLock;

    explicit TImpl(const TSampleMarketplaceOptions& Given)
        : Options(Given), Catalogue(TSampleCatalogue::Build(Given)) {
        Index();
        Pages.SetRoot(RootFor(Options.Port));
    }

    void Index() {
        ShopByCode.clear();
        GenreById.clear();
        for (int i = 0; i < Catalogue.Shops.size(); ++i)
            ShopByCode.insert(Catalogue.Shops[i].Code, i);
        for (int g = 0; g < Catalogue.Genres.size(); ++g)
            GenreById.insert(Catalogue.Genres[g].Id, g);
    }

    // Builds the whole catalogue again from the options. The lists and both lookup tables change
    // under one exclusive lock, so that no request finds a shop index from the old tables in the
    // new lists.
    void Rebuild() {
        std::unique_lock guard(CatalogueLock);
        Catalogue = TSampleCatalogue::Build(Options);
        Index();
    }

    // The option numbers genres from 1, so 0 makes no page missing. Only the last listing page of
    // the chosen genre is affected. Page and expectedShopTable both ask here, so a page that is
    // not served also adds no rows.
    bool ListingMissing(int GenreIndex, int Page) const {
        return Options.MissingListingGenre == GenreIndex + 1 &&
               Page == Pages.ListingPageCount(GenreIndex);
    }

    // With FailingInfoEvery at 3, the shops at indexes 2, 5 and 8 fail, and so on; at 1 all of
    // them do, and at 0 or below none does.
    bool InfoFails(int ShopIndex) const {
        const int every = Options.FailingInfoEvery;
        return every > 0 && ShopIndex % every == every - 1;
    }

    static QString RootFor(int Port) { return QStringLiteral("http://127.0.0.1:%1/").arg(Port); }

    static qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

    struct TRecorded {
        int Number;  // the request's number for its target, from 1
        int Index;   // its place in Requests
        int Total;   // requests so far, this one included
    };

    // Counts the request.
    TRecorded Record(const QString& Target, int ClientPort) {
        // One lock covers all the updates, so simultaneous requests get different numbers. The
        // status stays 0 until Answered fills it in; entries are only ever appended, so the
        // returned index stays valid until then.
        std::lock_guard guard(Lock);
        Log.append(Target);
        Requests.append({Target, 0, NowMs()});
        ClientPorts.insert(ClientPort);
        return {++Counts[Target], int(Requests.size()) - 1, int(Log.size())};
    }

    void Answered(int Index, const httplib::Response& Response) {
        const qint64 now = NowMs();
        std::lock_guard guard(Lock);
        TRequest& request = Requests[Index];
        // The library leaves the status unset (-1) while a handler has not chosen one and sends
        // 200 in that case, so the log records 200 too.
        request.Status = Response.status > 0 ? Response.status : 200;
        request.AnsweredMs = now;
        if (Response.has_header("Retry-After")) {
            const QString value = QString::fromStdString(Response.get_header_value("Retry-After"));
            bool seconds = false;
            const qint64 number = value.toLongLong(&seconds);
            // GMT is literal text in this format, so the parsed value carries local time. Its date
            // and time are therefore put together again as UTC below before being turned into
            // milliseconds.
            const QDateTime date =
                QLocale::c().toDateTime(value, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
            request.RetryAfterUntilMs =
                seconds ? now + number * 1000
                        : QDateTime(date.date(), date.time(), Qt::UTC).toMSecsSinceEpoch();
        }
    }

    // Counts the request even when no limit is set. With RateLimitEvery at 3, the 3rd, 6th and 9th
    // requests are refused, counted over all targets together; the icon returns earlier and is not
    // counted.
    bool RateLimited() {
        std::lock_guard guard(Lock);
        ++PageRequests;
        return Options.RateLimitEvery > 0 && PageRequests % Options.RateLimitEvery == 0;
    }

    // 429 and 503 say when to come back, when asked to. A date is rounded up to the next
    // whole second, so it never asks for less than RetryAfterSeconds.
    void Refuse(httplib::Response& Response, int Status) const {
        Response.status = Status;
        Response.set_content(Status == 429 ? "Too Many Requests" : "Service Unavailable",
                             "text/plain");
        const int seconds = Options.RetryAfterSeconds;
        if (seconds <= 0) return;
        if (!Options.RetryAfterAsDate) {
            Response.set_header("Retry-After", std::to_string(seconds));
            return;
        }
        // At 10,001 ms with 5 seconds asked for, (10,001 + 999) / 1000 + 5 gives second 16, which
        // is 5,999 ms ahead. Without the 999 it would be second 15, only 4,999 ms ahead.
        const QDateTime at =
            QDateTime::fromSecsSinceEpoch((NowMs() + 999) / 1000 + seconds, Qt::UTC);
        Response.set_header("Retry-After",
                            QLocale::c()
                                .toString(at, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                .toStdString());
    }

    // Needs a bound port and a Thread that has been joined, since assigning to a joinable
    // std::thread ends the program. Returns once the server is running or listening has already
    // ended, so a failure to listen does not leave the loop waiting for good.
    void Listen() {
        ListenEnded = false;
        Thread = std::thread([this] {
            Server.listen_after_bind();
            ListenEnded = true;
        });
        // stop() only reaches a server that is already listening.
        while (!Server.is_running() && !ListenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void StopListening() {
        Server.stop();
        if (Thread.joinable()) Thread.join();
    }

    // Called from a request's thread: the outage runs on a thread of its own, since stopping
    // the server waits for the request threads.
    void BeginOutage() {
        std::lock_guard guard(Lock);
        // The thread object stays joinable after its work is done, until stop() joins it, so a
        // second outage cannot begin in between. Checking Stopping under the same lock means that
        // no outage thread starts once stop() has set it.
        if (Stopping || OutageThread.joinable()) return;
        // Set before the thread starts, so that the very request that sets off the outage already
        // gets its connection closed by Handle.
        InOutage = true;
        OutageThread = std::thread([this] {
            StopListening();
            // Lock is taken only after StopListening has returned: that call waits for request
            // threads, which need Lock themselves to finish their bookkeeping, so holding it
            // earlier would be a deadlock.
            std::unique_lock guard(Lock);
            WakeUp.wait_for(guard, std::chrono::milliseconds(Options.OutageMs),
                            [&] { return Stopping; });
            if (!Stopping) {
                // Released so that new requests can be recorded as soon as listening resumes. If
                // stop() comes in after this point, it joins this thread first and so finds a
                // server that Listen has already brought up.
                guard.unlock();
                if (Server.bind_to_port("127.0.0.1", BoundPort)) Listen();
            }
            InOutage = false;
        });
    }

    // Waits DelayMs, or less when the server is stopping.
    void Delay() {
        if (Options.DelayMs <= 0) return;
        std::unique_lock guard(Lock);
        WakeUp.wait_for(guard, std::chrono::milliseconds(Options.DelayMs),
                        [&] { return Stopping; });
    }

    // Draws a number in [0, 1) from the seed, the target, its request number and the salt. A rate
    // of 1 therefore always hits, and a retry gets a new draw because its number differs. The
    // order in which other targets arrive has no influence.
    bool Decide(double Rate, const QString& Target, int Number, std::uint64_t Salt) const {
        if (Rate <= 0) return false;
        const QByteArray key = Target.toUtf8() + '#' + QByteArray::number(Number);
        return TSampleRandom::Unit(Options.Seed, key, Salt) < Rate;
    }

    // The page for a path, or nothing when there is none. Placeholder marks a listing page.
    std::optional<QString> Page(const QString& Path, int Number) const {
        if (Path == QLatin1String("/")) return Pages.Top();
        // Has to come before the shop patterns, since the one for shop top pages would match this
        // path as well and look for a shop coded "shop".
        if (Path == QLatin1String("/shop/")) return Pages.GenreIndex();
        static const QRegularExpression listing(QStringLiteral("^/genre/([^/]+)/(\\d+)\\.html$"));
        static const QRegularExpression info(QStringLiteral("^/([^/]+)/info\\.html$"));
        static const QRegularExpression top(QStringLiteral("^/([^/]+)/$"));
        if (const auto m = listing.match(Path); m.hasMatch()) {
            const auto genre = GenreById.constFind(m.captured(1));
            // A page number too large for an int converts to 0 and is turned away by the page < 1
            // check.
            const int page = m.captured(2).toInt();
            if (genre == GenreById.cend() || page < 1 || page > Pages.ListingPageCount(*genre))
                return std::nullopt;
            if (ListingMissing(*genre, page)) return std::nullopt;
            // With PlaceholderCount at 2, requests 1 and 2 for a listing target get the
            // placeholder and request 3 the real page. Requests that were refused earlier count
            // towards the number too.
            if (Number <= Options.PlaceholderCount) return Pages.Placeholder();
            return Pages.Listing(*genre, page);
        }
        // A closed shop's pages are gone with it.
        if (const auto m = info.match(Path); m.hasMatch()) {
            const auto shop = ShopByCode.constFind(m.captured(1));
            if (shop != ShopByCode.cend() && Catalogue.Shops[*shop].ClosedOnDay == 0)
                return Pages.Info(Catalogue.Shops[*shop]);
        }
        if (const auto m = top.match(Path); m.hasMatch()) {
            const auto shop = ShopByCode.constFind(m.captured(1));
            if (shop != ShopByCode.cend() && Catalogue.Shops[*shop].ClosedOnDay == 0)
                return Pages.ShopTop(Catalogue.Shops[*shop]);
        }
        return std::nullopt;
    }

    void Handle(const httplib::Request& Request, httplib::Response& Response) {
        const QString target = QString::fromStdString(Request.target);
        const TRecorded recorded = Record(target, Request.remote_port);
        if (Options.OutageAfter > 0 && recorded.Total == Options.OutageAfter) BeginOutage();
        Answer(Request, Response, recorded.Number);
        // A client's kept-alive connection would otherwise go on being served through the
        // outage: from its start, every answer closes its connection, so that the next request
        // has to connect and is refused.
        if (InOutage) Response.set_header("Connection", "close");
        // Comes last so that it sees the final status and headers. A cut page is logged as 200,
        // because its body is only sent after this handler returns.
        Answered(recorded.Index, Response);
    }

    void Answer(const httplib::Request& Request, httplib::Response& Response, int number) {
        const QString path = QString::fromStdString(Request.path);
        const QString target = QString::fromStdString(Request.target);
        if (path == QLatin1String("/image/com/img/icon/cir_soy.gif")) {
            Response.set_content(reinterpret_cast<const char*>(IconGif), sizeof IconGif,
                                 "image/gif");
            return;
        }
        // Waits before CatalogueLock is taken, so that a slow answer does not hold up a rebuild.
        Delay();
        if (RateLimited()) return Refuse(Response, 429);
        if (Decide(Options.ErrorRate, target, number, ErrorSalt)) return Refuse(Response, 503);
        static const QRegularExpression infoPath(QStringLiteral("^/([^/]+)/info\\.html$"));
        // Held until the handler returns, because the page, the failing-shop check and the
        // validators have to come from one state of the catalogue.
        std::shared_lock catalogue(CatalogueLock);
        if (const auto m = infoPath.match(path); m.hasMatch()) {
            const auto shop = ShopByCode.constFind(m.captured(1));
            if (shop != ShopByCode.cend() && InfoFails(*shop)) {
                // These two statuses go through Refuse so that they can carry Retry-After; any
                // other status gets a plain body. The check precedes the page lookup, so a closed
                // shop whose index fails answers with this status and not with 404.
                if (Options.FailingInfoStatus == 503 || Options.FailingInfoStatus == 429)
                    return Refuse(Response, Options.FailingInfoStatus);
                Response.status = Options.FailingInfoStatus;
                Response.set_content("Failing", "text/plain");
                return;
            }
        }
        const std::optional<QString> page = Page(path, number);
        if (!page) {
            Response.status = 404;
            Response.set_content(TStringUtils::UnicodeToAnsi(Pages.NotFound(), EucJp).toStdString(),
                                 HtmlType);
            return;
        }
        const std::string body = TStringUtils::UnicodeToAnsi(*page, EucJp).toStdString();
        if (const auto m = infoPath.match(path); m.hasMatch()) {
            // The code is sure to be in the table: Page gives a result for an information path
            // only after finding its shop, and the lock has been held since. This runs before the
            // cut decision, so a 304 is never cut.
            if (AnswerConditionally(Request, Response, body, Catalogue.Shops[ShopByCode.value(m.captured(1))]))
                return;
        }
        if (Decide(Options.CutRate, target, number, CutSalt))
            SendCut(Response, body);
        else
            Response.set_content(body, HtmlType);
    }

    // An information page carries its validators: an entity tag made from its bytes, and the
    // day its shop last changed (from a fixed first day) as its date. A request that names the
    // same tag, or (without a tag) a date not before it, is answered 304 without the page.
    static bool AnswerConditionally(const httplib::Request& Request, httplib::Response& Response,
                                    const std::string& Body, const TSampleShop& Shop) {
        const std::string tag = EntityTag(Body);
        // A shop with ChangedOnDay 3 is dated Sun, 04 Jan 2026 00:00:00 GMT, whatever the real
        // date is.
        const QDateTime changed = FirstDay().addDays(Shop.ChangedOnDay);
        const std::string date = HttpDate(changed);
        Response.set_header("ETag", tag);
        Response.set_header("Last-Modified", date);
        bool unchanged = false;
        // The tag takes precedence: when it is present but differs, the date is ignored and the
        // whole page is sent.
        if (Request.has_header("If-None-Match")) {
            unchanged = Request.get_header_value("If-None-Match") == tag;
        } else if (Request.has_header("If-Modified-Since")) {
            const QDateTime since = QLocale::c().toDateTime(
                QString::fromStdString(Request.get_header_value("If-Modified-Since")),
                QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
            unchanged = since.isValid() && QDateTime(since.date(), since.time(), Qt::UTC) >= changed;
        }
        if (!unchanged) return false;
        Response.status = 304;
        return true;
    }

    static QDateTime FirstDay() { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC); }

    static std::string HttpDate(const QDateTime& Time) {
        return QLocale::c()
            .toString(Time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toStdString();
    }

    // FNV-1a over the encoded bytes, written in hex between the double quotes that belong to an
    // entity tag. Equal bodies give equal tags across restarts.
    static std::string EntityTag(const std::string& Body) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (char c : Body) h = (h ^ std::uint8_t(c)) * 0x100000001B3ull;
        return '"' + QByteArray::number(qulonglong(h), 16).toStdString() + '"';
    }

    // Announces the whole length, sends half and drops the connection.
    static void SendCut(httplib::Response& Response, const std::string& Body) {
        // The body is captured by value because the provider runs after the handler has returned.
        // For 1001 bytes, the first call writes 500 and the next, at offset 500, returns false,
        // which makes the library give up the connection with the announced length unmet.
        Response.set_content_provider(Body.size(), HtmlType,
                                      [Body](size_t Offset, size_t, httplib::DataSink& Sink) {
                                          const size_t half = Body.size() / 2;
                                          if (Offset >= half) return false;
                                          Sink.write(Body.data() + Offset, half - Offset);
                                          return true;
                                      });
    }
};

TSampleMarketplace::TSampleMarketplace(const TSampleMarketplaceOptions& Options)
    : FImpl(std::make_unique<TImpl>(Options)) {
    // An idle kept-alive connection holds up stop() until it times out; keep that short.
    FImpl->Server.set_keep_alive_timeout(1);
    // A connection serves any number of requests, as a web server in front of a
    // marketplace does; the library's default closes it after five.
    FImpl->Server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    // Headers and body go out in separate writes; without this, delayed acknowledgement
    // holds every response back by tens of milliseconds.
    FImpl->Server.set_tcp_nodelay(true);
    FImpl->Server.Get(".*", [this](const httplib::Request& Request, httplib::Response& Response) {
        FImpl->Handle(Request, Response);
    });
}

// The threads have to be joined before TImpl goes, since destroying a joinable std::thread ends
// the program.
TSampleMarketplace::~TSampleMarketplace() { stop(); }

// Does nothing when already running. Throws if the port cannot be bound, and Running is still
// false then.
void TSampleMarketplace::start() {
    if (FImpl->Running) return;
    TImpl& d = *FImpl;
    {
        std::lock_guard guard(d.Lock);
        d.Stopping = false;
    }
    int port = d.Options.Port;
    if (port == 0)
        port = d.Server.bind_to_any_port("127.0.0.1");
    else if (!d.Server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("The sample marketplace cannot listen on 127.0.0.1:" +
                                 std::to_string(d.Options.Port));
    d.BoundPort = port;
    // Done before listening begins, so that the first page served already links to the real port,
    // which is unknown until now when the option is 0.
    d.Pages.SetRoot(TImpl::RootFor(port));
    d.Running = true;
    d.Listen();
}

// Sets Stopping first, then wakes the delays and the outage. The outage thread is joined before
// StopListening because it may itself be stopping or restarting the server, and both work on the
// same Thread.
void TSampleMarketplace::stop() {
    TImpl& d = *FImpl;
    if (!d.Running) return;
    {
        std::lock_guard guard(d.Lock);
        d.Stopping = true;
    }
    d.WakeUp.notify_all();
    // An outage under way ends without listening again.
    if (d.OutageThread.joinable()) d.OutageThread.join();
    d.StopListening();
    d.Running = false;
}

bool TSampleMarketplace::running() const { return FImpl->Running; }
int TSampleMarketplace::port() const {
    return FImpl->Running ? FImpl->BoundPort : FImpl->Options.Port;
}
QString TSampleMarketplace::rootUrl() const { return FImpl->Pages.Root(); }
QString TSampleMarketplace::imageRootUrl() const { return FImpl->Pages.ImageRoot(); }
QString TSampleMarketplace::genreIndexUrl() const {
    return rootUrl() + QStringLiteral("shop/?l-id=top_normal_search02");
}

const TSampleMarketplaceOptions& TSampleMarketplace::options() const { return FImpl->Options; }
// This and shops() refer to the live catalogue. setDay and setAddedShopsPerGenre replace its
// contents, so references to single genres or shops should not be kept across those calls.
const QList<TSampleGenre>& TSampleMarketplace::genres() const { return FImpl->Catalogue.Genres; }
const QList<TSampleShop>& TSampleMarketplace::shops() const { return FImpl->Catalogue.Shops; }

QStringList TSampleMarketplace::genreNames() const {
    QStringList names;
    for (const TSampleGenre& genre : genres()) names << asRead(genre.Name);
    return names;
}

QString TSampleMarketplace::listingUrl(int GenreIndex, int Page) const {
    return FImpl->Pages.ListingUrl(GenreIndex, Page);
}
QString TSampleMarketplace::shopUrl(const TSampleShop& Shop) const {
    return FImpl->Pages.ShopUrl(Shop);
}
QString TSampleMarketplace::infoUrl(const TSampleShop& Shop) const {
    return shopUrl(Shop) + QStringLiteral("info.html");
}
int TSampleMarketplace::listingPageCount(int GenreIndex) const {
    return FImpl->Pages.ListingPageCount(GenreIndex);
}

QStringList TSampleMarketplace::csvHeader() {
    return {QStringLiteral("ジャンル"),
            QStringLiteral("店舗名"),
            QStringLiteral("URL"),
            QStringLiteral("社名"),
            QStringLiteral("郵便番号"),
            QStringLiteral("住所"),
            QStringLiteral("TEL"),
            QStringLiteral("FAX"),
            QStringLiteral("店舗運営責任者"),
            QStringLiteral("店舗セキュリティ責任者"),
            QStringLiteral("店舗連絡先"),
            QStringLiteral("特定電子メール"),
            QStringLiteral("チェックリスト")};
}

QString TSampleMarketplace::asRead(QString Written) {
    return Written.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// Lists a shop once, under the first ticked genre that shows it, in genre and row order. Genres
// may be ticked by their written or their decoded name. Failing information pages are not
// considered here; infoFails tells which shops they concern.
QList<QStringList> TSampleMarketplace::expectedShopTable(
    const QStringList& TickedGenreNames) const {
    QList<QStringList> table;
    QList<bool> stored(shops().size(), false);
    for (const TSampleGenre& genre : genres()) {
        if (!TickedGenreNames.contains(genre.Name) &&
            !TickedGenreNames.contains(asRead(genre.Name)))
            continue;
        const int g = int(&genre - &genres().front());
        const int perPage = std::max(1, options().ShopsPerPage);
        for (int row = 0; row < genre.ShopIndexes.size(); ++row) {
            // With 30 shops to a page, rows 0 to 29 are on page 1 and row 30 is on page 2.
            // Skipping before the shop is marked as stored lets another genre that also lists it
            // still supply its row.
            if (FImpl->ListingMissing(g, row / perPage + 1)) continue;
            const int index = genre.ShopIndexes[row];
            if (stored[index]) continue;
            stored[index] = true;
            const TSampleShop& s = shops()[index];
            table.append({asRead(genre.Name), asRead(s.Name), infoUrl(s), s.CompanyName, s.PostCode,
                          s.Address, s.Tel, s.Fax, s.AdministrationPerson, s.SecurityPerson,
                          s.Email, s.Spam ? QStringLiteral("○") : QString(), QString()});
        }
    }
    return table;
}

// The genre index, then all listing pages, then the information pages. A missing listing page
// keeps its address here, but shops shown only on it are left out, as they are in the table.
// Column 2 of a row is the URL.
QStringList TSampleMarketplace::crawlUrls() const {
    QStringList urls{genreIndexUrl()};
    for (int g = 0; g < genres().size(); ++g)
        for (int p = 1; p <= listingPageCount(g); ++p) urls.append(listingUrl(g, p));
    for (const QStringList& row : expectedShopTable(genreNames())) urls.append(row[2]);
    return urls;
}

// Writes the header and the rows as UTF-8 without a byte order mark, ending the last line with CR
// LF like the others.
QByteArray TSampleMarketplace::expectedCsv(const QStringList& TickedGenreNames) const {
    QString text;
    auto line = [&text](const QStringList& Cells) {
        QStringList quoted;
        for (const QString& cell : Cells) quoted << CsvCell(cell);
        text += quoted.join(u',') + QStringLiteral("\r\n");
    };
    line(csvHeader());
    for (const QStringList& row : expectedShopTable(TickedGenreNames)) line(row);
    return text.toUtf8();
}

int TSampleMarketplace::requestCount(const QString& Target) const {
    std::lock_guard guard(FImpl->Lock);
    return FImpl->Counts.value(Target);
}

QList<TSampleMarketplace::TRequest> TSampleMarketplace::requests() const {
    std::lock_guard guard(FImpl->Lock);
    return FImpl->Requests;
}

bool TSampleMarketplace::inOutage() const { return FImpl->InOutage; }

int TSampleMarketplace::totalRequests() const {
    std::lock_guard guard(FImpl->Lock);
    return int(FImpl->Log.size());
}

int TSampleMarketplace::connectionCount() const {
    std::lock_guard guard(FImpl->Lock);
    return int(FImpl->ClientPorts.size());
}

QStringList TSampleMarketplace::requestLog() const {
    std::lock_guard guard(FImpl->Lock);
    return FImpl->Log;
}

// Added shops come after all the ordinary ones, so the ordinary ones keep their indexes, codes and
// details. Shops opened on later days follow the added ones, so their indexes move with the count.
void TSampleMarketplace::setAddedShopsPerGenre(int Count) {
    FImpl->Options.AddedShopsPerGenre = Count;
    FImpl->Rebuild();
}

void TSampleMarketplace::setFailingInfoEvery(int Every) {
    // No rebuild is needed, as failing is decided per request. The exclusive lock waits for the
    // requests that are reading the option under the shared one.
    std::unique_lock guard(FImpl->CatalogueLock);
    FImpl->Options.FailingInfoEvery = Every;
}

// The catalogue is built afresh from day 0 up to the given day, so the day may also go back, and
// jumping to day 5 gives the same shops as stepping there.
void TSampleMarketplace::setDay(int Day) {
    FImpl->Options.Day = Day;
    FImpl->Rebuild();
}

bool TSampleMarketplace::infoFails(const TSampleShop& Shop) const {
    return FImpl->InfoFails(Shop.Index);
}

QString TSampleMarketplace::placeholderText() { return TSamplePages::PlaceholderText(); }
