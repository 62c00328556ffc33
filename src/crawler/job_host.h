#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "crawler/collection_outcome.h"
#include "crawler/http_error_text.h"

// Waiting is injected: the real sleeper sleeps (and wakes early on cancel), a test one records.
class ISleeper {
  public:
    virtual ~ISleeper() = default;
    virtual void Sleep(int Milliseconds) = 0;
    // True once the job it waits for is cancelled. A wait that a cancel cut short must not
    // be followed by another request; a sleeper that cannot be cancelled says false.
    virtual bool Cancelled() const { return false; }
};

// What a job body runs against: the desktop window's worker thread, the command-line
// program's terminal, or a test recorder. All calls come from the job thread.
class IJobHost {
  public:
    virtual ~IJobHost() = default;

    // Posts a status text and returns once the front end has shown it.
    virtual void ShowStatus(const QString& Text) = 0;
    // ShowStatus with the error prefix "エラー："; a failed request is told in Japanese first.
    void ShowError(const QString& Text) { ShowStatus(QStringLiteral("エラー：") + Text); }
    void ShowError(const std::exception& Error) { ShowError(FailureLine(Error)); }
    // A failure that stays: a page given up after its retries, a shop whose page could not
    // be read, a listing page skipped. Entry is whole and may span lines; its status has been
    // shown already. Attempts that a retry got through are never logged. A front end that
    // keeps no list of them ignores it.
    virtual void LogFailure(const QString& Entry) { (void)Entry; }

    virtual void SetProgressMax(int Max) = 0;
    virtual void SetProgressPosition(int Position) = 0;
    virtual void StepProgress() = 0;

    // True once the user has cancelled the running job.
    virtual bool Terminated() const = 0;
    // Runs Method on the front end's thread while the job thread waits.
    virtual void Synchronize(const std::function<void()>& Method) = 0;
    // The pauses and retry waits go through this.
    virtual ISleeper& Sleeper() = 0;
    // The shop collection job's last call, after its final status: what the run leaves.
    virtual void ShowOutcome(const TCollectionOutcome& Outcome) { (void)Outcome; }
};
