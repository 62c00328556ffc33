#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "model/shop_grid_columns.h"
#include "model/viewer_check_list.h"

class TDbQuery;

// What the desktop grid shows: the shops of one genre or of all, narrowed by a filter text
// and three toggles, in the order of one column. The engine narrows and sorts (WHERE and
// ORDER BY), so the grid holds no more than the numbers of the shops it shows.
struct TShopGridView {
    bool AllShops = false;
    QString Genre;      // the genre shown when not AllShops
    QString SortField;  // one of TShopGridQuery::Fields(); empty: the order of storing
    bool Descending = false;
    QString FilterText;        // contained in any shown column, full- and half-width alike
    bool OnlyChecked = false;  // on the check list
    bool OnlyNew = false;      // added by NewShopsRun
    bool OnlyWithoutDetails = false;
    qint32 NewShopsRun = 0;  // the run whose shops count as new (the last update); 0: none
    // The marks shown, filtered and counted: a viewer of a server collection has its own.
    TCheckMarks Marks = TCheckMarks::Stored;

    bool ShowsShops() const { return AllShops || !Genre.isEmpty(); }
    bool operator==(const TShopGridView&) const = default;
};

struct TShopGridCounts {
    int Shops = 0;
    int Checked = 0;
    int New = 0;
    int WithoutDetails = 0;
    bool operator==(const TShopGridCounts&) const = default;
};

class TShopGridQuery {
  public:
    // The shown columns of SHOPS, left to right.
    static const QStringList& Fields();
    // Opens Query on the numbers (ID) of the view's shops, in the view's order. Texts
    // compare in ICU's root order (in which kana of either script and width sort together)
    // on their start, blanks last, ties in the order of storing. Keyed: the shops keep the
    // grid's sort keys and search texts (shop_grid_columns.h), which the engine sorts and
    // searches without collating; without them it collates every text on each sort.
    static void OpenIds(TDbQuery& Query, const TShopGridView& View, bool Keyed);
    // Opens Query on ID and the shown columns of the given shops, in no particular order;
    // CHECKED holds the marks Marks says.
    static void OpenRows(TDbQuery& Query, const std::vector<qint32>& Ids,
                         TCheckMarks Marks = TCheckMarks::Stored);
    // The counts of the view's shops.
    static TShopGridCounts Counts(TDbQuery& Query, const TShopGridView& View, bool Keyed);
    // The same counts over every stored shop: only NewShopsRun and Marks of View are used.
    static TShopGridCounts TotalCounts(TDbQuery& Query, const TShopGridView& View);
    // The numbers of the view's shops whose name, company or address holds Text (in any of
    // its forms), in no particular order.
    static std::vector<qint32> MatchingIds(TDbQuery& Query, const TShopGridView& View,
                                           const QString& Text, bool Keyed);
    // The number of stored shops, quickly (for noticing new ones).
    static int StoredShops(TDbQuery& Query);
    // The forms of a filter text the columns are searched for: as typed, half-width,
    // compatibility-normalised (half-width kana become full-width) and full-width Latin.
    static QStringList FilterForms(const QString& Text);

    static constexpr int SortKeyChars = TShopGridColumns::KeyTextChars;
    // A longer filter text is cut to this length.
    static constexpr int MaxFilterChars = 200;
};
