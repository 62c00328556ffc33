/*
 * Builds the warning text from an export report, whose listed losses can be fewer than its count
 * of lost cells.
 */
#include "cli/export_loss.h"

#include <QStringList>

QString ExportLossText(const QString& FileName, const TExportReport& Report) {
    QStringList cells;
    for (const TExportReport::TLoss& loss : Report.FirstLosses)
        cells << QStringLiteral("「%1」の%2").arg(loss.ShopName, loss.Column);
    // With 5 lost cells and 3 listed, ほか follows the three; with 3 and 3 it does not.
    if (Report.LostCells > static_cast<int>(Report.FirstLosses.size()))
        cells << QStringLiteral("ほか");
    return QStringLiteral(
               "%1: Shift_JIS にない文字を含むセルが %2 個あり、その文字を「〓」にしました"
               "（%3）。すべての文字を残すには --csv-encoding utf-8 か --xlsx "
               "で保存してください。")
        .arg(FileName)
        .arg(Report.LostCells)
        .arg(cells.join(QStringLiteral("、")));
}
