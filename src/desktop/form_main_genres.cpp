// The main window's genre panel: the list beside the genre entries, ticking, the search and
// the grid's query.
#include <QListWidget>
#include <QSet>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/genre_search.h"
#include "desktop/grid_hint.h"
#include "desktop/job_thread.h"
#include "model/collection_state.h"
#include "desktop/shop_table_model.h"
#include "model/shop_database.h"

void TFormMain::RefreshGenreList() {
    FGenres = LoadGenres(FDatabase->WorkQuery);
    FQuietSelection = true;
    CheckListBoxGenre->setUpdatesEnabled(false);
    CheckListBoxGenre->clear();
    for (const auto& genre : FGenres) {
        auto* item = new QListWidgetItem(genre.GenreName, CheckListBoxGenre);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    CheckListBoxGenre->setCurrentRow(-1);
    CheckListBoxGenre->setUpdatesEnabled(true);
    FQuietSelection = false;
    UpdateGridHint();
}

void TFormMain::UpdateGridHint() {
    if (!FDatabase || !FDatabase->Connection.Connected() || JobThread->HasThread()) {
        GridHint->ShowText(QString());
        return;
    }
    TGridHintState state;
    state.Genres = CheckListBoxGenre->count();
    state.Ticked = static_cast<int>(CheckedGenres().size());
    state.Shops = TCollectionState::Counts(FDatabase->WorkQuery).Shops;
    state.Selected = !CheckListBoxGenre->selectedItems().isEmpty();
    GridHint->ShowText(GridHintText(state));
}

void TFormMain::CheckListBoxGenreClick() {
    CloseShops();
    const QList<QListWidgetItem*> selected = CheckListBoxGenre->selectedItems();
    if (selected.isEmpty() || !FDatabase) {
        UpdateGridHint();
        return;
    }
    TDbQuery& shops = FDatabase->GenreShopsQuery;
    shops.ParamByName(QStringLiteral("GENRE")).SetAsString(selected.first()->text());
    shops.Open();
    DataSourceShops->DataSetChanged();
    UpdateGridHint();
}

TAllShopPageParser::TGenreDynArray TFormMain::CheckedGenres() const {
    TAllShopPageParser::TGenreDynArray result;
    const int count = std::min(CheckListBoxGenre->count(), static_cast<int>(FGenres.size()));
    for (int index = 0; index < count; ++index) {
        if (CheckListBoxGenre->item(index)->checkState() == Qt::Checked) {
            result.push_back(FGenres[index]);
        }
    }
    return result;
}

void TFormMain::SetAllChecks(bool Checked) {
    for (int index = 0; index < CheckListBoxGenre->count(); ++index) {
        CheckListBoxGenre->item(index)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormMain::TickGenres(const QStringList& Names) {
    const QSet<QString> ticked(Names.begin(), Names.end());
    for (int index = 0; index < CheckListBoxGenre->count(); ++index) {
        QListWidgetItem* item = CheckListBoxGenre->item(index);
        item->setCheckState(ticked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormMain::ActionAllShopGenreSelectAllExecute() { SetAllChecks(true); }

void TFormMain::ActionAllShopGenreSelectNonExecute() { SetAllChecks(false); }

void TFormMain::ActionFindExecute() {
    if (CheckListBoxGenre->count() > 0) FindDialogGenre->Execute();
}

void TFormMain::FindDialogGenreFind() {
    // While a job runs the list is disabled and cannot take the focus: the search is refused.
    if (!CheckListBoxGenre->isEnabled()) return;
    QStringList items;
    for (int index = 0; index < CheckListBoxGenre->count(); ++index) {
        items.append(CheckListBoxGenre->item(index)->text());
    }
    const QList<QListWidgetItem*> selected = CheckListBoxGenre->selectedItems();
    const int current = selected.isEmpty() ? -1 : CheckListBoxGenre->row(selected.first());
    const int found = FindGenre(items, current, FindDialogGenre->FindText());
    if (found < 0) return;
    // A match found by the search is selected without re-reading the grid.
    FQuietSelection = true;
    CheckListBoxGenre->setCurrentRow(found);
    FQuietSelection = false;
    CheckListBoxGenre->setFocus();
}
