#include "desktop/grid_column_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "desktop/shop_table_model.h"

namespace {

// Columns whose text says the shop's company details have arrived.
constexpr int DetailColumns[] = {3, 5, 6};
// Room around a cell's text (the grid's margins and the focus frame).
constexpr int CellPadding = 12;

}  // namespace

TGridColumnFit::TGridColumnFit(QTableView* Grid, TShopTableModel* Model)
    : QObject(Grid), FGrid(Grid), FGridObject(Grid), FViewport(Grid->viewport()), FModel(Model) {
    QHeaderView* header = FGrid->horizontalHeader();
    header->setStretchLastSection(false);
    FGrid->viewport()->installEventFilter(this);
    // A width the user drags is the stretch column's own from then on.
    connect(header, &QHeaderView::sectionResized, this, [this](int Column, int, int Width) {
        if (FStretching) return;
        FUserSized = true;
        if (Column == StretchColumn()) FStretchBase = Width;
    });
}

int TGridColumnFit::StretchColumn() {
    const auto& columns = TShopTableModel::Columns();
    int last = 0;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        if (!columns[column].Centred) last = column;
    }
    return last;
}

int TGridColumnFit::SampleWidth(int Column, const QList<int>& Rows) const {
    const QFontMetrics metrics = FGrid->fontMetrics();
    int widest = 0;
    for (int row : Rows) {
        widest = std::max(widest, metrics.horizontalAdvance(FModel->Text(row, Column)));
    }
    return widest + CellPadding;
}

bool TGridColumnFit::Fit() {
    const int rows = FModel->rowCount();
    // The rows read so far, spread evenly: the first screenfuls and beyond, never every shop.
    QList<int> sample;
    const int step = std::max(1, rows / SampleRows);
    for (int row = 0; row < rows && sample.size() < SampleRows; row += step) sample << row;
    bool details = false;
    for (int row : sample) {
        for (int column : DetailColumns) details = details || !FModel->Text(row, column).isEmpty();
    }
    QHeaderView* header = FGrid->horizontalHeader();
    const auto& columns = TShopTableModel::Columns();
    FStretching = true;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        // The header's own size hint is the whole title: a title is never cut.
        const int title = header->sectionSizeHint(column);
        const int content =
            columns[column].Centred ? 0 : std::clamp(SampleWidth(column, sample), MinWidth, MaxWidth);
        FGrid->setColumnWidth(column, std::max(content, title));
    }
    FStretching = false;
    FStretchBase = FGrid->columnWidth(StretchColumn());
    FUserSized = false;
    Stretch();
    return details;
}

void TGridColumnFit::KeepTitlesWhole() {
    QHeaderView* header = FGrid->horizontalHeader();
    FStretching = true;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        const int title = header->sectionSizeHint(column);
        if (FGrid->columnWidth(column) < title) FGrid->setColumnWidth(column, title);
    }
    FStretching = false;
}

void TGridColumnFit::TakeWidths() {
    // A saved state brings its own last-section stretch along.
    FGrid->horizontalHeader()->setStretchLastSection(false);
    FStretchBase = std::min(FGrid->columnWidth(StretchColumn()), MaxWidth);
    FUserSized = false;
    Stretch();
}

void TGridColumnFit::Stretch() {
    if (FStretchBase <= 0) return;
    QHeaderView* header = FGrid->horizontalHeader();
    const int stretch = StretchColumn();
    int others = 0;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        if (column != stretch && !header->isSectionHidden(column)) others += header->sectionSize(column);
    }
    const int room = FGrid->viewport()->width() - others;
    FStretching = true;
    FGrid->setColumnWidth(stretch, std::max(FStretchBase, room));
    FStretching = false;
}

bool TGridColumnFit::eventFilter(QObject* Watched, QEvent* Event) {
    // Asked of the grid as an object: a grid being destroyed is no table, and is left alone.
    if (Watched == FViewport && Event->type() == QEvent::Resize &&
        qobject_cast<QTableView*>(FGridObject))
        Stretch();
    return QObject::eventFilter(Watched, Event);
}
