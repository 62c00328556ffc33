#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <array>
#include <list>
#include <map>
#include <vector>

#include "model/shop_grid_query.h"

class TShopGridSource;

// The grid's view of the shop database. The engine picks and orders the shops
// (TShopGridQuery); the model reads their numbers from that cursor a screenful at a time as
// the user scrolls, and the columns of the screenfuls in sight by number, keeping a few
// screenfuls only. Scrolling through 100,000 shops therefore holds 100,000 numbers and a
// few hundred rows of text. The model owns no connection: its source is the grid's own
// reading connection (TShopGridSource), opened and closed by the window.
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
    // Shop numbers read from the cursor per step, and rows per screenful read by number.
    static constexpr int FetchRows = 256;
    // Screenfuls of text kept; the least recently shown goes first.
    static constexpr int CachedPages = 24;

    explicit TShopTableModel(QObject* Parent = nullptr);

    // The source; null detaches the grid from the database (and empties it).
    void SetSource(TShopGridSource* Source);
    TShopGridSource* Source() const { return FSource; }
    // Shows View, read afresh; a view that shows no shops empties the grid.
    void SetView(const TShopGridView& View);
    const TShopGridView& View() const { return FView; }
    // Reads the same view again (what has been committed since), with at least as many rows
    // as before, so the user's place in the grid stays.
    void Refresh();
    // Empties the grid and closes its cursor.
    void Clear();
    // Forgets the text read so far, so that the rows in sight are read again.
    void ReloadTexts();

    // The shop number of a row, or 0.
    qint32 ShopId(int Row) const;
    // The text of a cell, read from the database when it is not at hand ("" outside).
    QString Text(int Row, int Column) const;
    // Reads shop numbers until Row exists or the cursor ends; true when Row exists.
    bool FetchUpTo(int Row);
    // Reads every remaining shop number (numbers only: the texts stay where they are read).
    void FetchAll();
    // The row of a shop number among the rows read so far, or -1.
    int RowOf(qint32 ShopId) const;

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
    // Appends up to Count numbers from the cursor to FIds.
    int ReadIds(int Count);
    void Reopen(int MinimumRows);
    const TRow* RowAt(int Row) const;
    void LoadPage(int Page) const;

    TShopGridSource* FSource = nullptr;
    TShopGridView FView;
    // Set while the numbers' cursor is open for this model.
    bool FBound = false;
    std::vector<qint32> FIds;
    mutable std::map<int, std::vector<TRow>> FPages;
    mutable std::list<int> FPageUse;  // most recently used first
    QSet<qint32> FMarked;
    QSet<qint32> FUnreadable;
};
