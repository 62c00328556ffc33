// The main window as a viewer of a collection on a Firebird server (a private server of the
// test's own) while vantrel-cli collects into it from another process.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTableView>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/server_login.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/message_box.h"
#include "desktop/server_open_dialog.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "independent_csv.h"
#include "private_firebird_server.h"
#include "settings/config.h"
#include "utility/app_options.h"

namespace {

class FormMainServer : public TFormMainFixture {
  protected:
    void SetUp() override {
        TFormMainFixture::SetUp();
        const QString missing = TPrivateFirebirdServer::Missing();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        FServer = std::make_unique<TPrivateFirebirdServer>();
        ASSERT_TRUE(FServer->Running()) << FServer->Problem().toStdString();
    }

    int Rows() const { return FForm->DBGridShops->model()->rowCount(); }

    // Collects the marketplace into the collection at Address with vantrel-cli, whose
    // settings file holds the check list CheckList. Arguments are added.
    void Collect(const QString& Address, const QString& CheckList,
                 const QStringList& Arguments = {"--all-genres"}) {
        const QString settings = FFolder.filePath(QStringLiteral("collector.ini"));
        {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Vantrel]\nCheckList=" + CheckList.toUtf8() + "\n");
        }
        QProcess collector;
        collector.setProcessEnvironment(TPrivateFirebirdServer::LoginEnvironment());
        collector.start(QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli"),
                        QStringList{"--root", FMarketplace->rootUrl(), "--database", Address,
                                    "--settings", settings, "--pause-ms", "0"} +
                            Arguments);
        ASSERT_TRUE(collector.waitForFinished(60000));
        ASSERT_EQ(collector.exitCode(), 0) << collector.readAllStandardError().toStdString();
    }

    // A connection of the test's own to the collection at Address.
    static void Attach(TDbConnection& Connection, const QString& Address) {
        Connection.Params.clear();
        Connection.Params << "Database=" + Address << "User_Name=" + TPrivateFirebirdServer::User()
                          << "Password=" + TPrivateFirebirdServer::Password();
        Connection.Open();
    }

    std::unique_ptr<TPrivateFirebirdServer> FServer;
    QTemporaryDir FFolder;
};

// The shop codes a window marks in its grid, from the shop address and the check-list column.
QStringList MarkedInGrid(const TFormMain& Form) {
    const QAbstractItemModel* model = Form.DBGridShops->model();
    int marks = -1;
    for (int column = 0; column < TShopTableModel::ColumnCount; ++column)
        if (QLatin1String(TShopTableModel::Columns()[column].Field) == "CHECKED") marks = column;
    QStringList codes;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, marks).data().toString() == QStringLiteral("○"))
            codes << model->index(row, 0).data().toString().section('/', -2, -2);
    codes.sort();
    return codes;
}

// The same of a CSV export, whose URL cell is the shop's information address.
QStringList MarkedInExport(const QString& FileName) {
    const QList<QStringList> rows = ReadCsvIndependently(FileName);
    QStringList codes;
    for (const QStringList& row : rows.mid(1))
        if (row.value(12) == QStringLiteral("○")) codes << row.value(2).section('/', -2, -2);
    codes.sort();
    return codes;
}

void SaveCheckList(const QStringList& Codes) {
    TConfig config;  // the settings folder serves every test of the program
    config.CheckList = Codes;
    config.Save();
}

TEST_F(FormMainServer, AViewerSeesTheShopsAnotherProgramCollectsWithoutTakingItsLock) {
    StartWith({.Port = 0, .Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    const QString address = FServer->Address(QStringLiteral("team.vcol"));
    QProcess collector;
    collector.setProcessEnvironment(TPrivateFirebirdServer::LoginEnvironment());
    collector.setReadChannel(QProcess::StandardError);
    collector.start(QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli"),
                    {"--root", FMarketplace->rootUrl(), "--database", address, "--all-genres",
                     "--pause-ms", "150", "--retry-wait-ms", "0"});
    ASSERT_TRUE(collector.waitForStarted(10000));
    QByteArray err;
    while (!err.contains("(1) ") && collector.waitForReadyRead(30000))
        err += collector.readAllStandardError();
    ASSERT_TRUE(err.contains("(1) ")) << err.toStdString();

    SetServerLogin({TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password()});
    ASSERT_TRUE(FForm->OpenServerCollection(address));
    EXPECT_TRUE(FForm->ShowsServerCollection());
    FForm->ListAllShops->setCurrentRow(0);
    const int shops = int(FMarketplace->shops().size());
    ASSERT_TRUE(WaitUntil([&] { return Rows() == shops; })) << Rows();
    // The details arrive as the collector reads them: every company shows in time.
    const auto companies = [&] { return GridColumn(3).filter(QRegularExpression(".+")).size(); };
    const int column = TSampleMarketplace::csvHeader().indexOf(QStringLiteral("社名"));
    ASSERT_GE(column, 0);
    int expected = 0;
    for (const QStringList& row : FMarketplace->expectedShopTable(FMarketplace->genreNames()))
        expected += !row.value(column).isEmpty();
    const int early = companies();
    EXPECT_LT(early, expected);
    ASSERT_TRUE(WaitUntil([&] { return companies() == expected; }, 60000)) << companies();

    // (It may have ended while the window's events were processed.)
    if (collector.state() != QProcess::NotRunning) {
        ASSERT_TRUE(collector.waitForFinished(60000));
    }
    EXPECT_EQ(collector.exitCode(), 0) << (err + collector.readAllStandardError()).toStdString();

    // Only shown: no collecting into it from here, not even the genre list.
    {
        TMessageBoxRecorder boxes;
        const auto requests = FMarketplace->requestLog().size();
        FForm->ActionGetDataAllShopGenre->trigger();
        FForm->ActionAllShopGenreSelectOk->trigger();
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_TRUE(boxes.Boxes()[0].Text.contains(QStringLiteral("vantrel-cli")));
        EXPECT_EQ(FMarketplace->requestLog().size(), requests);
    }
    EXPECT_FALSE(FForm->ActionUpdateCollection->isEnabled());
    EXPECT_FALSE(FForm->ActionResumeCollection->isEnabled());
}

// Two viewers with their own check lists look at a collection whose collector stored marks of
// its own check list: each window shows, filters, counts and exports its own marks, an edit
// of its list shows at once, and not one row of the collection is written meanwhile.
TEST_F(FormMainServer, EachViewerMarksTheShopsOfItsOwnCheckListAndWritesNoShop) {
    StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 5, .ShopsPerPage = 5});
    QStringList code;
    for (const TSampleShop& shop : FMarketplace->shops()) code << shop.Code;
    ASSERT_EQ(code.size(), 5);
    const QString address = FServer->Address(QStringLiteral("marks.vcol"));
    Collect(address, code[0]);
    if (HasFatalFailure()) return;

    TDbConnection own;
    Attach(own, address);
    TDbQuery stored(&own);
    const auto storedMarks = [&] {
        stored.SetSQL(
            "select SHOP_URL from SHOPS where coalesce(CHECKED, '') <> '' "
            "order by SHOP_URL");
        QStringList codes;
        for (stored.Open(); !stored.Eof(); stored.Next()) codes << stored.Fields(0).AsString();
        stored.Close();
        return codes;
    };
    // The newest record version of the table: a shop written by anybody raises it.
    const auto lastWrite = [&] {
        stored.SetSQL("select max(RDB$RECORD_VERSION) from SHOPS");
        stored.Open();
        const qint64 version = stored.Fields(0).AsLargeInt();
        stored.Close();
        return version;
    };
    ASSERT_EQ(storedMarks(), QStringList{code[0]});
    const qint64 written = lastWrite();
    own.Close();

    SetServerLogin({TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password()});
    QFile::remove(TConfig().GetSettingsFileName());  // the export's file type is the first one
    SaveCheckList({code[1], code[2]});
    ASSERT_TRUE(FForm->OpenServerCollection(address));
    FForm->ListAllShops->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 5; })) << Rows();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList({code[1], code[2]}));
    ASSERT_TRUE(WaitUntil([&] { return FForm->ShownCounts().Shops == 5; }));
    EXPECT_EQ(FForm->TotalCounts().Checked, 2);
    FForm->GridFilterBar->CheckChecked->setChecked(true);
    EXPECT_TRUE(WaitUntil([&] { return Rows() == 2; })) << Rows();
    EXPECT_TRUE(WaitUntil([&] { return FForm->ShownCounts().Shops == 2; }));
    EXPECT_EQ(FForm->ShownCounts().Checked, 2);
    FForm->GridFilterBar->CheckChecked->setChecked(false);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 5; })) << Rows();

    // A second window, with another check list, at the same time.
    SaveCheckList({code[3]});
    TFormMain other;
    other.show();
    ASSERT_TRUE(WaitUntil([&] { return other.GridAttached(); }));
    ASSERT_TRUE(other.OpenServerCollection(address));
    other.ListAllShops->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return other.DBGridShops->model()->rowCount() == 5; }));
    EXPECT_EQ(MarkedInGrid(other), QStringList{code[3]});
    FForm->ShowShops();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList({code[1], code[2]}));

    // An edit of the first window's list shows there at once, and there only.
    SaveCheckList({code[2], code[4]});
    FForm->ApplyCheckList();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList({code[2], code[4]}));
    EXPECT_EQ(FForm->TotalCounts().Checked, 2);
    other.ShowShops();
    EXPECT_EQ(MarkedInGrid(other), QStringList{code[3]});
    const QString exported = FFolder.filePath(QStringLiteral("viewer.csv"));
    AnswerFileDialog(exported);
    FForm->ActionSaveToFile->trigger();
    EXPECT_EQ(MarkedInExport(exported), QStringList({code[2], code[4]}));
    SaveCheckList({});

    Attach(own, address);
    EXPECT_EQ(storedMarks(), QStringList{code[0]});
    EXPECT_EQ(lastWrite(), written);
}

// A viewer's title and export name the collection's server and marketplace, whatever the
// window's own settings point at.
TEST_F(FormMainServer, AViewersExportUsesTheCollectionsMarketplace) {
    StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    const QString address = FServer->Address(QStringLiteral("roots.vcol"));
    Collect(address, QString());
    if (HasFatalFailure()) return;
    AppOptions().MarketplaceRootUrl = QStringLiteral("http://elsewhere.invalid/");
    AppOptions().MarketplaceImageRootUrl = QStringLiteral("http://elsewhere.invalid/image/");

    SetServerLogin({TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password()});
    QFile::remove(TConfig().GetSettingsFileName());  // the export's file type is the first one
    ASSERT_TRUE(FForm->OpenServerCollection(address));
    FForm->ListAllShops->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 3; })) << Rows();
    // The title names the collection and its server, not a path on this machine.
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("roots.vcol (サーバー 127.0.0.1) - Vantrel"));
    const QString exported = FFolder.filePath(QStringLiteral("roots.csv"));
    AnswerFileDialog(exported);
    FForm->ActionSaveToFile->trigger();
    const QList<QStringList> rows = ReadCsvIndependently(exported);
    ASSERT_EQ(rows.size(), 4);
    for (const QStringList& row : rows.mid(1))
        EXPECT_TRUE(row.value(2).startsWith(FMarketplace->rootUrl())) << row.value(2).toStdString();
}

// A collection made before viewers had marks of their own has no table for them, and a viewer
// cannot make one: it shows the collector's marks and says so, until a collector adds it.
TEST_F(FormMainServer, AnOlderCollectionShowsTheCollectorsMarksUntilACollectorAddsTheTable) {
    StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    const QString code0 = FMarketplace->shops()[0].Code;
    const QString code1 = FMarketplace->shops()[1].Code;
    const QString address = FServer->Address(QStringLiteral("older.vcol"));
    Collect(address, code0);
    if (HasFatalFailure()) return;
    {
        TDbConnection own;
        Attach(own, address);
        TDbQuery drop(&own);
        drop.SetSQL("drop table VIEWER_CHECK_LIST");
        drop.ExecSQL();
    }
    SetServerLogin({TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password()});
    SaveCheckList({code1});
    ASSERT_TRUE(FForm->OpenServerCollection(address));
    EXPECT_TRUE(FForm->StatusBarText().contains(QStringLiteral("印は取得したプログラムのもの")))
        << FForm->StatusBarText().toStdString();
    FForm->ListAllShops->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 3; })) << Rows();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList{code0});
    FForm->ApplyCheckList();
    EXPECT_TRUE(FForm->StatusBarText().contains(QStringLiteral("印は取得したプログラムのもの")))
        << FForm->StatusBarText().toStdString();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList{code0});

    // An update adds the table while the window looks; opened again, the marks are its own.
    Collect(address, code0, {"--update", "--all-genres"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FForm->OpenServerCollection(address));
    FForm->ListAllShops->setCurrentRow(0);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 3; })) << Rows();
    EXPECT_EQ(MarkedInGrid(*FForm), QStringList{code1});
    SaveCheckList({});
}

TEST_F(FormMainServer, TheOpenDialogAsksForAServerAddressAndTheLogin) {
    struct TCase {
        const char* Address;
        const char* User;
        const char* Password;
        const char* Problem;
    };
    const TCase cases[] = {
        {"/home/user/shops.vcol", "COLLECTOR", "x", "サーバーのアドレスではありません"},
        {"dbhost:/srv/team.vcol", "", "x", "ユーザー名を入力してください"},
        {"dbhost:/srv/team.vcol", "COLLECTOR", "", "パスワードを入力してください"},
        {"dbhost/3051:/srv/team.vcol", "COLLECTOR", "x", ""},
    };
    for (const TCase& item : cases) {
        TServerOpenDialog dialog;
        dialog.SetAddress(QString::fromUtf8(item.Address));
        dialog.SetUser(QString::fromUtf8(item.User));
        dialog.findChild<QLineEdit*>(QStringLiteral("ServerPassword"))
            ->setText(QString::fromUtf8(item.Password));
        const QString problem = dialog.Problem();
        EXPECT_EQ(problem.isEmpty(), QByteArray(item.Problem).isEmpty()) << item.Address;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(item.Problem))) << problem.toStdString();
    }
}

}  // namespace
