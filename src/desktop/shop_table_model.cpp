#include "desktop/shop_table_model.h"

#include <QBrush>
#include <QColor>

#include "model/db_query.h"

const std::array<TShopTableModel::TColumn, TShopTableModel::ColumnCount>&
TShopTableModel::Columns() {
    static const std::array<TColumn, ColumnCount> columns = {{
        {"URL", nullptr, false},
        {"GENRE", "ジャンル", false},
        {"SHOP_NAME", "店舗名", false},
        {"COMPANY_NAME", "社名", false},
        {"POSTCODE", "郵便番号", false},
        {"ADDRESS", "住所", false},
        {"TEL", nullptr, false},
        {"FAX", nullptr, false},
        {"ADMINISTRATION_PERSON", "店舗運営責任者", false},
        {"SECURITY_PERSON", "店舗セキュリティ責任者", false},
        {"EMAIL", "店舗連絡先", false},
        {"SPAM", "特定電子メール", true},
        {"CHECKED", "チェックリスト", true},
    }};
    return columns;
}

TShopTableModel::TShopTableModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TShopTableModel::SetDataSet(TDbQuery* DataSet) {
    FDataSet = DataSet;
    DataSetChanged();
}

void TShopTableModel::DataSetChanged() {
    beginResetModel();
    FRows.clear();
    FRowIds.clear();
    FBound = FDataSet != nullptr && FDataSet->Active();
    if (FBound) {
        const QStringList names = FDataSet->FieldNames();
        FIdIndex = static_cast<int>(names.indexOf(QStringLiteral("ID")));
        for (int column = 0; column < ColumnCount; ++column) {
            const QString field = QLatin1String(Columns()[column].Field);
            FFieldIndexes[column] = -1;
            for (qsizetype index = 0; index < names.size(); ++index) {
                if (names[index].compare(field, Qt::CaseInsensitive) == 0) {
                    FFieldIndexes[column] = static_cast<int>(index);
                    break;
                }
            }
        }
        ReadRows(FRows, FetchRows);
    }
    endResetModel();
}

bool TShopTableModel::CursorHasRows() const {
    // The query may have been closed behind the grid's back (a commit closes the cursors of
    // its transaction); then there is nothing more to read.
    return FBound && FDataSet->Active() && !FDataSet->Eof();
}

void TShopTableModel::ReadRows(std::vector<TRow>& Into, int Count) {
    for (int read = 0; read < Count && CursorHasRows(); ++read) {
        TRow row;
        for (int column = 0; column < ColumnCount; ++column) {
            const int field = FFieldIndexes[column];
            if (field >= 0) row[column] = FDataSet->Fields(field).AsString();
        }
        Into.push_back(std::move(row));
        FRowIds.push_back(FIdIndex >= 0 ? FDataSet->Fields(FIdIndex).AsInteger() : 0);
        FDataSet->Next();
    }
}

int TShopTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TShopTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TShopTableModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size())) return {};
    if (Role == Qt::DisplayRole) return FRows[Index.row()][Index.column()];
    if (Role == Qt::TextAlignmentRole && Columns()[Index.column()].Centred) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    if (IsUnreadable(Index.row())) {
        if (Role == Qt::BackgroundRole) return QBrush(QColor(0xF8, 0xD0, 0xD0));
        if (Role == Qt::ToolTipRole)
            return QStringLiteral("情報ページを読み取れなかったショップ（社名などが空です）");
    } else if (IsMarked(Index.row())) {
        if (Role == Qt::BackgroundRole) return QBrush(QColor(0xFF, 0xF4, 0xC2));
        if (Role == Qt::ToolTipRole) return QStringLiteral("前回の更新で追加されたショップ");
    }
    return {};
}

void TShopTableModel::SetMarkedShops(const QSet<qint32>& ShopIds) {
    FMarked = ShopIds;
    RowsRestyled();
}

void TShopTableModel::SetUnreadableShops(const QSet<qint32>& ShopIds) {
    FUnreadable = ShopIds;
    RowsRestyled();
}

void TShopTableModel::RowsRestyled() {
    if (!FRows.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(FRows.size()) - 1, ColumnCount - 1));
    }
}

bool TShopTableModel::IsMarked(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FRowIds.size()) && FMarked.contains(FRowIds[Row]);
}

bool TShopTableModel::IsUnreadable(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FRowIds.size()) && FUnreadable.contains(FRowIds[Row]);
}

QVariant TShopTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount) {
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    }
    if (Role != Qt::DisplayRole) return {};
    const TColumn& column = Columns()[Section];
    return column.Title ? QString::fromUtf8(column.Title) : QString::fromLatin1(column.Field);
}

Qt::ItemFlags TShopTableModel::flags(const QModelIndex& Index) const {
    // Every column is read-only.
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TShopTableModel::canFetchMore(const QModelIndex& Parent) const {
    return !Parent.isValid() && CursorHasRows();
}

void TShopTableModel::fetchMore(const QModelIndex& Parent) {
    if (Parent.isValid()) return;
    std::vector<TRow> rows;
    ReadRows(rows, FetchRows);
    if (rows.empty()) return;
    const int first = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (TRow& row : rows) FRows.push_back(std::move(row));
    endInsertRows();
}
