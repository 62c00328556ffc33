#pragma once

#include <QString>
#include <QStringList>

class TDbQuery;
class TDbTransaction;

// The check-list marks of a window that only looks at a collection on a server. The stored
// CHECKED column is the collector's, shared by everybody who reads the collection; a viewer's
// marks come from its own check list instead. Its shop codes go into VIEWER_CHECK_LIST, a
// global temporary table whose rows belong to the attachment that wrote them: every viewer
// fills its own, sees no one else's, and writes no row of the collection. The table goes
// when nobody is attached; only its definition is kept.
class TViewerCheckList {
  public:
    // Gives the collection the table unless it has it, and lets every user fill rows of their
    // own (a viewer may log in as another user than the collector). The collector's doing, on
    // a collection it holds the lock of: a viewer changes no table. Commits.
    static void EnsureTable(TDbTransaction& Transaction, TDbQuery& Query);
    // False for a collection made before the table was: such a collection shows the stored
    // marks until its next collector adds the table.
    static bool Available(TDbQuery& Query);
    // Makes CheckList the codes of Query's attachment, in Query's transaction (uncommitted);
    // any earlier ones go. A line longer than a shop code matches no shop, and is left out.
    static void Fill(TDbQuery& Query, const QStringList& CheckList);
};

// Which marks a query of SHOPS reads: the stored column, or the viewer's own.
enum class TCheckMarks {
    Stored,
    ViewersOwn,
};

// In a query of SHOPS: a shop's mark ("○" or empty) under Marks, and the condition that it
// is marked.
QString CheckMarkSql(TCheckMarks Marks);
QString CheckedConditionSql(TCheckMarks Marks);
