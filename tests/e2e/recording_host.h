#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "crawler/job_host.h"

// Records every pause instead of waiting.
class TRecordingSleeper : public ISleeper {
  public:
    void Sleep(int Milliseconds) override { Pauses.push_back(Milliseconds); }
    std::vector<int> Pauses;
};

// A job host that keeps what a job reports. CancelWhen stands for the user pressing cancel
// while a status text is on screen: it sees each status as it is posted.
class TRecordingHost : public IJobHost {
  public:
    void ShowStatus(const QString& Text) override {
        Statuses.append(Text);
        if (CancelWhen && CancelWhen(Text)) FTerminated = true;
    }
    void SetProgressMax(int Max) override {
        ProgressMax = Max;
        Progress.push_back("max " + std::to_string(Max));
    }
    void SetProgressPosition(int Position) override {
        ProgressPosition = Position;
        Progress.push_back("position " + std::to_string(Position));
    }
    void StepProgress() override {
        ++ProgressPosition;
        Progress.push_back("step");
    }
    bool Terminated() const override { return FTerminated; }
    void Synchronize(const std::function<void()>& Method) override {
        ++Synchronized;
        Method();
    }
    ISleeper& Sleeper() override { return FSleeper; }
    void ShowOutcome(const TCollectionOutcome& Given) override { Outcome = Given; }
    const std::vector<int>& Pauses() const { return FSleeper.Pauses; }

    std::function<bool(const QString&)> CancelWhen;
    QStringList Statuses;
    std::vector<std::string> Progress;
    int ProgressMax = 0;
    int ProgressPosition = 0;
    int Synchronized = 0;
    std::optional<TCollectionOutcome> Outcome;

  private:
    bool FTerminated = false;
    TRecordingSleeper FSleeper;
};
