// The main window's genre panel: the list beside the genre entries, ticking, the search and
// the grid's query.
#include <QListWidget>
#include <QSet>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/genre_search.h"
#include "desktop/grid_hint.h"
#include "desktop/job_thread.h"
#include "desktop/shop_table_model.h"
#include "model/collection_state.h"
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
    // No genre is selected any more: the grid follows the lists. The genres come with a
    // job's end or another database, so the stored shops may have changed too.
    FTotalsStale = true;
    if (GridAttached()) ShowShops();
    UpdateGridHint();
}

void TFormMain::UpdateGridHint() {
    // While a job runs the grid fills by itself; without a database there is nothing to do.
    if (!GridAttached() || JobThread->HasThread()) {
        GridHint->ShowText(QString());
        return;
    }
    TGridHintState state;
    state.Genres = CheckListBoxGenre->count();
    state.Ticked = static_cast<int>(CheckedGenres().size());
    state.Shops = FTotalCounts.Shops;
    state.Selected = DataSourceShops->View().ShowsShops();
    GridHint->ShowText(GridHintText(state));
}

void TFormMain::CheckListBoxGenreClick() {
    if (!CheckListBoxGenre->selectedItems().isEmpty()) {
        // One entry of the two lists is selected at a time.
        FQuietSelection = true;
        ListAllShops->clearSelection();
        FQuietSelection = false;
    }
    ShowShops();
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
    if (CheckListBoxGenre->count() > 0 || DataSourceShops->rowCount() > 0)
        FindDialogGenre->Execute();
}

void TFormMain::FindDialogGenreFind() {
    // Genres first: a match is selected and the grid shows its shops. Then the shops of the
    // grid after the current one, then those of every genre.
    const QString text = FindDialogGenre->FindText();
    QStringList items;
    for (int index = 0; index < CheckListBoxGenre->count(); ++index) {
        items.append(CheckListBoxGenre->item(index)->text());
    }
    const QList<QListWidgetItem*> selected = CheckListBoxGenre->selectedItems();
    const int current = selected.isEmpty() ? -1 : CheckListBoxGenre->row(selected.first());
    const int found = FindGenre(items, current, text);
    if (found >= 0) {
        CheckListBoxGenre->setCurrentRow(found);
        CheckListBoxGenre->setFocus();
        return;
    }
    if (FindShop(text)) return;
    if (!DataSourceShops->View().AllShops && GridAttached()) {
        ListAllShops->setCurrentRow(0);
        ListAllShops->item(0)->setSelected(true);
        if (FindShop(text)) return;
    }
    SetStatusBarText(QStringLiteral("見つかりません"));
}
