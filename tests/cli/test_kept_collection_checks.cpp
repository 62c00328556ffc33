// The checks a kept file passes before the program writes to it, through the built
// vantrel-cli: files cut short or damaged, a file without write permission when the user is
// root, a symbolic link to nothing, and names of collections that do not exist given to an
// export or a genre list. Each one is refused before any request, with the file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/database_file_check.h"
#include "kept_collection_fixture.h"

namespace {

class KeptCollectionChecks : public KeptCollection {
  protected:
    void CollectWhole() {
        const TRun first = Run({"--all-genres"});
        ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    }

    QByteArray Bytes(const QString& File) {
        QFile file(File);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void Write(const QString& File, const QByteArray& Bytes) {
        QFile file(File);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(Bytes), Bytes.size());
    }

    static qint64 PageSize(const QByteArray& Database) {
        return static_cast<unsigned char>(Database[16]) | static_cast<unsigned char>(Database[17]) << 8;
    }

    // A resume and an update of the file are refused with Message (exit 1) before any
    // request, and the file stays as it was.
    void ExpectChangesRefused(const QString& Message, const std::string& Case) {
        const QByteArray hash = FileHash(Database());
        for (const QStringList& arguments :
             {QStringList{"--resume"}, QStringList{"--update", "--all-genres"}}) {
            const int requests = FMarket->totalRequests();
            const TRun refused = Run(arguments);
            EXPECT_EQ(refused.ExitCode, 1) << Case << ' ' << refused.Err.toStdString();
            EXPECT_TRUE(refused.Err.contains(Message)) << Case << ' ' << refused.Err.toStdString();
            EXPECT_EQ(FMarket->totalRequests(), requests) << Case << ' ' << arguments[0].toStdString();
            EXPECT_EQ(FileHash(Database()), hash) << Case << ' ' << arguments[0].toStdString();
        }
    }
};

// The end of the last page the first page inventory marks as in use (a set bit is a free page).
qint64 LastUsedPageEnd(const QByteArray& Database, qint64 PageSize) {
    constexpr int BitsOffset = 16 + 12;
    const char* bits = Database.constData() + PageSize + BitsOffset;
    for (qint64 page = (PageSize - BitsOffset) * 8 - 1; page >= 0; --page)
        if (!(bits[page / 8] >> (page % 8) & 1)) return (page + 1) * PageSize;
    return 0;
}

// A copy that stopped before its end, whose last pages hold shops: cut by a page, by less than
// a growth step of the engine (as short as a full disk leaves a file) and by more.
TEST_F(KeptCollectionChecks, AFileCutShortNearItsEndIsRefusedUntouched) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 150, .ShopsPerPage = 50});
    CollectWhole();
    const QByteArray whole = Bytes(Database());
    const qint64 pageSize = PageSize(whole);
    const qint64 end = LastUsedPageEnd(whole, pageSize);
    ASSERT_GT(end, 0);
    ASSERT_LE(end, whole.size());
    const std::optional<qint64> least = DatabaseFileLeastSize(Database());
    ASSERT_TRUE(least);
    const qint64 step = 256 * 1024 / pageSize;  // pages of a growth step
    for (const qint64 missing : {pageSize, 8 * pageSize, (step + 1) * pageSize, qint64(300000)}) {
        ASSERT_LT(end - missing, *least);
        Write(Database(), whole.left(end - missing));
        ExpectChangesRefused(Database() + QStringLiteral(" は途中で切れています"),
                             "cut " + std::to_string(missing) + " bytes short");
    }
}

// Where a byte of the collection is flipped: a page of the shops' rows, or of their indices.
struct TDamage {
    const char* Name;
    int PageType;  // the engine's: 5 a data page, 7 an index page
    // The byte's place in the page; -1: the length of the page's first row.
    int Offset;
};

class KeptCollectionDamage : public KeptCollectionChecks,
                             public ::testing::WithParamInterface<TDamage> {
  protected:
    // The first page of Type that belongs to the shops' table (the table of the most data
    // pages; the engine's page header gives a data page's table at byte 20, an index page's at
    // byte 28).
    static qint64 ShopsPage(const QByteArray& Database, int Type) {
        const qint64 pageSize = PageSize(Database);
        auto byte = [&](qint64 At) { return static_cast<unsigned char>(Database[At]); };
        auto word = [&](qint64 At) { return byte(At) | byte(At + 1) << 8; };
        QHash<int, int> dataPages;
        for (qint64 page = 0; page < Database.size() / pageSize; ++page)
            if (byte(page * pageSize) == 5) ++dataPages[word(page * pageSize + 20)];
        int shops = 0;
        for (auto it = dataPages.begin(); it != dataPages.end(); ++it)
            if (it.value() > dataPages.value(shops)) shops = it.key();
        for (qint64 page = 0; page < Database.size() / pageSize; ++page) {
            const qint64 at = page * pageSize;
            if (byte(at) == Type && word(at + (Type == 5 ? 20 : 28)) == shops) return page;
        }
        return -1;
    }

    static qint64 FirstRowLength(const QByteArray& Database, qint64 PageAt) {
        auto word = [&](qint64 At) {
            return static_cast<unsigned char>(Database[At]) |
                   static_cast<unsigned char>(Database[At + 1]) << 8;
        };
        // After the page header, the number of rows and then each row's offset and length.
        for (qint64 slot = PageAt + 24;; slot += 4)
            if (word(slot + 2) != 0) return slot + 2;
    }
};

TEST_P(KeptCollectionDamage, IsRefusedUntouchedWithTheFileAndWhatIsWrong) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 150, .ShopsPerPage = 50});
    CollectWhole();
    QByteArray bytes = Bytes(Database());
    const qint64 page = ShopsPage(bytes, GetParam().PageType);
    ASSERT_GE(page, 0);
    const qint64 at = page * PageSize(bytes);
    const qint64 flipped = GetParam().Offset < 0 ? FirstRowLength(bytes, at) : at + GetParam().Offset;
    bytes[flipped] = char(bytes[flipped] ^ 0xFF);
    Write(Database(), bytes);
    ExpectChangesRefused(Database() + QStringLiteral(" は壊れています"), GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Flips, KeptCollectionDamage,
                         ::testing::Values(TDamage{"DataPageType", 5, 0},
                                           TDamage{"RowLength", 5, -1},
                                           TDamage{"IndexNode", 7, 40}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A byte of a shop's address changed inside its row (in every version of the row the file
// keeps): the pages stay whole for the engine's validation, but an update would no longer find
// the shop by its address and would store it a second time.
TEST_F(KeptCollectionChecks, AShopWhoseAddressChangedInsideItsRowIsRefused) {
    StartMarket({.Genres = 2, .ShopsPerGenre = 150, .ShopsPerPage = 50});
    CollectWhole();
    QByteArray bytes = Bytes(Database());
    const QByteArray address = FMarket->shopUrl(FMarket->shops().at(7)).toUtf8();
    const qint64 pageSize = PageSize(bytes);
    int changed = 0;
    for (qint64 at = bytes.indexOf(address); at >= 0; at = bytes.indexOf(address, at + 1)) {
        if (bytes[at / pageSize * pageSize] != 5) continue;  // rows only, not index keys
        char& letter = bytes[at + address.size() - 3];
        letter = letter == 'q' ? 'r' : 'q';
        ++changed;
    }
    ASSERT_GT(changed, 0) << address.toStdString();
    Write(Database(), bytes);
    ExpectChangesRefused(Database() + QStringLiteral(" は壊れています"), "changed address");
}

// Root may write any file, but the engine opens one without write permission read-only even
// for root: such a file is read-only to the program as well, and exported from its copy.
TEST_F(KeptCollectionChecks, AFileWithoutWritePermissionIsReadOnlyAlsoForRoot) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    QStringList asRoot;
    if (::geteuid() != 0) {
        // Root of a user namespace of its own, which owns the test's files.
        asRoot = QStringList{"/usr/bin/unshare", "-r"};
        QProcess probe;
        probe.start(asRoot[0], {asRoot[1], "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            GTEST_SKIP() << "not root, and no user namespace of its own (unshare -r) here";
    }
    CollectWhole();
    ASSERT_EQ(::chmod(QFile::encodeName(Database()).constData(), 0444), 0);
    const QByteArray hash = FileHash(Database());
    auto runAsRoot = [&](const QStringList& Arguments) {
        return Finish(StartCli(
            QStringList{"--root", FMarket->rootUrl(), "--database", Database()} + Arguments, 0,
            asRoot));
    };
    for (const QStringList& arguments :
         {QStringList{"--resume"}, QStringList{"--update", "--all-genres"}}) {
        const TRun refused = runAsRoot(arguments);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(Database() + QStringLiteral(" に書き込めません（読み取り専用です）")))
            << refused.Err.toStdString();
    }
    const TRun exported = runAsRoot({"--csv", PathOf("ro.csv")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_EQ(ReadCsvIndependently(PathOf("ro.csv")).mid(1), Expected());
    EXPECT_EQ(FileHash(Database()), hash);
}

// A symbolic link whose file is gone: nothing is made where it points, and the message names
// the missing file, whatever the run was to do.
TEST_F(KeptCollectionChecks, ASymbolicLinkToNothingNamesTheMissingFile) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    const QString target = PathOf("moved/shops.vcol");
    ASSERT_TRUE(QDir().mkpath(PathOf("moved")));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(Database()).constData()), 0);
    for (const QStringList& arguments :
         {QStringList{"--all-genres"}, QStringList{"--resume"},
          QStringList{"--csv", PathOf("out.csv")}}) {
        const TRun refused = Run(arguments);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(Database()) && refused.Err.contains(target) &&
                    refused.Err.contains(QStringLiteral("シンボリックリンク")))
            << refused.Err.toStdString();
        EXPECT_FALSE(refused.Err.contains(QStringLiteral("別のプログラム"))) << refused.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(PathOf("out.csv")));
    }
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_TRUE(QDir(FDir.path()).entryList({"tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A mistyped name given to an export or a genre list: nothing to read, and nothing is made.
TEST_F(KeptCollectionChecks, AnExportOrAGenreListOfAMissingFileCreatesNothing) {
    StartMarket({.Genres = 1, .ShopsPerGenre = 2, .ShopsPerPage = 2});
    const QString typo = PathOf("typo.vcol");
    for (const QStringList& arguments :
         {QStringList{"--csv", PathOf("o.csv")}, QStringList{"--xlsx", PathOf("o.xlsx")},
          QStringList{"--list-genres"}}) {
        const TRun refused =
            StartAndFinish(QStringList{"--root", FMarket->rootUrl(), "--database", typo} + arguments);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
        EXPECT_TRUE(refused.Err.contains(typo + QStringLiteral(" はありません")))
            << refused.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(typo)) << arguments[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(PathOf("o.csv")));
        EXPECT_FALSE(QFileInfo::exists(PathOf("o.xlsx")));
    }
    EXPECT_EQ(FMarket->totalRequests(), 0);
    EXPECT_TRUE(QDir(FDir.path()).entryList({"tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
