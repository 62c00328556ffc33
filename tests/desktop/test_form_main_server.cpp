// The main window as a viewer of a collection on a Firebird server (a private server of the
// test's own) while vantrel-cli collects into it from another process.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTableView>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/server_login.h"
#include "desktop/form_main.h"
#include "desktop/message_box.h"
#include "desktop/server_open_dialog.h"
#include "desktop_test_support.h"
#include "private_firebird_server.h"
#include "settings/config.h"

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

    std::unique_ptr<TPrivateFirebirdServer> FServer;
};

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
    if (collector.state() != QProcess::NotRunning) ASSERT_TRUE(collector.waitForFinished(60000));
    EXPECT_EQ(collector.exitCode(), 0) << (err + collector.readAllStandardError()).toStdString();
    // One viewer's check list does not change the marks everybody sees.
    {
        TConfig config;
        config.CheckList = {FMarketplace->shops().front().Code};
        config.Save();
    }
    FForm->ApplyCheckList();
    {
        TConfig config;  // the settings folder serves every test of the program
        config.CheckList.clear();
        config.Save();
    }
    EXPECT_TRUE(FForm->StatusBarText().contains(QStringLiteral("印は変えません")));
    TDbConnection other;
    other.Params << "Database=" + address << "User_Name=" + TPrivateFirebirdServer::User()
                 << "Password=" + TPrivateFirebirdServer::Password();
    other.Open();
    TDbQuery marked(&other);
    marked.SetSQL("select count(*) from SHOPS where coalesce(CHECKED, '') <> ''");
    marked.Open();
    EXPECT_EQ(marked.Fields(0).AsInteger(), 0);
    marked.Close();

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
