#pragma once

#include <QtGlobal>
#include <functional>

#include "model/viewer_check_list.h"
#include "utility/csv_utility.h"

class TDbQuery;

// The rows of the shop table as every export writes them, whatever the file format: one
// row of 13 cells per shop, in shop-number order (the captions are
// TShopRepository::GetCsvHeader). Every cell is the column's text, a null column an empty
// cell, the flags unchanged; the URL cell is the shop's information address.
class TShopTableRows {
  public:
    // Calls Row with the cells of every shop, reading RecordCount shops per query so that
    // the table is never held whole. Whatever Row throws passes through; the query is closed
    // on every way out. Database errors pass through unchanged.
    // With StoredByRun, only the shops that the collection run of that number stored (see
    // collection_state.h); a negative number matches none. The check-list cell holds the
    // marks Marks says. The information addresses are built on the marketplace at Root, or
    // on the settings' and the command line's when it is empty. The shops found gone are left
    // out unless WithGone.
    static void ForEach(TDbQuery& Query, int RecordCount,
                        const std::function<void(const TCsvCells& Cells)>& Row,
                        qint32 StoredByRun = 0, TCheckMarks Marks = TCheckMarks::Stored,
                        const QString& Root = QString(), bool WithGone = false);
};
