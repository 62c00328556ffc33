#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/shop_database.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"
#include "utility/temp_file.h"

// A fresh embedded database with the schema, on a temporary file of its own.
class TTestDatabase {
  public:
    TTestDatabase() : FFile(CreateTempFile(QStringLiteral(".fdb"))) {
        Data.CreateNew(FFile->GetFileName());
    }

    // Every row of a select, each column as text, in the order the statement gives.
    QList<QStringList> Rows(const QString& Select) {
        QList<QStringList> rows;
        TDbQuery& query = Data.WorkQuery;
        query.SetSQL(Select);
        for (query.Open(); !query.Eof(); query.Next()) {
            QStringList row;
            for (int i = 0; i < query.FieldCount(); ++i) row.append(query.Fields(i).AsString());
            rows.append(row);
        }
        query.Close();
        return rows;
    }

    // The stored shops' numbers, in number order.
    std::vector<qint32> ShopIds() {
        std::vector<qint32> ids;
        TDbQuery& query = Data.WorkQuery;
        for (qint32 id = FindNextId(query, 0); id > 0; id = FindNextId(query, id))
            ids.push_back(id);
        return ids;
    }

  private:
    std::shared_ptr<ITempFile> FFile;  // outlives the connection

  public:
    TShopDatabase Data;
};
