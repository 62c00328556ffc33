#pragma once

#include <QString>
#include <QStringList>

#include "utility/work_progress.h"

class TDbQuery;
struct TShop;

// Columns of SHOPS that only the desktop grid reads: a sort key for each shown text column
// and two search texts. They are made by the program when a shop is written, so the engine
// sorts and filters 100,000 shops by comparing bytes instead of collating texts and reading
// blobs on every keystroke (see utility/collation_key.h for the order).
//
// SEARCH_LISTED holds the listed columns (address, genre, name), SEARCH_DETAILS the details;
// each is the columns' texts compatibility-normalised and case-folded, so a filter text
// normalised the same way finds full- and half-width forms alike. SEARCH_DETAILS is empty
// before the details are read, and null when the details are too long for it: such a shop
// is searched column by column.
class TShopGridColumns {
  public:
    // The shown fields that have a sort key column; SPAM and CHECKED sort by themselves.
    static const QStringList& KeyedFields();
    // The sort key column of Field, or an empty text when it has none.
    static QString SortColumn(const QString& Field);
    // The column definitions.
    static QStringList Definitions();
    // Adds the columns to SHOPS, in the caller's transaction: with the table's creation, or to
    // an older SHOPS (committed before FillMissing can write them).
    static void AddColumns(TDbQuery& Query);

    // The column list and the values of the listed columns' derived columns, for an insert
    // of URL, GENRE and SHOP_NAME: ",SORT_URL,..." and ",cast(:SORT_URL ...),...".
    static QString ListedInsertColumns();
    static QString ListedInsertValues();
    static void BindListed(TDbQuery& Query, const QString& Url, const QString& Genre,
                           const QString& ShopName);
    // ", SORT_COMPANY_NAME=..., SEARCH_DETAILS=..." for an update of the details.
    static QString DetailAssignments();
    static void BindDetails(TDbQuery& Query, const TShop& Shop);

    // The same inside an EXECUTE BLOCK that writes several shops: the block's input variables
    // of one shop, named with Suffix, and what they give the columns. BindListed and
    // BindDetails with the Suffix fill them; ClearListed and ClearDetails leave a slot empty.
    static QStringList ListedBlockInputs(const QString& Suffix);
    static QString ListedBlockValues(const QString& Suffix);
    static void BindListed(TDbQuery& Query, const QString& Url, const QString& Genre,
                           const QString& ShopName, const QString& Suffix);
    static void ClearListed(TDbQuery& Query, const QString& Suffix);
    // The listed columns' derived columns in an update: "SORT_URL=:SORT_URL<Suffix>, ...".
    static QStringList ListedBlockAssignments(const QString& Suffix);
    static QStringList DetailBlockInputs(const QString& Suffix);
    static QStringList DetailBlockAssignments(const QString& Suffix);
    static void BindDetails(TDbQuery& Query, const TShop& Shop, const QString& Suffix);
    static void ClearDetails(TDbQuery& Query, const QString& Suffix);

    // Whether the attached database's SHOPS has these columns (a collection made by an
    // older version has not, until it is opened for collecting).
    static bool Present(TDbQuery& Query);
    // Computes the columns of every shop that lacks them (written by an older version or by
    // SQL of its own), FillBlockShops shops to a statement. Uses both queries of the
    // transaction; commits nothing. Progress counts the shops, and is asked between
    // statements whether to stop: false when it stopped, with part of the shops written in
    // the transaction (for the caller to roll back).
    static bool FillMissing(TDbQuery& Reader, TDbQuery& Writer,
                            const TWorkProgress& Progress = {});
    // Marks every shop's columns as missing, for FillMissing to make anew.
    static void ForgetAll(TDbQuery& Query);

    // The filter text as the search columns must contain it; empty when nothing is left.
    static QString Needle(const QString& Typed);

    // The first collection format whose shops have them.
    static constexpr int SinceFormatVersion = 2;
    static constexpr int FillBlockShops = 32;
    // The collation key of a text's first KeyTextChars characters (those the engine's own
    // collated order compares), cut to KeyBytes bytes. A key holds every character's
    // first-level weights before the finer levels: the whole key of sixty kana or Latin
    // letters fits, and the first-level weights of some forty-five kanji do.
    static constexpr int KeyTextChars = 60;
    static constexpr int KeyBytes = 128;
    static constexpr int ListedSearchChars = 2000;   // URL, genre and name: 1,200 declared
    static constexpr int DetailSearchChars = 2000;  // a longer one is searched column by column
    // Between two columns in a search text: a control character that no filter text holds,
    // so that no match runs from one column into the next.
    static constexpr char16_t Separator = u'\x1f';
};
