#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The configuration values of one run. Defaults point at the bundled sample
// marketplace on loopback so that a fresh checkout runs end to end offline;
// the settings file overrides the defaults and the command line overrides both.
struct TAppOptions {
    // The marketplace's web root and its image server's root: scheme, host, "/".
    QString MarketplaceRootUrl = QStringLiteral("http://127.0.0.1:8931/");
    QString MarketplaceImageRootUrl = QStringLiteral("http://127.0.0.1:8931/image/");
    // Password of the embedded database; a secret, never printed or logged.
    QString DatabasePassword = QStringLiteral("plumtreez");
    // The about box's link. Empty stands for the help page installed with the desktop
    // program, which only that program can locate; the link then always opens something.
    QString ProductPageUrl;
    // Politeness pause between pages, genres and shops, and the wait between
    // repeated requests of a page that is not ready yet.
    int PauseMs = 500;
    int RetryWaitMs = 1000;
    // The longest wait before a page is asked again: the doubling waits of an outage or of
    // repeated failures, and a Retry-After, stop growing here.
    int MaxWaitMs = 300 * 1000;
    // The code page that "code page 0" stands for. The CSV and settings files
    // are opened by Japanese Windows users, so the default is Shift_JIS (932).
    std::uint16_t AnsiCodePage = 932;
};

// The process-wide options. Set up once at start, before any job runs; read-only afterwards.
TAppOptions& AppOptions();

// A pause option's value (--pause-ms, --retry-wait-ms): a whole number of milliseconds,
// 0 or more. Nothing for anything else, which must not pass as 0 and switch the pauses
// off. Both programs check their options with it.
std::optional<int> ParseMilliseconds(const QString& Value);
// What both programs say about a value that ParseMilliseconds refused.
QString MillisecondsUsageError(const QString& Option, const QString& Value);
// The longest wait (--max-wait, MaxWaitSeconds): a whole number of seconds, 1 or more (a cap
// of 0 would ask an unreachable marketplace again without end), at most a day. Returned in
// milliseconds; nothing for anything else.
std::optional<int> ParseMaxWaitSeconds(const QString& Value);
QString MaxWaitUsageError(const QString& Option, const QString& Value);
