/*
 * Keeps the requested maximum in FMax, while Qt's own range never shrinks below 0 to 1, so StepIt
 * wraps by FMax.
 */
#include "desktop/progress_bar.h"

#include <algorithm>

TProgressBar::TProgressBar(QWidget* Parent) : QProgressBar(Parent) {
    setTextVisible(false);
    SetMax(0);
    SetPosition(0);
}

void TProgressBar::SetMax(int Max) {
    FMax = std::max(Max, 0);
    setRange(0, std::max(FMax, 1));
}

void TProgressBar::SetPosition(int Position) { setValue(std::clamp(Position, 0, FMax)); }

void TProgressBar::StepIt() {
    const int next = value() + 1;
    setValue(next > FMax ? 0 : next);
}
