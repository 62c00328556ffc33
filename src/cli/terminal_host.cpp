#include "cli/terminal_host.h"

namespace {

QString FormatDuration(std::chrono::seconds Duration) {
    const long long total = Duration.count();
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TTerminalHost::TTerminalHost(TMode Mode, ISleeper& Sleeper, std::FILE* Out)
    : FMode(Mode), FSleeper(Sleeper), FOut(Out), FStart(std::chrono::steady_clock::now()), FPhaseStart(FStart) {}

void TTerminalHost::ShowStatus(const QString& Text) {
    std::lock_guard lock(FLock);
    FStatus = Text;
    if (Text.contains(QStringLiteral("ページの取得中"))) ++FPages;
    if (FMode == TMode::Lines) {
        std::fprintf(FOut, "%s\n", Text.toUtf8().constData());
        std::fflush(FOut);
    } else if (FMode == TMode::ProgressBar) {
        Redraw();
    }
}

void TTerminalHost::SetProgressMax(int Max) {
    std::lock_guard lock(FLock);
    // The collection sets a maximum once per phase: the genres to list, then the shops to read.
    ++FPhaseNumber;
    FPhase = FPhaseNumber <= 1 ? QStringLiteral("一覧") : QStringLiteral("詳細");
    FMax = Max;
    FPosition = 0;
    FPhaseStart = std::chrono::steady_clock::now();
    if (FMode == TMode::ProgressBar) Redraw();
}

void TTerminalHost::SetProgressPosition(int Position) {
    std::lock_guard lock(FLock);
    FPosition = Position;
    if (FMode == TMode::ProgressBar) Redraw();
}

void TTerminalHost::StepProgress() {
    std::lock_guard lock(FLock);
    ++FPosition;
    if (FMode == TMode::ProgressBar) Redraw();
}

QString TTerminalHost::ProgressLine() const {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto elapsed = duration_cast<seconds>(now - FStart);
    const double phaseMinutes = duration<double>(now - FPhaseStart).count() / 60.0;
    const bool listing = FPhaseNumber <= 1;
    const int done = listing ? FPages : FPosition;
    const double rate = phaseMinutes > 0 ? done / phaseMinutes : 0.0;
    QString eta = QStringLiteral("--:--:--");
    if (!listing && rate > 0 && FMax >= FPosition) {
        eta = FormatDuration(seconds(static_cast<long long>((FMax - FPosition) / rate * 60.0)));
    }
    const int width = 20;
    const int filled = FMax > 0 ? qBound(0, FPosition * width / FMax, width) : 0;
    return QStringLiteral("[%1] [%2%3] %4/%5 %6 %7/分 経過 %8 残り %9  %10")
        .arg(FPhase.isEmpty() ? QStringLiteral("準備") : FPhase)
        .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
        .arg(FPosition)
        .arg(FMax)
        .arg(listing ? QStringLiteral("ページ") : QStringLiteral("ショップ"))
        .arg(rate, 0, 'f', 1)
        .arg(FormatDuration(elapsed), eta, FStatus.left(40));
}

void TTerminalHost::Redraw() {
    // \r returns to the start of the line, \x1b[K clears what the previous, longer line left.
    std::fprintf(FOut, "\r%s\x1b[K", ProgressLine().toUtf8().constData());
    std::fflush(FOut);
    FLineOpen = true;
}

void TTerminalHost::Finish() {
    std::lock_guard lock(FLock);
    if (FLineOpen) {
        std::fputc('\n', FOut);
        std::fflush(FOut);
        FLineOpen = false;
    }
}
