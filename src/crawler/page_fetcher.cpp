#include "crawler/page_fetcher.h"

#include "crawler/commit_point.h"
#include "utility/app_options.h"
#include "utility/string_utils.h"

EHTMLNotGetException::EHTMLNotGetException(const QString& Message)
    : std::runtime_error(Message.toStdString()) {}

QString EHTMLNotGetException::Message() const { return QString::fromUtf8(what()); }

QString DecodePage(const QByteArray& Body) {
    constexpr TCodePageId EucJp = 20932;
    return TStringUtils::ToUnicode(Body, EucJp);
}

QString FetchPage(THttpClient& Client, const QString& Url, const QString& RetryText,
                  ISleeper& Sleeper, TCommitPoint* Commits) {
    for (int attempt = 1;; ++attempt) {
        Client.Start(Url);
        if (Commits) Commits->AwaitAnswer(Client);
        const QString page = DecodePage(Client.Finish());
        if (RetryText.isEmpty() || !page.contains(RetryText)) return page;
        // The wait also follows the last attempt, so a failed page is always the
        // full number of attempts and waits long.
        if (Commits) Commits->BeforeWait(AppOptions().RetryWaitMs);
        Sleeper.Sleep(AppOptions().RetryWaitMs);
        // A cancelled sleeper returns at once: without this, the remaining attempts would
        // go out back to back.
        if (Sleeper.Cancelled()) throw EFetchCancelled();
        if (attempt >= FetchPageMaxAttempts)
            throw EHTMLNotGetException(QStringLiteral("ページの取得に失敗しました。\n") + Url);
    }
}
