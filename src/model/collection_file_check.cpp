#include "model/collection_file_check.h"

#include <QFileInfo>
#include <QStringList>
#include <optional>

#include "database/database_error.h"
#include "database/database_file_check.h"
#include "database/database_validation.h"
#include "model/collection_file.h"
#include "model/db_utils.h"
#include "model/shop_database.h"

namespace {

[[noreturn]] void Fail(const QString& Message) {
    throw ECollectionFileError(Message.toStdString());
}

// What the validation found, in the engine's kinds: "データページ 1 件、索引ページ 2 件".
QString FoundText(const TDatabaseValidation& Found) {
    const std::pair<int, const char16_t*> kinds[] = {
        {Found.PageErrors, u"ページ"},
        {Found.RecordErrors, u"レコード"},
        {Found.DataPageErrors, u"データページ"},
        {Found.IndexPageErrors, u"索引ページ"},
        {Found.PointerPageErrors, u"ポインターページ"},
        {Found.BlobPageErrors, u"長いテキストのページ"},
        {Found.TransactionPageErrors, u"トランザクションページ"},
    };
    QStringList parts;
    for (const auto& [count, name] : kinds) {
        if (count > 0) parts << QStringLiteral("%1 %2 件").arg(QString::fromUtf16(name)).arg(count);
    }
    return parts.join(QStringLiteral("、"));
}

[[noreturn]] void FailCutShort(const QString& Shown, qint64 Size, qint64 Least) {
    Fail(QStringLiteral("%1 は途中で切れています（%2 バイトしかありません。少なくとも %3 "
                        "バイトあるはずです）。途中までのコピーなど、壊れたファイルは使えません。"
                        "このファイルはそのままにしてあります。元のファイルからもう一度コピーするか、"
                        "バックアップから戻してください。")
             .arg(Shown)
             .arg(Size)
             .arg(Least));
}

[[noreturn]] void FailDamaged(const QString& Shown, const QString& What) {
    Fail(QStringLiteral("%1 は壊れています。%2壊れたファイルには書き込みません。このファイルは"
                        "そのままにしてあります。バックアップから戻してください。")
             .arg(Shown, What));
}

}  // namespace

void RefuseWhenCutShortOrDamaged(const QString& Copy, const QString& Shown, bool Validate) {
    const std::optional<qint64> least = DatabaseFileLeastSize(Copy);
    if (!least) return;
    const qint64 size = QFileInfo(Copy).size();
    const bool short_ = size < *least;
    // A file shorter than its page inventory is either a copy that stopped or a full disk's
    // unfinished growth step. Only the engine's validation tells them apart, so it runs for
    // every short file, whatever is asked of it.
    if (!short_ && !Validate) return;
    TDatabaseValidation found;
    try {
        found = ValidateDatabaseFile(Copy, QStringLiteral("SYSDBA"));
    } catch (const EDatabaseError& error) {
        // A page in use lies past the end, or a reference leads nowhere: the engine could not
        // read what it had to.
        if (short_) FailCutShort(Shown, size, *least);
        // Another engine version's file: the attachment that follows says so.
        if (QString::fromUtf8(error.what()).contains(QLatin1String("on-disk structure"))) return;
        FailDamaged(Shown, QStringLiteral("データベースエンジンの検査が途中で止まりました。\n") +
                               QString::fromUtf8(error.what()).replace(Copy, Shown) +
                               QLatin1Char('\n'));
    }
    if (short_) {
        // The validation walked every page something refers to, so what is missing was never
        // written: the growth step a full disk stopped. Its table pages may have reached the
        // disk while the pointer page that was to list them did not; the engine leaves such
        // pages unused, and the validation counts each as a pointer page error.
        found.PointerPageErrors = 0;
        if (found.Total() == 0) return;
        FailCutShort(Shown, size, *least);
    }
    if (found.Total() == 0) return;
    FailDamaged(Shown, QStringLiteral("データベースエンジンの検査で誤りが見つかりました（%1）。")
                           .arg(FoundText(found)));
}

namespace {

// The shops whose address does not lead back to them through the index of addresses; nothing
// for a file without that index (another shape, left to the checks of its marker and tables).
int ShopsLostToTheirIndex(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral(
        "select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'SHOPS_URL' and "
        "RDB$RELATION_NAME = 'SHOPS'"));
    if (TDBUtils::ScalarInteger(Query) == 0) return 0;
    // Each row is read as it is stored and looked up again through the index alone.
    Query.SetSQL(QStringLiteral(
        "select count(*) from SHOPS S where S.URL is not null and not exists "
        "(select 1 from SHOPS T where T.URL = S.URL plan (T index (SHOPS_URL)))"));
    return TDBUtils::ScalarInteger(Query);
}

}  // namespace

void RefuseWhenAddressesLeaveTheirIndex(TShopDatabase& Database, const QString& Shown) {
    int lost = 0;
    try {
        lost = ShopsLostToTheirIndex(Database.WorkQuery);
        if (Database.WorkTransaction.Active()) Database.WorkTransaction.Commit();
    } catch (const EDatabaseError& error) {
        Database.Connection.Close();
        FailDamaged(Shown, QString::fromUtf8(error.what()) + QLatin1Char('\n'));
    }
    if (lost == 0) return;
    Database.Connection.Close();
    FailDamaged(Shown, QStringLiteral("ショップ %1 件のアドレスが索引と一致しません（ファイルの中で値が"
                                      "変わっています）。")
                           .arg(lost));
}
