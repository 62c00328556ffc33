#pragma once

#include <QString>
#include <stdexcept>

// An export file (CSV or workbook) that the export will not be able to write.
class ECsvTargetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes sure, before a collection starts, that an export file can be written at the end: the
// shops live in a temporary database, so a collection whose export then fails is lost.
// A trial file is made beside the target and removed again; the target is not touched. Throws
// ECsvTargetError ("ファイルのオープンに失敗しました。", the path and the reason) otherwise. A full
// disk can still make the export fail later.
void CheckCsvTarget(const QString& FileName);
