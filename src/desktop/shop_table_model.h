#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <array>
#include <vector>

class TDbQuery;

// The grid's view of its data set (the shop database's shop query): the 13 shown columns of
// whatever rows the open query gives, read from the cursor a screenful at a time as the
// user scrolls, so a genre of tens of thousands of shops shows at once. The model never
// opens or closes the query; its owner does and then calls DataSetChanged.
class TShopTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct TColumn {
        const char* Field;
        const char* Title;  // null: the field name is shown
        bool Centred;
    };
    static constexpr int ColumnCount = 13;
    static const std::array<TColumn, ColumnCount>& Columns();
    // Rows read from the cursor per step.
    static constexpr int FetchRows = 256;

    explicit TShopTableModel(QObject* Parent = nullptr);

    // The data set; null detaches the grid from the database.
    void SetDataSet(TDbQuery* DataSet);
    TDbQuery* DataSet() const { return FDataSet; }
    // Re-reads the data set's state: its first rows when open, nothing when closed.
    void DataSetChanged();
    // The shops (by number) shown with a highlight: those the last update added.
    void SetMarkedShops(const QSet<qint32>& ShopIds);
    bool IsMarked(int Row) const;
    // The shops (by number) whose information page the last collection could not read,
    // shown in a colour of their own; it wins over the highlight of a new shop.
    void SetUnreadableShops(const QSet<qint32>& ShopIds);
    bool IsUnreadable(int Row) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;

  private:
    using TRow = std::array<QString, ColumnCount>;
    bool CursorHasRows() const;
    // Every shown row's colours and tooltips may have changed.
    void RowsRestyled();
    void ReadRows(std::vector<TRow>& Into, int Count);

    TDbQuery* FDataSet = nullptr;
    // Set while the data set is open and bound: the grid may read from the cursor.
    bool FBound = false;
    std::array<int, ColumnCount> FFieldIndexes{};
    std::vector<TRow> FRows;
    std::vector<qint32> FRowIds;  // the shop number of each row, beside FRows
    int FIdIndex = -1;
    QSet<qint32> FMarked;
    QSet<qint32> FUnreadable;
};
