// Kept collections at their edges, through the main window: a file collected from another
// marketplace than the settings name, an update over an interrupted collection, a file that
// cannot be written, a disk that fills during a collection.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <utility>

#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/save_file_types.h"
#include "desktop/settings_dialog.h"
#include "desktop_test_support.h"
#include "model/collection_state.h"
#include "model/shop_database.h"

namespace {

QByteArray FileHash(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Makes a file one that this process cannot write: mode 444, and immutable as well where the
// process is root (which the mode alone does not stop). Undone at the end.
class TReadOnlyFile {
  public:
    explicit TReadOnlyFile(QString FileName) : FFileName(std::move(FileName)) {
        FMode = QFile::setPermissions(FFileName,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0) FImmutable = SetImmutable(true);
    }
    ~TReadOnlyFile() {
        if (FImmutable) SetImmutable(false);
        QFile::setPermissions(FFileName, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool Done() const { return FMode && (::geteuid() != 0 || FImmutable); }

  private:
    bool SetImmutable(bool On) {
        const int descriptor = ::open(QFile::encodeName(FFileName).constData(), O_RDONLY);
        if (descriptor < 0) return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return done;
    }

    QString FFileName;
    bool FMode = false;
    bool FImmutable = false;
};

// Files this process writes cannot grow past Bytes while it lives, as on a disk that fills;
// the write fails instead of the signal ending the process.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FBefore);
        FHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Bytes, FBefore.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FBefore);
        ::signal(SIGXFSZ, FHandler);
    }

  private:
    rlimit FBefore{};
    sighandler_t FHandler = nullptr;
};

// Saves the window's shops as UTF-8 CSV to FileName and returns what was written.
QByteArray SaveAsCsv(TFormMain& Form, const QString& FileName) {
    AnswerNextModal([FileName](QWidget* Dialog) {
        auto* dialog = qobject_cast<QFileDialog*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter(TSaveFileTypes::FilterOf(TExportFormat::CsvUtf8));
        dialog->selectFile(FileName);
        static_cast<QDialog*>(dialog)->accept();
    });
    Form.ActionSaveToFile->trigger();
    EXPECT_EQ(Form.StatusBarText(), QStringLiteral("ファイルに保存しました。"));
    QFile saved(FileName);
    return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray("<unreadable>");
}

// Enters Root as the marketplace root in the settings dialog and saves it (empty: the
// default again); the image address stays as it is.
void SetRootInSettings(TFormMain& Form, const QString& Root) {
    AnswerNextModal([Root](QWidget* Dialog) {
        auto* dialog = qobject_cast<TSettingsDialog*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->RootUrlEdit->setText(Root);
        dialog->RootUrlEdit->setModified(true);
        const TMessageBox::TAskHook previous = TMessageBox::SetAskHook(
            [](const QString&, const QStringList& Answers) { return int(Answers.size()) - 1; });
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
        TMessageBox::SetAskHook(previous);
    });
    Form.ActionSettings->trigger();
}

class FormMainKeptEdges : public TFormMainFixture {
  protected:
    QString File() const { return FDir.filePath(QStringLiteral("shops.vcol")); }
    int Shops() const {
        return int(FMarketplace->expectedShopTable(FMarketplace->genreNames()).size());
    }

    // A collection into File of every genre, the window closed in its detail walk.
    void CollectHalfWay() {
        RunToEnd(FForm->ActionGetDataAllShopGenre);
        FForm->ActionAllShopGenreSelectAll->trigger();
        AppOptions().PauseMs = 100;
        AnswerFileDialog(File());
        FForm->ActionNewCollection->trigger();
        ASSERT_TRUE(FForm->JobThread->HasThread());
        ASSERT_TRUE(WaitUntil([this] { return FForm->StatusBarText().startsWith("(3) "); }));
        FForm->close();
        ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }));
        AppOptions().PauseMs = 0;
        ASSERT_LT(InfoRequests(), Shops());
    }

    // Every action that would change the file: each is refused with a box holding Text and
    // starts nothing.
    void ExpectChangesRefused(const QString& Text) {
        const int requests = FMarketplace->totalRequests();
        FForm->ActionAllShopGenreSelectAll->trigger();
        for (QAction* action :
             {FForm->ActionResumeCollection, FForm->ActionUpdateCollection,
              FForm->ActionAllShopGenreSelectOk, FForm->ActionGetDataAllShopGenre}) {
            TMessageBoxRecorder boxes;
            action->trigger();
            EXPECT_FALSE(FForm->JobThread->HasThread()) << action->text().toStdString();
            ASSERT_EQ(boxes.Boxes().size(), 1u) << action->text().toStdString();
            EXPECT_TRUE(boxes.Boxes()[0].Text.contains(Text))
                << boxes.Boxes()[0].Text.toStdString();
        }
        EXPECT_EQ(FMarketplace->totalRequests(), requests);
    }

    QTemporaryDir FDir;
};

TEST_F(FormMainKeptEdges, AResumeAndAnUpdateUseTheMarketplaceTheFileCameFrom) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    CollectHalfWay();
    const QString market = FMarketplace->rootUrl();

    // The settings now name a marketplace where nothing answers.
    FForm.reset();
    const QString other = QStringLiteral("http://127.0.0.1:9/");
    AppOptions().MarketplaceRootUrl = other;
    AppOptions().MarketplaceImageRootUrl = other + QStringLiteral("image/");
    Reopen(File());
    EXPECT_TRUE(FForm->StatusBarText().contains(market) && FForm->StatusBarText().contains(other))
        << FForm->StatusBarText().toStdString();
    // A root saved in the settings meanwhile is for other databases, not for this file.
    const QString saved = QStringLiteral("http://127.0.0.1:8/");
    SetRootInSettings(*FForm, saved);
    // The settings' root is the program's; the open file goes on with its own.
    EXPECT_EQ(AppOptions().MarketplaceRootUrl, saved);
    EXPECT_EQ(FForm->Collection().Roots().Root, market);
    RunToEnd(FForm->ActionResumeCollection);
    const int shops = Shops();
    EXPECT_EQ(InfoRequests(), shops);  // each remaining page from the file's marketplace
    EXPECT_FALSE(FForm->ActionResumeCollection->isEnabled());
    FMarketplace->setAddedShopsPerGenre(1);
    FForm->ActionAllShopGenreSelectAll->trigger();
    RunToEnd(FForm->ActionUpdateCollection);
    EXPECT_EQ(InfoRequests(), shops + 2);
    EXPECT_EQ(FForm->LastUpdateShopCount(), 2);
    // The saved addresses are the file's marketplace's too.
    const QByteArray csv = SaveAsCsv(*FForm, FDir.filePath(QStringLiteral("shops.csv")));
    EXPECT_EQ(csv.count(market.toUtf8()), shops + 2) << csv.toStdString();
    EXPECT_FALSE(csv.contains(other.toUtf8())) << csv.toStdString();

    // Without the file the settings' marketplace is the program's again.
    FForm.reset();
    EXPECT_EQ(AppOptions().MarketplaceRootUrl, saved);
    EXPECT_EQ(AppOptions().MarketplaceImageRootUrl, other + QStringLiteral("image/"));
    TFormMain form;
    SetRootInSettings(form, QString());
}

TEST_F(FormMainKeptEdges, AnUpdateWaitsUntilTheInterruptedCollectionIsResumed) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    CollectHalfWay();
    Reopen(File());
    const int requests = FMarketplace->totalRequests();
    FForm->ActionAllShopGenreSelectAll->trigger();
    TMessageBoxRecorder boxes;
    FForm->ActionUpdateCollection->trigger();
    EXPECT_FALSE(FForm->JobThread->HasThread());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].Text.startsWith(File() + QStringLiteral(" には中断した取得")) &&
                boxes.Boxes()[0].Text.contains(QStringLiteral("「中断した取得を再開する」")))
        << boxes.Boxes()[0].Text.toStdString();
    EXPECT_EQ(FMarketplace->totalRequests(), requests);

    // The interrupted collection is still there to finish, and the update follows it.
    RunToEnd(FForm->ActionResumeCollection);
    EXPECT_EQ(InfoRequests(), Shops());
    RunToEnd(FForm->ActionUpdateCollection);
    EXPECT_EQ(TCollectionState::LastRun(ShopDatabase->WorkQuery)->Kind, TRunKind::Update);
}

TEST_F(FormMainKeptEdges, AReadOnlyFileIsShownAndSavedButNotCollectedInto) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    CollectHalfWay();
    const TReadOnlyFile readOnly(File());
    if (!readOnly.Done()) GTEST_SKIP() << "this file system cannot make a file immutable";
    const QByteArray hash = FileHash(File());

    TMessageBoxRecorder openBoxes;
    Reopen(File());
    EXPECT_TRUE(openBoxes.Boxes().empty()) << openBoxes.Boxes()[0].Text.toStdString();
    EXPECT_TRUE(FForm->CollectionReadOnly());
    EXPECT_TRUE(FForm->StatusBarText().contains(QStringLiteral("読み取り専用")))
        << FForm->StatusBarText().toStdString();
    const TCollectionCounts counts = TCollectionState::Counts(ShopDatabase->WorkQuery);
    ASSERT_GT(counts.Shops, 0);
    EXPECT_EQ(FForm->TotalCounts().Shops, counts.Shops);

    ExpectChangesRefused(File() + QStringLiteral(" に書き込めません（読み取り専用です）"));

    // Saved as any collection is: a header line and a line per stored shop.
    const QByteArray csv = SaveAsCsv(*FForm, FDir.filePath(QStringLiteral("shops.csv")));
    EXPECT_EQ(csv.count("\r\n"), counts.Shops + 1) << csv.toStdString();

    FForm.reset();
    EXPECT_EQ(FileHash(File()), hash);
}

TEST_F(FormMainKeptEdges, AFullDiskStopsTheCollectionWhichResumesLater) {
    StartWith({.Port = 0, .Genres = 4, .ShopsPerGenre = 80, .ShopsPerPage = 10});
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();
    {
        const TFileSizeLimit limit(2048 * 1024);
        TMessageBoxRecorder boxes;
        AnswerFileDialog(File());
        RunToEnd(FForm->ActionNewCollection);
        QStringList texts;
        for (const auto& box : boxes.Boxes()) texts << box.Text;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes.Boxes()[0].Text.startsWith(File() + QStringLiteral(" に書き込めません")))
            << boxes.Boxes()[0].Text.toStdString();
    }
    // Not one page or shop was taken for a bad one: the error list holds the error that ended
    // the job, and nothing else. The run is not called finished.
    const auto entries = FForm->ErrorLog().Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.front().contains(File() + QStringLiteral(" に書き込めません")))
        << entries.front().toStdString();
    EXPECT_FALSE(FForm->StatusBarText().contains(QStringLiteral("取得処理を終了しました")));
    const int readBefore = InfoRequests();
    ASSERT_LT(readBefore, Shops()) << "the file did not reach the limit";

    // With room again, the file opened anew goes on where it stopped, to the whole table.
    Reopen(File());
    ASSERT_TRUE(FForm->ActionResumeCollection->isEnabled());
    RunToEnd(FForm->ActionResumeCollection);
    const TCollectionCounts counts = TCollectionState::Counts(ShopDatabase->WorkQuery);
    EXPECT_EQ(counts.Shops, Shops());
    EXPECT_EQ(counts.PagesRead, Shops());
    SelectGenre(0);
    QStringList names;
    for (const QStringList& row : FMarketplace->expectedShopTable({FMarketplace->genreNames()[0]}))
        names << row[3];
    EXPECT_EQ(GridColumn(3), names);
}

}  // namespace
