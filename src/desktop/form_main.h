#pragma once

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "crawler/genre_list.h"
#include "model/open_collection.h"
#include "model/shop_grid_query.h"
#include "desktop/discard_question.h"
#include "desktop/error_log.h"
#include "desktop/progress_text.h"

class IJobHost;
class ITempFile;
class QAction;
class QFileDialog;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class TShopDatabase;
class TShopGridSource;
class TGridFilterBar;
class TFindDialog;
class TGridColumnFit;
class TGridHint;
class THelpWindow;
class THttpClient;
class TJobThread;
class TProgressBar;
class TShopTableModel;
struct TCollectionOutcome;

// The main window: it owns everything that lives for the whole run (the temporary database
// file, the shop database, the HTTP client, the job component, the genre entries and the
// grid) and carries the program's actions. What is open, and what may be done to it, is the
// open collection's (model/open_collection.h); the window wires its actions to it.
// The file beside the settings that keeps the window's own state (geometry, columns, the last
// server address and user name).
QString WindowStateFileName();

class TFormMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TFormMain(QWidget* Owner = nullptr);
    ~TFormMain() override;

    // Components, named as the rest of the program knows them.
    QToolBar* ActionToolBar;
    QAction* ActionGetDataAllShopGenre;
    QAction* ActionAllShopGenreSelectOk;
    QAction* ActionSaveToFile;
    QAction* ActionEditCheckList;
    QAction* ActionCancel;
    QAction* ActionHelpVersion;
    QAction* ActionHelp;
    QAction* ActionAllShopGenreSelectAll;
    QAction* ActionAllShopGenreSelectNon;
    QAction* ActionFind;
    QAction* ActionSettings;
    QAction* ActionExit;
    QAction* ActionErrorLog;
    // Ctrl+L: the filter line above the grid takes the focus.
    QAction* ActionFocusFilter;
    // 表示 → 列幅を自動調整: the columns fitted to the shops shown now.
    QAction* ActionFitColumns;
    // The errors and skips of the last job ("エラー一覧").
    const TErrorLog& ErrorLog() const { return FErrorLog; }
    // The file menu: kept collections.
    QMenu* MenuFile;
    QAction* ActionOpenCollection;
    QAction* ActionOpenServerCollection;
    QAction* ActionNewCollection;
    QAction* ActionResumeCollection;
    QAction* ActionUpdateCollection;
    QFileDialog* CollectionDialog = nullptr;
    QWidget* PanelStatus;
    TProgressBar* ProgressBar;
    QToolButton* BtnCancel;
    QWidget* PanelAllShopGenre;
    QListWidget* CheckListBoxGenre;
    QSplitter* Splitter;
    QMenu* PopupMenuGenre;
    QTableView* DBGridShops;
    TShopTableModel* DataSourceShops;
    // The grid as a data tool (form_main_grid.cpp): the all-shops entry above the genre list,
    // the filter line, the grid's pop-up menu and its actions.
    QListWidget* ListAllShops;
    TGridFilterBar* GridFilterBar;
    QMenu* PopupMenuShops;
    QAction* ActionCopyShops;
    QAction* ActionOpenShopPage;
    QAction* ActionCopyShopUrl;
    QFileDialog* SaveDialogCsv = nullptr;
    TFindDialog* FindDialogGenre;
    TGridHint* GridHint;
    THelpWindow* HelpWindow = nullptr;
    TJobThread* JobThread;

    // The status bar's own text (the text a job posted, or an action's result).
    QString StatusBarText() const;
    void SetStatusBarText(const QString& Text);

    // The genre entries beside the list: entry i belongs to item i.
    const TAllShopPageParser::TGenreDynArray& Genres() const { return FGenres; }
    // The entries of the ticked items, in list order.
    TAllShopPageParser::TGenreDynArray CheckedGenres() const;
    // The database file of this run: the kept collection file when one is open, else the
    // temporary database.
    QString DatabaseFileName() const;
    // The collection open in the window.
    TOpenCollection& Collection() { return *FOpen; }
    // The kept collection file (or server address) open in the window, or empty for the
    // temporary database.
    QString CollectionFileName() const { return FOpen->Name(); }
    // True while the kept collection is a file this user cannot write: the window shows the
    // checked copy of it, which can be browsed and saved but not collected into.
    bool CollectionReadOnly() const {
        return FOpen->Place() == TCollectionPlace::ReadOnlyCopy;
    }
    // Before the window is shown: open this kept collection instead of a temporary database.
    void SetStartCollectionFile(const QString& FileName) { FStartCollectionFile = FileName; }
    // Makes the kept collection FileName the window's database (created when missing). A file
    // that cannot be used is reported and the window keeps its database. False then. The
    // copy, the checks and the upgrade run on the job thread while the window stays in use;
    // a cancel before the file is attached keeps the window as it was (false).
    bool OpenCollection(const QString& FileName);
    // Shows the collection on a server at Address, with the server login set already: the
    // window only reads it, never takes the collector's lock, and follows what another
    // program commits there. False (after telling the user) when it cannot be opened or the
    // open was cancelled; it runs on the job thread as OpenCollection does.
    bool OpenServerCollection(const QString& Address);
    // Taken by an open on the job thread once the collection has been looked at and before
    // the window lets go of its database: the place where a test acts during an open.
    void SetOpenJobStep(std::function<void(IJobHost& Host)> Step) {
        FOpenJobStep = std::move(Step);
    }
    // True while the window shows a collection on a server.
    bool ShowsServerCollection() const {
        return FOpen->Place() == TCollectionPlace::ServerViewer;
    }
    // The shops that the last update of the open collection added (the grid marks them).
    int LastUpdateShopCount() const;
    // The final status of a shop collection: what it left.
    static QString OutcomeStatus(const TCollectionOutcome& Outcome);
    // The help page that the help menu opens.
    static QString HelpFileName();
    // Opens FileName with the desktop's handler of local files, or says it is missing.
    void OpenHelpFile(const QString& FileName);

    // True while the grid reads the database (from the first idle step on).
    bool GridAttached() const;
    // Shows the shops the lists select, in the grid's order, narrowed by the filter line.
    // OrderOnly: only the order of the shown shops changed (a header click).
    void ShowShops(bool OrderOnly = false);
    // The status bar's counts: of what the grid shows, and of every stored shop.
    const TShopGridCounts& ShownCounts() const { return FShownCounts; }
    const TShopGridCounts& TotalCounts() const { return FTotalCounts; }
    QString CountsText() const;
    // Ctrl+C in the grid: the selection as tab-separated text with a header line.
    void CopySelectedShops();
    // Milliseconds between two re-readings of the grid while a job runs.
    static constexpr int GridRefreshMs = 2000;
    // While only details arrive, the counts (checked, without details) are counted again
    // every this many re-readings: counting reads every shop.
    static constexpr int RecountEveryTicks = 5;

    // Handlers that other parts of the program call as well.
    void RefreshGenreList();
    void CheckListBoxGenreClick();
    // The empty grid's hint for where the window stands now (hidden while a job runs).
    void UpdateGridHint();
    // Ticks the genres with these names and unticks the others.
    void TickGenres(const QStringList& Names);
    void ApplyCheckList();
    // The codes of the shops in the database, for the check list's feedback.
    QSet<QString> ShopCodes();

  protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

  private:
    using TActionHandler = std::pair<QAction*, void (TFormMain::*)()>;
    // Runs each handler, guarded, when its action is triggered.
    void ConnectActions(std::initializer_list<TActionHandler> Handlers);
    void CreateActions();
    void CreateLayout();
    void CreateToolBar();
    void CreateStatusPanel();
    void CreateGenrePanel();
    void CreateGrid();
    QWidget* CreateAllShopsEntry();
    QWidget* CreateGridPanel();
    void CreateGridActions();
    void AttachGrid();
    void DetachGrid();
    void UpdateCounts(bool Totals);
    // Saving is offered while no job runs and there is a shop to save.
    void UpdateSaveAction();
    // The run whose shops count as new: the last run when it was an update, else none (0).
    qint32 NewShopsRun();
    // Reads the grid again, keeping the current shop and the scroll position.
    void RefreshShops();
    void GridRefreshTick();
    // Fits the columns to the shops shown, until they are fitted to shops with details.
    void FitColumnsOnce();
    void ActionFitColumnsExecute();
    void OpenShopPage();
    void CopyShopUrl();
    QString CurrentShopUrl() const;
    // The next shop after the current row whose name, company or address holds Text.
    bool FindShop(const QString& Text);
    void SaveWindowState();
    bool RestoreWindowState();
    void CreateHelpMenu();
    // The menus after the file menu's collection entries (form_main_menus.cpp).
    void CreateMenus();
    // Keys of the window that no button shows (form_main_keys.cpp).
    void CreateKeys();
    void CreateFileMenu();
    void UpdateFileActions();
    void UpdateWindowTitle();
    void MarkLastUpdateShops();
    // False (after telling the user why, and how to go on in this window) when the open
    // collection refuses Action; Ignored reasons do not count.
    bool MayDo(TCollectionAction Action, std::initializer_list<TRefusalReason> Ignored = {});
    // The genre list may be fetched into the open collection: no refusal of its place.
    bool MayChangeCollection();
    // The status after a kept file was opened: what it holds, and whose roots it uses.
    QString OpenedStatus();
    // After a refused collection file: an empty temporary database, as at start.
    void ReturnToTemporaryDatabase();
    // Grid, genre list, highlights, title and file actions for the database now open.
    void ShowOpenedDatabase();
    QString ChooseCollectionFile(bool New);
    void ConnectJobThread();
    void FirstIdle();

    // Job frame.
    void StartJob(const std::function<void(IJobHost& Host)>& Body);
    void JobThreadBegin();
    void JobThreadFinish();
    // The collection actions that wait while any job runs.
    void EnableCollectionActions(bool Enabled);

    // Opening a collection on the job thread (form_main_open_job.cpp): a start and an end of
    // its own, which leave the error list, its log and the grid's follow-up alone.
    struct TOpenJob;
    std::shared_ptr<TOpenJob> FOpenJob;
    std::function<void(IJobHost& Host)> FOpenJobStep;
    // Runs the open described by Job and waits for it with the event loop turning. False when
    // it was refused, failed (the user was told) or cancelled.
    bool RunOpenJob(const std::shared_ptr<TOpenJob>& Job);
    void OpenJobBegin();
    void OpenJobFinish();
    void JobThreadCancelExecute();
    // The collection's counts in the status bar, its unreadable shops marked in the grid.
    void JobThreadOutcome(const TCollectionOutcome& Outcome);
    void UpdateStatusBar(const QString& Text);

    // Action handlers.
    void ActionGetDataAllShopGenreExecute();
    void ActionAllShopGenreSelectOkExecute();
    void ActionSaveToFileExecute();
    void ActionEditCheckListExecute();
    void ActionCancelExecute();
    void ActionHelpVersionExecute();
    void ActionHelpExecute();
    void ActionAllShopGenreSelectAllExecute();
    void ActionAllShopGenreSelectNonExecute();
    void ActionFindExecute();
    void ActionSettingsExecute();
    void ActionExitExecute();
    void FindDialogGenreFind();
    void SetAllChecks(bool Checked);
    void ActionOpenCollectionExecute();
    void ActionOpenServerCollectionExecute();
    // --database with a server address: the login from ISC_USER and ISC_PASSWORD, else asked
    // for in the open dialog with the address filled in.
    void OpenStartServerCollection(const QString& Address);
    // The open dialog, starting from Address (or the remembered one) and the remembered user.
    void AskAndOpenServerCollection(const QString& Address);
    // The window goes back to its own databases: the server collection's follow-up ends.
    void LeaveServerCollection();
    // The check list of the settings file as it is now, for a viewer's own marks; a file that
    // cannot be read is said, and no shop is marked.
    QStringList OwnCheckList();
    // A viewer's check list was edited: its marks follow at once, where it has its own.
    void ApplyOwnCheckList();
    void ActionNewCollectionExecute();
    void ActionResumeCollectionExecute();
    void ActionUpdateCollectionExecute();
    enum class TExistingFileChoice { Replace, Open, Cancel };
    // What to do with File, which exists, when a new collection is to go there.
    TExistingFileChoice AskAboutExistingFile(const QString& File);
    // False (after asking the user to tick one) when no genre is ticked.
    bool GenresTicked();
    // The shops of the temporary database that no file holds yet (0 for a kept file).
    int UnsavedShopCount();
    // True when nothing would be lost, or the user chose to save (and did) or to discard;
    // What names the step that would lose the shops.
    bool MayDiscardShops(const QString& What);

    std::shared_ptr<ITempFile> TempFile;
    std::unique_ptr<TShopDatabase> FDatabase;
    std::unique_ptr<THttpClient> HttpClient;
    TAllShopPageParser::TGenreDynArray FGenres;
    QLabel* FStatusLabel;
    bool FFirstIdleDone = false;
    // Set while the genre list's selection is changed by the program rather than the user.
    bool FQuietSelection = false;
    // A close was asked for while a job ran; the window closes when the job has ended.
    bool FCloseWhenFinished = false;
    // What the user chose for the unsaved shops when closing during a job: the question is
    // not asked again once the job has ended.
    std::optional<TDiscardAnswer> FCloseAnswer;
    // The close button while a job runs: asks about the shops that would be lost before the
    // job is stopped; a cancelled question leaves the job running.
    void CloseDuringJob();
    // The unsaved shops as the grid counts them: the work connection belongs to the job.
    int UnsavedShopCountDuringJob();
    std::unique_ptr<TOpenCollection> FOpen;
    QString FStartCollectionFile;
    int FLastUpdateShops = 0;
    std::unique_ptr<TShopGridSource> FGridSource;
    QLabel* FCountsLabel = nullptr;
    class QTimer* FGridRefresh = nullptr;
    TShopGridCounts FShownCounts;
    TShopGridCounts FTotalCounts;
    // The stored shops at the last re-reading during a job.
    int FRefreshShopCount = -1;
    // Re-readings since the counts were last counted.
    int FTicksSinceCount = 0;
    // The column widths are fitted to shops with details, restored, or the user's.
    bool FColumnsFitted = false;
    TGridColumnFit* FColumnFit = nullptr;
    // The totals of the status bar are to be counted again before they are shown.
    bool FTotalsStale = true;
    // A collection into the temporary database has run since its shops were last saved.
    bool FUnsavedShops = false;
    // A tick changed: the hint is brought up to date once the ticking is over.
    bool FGridHintQueued = false;
    // What the progress bar says about the running job.
    TProgressText FProgressText;
    void ShowProgressText();
    TErrorLog FErrorLog;
    QLabel* FErrorCountLabel = nullptr;
    void ActionErrorLogExecute();
    // After a job: the count in the status bar, and the log beside a kept file.
    void FinishErrorLog();
    // A failure that stayed: into the list, and the count in the status bar at once.
    void AddToErrorLog(const QString& Entry);
    void ShowErrorCount();
};
