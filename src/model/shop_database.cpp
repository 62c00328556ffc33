#include "model/shop_database.h"

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1()
    : FDTransaction1(&FDConnection1),
      FDQuery1(&FDConnection1),
      FDQueryShops(&FDConnection1, &FDTransaction1) {
    FDConnection1.DriverName = QStringLiteral("FB");
    FDConnection1.Transaction = &FDTransaction1;
    FDQueryShops.SetSQL(QStringLiteral("select * from SHOPS where genre=:GENRE"));
}

TDataModule1::~TDataModule1() {
    try {
        FDConnection1.Close();
    } catch (...) {
        // The database file is thrown away after this; a failure here changes nothing.
    }
}
