#pragma once

#include <QString>
#include <stdexcept>

#include "crawler/http_client.h"
#include "crawler/job_host.h"

class TCommitPoint;

// A page still held the retry text after the last attempt. what() is UTF-8.
class EHTMLNotGetException : public std::runtime_error {
  public:
    explicit EHTMLNotGetException(const QString& Message);
    QString Message() const;
};

// The job was cancelled during a wait between repeated requests of a page; no further
// request went out. Not a failure of the page: the job just leaves.
class EFetchCancelled : public std::runtime_error {
  public:
    EFetchCancelled() : std::runtime_error("fetch cancelled") {}
};

// How often a page that holds the retry text is requested before giving up.
inline constexpr int FetchPageMaxAttempts = 10;

// A marketplace page's text: its bytes decoded from EUC-JP (with the mapping fixes),
// whatever charset the page declares.
QString DecodePage(const QByteArray& Body);

// Fetches one marketplace page and decodes it from EUC-JP (with the mapping fixes).
// With a non-empty RetryText the page is requested again, after AppOptions().RetryWaitMs
// through Sleeper, while it contains RetryText; after FetchPageMaxAttempts such pages
// EHTMLNotGetException is thrown with "ページの取得に失敗しました。\n" + Url.
// When Sleeper is cancelled during such a wait, EFetchCancelled is thrown instead of the
// next request. Client errors (EHttpError) pass through at once, without a wait. A collection
// job's commit point, when given, awaits each answer and commits before each wait.
QString FetchPage(THttpClient& Client, const QString& Url, const QString& RetryText,
                  ISleeper& Sleeper, TCommitPoint* Commits = nullptr);
