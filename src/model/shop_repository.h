#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "model/export_format.h"
#include "model/shop.h"

class TDbQuery;

// The SQL on SHOPS and CHECK_LIST. Every operation replaces the query's SQL text, starts
// and commits nothing (callers wrap writes in a unit of work) and lets database errors
// through unchanged.
class TShopRepository {
  public:
    // Inserts a shop numbered from SEQ_SHOP_ID and returns its number.
    static qint32 AddInfo(TDbQuery& Query, const QString& Url, const QString& Genre,
                          const QString& ShopName);
    static qint32 Count(TDbQuery& Query);
    // Throws std::runtime_error "該当する店舗情報が見つかりません。" when there is no such
    // shop; the query is closed on both paths.
    static TShop FindById(TDbQuery& Query, qint32 ID);
    // Writes the whole shop table as a CSV file in the ANSI code page, reading RecordCount
    // rows per query (defined with the table export).
    static void SaveToFile(TDbQuery& Query, const QString& FileName, int RecordCount = 1000);
    // The same table in the given format. Throws EInOutError "ファイルのオープンに失敗しました。"
    // when the file cannot be created (nothing is read then) and
    // "ファイルの書き込みに失敗しました。" when a row or the end of the file cannot be written.
    // With StoredByRun, only the shops that the collection run of that number stored (see
    // collection_state.h); a negative number matches none.
    // The file is made beside FileName and takes its place only when whole: after an error
    // the file that was there is unchanged. Returns what the file could not keep.
    static TExportReport SaveToFile(TDbQuery& Query, const QString& FileName, TExportFormat Format,
                                    int RecordCount = 1000, qint32 StoredByRun = 0,
                                    const TExportSettings& Settings = {});
    // The changes a refresh or update recorded (refresh_state.h) in the same formats, one row a
    // changed field (ShopChangeHeader): those of run RunId, or with RunId 0 every change
    // since the start of the day Since.
    static TExportReport SaveChangesToFile(TDbQuery& Query, const QString& FileName,
                                           TExportFormat Format, qint32 RunId, const QDate& Since,
                                           const TExportSettings& Settings = {});
    // Replaces CHECK_LIST with the non-empty entries, unchanged and in order.
    static void SaveCheckList(TDbQuery& Query, const QStringList& CheckList);
    static QStringList GetCheckList(TDbQuery& Query);
    static void SetDetail(TDbQuery& Query, const TShop& Shop);
    static void SetDetail(TDbQuery& Query, qint32 ID, const QString& CompanyName,
                          const QString& PostCode, const QString& Address, const QString& Tel,
                          const QString& Fax, const QString& AadministrationPerson,
                          const QString& SecurityPerson, const QString& Email, bool Spam);
    // Re-marks every shop: CHECKED is "○" exactly when its SHOP_URL is on CHECK_LIST.
    static void UpdateChecked(TDbQuery& Query);

    // The CSV column captions (defined with the table export).
    static QStringList GetCsvHeader();

  private:
    static TShop LoadFromQuery(TDbQuery& Query);
};

// The lowest shop number greater than ID, or 0 when there is none; FindNextId(Query, 0)
// gives the first shop. The query is left closed.
qint32 FindNextId(TDbQuery& Query, qint32 ID);
