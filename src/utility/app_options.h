#pragma once

#include <QString>
#include <cstdint>

// The configuration values of one run. Defaults point at the bundled sample
// marketplace on loopback so that a fresh checkout runs end to end offline;
// the settings file overrides the defaults and the command line overrides both.
struct TAppOptions {
    // The marketplace's web root and its image server's root: scheme, host, "/".
    QString MarketplaceRootUrl = QStringLiteral("http://127.0.0.1:8931/");
    QString MarketplaceImageRootUrl = QStringLiteral("http://127.0.0.1:8931/image/");
    // Password of the embedded database; a secret, never printed or logged.
    QString DatabasePassword = QStringLiteral("plumtreez");
    QString ProductPageUrl = QStringLiteral("http://127.0.0.1:8931/vantrel/");
    // Politeness pause between pages, genres and shops, and the wait between
    // repeated requests of a page that is not ready yet.
    int PauseMs = 500;
    int RetryWaitMs = 1000;
    // The code page that "code page 0" stands for. The CSV and settings files
    // are opened by Japanese Windows users, so the default is Shift_JIS (932).
    std::uint16_t AnsiCodePage = 932;
};

// The process-wide options. Set up once at start, before any job runs; read-only afterwards.
TAppOptions& AppOptions();
