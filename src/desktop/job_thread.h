#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <thread>

#include "crawler/job_host.h"
#include "crawler/thread_sleeper.h"

// The window's background-job component: at most one job thread at a time, handlers on the
// UI thread, a terminated flag, and the synchronised call. It is the jobs' IJobHost: the
// job thread calls ShowStatus, the progress operations and Synchronize on it.
//
// Order of events for one job, all handlers on the UI thread:
//   Begin -> (job body on the job thread) -> [Exception, job thread waiting] -> Finish.
class TJobThread : public QObject, public IJobHost {
    Q_OBJECT
  public:
    using TExecute = std::function<void(IJobHost& Host)>;
    // Starts the job thread running its argument: std::thread by default. A test puts in
    // one that fails as the system does when it has no thread left to give.
    using TThreadStarter = std::function<std::thread(std::function<void()> Run)>;

    explicit TJobThread(QObject* Parent = nullptr);
    // Cancels and waits for a job that still runs (keeping the event loop turning).
    ~TJobThread() override;

    // True from Execute until the Finish handlers have run.
    bool HasThread() const { return FRunning; }
    // Starts Body on a new job thread unless one runs: Begin is emitted first, on this
    // thread, before the body starts. Returns false (and does nothing) while a job runs.
    // When no thread can be started, Exception (with "処理を開始できませんでした。" and
    // the system's reason) and Finish follow Begin at once, and the result is false.
    bool Execute(TExecute Body);
    void SetThreadStarter(TThreadStarter Starter) { FStartThread = std::move(Starter); }
    // The user's cancel: emits CancelExecute while a job runs, which normally terminates it.
    void Cancel();
    // Sets the terminated flag of the running job (and wakes its pauses). The thread is
    // never stopped by force.
    void Terminate();
    // Turns the event loop until the running job has finished (Finish emitted).
    void WaitFor();

    // IJobHost, called from the job thread.
    void ShowStatus(const QString& Text) override;
    void SetProgressMax(int Max) override;
    void SetProgressPosition(int Position) override;
    void StepProgress() override;
    bool Terminated() const override;
    void Synchronize(const std::function<void()>& Method) override;
    ISleeper& Sleeper() override;
    void ShowOutcome(const TCollectionOutcome& Outcome) override;
    void LogFailure(const QString& Entry) override;

  Q_SIGNALS:
    void Begin();
    void Finish();
    void CancelExecute();
    // A status text to show; the job thread waits until the handlers have returned.
    void StatusPosted(const QString& Text);
    // A failure that stays (see IJobHost::LogFailure); the job thread waits until the
    // handlers have returned.
    void FailureLogged(const QString& Entry);
    // What a shop collection left; the job thread waits until the handlers have returned.
    void OutcomePosted(const TCollectionOutcome& Outcome);
    // An exception escaped the body; the job thread waits until the handlers have returned.
    void Exception(std::exception_ptr Error);
    // Progress changes, delivered to the UI thread in the order they were made.
    void ProgressMaxChanged(int Max);
    void ProgressPositionChanged(int Position);
    void ProgressStepped();

  private:
    void Run(const TExecute& Body);
    void Finished();
    // Runs Method on the UI thread and waits; an exception it throws is rethrown here.
    void CallOnUiThread(const std::function<void()>& Method);

    std::thread FThread;
    TThreadStarter FStartThread;
    bool FRunning = false;
    TThreadSleeper FSleeper;
};
