#include "model/shop_grid_query.h"

#include "database/db_query.h"
#include "model/shop_detail_columns.h"
#include "model/shop_detail_fit.h"
#include "model/shop_grid_columns.h"
#include "model/viewer_check_list.h"
#include "utility/string_utils.h"

namespace {

// A text with its Latin letters, digits and signs in their full-width forms.
QString FullWidthLatin(const QString& Text) {
    QString wide = Text;
    for (QChar& c : wide) {
        if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            c = QChar(c.unicode() + 0xFEE0);
        else if (c == QLatin1Char(' '))
            c = QChar(0x3000);
    }
    return wide;
}

// A shown column in the SQL of a query of SHOPS: the check-list mark is the one Marks says.
QString ColumnSql(const QString& Field, TCheckMarks Marks) {
    return Field == QLatin1String("CHECKED") ? CheckMarkSql(Marks) : Field;
}

// The sort key of a collection without the grid's columns: collated by the engine, row by
// row, on every sort.
QString CollatedSortKey(const QString& Field, TCheckMarks Marks) {
    // A fixed-length prefix keeps the engine's sort records small, and UTF8 is the character
    // set whose UNICODE collation the engine takes from ICU. The detail columns are blobs,
    // which cannot be sorted or collated themselves: each is read as a VARCHAR of its
    // declared length first (the writer keeps to it), because a substring of the blob itself
    // would make a temporary blob for every row.
    QString text = ColumnSql(Field, Marks);
    const int blobChars = DeclaredTextBlobChars("SHOPS", Field.toStdString());
    if (blobChars > 0) text = QStringLiteral("cast(%1 as varchar(%2))").arg(Field).arg(blobChars);
    // Leading blanks, half- or full-width, would put a text before every other.
    text =
        QStringLiteral("trim(leading ' ' from trim(leading '%1' from trim(leading ' ' from %2)))")
            .arg(QChar(0x3000), text);
    return QStringLiteral(
               "cast(substring(%1 from 1 for %2) as varchar(%2) character set UTF8) "
               "collate UNICODE")
        .arg(text)
        .arg(TShopGridQuery::SortKeyChars);
}

QString SortKey(const QString& Field, bool Keyed, TCheckMarks Marks) {
    if (!Keyed) return CollatedSortKey(Field, Marks);
    const QString column = TShopGridColumns::SortColumn(Field);
    // The two marks sort by themselves; an empty one last, as a blank text.
    return column.isEmpty() ? QStringLiteral("nullif(%1,'')").arg(ColumnSql(Field, Marks))
                            : column;
}

// Any column holding one of the filter text's forms, each column searched on its own.
QString AnyColumnHolds(const QStringList& Fields, int Forms) {
    QStringList any;
    for (int form = 0; form < Forms; ++form)
        for (const QString& field : Fields)
            any << QStringLiteral("%1 containing cast(:F%2 as varchar(%3))")
                       .arg(field)
                       .arg(form)
                       .arg(TShopGridQuery::MaxFilterChars);
    return any.join(QStringLiteral(" or "));
}

// The search texts hold the normalised needle; a shop whose details were too long for their
// search text is searched in its detail columns.
QString SearchTextsHold(int Forms, TCheckMarks Marks) {
    QStringList details;
    for (const TShopDetailColumn& column : ShopDetailColumns) details << QLatin1String(column.Name);
    return QStringLiteral(
               "SEARCH_LISTED containing cast(:NEEDLE as varchar(%1)) or SEARCH_DETAILS "
               "containing cast(:NEEDLE as varchar(%1)) or %2 or (SEARCH_DETAILS is null and (%3))")
        .arg(TShopGridQuery::MaxFilterChars * 4)
        .arg(AnyColumnHolds({QStringLiteral("SPAM"), ColumnSql(QStringLiteral("CHECKED"), Marks)},
                            Forms),
             AnyColumnHolds(details, Forms));
}

// The last update's shops, reached from their state rows through the index of the run (and
// in the order of their numbers through the state's primary key): asking every shop whether
// it has a state row of the run cost a lookup per shop, 100,000 for the toggle or for the
// counts that follow every action.
const char* const NewShopsFrom = "SHOP_STATE NEW_STATE join SHOPS on SHOPS.ID=NEW_STATE.SHOP_ID";
const char* const NewCondition = "NEW_STATE.RUN_ID=:RUN";

// Keyed: a blank text has no sort key, so a shop with any key has details, and only the few
// without any have their detail blobs read (the engine stops at the first false part).
// Without that, every shop's eight blobs were read for the toggle and for every count.
QString WithoutDetailsCondition(bool Keyed) {
    QStringList parts;
    if (Keyed) {
        for (const TShopDetailColumn& column : ShopDetailColumns)
            parts << TShopGridColumns::SortColumn(QLatin1String(column.Name)) +
                         QStringLiteral(" is null");
    }
    for (const TShopDetailColumn& column : ShopDetailColumns)
        parts << QStringLiteral("(%1 is null or %1='')").arg(QLatin1String(column.Name));
    return QLatin1Char('(') + parts.join(QStringLiteral(" and ")) + QLatin1Char(')');
}

struct TWhere {
    QString From = QStringLiteral("SHOPS");
    QString Sql;  // empty: every shop
    QStringList FilterForms;
    QString Needle;  // the search texts' form of the filter text, when the shops have them
    bool UsesGenre = false;
    bool UsesRun = false;
};

TWhere WhereOf(const TShopGridView& View, bool Keyed) {
    TWhere where;
    QStringList conditions;
    if (!View.AllShops) {
        conditions << QStringLiteral("GENRE=:GENRE");
        where.UsesGenre = true;
    }
    where.FilterForms = TShopGridQuery::FilterForms(View.FilterText);
    if (!where.FilterForms.isEmpty()) {
        const int forms = static_cast<int>(where.FilterForms.size());
        if (Keyed) {
            // Normalising can make the text longer than the typed one (㍿ is four letters).
            where.Needle = CutToColumn(TShopGridColumns::Needle(View.FilterText),
                                       TShopGridQuery::MaxFilterChars * 4);
            if (where.Needle.isEmpty()) where.Needle = where.FilterForms.first();
        }
        QStringList fields;
        for (const QString& field : TShopGridQuery::Fields()) fields << ColumnSql(field, View.Marks);
        conditions << QLatin1Char('(') +
                          (Keyed ? SearchTextsHold(forms, View.Marks) : AnyColumnHolds(fields, forms)) +
                          QLatin1Char(')');
    }
    if (View.OnlyChecked) conditions << CheckedConditionSql(View.Marks);
    if (View.OnlyNew) {
        // Without an update there are no new shops.
        if (View.NewShopsRun > 0) {
            where.From = QLatin1String(NewShopsFrom);
            conditions << QLatin1String(NewCondition);
            where.UsesRun = true;
        } else {
            conditions << QStringLiteral("1=0");
        }
    }
    if (View.OnlyWithoutDetails) conditions << WithoutDetailsCondition(Keyed);
    if (!conditions.isEmpty()) where.Sql = QStringLiteral(" where ") + conditions.join(" and ");
    return where;
}

void Bind(TDbQuery& Query, const TShopGridView& View, const TWhere& Where) {
    if (Where.UsesGenre) Query.ParamByName(QStringLiteral("GENRE")).SetAsString(View.Genre);
    for (int form = 0; form < Where.FilterForms.size(); ++form)
        Query.ParamByName(QStringLiteral("F%1").arg(form)).SetAsString(Where.FilterForms[form]);
    if (!Where.Needle.isEmpty())
        Query.ParamByName(QStringLiteral("NEEDLE")).SetAsString(Where.Needle);
    if (Where.UsesRun)
        Query.ParamByName(QStringLiteral("RUN")).SetAsInteger(View.NewShopsRun);
}

int ScalarOf(TDbQuery& Query) {
    Query.Open();
    const int value = Query.Eof() ? 0 : Query.Fields(0).AsInteger();
    Query.Close();
    return value;
}

// The view's shops that the last update added, counted from that update's state rows.
int NewShopsOf(TDbQuery& Query, const TShopGridView& View, bool Keyed) {
    TShopGridView newOnly = View;
    newOnly.OnlyNew = true;
    const TWhere where = WhereOf(newOnly, Keyed);
    Query.SetSQL(QStringLiteral("select count(*) from ") + where.From + where.Sql);
    Bind(Query, newOnly, where);
    return ScalarOf(Query);
}

TShopGridCounts RunCounts(TDbQuery& Query, const TShopGridView& View, const TWhere& Where,
                          bool Keyed) {
    Query.SetSQL(QStringLiteral("select count(*), sum(iif(%1,1,0)), sum(iif(%2,1,0)) from ")
                     .arg(CheckedConditionSql(View.Marks), WithoutDetailsCondition(Keyed)) +
                 Where.From + Where.Sql);
    Bind(Query, View, Where);
    Query.Open();
    TShopGridCounts counts;
    if (!Query.Eof()) {
        counts.Shops = Query.Fields(0).AsInteger();
        counts.Checked = Query.Fields(1).AsInteger();
        counts.WithoutDetails = Query.Fields(2).AsInteger();
    }
    Query.Close();
    // Without an update there are no new shops.
    if (View.NewShopsRun > 0)
        counts.New = Where.UsesRun ? counts.Shops : NewShopsOf(Query, View, Keyed);
    return counts;
}

}  // namespace

const QStringList& TShopGridQuery::Fields() {
    static const QStringList fields = {QStringLiteral("URL"),
                                       QStringLiteral("GENRE"),
                                       QStringLiteral("SHOP_NAME"),
                                       QStringLiteral("COMPANY_NAME"),
                                       QStringLiteral("POSTCODE"),
                                       QStringLiteral("ADDRESS"),
                                       QStringLiteral("TEL"),
                                       QStringLiteral("FAX"),
                                       QStringLiteral("ADMINISTRATION_PERSON"),
                                       QStringLiteral("SECURITY_PERSON"),
                                       QStringLiteral("EMAIL"),
                                       QStringLiteral("SPAM"),
                                       QStringLiteral("CHECKED")};
    return fields;
}

QStringList TShopGridQuery::FilterForms(const QString& Text) {
    const QString typed = TStringUtils::Trim(Text).left(MaxFilterChars);
    QStringList forms;
    const QString normal = typed.normalized(QString::NormalizationForm_KC);
    for (const QString& whole :
         {typed, TStringUtils::Convert(typed, LCMAP_HALFWIDTH), normal, FullWidthLatin(normal)}) {
        // A derived form can be longer than the typed text (a voiced kana is two half-width
        // letters, ㍿ four); each is bound like the typed text, or the engine refuses it.
        const QString form = CutToColumn(whole, MaxFilterChars);
        if (!form.isEmpty() && !forms.contains(form)) forms << form;
    }
    return forms;
}

void TShopGridQuery::OpenIds(TDbQuery& Query, const TShopGridView& View, bool Keyed) {
    const TWhere where = WhereOf(View, Keyed);
    QString order;
    if (Fields().contains(View.SortField)) {
        order = View.Descending ? QStringLiteral(" order by %1 desc nulls last, SHOPS.ID desc")
                                : QStringLiteral(" order by %1 nulls last, SHOPS.ID");
        order = order.arg(SortKey(View.SortField, Keyed, View.Marks));
    } else {
        order = QStringLiteral(" order by SHOPS.ID");
    }
    Query.SetSQL(QStringLiteral("select SHOPS.ID from ") + where.From + where.Sql + order);
    Bind(Query, View, where);
    Query.Open();
}

void TShopGridQuery::OpenRows(TDbQuery& Query, const std::vector<qint32>& Ids, TCheckMarks Marks) {
    // Numbers only, written into the text: a statement per page of the grid, whose list
    // length varies anyway.
    QStringList numbers;
    numbers.reserve(static_cast<qsizetype>(Ids.size()));
    for (qint32 id : Ids) numbers << QString::number(id);
    if (numbers.isEmpty()) numbers << QStringLiteral("-1");
    QStringList columns;
    for (const QString& field : Fields())
        columns << QStringLiteral("%1 as %2").arg(ColumnSql(field, Marks), field);
    Query.SetSQL(QStringLiteral("select ID,%1 from SHOPS where ID in (%2)")
                     .arg(columns.join(QLatin1Char(',')), numbers.join(QLatin1Char(','))));
    Query.Open();
}

TShopGridCounts TShopGridQuery::Counts(TDbQuery& Query, const TShopGridView& View, bool Keyed) {
    return RunCounts(Query, View, WhereOf(View, Keyed), Keyed);
}

TShopGridCounts TShopGridQuery::TotalCounts(TDbQuery& Query, const TShopGridView& View) {
    TShopGridView all;
    all.AllShops = true;
    all.NewShopsRun = View.NewShopsRun;
    all.Marks = View.Marks;
    // Every shop is counted: only the condition without details uses the keys, and it holds
    // for a collection whose keys are not filled in yet too (none is there).
    return RunCounts(Query, all, WhereOf(all, false), TShopGridColumns::Present(Query));
}

std::vector<qint32> TShopGridQuery::MatchingIds(TDbQuery& Query, const TShopGridView& View,
                                                const QString& Text, bool Keyed) {
    const QStringList forms = FilterForms(Text);
    if (forms.isEmpty()) return {};
    const TWhere where = WhereOf(View, Keyed);
    QStringList any;
    for (int form = 0; form < forms.size(); ++form)
        for (const char* field : {"SHOP_NAME", "COMPANY_NAME", "ADDRESS"})
            any << QStringLiteral("%1 containing cast(:S%2 as varchar(%3))")
                       .arg(QLatin1String(field))
                       .arg(form)
                       .arg(MaxFilterChars);
    const QString found = QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    Query.SetSQL(QStringLiteral("select SHOPS.ID from ") + where.From +
                 (where.Sql.isEmpty() ? QStringLiteral(" where ") + found
                                      : where.Sql + QStringLiteral(" and ") + found));
    Bind(Query, View, where);
    for (int form = 0; form < forms.size(); ++form)
        Query.ParamByName(QStringLiteral("S%1").arg(form)).SetAsString(forms[form]);
    std::vector<qint32> ids;
    for (Query.Open(); !Query.Eof(); Query.Next()) ids.push_back(Query.Fields(0).AsInteger());
    Query.Close();
    return ids;
}

int TShopGridQuery::StoredShops(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select count(*) from SHOPS"));
    Query.Open();
    const int shops = Query.Eof() ? 0 : Query.Fields(0).AsInteger();
    Query.Close();
    return shops;
}
