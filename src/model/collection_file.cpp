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

#include "database/database_error.h"
#include "database/database_file_check.h"
#include "model/collection_rules.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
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
    connection.Params << QStringLiteral("Database=") + FileName
                      << QStringLiteral("User_Name=sysdba")
                      << QStringLiteral("Password=") + AppOptions().DatabasePassword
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

bool Writable(const QString& FileName) {
    return ::access(QFile::encodeName(FileName).constData(), W_OK) == 0;
}

// Attaches to an existing file and checks its marker; Shown is the name the user gave.
void AttachExisting(TShopDatabase& Database, const QString& FileName, const QString& Shown,
                    bool GarbageCollect = true) {
    try {
        Attach(Database, FileName, false, GarbageCollect);
    } catch (const EDatabaseError&) {
        // Another program may have opened the file since it was looked at: the engine then
        // refuses with a lock error, which is that program's doing, not the file's.
        RefuseWhenInUse(Shown);
        // Not a database of this engine at all (or one it cannot read).
        Fail(NotACollection(Shown));
    }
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

void RefuseWhenCutShort(const QString& Copy, const QString& Shown) {
    const std::optional<qint64> least = DatabaseFileLeastSize(Copy);
    const qint64 size = QFileInfo(Copy).size();
    if (least && size < *least) {
        Fail(QStringLiteral(
                 "%1 は途中で切れています（%2 バイトしかありません。少なくとも %3 "
                 "バイトあるはずです）。途中までのコピーなど、壊れたファイルは使えません。")
                 .arg(Shown)
                 .arg(size)
                 .arg(*least));
    }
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

TCollectionProbe ProbeCollectionFile(const QString& FileName) {
    TCollectionProbe probe;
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
    RefuseWhenCutShort(copy, FileName);
    TShopDatabase database;
    // The copy is only read: cleaning up old record versions in it would be wasted.
    AttachExisting(database, copy, FileName, false);
    try {
        probe.Counts = TCollectionState::Counts(database.WorkQuery);
        probe.LastRun = TCollectionState::LastRun(database.WorkQuery);
        probe.Roots = TCollectionState::StoredRoots(database.WorkQuery);
        if (database.WorkTransaction.Active()) database.WorkTransaction.Commit();
        database.Connection.Close();
    } catch (const EDatabaseError& error) {
        Fail(QStringLiteral("%1 は壊れていて読めません。\n%2")
                 .arg(FileName, EngineText(error, copy, FileName)));
    }
    return probe;
}

void OpenCollectionCopy(TShopDatabase& Database, const TCollectionProbe& Probe,
                        const QString& FileName) {
    AttachExisting(Database, Probe.Copy->GetFileName(), FileName, false);
}

void OpenCollectionFile(TShopDatabase& Database, const QString& FileName) {
    if (QFileInfo::exists(FileName)) {
        RefuseUnlessRegular(FileName);
        RefuseWhenInUse(FileName);
        if (!Writable(FileName)) {
            Fail(ReadOnlyCollectionText(FileName));
        }
        AttachExisting(Database, FileName, FileName);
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

void TNewCollectionFile::Publish() {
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
