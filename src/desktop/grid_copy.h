#pragma once

#include <QString>

class QItemSelectionModel;
class TShopTableModel;

// The grid's selection as tab-separated text with a header line of the column titles, which
// a spreadsheet pastes cell by cell: whole rows when rows are selected, else the columns of
// the selected cells (a cell of those columns that is not selected stays empty). Tabs and
// line breaks inside a text become spaces. Empty when nothing is selected.
QString SelectionAsTsv(const TShopTableModel& Model, const QItemSelectionModel& Selection);
