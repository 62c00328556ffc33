#pragma once

#include <QString>

class QItemSelectionModel;
class TShopTableModel;

// The grid's selection as tab-separated text with a header line of the column titles, which
// a spreadsheet pastes cell by cell: whole rows when rows are selected, else the columns of
// the selected cells (a cell of those columns that is not selected stays empty). Tabs and
// line breaks inside a text become spaces. Empty when nothing is selected. The rows are read
// from the database a screenful at a time, in order, so a selection of every shop is copied
// without the grid holding them all. Rows, when given, receives the number of rows copied.
QString SelectionAsTsv(const TShopTableModel& Model, const QItemSelectionModel& Selection,
                       int* Rows = nullptr);
