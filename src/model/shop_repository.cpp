#include "model/shop_repository.h"

#include <stdexcept>

#include "database/db_query.h"
#include "model/db_utils.h"
#include "model/marketplace_roots.h"
#include "model/shop_detail_columns.h"
#include "model/shop_grid_columns.h"

namespace {

QString Text(const TDbQuery& Query, const char* Name) {
    return Query.FieldByName(QString::fromLatin1(Name)).AsString();
}

}  // namespace

qint32 TShopRepository::AddInfo(TDbQuery& Query, const QString& Url, const QString& Genre,
                                const QString& ShopName) {
    static const QString Sql = QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL") +
                               TShopGridColumns::ListedInsertColumns() +
                               QStringLiteral(") values (next value for SEQ_SHOP_ID,:URL,:GENRE,"
                                              ":SHOP_NAME,:SHOP_URL") +
                               TShopGridColumns::ListedInsertValues() +
                               QStringLiteral(") returning ID");
    Query.SetSQL(Sql);
    TShopGridColumns::BindListed(Query, Url, Genre, ShopName);
    Query.ParamByName(QStringLiteral("URL")).SetAsString(Url);
    Query.ParamByName(QStringLiteral("GENRE")).SetAsString(Genre);
    Query.ParamByName(QStringLiteral("SHOP_NAME")).SetAsString(ShopName);
    Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(ProcessRoots().Root, Url));
    Query.Open();
    const qint32 ID = Query.Fields(0).AsInteger();
    Query.Close();
    return ID;
}

qint32 TShopRepository::Count(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select count(*) as CNT from SHOPS ROWS 1"));
    Query.Open();
    const qint32 Result = Query.FieldByName(QStringLiteral("CNT")).AsInteger();
    Query.Close();
    return Result;
}

TShop TShopRepository::FindById(TDbQuery& Query, qint32 ID) {
    Query.SetSQL(QStringLiteral("select * from SHOPS where ID=:ID ROWS 1"));
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
    Query.Open();
    try {
        if (Query.Eof()) throw std::runtime_error("該当する店舗情報が見つかりません。");
        TShop Shop = LoadFromQuery(Query);
        Query.Close();
        return Shop;
    } catch (...) {
        Query.Close();
        throw;
    }
}

TShop TShopRepository::LoadFromQuery(TDbQuery& Query) {
    // SHOP_URL is not read: the code is derived from URL again, so it follows the
    // configured root rather than whatever was stored.
    return TShop::Create(Text(Query, "URL"), Text(Query, "GENRE"), Text(Query, "SHOP_NAME"),
                         Text(Query, "COMPANY_NAME"), Text(Query, "POSTCODE"),
                         Text(Query, "ADDRESS"), Text(Query, "TEL"), Text(Query, "FAX"),
                         Text(Query, "ADMINISTRATION_PERSON"), Text(Query, "SECURITY_PERSON"),
                         Text(Query, "EMAIL"), TDBUtils::Str2Bool(Text(Query, "SPAM")),
                         TDBUtils::Str2Bool(Text(Query, "CHECKED")),
                         Query.FieldByName(QStringLiteral("ID")).AsInteger());
}

void TShopRepository::SaveCheckList(TDbQuery& Query, const QStringList& CheckList) {
    Query.SetSQL(QStringLiteral("delete from CHECK_LIST"));
    Query.ExecSQL();
    Query.SetSQL(QStringLiteral("insert into CHECK_LIST(SHOP_URL) values(:SHOP_URL)"));
    for (const QString& Entry : CheckList) {
        if (Entry.isEmpty()) continue;
        Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(Entry);
        Query.ExecSQL();
    }
    Query.Close();
}

QStringList TShopRepository::GetCheckList(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select SHOP_URL from CHECK_LIST order by SHOP_URL"));
    Query.Open();
    QStringList Result;
    for (; !Query.Eof(); Query.Next())
        Result.append(Query.FieldByName(QStringLiteral("SHOP_URL")).AsString());
    Query.Close();
    return Result;
}

void TShopRepository::SetDetail(TDbQuery& Query, const TShop& Shop) {
    // The detail columns are text blobs (see model/shop_detail_columns.h); each text goes in
    // as a VARCHAR of its column's declared length, so the same texts are accepted and
    // refused as by a VARCHAR column, with the same message.
    static const QString Sql = [] {
        QStringList assignments;
        for (const TShopDetailColumn& column : ShopDetailColumns) {
            assignments << QStringLiteral("%1=cast(:%1 as VARCHAR(%2))")
                               .arg(QLatin1String(column.Name))
                               .arg(column.MaxChars);
        }
        return QStringLiteral("update SHOPS set ") + assignments.join(QStringLiteral(", ")) +
               QStringLiteral(", SPAM=:SPAM") + TShopGridColumns::DetailAssignments() +
               QStringLiteral(" where ID=:ID");
    }();
    Query.SetSQL(Sql);
    for (const TShopDetailColumn& column : ShopDetailColumns)
        Query.ParamByName(QLatin1String(column.Name)).SetAsString(Shop.*column.Field);
    Query.ParamByName(QStringLiteral("SPAM")).SetAsString(TDBUtils::Bool2Str(Shop.FSpam));
    TShopGridColumns::BindDetails(Query, Shop);
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(Shop.FID);
    Query.ExecSQL();
}

void TShopRepository::SetDetail(TDbQuery& Query, qint32 ID, const QString& CompanyName,
                                const QString& PostCode, const QString& Address, const QString& Tel,
                                const QString& Fax, const QString& AadministrationPerson,
                                const QString& SecurityPerson, const QString& Email, bool Spam) {
    TShop shop;
    shop.FID = ID;
    shop.SetDetail(CompanyName, PostCode, Address, Tel, Fax, AadministrationPerson, SecurityPerson,
                   Email, Spam);
    SetDetail(Query, shop);
}

void TShopRepository::UpdateChecked(TDbQuery& Query) {
    // Only the marked shops are unmarked: rewriting every row would leave a new version of
    // each shop for the next reader to clean up.
    Query.SetSQL(QStringLiteral("update SHOPS set CHECKED='' where CHECKED<>''"));
    Query.ExecSQL();
    // The engine compares texts as if the shorter were padded with blanks, so "alpha " would
    // equal "alpha"; the lengths, which count trailing blanks, make the comparison exact. The
    // equality stays first so that the index on CHECK_LIST still finds the candidates.
    Query.SetSQL(
        QStringLiteral("update SHOPS set CHECKED='○' where exists (select * from CHECK_LIST where "
                       "SHOPS.SHOP_URL=CHECK_LIST.SHOP_URL and "
                       "char_length(SHOPS.SHOP_URL)=char_length(CHECK_LIST.SHOP_URL))"));
    Query.ExecSQL();
}

qint32 FindNextId(TDbQuery& Query, qint32 ID) {
    Query.SetSQL(QStringLiteral("select MIN(ID) as MIN_ID from SHOPS where ID>:ID ROWS 1"));
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
    Query.Open();
    const qint32 Result = Query.Eof() ? 0 : Query.FieldByName(QStringLiteral("MIN_ID")).AsInteger();
    Query.Close();
    return Result;
}
