// The main window's grid as a data tool: every shop or one genre's, sorted by any column,
// narrowed by the filter line, counted in the status bar, copied as tab-separated text,
// and browsable while a job runs, read through the grid's own connection.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <unordered_set>

#include "crawler/collection_resume.h"
#include "desktop/form_main.h"
#include "desktop/grid_column_fit.h"
#include "desktop/grid_copy.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/grid_hint.h"
#include "desktop/grid_whole_keys.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/open_web_site.h"
#include "desktop/shop_table_model.h"
#include "model/collection_state.h"
#include "model/shop_database.h"
#include "model/shop_grid_source.h"
#include "model/viewer_check_list.h"

namespace {

constexpr int UrlColumn = 0;

}  // namespace

QWidget* TFormMain::CreateAllShopsEntry() {
    ListAllShops = new QListWidget(this);
    ListAllShops->setObjectName(QStringLiteral("ListAllShops"));
    ListAllShops->setSelectionMode(QAbstractItemView::SingleSelection);
    ListAllShops->addItem(QStringLiteral("すべてのショップ"));
    ListAllShops->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListAllShops->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListAllShops->setFixedHeight(ListAllShops->sizeHintForRow(0) + 2 * ListAllShops->frameWidth() +
                                 2);
    connect(ListAllShops, &QListWidget::itemSelectionChanged, this, [this] {
        if (FQuietSelection || ListAllShops->selectedItems().isEmpty()) return;
        // One entry of the two lists is selected at a time.
        FQuietSelection = true;
        CheckListBoxGenre->clearSelection();
        FQuietSelection = false;
        RunGuarded(this, [this] { ShowShops(); });
    });
    return ListAllShops;
}

QWidget* TFormMain::CreateGridPanel() {
    GridFilterBar = new TGridFilterBar(this);
    connect(GridFilterBar, &TGridFilterBar::Changed, this,
            [this] { RunGuarded(this, [this] { ShowShops(); }); });

    QHeaderView* header = DBGridShops->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setMinimumSectionSize(TGridColumnFit::MinWidth);
    FColumnFit = new TGridColumnFit(DBGridShops, DataSourceShops);
    new TGridWholeKeys(DBGridShops, DataSourceShops);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this] { RunGuarded(this, [this] { ShowShops(true); }); });
    DBGridShops->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGridShops->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CreateGridActions();

    // The counts have a line of their own under the grid, not a place in the status bar,
    // whose whole width is left to the status and the end of a run.
    FCountsLabel = new QLabel(this);
    FCountsLabel->setObjectName(QStringLiteral("StatusBarCounts"));
    FCountsLabel->setContentsMargins(4, 1, 4, 1);
    FCountsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FCountsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    FGridRefresh = new QTimer(this);
    FGridRefresh->setInterval(GridRefreshMs);
    connect(FGridRefresh, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { GridRefreshTick(); }); });

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelShops"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GridFilterBar);
    layout->addWidget(DBGridShops, 1);
    layout->addWidget(FCountsLabel);
    return panel;
}

void TFormMain::CreateGridActions() {
    ActionCopyShops = new QAction(QStringLiteral("コピー"), this);
    ActionCopyShops->setObjectName(QStringLiteral("ActionCopyShops"));
    ActionCopyShops->setShortcut(QKeySequence::Copy);
    ActionCopyShops->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActionOpenShopPage = new QAction(QStringLiteral("ショップのページを開く"), this);
    ActionOpenShopPage->setObjectName(QStringLiteral("ActionOpenShopPage"));
    ActionCopyShopUrl = new QAction(QStringLiteral("URLをコピー"), this);
    ActionCopyShopUrl->setObjectName(QStringLiteral("ActionCopyShopUrl"));
    DBGridShops->addAction(ActionCopyShops);
    ConnectActions({{ActionCopyShops, &TFormMain::CopySelectedShops},
                    {ActionOpenShopPage, &TFormMain::OpenShopPage},
                    {ActionCopyShopUrl, &TFormMain::CopyShopUrl}});

    PopupMenuShops = new QMenu(this);
    PopupMenuShops->setObjectName(QStringLiteral("PopupMenuShops"));
    PopupMenuShops->addAction(ActionCopyShops);
    PopupMenuShops->addSeparator();
    PopupMenuShops->addAction(ActionOpenShopPage);
    PopupMenuShops->addAction(ActionCopyShopUrl);
    DBGridShops->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridShops, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        const bool onShop = !CurrentShopUrl().isEmpty();
        ActionOpenShopPage->setEnabled(onShop);
        ActionCopyShopUrl->setEnabled(onShop);
        ActionCopyShops->setEnabled(DBGridShops->selectionModel()->hasSelection());
        PopupMenuShops->popup(DBGridShops->viewport()->mapToGlobal(At));
    });
}

bool TFormMain::GridAttached() const { return FGridSource && FGridSource->IsOpen(); }

void TFormMain::AttachGrid() {
    if (!FGridSource) FGridSource = std::make_unique<TShopGridSource>();
    FGridSource->Open(DatabaseFileName());
    if (FOpen->Marks() == TCheckMarks::ViewersOwn)
        TViewerCheckList::Fill(FGridSource->CountsQuery, OwnCheckList());
    DataSourceShops->SetSource(FGridSource.get());
    FTotalsStale = true;
}

void TFormMain::DetachGrid() {
    DataSourceShops->SetSource(nullptr);
    if (FGridSource) FGridSource->Close();
}

void TFormMain::ShowShops(bool OrderOnly) {
    if (!GridAttached()) {
        DataSourceShops->Clear();
        UpdateGridHint();
        return;
    }
    // The totals change with the stored shops only, not with what the grid shows.
    if (FTotalsStale) UpdateCounts(true);
    TShopGridView view;
    const QList<QListWidgetItem*> genre = CheckListBoxGenre->selectedItems();
    if (!genre.isEmpty()) {
        view.Genre = genre.first()->text();
    } else if (!ListAllShops->selectedItems().isEmpty() || FTotalCounts.Shops > 0) {
        // Once there are shops, the grid shows them all unless a genre is chosen.
        view.AllShops = true;
        if (ListAllShops->selectedItems().isEmpty()) {
            FQuietSelection = true;
            ListAllShops->item(0)->setSelected(true);
            FQuietSelection = false;
        }
    }
    const QHeaderView* header = DBGridShops->horizontalHeader();
    const int sorted = header->sortIndicatorSection();
    if (sorted >= 0 && sorted < TShopTableModel::ColumnCount) {
        view.SortField = QLatin1String(TShopTableModel::Columns()[sorted].Field);
        view.Descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    }
    GridFilterBar->ApplyTo(view);
    view.Marks = FOpen->Marks();
    view.NewShopsRun = NewShopsRun();
    // A header click shows the same shops in another order, whose counts stay as they are:
    // counting would read every shop again.
    TShopGridView before = DataSourceShops->View();
    before.SortField = view.SortField;
    before.Descending = view.Descending;
    const bool sameShops = OrderOnly && before == view;
    DataSourceShops->SetView(view);
    FitColumnsOnce();
    UpdateGridHint();
    if (sameShops) return;
    // The counts of the view follow its first screen.
    QTimer::singleShot(0, this, [this] { RunGuarded(this, [this] { UpdateCounts(false); }); });
}

void TFormMain::UpdateCounts(bool Totals) {
    if (!GridAttached()) return;
    if (Totals) {
        TShopGridView view = DataSourceShops->View();
        // The grid may still show the view of the database before, or of the run before.
        view.Marks = FOpen->Marks();
        view.NewShopsRun = NewShopsRun();
        FTotalCounts = TShopGridQuery::TotalCounts(FGridSource->CountsQuery, view);
        FTotalsStale = false;
    } else {
        const TShopGridView& view = DataSourceShops->View();
        FShownCounts = view.ShowsShops() ? TShopGridQuery::Counts(FGridSource->CountsQuery, view,
                                                                  FGridSource->Keyed)
                                         : TShopGridCounts{};
    }
    FCountsLabel->setText(CountsText());
    if (Totals) UpdateSaveAction();
}

qint32 TFormMain::NewShopsRun() {
    const auto run = TCollectionState::LastRun(FGridSource->CountsQuery);
    return run && run->Kind == TRunKind::Update ? run->Id : 0;
}

void TFormMain::UpdateSaveAction() {
    // A file of no shop would be a header line only: saving waits for the first shop. While a
    // job runs, the shops it has committed are saved through the grid's own attachment.
    ActionSaveToFile->setEnabled(GridAttached() && FTotalCounts.Shops > 0);
}

QString TFormMain::CountsText() const {
    const auto part = [](const TShopGridCounts& Counts) {
        return QStringLiteral("%1 件（チェック済み %2・新しい %3・詳細が空 %4）")
            .arg(GroupedNumber(Counts.Shops), GroupedNumber(Counts.Checked),
                 GroupedNumber(Counts.New), GroupedNumber(Counts.WithoutDetails));
    };
    return QStringLiteral("表示 ") + part(FShownCounts) + QStringLiteral(" ／ 全 ") +
           part(FTotalCounts);
}

void TFormMain::RefreshShops() {
    if (!GridAttached()) return;
    const QModelIndex current = DBGridShops->currentIndex();
    const qint32 currentShop = current.isValid() ? DataSourceShops->ShopId(current.row()) : 0;
    const int scrolled = DBGridShops->verticalScrollBar()->value();
    const int scrolledAcross = DBGridShops->horizontalScrollBar()->value();
    DataSourceShops->Refresh();
    if (currentShop != 0) {
        const int row = DataSourceShops->RowOf(currentShop);
        if (row >= 0) {
            DBGridShops->selectionModel()->setCurrentIndex(
                DataSourceShops->index(row, current.column()), QItemSelectionModel::NoUpdate);
        }
    }
    DBGridShops->verticalScrollBar()->setValue(scrolled);
    DBGridShops->horizontalScrollBar()->setValue(scrolledAcross);
    UpdateCounts(true);
    UpdateCounts(false);
    FitColumnsOnce();
    UpdateGridHint();
}

void TFormMain::GridRefreshTick() {
    // New shops re-read the numbers; otherwise only the texts in sight, which the detail
    // step fills in, are read again.
    if (!GridAttached()) return;
    const int stored = TShopGridQuery::StoredShops(FGridSource->CountsQuery);
    if (stored != FRefreshShopCount) {
        FRefreshShopCount = stored;
        FTotalsStale = true;
        if (!DataSourceShops->View().ShowsShops()) {
            ShowShops();
        } else {
            RefreshShops();
        }
        FTicksSinceCount = 0;
    } else {
        DataSourceShops->ReloadTexts();
        // The details of the shops in sight may have arrived since.
        FitColumnsOnce();
        // The detail step changes what the counts count without adding shops.
        if (++FTicksSinceCount >= RecountEveryTicks) {
            FTicksSinceCount = 0;
            UpdateCounts(true);
            UpdateCounts(false);
        }
    }
}

void TFormMain::FitColumnsOnce() {
    // Fitted again until the shops in sight have details: widths fitted to empty columns would
    // otherwise stay (and be kept for the next run). Widths the user dragged stay the user's.
    if (FColumnsFitted || DataSourceShops->rowCount() == 0) return;
    if (FColumnFit->UserSized()) {
        FColumnsFitted = true;
        return;
    }
    FColumnsFitted = FColumnFit->Fit();
}

void TFormMain::ActionFitColumnsExecute() {
    FColumnFit->Fit();
    FColumnsFitted = true;
}

void TFormMain::CopySelectedShops() {
    int rows = 0;
    const QString text = SelectionAsTsv(*DataSourceShops, *DBGridShops->selectionModel(), &rows);
    if (text.isEmpty()) return;
    QApplication::clipboard()->setText(text);
    SetStatusBarText(QStringLiteral("%1 件のショップをコピーしました。").arg(GroupedNumber(rows)));
}

QString TFormMain::CurrentShopUrl() const {
    const QModelIndex current = DBGridShops->currentIndex();
    return current.isValid() ? DataSourceShops->Text(current.row(), UrlColumn) : QString();
}

void TFormMain::OpenShopPage() {
    const QString url = CurrentShopUrl();
    if (url.isEmpty() || OpenWebSite(url, this)) return;
    // No browser took the address (none installed, or none set for web pages): said in
    // Japanese, with the address to paste into a browser elsewhere.
    const int answer = TMessageBox::Ask(
        this,
        QStringLiteral("ブラウザを起動できませんでした。ショップのページを開くには、"
                       "URLをコピーしてブラウザに貼り付けてください。\n%1")
            .arg(url),
        {QStringLiteral("URLをコピー"), QStringLiteral("閉じる")});
    if (answer == 0) CopyShopUrl();
}

void TFormMain::CopyShopUrl() {
    const QString url = CurrentShopUrl();
    if (!url.isEmpty()) QApplication::clipboard()->setText(url);
}

bool TFormMain::FindShop(const QString& Text) {
    if (!GridAttached() || !DataSourceShops->View().ShowsShops()) return false;
    const std::vector<qint32> matching =
        TShopGridQuery::MatchingIds(FGridSource->CountsQuery, DataSourceShops->View(), Text,
                                    FGridSource->Keyed);
    if (matching.empty()) return false;
    const std::unordered_set<qint32> wanted(matching.begin(), matching.end());
    const int start =
        DBGridShops->currentIndex().isValid() ? DBGridShops->currentIndex().row() : -1;
    // Downward from the current row, then from the top; only numbers are read on the way.
    int found = -1;
    for (int row = start + 1; found < 0 && DataSourceShops->FetchUpTo(row); ++row) {
        if (wanted.count(DataSourceShops->ShopId(row))) found = row;
    }
    for (int row = 0; found < 0 && row < start; ++row) {
        if (wanted.count(DataSourceShops->ShopId(row))) found = row;
    }
    if (found < 0) return false;
    const int column = std::max(0, DBGridShops->currentIndex().column());
    const QModelIndex index = DataSourceShops->index(found, column);
    DBGridShops->setCurrentIndex(index);
    DBGridShops->scrollTo(index, QAbstractItemView::PositionAtCenter);
    DBGridShops->setFocus();
    return true;
}
