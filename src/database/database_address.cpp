#include "database/database_address.h"

#include <QRegularExpression>

namespace {

// host[/port]:path, where host is a name or an address and path is not empty.
const QRegularExpression& TcpForm() {
    static const QRegularExpression Pattern(QStringLiteral(
        R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?)(?:/[A-Za-z0-9_-]+)?:(.+)$)"));
    return Pattern;
}

// inet://host[:port]/path (and inet4, inet6).
const QRegularExpression& UrlForm() {
    static const QRegularExpression Pattern(
        QStringLiteral(R"(^inet[46]?://(\[[^\]]+\]|[^/:]+)(?::[0-9]+)?/.+$)"),
        QRegularExpression::CaseInsensitiveOption);
    return Pattern;
}

}  // namespace

TDatabaseAddress ParseDatabaseAddress(const QString& Text) {
    TDatabaseAddress Result;
    Result.Text = Text;
    if (const QRegularExpressionMatch Url = UrlForm().match(Text); Url.hasMatch()) {
        Result.OnServer = true;
        Result.Host = Url.captured(1);
        return Result;
    }
    // A one-letter "host" is how another system writes a drive; a path that starts with "./"
    // or "/" is a file. Neither is a server here.
    if (const QRegularExpressionMatch Tcp = TcpForm().match(Text);
        Tcp.hasMatch() && Tcp.captured(1).size() > 1) {
        Result.OnServer = true;
        Result.Host = Tcp.captured(1);
    }
    return Result;
}

bool IsServerAddress(const QString& Text) { return ParseDatabaseAddress(Text).OnServer; }
