#include "model/shop_grid_source.h"

#include "model/collection_state.h"
#include "model/db_utils.h"
#include "model/shop_grid_columns.h"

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
    // Only reading: cleaning up after the job is the job's connection's work.
    TDBUtils::Attach(Connection, FileName, false);
    Transaction.StartTransaction();
    // The version is marked in the transaction that fills an older collection's columns,
    // so a collection being brought up to date is read the old way until it is done.
    Keyed = TCollectionState::StoredFormatVersion(CountsQuery).value_or(0) >=
            TShopGridColumns::SinceFormatVersion;
}

void TShopGridSource::Close() {
    IdsQuery.Close();
    RowsQuery.Close();
    CountsQuery.Close();
    if (Transaction.Active()) Transaction.Commit();
    Connection.Close();
}
