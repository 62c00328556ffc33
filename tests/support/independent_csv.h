#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStringList>

// Reads a CSV file with Python's csv module and a Python codec (cp932 unless told; "utf-8-sig"
// for a UTF-8 file with its byte-order mark): a reader that shares no code with the writer.
inline QList<QStringList> ReadCsvIndependently(const QString& Path,
                                               const QString& Encoding = QStringLiteral("cp932")) {
    QProcess python;
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             Path, Encoding});
    python.waitForFinished(30000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QStringList> rows;
    for (const auto& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const auto& cell : row.toArray()) cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// The export writes every line break inside a cell as one LF.
inline QList<QStringList> AsExported(QList<QStringList> Rows) {
    for (QStringList& row : Rows) {
        for (QString& cell : row) cell.replace("\r\n", "\n").replace(u'\r', u'\n');
    }
    return Rows;
}
