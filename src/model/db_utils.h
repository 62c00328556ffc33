#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

class TDbConnection;
class TDbTransaction;
class TDbQuery;

// A file-system failure; the message (UTF-8) is the operating system's text.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(const std::string& Message) : std::runtime_error(Message) {}
};

class TDBUtils {
  public:
    // Deletes the (empty, temporary) file at FileName if there is one, then creates a new
    // database there and attaches to it. Throws EInOutError when the file cannot be
    // deleted, EDatabaseError when the database cannot be created.
    static void Connect(TDbConnection& Connection, const QString& FileName);
    // Attaches to the existing database at FileName, as Connect's connection would. Without
    // GarbageCollect the attachment leaves old record versions to the writers: it then writes
    // nothing to the file, also when the disk is full.
    static void Attach(TDbConnection& Connection, const QString& FileName,
                       bool GarbageCollect = true);
    // The connection's user name and password lines for FileName: the embedded engine's own
    // for a local file, the server login (server_login.h) for a server address. Throws
    // EDatabaseError when a server address has no login yet.
    static QStringList LoginParams(const QString& FileName);
    // Creates the schema on a new, empty database and commits. Unguarded: a second call
    // fails at its first statement.
    static void CreateTables(TDbTransaction& Transaction, TDbQuery& Query);
    // The stored form of a yes/no column: "○" for yes, the empty text for no.
    static QString Bool2Str(bool B);
    // True exactly for "○"; anything else, including null/empty, is false.
    static bool Str2Bool(const QString& S);
    // The first column of the first row of Query's statement as a number, 0 when there is no
    // row; the query is closed again.
    static qint32 ScalarInteger(TDbQuery& Query);
    // Starts the transaction unless it is already active; every writer calls it first.
    static void EnsureTransaction(TDbTransaction& Transaction);
};
