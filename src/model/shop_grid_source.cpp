#include "model/shop_grid_source.h"

#include "model/db_utils.h"

TShopGridSource::TShopGridSource()
    : Transaction(&Connection),
      IdsQuery(&Connection, &Transaction),
      RowsQuery(&Connection, &Transaction),
      CountsQuery(&Connection, &Transaction) {
    Transaction.ReadOnly = true;
}

TShopGridSource::~TShopGridSource() {
    try {
        Close();
    } catch (...) {
        // Only read: nothing is lost.
    }
}

void TShopGridSource::Open(const QString& FileName) {
    Close();
    TDBUtils::Attach(Connection, FileName);
    Transaction.StartTransaction();
}

void TShopGridSource::Close() {
    IdsQuery.Close();
    RowsQuery.Close();
    CountsQuery.Close();
    if (Transaction.Active()) Transaction.Commit();
    Connection.Close();
}
