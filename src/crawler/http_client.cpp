#include "crawler/http_client.h"

#include <curl/curl.h>

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

EHttpError::EHttpError(const QString& Message, long StatusCode)
    : EHttpError(Message, StatusCode > 0 ? TCause::Status : TCause::Refused, StatusCode) {}

EHttpError::EHttpError(const QString& Message, TCause Cause, long StatusCode,
                       const QString& RetryAfter, THttpFailure Failure, const QString& Url)
    : std::runtime_error(Message.toStdString()),
      FStatusCode(StatusCode),
      FCause(Cause),
      FRetryAfter(RetryAfter),
      FFailure(StatusCode > 0 ? THttpFailure::Status : Failure),
      FUrl(Url) {}

QString EHttpError::Message() const { return QString::fromUtf8(what()); }

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw EHttpError(QStringLiteral("The HTTP library could not be initialised"));
    });
}

THttpFailure FailureOf(CURLcode Result) {
    switch (Result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return THttpFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return THttpFailure::TimedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return THttpFailure::Cut;
        default:
            return THttpFailure::Other;
    }
}

// The reason phrase of the last status line seen; a redirect chain has several.
QString ReasonOf(const QByteArray& StatusLine) {
    const QList<QByteArray> parts = StatusLine.trimmed().split(' ');
    return parts.size() > 2 ? QString::fromLatin1(parts.mid(2).join(' ')) : QString();
}

// What a failed transfer says about the marketplace. A time-out before the request could be
// sent is a connect that got no answer: an unreachable server too (a host that drops
// packets). After it was sent, on a new or a reused connection, the answer stalled.
EHttpError::TCause CauseOf(CURLcode Result, CURL* Handle) {
    switch (Result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return EHttpError::TCause::Unreachable;
        case CURLE_OPERATION_TIMEDOUT: {
            long sent = 0;
            curl_easy_getinfo(Handle, CURLINFO_REQUEST_SIZE, &sent);
            return sent == 0 ? EHttpError::TCause::Unreachable : EHttpError::TCause::Broken;
        }
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WRITE_ERROR:  // the body was refused as too large
        case CURLE_FILESIZE_EXCEEDED:
            return EHttpError::TCause::Refused;
        default:
            return EHttpError::TCause::Broken;
    }
}

}  // namespace

struct THttpClient::TImpl {
    // The multi handle drives the transfers and keeps the open connections between them.
    CURLM* Multi = nullptr;
    CURL* Handle = nullptr;
    bool Started = false;
    // The started request's transfer has ended; Result is how.
    bool Done = false;
    CURLcode Result = CURLE_OK;
    QString Url;
    curl_slist* Headers = nullptr;
    char ErrorText[CURL_ERROR_SIZE] = {};
    QByteArray Body;
    QByteArray StatusLine;
    QByteArray RetryAfter;
    QByteArray ETag;
    QByteArray LastModified;
    // The conditional request's headers, while one is under way (the handle points at them).
    curl_slist* ConditionalHeaders = nullptr;
    TPageValidators Sent;
    long LastStatus = 0;
    bool TooLarge = false;

    static size_t OnBody(char* Data, size_t Size, size_t Count, void* User) {
        auto* self = static_cast<TImpl*>(User);
        const size_t bytes = Size * Count;
        if (self->Body.size() + qsizetype(bytes) > MaxBodyBytes) {
            self->TooLarge = true;
            return 0;  // makes curl abort the transfer
        }
        self->Body.append(Data, qsizetype(bytes));
        return bytes;
    }

    static size_t OnHeader(char* Data, size_t Size, size_t Count, void* User) {
        auto* self = static_cast<TImpl*>(User);
        const size_t bytes = Size * Count;
        const QByteArray line(Data, qsizetype(bytes));
        if (line.startsWith("HTTP/")) {
            // Each response of a redirect chain starts afresh.
            self->StatusLine = line;
            self->RetryAfter.clear();
            self->ETag.clear();
            self->LastModified.clear();
        } else if (line.size() > 12 && qstrnicmp(line.constData(), "Retry-After:", 12) == 0) {
            self->RetryAfter = line.mid(12).trimmed();
        } else if (line.size() > 5 && qstrnicmp(line.constData(), "ETag:", 5) == 0) {
            self->ETag = line.mid(5).trimmed();
        } else if (line.size() > 14 && qstrnicmp(line.constData(), "Last-Modified:", 14) == 0) {
            self->LastModified = line.mid(14).trimmed();
        }
        return bytes;
    }
};

THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {
    GlobalInitOnce();
    CURL* h = curl_easy_init();
    FImpl->Multi = curl_multi_init();
    if (!h || !FImpl->Multi) {
        curl_easy_cleanup(h);
        curl_multi_cleanup(FImpl->Multi);
        throw EHttpError(QStringLiteral("The HTTP client could not be created"));
    }
    FImpl->Handle = h;
    FImpl->Headers = curl_slist_append(nullptr, "Accept: text/html, */*");

    curl_easy_setopt(h, CURLOPT_HTTPHEADER, FImpl->Headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    // An empty cookie file switches on the in-memory cookie engine without reading a file.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // No proxy, whatever the environment says.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, MaxRedirects);
    // Neither the first URL nor a redirect may lead to file: or other local schemes.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The job thread may not be the main thread; signals must not be used for time-outs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, FImpl->ErrorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TImpl::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, FImpl.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TImpl::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, FImpl.get());
    SetConnectTimeoutSeconds(DefaultConnectTimeoutSeconds);
    SetLowSpeedLimit(DefaultLowSpeedBytesPerSecond, DefaultLowSpeedSeconds);
}

THttpClient::~THttpClient() {
    Abandon();
    curl_easy_cleanup(FImpl->Handle);
    curl_multi_cleanup(FImpl->Multi);
    curl_slist_free_all(FImpl->Headers);
    curl_slist_free_all(FImpl->ConditionalHeaders);
}

void THttpClient::SetConnectTimeoutSeconds(long Seconds) {
    curl_easy_setopt(FImpl->Handle, CURLOPT_CONNECTTIMEOUT, Seconds);
}

void THttpClient::SetLowSpeedLimit(long BytesPerSecond, long Seconds) {
    curl_easy_setopt(FImpl->Handle, CURLOPT_LOW_SPEED_LIMIT, BytesPerSecond);
    curl_easy_setopt(FImpl->Handle, CURLOPT_LOW_SPEED_TIME, Seconds);
}

QByteArray THttpClient::Get(const QString& Url) {
    Start(Url);
    return Finish();
}

bool THttpClient::Started() const { return FImpl->Started; }

void THttpClient::Abandon() {
    if (!FImpl->Started) return;
    curl_multi_remove_handle(FImpl->Multi, FImpl->Handle);
    FImpl->Started = false;
    FImpl->Body.clear();
}

void THttpClient::Start(const QString& Url) { Start(Url, TPageValidators{}); }

void THttpClient::Start(const QString& Url, const TPageValidators& Validators) {
    TImpl& d = *FImpl;
    if (d.Started) throw std::logic_error("THttpClient::Start: a request is under way");
    curl_slist_free_all(std::exchange(d.ConditionalHeaders, nullptr));
    d.Sent = Validators;
    if (!Validators.Empty()) {
        curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
        if (!Validators.ETag.isEmpty())
            headers = curl_slist_append(headers, ("If-None-Match: " + Validators.ETag.toLatin1()).constData());
        if (!Validators.LastModified.isEmpty())
            headers = curl_slist_append(
                headers, ("If-Modified-Since: " + Validators.LastModified.toLatin1()).constData());
        d.ConditionalHeaders = headers;
    }
    curl_easy_setopt(d.Handle, CURLOPT_HTTPHEADER, d.ConditionalHeaders ? d.ConditionalHeaders : d.Headers);
    const QString scheme = QUrl(Url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw EHttpError(QStringLiteral("Only http and https addresses can be fetched: ") + Url);

    d.Body.clear();
    d.StatusLine.clear();
    d.RetryAfter.clear();
    d.ETag.clear();
    d.LastModified.clear();
    d.LastStatus = 0;
    d.TooLarge = false;
    d.Done = false;
    d.ErrorText[0] = '\0';
    d.Url = Url;
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(d.Handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(d.Handle, CURLOPT_HTTPGET, 1L);
    if (curl_multi_add_handle(d.Multi, d.Handle) != CURLM_OK)
        throw EHttpError(QStringLiteral("The request could not be started: ") + Url);
    d.Started = true;
    // Runs the transfer as far as it goes without waiting: on an open connection the request
    // is sent, and the server works on it while the caller does.
    int running = 0;
    curl_multi_perform(d.Multi, &running);
}

namespace {

// Runs the transfer as far as it goes without waiting; true once it has ended (Result says how).
bool Drive(CURLM* Multi, bool& Done, CURLcode& Result, char* ErrorText) {
    if (Done) return true;
    int running = 0;
    const CURLMcode code = curl_multi_perform(Multi, &running);
    if (code != CURLM_OK) {
        Result = CURLE_SEND_ERROR;
        std::snprintf(ErrorText, CURL_ERROR_SIZE, "%s", curl_multi_strerror(code));
        return Done = true;
    }
    int queued = 0;
    if (CURLMsg* message = curl_multi_info_read(Multi, &queued);
        message && message->msg == CURLMSG_DONE) {
        Result = message->data.result;
        return Done = true;
    }
    return false;
}

}  // namespace

bool THttpClient::WaitForAnswer(std::chrono::milliseconds Within) {
    TImpl& d = *FImpl;
    if (!d.Started) throw std::logic_error("THttpClient::WaitForAnswer: no request was started");
    const auto until = std::chrono::steady_clock::now() + Within;
    for (;;) {
        if (Drive(d.Multi, d.Done, d.Result, d.ErrorText)) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Wakes when the socket is ready or a time-out of the transfer is due.
        curl_multi_poll(d.Multi, nullptr, 0, static_cast<int>(std::min<qint64>(left.count(), 1000)),
                        nullptr);
    }
}

QByteArray THttpClient::Finish() {
    TImpl& d = *FImpl;
    if (!d.Started) throw std::logic_error("THttpClient::Finish: no request was started");
    // Wakes when the socket is ready or a time-out of the transfer is due.
    while (!Drive(d.Multi, d.Done, d.Result, d.ErrorText))
        curl_multi_poll(d.Multi, nullptr, 0, 1000, nullptr);
    const CURLcode result = d.Result;
    curl_multi_remove_handle(d.Multi, d.Handle);
    d.Started = false;
    const QString url = std::exchange(d.Url, QString());

    if (result != CURLE_OK) {
        QString reason = d.TooLarge
                             ? QStringLiteral("The page is larger than %1 bytes").arg(MaxBodyBytes)
                             : QString::fromUtf8(d.ErrorText);
        if (reason.isEmpty()) reason = QString::fromUtf8(curl_easy_strerror(result));
        d.Body.clear();
        throw EHttpError(reason + QStringLiteral(": ") + url,
                         d.TooLarge ? EHttpError::TCause::Refused : CauseOf(result, d.Handle), 0,
                         QString(), d.TooLarge ? THttpFailure::Other : FailureOf(result), url);
    }
    long status = 0;
    curl_easy_getinfo(d.Handle, CURLINFO_RESPONSE_CODE, &status);
    d.LastStatus = status;
    if (status >= 400) {
        d.Body.clear();
        QString text = QStringLiteral("HTTP %1").arg(status);
        const QString reason = ReasonOf(d.StatusLine);
        if (!reason.isEmpty()) text += QLatin1Char(' ') + reason;
        throw EHttpError(text + QStringLiteral(": ") + url, EHttpError::TCause::Status, status,
                         QString::fromLatin1(d.RetryAfter), THttpFailure::Status, url);
    }
    QByteArray body;
    body.swap(d.Body);
    return body;
}

bool THttpClient::NotModified() const { return FImpl->LastStatus == 304; }

TPageValidators THttpClient::AnswerValidators() const {
    const TImpl& d = *FImpl;
    TPageValidators got{QString::fromLatin1(d.ETag), QString::fromLatin1(d.LastModified)};
    // A 304 need not repeat them; the page is still the one they describe.
    if (d.LastStatus == 304 && got.Empty()) return d.Sent;
    return got;
}
