/*
 * Turns an exception into text for the user. The Failure functions look at the exception's dynamic
 * type: an EHttpError goes to Joined, while for other exceptions what() is read as UTF-8. Joined
 * builds its text from a sentence picked by failure kind, the client's message and the address;
 * the multi-line and one-line forms differ only in the separator passed to it.
 */
#include "crawler/http_error_text.h"

#include "crawler/http_client.h"

namespace {

QString SentenceOf(const EHttpError& Error) {
    switch (Error.Failure()) {
        case THttpFailure::Connect:
            return QStringLiteral(
                "サーバーに接続できませんでした。ネットワークの接続とアドレスの設定を確かめて"
                "ください。");
        case THttpFailure::TimedOut:
            return QStringLiteral("サーバーが時間内に応答しませんでした。");
        case THttpFailure::Status:
            return QStringLiteral("サーバーがエラー %1 を返しました。").arg(Error.StatusCode());
        case THttpFailure::Cut:
            return QStringLiteral("ページの受信が途中で切れました。");
        // Leaves the switch for the general sentence below, which also catches a value that
        // matches no case.
        case THttpFailure::Other:
            break;
    }
    return QStringLiteral("ページを取得できませんでした。");
}

// The client's own text without the address that what() ends with.
QString TechnicalText(const EHttpError& Error) {
    QString technical = Error.Message();
    const QString url = Error.Url();
    if (!url.isEmpty() && technical.endsWith(QStringLiteral(": ") + url)) {
        technical.chop(url.size() + 2);
    }
    return technical;
}

QString Joined(const EHttpError& Error, QChar Separator) {
    QString text = SentenceOf(Error) + Separator + TechnicalText(Error);
    if (!Error.Url().isEmpty()) text += Separator + Error.Url();
    return text;
}

}  // namespace

QString HttpErrorText(const EHttpError& Error) { return Joined(Error, u'\n'); }

QString HttpErrorLine(const EHttpError& Error) { return Joined(Error, u' '); }

QString FailureText(const std::exception& Error) {
    if (const auto* http = dynamic_cast<const EHttpError*>(&Error)) return HttpErrorText(*http);
    return QString::fromUtf8(Error.what());
}

QString FailureLine(const std::exception& Error) {
    if (const auto* http = dynamic_cast<const EHttpError*>(&Error)) return HttpErrorLine(*http);
    return QString::fromUtf8(Error.what());
}

QString FailureEntry(const QString& What, const std::exception& Error, const QString& Url) {
    QString text = What + u'\n' + FailureText(Error);
    // For an EHttpError the text already ends with the request's address, so passing that same
    // address as Url adds no second copy.
    if (!Url.isEmpty() && !text.contains(Url)) text += u'\n' + Url;
    return text;
}
