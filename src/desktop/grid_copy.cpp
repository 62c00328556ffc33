/*
 * Turns the grid's selection into tab-separated text under a line of column titles. The
 * selection's ranges are folded into one column mask per row, and the marked rows are then written
 * from top to bottom, whatever order the ranges came in.
 */
#include "desktop/grid_copy.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "desktop/shop_table_model.h"

namespace {

// A tab or line break inside a cell would start a new field or row, so each becomes a space.
QString CellText(QString Text) {
    for (QChar& c : Text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return Text;
}

}  // namespace

QString SelectionAsTsv(const TShopTableModel& Model, const QItemSelectionModel& Selection,
                       int* Rows) {
    if (Rows) *Rows = 0;
    // By ranges, not cell by cell: every shop selected is a range or a few.
    const QItemSelection ranges = Selection.selection();
    if (ranges.isEmpty()) return {};
    int lastRow = -1;
    // Column indexes must stay below 32, the width of the mask.
    std::uint32_t allColumns = 0;
    for (const QItemSelectionRange& range : ranges) {
        lastRow = std::max(lastRow, range.bottom());
        for (int column = range.left(); column <= range.right(); ++column) allColumns |= 1u << column;
    }
    // The columns selected in each row, one bit a column.
    std::vector<std::uint32_t> selected(static_cast<std::size_t>(lastRow) + 1, 0);
    // Ranges can share a row, so their masks are combined: columns 1 to 2 give 6, and column 4
    // adds 16, making 22.
    for (const QItemSelectionRange& range : ranges) {
        std::uint32_t mask = 0;
        for (int column = range.left(); column <= range.right(); ++column) mask |= 1u << column;
        for (int row = range.top(); row <= range.bottom(); ++row) selected[row] |= mask;
    }
    std::vector<int> columns;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        if (allColumns & (1u << column)) columns.push_back(column);
    }
    QStringList header;
    for (int column : columns)
        header << Model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QString text = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    int copied = 0;
    for (int row = 0; row <= lastRow; ++row) {
        if (selected[row] == 0) continue;
        ++copied;
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (index > 0) text += QLatin1Char('\t');
            // An unselected cell keeps its tab but stays empty, so later fields remain under their
            // titles.
            if (selected[row] & (1u << columns[index])) text += CellText(Model.Text(row, columns[index]));
        }
        text += QLatin1Char('\n');
    }
    if (Rows) *Rows = copied;
    return text;
}
