/*
 * Checks how a database file is attached, given its schema and removed again, and how flags are
 * kept as text. Tests on the fixture start with the schema in place; the others connect first and
 * create the tables after that. Two tests start this same program again as a child process, beside
 * the open database and as another user, and a variable in the environment keeps the child from
 * starting children of its own. The last test registers schema images and tells by the creation
 * date whether a new database was copied from one or created.
 */
#include "model/db_utils.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "database_fixture.h"
#include "model/collection_state.h"
#include "database/database_error.h"
#include "model/schema_image.h"
#include "utility/temp_file.h"

namespace {

TEST(DBUtils, FlagText) {
    EXPECT_EQ(TDBUtils::Bool2Str(true), QStringLiteral("○"));
    EXPECT_EQ(TDBUtils::Bool2Str(false), QString());
    EXPECT_TRUE(TDBUtils::Str2Bool(QStringLiteral("○")));
    // Near misses: the match is exact, with no trimming, and the larger circle is another
    // character that only looks alike.
    for (const char* Text : {"", " ○", "○ ", "○○", "◯", "o", "true"})
        EXPECT_FALSE(TDBUtils::Str2Bool(QString::fromUtf8(Text))) << Text;
}

// GoogleTest wants one fixture class for all tests of a suite, so these cannot share the name
// DBUtils with the plain tests.
class DBUtilsSchema : public TDatabaseFixture {};

TEST_F(DBUtilsSchema, SchemaObjectsNewRowsFlagsAndASecondSchemaFails) {
    Exec(QStringLiteral(
        "insert into SHOPS (ID,GENRE,URL,SHOP_NAME,SHOP_URL) values (1,'g','u','n','c')"));
    // A null in either column would make the whole concatenation null and read as empty text, so a
    // lone "|" proves that both defaults are empty text and not null.
    EXPECT_EQ(ScalarText(QStringLiteral("select SPAM || '|' || CHECKED from SHOPS")),
              QStringLiteral("|"));
    auto Names = [&](const QString& Sql) {
        QStringList Result;
        Query().SetSQL(Sql);
        for (Query().Open(); !Query().Eof(); Query().Next()) Result << Query().Fields(0).AsString();
        Query().Close();
        return Result;
    };
    // The name filter leaves out the indices the engine names itself. The list is complete and
    // sorted, so a new index in the schema has to be added here at its place.
    EXPECT_EQ(Names(QStringLiteral("select RDB$INDEX_NAME from RDB$INDICES where "
                                   "RDB$INDEX_NAME not starting 'RDB$' order by 1")),
              QStringList({"CHECK_LIST_SHOP_URL", "SHOPS_SHOP_URL", "SHOPS_URL",
                           "SHOP_CHANGES_READ_AT", "SHOP_CHANGES_RUN", "SHOP_STATE_LAST",
                           "SHOP_STATE_REREAD", "SHOP_STATE_RUN", "SHOP_STATE_UNREAD"}));
    EXPECT_EQ(Names(QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                                   "RDB$SYSTEM_FLAG=0 order by 1")),
              QStringList({"COLLECTION_RUN_ID", "GENRE_URL_ID", "SEQ_SHOP_ID"}));
    EXPECT_EQ(ScalarText(QStringLiteral("select count(*) from GENRE_URLS")), QStringLiteral("0"));
    EXPECT_EQ(ScalarText(QStringLiteral("select count(*) from CHECK_LIST")), QStringLiteral("0"));
    // The tables exist already, so creating them again must fail. The transaction stays active
    // after the failure, and ending it is left to the caller.
    EXPECT_THROW(TDBUtils::CreateTables(Module.WorkTransaction, Query()), EDatabaseError);
    EXPECT_TRUE(Module.WorkTransaction.Active());
}

TEST(DBUtils, ConnectTakesThePlaceOfTheEmptyTemporaryFile) {
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath(QStringLiteral("tmp1234.tmp"));
    QFile Empty(FileName);
    // Opening for writing is enough to leave an empty file under the name, as a temporary file
    // would be.
    ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
    Empty.close();
    TShopDatabase Module;
    TDBUtils::Connect(Module.Connection, FileName);
    TDBUtils::CreateTables(Module.WorkTransaction, Module.WorkQuery);
    EXPECT_TRUE(Module.Connection.Connected());
    // The file had no bytes before, so a size above zero shows that the database now stands under
    // that name.
    EXPECT_GT(QFileInfo(FileName).size(), 0);
    // Unlike the failing call in the schema test, a successful CreateTables leaves no transaction
    // active.
    EXPECT_FALSE(Module.WorkTransaction.Active());
}

TEST(DBUtils, TheDatabaseFileGoesWithTheRunEvenOnAnError) {
    QString FileName;
    bool Failed = false;
    try {
        // Declared before the module, so when the error unwinds the block the connection goes
        // first and the file after it.
        const std::shared_ptr<ITempFile> TempFile = CreateTempFile();
        TShopDatabase Module;
        // Kept outside the block, since the name is needed once the temporary file object is gone.
        FileName = TempFile->GetFileName();
        TDBUtils::Connect(Module.Connection, FileName);
        TDBUtils::CreateTables(Module.WorkTransaction, Module.WorkQuery);
        ASSERT_TRUE(QFileInfo::exists(FileName));
        Module.WorkQuery.SetSQL(QStringLiteral("select * from NOPE"));
        Module.WorkQuery.Open();
    } catch (const EDatabaseError&) {
        Failed = true;
    }
    // Without this the test could pass with no error having happened.
    ASSERT_TRUE(Failed);
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

TEST(DBUtils, ConnectFailsWithTheSystemsTextWhenTheFileCannotGo) {
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath(QStringLiteral("busy"));
    // A folder that is not empty can't be removed like a file, not even by root, so Connect can't
    // clear the name.
    ASSERT_TRUE(QDir().mkpath(FileName + QStringLiteral("/inside")));
    TShopDatabase Module;
    try {
        TDBUtils::Connect(Module.Connection, FileName);
        ADD_FAILURE() << "connected over a folder";
    } catch (const EInOutError& Error) {
        // Only checked for being there: the wording belongs to the system.
        EXPECT_STRNE(Error.what(), "");
    }
    EXPECT_FALSE(Module.Connection.Connected());
}

// Runs this test program again with a test filter; the output and exit code come back.
struct TChildRun {
    // Stays -1 unless the child ended normally; real exit codes run from 0 to 255, so it can't be
    // mistaken for one.
    int ExitCode = -1;
    QString Output;
};

// With a prefix, its first entry is the command started, and the rest, the program and the filter
// become its arguments: {"setpriv", "--reuid=nobody"} gives setpriv --reuid=nobody Program
// --gtest_filter=... Without one, the program is started directly.
TChildRun RunChild(const QString& Program, const QStringList& Prefix, const QString& Filter,
                   const QProcessEnvironment& Environment) {
    QProcess Child;
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.setProcessEnvironment(Environment);
    Child.start(Prefix.isEmpty() ? Program : Prefix.first(),
                (Prefix.isEmpty() ? QStringList() : Prefix.mid(1) + QStringList{Program}) +
                    QStringList{QStringLiteral("--gtest_filter=") + Filter});
    TChildRun Result;
    // False after two minutes, and also when the child could not be started; both leave the exit
    // code at -1.
    if (!Child.waitForFinished(120000)) {
        Child.kill();
        // Collects the killed process, so it is not still running when the QProcess object is
        // destroyed.
        Child.waitForFinished();
        Result.Output = QStringLiteral("timed out: ") + QString::fromLocal8Bit(Child.readAll());
        return Result;
    }
    Result.Output = QString::fromLocal8Bit(Child.readAll());
    // After a crash exitCode means nothing, so it is not passed on.
    Result.ExitCode = Child.exitStatus() == QProcess::NormalExit ? Child.exitCode() : -1;
    return Result;
}

// Picks exactly two tests, and both callers look for "2 tests" in the output; a change here has to
// be made there too.
const char* const ChildFilter = "DbQuery.TextsRoundTrip*:ShopRepository.CheckList*";

// Being set is enough; the value is not looked at.
bool IsChild() { return qEnvironmentVariableIsSet("VANTREL_MODEL_TEST_CHILD"); }

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("VANTREL_MODEL_TEST_CHILD"), QStringLiteral("1"));
    return Environment;
}

TEST_F(DBUtilsSchema, ASecondRunAtTheSameTimeHasItsOwnDatabase) {
    if (IsChild()) GTEST_SKIP() << "already a child run";
    Exec(QStringLiteral("insert into SHOPS (ID,URL) values (1,'mine')"));
    const TChildRun Child = RunChild(QStringLiteral("/proc/self/exe"), {},
                                     QString::fromLatin1(ChildFilter), ChildEnvironment());
    EXPECT_EQ(Child.ExitCode, 0) << Child.Output.toStdString();
    // A filter that matches no test also ends with exit code 0, so the number of passed tests has
    // to be checked as well.
    EXPECT_TRUE(Child.Output.contains(QStringLiteral("[  PASSED  ] 2 tests")))
        << Child.Output.toStdString();
    // The child inserts a shop in its own run; if both shared one database, this count would not
    // stay at the parent's single row.
    EXPECT_EQ(ScalarText(QStringLiteral("select count(*) from SHOPS")), QStringLiteral("1"));
}

// The engine's lock folder must not stop a normal user: run the database tests as
// "nobody", with no lock folder given, so the program picks a folder of that user.
TEST(DBUtils, AnUnprivilegedUserCanUseTheDatabase) {
    if (IsChild()) GTEST_SKIP() << "already a child run";
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    const passwd* Nobody = getpwnam("nobody");
    const group* NoGroup = getgrnam("nogroup");
    ASSERT_TRUE(Nobody && NoGroup);

    QTemporaryDir Dir;
    const QByteArray Home = QFile::encodeName(Dir.path());
    const QString Program = Dir.filePath(QStringLiteral("test_model"));
    // The copy is needed because setpriv starts the program: by then /proc/self/exe would mean
    // setpriv itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), Program));
    ASSERT_EQ(chmod(QFile::encodeName(Program).constData(), 0755), 0);
    // The temporary folder belongs to root and is closed to others, so the child could neither
    // reach the program nor create anything beside it until the folder is its own.
    ASSERT_EQ(chown(Home.constData(), Nobody->pw_uid, NoGroup->gr_gid), 0);
    ASSERT_EQ(chmod(Home.constData(), 0700), 0);

    QProcessEnvironment Environment = ChildEnvironment();
    // An inherited value would decide the lock folder and leave the program's own choice untested.
    Environment.remove(QStringLiteral("FIREBIRD_LOCK"));
    // All three lead to the same folder, so whichever the program goes by, its lock folder ends up
    // where the check below looks.
    for (const char* Name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        Environment.insert(QString::fromLatin1(Name), Dir.path());
    const TChildRun Child =
        RunChild(Program,
                 {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                  QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")},
                 QString::fromLatin1(ChildFilter), Environment);
    EXPECT_EQ(Child.ExitCode, 0) << Child.Output.toStdString();
    EXPECT_TRUE(Child.Output.contains(QStringLiteral("[  PASSED  ] 2 tests")))
        << Child.Output.toStdString();

    struct stat Lock {};
    ASSERT_EQ(stat(QFile::encodeName(Dir.filePath(QStringLiteral("vantrel-firebird"))).constData(),
                   &Lock),
              0);
    EXPECT_EQ(Lock.st_uid, Nobody->pw_uid);
    // The mask drops the file type bits. What remains must give access to the owner alone.
    EXPECT_EQ(Lock.st_mode & 0777, 0700u);
}

}  // namespace

namespace {

// A registered image makes each new database by copy: a database of its own, with the schema
// and without forced writes. An image that cannot be used (not a database, a database without
// the schema) is passed over and the database created instead, as without an image.
TEST(SchemaImage, NewDatabasesComeFromAUsableImageAndAreCreatedOtherwise) {
    QTemporaryDir dir;
    // Gives each database a new name, db1.fdb, db2.fdb and so on, so none takes the place of
    // another.
    int files = 0;
    auto newFile = [&] { return dir.filePath(QStringLiteral("db%1.fdb").arg(++files)); };
    auto text = [](TShopDatabase& Database, const char* Sql) {
        // The transaction stays active after the read, so the insert in the loop joins it, and the
        // later reads run in it too.
        TDBUtils::EnsureTransaction(Database.WorkTransaction);
        Database.WorkQuery.SetSQL(QString::fromUtf8(Sql));
        Database.WorkQuery.Open();
        const QString result = Database.WorkQuery.Fields(0).AsString();
        Database.WorkQuery.Close();
        return result;
    };
    QString imageCreated;
    auto imageOf = [&](bool WithSchema) {
        const QString file = newFile();
        {
            // The inner block ends the connection before the file is read, so the image is taken
            // from a closed database.
            TShopDatabase database;
            TDBUtils::Connect(database.Connection, file);
            if (WithSchema) TDBUtils::CreateTables(database.WorkTransaction, database.WorkQuery);
            // Overwritten by each call, so after two calls it holds the date of the second image
            // only.
            imageCreated = text(database, "select MON$CREATION_DATE from MON$DATABASE");
        }
        QFile bytes(file);
        EXPECT_TRUE(bytes.open(QIODevice::ReadOnly));
        return qCompress(bytes.readAll());
    };
    const QByteArray bare = imageOf(false);
    const QByteArray usable = imageOf(true);
    // Must follow the usable image directly: another call of imageOf in between would put a
    // different date here.
    const QString usableCreated = imageCreated;

    struct TCase {
        const char* Name;
        QByteArray Image;
        bool Copied;
    };
    // The order matters: "again" shows that one image serves more than once, and the unusable
    // images come after a usable one, so falling back to that earlier image would show as a copy.
    for (const TCase& c : {TCase{"usable", usable, true}, TCase{"again", usable, true},
                           TCase{"not a database", qCompress("not a database"), false},
                           TCase{"no schema", bare, false}, TCase{"none", QByteArray(), false}}) {
        SCOPED_TRACE(c.Name);
        SchemaImage::Register(c.Image);
        TShopDatabase database;
        database.CreateNew(newFile());
        // For "again" this also shows that the row inserted in the case before did not get into
        // the image.
        EXPECT_EQ(text(database, "select count(*) from SHOPS"), QStringLiteral("0"));
        database.WorkQuery.SetSQL(QStringLiteral("insert into SHOPS (ID,URL) values (1,'u')"));
        database.WorkQuery.ExecSQL();
        EXPECT_EQ(text(database, "select max(FORMAT_VERSION) from VANTREL_COLLECTION"),
                  QString::number(TCollectionState::FormatVersion));
        EXPECT_EQ(text(database, "select MON$FORCED_WRITES from MON$DATABASE"),
                  QStringLiteral("0"));
        const QString created = text(database, "select MON$CREATION_DATE from MON$DATABASE");
        // A copy carries the creation date of its image, while a created database has its own, so
        // equal dates mean it was copied.
        EXPECT_EQ(created == usableCreated, c.Copied) << created.toStdString();
    }
    // An empty image stands for none. The last case leaves it so already; this keeps it true for
    // later tests if the cases change.
    SchemaImage::Register(QByteArray());
}

}  // namespace
