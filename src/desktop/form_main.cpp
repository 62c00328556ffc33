/*
 * Builds the main window, opens the database of the run and takes everything down again in a fixed
 * order. The constructor makes the actions, then the widgets that show them, then the job thread,
 * the temporary file and the database objects. The first showEvent sets the window's size and
 * queues FirstIdle, which opens the run database, attaches the grid and then opens the start
 * collection if one was given. Actions, genre selections and find requests reach the window's
 * methods through RunGuarded. The destructor stops a running job before it releases what the job
 * may be using.
 */
#include "desktop/form_main.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "crawler/http_client.h"
#include "database/database_address.h"
#include "desktop/desktop_fonts.h"
#include "desktop/find_dialog.h"
#include "desktop/grid_column_fit.h"
#include "desktop/grid_hint.h"
#include "desktop/help_file.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/progress_bar.h"
#include "desktop/shop_table_model.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_grid_source.h"
#include "settings/config.h"
#include "utility/run_database_file.h"
#include "utility/temp_file.h"

namespace {

// An empty Hint leaves the status tip unset and the tooltip to Qt, which derives it from the
// caption. An empty ShortCut or Image means the action has none.
QAction* NewAction(QObject* Parent, const char* Name, const QString& Caption, const QString& Hint,
                   const QKeySequence& ShortCut = {}, const QString& Image = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty()) {
        action->setStatusTip(Hint);
        action->setToolTip(Hint);
    }
    action->setShortcut(ShortCut);
    if (!Image.isEmpty()) action->setIcon(QIcon(Image));
    return action;
}

}  // namespace

// The order of the calls matters: the layout puts the actions into the tool bar, and the grid hint
// needs the grid that CreateLayout makes.
TFormMain::TFormMain(QWidget* Owner) : QMainWindow(Owner) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFont(TahomaFont(8));
    CreateActions();
    CreateLayout();
    GridHint = new TGridHint(DBGridShops);
    // itemChanged comes once for each item, so ticking 50 genres sends 50 signals. The first one
    // queues a zero timer and the flag swallows the rest, so UpdateGridHint runs once, when the
    // event loop turns again. The flag is cleared before the update, so that a failure in it
    // cannot block later ones.
    connect(CheckListBoxGenre, &QListWidget::itemChanged, this, [this] {
        if (FGridHintQueued) return;
        FGridHintQueued = true;
        QTimer::singleShot(0, this, [this] {
            FGridHintQueued = false;
            RunGuarded(this, [this] { UpdateGridHint(); });
        });
    });
    JobThread = new TJobThread(this);
    ConnectJobThread();

    // The database of the run lives in this file; every run starts with empty tables.
    TempFile = CreateRunDatabaseFile();
    HttpClient = std::make_unique<THttpClient>();
    // The menus have to be in place before the resize at the end, which adds the menu bar's height
    // to the designed 418 pixels.
    CreateFileMenu();
    CreateKeys();
    CreateMenus();
    FDatabase = std::make_unique<TShopDatabase>();
    ShopDatabase = FDatabase.get();
    // FOpen is built on a reference to the database, so FDatabase must be made before it and
    // outlive it.
    FOpen = std::make_unique<TOpenCollection>(*FDatabase);
    // The handler is static to TConfig and holds this window's pointer; the destructor has to take
    // it back.
    TConfig::SetWarningHandler(
        [this](const QString& Message) { TMessageBox::Show(this, QMessageBox::Warning, Message); });
    // The client area keeps its designed size below the menu bar.
    resize(740, 418 + menuBar()->sizeHint().height());
}

// Takes things down from user to used: the job, the grid, the open collection, the database and
// last the database's file.
TFormMain::~TFormMain() {
    // A job still running uses the shop database: let it wind up before anything goes.
    if (JobThread->HasThread()) {
        // Terminate only asks for the end; WaitFor makes sure that the thread no longer touches
        // the database when the lines below run.
        JobThread->Terminate();
        JobThread->WaitFor();
    }
    // A warning that came after this point would otherwise call into a destroyed window.
    TConfig::SetWarningHandler({});
    // The grid reads through the database, so it lets go before the database is destroyed.
    DetachGrid();
    // The shared pointer is cleared only while it still points to this window's own database; one
    // that has been set to another object since is left alone.
    if (ShopDatabase == FDatabase.get()) ShopDatabase = nullptr;
    FOpen.reset();
    FDatabase.reset();
    FGenres.clear();
    // After the connection: removes the database file.
    TempFile.reset();
}

// The init-capture gives each connection its own copy of the member pointer. The list and its
// pairs are gone by the time an action is triggered, so a reference to them would dangle.
void TFormMain::ConnectActions(std::initializer_list<TActionHandler> Handlers) {
    for (const auto& [action, handler] : Handlers) {
        connect(action, &QAction::triggered, this,
                [this, handler = handler] { RunGuarded(this, [&] { (this->*handler)(); }); });
    }
}

void TFormMain::CreateActions() {
    ActionGetDataAllShopGenre =
        NewAction(this, "ActionGetDataAllShopGenre", QStringLiteral("ジャンル情報を取得する"),
                  QStringLiteral("ジャンル情報を取得します"), QKeySequence(Qt::CTRL | Qt::Key_F5),
                  QStringLiteral(":/icons/fetch.png"));
    // Tool buttons take their caption from the icon text and menus from the text, so the &X
    // mnemonic belongs to the tool bar's button and does not show in a menu.
    ActionGetDataAllShopGenre->setIconText(QStringLiteral("ジャンル情報を取得する(&X)"));
    ActionAllShopGenreSelectOk =
        NewAction(this, "ActionAllShopGenreSelectOk", QStringLiteral("ショップ情報を取得する"),
                  QStringLiteral("選択されたジャンルのショップ情報を取得します"),
                  QKeySequence(Qt::CTRL | Qt::Key_F6), QStringLiteral(":/icons/fetch.png"));
    ActionAllShopGenreSelectOk->setIconText(QStringLiteral("ショップ情報を取得する(&Z)"));
    ActionSaveToFile =
        NewAction(this, "ActionSaveToFile", QStringLiteral("ファイルに保存する"),
                  QStringLiteral("ショップデータをCSVファイルに保存します"),
                  QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral(":/icons/save.png"));
    ActionSaveToFile->setIconText(QStringLiteral("ファイルに保存する(&Y)"));
    ActionSaveToFile->setEnabled(false);
    ActionEditCheckList = NewAction(
        this, "ActionEditCheckList", QStringLiteral("チェックリストの編集"),
        QStringLiteral("チェックリストを編集します"), {}, QStringLiteral(":/icons/checklist.png"));
    ActionEditCheckList->setIconText(QStringLiteral("チェックリストの編集(&V)"));
    ActionCancel = NewAction(this, "ActionCancel", QStringLiteral("キャンセル"),
                             QStringLiteral("データの取得を中止します。"), {},
                             QStringLiteral(":/icons/cancel.png"));
    // Nothing runs yet that could be cancelled. BtnCancel follows this state, because the action
    // is its default action.
    ActionCancel->setEnabled(false);
    ActionHelpVersion = NewAction(this, "ActionHelpVersion", QStringLiteral("バージョン情報"),
                                  QStringLiteral("バージョン情報を表示します。"));
    ActionHelp = NewAction(this, "ActionHelp", QStringLiteral("ヘルプ"), {},
                           QKeySequence(QKeySequence::HelpContents));
    ActionAllShopGenreSelectAll =
        NewAction(this, "ActionAllShopGenreSelectAll", QStringLiteral("すべてチェック"),
                  QStringLiteral("すべてのジャンルをチェックします"));
    ActionAllShopGenreSelectNon =
        NewAction(this, "ActionAllShopGenreSelectNon", QStringLiteral("チェックを外す"),
                  QStringLiteral("すべてのチェックを外します"));
    ActionFind = NewAction(this, "ActionFind", QStringLiteral("検索"), {},
                           QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcuts work wherever the focus is in the window, shown in a bar or not.
    addActions(
        {ActionGetDataAllShopGenre, ActionAllShopGenreSelectOk, ActionSaveToFile, ActionFind});

    // The table copies the action pointers, so it has to stand after the last NewAction call; the
    // members hold no valid value before that.
    ConnectActions({
        {ActionGetDataAllShopGenre, &TFormMain::ActionGetDataAllShopGenreExecute},
        {ActionAllShopGenreSelectOk, &TFormMain::ActionAllShopGenreSelectOkExecute},
        {ActionSaveToFile, &TFormMain::ActionSaveToFileExecute},
        {ActionEditCheckList, &TFormMain::ActionEditCheckListExecute},
        {ActionCancel, &TFormMain::ActionCancelExecute},
        {ActionHelpVersion, &TFormMain::ActionHelpVersionExecute},
        {ActionHelp, &TFormMain::ActionHelpExecute},
        {ActionAllShopGenreSelectAll, &TFormMain::ActionAllShopGenreSelectAllExecute},
        {ActionAllShopGenreSelectNon, &TFormMain::ActionAllShopGenreSelectNonExecute},
        {ActionFind, &TFormMain::ActionFindExecute},
    });
}

// The four Create calls come first because the splitter and the central widget take over the
// panels that they make.
void TFormMain::CreateLayout() {
    CreateToolBar();
    CreateStatusPanel();
    CreateGenrePanel();
    CreateGrid();

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(PanelAllShopGenre);
    Splitter->addWidget(CreateGridPanel());
    // Only the grid's side has a stretch factor, so it takes the extra width when the window
    // grows. The designed 740 pixels are split into 161 for the genres and 579 for the grid.
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({161, 740 - 161});

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelStatus);
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);

    // One simple panel; hints of the controls under the mouse show over it for a moment.
    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar1Text"));
    // A text longer than the window is cut at the window's edge, never widens it; the
    // tooltip holds it whole.
    FStatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(FStatusLabel, 1);
    statusBar()->setMinimumHeight(19);
    statusBar()->setSizeGripEnabled(true);
}

void TFormMain::CreateToolBar() {
    ActionToolBar = new QToolBar(this);
    ActionToolBar->setObjectName(QStringLiteral("ActionToolBar"));
    ActionToolBar->setMovable(false);
    ActionToolBar->setFloatable(false);
    // The main window's own context menu lists this toggle; disabled, it cannot be used to hide
    // the bar.
    ActionToolBar->toggleViewAction()->setEnabled(false);
    ActionToolBar->setFixedHeight(42);
    ActionToolBar->setIconSize(QSize(32, 32));
    ActionToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar->setFont(TahomaFont(8));
    // The rules find the bar by its object name, so a change of that name has to be made here too.
    ActionToolBar->setStyleSheet(
        QStringLiteral("QToolBar#ActionToolBar { spacing: 0px; }"
                       "QToolBar#ActionToolBar QToolButton { color: black; padding: 2px 4px; }"
                       "QToolBar#ActionToolBar QToolButton:disabled { color: #6D6D6D; }"
                       "QToolBar#ActionToolBar QToolButton:hover { background: white; }"));
    addToolBar(Qt::TopToolBarArea, ActionToolBar);
    ActionToolBar->addAction(ActionGetDataAllShopGenre);
    ActionToolBar->addAction(ActionAllShopGenreSelectOk);
    ActionToolBar->addAction(ActionSaveToFile);
    ActionToolBar->addAction(ActionEditCheckList);
    // The check-list button shows its image only.
    if (auto* button =
            qobject_cast<QToolButton*>(ActionToolBar->widgetForAction(ActionEditCheckList))) {
        // This overrides the style set on the bar above. The bar passes its style on to its
        // buttons, so setting it again later would bring the text back.
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void TFormMain::CreateStatusPanel() {
    PanelStatus = new QWidget(this);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setFixedHeight(25);
    ProgressBar = new TProgressBar(PanelStatus);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    BtnCancel = new QToolButton(PanelStatus);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // The button takes its text, icon and enabled state from the action and triggers it when
    // clicked, so it needs no connection of its own.
    BtnCancel->setDefaultAction(ActionCancel);
    BtnCancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnCancel->setIconSize(QSize(16, 16));
    BtnCancel->setFixedSize(115, 25);
    auto* layout = new QHBoxLayout(PanelStatus);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ProgressBar, 1);
    layout->addWidget(BtnCancel);
    // The panel's place is kept while it is hidden: the grid under it stays where it is when
    // a job starts or ends, instead of jumping by the panel's height.
    QSizePolicy policy = PanelStatus->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    PanelStatus->setSizePolicy(policy);
    PanelStatus->hide();
}

void TFormMain::CreateGenrePanel() {
    PanelAllShopGenre = new QWidget(this);
    PanelAllShopGenre->setObjectName(QStringLiteral("PanelAllShopGenre"));
    CheckListBoxGenre = new QListWidget(PanelAllShopGenre);
    CheckListBoxGenre->setObjectName(QStringLiteral("CheckListBoxGenre"));
    CheckListBoxGenre->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBoxGenre->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(PanelAllShopGenre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateAllShopsEntry());
    layout->addWidget(CheckListBoxGenre);
    PanelAllShopGenre->resize(161, PanelAllShopGenre->height());

    PopupMenuGenre = new QMenu(this);
    PopupMenuGenre->setObjectName(QStringLiteral("PopupMenuGenre"));
    PopupMenuGenre->addAction(ActionAllShopGenreSelectAll);
    PopupMenuGenre->addAction(ActionAllShopGenreSelectNon);
    CheckListBoxGenre->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CheckListBoxGenre, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Position) {
                // A scroll area reports the position in its viewport's coordinates, so the
                // viewport has to map it, not the list widget.
                PopupMenuGenre->popup(CheckListBoxGenre->viewport()->mapToGlobal(Position));
            });
    // The signal also comes when code changes the selection. FQuietSelection keeps such changes
    // from being handled as a user's click.
    connect(CheckListBoxGenre, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FQuietSelection) RunGuarded(this, [this] { CheckListBoxGenreClick(); });
    });

    FindDialogGenre = new TFindDialog(this);
    connect(FindDialogGenre, &TFindDialog::Find, this,
            [this] { RunGuarded(this, [this] { FindDialogGenreFind(); }); });
}

void TFormMain::CreateGrid() {
    DBGridShops = new QTableView(this);
    DBGridShops->setObjectName(QStringLiteral("DBGridShops"));
    DataSourceShops = new TShopTableModel(this);
    DataSourceShops->setObjectName(QStringLiteral("DataSourceShops"));
    DBGridShops->setModel(DataSourceShops);
    DBGridShops->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridShops->setWordWrap(false);
    DBGridShops->horizontalHeader()->setFont(TahomaFont(8));
    DBGridShops->horizontalHeader()->setHighlightSections(false);
    // The row height follows the window's font: a font 13 pixels high gives rows of 19.
    DBGridShops->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    DBGridShops->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridShops->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGridShops->verticalHeader()->setMinimumWidth(12);
    // Eleven columns of 100 pixels; the two flag columns keep the grid's default width. (No
    // title is cut: see the first show.)
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column) {
        // Columns 0 to 10 get 100 pixels, those from 11 on get 64. These are starting widths,
        // which the first show may replace.
        DBGridShops->setColumnWidth(column, column < 11 ? 100 : 64);
    }
}

QString TFormMain::HelpFileName() { return HelpFile(QCoreApplication::applicationDirPath()); }

// FOpen is null during most of the constructor and again at the end of the destructor, and
// TempFile is null before it is created, so both are tested.
QString TFormMain::DatabaseFileName() const {
    const QString open = FOpen ? FOpen->DatabaseFileName() : QString();
    if (!open.isEmpty()) return open;
    // Before the first idle step: the run database is not attached yet.
    return TempFile ? TempFile->GetFileName() : QString();
}

QString TFormMain::StatusBarText() const { return FStatusLabel->text(); }

void TFormMain::SetStatusBarText(const QString& Text) {
    // A temporary message, such as an action's hint, covers the label. Clearing it first makes the
    // new text visible at once.
    statusBar()->clearMessage();
    FStatusLabel->setText(Text);
    FStatusLabel->setToolTip(Text);
}

// Qt sends a show event each time the window is shown again, so the flag limits the set-up below
// to the first one.
void TFormMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FFirstIdleDone) return;
    FFirstIdleDone = true;
    const QScreen* display = screen();
    if (!RestoreWindowState() && display) {
        // A first window takes a fair share of the screen, never less than its designed size.
        const QSize share = display->availableGeometry().size() * 3 / 4;
        // On an available area of 1920 x 1080 the share is 1440 x 810. On 800 x 600 it would be
        // 600 x 450, and expandedTo keeps the designed 740 for the width. Each dimension is
        // compared on its own.
        resize(size().expandedTo(share));
        // The distance between the two centres is added to the present position. This comes after
        // the resize, because the frame's centre depends on the new size.
        move(display->availableGeometry().center() - frameGeometry().center() + pos());
    }
    // The header's font is the shown one from here on: no title is cut, not even before the
    // first shops arrive.
    FColumnFit->KeepTitlesWhole();
    // Connect and create the tables once the loop runs, with the window already on screen.
    QTimer::singleShot(0, this, [this] { RunGuarded(this, [this] { FirstIdle(); }); });
}

// The run database is opened even when a start collection is given, so that the window has a
// working database if that collection cannot be opened. AttachGrid needs the open database, and
// ShowShops needs the attached grid.
void TFormMain::FirstIdle() {
    FOpen->OpenRunDatabase(TempFile->GetFileName());
    AttachGrid();
    ShowShops();
    UpdateFileActions();
    UpdateGridHint();
    // A server address goes its own way because it needs a login first. The test comes before the
    // one for a file name, since an address is not empty either and would be opened as a file.
    if (IsServerAddress(FStartCollectionFile)) {
        OpenStartServerCollection(FStartCollectionFile);
    } else if (!FStartCollectionFile.isEmpty()) {
        // The result is not looked at: after a failure the user has been told and the window keeps
        // the run database.
        OpenCollection(FStartCollectionFile);
    }
}
