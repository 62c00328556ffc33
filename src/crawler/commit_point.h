#pragma once

#include <functional>
#include <memory>

#include "crawler/group_commit_policy.h"
#include "crawler/shop_visit_writer_thread.h"

class IJobHost;
class THttpClient;
class TShopDatabase;
struct TCollectionRun;

// The one place where a collection job commits. Each listing page and each shop is written
// with its state as one unit; the walk comes here at each unit's end, before each wait (a
// pause, a retry wait) and while it waits for an answer, and nowhere else is anything
// committed: a sleeper only sleeps. A storage failure here is thrown to the walk, which ends
// the run with what was committed (nothing of it is taken for a page's or a shop's fault).
//
// With pauses between requests every unit is committed before the next request, since a
// pause follows it. Without pauses the units share commits as TGroupCommitPolicy says: at a
// unit's end when they are due, and while an answer is awaited once the oldest unit's delay
// has run out, so that no unit waits for its commit longer than the policy's delay (after the
// end of a commit under way when it came) however slowly the marketplace answers. Without pauses
// the visited shops are also written on a thread of their own (TShopVisitWriterThread), which
// carries out the writes and commits decided here while the walk asks for the next pages.
//
// A unit is never committed half: while one is being written (or its writing failed and it is
// to be written again) nothing is committed. What a crash, a kill, a full disk or a lost server
// takes is the units since the last commit; their pages were not recorded as done, so a resume
// asks for them again. Used on the job thread only.
class TCommitPoint {
  public:
    TCommitPoint(IJobHost& Host, TShopDatabase& Database, TCollectionRun& Run,
                 std::function<TGroupCommitPolicy::TTime()> Now = TGroupCommitPolicy::TClock::now);
    // Commits nothing: a run that ends by a failure keeps what was committed before it.
    ~TCommitPoint();
    TCommitPoint(const TCommitPoint&) = delete;
    TCommitPoint& operator=(const TCommitPoint&) = delete;

    // A unit the walk writes itself (a listing page with its shops and the next position):
    // BeginUnit opens the transaction it is written in, EndUnit marks it whole.
    void BeginUnit();
    void EndUnit();

    // A visited shop, one unit: its details when its page was read, and its state. Visits are
    // held and written ShopVisitsPerStatement in one statement, and all of them before any
    // commit.
    void AddVisit(const TShop& Shop, bool Read, TPageFailure Failure = TPageFailure::None,
                  const TPageAnswer& Answer = {});

    // Before a wait of Milliseconds: every whole unit is committed (nothing for no wait).
    void BeforeWait(int Milliseconds);
    // Waits for the answer to Client's started request, committing the waiting units when
    // their deadline comes first. Client.Finish then returns at once.
    void AwaitAnswer(THttpClient& Client);
    // Makes the database the walk's, for a read: every visit handed over is written.
    void TakeDatabase();
    // Every whole unit is written and committed.
    void CommitAll();

  private:
    // Commits the waiting units: through the writer thread while it holds the database.
    void CommitWaiting();
    // True while a commit handed to the writer thread is not made yet; once it is, the units
    // that came meanwhile wait from its end (TGroupCommitPolicy::WaitFrom).
    bool CommitUnderWay();
    void WriteHeld();
    void WriteGroup(const TVisitGroup& Group);
    void WriteOne(const THeldVisit& Visit);
    void CommitTransaction();

    IJobHost& FHost;
    TShopDatabase& FData;
    TCollectionRun& FRun;
    TGroupCommitPolicy FPolicy;
    bool FInUnit = false;
    TVisitGroup FHeld;
    // The database belongs to the writer thread: visits were handed to it since the last Drain.
    bool FLent = false;
    // Commits handed to the writer thread, and those it was seen to have made.
    int FCommitsAsked = 0;
    int FCommitsSeen = 0;
    // Without pauses only. Declared last: stopped first, while everything it uses is there.
    std::unique_ptr<TShopVisitWriterThread> FWriter;
};
