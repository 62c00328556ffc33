#include "model/shop_database.h"

#include "model/collection_state.h"
#include "model/collector_lock.h"
#include "database/database_error.h"
#include "model/db_utils.h"
#include "model/schema_image.h"

TShopDatabase* ShopDatabase = nullptr;

TShopDatabase::TShopDatabase()
    : WorkTransaction(&Connection),
      WorkQuery(&Connection),
      GenreShopsQuery(&Connection, &WorkTransaction) {
    Connection.DriverName = QStringLiteral("FB");
    Connection.Transaction = &WorkTransaction;
    GenreShopsQuery.SetSQL(QStringLiteral("select * from SHOPS where genre=:GENRE"));
}

TShopDatabase::~TShopDatabase() {
    try {
        Connection.Close();
    } catch (...) {
        // The database file is thrown away after this; a failure here changes nothing.
    }
}

void TShopDatabase::CreateNew(const QString& FileName) {
    if (SchemaImage::WriteTo(FileName)) {
        try {
            TDBUtils::Attach(Connection, FileName);
            TDBUtils::EnsureTransaction(WorkTransaction);
            // An image of another format, or one the engine reads differently, is not used.
            const bool usable =
                TCollectionState::StoredFormatVersion(WorkQuery) == TCollectionState::FormatVersion;
            WorkTransaction.Commit();
            if (usable) return;
        } catch (const EDatabaseError&) {
            // Created below instead.
        }
        try {
            Connection.Close();
        } catch (const EDatabaseError&) {
            // The file is replaced below all the same.
        }
    }
    TDBUtils::Connect(Connection, FileName);
    TDBUtils::CreateTables(WorkTransaction, WorkQuery);
}
