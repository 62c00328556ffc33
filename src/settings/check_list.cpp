/*
 * Loads the settings afresh, stores their check list and updates the marks inside one transaction,
 * so an exception on the way leaves the function before Commit.
 */
#include "settings/check_list.h"

#include "settings/config.h"
#include "model/shop_database.h"
#include "model/db_utils.h"
#include "model/shop_repository.h"

void ApplyCheckList(TShopDatabase& Database, const QString& SettingsFileName,
                    const std::function<void()>& RefreshGrid) {
    TDBUtils::EnsureTransaction(Database.WorkTransaction);
    {
        // The file, not any dialog, is what the marks follow.
        const TConfig config(SettingsFileName);
        TShopRepository::SaveCheckList(Database.WorkQuery, config.CheckList);
    }
    TShopRepository::UpdateChecked(Database.WorkQuery);
    // Asked before Commit, so the refresh depends on whether the grid was open up to then.
    const bool gridOpen = Database.GenreShopsQuery.Active();
    Database.WorkTransaction.Commit();
    if (gridOpen && RefreshGrid) RefreshGrid();
}
