#include "desktop/job_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <stdexcept>

TJobThread::TJobThread(QObject* Parent) : QObject(Parent) {
    qRegisterMetaType<std::exception_ptr>("std::exception_ptr");
}

TJobThread::~TJobThread() {
    if (!FRunning) return;
    Terminate();
    WaitFor();
}

bool TJobThread::Execute(TExecute Body) {
    if (FRunning) return false;
    FRunning = true;
    FSleeper.Reset();
    Q_EMIT Begin();
    std::function<void()> run = [this, Body = std::move(Body)] { Run(Body); };
    try {
        FThread = FStartThread ? FStartThread(std::move(run)) : std::thread(std::move(run));
    } catch (const std::exception& error) {
        // No job runs, so nothing else would end what Begin started: the window would stay
        // locked in its running state.
        const std::exception_ptr failure = std::make_exception_ptr(
            std::runtime_error((QStringLiteral("処理を開始できませんでした。\n") +
                                QString::fromLocal8Bit(error.what()))
                                   .toStdString()));
        Q_EMIT Exception(failure);
        FRunning = false;
        Q_EMIT Finish();
        return false;
    }
    return true;
}

void TJobThread::Run(const TExecute& Body) {
    try {
        Body(*this);
    } catch (...) {
        // Shown on the UI thread while this thread waits; then the job ends as usual.
        const std::exception_ptr error = std::current_exception();
        try {
            CallOnUiThread([this, error] { Q_EMIT Exception(error); });
        } catch (...) {
            // A failing display must not keep Finish from running.
        }
    }
    QMetaObject::invokeMethod(this, &TJobThread::Finished, Qt::QueuedConnection);
}

void TJobThread::Finished() {
    if (FThread.joinable()) FThread.join();
    FRunning = false;
    Q_EMIT Finish();
}

void TJobThread::Cancel() {
    if (FRunning) Q_EMIT CancelExecute();
}

void TJobThread::Terminate() {
    if (FRunning) FSleeper.Cancel();
}

void TJobThread::WaitFor() {
    // Finished is posted by the job thread, so the loop must keep turning while waiting.
    while (FRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

void TJobThread::ShowStatus(const QString& Text) {
    CallOnUiThread([this, Text] { Q_EMIT StatusPosted(Text); });
}

void TJobThread::ShowOutcome(const TCollectionOutcome& Outcome) {
    CallOnUiThread([this, Outcome] { Q_EMIT OutcomePosted(Outcome); });
}

void TJobThread::LogFailure(const QString& Entry) {
    CallOnUiThread([this, Entry] { Q_EMIT FailureLogged(Entry); });
}

void TJobThread::SetProgressMax(int Max) { Q_EMIT ProgressMaxChanged(Max); }

void TJobThread::SetProgressPosition(int Position) { Q_EMIT ProgressPositionChanged(Position); }

void TJobThread::StepProgress() { Q_EMIT ProgressStepped(); }

bool TJobThread::Terminated() const { return FSleeper.Cancelled(); }

void TJobThread::Synchronize(const std::function<void()>& Method) { CallOnUiThread(Method); }

ISleeper& TJobThread::Sleeper() { return FSleeper; }

void TJobThread::CallOnUiThread(const std::function<void()>& Method) {
    if (QThread::currentThread() == thread()) {
        Method();
        return;
    }
    // An exception must not cross the event dispatch of the UI thread: carry it back.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&Method, &error] {
            try {
                Method();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}
