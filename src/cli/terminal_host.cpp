#include "cli/terminal_host.h"

#include "cli/terminal_width.h"

namespace {

// A rate from fewer units than this says more about the first page than about the run.
constexpr int MinUnitsForRate = 3;
constexpr int UnknownTerminalColumns = 80;

QString FormatDuration(std::chrono::seconds Duration) {
    const long long total = Duration.count();
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TTerminalHost::TTerminalHost(TMode Mode, ISleeper& Sleeper, std::FILE* Out)
    : FMode(Mode),
      FSleeper(Sleeper),
      FOut(Out),
      FStart(std::chrono::steady_clock::now()),
      FPhaseStart(FStart) {}

void TTerminalHost::ShowStatus(const QString& Text) {
    std::lock_guard lock(FLock);
    FStatus = Text;
    if (Text.contains(QStringLiteral("ページの取得中"))) ++FPages;
    // A resumed collection may start in the detail walk: its first maximum is the shops'.
    if (FPhaseNumber == 1 && Text.contains(QStringLiteral("情報の取得中"))) {
        FPhaseNumber = 2;
        FPhase = QStringLiteral("詳細");
    }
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
    FPhaseBase = 0;
    FPhaseStepped = false;
    FPhaseStart = std::chrono::steady_clock::now();
    if (FMode == TMode::ProgressBar) Redraw();
}

void TTerminalHost::SetProgressPosition(int Position) {
    std::lock_guard lock(FLock);
    FPosition = Position;
    // Where a resumed phase starts: the rate counts only what this run does.
    if (!FPhaseStepped) FPhaseBase = Position;
    if (FMode == TMode::ProgressBar) Redraw();
}

void TTerminalHost::StepProgress() {
    std::lock_guard lock(FLock);
    ++FPosition;
    FPhaseStepped = true;
    if (FMode == TMode::ProgressBar) Redraw();
}

QString TTerminalHost::ProgressLine(int Columns) const {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto elapsed = duration_cast<seconds>(now - FStart);
    const double phaseMinutes = duration<double>(now - FPhaseStart).count() / 60.0;
    const bool listing = FPhaseNumber <= 1;
    const int done = listing ? FPages : FPosition - FPhaseBase;
    const bool rateKnown = done >= MinUnitsForRate && phaseMinutes > 0;
    const double rate = rateKnown ? done / phaseMinutes : 0.0;
    QString eta = QStringLiteral("--:--:--");
    if (!listing && rateKnown && FMax >= FPosition) {
        eta = FormatDuration(seconds(static_cast<long long>((FMax - FPosition) / rate * 60.0)));
    }
    const int width = 20;
    const int filled = FMax > 0 ? qBound(0, FPosition * width / FMax, width) : 0;
    // A status may hold a line break (a failed page's message and its address).
    QString status = FStatus;
    status.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line =
        QStringLiteral("[%1] [%2%3] %4/%5 %6 %7/分 経過 %8 残り %9  %10")
            .arg(FPhase.isEmpty() ? QStringLiteral("準備") : FPhase)
            .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
            .arg(FPosition)
            .arg(FMax)
            .arg(listing ? QStringLiteral("ページ") : QStringLiteral("ショップ"))
            .arg(rateKnown ? QString::number(rate, 'f', 1) : QStringLiteral("--"))
            .arg(FormatDuration(elapsed), eta, status);
    // A line that reached the last column would leave the cursor waiting to wrap, and the
    // next carriage return would then redraw on a new line.
    return CutToColumns(line, (Columns > 0 ? Columns : UnknownTerminalColumns) - 1);
}

void TTerminalHost::Redraw() {
    // \r returns to the start of the line, \x1b[K clears what the previous, longer line left.
    // The width is asked every time: the window may have been resized since.
    const QString line = ProgressLine(TerminalColumns(fileno(FOut)));
    std::fprintf(FOut, "\r%s\x1b[K", line.toUtf8().constData());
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
