#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Size, seed and faults of the sample marketplace.
struct TSampleMarketplaceOptions {
    static constexpr int DefaultPort = 8931;

    int Port = DefaultPort;  // 0: any free port (see TSampleMarketplace::port())
    int Genres = 6;
    int ShopsPerGenre = 12;  // rows in each genre's listing chain, shared shops included
    int ShopsPerPage = 5;    // rows per listing page
    std::uint32_t Seed = 1;
    // Shops that opened later: each genre's listing chain ends with this many more rows,
    // every one a shop of its own numbered after all the others, so the marketplace of
    // ShopsPerGenre rows is the same with or without them, plus the new shops.
    int AddedShopsPerGenre = 0;

    // Faults. ErrorRate: share of page requests answered with 503, decided per path and
    // per request number from the seed, so a rerun sees the same failures.
    double ErrorRate = 0.0;
    // The first PlaceholderCount requests of each listing page get the "no shop found" page.
    int PlaceholderCount = 0;
    // Every page response waits this long first.
    int DelayMs = 0;
    // Share of page requests whose body is cut off halfway (connection closed), seeded
    // like ErrorRate.
    double CutRate = 0.0;
    // When N > 0, the information page of every N-th shop (index N-1, 2N-1, ...) answers
    // FailingInfoStatus (503, or e.g. 404 for a page that does not exist) on every request.
    int FailingInfoEvery = 0;
    int FailingInfoStatus = 503;
    // When N > 0, every N-th page request (counted over all pages) answers 429.
    int RateLimitEvery = 0;
    // When S > 0, the 429 and 503 answers carry "Retry-After: S", or as an HTTP date at
    // least S seconds ahead.
    int RetryAfterSeconds = 0;
    bool RetryAfterAsDate = false;
    // When N > 0, once the N-th request (of any kind) has come, the server stops listening
    // for OutageMs: connections are refused meanwhile, then it serves again at its address.
    int OutageAfter = 0;
    int OutageMs = 0;
    // When G > 0, the last listing page of genre G (from 1) answers 404 although the page
    // before still links to it: a genre that shrank. Its shops are not in the shop table.
    int MissingListingGenre = 0;

    // The marketplace N days later (0: as it is). From one day to the next some shops change
    // a field of their information page, some close (unlisted, their pages answer 404) and
    // some open (a row at the end of a genre), decided from the seed, so day N is the same
    // on every run and day N+1 is day N with that day's changes.
    int Day = 0;
};

// One shop as the information page presents it, and the values a correct parse of that
// page yields.
struct TSampleShop {
    // The information page's layouts; each exercises other parsing rules.
    enum class TLayout {
        Standard,       // LF lines, "123-4567", TEL and FAX on one line, advertising mail
        FullWidth,      // full-width postcode, TEL only, no advertising mail
        CrLf,           // CR LF lines: read as the LF lines are
        MissingFields,  // spaces around the company name (trimmed), no postcode, no FAX, no
                        // running person, contact without a mail link
        Closed,         // no company name line: every field empty
    };

    int Index = 0;  // 0-based, in order of first appearance
    QString Code;   // the shop code: the first path segment under the root
    QString Name;   // as written in the listing (may hold "&amp;")
    bool ShopOfTheYear = false;
    TLayout Layout = TLayout::Standard;
    QStringList GenreNames;  // every genre that lists the shop, in genre order

    // The texts the information page is generated from (a layout may leave some out).
    struct TWritten {
        QString CompanyName, PostCode, Address, Tel, Fax, AdministrationPerson, SecurityPerson,
            Email;
    } Written;

    // The nine values read from the information page, as the parser returns them.
    QString CompanyName, PostCode, Address, Tel, Fax, AdministrationPerson, SecurityPerson, Email;
    bool Spam = false;

    // The day the shop opened (0: from the start), the last day its information page changed
    // (its Last-Modified date; the opening day when it never changed), and the day it closed
    // (0: open).
    int OpenedOnDay = 0;
    int ChangedOnDay = 0;
    int ClosedOnDay = 0;
};

struct TSampleGenre {
    QString Name;            // as written in the genre index (may hold "&amp;")
    QString Id;              // path segment of its listing pages
    QList<int> ShopIndexes;  // listing rows in order, indexes into shops()
};

// A deterministic marketplace served over loopback, EUC-JP encoded, with the genre index,
// the genre listing chains, the shop information pages and the shop-of-the-year icon.
// Page addresses: rootUrl() + "shop/?l-id=top_normal_search02" (genre index),
// rootUrl() + "genre/<Id>/<page>.html" (listing pages, first page 1),
// rootUrl() + "<Code>/" (shop top) and rootUrl() + "<Code>/info.html",
// imageRootUrl() + "com/img/icon/cir_soy.gif" with imageRootUrl() = rootUrl() + "image/".
class TSampleMarketplace {
  public:
    explicit TSampleMarketplace(const TSampleMarketplaceOptions& Options = {});
    ~TSampleMarketplace();  // stops serving
    TSampleMarketplace(const TSampleMarketplace&) = delete;
    TSampleMarketplace& operator=(const TSampleMarketplace&) = delete;

    // Binds 127.0.0.1 and serves on a background thread until stop(). Throws
    // std::runtime_error when the port cannot be bound.
    void start();
    void stop();
    bool running() const;

    // The bound port once started, else the configured one.
    int port() const;
    QString rootUrl() const;       // "http://127.0.0.1:<port>/"
    QString imageRootUrl() const;  // rootUrl() + "image/"
    QString genreIndexUrl() const;

    const TSampleMarketplaceOptions& options() const;
    const QList<TSampleGenre>& genres() const;
    const QList<TSampleShop>& shops() const;
    QStringList genreNames() const;  // in genre index order, as read (see asRead)
    // A name as a reader of the page sees it: the one character reference the sample's
    // names hold ("&amp;") decoded.
    static QString asRead(QString Written);
    QString listingUrl(int GenreIndex, int Page) const;  // Page from 1
    QString shopUrl(const TSampleShop& Shop) const;      // as written in the listing
    QString infoUrl(const TSampleShop& Shop) const;
    int listingPageCount(int GenreIndex) const;  // at least 1

    // The shop table a complete crawl of the ticked genres leaves, in crawl order (genre
    // index order, page by page, row by row; a shop under two ticked genres only under
    // the first). Each row holds the 13 export columns: genre, shop name, information
    // URL, company name, postcode, address, TEL, FAX, running person, security person,
    // contact, "○" or "" for advertising mail, and "" for the check-list mark (the
    // marketplace knows no check list). Names are as a person reads them ("&amp;" is "&");
    // a ticked name may be given either way. Uses rootUrl(): call it after start() when the
    // port is 0. Unknown names are ignored.
    QList<QStringList> expectedShopTable(const QStringList& TickedGenreNames) const;
    // Every address a complete crawl of all genres requests, in its order: the genre index,
    // each genre's listing pages, then each stored shop's information page. Uses rootUrl()
    // as expectedShopTable does.
    QStringList crawlUrls() const;
    static QStringList csvHeader();
    // expectedShopTable as UTF-8 CSV text with the header line, CR LF line ends.
    QByteArray expectedCsv(const QStringList& TickedGenreNames) const;

    // Request bookkeeping, for tests: target is path plus query, as requested.
    int requestCount(const QString& Target) const;
    // Each request as it came, with the status of its answer (0 while not decided). Times
    // are milliseconds since the epoch: its arrival, its answer, and the time its
    // Retry-After names (0 without one).
    struct TRequest {
        QString Target;
        int Status = 0;
        qint64 ArrivedMs = 0;
        qint64 AnsweredMs = 0;
        qint64 RetryAfterUntilMs = 0;
    };
    QList<TRequest> requests() const;
    // Whether the address is refused at the moment (an outage is under way).
    bool inOutage() const;
    int totalRequests() const;
    QStringList requestLog() const;
    // The connections the requests came on (told apart by the client's port).
    int connectionCount() const;

    // Changes the marketplace between two crawls (not while one runs): new shops open, or
    // the failing information pages recover. The request bookkeeping is kept.
    void setAddedShopsPerGenre(int Count);
    void setFailingInfoEvery(int Every);
    // Moves the marketplace to another day (see TSampleMarketplaceOptions::Day).
    void setDay(int Day);
    // The shops that fail under FailingInfoEvery.
    bool infoFails(const TSampleShop& Shop) const;

    // The placeholder text of a listing page that is not ready yet.
    static QString placeholderText();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
