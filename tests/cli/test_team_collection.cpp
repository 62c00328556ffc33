// Collections on a Firebird server, through the built vantrel-cli against a private server of
// the test's own and the sample marketplace: the same table as a local collection, one
// collector at a time, logins and servers that fail, and a server lost in the middle of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <cstdlib>
#include <memory>

#include "collection_format3.h"
#include "database/database_error.h"
#include "database/db_connection.h"
#include "database/db_query.h"
#include "database/db_transaction.h"
#include "independent_csv.h"
#include "kept_collection_fixture.h"
#include "model/db_utils.h"
#include "model/viewer_check_list.h"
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

    // An attachment of the test's own to the collection, as User.
    std::unique_ptr<TDbConnection> AttachAs(const QString& User, const QString& Password) const {
        auto connection = std::make_unique<TDbConnection>();
        connection->Params << "Database=" + Address() << "User_Name=" + User
                           << "Password=" + Password << "CharacterSet=UNICODE_FSS";
        connection->Open();
        return connection;
    }
    // Runs Sql as the collection's owner, committed; returns the rows it changed.
    int ExecAsOwner(const QString& Sql) const {
        const auto owner =
            AttachAs(TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password());
        TDbQuery query(owner.get());
        query.SetSQL(Sql);
        query.ExecSQL();
        return query.RowsAffected();
    }
    int CountAsOwner(const QString& Sql) const {
        const auto owner =
            AttachAs(TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password());
        TDbQuery query(owner.get());
        query.SetSQL(Sql);
        return TDBUtils::ScalarInteger(query);
    }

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

// The lock's attachment ended from the server while the collector runs (as an administrator
// does, and as a network's idle timeout or a server restart do to it): the collector stops at
// its next commit, and a second collector that takes the lock meanwhile is the only one writing.
TEST_F(TeamCollection, ACollectorThatLostItsLockStopsAndASecondOneGoesOnAlone) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    QProcess* first = StartOnServer({"--all-genres"}, 150);
    const QByteArray err = WaitFor(first, "(3) ");
    // The collector attached for its work first, then for the lock; an administrator finds
    // the lock's attachment by its mark.
    const int lock =
        CountAsOwner(QStringLiteral("select max(MON$ATTACHMENT_ID) from MON$ATTACHMENTS "
                                    "where MON$REMOTE_PID = %1")
                         .arg(first->processId()));
    EXPECT_EQ(CountAsOwner("select max(MON$ATTACHMENT_ID) from MON$CONTEXT_VARIABLES where "
                           "MON$VARIABLE_NAME = 'VANTREL_COLLECTOR_LOCK'"),
              lock);
    EXPECT_EQ(
        ExecAsOwner(
            QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(lock)),
        1);
    const TRun second = RunOnServer({"--resume", "--csv", PathOf("out.csv")});
    const TRun lost = Finish(first, err);
    EXPECT_EQ(lost.ExitCode, 1) << lost.Err.toStdString();
    EXPECT_TRUE(
        lost.Err.contains(Address() + QStringLiteral(" のロックを失ったため取得を止めました。"
                                                     "--resume で続けられます。")))
        << lost.Err.toStdString();
    ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    // Only the page the first one had in hand when it stopped is asked for twice.
    int twice = 0;
    for (const int requests : InfoRequests()) {
        EXPECT_LE(requests, 2);
        twice += requests > 1;
    }
    EXPECT_LE(twice, 1);
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());
}

// What a collector killed after it made the lock's table but before its rows leaves: an empty
// table. Locking no row locks nothing, so the rows are made again and the lock holds.
TEST_F(TeamCollection, AnEmptyLockTableIsRepairedAndNeverCountsAsHeld) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    QProcess* killed = StartOnServer({"--all-genres"}, 150);
    const QByteArray killedErr = WaitFor(killed, "(3) ");
    ::kill(pid_t(killed->processId()), SIGKILL);
    EXPECT_TRUE(Finish(killed, killedErr).Killed);
    ExecAsOwner("delete from VANTREL_COLLECTOR");

    QProcess* first = StartOnServer({"--resume", "--csv", PathOf("out.csv")}, 150);
    const QByteArray err = WaitFor(first, QStringLiteral("再開します").toUtf8());
    const TRun second = RunOnServer({"--resume"});
    EXPECT_EQ(second.ExitCode, 1) << second.Err.toStdString();
    EXPECT_TRUE(second.Err.contains(QStringLiteral("別のプログラムが取得中です")))
        << second.Err.toStdString();
    const TRun done = Finish(first, err);
    ASSERT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    EXPECT_EQ(CountAsOwner("select count(*) from VANTREL_COLLECTOR where ID in (1, 2)"), 2);
}

// A viewer logs in as a user of its own, which the collection's owner grants reading and a
// check list of its own: it exports and marks, and the server refuses every write.
TEST_F(TeamCollection, AGrantedViewerReadsExportsAndMarksButTheServerRefusesItsWrites) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 4, .ShopsPerPage = 2});
    const TRun collected = RunOnServer({"--all-genres"});
    ASSERT_EQ(collected.ExitCode, 0) << collected.Err.toStdString();
    const TRun granted = Finish(StartCli({"--database", Address(), "--grant-viewer", "viewer"}));
    ASSERT_EQ(granted.ExitCode, 0) << granted.Err.toStdString();

    FEnvironment.insert("ISC_USER", TPrivateFirebirdServer::ViewerUser());
    FEnvironment.insert("ISC_PASSWORD", TPrivateFirebirdServer::ViewerPassword());
    const TRun exported = RunOnServer({"--csv", PathOf("viewer.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("viewer.csv")).mid(1), Expected());
    for (const QStringList& collect :
         {QStringList{"--update", "--all-genres"}, QStringList{"--resume"}}) {
        const TRun refused = RunOnServer(collect);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(QStringLiteral("取得する権限がありません")))
            << refused.Err.toStdString();
    }
    // A viewer may not grant either.
    const TRun regrant = Finish(StartCli({"--database", Address(), "--grant-viewer", "NOBODY"}));
    EXPECT_EQ(regrant.ExitCode, 1) << regrant.Err.toStdString();

    const auto viewer =
        AttachAs(TPrivateFirebirdServer::ViewerUser(), TPrivateFirebirdServer::ViewerPassword());
    TDbTransaction transaction(viewer.get());
    TDbQuery query(viewer.get(), &transaction);
    transaction.StartTransaction();
    query.SetSQL("select first 1 SHOP_URL from SHOPS order by ID");
    query.Open();
    const QString code = query.Fields(0).AsString();
    query.Close();
    TViewerCheckList::Fill(query, {code});
    query.SetSQL("select count(*) from SHOPS where " +
                 CheckedConditionSql(TCheckMarks::ViewersOwn));
    EXPECT_EQ(TDBUtils::ScalarInteger(query), 1);
    transaction.Commit();
    const int shops = CountAsOwner("select count(*) from SHOPS");
    for (const char* write : {"insert into SHOPS (ID, URL) values (9999, 'x')", "delete from SHOPS",
                              "update SHOPS set CHECKED = 'x'", "delete from SHOP_STATE",
                              "update VANTREL_COLLECTION set ROOT_URL = 'http://elsewhere.test/'",
                              "delete from VANTREL_COLLECTOR"}) {
        transaction.StartTransaction();
        query.SetSQL(write);
        EXPECT_THROW(query.ExecSQL(), EDatabaseError) << write;
        transaction.Rollback();
    }
    EXPECT_EQ(CountAsOwner("select count(*) from SHOPS"), shops);
}

// vantrel-cli on a terminal of its own (a pseudo-terminal), with what it writes there.
class TTerminalRun {
  public:
    TTerminalRun(const QStringList& Arguments, const QProcessEnvironment& Environment) {
        std::vector<std::string> words;
        for (const QString& word : Arguments) words.push_back(word.toStdString());
        std::vector<std::string> variables;
        for (const QString& variable : Environment.toStringList())
            variables.push_back(variable.toStdString());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        FPid = ::forkpty(&FMaster, nullptr, nullptr, nullptr);
        if (FPid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // Held open, so that the terminal's settings can be read after the program ended.
        FSlave = ::open(::ptsname(FMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TTerminalRun() {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        ::close(FSlave);
        ::close(FMaster);
    }

    pid_t Pid() const { return FPid; }
    bool ReadUntil(const QByteArray& Text) {
        while (!FSeen.contains(Text)) {
            pollfd readable{FMaster, POLLIN, 0};
            char buffer[256];
            if (::poll(&readable, 1, 30000) <= 0) return false;
            const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
            if (got <= 0) return false;
            FSeen.append(buffer, got);
        }
        return true;
    }
    void Write(const QByteArray& Text) {
        (void)!::write(FMaster, Text.constData(), size_t(Text.size()));
    }
    // The exit status, or -1 when the program did not exit by itself in time.
    int Wait() {
        for (int waited = 0; waited < 300; ++waited) {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FEnded = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ReadSome();
            ::usleep(100000);
        }
        return -1;
    }
    bool Echoes() const {
        termios settings{};
        return ::tcgetattr(FSlave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    const QByteArray& Seen() const { return FSeen; }

  private:
    void ReadSome() {
        pollfd readable{FMaster, POLLIN, 0};
        char buffer[256];
        if (::poll(&readable, 1, 0) > 0) {
            const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
            if (got > 0) FSeen.append(buffer, got);
        }
    }

    int FMaster = -1;
    int FSlave = -1;
    pid_t FPid = -1;
    bool FEnded = false;
    QByteArray FSeen;
};

struct TPromptSignalCase {
    const char* Name;
    int Signal;
    int ExitStatus;
};

class TeamCollectionPromptSignal : public TeamCollection,
                                   public ::testing::WithParamInterface<TPromptSignalCase> {};

// Ctrl+C or a stop request while the password is asked for: the program ends at once with the
// signal's status, the terminal echoes again, and nothing is made on the server.
TEST_P(TeamCollectionPromptSignal, EndsTheRunWithTheTerminalAsItWasAndNothingMade) {
    const TPromptSignalCase& ending = GetParam();
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ISC_USER", TPrivateFirebirdServer::User());
    environment.remove("ISC_PASSWORD");
    TTerminalRun terminal({CliPath, "--settings", PathOf("settings.ini"), "--pause-ms", "0",
                           "--root", FMarket->rootUrl(), "--database", Address(), "--all-genres"},
                          environment);
    ASSERT_TRUE(terminal.ReadUntil(QStringLiteral("のパスワード: ").toUtf8()))
        << terminal.Seen().toStdString();
    EXPECT_FALSE(terminal.Echoes());
    if (ending.Signal == SIGINT)
        terminal.Write("\x03");  // the terminal's interrupt character
    else
        ::kill(terminal.Pid(), ending.Signal);
    EXPECT_EQ(terminal.Wait(), ending.ExitStatus) << terminal.Seen().toStdString();
    EXPECT_TRUE(terminal.Echoes());
    EXPECT_FALSE(QFileInfo::exists(Server->FileOf(FName)));
    EXPECT_TRUE(FMarket->requestLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, TeamCollectionPromptSignal,
                         ::testing::Values(TPromptSignalCase{"CtrlC", SIGINT, 130},
                                           TPromptSignalCase{"Sigterm", SIGTERM, 143}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The nightly update after a night whose run was interrupted: with --resume-first it finishes
// that collection and then updates, instead of being refused night after night.
TEST_F(TeamCollection, AScheduledUpdateResumesAnInterruptedCollectionFirst) {
    StartMarket({.Genres = 3, .ShopsPerGenre = 8, .ShopsPerPage = 3});
    QProcess* killed = StartOnServer({"--all-genres"}, 150);
    const QByteArray err = WaitFor(killed, "(3) ");
    ::kill(pid_t(killed->processId()), SIGKILL);
    EXPECT_TRUE(Finish(killed, err).Killed);
    const TRun refused = RunOnServer({"--update", "--all-genres"});
    EXPECT_EQ(refused.ExitCode, 2) << refused.Err.toStdString();

    const TRun healed =
        RunOnServer({"--update", "--resume-first", "--all-genres", "--csv", PathOf("out.csv")});
    ASSERT_EQ(healed.ExitCode, 0) << healed.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("out.csv")).mid(1), Expected());
    EXPECT_EQ(InfoRequests().size(), FMarket->shops().size());
    const TRun again = RunOnServer({"--update", "--resume-first", "--all-genres"});
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
}

}  // namespace

namespace {

// A collection made before changes were kept, whose viewer was granted then: opened by its
// collector for a refresh, it gets the change table, and the viewer reads the changes too.
TEST_F(TeamCollection, AViewerGrantedBeforeTheChangeTableReadsTheChangesAfterTheUpgrade) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 4, .ShopsPerPage = 2});
    ASSERT_EQ(RunOnServer({"--all-genres"}).ExitCode, 0);
    {
        const auto owner = AttachAs(TPrivateFirebirdServer::User(), TPrivateFirebirdServer::Password());
        TDbTransaction transaction(owner.get());
        TDbQuery query(owner.get(), &transaction);
        for (const char* sql : BackToFormat3Sql) {
            transaction.StartTransaction();
            query.SetSQL(QString::fromUtf8(sql));
            query.ExecSQL();
            transaction.Commit();
        }
    }
    ASSERT_EQ(Finish(StartCli({"--database", Address(), "--grant-viewer", "viewer"})).ExitCode, 0);
    const TRun refreshed = RunOnServer({"--refresh"});
    ASSERT_EQ(refreshed.ExitCode, 0) << refreshed.Err.toStdString();

    FEnvironment.insert("ISC_USER", TPrivateFirebirdServer::ViewerUser());
    FEnvironment.insert("ISC_PASSWORD", TPrivateFirebirdServer::ViewerPassword());
    const TRun exported = RunOnServer({"--csv-changes", PathOf("changes.csv"), "--changes-since",
                                       QDate::currentDate().toString(Qt::ISODate)});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("changes.csv")).size(), 1);  // the header: nothing changed
}

}  // namespace
