#include "model/shop_table_rows.h"

#include <QStringList>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/database_error.h"
#include "database/db_query.h"
#include "model/marketplace_roots.h"
#include "model/refresh_state.h"
#include "model/shop.h"

namespace {

// The columns a shop row is made of, in file order; URL stands for the information
// address derived from it.
const char* const ExportColumns[] = {
    "GENRE",   "SHOP_NAME", "URL",     "COMPANY_NAME",          "POSTCODE",
    "ADDRESS", "TEL",       "FAX",     "ADMINISTRATION_PERSON", "SECURITY_PERSON",
    "EMAIL",   "SPAM",      "CHECKED",
};
constexpr int UrlCell = 2;
// The column that holds a viewer's own mark of the shop, beside the stored CHECKED.
const char* const OwnMarkColumn = "OWN_MARK";

// The positions of the columns in an open result, found once per page rather than by
// name for every cell of every row.
class TShopColumns {
  public:
    TShopColumns(const TDbQuery& Query, TCheckMarks Marks, const QString& Root)
        : FNames(Query.FieldNames()), FRoot(Root) {
        for (const char* column : ExportColumns) {
            const bool ownMark =
                Marks != TCheckMarks::Stored && std::strcmp(column, "CHECKED") == 0;
            FCells.push_back(Position(ownMark ? OwnMarkColumn : column));
        }
        FId = Position("ID");
    }

    TCsvCells Cells(const TDbQuery& Query) const {
        TCsvCells cells;
        cells.reserve(FCells.size());
        for (int position : FCells) cells.push_back(Query.Fields(position).AsString());
        cells[UrlCell] = TShop::GetShopUrl(FRoot, TShop::GetShopCode(cells[UrlCell]));
        return cells;
    }

    qint32 Id(const TDbQuery& Query) const { return Query.Fields(FId).AsInteger(); }

  private:
    int Position(const char* Name) const {
        const QString name = QString::fromLatin1(Name);
        for (qsizetype i = 0; i < FNames.size(); ++i) {
            if (FNames[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        }
        throw EDatabaseError("Field " + std::string(Name) + " not found");
    }

    QStringList FNames;
    std::vector<int> FCells;
    int FId = 0;
    QString FRoot;
};

// Opens the page of up to RecordCount shops that follows shop number AfterId, or the
// first page; with StoredByRun, only the shops that run stored.
void OpenPage(TDbQuery& Query, std::optional<qint32> AfterId, int RecordCount, qint32 StoredByRun,
              TCheckMarks Marks, bool LeaveOutGone) {
    // The exported columns only: the grid's sort keys and search texts would be read for
    // nothing.
    QStringList columns = {QStringLiteral("ID")};
    for (const char* column : ExportColumns) columns << QLatin1String(column);
    if (Marks != TCheckMarks::Stored)
        columns << QStringLiteral("%1 as %2").arg(CheckMarkSql(Marks), QLatin1String(OwnMarkColumn));
    QString sql = QStringLiteral("select %1 from SHOPS").arg(columns.join(QLatin1Char(',')));
    if (AfterId) sql += QStringLiteral(" where ID > :ID");
    if (StoredByRun != 0) {
        sql += AfterId ? QStringLiteral(" and") : QStringLiteral(" where");
        sql += QStringLiteral(
            " exists (select 1 from SHOP_STATE t where t.SHOP_ID=SHOPS.ID and t.RUN_ID=:RUN)");
    }
    if (LeaveOutGone) {
        sql += AfterId || StoredByRun != 0 ? QStringLiteral(" and") : QStringLiteral(" where");
        sql += QStringLiteral(" not exists (select 1 from SHOP_STATE g where g.SHOP_ID=SHOPS.ID "
                              "and g.GONE_ON is not null)");
    }
    Query.SetSQL(sql + QStringLiteral(" order by ID rows :N"));
    if (AfterId) Query.ParamByName(QStringLiteral("ID")).SetAsInteger(*AfterId);
    if (StoredByRun != 0) Query.ParamByName(QStringLiteral("RUN")).SetAsInteger(StoredByRun);
    Query.ParamByName(QStringLiteral("N")).SetAsInteger(RecordCount);
    Query.Open();
}

}  // namespace

void TShopTableRows::ForEach(TDbQuery& Query, int RecordCount,
                             const std::function<void(const TCsvCells& Cells)>& Row,
                             qint32 StoredByRun, TCheckMarks Marks, const QString& Root,
                             bool WithGone) {
    if (RecordCount < 1) throw std::invalid_argument("RecordCount must be positive");
    // A collection of an earlier format read where it is (a read-only file) knows no gone shops.
    const bool leaveOutGone = !WithGone && TRefreshState::Present(Query);
    // One page per query, each closed before the next, so that the table is never held
    // whole. A page starts after the last number of the page before rather than at a row
    // position: the engine reaches a position only by stepping over every row before it,
    // which would make a large table take time in the square of its size. Gaps in the
    // numbers cannot shorten a page either way.
    std::optional<qint32> lastId;
    try {
        for (OpenPage(Query, lastId, RecordCount, StoredByRun, Marks, leaveOutGone); !Query.Eof();
             OpenPage(Query, lastId, RecordCount, StoredByRun, Marks, leaveOutGone)) {
            const TShopColumns columns(Query, Marks, Root.isEmpty() ? ProcessRoots().Root : Root);
            for (; !Query.Eof(); Query.Next()) {
                Row(columns.Cells(Query));
                lastId = columns.Id(Query);
            }
            Query.Close();
        }
    } catch (...) {
        // The first failure is the one to report; a second one while closing adds nothing.
        try {
            Query.Close();
        } catch (...) {
        }
        throw;
    }
    Query.Close();
}
