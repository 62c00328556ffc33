/*
 * Builds the SQL for the derived sort and search columns of SHOPS, computes their values and fills
 * them in for shops that lack them. KeyOf makes the sort keys and SearchText the search texts, and
 * the Bind functions put both into parameters named after the column plus a suffix. The SQL texts
 * use the same names, so a statement has to be set from them before its values are bound.
 * FillMissing reads shops whose SEARCH_LISTED is null in batches and writes them in blocks through
 * those same functions, after AddColumns has made the columns.
 */
#include "model/shop_grid_columns.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "database/db_query.h"
#include "model/db_utils.h"
#include "model/shop.h"
#include "model/shop_detail_columns.h"
#include "utility/collation_key.h"

namespace {

// A key is bytes, bound as bytes to a binary column, which pads with zero bytes: a key sorts
// before any longer key it begins, and the engine orders the keys as ICU does.
constexpr int KeyColumnBytes = TShopGridColumns::KeyBytes;

// The SQL builders and ClearListed loop over these names, while BindListed names the same three by
// hand: a field added here needs a bind there too, and a place in the insert that
// ListedInsertColumns extends.
const char* const ListedFields[] = {"URL", "GENRE", "SHOP_NAME"};

// Leading ASCII and ideographic spaces are skipped before the text is cut, so they neither affect
// the order nor use up the KeyTextChars units: a name typed with a space in front sorts beside the
// same name without it. A text of such spaces alone gives an empty array, which BindKey stores as
// null.
QByteArray KeyOf(const QString& Text) {
    qsizetype start = 0;
    while (start < Text.size() && (Text[start] == QLatin1Char(' ') || Text[start] == QChar(0x3000)))
        ++start;
    if (start == Text.size()) return QByteArray();
    return TCollationKey::Of(Text.mid(start, TShopGridColumns::KeyTextChars),
                             TShopGridColumns::KeyBytes);
}

void BindKey(TDbQuery& Query, const QString& Field, const QString& Text,
             const QString& Suffix = QString()) {
    // Field is the plain field name and the suffix goes after the column name: URL with suffix 3
    // binds SORT_URL3.
    TDbParam& param = Query.ParamByName(TShopGridColumns::SortColumn(Field) + Suffix);
    const QByteArray key = KeyOf(Text);
    if (key.isEmpty())
        param.Clear();  // a blank text sorts last in either direction
    else
        param.SetAsBytes(key);
}

// The cast tells the engine the parameter's type, so the key is taken as raw bytes and not as text
// in some character set. For URL it reads cast(:SORT_URL as varchar(128) character set OCTETS).
QString KeyValue(const QString& Field) {
    return QStringLiteral("cast(:%1 as varchar(%2) character set OCTETS)")
        .arg(TShopGridColumns::SortColumn(Field))
        .arg(KeyColumnBytes);
}

// An input variable of an EXECUTE BLOCK holding a key, and its value for the binary column.
QString BlockKeyInput(const QString& Name) {
    // The name left of the equals sign is the variable inside the block, and the one after the
    // colon is the query's parameter. Both are spelled alike, so the name that is bound is also
    // the name the block's statements use.
    return QStringLiteral("%1 varchar(%2) character set OCTETS = :%1").arg(Name).arg(KeyColumnBytes);
}

// Inside the block the colon marks a variable, which keeps it apart from a column name in the
// update.
QString BlockKeyValue(const QString& Name) { return QLatin1Char(':') + Name; }

// Stored texts and typed filters both pass through here, and a change for one side alone would
// stop them matching. Full-width ＡＢＣ becomes abc. The separator is replaced last, so a text that
// contains one cannot look like the end of a column.
QString Normalised(const QString& Text) {
    QString normal = Text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    normal.replace(QChar(TShopGridColumns::Separator), QLatin1Char(' '));
    return normal;
}

// The columns' texts, each normalised and followed by the separator.
QString SearchText(const QStringList& Texts) {
    // For an address u, genre g and name n the result is u, g and n, each with a separator behind
    // it. An empty list gives an empty text.
    QString joined = QStringLiteral("");  // never null: null is the too-long mark
    for (const QString& text : Texts) {
        joined += Normalised(text);
        joined += QChar(TShopGridColumns::Separator);
    }
    return joined;
}

// The listed columns are short (1,200 characters declared); only a name full of characters
// that normalise to several could exceed the column, and loses its end from the search.
QString Cut(const QString& Text, int MaxChars) {
    // The limit counts UTF-16 units. Normalising can lengthen a text: the single character ㍿
    // becomes the four of 株式会社.
    if (Text.size() <= MaxChars) return Text;
    qsizetype end = MaxChars;
    // A high surrogate as the last kept unit would lose its partner, so the cut moves one unit
    // back and drops the whole character.
    if (Text[end - 1].isHighSurrogate()) --end;
    return Text.left(end);
}

// Null and empty mean different things in the search columns, so a null text clears the parameter
// while an empty one is stored as an empty text.
void BindSearch(TDbQuery& Query, const char* Column, const QString& Text,
                const QString& Suffix = QString()) {
    TDbParam& param = Query.ParamByName(QLatin1String(Column) + Suffix);
    if (Text.isNull())
        param.Clear();
    else
        param.SetAsString(Text);
}

QString SearchValue(const char* Column, int MaxChars) {
    return QStringLiteral("cast(:%1 as varchar(%2))").arg(QLatin1String(Column)).arg(MaxChars);
}

// With all details empty the list is empty too, so SearchText gives an empty text and not eight
// bare separators. That is the same value a newly inserted shop gets.
QStringList DetailTexts(const TShop& Shop) {
    QStringList texts;
    bool any = false;
    for (const TShopDetailColumn& column : ShopDetailColumns) {
        texts << Shop.*column.Field;
        any = any || !texts.back().isEmpty();
    }
    return any ? texts : QStringList();
}

// A multiple of FillBlockShops: 512 shops make 16 full blocks of 32, so only the last batch can
// end in a partly filled block.
constexpr int FillBatchShops = 512;

// Shops after number After whose derived columns are missing, a batch at a time.
std::vector<TShop> MissingBatch(TDbQuery& Reader, qint32 After) {
    // Built once, on the first call. The order by ID is what lets the caller continue after the
    // last number it received.
    static const QString Sql = [] {
        QStringList columns = {QStringLiteral("ID"), QStringLiteral("URL"),
                               QStringLiteral("GENRE"), QStringLiteral("SHOP_NAME")};
        for (const TShopDetailColumn& column : ShopDetailColumns)
            columns << QLatin1String(column.Name);
        return QStringLiteral("select %1 from SHOPS where ID > :AFTER and SEARCH_LISTED is null "
                              "order by ID rows %2")
            .arg(columns.join(QLatin1Char(',')))
            .arg(FillBatchShops);
    }();
    Reader.SetSQL(Sql);
    Reader.ParamByName(QStringLiteral("AFTER")).SetAsInteger(After);
    std::vector<TShop> shops;
    for (Reader.Open(); !Reader.Eof(); Reader.Next()) {
        TShop shop;
        shop.FID = Reader.Fields(0).AsInteger();
        shop.FUrl = Reader.Fields(1).AsString();
        shop.FGenre = Reader.Fields(2).AsString();
        shop.FShopName = Reader.Fields(3).AsString();
        // Fields 0 to 3 are the number and the three listed texts. The details follow in the order
        // of ShopDetailColumns, the same loop that built the select list.
        int index = 4;
        for (const TShopDetailColumn& column : ShopDetailColumns)
            shop.*column.Field = Reader.Fields(index++).AsString();
        shops.push_back(shop);
    }
    // The batch is now held in memory, so the reading query is closed before the caller updates
    // the same rows.
    Reader.Close();
    return shops;
}

int MissingCount(TDbQuery& Reader) {
    Reader.SetSQL(QStringLiteral("select count(*) from SHOPS where SEARCH_LISTED is null"));
    return TDBUtils::ScalarInteger(Reader);
}

// Up to FillBlockShops shops' columns in one statement: on a server each statement is a round
// trip, and a statement per shop took more than twice as long for 100,000 shops on loopback
// (bench_collection_upgrade). One text for any number of shops, so that it is prepared once:
// a slot without a number writes nothing.
QString FillBlockSql() {
    // Slot 0 declares ID0, SORT_URL0 and so on, and adds an update of the row whose number is ID0.
    // The slot number is the suffix given to the Bind and Clear functions in WriteBlock, so both
    // loops must run over the same slots.
    QStringList inputs;
    QString body;
    for (int slot = 0; slot < TShopGridColumns::FillBlockShops; ++slot) {
        const QString n = QString::number(slot);
        inputs << QStringLiteral("ID%1 integer = :ID%1").arg(n)
               << TShopGridColumns::ListedBlockInputs(n) << TShopGridColumns::DetailBlockInputs(n);
        const QStringList assignments = TShopGridColumns::ListedBlockAssignments(n) +
                                        TShopGridColumns::DetailBlockAssignments(n);
        body += QStringLiteral("if (ID%1 is not null) then update SHOPS set %2 where ID=:ID%1; ")
                    .arg(n, assignments.join(QStringLiteral(", ")));
    }
    return QStringLiteral("execute block (") + inputs.join(QStringLiteral(", ")) +
           QStringLiteral(") as begin ") + body + QStringLiteral("end");
}

// Writes the shops of one block, First to Last (at most FillBlockShops of them).
void WriteBlock(TDbQuery& Writer, std::vector<TShop>::const_iterator First,
                std::vector<TShop>::const_iterator Last) {
    static const QString Sql = FillBlockSql();
    Writer.SetSQL(Sql);
    for (int slot = 0; slot < TShopGridColumns::FillBlockShops; ++slot) {
        const QString n = QString::number(slot);
        TDbParam& id = Writer.ParamByName(QStringLiteral("ID") + n);
        // The shops have run out. With 8 shops left, slots 0 to 7 are bound and 8 to 31 cleared,
        // and the null number makes the block skip their updates.
        if (First == Last) {
            id.Clear();
            TShopGridColumns::ClearListed(Writer, n);
            TShopGridColumns::ClearDetails(Writer, n);
            continue;
        }
        const TShop& shop = *First++;
        id.SetAsInteger(shop.FID);
        TShopGridColumns::BindListed(Writer, shop.FUrl, shop.FGenre, shop.FShopName, n);
        TShopGridColumns::BindDetails(Writer, shop, n);
    }
    Writer.ExecSQL();
}

}  // namespace

// Listed fields first, then the details in their table order. Definitions creates the key columns
// in this sequence.
const QStringList& TShopGridColumns::KeyedFields() {
    static const QStringList fields = [] {
        QStringList result;
        for (const char* field : ListedFields) result << QLatin1String(field);
        for (const TShopDetailColumn& column : ShopDetailColumns)
            result << QLatin1String(column.Name);
        return result;
    }();
    return fields;
}

// The match is exact and case-sensitive. SPAM or any unknown name gives an empty text, which a
// caller has to check before putting the result into an order clause.
QString TShopGridColumns::SortColumn(const QString& Field) {
    return KeyedFields().contains(Field) ? QStringLiteral("SORT_") + Field : QString();
}

QStringList TShopGridColumns::Definitions() {
    QStringList definitions;
    for (const QString& field : KeyedFields())
        definitions << QStringLiteral("%1 VARCHAR(%2) CHARACTER SET OCTETS")
                           .arg(SortColumn(field))
                           .arg(KeyColumnBytes);
    // Text blobs: as VARCHARs they would make every row several times as wide, and the
    // engine handles each row at its declared width. The writers keep to the lengths below.
    definitions << QStringLiteral("SEARCH_LISTED BLOB SUB_TYPE TEXT")
                << QStringLiteral("SEARCH_DETAILS BLOB SUB_TYPE TEXT");
    return definitions;
}

// Starts with a comma because it is appended to an existing column list. The order (the three
// keys, SEARCH_LISTED, SEARCH_DETAILS) has to stay equal to that of ListedInsertValues and
// ListedBlockValues, or values land in the wrong columns.
QString TShopGridColumns::ListedInsertColumns() {
    QString columns;
    for (const char* field : ListedFields) columns += QLatin1Char(',') + SortColumn(field);
    return columns + QStringLiteral(",SEARCH_LISTED,SEARCH_DETAILS");
}

// The details' sort keys are not part of the insert, so they are null until the details are
// written.
QString TShopGridColumns::ListedInsertValues() {
    QString values;
    for (const char* field : ListedFields) values += QLatin1Char(',') + KeyValue(field);
    // No details yet: an empty search text, which is not the null of a too long one.
    return values + QLatin1Char(',') + SearchValue("SEARCH_LISTED", ListedSearchChars) +
           QStringLiteral(",''");
}

void TShopGridColumns::BindListed(TDbQuery& Query, const QString& Url, const QString& Genre,
                                  const QString& ShopName) {
    // An empty suffix gives the plain parameter names that KeyValue and SearchValue write into the
    // SQL.
    BindListed(Query, Url, Genre, ShopName, QString());
}

void TShopGridColumns::BindListed(TDbQuery& Query, const QString& Url, const QString& Genre,
                                  const QString& ShopName, const QString& Suffix) {
    BindKey(Query, QStringLiteral("URL"), Url, Suffix);
    BindKey(Query, QStringLiteral("GENRE"), Genre, Suffix);
    BindKey(Query, QStringLiteral("SHOP_NAME"), ShopName, Suffix);
    // A listed text that is too long is cut and not left null, because null in SEARCH_LISTED marks
    // a shop whose derived columns are still to be made.
    BindSearch(Query, "SEARCH_LISTED", Cut(SearchText({Url, Genre, ShopName}), ListedSearchChars),
               Suffix);
}

void TShopGridColumns::ClearListed(TDbQuery& Query, const QString& Suffix) {
    for (const char* field : ListedFields) Query.ParamByName(SortColumn(field) + Suffix).Clear();
    Query.ParamByName(QStringLiteral("SEARCH_LISTED") + Suffix).Clear();
}

QStringList TShopGridColumns::ListedBlockInputs(const QString& Suffix) {
    QStringList inputs;
    for (const char* field : ListedFields)
        inputs << BlockKeyInput(SortColumn(field) + Suffix);
    return inputs << QStringLiteral("SEARCH_LISTED%1 varchar(%2) = :SEARCH_LISTED%1")
                         .arg(Suffix)
                         .arg(ListedSearchChars);
}

// The block's counterpart of ListedInsertValues. It needs no casts, since ListedBlockInputs
// already declares the variables with their types.
QString TShopGridColumns::ListedBlockValues(const QString& Suffix) {
    QString values;
    for (const char* field : ListedFields)
        values += QLatin1Char(',') + BlockKeyValue(SortColumn(field) + Suffix);
    return values + QStringLiteral(",:SEARCH_LISTED%1,''").arg(Suffix);
}

QStringList TShopGridColumns::ListedBlockAssignments(const QString& Suffix) {
    QStringList assignments;
    for (const char* field : ListedFields) {
        const QString sortColumn = SortColumn(field);
        // With suffix 3 this gives SORT_URL=:SORT_URL3: the column keeps its plain name and only
        // the variable carries the suffix.
        assignments << sortColumn + QLatin1Char('=') + BlockKeyValue(sortColumn + Suffix);
    }
    return assignments << QStringLiteral("SEARCH_LISTED=:SEARCH_LISTED%1").arg(Suffix);
}

QStringList TShopGridColumns::DetailBlockInputs(const QString& Suffix) {
    QStringList inputs;
    for (const TShopDetailColumn& column : ShopDetailColumns)
        inputs << BlockKeyInput(SortColumn(QLatin1String(column.Name)) + Suffix);
    return inputs << QStringLiteral("SEARCH_DETAILS%1 varchar(%2) = :SEARCH_DETAILS%1")
                         .arg(Suffix)
                         .arg(DetailSearchChars);
}

QStringList TShopGridColumns::DetailBlockAssignments(const QString& Suffix) {
    QStringList assignments;
    for (const TShopDetailColumn& column : ShopDetailColumns) {
        const QString sortColumn = SortColumn(QLatin1String(column.Name));
        assignments << sortColumn + QLatin1Char('=') + BlockKeyValue(sortColumn + Suffix);
    }
    return assignments << QStringLiteral("SEARCH_DETAILS=:SEARCH_DETAILS%1").arg(Suffix);
}

void TShopGridColumns::BindDetails(TDbQuery& Query, const TShop& Shop, const QString& Suffix) {
    for (const TShopDetailColumn& column : ShopDetailColumns)
        BindKey(Query, QLatin1String(column.Name), Shop.*column.Field, Suffix);
    // Too long details are left null, and the filter searches their columns instead.
    const QString search = SearchText(DetailTexts(Shop));
    // The separators count towards the limit: eight details of 250 units each come to 2,000, and
    // with eight separators to 2,008, so null is stored. Cutting instead would hide the end of the
    // details from the filter without any sign.
    BindSearch(Query, "SEARCH_DETAILS", search.size() > DetailSearchChars ? QString() : search,
               Suffix);
}

void TShopGridColumns::ClearDetails(TDbQuery& Query, const QString& Suffix) {
    for (const TShopDetailColumn& column : ShopDetailColumns)
        Query.ParamByName(SortColumn(QLatin1String(column.Name)) + Suffix).Clear();
    Query.ParamByName(QStringLiteral("SEARCH_DETAILS") + Suffix).Clear();
}

// Starts with a comma, so it can only follow another assignment in the update's set list.
QString TShopGridColumns::DetailAssignments() {
    QString assignments;
    for (const TShopDetailColumn& column : ShopDetailColumns)
        assignments += QStringLiteral(", %1=%2")
                           .arg(SortColumn(QLatin1String(column.Name)),
                                KeyValue(QLatin1String(column.Name)));
    return assignments + QStringLiteral(", SEARCH_DETAILS=") +
           SearchValue("SEARCH_DETAILS", DetailSearchChars);
}

void TShopGridColumns::BindDetails(TDbQuery& Query, const TShop& Shop) {
    BindDetails(Query, Shop, QString());
}

// One column can stand for all of them because AddColumns adds the whole set in a single
// statement.
bool TShopGridColumns::Present(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where "
                                "RDB$RELATION_NAME='SHOPS' and RDB$FIELD_NAME='SEARCH_LISTED'"));
    return TDBUtils::ScalarInteger(Query) > 0;
}

// Joining with ", add " gives each definition its own add clause within one alter table.
void TShopGridColumns::AddColumns(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("alter table SHOPS add ") +
                 Definitions().join(QStringLiteral(", add ")));
    Query.ExecSQL();
}

bool TShopGridColumns::FillMissing(TDbQuery& Reader, TDbQuery& Writer,
                                   const TWorkProgress& Progress) {
    const int total = MissingCount(Reader);
    int done = 0;
    Progress.Report(done, total);
    // Starting from the smallest number takes in negative numbers as well. Each further batch
    // begins after the last number of the one before, so the loop moves on even if a row stayed
    // null. For 1,000 missing shops the batches hold 512, 488 and then none, which ends it.
    for (std::vector<TShop> batch = MissingBatch(Reader, std::numeric_limits<qint32>::min());
         !batch.empty(); batch = MissingBatch(Reader, batch.back().FID)) {
        for (auto first = batch.cbegin(); first != batch.cend();) {
            // Asked before each block, so a stop never falls inside one: the blocks already run
            // are complete.
            if (Progress.ShouldStop()) {
                Writer.Close();
                return false;
            }
            // The last block of a batch takes what is left: 488 shops make 15 blocks of 32 and one
            // of 8.
            const auto last = first + std::min<std::ptrdiff_t>(FillBlockShops, batch.cend() - first);
            WriteBlock(Writer, first, last);
            done += static_cast<int>(last - first);
            first = last;
            // Never more done than the whole, whatever the engine counted first.
            Progress.Report(done, std::max(done, total));
        }
    }
    Writer.Close();
    return true;
}

// Clearing SEARCH_LISTED is enough, as MissingCount and MissingBatch test nothing else. The other
// derived columns keep their old values until FillMissing overwrites them.
void TShopGridColumns::ForgetAll(TDbQuery& Query) {
    Query.SetSQL(QStringLiteral("update SHOPS set SEARCH_LISTED=null"));
    Query.ExecSQL();
}

// Trimming comes after normalising, because a separator typed at either end has by then become a
// space. A full-width ＴＯＫＹＯ with spaces around it becomes tokyo, while spaces between words stay.
QString TShopGridColumns::Needle(const QString& Typed) { return Normalised(Typed).trimmed(); }
