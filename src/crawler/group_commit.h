#pragma once

#include <chrono>
#include <functional>

#include "crawler/job_host.h"

class TShopDatabase;

// The commits of a collection job. Each listing page and each shop is written with its state
// as one unit. A durable commit costs the time of several requests without pauses (a forced
// write, on a server a round trip more), so the units written within a short while share one
// commit. Before any wait (a pause between requests, a retry wait, an outage) every whole
// unit is committed, so with pauses each unit is committed before the next request, as
// always. A unit is never committed half: while one is being written (or its writing failed
// and it is to be written again) nothing is committed. What a crash, a kill, a full disk or a
// lost server takes is the units written since the last commit; their pages were not
// recorded as done, so a resume asks for them again.
class TGroupCommit {
  public:
    // Units share a commit for at most this long, and at most this many.
    static constexpr std::chrono::milliseconds MaxDelay{100};
    static constexpr int MaxUnits = 500;

    explicit TGroupCommit(TShopDatabase& Database) : FData(Database) {}

    // A unit starts: the transaction it is written in is open.
    void BeginUnit();
    // The unit begun last is written whole; commits when the oldest unit waiting has waited
    // long enough, or enough units wait.
    void EndUnit();
    // Commits every whole unit written, unless a unit is half-written.
    void Flush();
    // Units may be held back to be written several in one statement: Write, while set, writes
    // them before each commit.
    void SetHeldUnitsWriter(std::function<void()> Write) { FWriteHeld = std::move(Write); }
    // Units that Write wrote whole outside BeginUnit and EndUnit: the next commit takes them.
    void NoteWritten(int Units);

  private:
    TShopDatabase& FData;
    std::function<void()> FWriteHeld;
    bool FInUnit = false;
    int FWaiting = 0;
    std::chrono::steady_clock::time_point FOldest;
};

// The job host as the collection job sees it: the same host, whose sleeper first commits the
// units waiting for a commit.
class TCommittingHost : public IJobHost {
  public:
    TCommittingHost(IJobHost& Host, TGroupCommit& Commits)
        : FHost(Host), FSleeper(Host.Sleeper(), Commits) {}

    void ShowStatus(const QString& Text) override { FHost.ShowStatus(Text); }
    void LogFailure(const QString& Entry) override { FHost.LogFailure(Entry); }
    void SetProgressMax(int Max) override { FHost.SetProgressMax(Max); }
    void SetProgressPosition(int Position) override { FHost.SetProgressPosition(Position); }
    void StepProgress() override { FHost.StepProgress(); }
    bool Terminated() const override { return FHost.Terminated(); }
    void Synchronize(const std::function<void()>& Method) override { FHost.Synchronize(Method); }
    ISleeper& Sleeper() override { return FSleeper; }
    void ShowOutcome(const TCollectionOutcome& Outcome) override { FHost.ShowOutcome(Outcome); }

  private:
    class TCommittingSleeper : public ISleeper {
      public:
        TCommittingSleeper(ISleeper& Sleeper, TGroupCommit& Commits)
            : FSleeper(Sleeper), FCommits(Commits) {}
        void Sleep(int Milliseconds) override {
            if (Milliseconds > 0) FCommits.Flush();
            FSleeper.Sleep(Milliseconds);
        }
        bool Cancelled() const override { return FSleeper.Cancelled(); }

      private:
        ISleeper& FSleeper;
        TGroupCommit& FCommits;
    };

    IJobHost& FHost;
    TCommittingSleeper FSleeper;
};
