// The main window around its two jobs: action states, a full collection, cancel, a job that
// throws, closing while a job runs.
#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <optional>
#include <system_error>

#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/progress_bar.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "independent_csv.h"
#include "independent_workbook.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"
#include "settings/config.h"
#include "utility/string_utils.h"

namespace {

// What the user can reach at one moment.
struct TWindowState {
    bool FetchGenres, FetchShops, Save, CheckList, Cancel, PanelShown, ListEnabled;
    bool operator==(const TWindowState&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TWindowState& S) {
    return Out << "{genres " << S.FetchGenres << ", shops " << S.FetchShops << ", save " << S.Save
               << ", check list " << S.CheckList << ", cancel " << S.Cancel << ", panel "
               << S.PanelShown << ", list " << S.ListEnabled << "}";
}

TWindowState StateOf(const TFormMain& Form) {
    return {Form.ActionGetDataAllShopGenre->isEnabled(),
            Form.ActionAllShopGenreSelectOk->isEnabled(),
            Form.ActionSaveToFile->isEnabled(),
            Form.ActionEditCheckList->isEnabled(),
            Form.ActionCancel->isEnabled(),
            Form.PanelStatus->isVisible(),
            Form.CheckListBoxGenre->isEnabled()};
}

const TWindowState IdleBeforeFirstJob{true, true, false, true, false, false, true};
// The genre list stays usable while a job runs (the grid reads through its own connection).
const TWindowState Running{false, false, false, false, true, true, true};
const TWindowState IdleAfterJob{true, true, true, true, false, false, true};
// A job that stored no shop leaves nothing to save: a file would be a header line only.
const TWindowState IdleWithoutShops = IdleBeforeFirstJob;

}  // namespace

class FormMainJobs : public TFormMainFixture {};

TEST_F(FormMainJobs, EachRunHasItsOwnDatabaseFileRemovedWhenTheWindowGoes) {
    StartWith(DefaultMarketplace());
    const QString first = FForm->DatabaseFileName();
    ASSERT_TRUE(QFileInfo(first).size() > 0) << "no database in " << first.toStdString();
    TFormMain second;
    EXPECT_NE(second.DatabaseFileName(), first);
    FForm.reset();
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST_F(FormMainJobs, AStartUpFailureIsShownAndTheWindowStaysUsable) {
    EnsureApplication();
    TMessageBoxRecorder boxes;
    FForm = std::make_unique<TFormMain>();
    // A folder where the database file should go: it cannot be replaced by a database.
    const QString file = FForm->DatabaseFileName();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    FForm->show();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Boxes().empty(); }));
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_FALSE(boxes.Boxes()[0].Text.isEmpty());
    EXPECT_EQ(StateOf(*FForm), IdleBeforeFirstJob);
    FForm->close();
    FForm.reset();
    QDir(file).removeRecursively();
}

TEST_F(FormMainJobs, AJobThreadThatCannotStartIsShownAndTheWindowComesBack) {
    StartWith(DefaultMarketplace());
    TMessageBoxRecorder boxes;
    // What std::thread throws when the system has no thread left for the process.
    FForm->JobThread->SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    });
    FForm->ActionGetDataAllShopGenre->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.Boxes()[0].Text.startsWith(QStringLiteral("処理を開始できませんでした。\n")))
        << boxes.Boxes()[0].Text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].Text.contains(QStringLiteral("pthread_create")));
    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(StateOf(*FForm), IdleWithoutShops);

    // Once threads can be had again, the same action runs its job.
    FForm->JobThread->SetThreadStarter({});
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    EXPECT_EQ(FForm->CheckListBoxGenre->count(), FMarketplace->genres().size());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(FormMainJobs, ActionsFollowTheJobStatesAndAStartWhileRunningIsRefused) {
    StartWith(DefaultMarketplace());
    EXPECT_EQ(StateOf(*FForm), IdleBeforeFirstJob);
    EXPECT_EQ(FForm->CheckListBoxGenre->count(), 0);
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), 0);

    // Seen from inside the job, at its first status text (the job thread waits meanwhile).
    std::optional<TWindowState> whileRunning;
    // Every opener of the file menu: none can take the database from under the job.
    const QList<QAction*> openers = {FForm->ActionOpenCollection, FForm->ActionOpenServerCollection,
                                     FForm->ActionNewCollection, FForm->ActionResumeCollection,
                                     FForm->ActionUpdateCollection};
    QStringList openersEnabledWhileRunning;
    int progressMaxWhileRunning = -1;
    bool secondStartRefused = false;
    QObject::connect(FForm->JobThread, &TJobThread::StatusPosted, FForm.get(), [&] {
        if (whileRunning) return;
        whileRunning = StateOf(*FForm);
        for (QAction* opener : openers) {
            if (opener->isEnabled()) openersEnabledWhileRunning << opener->text();
        }
        progressMaxWhileRunning = FForm->ProgressBar->Max();
        // The shortcut reaches a disabled action, and the start rule refuses a second job.
        FForm->ActionGetDataAllShopGenre->trigger();
        secondStartRefused = !FForm->JobThread->Execute([](IJobHost&) { FAIL(); });
    });
    RunToEnd(FForm->ActionGetDataAllShopGenre);

    ASSERT_TRUE(whileRunning.has_value());
    EXPECT_EQ(*whileRunning, Running);
    EXPECT_EQ(openersEnabledWhileRunning, QStringList());
    EXPECT_EQ(progressMaxWhileRunning, 0);
    EXPECT_TRUE(secondStartRefused);
    EXPECT_EQ(StateOf(*FForm), IdleWithoutShops);
    EXPECT_TRUE(FForm->ActionOpenCollection->isEnabled());
    EXPECT_TRUE(FForm->ActionOpenServerCollection->isEnabled());
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ジャンル一覧情報を取得しました"));
    // The list is refilled: nothing ticked, nothing selected, the grid empty.
    EXPECT_EQ(FForm->CheckListBoxGenre->count(), FMarketplace->genres().size());
    EXPECT_TRUE(FForm->CheckedGenres().empty());
    EXPECT_TRUE(FForm->CheckListBoxGenre->selectedItems().isEmpty());
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), 0);
}

TEST_F(FormMainJobs, FullRunShowsTheSelectedGenresShopsAndKeepsThemAcrossJobs) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    EXPECT_EQ(StateOf(*FForm), IdleAfterJob);
    const QList<QStringList> expected = FMarketplace->expectedShopTable(FMarketplace->genreNames());
    EXPECT_EQ(FForm->StatusBarText(),
              QStringLiteral("取得処理を終了しました。保存したショップ %1 件（情報ページを読めたショップ %1 件）、"
                             "情報ページを読めなかったショップ 0 件、情報ページがないショップ 0 "
                             "件、飛ばした一覧ページ 0 件")
                  .arg(expected.size()));
    // No genre selected: once there are shops, the grid shows them all.
    EXPECT_TRUE(FForm->ListAllShops->item(0)->isSelected());
    EXPECT_EQ(FForm->DBGridShops->model()->rowCount(), expected.size());

    for (int genre : {1, 0}) {
        SelectGenre(genre);
        const QString name = FForm->CheckListBoxGenre->item(genre)->text();
        QStringList shopNames, companies, spam;
        for (const QStringList& row : expected) {
            if (row[0] != name) continue;
            shopNames << row[1];
            companies << row[3];
            spam << row[11];
        }
        ASSERT_FALSE(shopNames.isEmpty())
            << "the sample lists no shop under " << name.toStdString();
        EXPECT_EQ(GridColumn(1), QStringList(shopNames.size(), name));
        EXPECT_EQ(GridColumn(2), shopNames);
        EXPECT_EQ(GridColumn(3), companies);
        EXPECT_EQ(GridColumn(11), spam);
    }

    // Running the genre job again keeps the shops but clears ticks and the genre selection:
    // the grid goes back to every shop.
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    EXPECT_TRUE(FForm->CheckedGenres().empty());
    EXPECT_TRUE(FForm->CheckListBoxGenre->selectedItems().isEmpty());
    EXPECT_TRUE(FForm->DataSourceShops->View().AllShops);
    SelectGenre(0);
    EXPECT_GT(FForm->DBGridShops->model()->rowCount(), 0);
}

TEST_F(FormMainJobs, CancelShowsAtOnceAndTheJobWindsUpAfterItsCurrentUnit) {
    TSampleMarketplaceOptions options = DefaultMarketplace();
    options.Genres = 4;
    options.ShopsPerGenre = 40;
    options.DelayMs = 20;
    StartWith(options);
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();

    QString statusRightAfterCancel;
    QStringList statuses;
    std::pair<int, int> progressAtCancel;
    QObject::connect(
        FForm->JobThread, &TJobThread::StatusPosted, FForm.get(), [&](const QString& Text) {
            statuses << Text;
            if (statuses.size() == 2) {
                progressAtCancel = {FForm->ProgressBar->Position(), FForm->ProgressBar->Max()};
                FForm->BtnCancel->click();
                statusRightAfterCancel = FForm->StatusBarText();
            }
        });
    const int requestsBefore = FMarketplace->totalRequests();
    RunToEnd(FForm->ActionAllShopGenreSelectOk);

    // The job's progress calls reached the bar: first genre of four under way.
    EXPECT_EQ(progressAtCancel, std::make_pair(1, 4));
    EXPECT_EQ(statusRightAfterCancel, QStringLiteral("キャンセルされました。"));
    EXPECT_EQ(StateOf(*FForm),
              FForm->TotalCounts().Shops > 0 ? IdleAfterJob : IdleWithoutShops);
    EXPECT_EQ(statuses.last(), QStringLiteral("取得処理を中断しました。"));
    // The help tells a cancel by the words the window shows, at once and at the end.
    const QString help = HelpSectionText(QStringLiteral("cancel"));
    EXPECT_TRUE(help.contains(QStringLiteral("「%1」").arg(statusRightAfterCancel))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("「%1」").arg(statuses.last()))) << help.toStdString();
    // Far from every listing page and information page of the four genres was asked for.
    EXPECT_LT(FMarketplace->totalRequests() - requestsBefore, 10);
}

TEST_F(FormMainJobs, AnExceptionIsShownWhileTheJobWaitsThenItsWorkIsCommitted) {
    StartWith(DefaultMarketplace());
    bool jobStillRunningWhenShown = false;
    TMessageBoxRecorder boxes([&](const TMessageBoxRecorder::TBox&) {
        jobStillRunningWhenShown = FForm->JobThread->HasThread() && FForm->PanelStatus->isVisible();
    });

    ASSERT_TRUE(FForm->JobThread->Execute([](IJobHost&) {
        TShopDatabase& data = *ShopDatabase;
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        data.WorkQuery.SetSQL(QStringLiteral(
            "insert into GENRE_URLS (ID,GENRE,URL) values (7,'written','http://x/')"));
        data.WorkQuery.ExecSQL();
        throw std::runtime_error("ページの取得に失敗しました。");
    }));
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }));

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Boxes()[0].Text, QStringLiteral("ページの取得に失敗しました。"));
    EXPECT_TRUE(jobStillRunningWhenShown);
    EXPECT_EQ(StateOf(*FForm), IdleWithoutShops);
    EXPECT_FALSE(ShopDatabase->WorkTransaction.Active());
    // The row is in the database, not only in the job's transaction.
    FForm->RefreshGenreList();
    ASSERT_EQ(FForm->Genres().size(), 1u);
    EXPECT_EQ(FForm->Genres()[0].GenreName, QStringLiteral("written"));
}

TEST_F(FormMainJobs, TheGenreJobsOwnFailureReachesTheExceptionDisplay) {
    StartWith(DefaultMarketplace());
    AppOptions().MarketplaceRootUrl = QStringLiteral("http://127.0.0.1:1/");
    TMessageBoxRecorder boxes;
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // In Japanese first, then libcurl's text, then the address the job asked for.
    const QStringList lines = boxes.Boxes()[0].Text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << boxes.Boxes()[0].Text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("サーバーに接続できませんでした。")));
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("http://127.0.0.1:1/"))) << lines[2].toStdString();
    EXPECT_EQ(StateOf(*FForm), IdleWithoutShops);
    // The status of the step that failed does not stay behind.
    EXPECT_EQ(FForm->StatusBarText(), QString());
}

TEST_F(FormMainJobs, ClosingWhileAJobRunsCancelsItAndClosesWhenItHasEnded) {
    TSampleMarketplaceOptions options = DefaultMarketplace();
    options.DelayMs = 20;
    StartWith(options);
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();
    FForm->ActionAllShopGenreSelectOk->trigger();
    ASSERT_TRUE(FForm->JobThread->HasThread());

    // Once the job has ended, the shops it stored are given up without a file.
    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    EXPECT_FALSE(FForm->close());
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("キャンセルされました。"));
    ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }));
    EXPECT_FALSE(FForm->JobThread->HasThread());
}

namespace {

// What the save dialog showed when it opened.
struct TShownSaveDialog {
    QStringList FileTypes;  // the captions of its file-type list
    QString Offered;        // the file type chosen when it opened
    QString Folder;         // the folder it opened in
    QString Name;           // the name it offered
};

// Answers the save dialog with FileName (confirming an overwrite if asked), after choosing
// the file type whose filter starts with FileType, if one is given.
void AnswerSaveDialog(const QString& FileName, const QString& FileType = QString(),
                      TShownSaveDialog* Shown = nullptr) {
    AnswerNextModal([FileName, FileType, Shown](QWidget* Dialog) {
        auto* dialog = qobject_cast<QFileDialog*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        if (Shown) {
            Shown->Offered = dialog->selectedNameFilter();
            Shown->Folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                Shown->Name = name->text();
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i) Shown->FileTypes << types->itemText(i);
            }
        }
        if (!FileType.isEmpty()) {
            // Picked in the file-type list as a user picks it, which the dialog announces.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            const int index = types->findText(FileType, Qt::MatchStartsWith);
            ASSERT_GE(index, 0);
            types->setCurrentIndex(index);
            Q_EMIT types->activated(index);
            Q_EMIT types->textActivated(types->itemText(index));
            ASSERT_TRUE(dialog->selectedNameFilter().startsWith(FileType));
        }
        // The name is typed into the name field: selecting a file does not reach the
        // field while it has the focus, which it may have when the dialog comes again.
        dialog->setDirectory(QFileInfo(FileName).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(FileName).fileName());
        QTimer::singleShot(0, [] {
            AnswerNextModal([](QWidget* Box) {
                if (auto* box = qobject_cast<QMessageBox*>(Box)) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
        });
        static_cast<QDialog*>(dialog)->accept();  // public in QDialog
    });
}

}  // namespace

TEST_F(FormMainJobs, SaveWritesTheWholeTableAndAFailedOpenKeepsTheStatusText) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("shops.CSV"));
    QFile existing(fileName);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old content that must go");
    existing.close();

    AnswerSaveDialog(fileName);
    FForm->ActionSaveToFile->trigger();
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ファイルに保存しました。"));
    QFile saved(fileName);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(TStringUtils::ToUnicode(saved.readAll(), 932),
              QString::fromUtf8(FMarketplace->expectedCsv(FMarketplace->genreNames())));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A name whose folder is gone: the dialog accepts it, the export cannot create it.
    const QString dangling = folder.filePath(QStringLiteral("gone.CSV"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("no/such/folder/x.CSV")), dangling));
    TMessageBoxRecorder boxes;
    AnswerSaveDialog(dangling);
    FForm->ActionSaveToFile->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, QStringLiteral("ファイルのオープンに失敗しました。"));
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ファイルに保存しました。"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FormMainJobs, SaveOffersTheThreeFileTypesAndRemembersTheChoice) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    QTemporaryDir folder;
    QList<QStringList> expected{TShopRepository::GetCsvHeader()};
    expected += AsExported(FMarketplace->expectedShopTable(FMarketplace->genreNames()));
    ASSERT_TRUE(QFile::remove(TConfig().GetSettingsFileName()) ||
                !QFile::exists(TConfig().GetSettingsFileName()));

    TShownSaveDialog first;
    AnswerSaveDialog(folder.filePath("u.csv"), "CSV (UTF-8)", &first);
    FForm->ActionSaveToFile->trigger();
    EXPECT_EQ(first.FileTypes, (QStringList{"CSV (Shift_JIS)", "CSV (UTF-8)",
                                            QStringLiteral("Excel ブック (*.xlsx)"),
                                            QStringLiteral("すべてのファイル")}));
    EXPECT_TRUE(first.Offered.startsWith("CSV (Shift_JIS)")) << first.Offered.toStdString();
    // The temporary database's shops are offered under a dated name.
    EXPECT_EQ(first.Name, QStringLiteral("店舗一覧_") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QFile utf8(folder.filePath("u.csv"));
    ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
    EXPECT_TRUE(utf8.read(3) == "\xEF\xBB\xBF");
    EXPECT_EQ(ReadCsvIndependently(folder.filePath("u.csv"), "utf-8-sig"), expected);
    EXPECT_EQ(TConfig().CsvEncoding, "utf-8");

    // Offered first next time; a name typed without extension gets the workbook's.
    TShownSaveDialog second;
    AnswerSaveDialog(folder.filePath("book"), QStringLiteral("Excel ブック"), &second);
    FForm->ActionSaveToFile->trigger();
    EXPECT_TRUE(second.Offered.startsWith("CSV (UTF-8)")) << second.Offered.toStdString();
    // The dialog opens where the last file went.
    EXPECT_EQ(second.Folder, QDir(folder.path()).absolutePath());
    const TIndependentWorkbook workbook = ReadWorkbookIndependently(folder.filePath("book.xlsx"));
    EXPECT_EQ(workbook.Rows, expected);
    EXPECT_TRUE(AllCellsAreText(workbook));
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ファイルに保存しました。"));

    // Under "すべてのファイル" the name decides, and a CSV takes the remembered encoding;
    // that choice is not remembered.
    TShownSaveDialog third;
    AnswerSaveDialog(folder.filePath("any.txt"), QStringLiteral("すべてのファイル"), &third);
    FForm->ActionSaveToFile->trigger();
    EXPECT_TRUE(third.Offered.startsWith(QStringLiteral("Excel ブック")))
        << third.Offered.toStdString();
    EXPECT_EQ(ReadCsvIndependently(folder.filePath("any.txt"), "utf-8-sig"), expected);
    EXPECT_EQ(TConfig().SaveDialogFormat(), TExportFormat::Workbook);
}

TEST_F(FormMainJobs, SavingDuringACollectionWritesTheShopsCommittedSoFar) {
    StartCollectingEveryGenre(2, 40, 60);
    // Offered once the grid counts a shop the job has committed.
    ASSERT_TRUE(WaitUntil([this] { return FForm->ActionSaveToFile->isEnabled(); }));
    ASSERT_TRUE(FForm->JobThread->HasThread()) << "the run ended before the test could save";

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("so-far.csv"));
    AnswerSaveDialog(file, QStringLiteral("CSV (Shift_JIS)"));
    FForm->ActionSaveToFile->trigger();
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ファイルに保存しました。"));
    const QList<QStringList> rows = ReadCsvIndependently(file, "cp932");
    ASSERT_GT(rows.size(), 1);
    EXPECT_EQ(rows[0], TShopRepository::GetCsvHeader());
    EXPECT_TRUE(FForm->JobThread->HasThread());

    // The run goes on to its end; what it stored after the save is not in any file yet.
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
    EXPECT_TRUE(FForm->StatusBarText().startsWith(QStringLiteral("取得処理を終了しました。")));
    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(discard.Questions().size(), 1);
}

TEST_F(FormMainJobs, ABadCsvEncodingIsShownAndTheTableIsStillSaved) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    QTemporaryDir folder;
    const QString settings = TConfig().GetSettingsFileName();
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Settings]\r\nCsvEncoding=latin1\r\nSaveFileType=csv\r\n");
    file.close();

    TMessageBoxRecorder boxes;
    TShownSaveDialog shown;
    AnswerSaveDialog(folder.filePath("plain.csv"), "CSV (UTF-8)", &shown);
    FForm->ActionSaveToFile->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.Boxes()[0].Text.contains("CsvEncoding") &&
                boxes.Boxes()[0].Text.contains("latin1"))
        << boxes.Boxes()[0].Text.toStdString();
    EXPECT_TRUE(shown.Offered.startsWith("CSV (Shift_JIS)")) << shown.Offered.toStdString();
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ファイルに保存しました。"));
    EXPECT_EQ(ReadCsvIndependently(folder.filePath("plain.csv"), "utf-8-sig").size(),
              FMarketplace->expectedShopTable(FMarketplace->genreNames()).size() + 1);
    // The choice replaces the bad value.
    EXPECT_EQ(TConfig().CsvFormat(), TExportFormat::CsvUtf8);
}

// Shops whose information page could not be read are counted in the final status and stand
// out in the grid with a colour and a tooltip of their own, over the new-shop highlight.
TEST_F(FormMainJobs, ShopsWhosePageCouldNotBeReadAreCountedAndMarkedInTheGrid) {
    StartWith(
        {.Port = 0, .Genres = 1, .ShopsPerGenre = 7, .ShopsPerPage = 5, .FailingInfoEvery = 3});
    CollectAllGenres();
    EXPECT_EQ(FForm->StatusBarText(),
              QStringLiteral("取得処理を終了しました。保存したショップ 7 件（情報ページを読めたショップ 5 件）、"
                             "情報ページを読めなかったショップ 2 件、情報ページがないショップ 0 "
                             "件、飛ばした一覧ページ 0 件"));
    SelectGenre(0);
    TShopTableModel& model = *FForm->DataSourceShops;
    ASSERT_EQ(model.rowCount(), 7);
    // Every shop is new as well: the unreadable ones still show as unreadable.
    QSet<qint32> every;
    for (qint32 id = 1; id <= 1000; ++id) every.insert(id);
    model.SetMarkedShops(every);

    const QStringList companies = GridColumn(3);
    const QList<QStringList> expected = FMarketplace->expectedShopTable(FMarketplace->genreNames());
    QVariant unreadableBrush, newBrush;
    QString unreadableTip, newTip;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TSampleShop& shop = FMarketplace->shops()[FMarketplace->genres()[0].ShopIndexes[row]];
        const bool failing = FMarketplace->infoFails(shop);
        SCOPED_TRACE(row);
        EXPECT_EQ(model.IsUnreadable(row), failing);
        EXPECT_EQ(companies[row], failing ? QString() : expected[row][3]);
        const QModelIndex cell = model.index(row, 2);
        (failing ? unreadableBrush : newBrush) = cell.data(Qt::BackgroundRole);
        (failing ? unreadableTip : newTip) = cell.data(Qt::ToolTipRole).toString();
    }
    ASSERT_TRUE(unreadableBrush.isValid());
    EXPECT_NE(unreadableBrush.value<QBrush>().color(), newBrush.value<QBrush>().color());
    EXPECT_EQ(unreadableTip,
              QStringLiteral("情報ページを読み取れなかったショップ（社名などが空です）"));
    EXPECT_EQ(newTip, QStringLiteral("前回の更新で追加されたショップ"));

    // The next run that reads every page leaves no mark; the shops not saved yet are
    // given up when asked.
    FMarketplace->setFailingInfoEvery(0);
    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    RunToEnd(FForm->ActionAllShopGenreSelectOk);
    EXPECT_EQ(discard.Questions().size(), 1);
    SelectGenre(0);
    for (int row = 0; row < model.rowCount(); ++row) EXPECT_FALSE(model.IsUnreadable(row));
}
