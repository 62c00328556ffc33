#include "desktop/grid_copy.h"

#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>
#include <map>
#include <set>

#include "desktop/shop_table_model.h"

namespace {

QString CellText(QString Text) {
    for (QChar& c : Text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return Text;
}

}  // namespace

QString SelectionAsTsv(const TShopTableModel& Model, const QItemSelectionModel& Selection) {
    const QModelIndexList cells = Selection.selectedIndexes();
    if (cells.isEmpty()) return {};
    std::map<int, std::set<int>> selectedByRow;
    std::set<int> columns;
    for (const QModelIndex& cell : cells) {
        selectedByRow[cell.row()].insert(cell.column());
        columns.insert(cell.column());
    }
    QStringList lines;
    QStringList header;
    for (int column : columns)
        header << Model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    lines << header.join(QLatin1Char('\t'));
    for (const auto& [row, selected] : selectedByRow) {
        QStringList fields;
        for (int column : columns)
            fields << (selected.count(column) ? CellText(Model.Text(row, column)) : QString());
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
