#pragma once

#include <QString>

#include "model/export_format.h"

// The warning for a Shift_JIS CSV in which some cells lost characters: how many, the first
// few shops and columns, and the two files that keep everything.
QString ExportLossText(const QString& FileName, const TExportReport& Report);
