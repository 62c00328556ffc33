#include "desktop/progress_text.h"

namespace {

// A rate from fewer units than this says more about the first page than about the run.
constexpr int MinUnitsForRate = 3;

QString FormatDuration(long long Seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(Seconds / 3600)
        .arg((Seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void TProgressText::Start(TClock::time_point Now) {
    *this = TProgressText();
    FPhaseStart = Now;
}

void TProgressText::Status(const QString& Text) {
    if (Text.contains(QStringLiteral("ページの取得中"))) ++FPages;
    // A resumed collection may start in the detail walk.
    if (FPhaseNumber == 1 && Text.contains(QStringLiteral("情報の取得中"))) FPhaseNumber = 2;
}

void TProgressText::SetMax(int Max, TClock::time_point Now) {
    // The collection sets a maximum once per phase: the genres to list, then the shops.
    ++FPhaseNumber;
    FMax = Max;
    FPosition = 0;
    FPhaseBase = 0;
    FPhaseStepped = false;
    FPhaseStart = Now;
}

void TProgressText::SetPosition(int Position) {
    FPosition = Position;
    // Where a resumed phase starts: the rate counts only what this run does.
    if (!FPhaseStepped) FPhaseBase = Position;
}

void TProgressText::Step() {
    ++FPosition;
    FPhaseStepped = true;
}

QString TProgressText::Text(TClock::time_point Now) const {
    if (FPhaseNumber == 0 || FMax <= 0) return QString();
    const bool listing = FPhaseNumber <= 1;
    const double minutes = std::chrono::duration<double>(Now - FPhaseStart).count() / 60.0;
    const int done = listing ? FPages : FPosition - FPhaseBase;
    QString text = QStringLiteral("%1 %2/%3 %4")
                       .arg(listing ? QStringLiteral("一覧") : QStringLiteral("詳細"))
                       .arg(FPosition)
                       .arg(FMax)
                       .arg(listing ? QStringLiteral("ジャンル") : QStringLiteral("ショップ"));
    if (done < MinUnitsForRate || minutes <= 0) return text;
    const double rate = done / minutes;
    text += QStringLiteral(" %1%2/分")
                .arg(QString::number(rate, 'f', 1))
                .arg(listing ? QStringLiteral("ページ") : QStringLiteral("件"));
    if (!listing && FMax >= FPosition) {
        text += QStringLiteral(" 残り ") +
                FormatDuration(static_cast<long long>((FMax - FPosition) / rate * 60.0));
    }
    return text;
}
