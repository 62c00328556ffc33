#include "settings/check_list.h"

#include "settings/config.h"
#include "model/shop_database.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"

void ApplyCheckList(TDataModule1& DataModule, const QString& SettingsFileName,
                    const std::function<void()>& RefreshGrid) {
    TDBUtils::EnsureTransaction(DataModule.FDTransaction1);
    {
        // The file, not any dialog, is what the marks follow.
        const TConfig config(SettingsFileName);
        TShopRepository::SaveCheckList(DataModule.FDQuery1, config.CheckList);
    }
    TShopRepository::UpdateChecked(DataModule.FDQuery1);
    const bool gridOpen = DataModule.FDQueryShops.Active();
    DataModule.FDTransaction1.Commit();
    if (gridOpen && RefreshGrid) RefreshGrid();
}
