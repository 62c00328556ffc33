#include "model/collection_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "database/database_address.h"
#include "database/database_error.h"
#include "model/collection_file_check.h"
#include "model/collection_rules.h"
#include "model/collector_lock.h"
#include "model/db_utils.h"
#include "model/refresh_state.h"
#include "model/shop_database.h"
#include "model/shop_grid_columns.h"
#include "model/viewer_check_list.h"
#include "model/viewer_grant.h"
#include "utility/app_options.h"
#include "utility/run_database_file.h"

namespace {

[[noreturn]] void Fail(const QString& Message) {
    throw ECollectionFileError(Message.toStdString());
}

QString NotACollection(const QString& FileName) {
    return QStringLiteral("%1 はこのプログラムの収集ファイルではありません。").arg(FileName);
}

QString SystemError(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// The engine's text names the file it was given; where that was the copy, the user's name
// is put in its place.
QString EngineText(const std::exception& Error, const QString& Path, const QString& Shown) {
    return QString::fromUtf8(Error.what()).replace(Path, Shown);
}

void Attach(TShopDatabase& Database, const QString& FileName, bool Create,
            bool GarbageCollect = true) {
    TDbConnection& connection = Database.Connection;
    connection.DriverName = QStringLiteral("FB");
    connection.Params.clear();
    if (Create) {
        connection.Params << QStringLiteral("CreateDatabase=Yes")
                          << QStringLiteral("ForcedWrites=Yes");
    }
    if (!GarbageCollect) connection.Params << QStringLiteral("GarbageCollect=No");
    connection.Params << QStringLiteral("Database=") + FileName << TDBUtils::LoginParams(FileName)
                      << QStringLiteral("CharacterSet=UNICODE_FSS");
    connection.Open();
}

void RefuseWhenInUse(const QString& FileName) {
    if (CollectionFileInUse(FileName)) {
        Fail(FileName + QStringLiteral(" は別のプログラムが使用中です。") +
             QStringLiteral("そのプログラムを終了してから、もう一度実行してください。"));
    }
}

// A FIFO, a device or a folder would block the open or mean nothing to the engine.
void RefuseUnlessRegular(const QString& FileName) {
    struct stat info {};
    if (::stat(QFile::encodeName(FileName).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Fail(QStringLiteral("%1 は通常のファイルではありません。収集ファイルには通常のファイルを"
                            "指定してください。")
                 .arg(FileName));
    }
}

// The engine opens a file without any write permission read-only even for root, who may write
// it anyway: such a file is read-only to this program too.
bool Writable(const QString& FileName) {
    const QByteArray name = QFile::encodeName(FileName);
    struct stat info {};
    return ::access(name.constData(), W_OK) == 0 && ::stat(name.constData(), &info) == 0 &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A symbolic link to nothing: the engine would make a file where it points, and this program
// would find the name taken by the time it publishes a new file.
void RefuseDanglingLink(const QString& FileName) {
    const QFileInfo info(FileName);
    if (!info.isSymLink() || info.exists()) return;
    Fail(QStringLiteral("%1 はシンボリックリンクですが、その先の %2 がありません。リンク先を確かめる"
                        "か、収集ファイルの名前を指定してください。")
             .arg(FileName, info.symLinkTarget()));
}

QString ServerHost(const QString& Address) { return ParseDatabaseAddress(Address).Host; }

// A failure to reach or log in to the server holding Address; other failures are left to the
// caller.
void RefuseServerFailure(const EDatabaseError& Error, const QString& Address) {
    const QString engine = QString::fromUtf8(Error.what());
    if (dynamic_cast<const ELoginError*>(&Error)) {
        Fail(QStringLiteral("サーバー %1 にログインできません。ユーザー名かパスワードが違います"
                            "（ISC_USER と ISC_PASSWORD、または入力したもの）。\n%2")
                 .arg(ServerHost(Address), engine));
    }
    if (dynamic_cast<const EServerUnreachable*>(&Error)) {
        Fail(QStringLiteral("サーバー %1 に接続できません。サーバーが動いているか、アドレスと"
                            "ポート、ネットワークを確かめてください。\n%2")
                 .arg(ServerHost(Address), engine));
    }
}

// The database at Address does not exist on its server (the engine cannot open the file).
bool MissingOnServer(const EDatabaseError& Error) {
    return Error.SystemError() == ENOENT ||
           QString::fromUtf8(Error.what()).contains(QLatin1String("No such file or directory"));
}

// Checks the marker of the attached Database; Shown is the name the user gave.
void RequireMarker(TShopDatabase& Database, const QString& Shown) {
    const std::optional<int> version = TCollectionState::StoredFormatVersion(Database.WorkQuery);
    if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
    if (!version) {
        Database.Connection.Close();
        Fail(NotACollection(Shown));
    }
    if (*version > TCollectionState::FormatVersion) {
        Database.Connection.Close();
        Fail(QStringLiteral("%1 は新しい版のプログラムで作られた収集ファイルです。").arg(Shown));
    }
}

// Attaches to an existing file and checks its marker; Shown is the name the user gave.
void AttachExisting(TShopDatabase& Database, const QString& FileName, const QString& Shown,
                    bool GarbageCollect = true) {
    try {
        Attach(Database, FileName, false, GarbageCollect);
    } catch (const EDatabaseError& error) {
        RefuseServerFailure(error, Shown);
        // Another program may have opened the file since it was looked at: the engine then
        // refuses with a lock error, which is that program's doing, not the file's.
        RefuseWhenInUse(Shown);
        // Not a database of this engine at all (or one it cannot read).
        Fail(NotACollection(Shown));
    }
    RequireMarker(Database, Shown);
}

// What an attached, checked collection holds; Internal is the name the engine was given.
void ReadProbe(TShopDatabase& Database, TCollectionProbe& Probe, const QString& Internal,
               const QString& Shown) {
    try {
        Probe.Counts = TCollectionState::Counts(Database.WorkQuery);
        Probe.LastRun = TCollectionState::LastRun(Database.WorkQuery);
        Probe.Roots = TCollectionState::StoredRoots(Database.WorkQuery);
        if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
        Database.Connection.Close();
    } catch (const EDatabaseError& error) {
        RefuseServerFailure(error, Shown);
        Fail(QStringLiteral("%1 は壊れていて読めません。\n%2")
                 .arg(Shown, EngineText(error, Internal, Shown)));
    }
}

int ScalarOf(TDbQuery& Query, const QString& Sql) {
    Query.SetSQL(Sql);
    return TDBUtils::ScalarInteger(Query);
}

// Format 3 to 4: what keeps a collection true (refresh_state.h). Its shops keep no read time
// (never read counts as least recent) and no validators; a later read gives them both.
void UpgradeToFormat4(TShopDatabase& Database) {
    if (TRefreshState::Present(Database.WorkQuery)) return;
    TRefreshState::AddTables(Database.WorkTransaction, Database.WorkQuery);
    // A collection on a server: its viewers read the changes as they read the shops.
    GrantNewTableToViewers(Database.WorkTransaction, Database.WorkQuery, QStringLiteral("SHOP_CHANGES"));
}

// A collection on a server is made in three steps, as a server gives no way to make a file
// whole under another name: the database, its tables (one transaction), then the marker. A
// collector killed in between leaves a database with none of our tables, or with all of them,
// no shop and no marker. Such a database is completed, under the collector's lock (so that a
// collection being made right now is left to its maker); anything else without a marker is
// another program's and stays as it is.
void CompleteHalfMadeServerCollection(TShopDatabase& Database, const QString& Address) {
    TDbQuery& query = Database.WorkQuery;
    if (TCollectionState::StoredFormatVersion(query)) return;
    // The lock's table and the viewers' check lists are made beside the others, by a collector.
    const QString userTables = QStringLiteral(
        "select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and "
        "RDB$RELATION_NAME not in ('VANTREL_COLLECTOR', 'VIEWER_CHECK_LIST')");
    const QString ourTables = userTables + QStringLiteral(
        " and RDB$RELATION_NAME in ('SHOPS', 'GENRE_URLS', 'CHECK_LIST', 'VANTREL_COLLECTION', "
        "'COLLECTION_RUNS', 'RUN_GENRES', 'SHOP_STATE', 'SHOP_CHANGES')");
    const int tables = ScalarOf(query, userTables);
    const bool empty = tables == 0;
    // Seven before the change table was made, eight after.
    const bool unmarked = (tables == 7 || tables == 8) && ScalarOf(query, ourTables) == tables &&
                          ScalarOf(query, QStringLiteral("select count(*) from SHOPS")) == 0 &&
                          ScalarOf(query, QStringLiteral("select count(*) from VANTREL_COLLECTION")) == 0;
    if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
    if (!empty && !unmarked) return;
    const TCollectorLock lock(Address);
    if (empty) {
        TDBUtils::CreateTables(Database.WorkTransaction, Database.WorkQuery);
        return;
    }
    UpgradeToFormat4(Database);
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    TCollectionState::MarkFile(query);
    Database.WorkTransaction.Commit();
}

// A collection on a server is read where it is: the server owns the file, and readers do not
// disturb a collector there.
TCollectionProbe ProbeServerCollection(const QString& Address) {
    TCollectionProbe probe;
    TShopDatabase database;
    try {
        Attach(database, Address, false);
    } catch (const EDatabaseError& error) {
        RefuseServerFailure(error, Address);
        if (MissingOnServer(error)) return probe;
        Fail(QStringLiteral("%1 を開けません。\n%2").arg(Address, QString::fromUtf8(error.what())));
    }
    probe.Exists = true;
    CompleteHalfMadeServerCollection(database, Address);
    RequireMarker(database, Address);
    ReadProbe(database, probe, Address, Address);
    return probe;
}

// Copies Source over the empty file Target; the system's error on failure.
int CopyFile(const QString& Source, const QString& Target) {
    const int in = ::open(QFile::encodeName(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out =
        ::open(QFile::encodeName(Target).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) error = errno;
            if (put > 0) done += put;
        }
        if (error != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    return error;
}

// Gives Temp the name Target unless a file of that name exists. Returns the system's error.
int RenameNoReplace(const QString& Temp, const QString& Target) {
    const QByteArray from = QFile::encodeName(Temp);
    const QByteArray to = QFile::encodeName(Target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that kind of rename: a second name, then the first one goes.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

// A collection of an older version gets what this version keeps before anything is written
// to it: why pages were given up, and the grid's columns filled in for every shop it holds.
void UpgradeCollection(TShopDatabase& Database, const QString& Shown,
                       const TWorkProgress& Progress) {
    TDbQuery& query = Database.WorkQuery;
    try {
        const std::optional<int> stored = TCollectionState::StoredFormatVersion(query);
        if (stored >= TCollectionState::FormatVersion) {
            // An earlier version's upgrade left a second marker row: one stays.
            if (ScalarOf(query, QStringLiteral("select count(*) from VANTREL_COLLECTION")) > 1) {
                TDBUtils::EnsureTransaction(Database.WorkTransaction);
                TCollectionState::MarkFile(query);
            }
            if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
            return;
        }
        if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
        UpgradeToFormat4(Database);
        if (stored >= 3) {
            TDBUtils::EnsureTransaction(Database.WorkTransaction);
            TCollectionState::MarkFile(query);
            Database.WorkTransaction.Commit();
            return;
        }
        TDBUtils::EnsureTransaction(Database.WorkTransaction);
        if (TCollectionState::AddPageFailures(query)) {
            Database.WorkTransaction.Commit();
            TDBUtils::EnsureTransaction(Database.WorkTransaction);
        }
        if (!TShopGridColumns::Present(query)) {
            TShopGridColumns::AddColumns(query);
            Database.WorkTransaction.Commit();
        } else {
            // Keys of an earlier form: every shop's are made anew.
            TShopGridColumns::ForgetAll(query);
        }
        TDBUtils::EnsureTransaction(Database.WorkTransaction);
        TDbQuery writer(&Database.Connection, &Database.WorkTransaction);
        if (!TShopGridColumns::FillMissing(query, writer, Progress)) {
            Database.WorkTransaction.Rollback();
            throw ECollectionOpenCancelled(
                QStringLiteral("%1 を開くのを取り消しました。ファイルの内容は変わっていません。")
                    .arg(Shown)
                    .toStdString());
        }
        TCollectionState::MarkFile(query);
        Database.WorkTransaction.Commit();
    } catch (const EDatabaseError& error) {
        try {
            if (Database.WorkTransaction.Active()) Database.WorkTransaction.Rollback();
        } catch (const EDatabaseError&) {
        }
        RefuseServerFailure(error, Shown);
        Fail(QStringLiteral("%1 を開けません。\n%2").arg(Shown, QString::fromUtf8(error.what())));
    }
}

}  // namespace

bool CollectionFileInUse(const QString& FileName) {
    const int descriptor = ::open(QFile::encodeName(FileName).constData(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool locked = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);  // also lets go of the lock, if it was granted
    return locked;
}

bool SameFile(const QString& A, const QString& B) {
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(A).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(B).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

TCollectionProbe ProbeCollectionFile(const QString& FileName, TProbeCheck Check) {
    if (IsServerAddress(FileName)) return ProbeServerCollection(FileName);
    TCollectionProbe probe;
    RefuseDanglingLink(FileName);
    if (!QFileInfo::exists(FileName)) return probe;
    probe.Exists = true;
    RefuseUnlessRegular(FileName);
    RefuseWhenInUse(FileName);
    probe.Writable = Writable(FileName);
    try {
        probe.Copy = CreateRunDatabaseFile();
    } catch (const std::exception& error) {
        Fail(QStringLiteral("%1 を確認できません。一時フォルダーに確認用の写しを作れません。\n%2")
                 .arg(FileName, QString::fromUtf8(error.what())));
    }
    const QString copy = probe.Copy->GetFileName();
    if (const int error = CopyFile(FileName, copy)) {
        Fail(QStringLiteral("%1 を確認できません。一時フォルダー %2 に確認用の写しを作れません"
                            "（%3）。空きのある一時フォルダーを TMPDIR に指定してください。")
                 .arg(FileName, TempFolder(), SystemError(error)));
    }
    RefuseWhenCutShortOrDamaged(copy, FileName, Check == TProbeCheck::BeforeChange);
    TShopDatabase database;
    // The copy is only read: cleaning up old record versions in it would be wasted.
    AttachExisting(database, copy, FileName, false);
    if (Check == TProbeCheck::BeforeChange) RefuseWhenAddressesLeaveTheirIndex(database, FileName);
    ReadProbe(database, probe, copy, FileName);
    return probe;
}

void OpenCollectionCopy(TShopDatabase& Database, const TCollectionProbe& Probe,
                        const QString& FileName) {
    if (!Probe.Copy) {
        AttachExisting(Database, FileName, FileName);  // on a server: read where it is
        return;
    }
    AttachExisting(Database, Probe.Copy->GetFileName(), FileName, false);
}

void OpenCollectionFile(TShopDatabase& Database, const QString& FileName,
                        const TWorkProgress& Progress) {
    if (IsServerAddress(FileName) && ProbeCollectionFile(FileName).Exists) {
        AttachExisting(Database, FileName, FileName);
        Database.CollectorLock = std::make_unique<TCollectorLock>(FileName);
        Database.CollectorLock->GuardCommits(Database.Connection, Database.WorkTransaction);
        UpgradeCollection(Database, FileName, Progress);
        // A collection made before viewers had check lists of their own gets their table.
        TViewerCheckList::EnsureTable(Database.WorkTransaction, Database.WorkQuery);
        return;
    }
    if (!IsServerAddress(FileName)) RefuseDanglingLink(FileName);
    if (!IsServerAddress(FileName) && QFileInfo::exists(FileName)) {
        RefuseUnlessRegular(FileName);
        RefuseWhenInUse(FileName);
        if (!Writable(FileName)) {
            Fail(ReadOnlyCollectionText(FileName));
        }
        AttachExisting(Database, FileName, FileName);
        UpgradeCollection(Database, FileName, Progress);
        return;
    }
    const TAppOptions& options = AppOptions();
    TNewCollectionFile created(Database, FileName,
                               {options.MarketplaceRootUrl, options.MarketplaceImageRootUrl});
    created.Publish();
}

TNewCollectionFile::TNewCollectionFile(TShopDatabase& Database, const QString& FileName,
                                       const TMarketplaceRoots& Roots)
    : FDatabase(Database), FFileName(FileName) {
    if (IsServerAddress(FileName)) {
        CreateOnServer(Roots);
        return;
    }
    const QString folder = QFileInfo(FileName).absolutePath();
    try {
        FTemp = CreateRunDatabaseFile(folder);
        // The engine creates the database itself, under the name kept free for it.
        QFile::remove(FTemp->GetFileName());
        Attach(Database, FTemp->GetFileName(), true);
        TDBUtils::CreateTables(Database.WorkTransaction, Database.WorkQuery);
        TDBUtils::EnsureTransaction(Database.WorkTransaction);
        TCollectionState::SaveRoots(Database.WorkQuery, Roots);
        Database.WorkTransaction.Commit();
    } catch (const std::exception& error) {
        try {
            Database.Connection.Close();
        } catch (const EDatabaseError&) {
        }
        const QString text = FTemp ? EngineText(error, FTemp->GetFileName(), FileName)
                                   : QString::fromUtf8(error.what());
        FTemp.reset();
        Fail(QStringLiteral("%1 を作成できません。\n%2").arg(FileName, text));
    }
}

TNewCollectionFile::~TNewCollectionFile() {
    // Not published: the file goes with its temporary name.
    if (FTemp && FDatabase.Connection.Connected()) {
        try {
            FDatabase.Connection.Close();
        } catch (const EDatabaseError&) {
        }
    }
}

// The server makes the database under its name at once (there is no folder of ours to rename
// in); the collector's lock is taken as soon as it exists.
void TNewCollectionFile::CreateOnServer(const TMarketplaceRoots& Roots) {
    try {
        Attach(FDatabase, FFileName, true);
    } catch (const EDatabaseError& error) {
        RefuseServerFailure(error, FFileName);
        Fail(QStringLiteral("%1 を作成できません。\n%2")
                 .arg(FFileName, QString::fromUtf8(error.what())));
    }
    FDatabase.CollectorLock = std::make_unique<TCollectorLock>(FFileName);
    FDatabase.CollectorLock->GuardCommits(FDatabase.Connection, FDatabase.WorkTransaction);
    TDBUtils::CreateTables(FDatabase.WorkTransaction, FDatabase.WorkQuery);
    TDBUtils::EnsureTransaction(FDatabase.WorkTransaction);
    TCollectionState::SaveRoots(FDatabase.WorkQuery, Roots);
    FDatabase.WorkTransaction.Commit();
    TViewerCheckList::EnsureTable(FDatabase.WorkTransaction, FDatabase.WorkQuery);
}

void TNewCollectionFile::Publish() {
    if (!FTemp) return;  // made on a server, under its name
    if (FDatabase.WorkTransaction.Active()) FDatabase.WorkTransaction.Commit();
    FDatabase.Connection.Close();
    const int error = RenameNoReplace(FTemp->GetFileName(), FFileName);
    if (error == EEXIST) {
        Fail(QStringLiteral("%1 は、このプログラムが作成している間に別のプログラムが作成しました。"
                            "そのファイルはそのままにしてあります。")
                 .arg(FFileName));
    }
    if (error != 0) {
        Fail(QStringLiteral("%1 を作成できません。\n%2").arg(FFileName, SystemError(error)));
    }
    FTemp.reset();  // its lock file goes; the database has its own name now
    AttachExisting(FDatabase, FFileName, FFileName);
}
