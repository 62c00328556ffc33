#pragma once

#include <QString>

// Where a database lives: a local file for the embedded engine, or a database on a Firebird
// server, named in the engine's own remote forms:
//   host:/path/to/file.fdb       host/port:/path/to/file.fdb      host:alias
//   inet://host/path   inet://host:port//path   (also inet4:// and inet6://)
// A host is a name, an IPv4 address or an IPv6 address in brackets. Anything else is a
// local path, so a file name holding a colon still names a file when its part before the
// colon cannot be a host (it holds a slash, say: ./a:b.vcol).
struct TDatabaseAddress {
    QString Text;  // as the user wrote it
    bool OnServer = false;
    QString Host;  // the server's host, for messages; empty for a local file
};

TDatabaseAddress ParseDatabaseAddress(const QString& Text);
bool IsServerAddress(const QString& Text);
