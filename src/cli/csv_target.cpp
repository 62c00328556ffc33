#include "cli/csv_target.h"

#include <QFileInfo>

#include "utility/replacing_file.h"

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Reason) {
    throw ECsvTargetError(QStringLiteral("ファイルのオープンに失敗しました。\n%1: %2")
                              .arg(FileName, Reason)
                              .toStdString());
}

}  // namespace

void CheckCsvTarget(const QString& FileName) {
    if (QFileInfo(FileName).isDir()) Fail(FileName, QStringLiteral("a folder of that name exists"));
    // The export writes its file beside the target and renames it over the target, so the
    // folder must take a new file and an existing target must be one the user may change.
    // The trial file is removed at once; the target is not touched.
    TReplacingFile trial(FileName);
    if (!trial.Open()) Fail(FileName, trial.ErrorString());
}
