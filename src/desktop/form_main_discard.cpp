// The main window's guard of collected shops: the temporary database is gone with the
// window, so its shops are lost unless they were saved to a file. Each step that would lose
// them asks first.
#include "desktop/discard_question.h"
#include "desktop/form_main.h"
#include "model/collection_state.h"
#include "model/shop_database.h"

int TFormMain::UnsavedShopCount() {
    // A kept collection file holds its shops itself.
    if (!FUnsavedShops || FOpen->Kept() || !FDatabase) return 0;
    if (!FDatabase->Connection.Connected()) return 0;
    return TCollectionState::Counts(FDatabase->WorkQuery).Shops;
}

bool TFormMain::MayDiscardShops(const QString& What) {
    const int shops = UnsavedShopCount();
    if (shops == 0) return true;
    switch (TDiscardQuestion::Ask(this, shops, What)) {
        case TDiscardAnswer::Save:
            ActionSaveToFileExecute();
            // A save dialog that was cancelled, or a save that failed, keeps the shops.
            return !FUnsavedShops;
        case TDiscardAnswer::Discard:
            return true;
        case TDiscardAnswer::Cancel:
            break;
    }
    return false;
}
