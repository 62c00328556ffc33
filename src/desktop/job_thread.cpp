#include "desktop/job_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

TJvThread::TJvThread(QObject* Parent) : QObject(Parent) {
    qRegisterMetaType<std::exception_ptr>("std::exception_ptr");
}

TJvThread::~TJvThread() {
    if (!FRunning) return;
    Terminate();
    WaitFor();
}

bool TJvThread::Execute(TExecute Body) {
    if (FRunning) return false;
    FRunning = true;
    FSleeper.Reset();
    Q_EMIT Begin();
    FThread = std::thread([this, Body = std::move(Body)] { Run(Body); });
    return true;
}

void TJvThread::Run(const TExecute& Body) {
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
    QMetaObject::invokeMethod(this, &TJvThread::Finished, Qt::QueuedConnection);
}

void TJvThread::Finished() {
    if (FThread.joinable()) FThread.join();
    FRunning = false;
    Q_EMIT Finish();
}

void TJvThread::Cancel() {
    if (FRunning) Q_EMIT CancelExecute();
}

void TJvThread::Terminate() {
    if (FRunning) FSleeper.Cancel();
}

void TJvThread::WaitFor() {
    // Finished is posted by the job thread, so the loop must keep turning while waiting.
    while (FRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

void TJvThread::ShowStatus(const QString& Text) {
    CallOnUiThread([this, Text] { Q_EMIT StatusPosted(Text); });
}

void TJvThread::SetProgressMax(int Max) { Q_EMIT ProgressMaxChanged(Max); }

void TJvThread::SetProgressPosition(int Position) { Q_EMIT ProgressPositionChanged(Position); }

void TJvThread::StepProgress() { Q_EMIT ProgressStepped(); }

bool TJvThread::Terminated() const { return FSleeper.Cancelled(); }

void TJvThread::Synchronize(const std::function<void()>& Method) { CallOnUiThread(Method); }

ISleeper& TJvThread::Sleeper() { return FSleeper; }

void TJvThread::CallOnUiThread(const std::function<void()>& Method) {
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
