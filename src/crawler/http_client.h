#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "model/page_validators.h"

// What kind of failure ended a request, for a message the user understands.
enum class THttpFailure {
    Other,
    Connect,   // no connection to the server (refused, name unknown, unreachable)
    TimedOut,  // the server did not answer, or the transfer stalled
    Status,    // the server answered with an error status
    Cut,       // the transfer broke off part way
};

// A failed request: the scheme is refused, the connection fails or breaks off, or the
// server answers with an error status. what() is UTF-8 and always ends with the URL.
class EHttpError : public std::runtime_error {
  public:
    // What went wrong, as far as the client can tell; the crawler's fetch policy decides
    // from it whether another try may succeed.
    enum class TCause {
        Refused,      // not sent, or not worth sending again: a scheme, a size, a redirect loop
        Unreachable,  // no connection could be made: refused, no route, no name, no answer
        Broken,       // the connection broke off or stalled: a reset, a time-out, a cut body
        Status,       // the server answered with an error status
    };

    EHttpError(const QString& Message, long StatusCode = 0);
    EHttpError(const QString& Message, TCause Cause, long StatusCode = 0,
               const QString& RetryAfter = QString(),
               THttpFailure Failure = THttpFailure::Other, const QString& Url = QString());
    QString Message() const;
    // The HTTP status of an error response, 0 when no (complete) response came.
    long StatusCode() const { return FStatusCode; }
    TCause Cause() const { return FCause; }
    // The Retry-After header of an error response as it came, empty when it had none.
    QString RetryAfter() const { return FRetryAfter; }
    // The finer kind of failure the user is told about; Status whenever a status came.
    THttpFailure Failure() const { return FFailure; }
    // The address asked for; empty when the request never got that far.
    QString Url() const { return FUrl; }

  private:
    long FStatusCode;
    TCause FCause;
    QString FRetryAfter;
    THttpFailure FFailure;
    QString FUrl;
};

// The one HTTP client of a run. It keeps a single easy handle, so the cookie store and
// open connections carry over from one request to the next for the client's lifetime.
// Not thread-safe: one request at a time (only the job thread fetches).
class THttpClient {
  public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // GET of an absolute http or https URL, redirects followed. Returns the whole body.
    // Throws EHttpError for another scheme, a connection failure, a stalled or cut
    // transfer, or a final status of 400 or above.
    QByteArray Get(const QString& Url);

    // Get in two halves, so that the caller can work while the server answers: Start sends
    // the request and returns without waiting for the answer, Finish waits for it and
    // returns it as Get does. One request at a time: Start is refused while one is started.
    void Start(const QString& Url);
    // Start of a conditional GET: with If-None-Match and If-Modified-Since from Validators
    // (those it has), so that an unchanged page answers 304 without its body.
    void Start(const QString& Url, const TPageValidators& Validators);
    QByteArray Finish();
    // Of the last finished request: whether it answered 304 (Finish then returned nothing),
    // and the validators its answer came with (of a 304, the ones sent when it gave none).
    bool NotModified() const;
    TPageValidators AnswerValidators() const;
    // Drives the started request for at most Within: true once its answer is complete (or the
    // request failed), so that Finish returns at once; false when the time ran out first.
    bool WaitForAnswer(std::chrono::milliseconds Within);
    bool Started() const;
    // Drops the started request, if any, without its answer; its connection is closed.
    void Abandon();

    // Time-outs; the defaults suit a slow marketplace, tests shorten them.
    void SetConnectTimeoutSeconds(long Seconds);
    // A transfer slower than BytesPerSecond for Seconds running is abandoned.
    void SetLowSpeedLimit(long BytesPerSecond, long Seconds);

    static constexpr long DefaultConnectTimeoutSeconds = 30;
    static constexpr long DefaultLowSpeedBytesPerSecond = 1;
    static constexpr long DefaultLowSpeedSeconds = 60;
    static constexpr long MaxRedirects = 10;
    // A body larger than this is refused rather than held in memory.
    static constexpr qsizetype MaxBodyBytes = 64 * 1024 * 1024;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
