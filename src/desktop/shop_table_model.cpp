/*
 * Serves a read-only grid from two queries of one source. IdsQuery stays open as a cursor and
 * feeds shop numbers into FIds, which fixes the row order; RowsQuery fetches text in blocks of
 * FetchRows when a cell is asked for. A display request runs from data through Text and RowAt to
 * LoadPage if the block is not cached. Cached blocks are keyed by row position, so whatever
 * empties FIds must empty FPages and FPageUse with it.
 */
#include "desktop/shop_table_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <unordered_map>

#include "database/database_error.h"
#include "model/shop_grid_source.h"

// The order here is a contract with the row query: LoadPage fills column n from field n + 1, by
// position and not by name.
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

void TShopTableModel::SetSource(TShopGridSource* Source) {
    // Clear has to run while FSource still points to the old source, since it closes that source's
    // cursor. FView is kept, so a later Refresh shows the same view from the new source.
    Clear();
    FSource = Source;
}

void TShopTableModel::SetView(const TShopGridView& View) {
    FView = View;
    Reopen(FetchRows);
}

// With 700 numbers read, at least 700 are asked for again; with 10, a full step of 256. The size
// is taken before Reopen empties FIds.
void TShopTableModel::Refresh() { Reopen(std::max(FetchRows, static_cast<int>(FIds.size()))); }

void TShopTableModel::Clear() {
    beginResetModel();
    if (FSource) FSource->IdsQuery.Close();
    FBound = false;
    FIds.clear();
    FPages.clear();
    FPageUse.clear();
    endResetModel();
}

void TShopTableModel::Reopen(int MinimumRows) {
    beginResetModel();
    FBound = false;
    FIds.clear();
    FPages.clear();
    FPageUse.clear();
    try {
        if (FSource && FSource->IsOpen()) {
            FSource->IdsQuery.Close();
            if (FView.ShowsShops()) {
                TShopGridQuery::OpenIds(FSource->IdsQuery, FView, FSource->Keyed);
                // Set only once the cursor is open for this view. The cursor stays open after
                // ReadIds, so that fetchMore can go on from where it stopped.
                FBound = true;
                ReadIds(MinimumRows);
            }
        }
    } catch (...) {
        // A reset that was begun must be ended even on failure, or attached views would be left
        // waiting in the middle of it.
        endResetModel();
        throw;
    }
    endResetModel();
}

void TShopTableModel::ReloadTexts() {
    FPages.clear();
    FPageUse.clear();
    if (!FIds.empty()) {
        // Row count and order are unchanged, so dataChanged is enough; a full reset would lose the
        // selection and the current cell.
        Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(FIds.size()) - 1, ColumnCount - 1));
    }
}

bool TShopTableModel::CursorHasRows() const {
    return FBound && FSource && FSource->IdsQuery.Active() && !FSource->IdsQuery.Eof();
}

int TShopTableModel::ReadIds(int Count) {
    // Rows are appended without announcing an insertion, so this may run only inside a model
    // reset, as in Reopen. Elsewhere fetchMore does the job.
    int read = 0;
    for (; read < Count && CursorHasRows(); ++read) {
        FIds.push_back(FSource->IdsQuery.Fields(0).AsInteger());
        FSource->IdsQuery.Next();
    }
    return read;
}

void TShopTableModel::LoadPage(int Page) const {
    const auto first = FIds.begin() + static_cast<std::ptrdiff_t>(Page) * FetchRows;
    // The last block may be short: with 600 numbers read, page 2 covers rows 512 to 599, 88 in
    // all.
    const auto last =
        FIds.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(Page + 1) * FetchRows,
                                                static_cast<std::ptrdiff_t>(FIds.size()));
    const std::vector<qint32> ids(first, last);
    // Rows are matched by shop number, so the order in which the query returns them does not
    // matter.
    std::unordered_map<qint32, TRow> byId;
    TDbQuery& query = FSource->RowsQuery;
    TShopGridQuery::OpenRows(query, ids, FView.Marks);
    for (; !query.Eof(); query.Next()) {
        TRow row;
        // Field 0 is the shop number, hence the shift by one.
        for (int column = 0; column < ColumnCount; ++column)
            row[column] = query.Fields(column + 1).AsString();
        byId.emplace(query.Fields(0).AsInteger(), std::move(row));
    }
    query.Close();
    // A shop deleted since its number was read shows as an empty row until the next refresh.
    std::vector<TRow> rows(ids.size());
    for (std::size_t index = 0; index < ids.size(); ++index) {
        auto found = byId.find(ids[index]);
        if (found != byId.end()) rows[index] = std::move(found->second);
    }
    FPages[Page] = std::move(rows);
    // RowAt calls this only for a page that is not in the list, which keeps each page listed once.
    // A failing query throws before this point and leaves the cache as it was.
    FPageUse.push_front(Page);
    // The new page is at the front and eviction works from the back, so the page just loaded
    // survives for RowAt to return.
    while (static_cast<int>(FPageUse.size()) > CachedPages) {
        FPages.erase(FPageUse.back());
        FPageUse.pop_back();
    }
}

// The pointer leads into the cache and may dangle after the next load or clear; Text copies the
// string at once.
const TShopTableModel::TRow* TShopTableModel::RowAt(int Row) const {
    if (Row < 0 || Row >= static_cast<int>(FIds.size()) || !FSource || !FSource->IsOpen())
        return nullptr;
    const int page = Row / FetchRows;
    auto found = FPages.find(page);
    // Row 600 is on page 2 at offset 88.
    const auto offset = static_cast<std::size_t>(Row % FetchRows);
    // If page 2 was read while it had 88 rows and more numbers have arrived since, row 600 lies
    // past its end. The short page is dropped and read again at its present length.
    if (found != FPages.end() && offset >= found->second.size()) {
        // The last screenful grew since it was read.
        FPages.erase(found);
        FPageUse.remove(page);
        found = FPages.end();
    }
    if (found == FPages.end()) {
        try {
            LoadPage(page);
        } catch (const EDatabaseError&) {
            // The database went away under the grid (closed for a file change): show nothing.
            return nullptr;
        }
        found = FPages.find(page);
    } else if (FPageUse.front() != page) {
        // Moving the page to the front marks it as most recently used. The list holds at most
        // CachedPages entries, so the linear removal is cheap.
        FPageUse.remove(page);
        FPageUse.push_front(page);
    }
    return &found->second[offset];
}

QString TShopTableModel::Text(int Row, int Column) const {
    if (Column < 0 || Column >= ColumnCount) return {};
    const TRow* row = RowAt(Row);
    return row ? (*row)[Column] : QString();
}

qint32 TShopTableModel::ShopId(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FIds.size()) ? FIds[Row] : 0;
}

int TShopTableModel::RowOf(qint32 ShopId) const {
    // A linear search through the numbers read so far; a shop still waiting in the cursor is not
    // found.
    const auto found = std::find(FIds.begin(), FIds.end(), ShopId);
    return found == FIds.end() ? -1 : static_cast<int>(found - FIds.begin());
}

bool TShopTableModel::FetchUpTo(int Row) {
    while (Row >= static_cast<int>(FIds.size()) && CursorHasRows()) fetchMore(QModelIndex());
    // The loop goes through fetchMore so that views hear of each insertion. For row 600 with 256
    // rows read, two rounds reach 768, if the cursor holds that many.
    return Row < static_cast<int>(FIds.size());
}

int TShopTableModel::rowCount(const QModelIndex& Parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return Parent.isValid() ? 0 : static_cast<int>(FIds.size());
}

int TShopTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TShopTableModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(FIds.size())) return {};
    if (Role == Qt::DisplayRole) return Text(Index.row(), Index.column());
    if (Role == Qt::TextAlignmentRole && Columns()[Index.column()].Centred) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    // The branches exclude each other, so a shop in both sets takes its colour and its tooltip
    // from the same state.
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
    // Marks are kept by shop number, not by row, so they survive Clear, Refresh and a change of
    // order.
    FMarked = ShopIds;
    RowsRestyled();
}

void TShopTableModel::SetUnreadableShops(const QSet<qint32>& ShopIds) {
    FUnreadable = ShopIds;
    RowsRestyled();
}

void TShopTableModel::RowsRestyled() {
    // Without rows there is no valid index to name as the range. The cached texts stay, as only
    // colours and tooltips depend on the sets.
    if (!FIds.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(FIds.size()) - 1, ColumnCount - 1));
    }
}

bool TShopTableModel::IsMarked(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FIds.size()) && FMarked.contains(FIds[Row]);
}

bool TShopTableModel::IsUnreadable(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FIds.size()) && FUnreadable.contains(FIds[Row]);
}

QVariant TShopTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount) {
        // The base class numbers the vertical header's rows.
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    }
    const TColumn& column = Columns()[Section];
    const QString title =
        column.Title ? QString::fromUtf8(column.Title) : QString::fromLatin1(column.Field);
    // The tooltip gives the whole title where a narrow column cuts it.
    if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole) return title;
    return {};
}

Qt::ItemFlags TShopTableModel::flags(const QModelIndex& Index) const {
    // Every column is read-only.
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TShopTableModel::canFetchMore(const QModelIndex& Parent) const {
    return !Parent.isValid() && CursorHasRows();
}

void TShopTableModel::fetchMore(const QModelIndex& Parent) {
    if (Parent.isValid() || !CursorHasRows()) return;
    const int first = static_cast<int>(FIds.size());
    // Numbers are collected aside first, because the range must be announced before FIds grows.
    // With 256 rows present and 100 left in the cursor, the insertion covers rows 256 to 355.
    std::vector<qint32> more;
    for (int read = 0; read < FetchRows && CursorHasRows(); ++read) {
        more.push_back(FSource->IdsQuery.Fields(0).AsInteger());
        FSource->IdsQuery.Next();
    }
    if (more.empty()) return;
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    FIds.insert(FIds.end(), more.begin(), more.end());
    endInsertRows();
}

void TShopTableModel::FetchAll() {
    // This guard also ensures that at least one number is read below; an empty insertion would
    // announce a last row before the first.
    if (!CursorHasRows()) return;
    std::vector<qint32> more;
    while (CursorHasRows()) {
        more.push_back(FSource->IdsQuery.Fields(0).AsInteger());
        FSource->IdsQuery.Next();
    }
    // One insertion for all of them: the view lays its rows out once.
    const int first = static_cast<int>(FIds.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    FIds.insert(FIds.end(), more.begin(), more.end());
    endInsertRows();
}
