#include "model/shop_repository.h"

#include <stdexcept>

#include "model/db_query.h"
#include "model/db_utils.h"

namespace {

QString Text(const TDbQuery& Query, const char* Name) {
    return Query.FieldByName(QString::fromLatin1(Name)).AsString();
}

}  // namespace

qint32 TShopRepository::AddInfo(TDbQuery& Query, const QString& Url, const QString& Genre,
                                const QString& ShopName) {
    Query.SetSQL(
        QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL) values (next value for "
                       "SEQ_SHOP_ID,:URL,:GENRE,:SHOP_NAME,:SHOP_URL) returning ID"));
    Query.ParamByName(QStringLiteral("URL")).SetAsString(Url);
    Query.ParamByName(QStringLiteral("GENRE")).SetAsString(Genre);
    Query.ParamByName(QStringLiteral("SHOP_NAME")).SetAsString(ShopName);
    Query.ParamByName(QStringLiteral("SHOP_URL")).SetAsString(TShop::ParseShopUrl(Url));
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
    SetDetail(Query, Shop.FID, Shop.FCompanyName, Shop.FPostCode, Shop.FAddress, Shop.FTel,
              Shop.FFax, Shop.FAadministrationPerson, Shop.FSecurityPerson, Shop.FEmail,
              Shop.FSpam);
}

void TShopRepository::SetDetail(TDbQuery& Query, qint32 ID, const QString& CompanyName,
                                const QString& PostCode, const QString& Address, const QString& Tel,
                                const QString& Fax, const QString& AadministrationPerson,
                                const QString& SecurityPerson, const QString& Email, bool Spam) {
    // The detail columns are text blobs (see the schema); each text goes in as a VARCHAR of
    // its column's declared length, so the same texts are accepted and refused as by a
    // VARCHAR column, with the same message.
    Query.SetSQL(QStringLiteral(
        "update SHOPS set COMPANY_NAME=cast(:COMPANY_NAME as VARCHAR(3000)), "
        "POSTCODE=cast(:POSTCODE as VARCHAR(1500)), ADDRESS=cast(:ADDRESS as VARCHAR(2500)), "
        "TEL=cast(:TEL as VARCHAR(2500)), FAX=cast(:FAX as VARCHAR(1500)), "
        "ADMINISTRATION_PERSON=cast(:ADMINISTRATION_PERSON as VARCHAR(3500)), "
        "SECURITY_PERSON=cast(:SECURITY_PERSON as VARCHAR(3000)), "
        "EMAIL=cast(:EMAIL as VARCHAR(3000)), SPAM=:SPAM where ID=:ID"));
    Query.ParamByName(QStringLiteral("COMPANY_NAME")).SetAsString(CompanyName);
    Query.ParamByName(QStringLiteral("POSTCODE")).SetAsString(PostCode);
    Query.ParamByName(QStringLiteral("ADDRESS")).SetAsString(Address);
    Query.ParamByName(QStringLiteral("TEL")).SetAsString(Tel);
    Query.ParamByName(QStringLiteral("FAX")).SetAsString(Fax);
    Query.ParamByName(QStringLiteral("ADMINISTRATION_PERSON")).SetAsString(AadministrationPerson);
    Query.ParamByName(QStringLiteral("SECURITY_PERSON")).SetAsString(SecurityPerson);
    Query.ParamByName(QStringLiteral("EMAIL")).SetAsString(Email);
    Query.ParamByName(QStringLiteral("SPAM")).SetAsString(TDBUtils::Bool2Str(Spam));
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
    Query.ExecSQL();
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
