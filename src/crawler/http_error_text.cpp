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
        case THttpFailure::Other:
            break;
    }
    return QStringLiteral("ページを取得できませんでした。");
}

}  // namespace

QString HttpErrorText(const EHttpError& Error) {
    QString technical = Error.Message();
    const QString url = Error.Url();
    // what() ends with ": " and the address, which gets a line of its own.
    if (!url.isEmpty() && technical.endsWith(QStringLiteral(": ") + url)) {
        technical.chop(url.size() + 2);
    }
    QString text = SentenceOf(Error) + u'\n' + technical;
    if (!url.isEmpty()) text += u'\n' + url;
    return text;
}
