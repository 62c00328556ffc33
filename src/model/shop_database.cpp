#include "model/shop_database.h"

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
