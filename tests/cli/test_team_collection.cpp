// Collections on a Firebird server, through the built vantrel-cli against a private server of
// the test's own and the sample marketplace: the same table as a local collection, one
// collector at a time, logins and servers that fail, and a server lost in the middle of a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"
#include "independent_csv.h"
#include "kept_collection_fixture.h"
#include "model/db_utils.h"
#include "private_firebird_server.h"

namespace {

class TeamCollection : public KeptCollection {
  protected:
    static void SetUpTestSuite() {
        if (TPrivateFirebirdServer::Missing().isEmpty()) Server = new TPrivateFirebirdServer();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }

    void SetUp() override {
        KeptCollection::SetUp();
        const QString missing = TPrivateFirebirdServer::Missing();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        if (!Server->Running()) Server->Restart();
        ASSERT_TRUE(Server->Running()) << Server->Problem().toStdString();
        FEnvironment = TPrivateFirebirdServer::LoginEnvironment();
        // No controlling terminal: a missing login must fail, never wait at a prompt.
        FChildSetup = [] { ::setsid(); };
        FName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                QStringLiteral(".vcol");
    }

    QString Address() const { return Server->Address(FName); }

    QProcess* StartOnServer(const QStringList& Arguments, int PauseMs = 0) {
        return StartCli(QStringList{"--root", FMarket->rootUrl(), "--database", Address()} +
                            Arguments,
                        PauseMs);
    }
    TRun RunOnServer(const QStringList& Arguments) { return Finish(StartOnServer(Arguments)); }

    static TPrivateFirebirdServer* Server;
    QString FName;
};

TPrivateFirebirdServer* TeamCollection::Server = nullptr;

TEST_F(TeamCollection, ACollectionOnTheServerGivesTheLocalTableAndIsExportedFromThere) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    const TRun collected = RunOnServer({"--all-genres", "--csv", PathOf("collected.csv")});
    ASSERT_EQ(collected.ExitCode, 0) << collected.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Server->FileOf(FName)));
    EXPECT_EQ(ReadCsvIndependently(PathOf("collected.csv")).mid(1), Expected());

    // A later export reads the server's collection; the local collection gives the same rows.
    const TRun exported = RunOnServer({"--csv", PathOf("exported.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    const TRun local = Run({"--all-genres", "--csv", PathOf("local.csv")});
    ASSERT_EQ(local.ExitCode, 0) << local.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("exported.csv")),
              ReadCsvIndependently(PathOf("local.csv")));

    // A plain collection into it would throw the shops away, as with a file.
    const TRun again = RunOnServer({"--all-genres"});
    EXPECT_EQ(again.ExitCode, 2) << again.Err.toStdString();
}

TEST_F(TeamCollection, ASecondCollectorIsRefusedAndAKilledOneIsResumedExactly) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    QProcess* first = StartOnServer({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, "(3) ");

    const TRun second = RunOnServer({"--resume"});
    EXPECT_EQ(second.ExitCode, 1) << second.Err.toStdString();
    EXPECT_TRUE(second.Err.contains(QStringLiteral("別のプログラムが取得中です")))
        << second.Err.toStdString();
    EXPECT_TRUE(second.Err.contains(QString::number(first->processId())))
        << second.Err.toStdString();
    // A reader is not held up by the collector.
    const TRun reader = RunOnServer({"--csv", PathOf("meanwhile.csv")});
    EXPECT_EQ(reader.ExitCode, 0) << reader.Err.toStdString();

    ::kill(pid_t(first->processId()), SIGKILL);
    EXPECT_TRUE(Finish(first, err).Killed);
    const TRun resumed = RunOnServer({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());
}

TEST_F(TeamCollection, ADatabaseOfAnotherProgramOnTheServerIsRefusedUntouched) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    const QStringList login{"User_Name=" + TPrivateFirebirdServer::User(),
                            "Password=" + TPrivateFirebirdServer::Password()};
    {
        TDbConnection other;
        other.Params << "CreateDatabase=Yes" << "Database=" + Address() << login;
        other.Open();
        TDbQuery query(&other);
        query.SetSQL("create table INVOICES (ID integer)");
        query.ExecSQL();
    }
    for (const QStringList& arguments : {QStringList{"--all-genres"}, QStringList{"--resume"},
                                         QStringList{"--csv", PathOf("out.csv")}}) {
        const TRun run = RunOnServer(arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("このプログラムの収集ファイルではありません")))
            << run.Err.toStdString();
    }
    TDbConnection other;
    other.Params << "Database=" + Address() << login;
    other.Open();
    TDbQuery query(&other);
    query.SetSQL("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0");
    query.Open();
    EXPECT_EQ(query.Fields(0).AsInteger(), 1);  // INVOICES alone
    query.Close();
    EXPECT_TRUE(FMarket->requestLog().isEmpty());
}

// A mistyped address given to an export or a genre list: nothing is made on the server.
TEST_F(TeamCollection, AnExportOrAGenreListOfAMissingCollectionCreatesNothingOnTheServer) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    for (const QStringList& arguments :
         {QStringList{"--csv", PathOf("x.csv")}, QStringList{"--list-genres"}}) {
        const TRun refused = RunOnServer(arguments);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(Address() + QStringLiteral(" はありません")))
            << refused.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Server->FileOf(FName)));
        EXPECT_FALSE(QFileInfo::exists(PathOf("x.csv")));
    }
    EXPECT_TRUE(FMarket->requestLog().isEmpty());
}

// What a collector killed while it made the collection leaves: the database alone, or every
// table but no marker. Either is completed by the next run instead of being called foreign.
TEST_F(TeamCollection, AHalfMadeCollectionIsCompletedByTheNextRun) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 4, .ShopsPerPage = 2});
    const QStringList login{"User_Name=" + TPrivateFirebirdServer::User(),
                            "Password=" + TPrivateFirebirdServer::Password()};
    for (const bool withTables : {false, true}) {
        FName = QStringLiteral("half-%1.vcol").arg(withTables);
        {
            TDbConnection made;
            made.Params << "CreateDatabase=Yes" << "Database=" + Address() << login
                        << "CharacterSet=UNICODE_FSS";
            made.Open();
            if (withTables) {
                TDbTransaction transaction(&made);
                TDbQuery query(&made, &transaction);
                TDBUtils::CreateTables(transaction, query);
                transaction.StartTransaction();
                query.SetSQL("delete from VANTREL_COLLECTION");
                query.ExecSQL();
                transaction.Commit();
            }
        }
        const TRun run = RunOnServer({"--all-genres", "--csv", PathOf("out.csv")});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    }
}

struct TLoginCase {
    const char* Name;
    const char* User;
    const char* Password;
    bool Reachable;
    const char* Says;
};

class TeamCollectionLogin : public TeamCollection,
                            public ::testing::WithParamInterface<TLoginCase> {};

TEST_P(TeamCollectionLogin, FailsWithAMessageAndCreatesNothing) {
    const TLoginCase& login = GetParam();
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    FEnvironment.insert("ISC_USER", QString::fromLatin1(login.User));
    FEnvironment.insert("ISC_PASSWORD", QString::fromLatin1(login.Password));
    QString address = Address();
    if (!login.Reachable)
        address.replace(QStringLiteral("/%1:").arg(Server->Port()), QStringLiteral("/1:"));
    const TRun run = Finish(StartCli({"--root", FMarket->rootUrl(), "--database", address,
                                      "--all-genres"}));
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(login.Says))) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(TPrivateFirebirdServer::Password())) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Server->FileOf(FName)));
    EXPECT_TRUE(FMarket->requestLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Logins, TeamCollectionLogin,
    ::testing::Values(
        TLoginCase{"WrongPassword", "COLLECTOR", "not-the-password", true, "ログインできません"},
        TLoginCase{"UnknownUser", "NOBODY", "test-secret", true, "ログインできません"},
        TLoginCase{"NoPasswordAndNoTerminal", "COLLECTOR", "", true, "ISC_PASSWORD"},
        TLoginCase{"ServerNotReachable", "COLLECTOR", "test-secret", false, "接続できません"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Reads the merged output of Process until it holds Text; returns everything read so far.
QByteArray ReadUntil(QProcess& Process, QByteArray& Seen, const QByteArray& Text) {
    while (!Seen.contains(Text) && Process.waitForReadyRead(30000)) Seen += Process.readAll();
    return Seen;
}

TEST_F(TeamCollection, TheLoginIsAskedForOnTheTerminalAndThePasswordIsNotEchoed) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    // A terminal of its own (script's), and no login in the environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ISC_USER");
    environment.remove("ISC_PASSWORD");
    QStringList words{CliPath, "--settings", PathOf("settings.ini"), "--pause-ms", "0",
                      "--root", FMarket->rootUrl(), "--database", Address(),
                      "--all-genres", "--csv", PathOf("out.csv")};
    for (QString& word : words) word = "'" + word + "'";
    QProcess terminal;
    terminal.setProcessEnvironment(environment);
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    terminal.start("script", {"-q", "-e", "-c", words.join(' '), "/dev/null"});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    QByteArray seen;
    ReadUntil(terminal, seen, QStringLiteral("のユーザー名: ").toUtf8());
    terminal.write(TPrivateFirebirdServer::User().toUtf8() + "\n");
    ReadUntil(terminal, seen, QStringLiteral("のパスワード: ").toUtf8());
    terminal.write(TPrivateFirebirdServer::Password().toUtf8() + "\n");
    ASSERT_TRUE(terminal.waitForFinished(120000));
    seen += terminal.readAll();
    EXPECT_EQ(terminal.exitCode(), 0) << seen.toStdString();
    EXPECT_TRUE(seen.contains(TPrivateFirebirdServer::User().toUtf8())) << seen.toStdString();
    EXPECT_FALSE(seen.contains(TPrivateFirebirdServer::Password().toUtf8())) << seen.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
}

TEST_F(TeamCollection, AServerLostMidCollectionEndsTheRunAndItIsResumedLater) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    QProcess* first = StartOnServer({"--all-genres"}, 100);
    const QByteArray err = WaitFor(first, "(3) ");
    Server->Kill();
    const TRun lost = Finish(first, err);
    EXPECT_EQ(lost.ExitCode, 1) << lost.Err.toStdString();
    EXPECT_TRUE(lost.Err.contains(QStringLiteral("接続が切れました"))) << lost.Err.toStdString();

    Server->Restart();
    ASSERT_TRUE(Server->Running());
    const TRun resumed = RunOnServer({"--resume", "--csv", PathOf("out.csv")});
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
}

}  // namespace
