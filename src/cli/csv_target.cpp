#include "cli/csv_target.h"

#include <QFile>
#include <QFileInfo>

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Reason) {
    throw ECsvTargetError(QStringLiteral("ファイルのオープンに失敗しました。\n%1: %2")
                              .arg(FileName, Reason)
                              .toStdString());
}

}  // namespace

void CheckCsvTarget(const QString& FileName) {
    const QFileInfo info(FileName);
    if (info.isDir()) Fail(FileName, QStringLiteral("a folder of that name exists"));
    QFile file(FileName);
    if (info.exists()) {
        // Append does not truncate: the file keeps its contents until the export.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            Fail(FileName, file.errorString());
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) Fail(FileName, file.errorString());
    file.close();
    file.remove();
}
