#include "model/collection_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "model/database_error.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "utility/app_options.h"
#include "utility/temp_file.h"

namespace {

[[noreturn]] void Fail(const QString& Message) {
    throw ECollectionFileError(Message.toStdString());
}

QString NotACollection(const QString& FileName) {
    return QStringLiteral("%1 はこのプログラムの収集ファイルではありません。").arg(FileName);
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

}  // namespace

bool CollectionFileInUse(const QString& FileName) {
    const int descriptor = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool locked = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);  // also lets go of the lock, if it was granted
    return locked;
}

TCollectionProbe ProbeCollectionFile(const QString& FileName) {
    TCollectionProbe probe;
    if (!QFileInfo::exists(FileName)) return probe;
    probe.Exists = true;
    RefuseWhenInUse(FileName);
    if (!QFileInfo(FileName).isFile()) Fail(NotACollection(FileName));
    const std::shared_ptr<ITempFile> copy = CreateTempFile(QStringLiteral("fdb"));
    QFile::remove(copy->GetFileName());
    if (!QFile::copy(FileName, copy->GetFileName())) {
        Fail(QStringLiteral("%1 を読めません。").arg(FileName));
    }
    TShopDatabase database;
    // The copy is thrown away: cleaning up old record versions in it would be wasted.
    AttachExisting(database, copy->GetFileName(), FileName, false);
    probe.Counts = TCollectionState::Counts(database.WorkQuery);
    probe.LastRun = TCollectionState::LastRun(database.WorkQuery);
    database.Connection.Close();
    return probe;
}

void OpenCollectionFile(TShopDatabase& Database, const QString& FileName) {
    if (QFileInfo::exists(FileName)) {
        RefuseWhenInUse(FileName);
        AttachExisting(Database, FileName, FileName);
        return;
    }
    try {
        Attach(Database, FileName, true);
        TDBUtils::CreateTables(Database.WorkTransaction, Database.WorkQuery);
    } catch (const EDatabaseError& error) {
        try {
            Database.Connection.Close();
        } catch (const EDatabaseError&) {
        }
        QFile::remove(FileName);
        Fail(QStringLiteral("%1 を作成できません。\n%2")
                 .arg(FileName, QString::fromUtf8(error.what())));
    }
}
