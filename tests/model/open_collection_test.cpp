// What an open collection allows, as one table of every place and action, and the open
// collection itself on the real engine: where a kept file is attached for each use, what it
// reads back, and that a look changes nothing.
#include "model/open_collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "model/db_utils.h"
#include "model/shop_database.h"

namespace {

using P = TCollectionPlace;
using A = TCollectionAction;

const QString Name = QStringLiteral("/data/a.vcol");

// The words both programs say, exactly.
const QString NotKept = QStringLiteral(
    "再開と更新は収集ファイルでだけできます。一時データベースの取得は、新しく取得し直してください。");
const QString ViewerOnly = QStringLiteral(
    "サーバー上の収集は、このウィンドウでは表示と書き出しだけができます。取得・更新はコマンドライン"
    "の vantrel-cli で行ってください。");
const QString ReadOnly = QStringLiteral(
    "/data/a.vcol に書き込めません（読み取り専用です）。取得・再開・更新には書き込めるファイルが"
    "必要です。");
const QString NothingToResume = QStringLiteral(
    "/data/a.vcol にはまだ取得がありません（ジャンルを保存する前に止まりました）。再開するもの"
    "はありません。");
const QString Interrupted = QStringLiteral(
    "/data/a.vcol には中断した取得があります。いま更新すると、その残りは再開できなくなります。");
const QString StoredShops = QStringLiteral(
    "/data/a.vcol には保存済みのショップが 1,200 件あります。新しく取得すると、これらはすべて"
    "失われます。");
const QString StoredMarks = QStringLiteral(
    "この収集には各自のチェックリストの印を置く場所がまだないため、印は取得したプログラムの"
    "ものです。vantrel-cli で一度取得か更新をすると、各自のチェックリストの印になります。");

// What the collection holds, in the cases that change an answer.
enum class THolds {
    Nothing,               // no shop, no run
    FinishedCollection,    // 1,200 shops, the last run finished
    InterruptedCollection, // 1,200 shops, the last run a collection that stopped
    InterruptedUpdate,     // 1,200 shops, the last run an update that stopped
};

TCollectionFacts FactsOf(P Place, THolds Holds, TCheckMarks Marks = TCheckMarks::Stored) {
    TCollectionFacts facts;
    facts.Place = Place;
    facts.Name = Place == P::RunDatabase ? QString() : Name;
    facts.Marks = Marks;
    if (Holds == THolds::Nothing) return facts;
    facts.Counts = {1200, 800};
    TCollectionRun run;
    run.Kind = Holds == THolds::InterruptedUpdate ? TRunKind::Update : TRunKind::Collection;
    run.Phase = Holds == THolds::FinishedCollection ? TRunPhase::Finished : TRunPhase::Details;
    facts.LastRun = run;
    return facts;
}

struct TRuleCase {
    P Place;
    THolds Holds;
    A Action;
    QString Refusal;  // empty: allowed
};

TEST(CollectionRules, EveryPlaceAndAction) {
    const THolds none = THolds::Nothing, done = THolds::FinishedCollection,
                 stopped = THolds::InterruptedCollection, upd = THolds::InterruptedUpdate;
    const std::vector<TRuleCase> cases = {
        // The run database: a new collection only, whatever it holds.
        {P::RunDatabase, none, A::Collect, {}},
        {P::RunDatabase, done, A::Collect, {}},
        {P::RunDatabase, none, A::Resume, NotKept},
        {P::RunDatabase, done, A::Update, NotKept},
        {P::RunDatabase, done, A::Export, {}},
        {P::RunDatabase, done, A::EditMarks, {}},
        // A kept file: a new collection only while it is empty; an update not over an
        // interrupted collection; a resume once there is a run.
        {P::KeptFile, none, A::Collect, {}},
        {P::KeptFile, done, A::Collect, StoredShops},
        {P::KeptFile, none, A::Resume, NothingToResume},
        {P::KeptFile, done, A::Resume, {}},
        {P::KeptFile, stopped, A::Resume, {}},
        {P::KeptFile, none, A::Update, {}},
        {P::KeptFile, done, A::Update, {}},
        {P::KeptFile, stopped, A::Update, Interrupted},
        {P::KeptFile, upd, A::Update, {}},
        {P::KeptFile, done, A::Export, {}},
        {P::KeptFile, done, A::EditMarks, {}},
        // The collector of a server collection: as a kept file.
        {P::ServerCollector, done, A::Collect, StoredShops},
        {P::ServerCollector, stopped, A::Resume, {}},
        {P::ServerCollector, stopped, A::Update, Interrupted},
        {P::ServerCollector, done, A::Export, {}},
        {P::ServerCollector, done, A::EditMarks, {}},
        // A read-only copy: no change at all, said before what the file holds; nothing to
        // resume is said first.
        {P::ReadOnlyCopy, none, A::Collect, ReadOnly},
        {P::ReadOnlyCopy, stopped, A::Collect, ReadOnly},
        {P::ReadOnlyCopy, stopped, A::Resume, ReadOnly},
        {P::ReadOnlyCopy, none, A::Resume, NothingToResume},
        {P::ReadOnlyCopy, stopped, A::Update, ReadOnly},
        {P::ReadOnlyCopy, done, A::Export, {}},
        {P::ReadOnlyCopy, done, A::EditMarks, {}},
        // A viewer: shows and exports only.
        {P::ServerViewer, none, A::Collect, ViewerOnly},
        {P::ServerViewer, stopped, A::Resume, ViewerOnly},
        {P::ServerViewer, none, A::Resume, ViewerOnly},
        {P::ServerViewer, done, A::Update, ViewerOnly},
        {P::ServerViewer, done, A::Export, {}},
    };
    for (const TRuleCase& c : cases) {
        const auto refusal = CollectionRefusal(FactsOf(c.Place, c.Holds), c.Action);
        SCOPED_TRACE(testing::Message() << "place " << int(c.Place) << ", holds " << int(c.Holds)
                                        << ", action " << int(c.Action));
        if (c.Refusal.isEmpty()) {
            EXPECT_FALSE(refusal) << refusal->Text.toStdString();
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->Text, c.Refusal);
        }
    }
}

TEST(CollectionRules, ViewerMarksAreItsOwnOnlyWhereTheCollectionKeepsThem) {
    const auto own = CollectionRefusal(
        FactsOf(P::ServerViewer, THolds::FinishedCollection, TCheckMarks::ViewersOwn),
        A::EditMarks);
    EXPECT_FALSE(own);
    const auto stored = CollectionRefusal(
        FactsOf(P::ServerViewer, THolds::FinishedCollection, TCheckMarks::Stored), A::EditMarks);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Reason, TRefusalReason::StoredMarks);
    EXPECT_EQ(stored->Text, StoredMarks);
}

// A kept file on the real engine.
class OpenCollection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.filePath(QStringLiteral("kept.vcol"));
    }

    // A new file with Shops shops listed by a collection that stopped there, made through the
    // open collection and closed again.
    void MakeFile(int Shops) {
        TShopDatabase data;
        TOpenCollection open(data);
        const TCollectionLook look = TOpenCollection::Look(FFile, TCollectionUse::Change);
        EXPECT_FALSE(look.Probe.Exists);
        open.Open(look, FileRoots);
        open.Publish();
        TDBUtils::EnsureTransaction(data.WorkTransaction);
        const TCollectionRun run = TCollectionState::BeginRun(
            data.WorkQuery, TRunKind::Collection, {{QStringLiteral("A"), QStringLiteral("u")}});
        for (int id = 1; id <= Shops; ++id) {
            data.WorkQuery.SetSQL(
                QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL) values "
                               "(%1,'u%1','A','shop %1','s%1')")
                    .arg(id));
            data.WorkQuery.ExecSQL();
        }
        TCollectionState::RecordListedShops(data.WorkQuery, run);
        data.WorkTransaction.Commit();
    }

    QByteArray FileHash() const {
        QFile file(FFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    const TMarketplaceRoots FileRoots{QStringLiteral("http://file.example/"),
                                      QStringLiteral("http://file.example/image/")};
    const TMarketplaceRoots OwnRoots{QStringLiteral("http://own.example/"),
                                     QStringLiteral("http://own.example/image/")};
    QTemporaryDir FDir;
    QString FFile;
    TShopDatabase FData;
};

TEST_F(OpenCollection, KeptFileIsAttachedItselfAndUsesItsOwnRoots) {
    MakeFile(3);
    const TMarketplaceRoots process = ProcessRoots();
    TOpenCollection open(FData);
    open.Open(TOpenCollection::Look(FFile, TCollectionUse::Change), OwnRoots);
    EXPECT_EQ(open.Place(), P::KeptFile);
    EXPECT_EQ(open.DatabaseFileName(), FFile);
    EXPECT_EQ(open.Roots(), FileRoots);
    EXPECT_EQ(open.Counts().Shops, 3);
    const auto refusal = open.Refusal(A::Collect);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Reason, TRefusalReason::StoredShops);
    EXPECT_FALSE(open.Refusal(A::Resume));
    EXPECT_EQ(open.Refusal(A::Update)->Reason, TRefusalReason::Interrupted);
    EXPECT_TRUE(open.Resumable());
    open.Close();
    EXPECT_FALSE(FData.Connection.Connected());
    EXPECT_FALSE(open.Kept());
    // Nothing of the process was changed for the file's roots.
    EXPECT_EQ(ProcessRoots(), process);
    EXPECT_EQ(FData.Roots(), process);
}

TEST_F(OpenCollection, UnwritableFileAndReadingUseAreShownFromACopyThatLeavesItAsItWas) {
    // The engine opens a file without write permission read-only, even for root.
    MakeFile(2);
    ASSERT_EQ(chmod(FFile.toLocal8Bit().constData(), 0444), 0);
    const QByteArray before = FileHash();
    TOpenCollection open(FData);
    const TCollectionLook look = TOpenCollection::Look(FFile, TCollectionUse::Change);
    EXPECT_EQ(look.Place, P::ReadOnlyCopy);
    ASSERT_TRUE(CollectionRefusal(look.Facts(), A::Collect));
    open.Open(look, OwnRoots);
    EXPECT_NE(open.DatabaseFileName(), FFile);
    EXPECT_EQ(open.Counts().Shops, 2);
    EXPECT_EQ(open.Refusal(A::Update)->Reason, TRefusalReason::ReadOnly);
    open.Close();
    EXPECT_EQ(FileHash(), before);
}

TEST_F(OpenCollection, ReadingUseOfAWritableFileChangesNoByteOfIt) {
    MakeFile(1);
    const QByteArray before = FileHash();
    TOpenCollection open(FData);
    open.Open(TOpenCollection::Look(FFile, TCollectionUse::Read), OwnRoots);
    EXPECT_EQ(open.Place(), P::ReadOnlyCopy);
    EXPECT_EQ(open.Counts().Shops, 1);
    open.Close();
    EXPECT_EQ(FileHash(), before);
}

TEST_F(OpenCollection, RunDatabaseUsesTheProgramsRootsAndHoldsNoRun) {
    TOpenCollection open(FData);
    open.OpenRunDatabase(FDir.filePath(QStringLiteral("run.fdb")));
    EXPECT_EQ(open.Place(), P::RunDatabase);
    EXPECT_EQ(open.Roots(), ProcessRoots());
    EXPECT_FALSE(open.LastRun());
    EXPECT_EQ(open.Refusal(A::Resume)->Reason, TRefusalReason::NotKept);
}

}  // namespace
