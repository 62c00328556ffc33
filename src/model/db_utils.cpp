#include "model/db_utils.h"

#include <QFile>
#include <QFileInfo>

#include "database/database_address.h"
#include "database/database_error.h"
#include "database/server_login.h"
#include "model/collection_state.h"
#include "model/refresh_state.h"
#include "model/shop_grid_columns.h"
#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"
#include "utility/app_options.h"

namespace {

const QString Circle = QStringLiteral("○");

void ExecLines(TDbQuery& Query, std::initializer_list<const char*> Lines) {
    Query.ClearSQL();
    for (const char* Line : Lines) Query.AddSQL(QString::fromUtf8(Line));
    Query.ExecSQL();
}

void ExecText(TDbQuery& Query, const char* Text) {
    Query.SetSQL(QString::fromUtf8(Text));
    Query.ExecSQL();
}

void OpenFile(TDbConnection& Connection, const QString& FileName, bool Create,
              bool GarbageCollect = true) {
    Connection.DriverName = QStringLiteral("FB");
    Connection.Params.clear();
    if (Create) Connection.Params << QStringLiteral("CreateDatabase=Yes");
    if (!GarbageCollect) Connection.Params << QStringLiteral("GarbageCollect=No");
    Connection.Params << QStringLiteral("Database=") + FileName << TDBUtils::LoginParams(FileName)
                      << QStringLiteral("CharacterSet=UNICODE_FSS");
    Connection.Open();
}

}  // namespace

QStringList TDBUtils::LoginParams(const QString& FileName) {
    if (!IsServerAddress(FileName)) {
        return {QStringLiteral("User_Name=sysdba"),
                QStringLiteral("Password=") + AppOptions().DatabasePassword};
    }
    const std::optional<TServerLogin> login = ServerLogin();
    if (!login) throw EDatabaseError("No user name and password given for the server");
    return {QStringLiteral("User_Name=") + login->User,
            QStringLiteral("Password=") + login->Password};
}

void TDBUtils::Connect(TDbConnection& Connection, const QString& FileName) {
    // The temporary-file helper leaves an empty file under the unique name; the database
    // has to be created in its place.
    QFile Existing(FileName);
    if (Existing.exists() && !Existing.remove())
        throw EInOutError(Existing.errorString().toStdString());
    OpenFile(Connection, FileName, true);
}

void TDBUtils::Attach(TDbConnection& Connection, const QString& FileName, bool GarbageCollect) {
    OpenFile(Connection, FileName, false, GarbageCollect);
}

void TDBUtils::CreateTables(TDbTransaction& Transaction, TDbQuery& Query) {
    EnsureTransaction(Transaction);
    // The eight company-detail texts are text blobs rather than VARCHARs of their declared
    // lengths. As VARCHARs they made the row about 65 KB wide, and the engine handles every
    // row at its declared width (zeroing, compressing and copying it on each store, read and
    // new version), so one shop cost several times what its few hundred bytes of text need.
    // Blobs keep the row at about 4 KB and hold any text whole; the declared lengths are kept
    // by the writer (TShopRepository::SetDetail), which passes each text as a VARCHAR of its
    // column's length.
    // The grid's sort keys and search texts follow (model/shop_grid_columns.h).
    ExecLines(Query, {"CREATE TABLE SHOPS (", "  id INTEGER NOT NULL,", "  url VARCHAR(100),",
                      "  genre VARCHAR(100),", "  shop_name VARCHAR(1000), ",
                      "  company_name BLOB SUB_TYPE TEXT, ", "  postcode BLOB SUB_TYPE TEXT,  ",
                      "  address BLOB SUB_TYPE TEXT,  ", "  tel BLOB SUB_TYPE TEXT, ",
                      "  fax BLOB SUB_TYPE TEXT, ", "  administration_person BLOB SUB_TYPE TEXT, ",
                      "  security_person BLOB SUB_TYPE TEXT, ", "  email BLOB SUB_TYPE TEXT, ",
                      "  spam VARCHAR(1) DEFAULT '', ", "  shop_url VARCHAR(100), ",
                      "  checked VARCHAR(1) DEFAULT '', ", "PRIMARY KEY (id)", ");"});
    TShopGridColumns::AddColumns(Query);
    ExecText(Query, "create index SHOPS_SHOP_URL on SHOPS(SHOP_URL)");
    ExecLines(Query, {"create table GENRE_URLS (", "  ID integer not null,",
                      "  GENRE varchar(100),", "  URL varchar(1000),", "  PRIMARY KEY (id)", ");"});
    ExecLines(Query, {"create table CHECK_LIST (", "  shop_url VARCHAR(100) ", ");"});
    ExecText(Query, "create index CHECK_LIST_SHOP_URL on CHECK_LIST(SHOP_URL)");
    ExecLines(Query, {"create sequence GENRE_URL_ID;"});
    ExecText(Query, "create sequence SEQ_SHOP_ID");
    // The listing step looks up every page's addresses in URL before inserting; without an
    // index each lookup reads the whole table, and storing N shops costs N squared.
    ExecText(Query, "create index SHOPS_URL on SHOPS(URL)");
    // Beside the shop tables: what the collection has done so far, for resume and update.
    TCollectionState::CreateTables(Query);
    Query.Close();
    Transaction.Commit();
    TRefreshState::AddTables(Transaction, Query);
    EnsureTransaction(Transaction);
    TCollectionState::MarkFile(Query);
    Query.Close();
    Transaction.Commit();
}

QString TDBUtils::Bool2Str(bool B) { return B ? Circle : QString(); }

bool TDBUtils::Str2Bool(const QString& S) { return S == Circle; }

qint32 TDBUtils::ScalarInteger(TDbQuery& Query) {
    Query.Open();
    const qint32 result = Query.Eof() ? 0 : Query.Fields(0).AsInteger();
    Query.Close();
    return result;
}

void TDBUtils::EnsureTransaction(TDbTransaction& Transaction) {
    if (!Transaction.Active()) Transaction.StartTransaction();
}
