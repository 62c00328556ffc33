#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <optional>
#include <vector>

// An .xlsx file as read by tests/support/read_workbook.py: Python's zipfile and
// xml.etree, a reader that shares no code with the writer.
struct TIndependentWorkbook {
    QStringList Sheets;
    QList<QStringList> Rows;  // every row of the first sheet; "" where a row has no cell
    QStringList CellTypes;    // the distinct "t" attributes of the cells ("n" when absent)
    QList<bool> BoldRows;     // whether every cell of the row is bold
    QStringList Frozen;       // ySplit and the top-left cell of a frozen pane, or empty
    QString Filter;           // the autofilter range, or empty
    std::vector<std::optional<double>> Widths;  // per column from the first
    QStringList NotText;       // cells whose number format is not Text ("@"), by reference
    QStringList Wrapped;       // cells that wrap their text, by reference
    bool TextColumns = false;  // every column given has the Text number format
};

inline TIndependentWorkbook ReadWorkbookIndependently(const QString& Path) {
    QProcess python;
    python.start("python3",
                 {QStringLiteral(VANTREL_TEST_DATA "/../support/read_workbook.py"), Path});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    TIndependentWorkbook result;
    auto texts = [](const QJsonValue& Array) {
        QStringList list;
        for (const auto& item : Array.toArray()) list << item.toString();
        return list;
    };
    result.Sheets = texts(json["sheets"]);
    for (const auto& row : json["rows"].toArray()) result.Rows << texts(row);
    result.CellTypes = texts(json["types"]);
    for (const auto& bold : json["bold"].toArray()) result.BoldRows << bold.toBool();
    result.Frozen = texts(json["frozen"]);
    result.Filter = json["filter"].toString();
    result.NotText = texts(json["nottext"]);
    result.Wrapped = texts(json["wrapped"]);
    result.TextColumns = json["textcols"].toBool();
    for (const auto& width : json["widths"].toArray()) {
        result.Widths.push_back(width.isNull() ? std::nullopt : std::optional(width.toDouble()));
    }
    return result;
}

// A cell of a workbook is text when it is an inline or a shared string: never a number,
// a date, a Boolean or a formula.
inline bool AllCellsAreText(const TIndependentWorkbook& Workbook) {
    for (const QString& type : Workbook.CellTypes) {
        if (type != QLatin1String("inlineStr") && type != QLatin1String("s")) return false;
    }
    return !Workbook.CellTypes.isEmpty();
}
