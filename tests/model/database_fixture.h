#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "model/shop_database.h"
#include "model/db_utils.h"

// Runs one statement on Data in a transaction of its own and commits it.
inline void ExecOn(TShopDatabase& Data, const QString& Sql) {
    TDBUtils::EnsureTransaction(Data.WorkTransaction);
    Data.WorkQuery.SetSQL(Sql);
    Data.WorkQuery.ExecSQL();
    Data.WorkTransaction.Commit();
}

// A fresh embedded database with the schema, in a folder of its own, per test.
class TDatabaseFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        FileName = Dir.filePath(QStringLiteral("shops.fdb"));
        Module.CreateNew(FileName);
    }

    TDbQuery& Query() { return Module.WorkQuery; }

    // Runs one statement outside the repository and commits it.
    void Exec(const QString& Sql) {
        Query().SetSQL(Sql);
        Query().ExecSQL();
    }

    QString ScalarText(const QString& Sql) {
        Query().SetSQL(Sql);
        Query().Open();
        const QString Result = Query().Fields(0).AsString();
        Query().Close();
        return Result;
    }

    QTemporaryDir Dir;  // declared first: the database file goes after the connection
    QString FileName;
    TShopDatabase Module;
};
