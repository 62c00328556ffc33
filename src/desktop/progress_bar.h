#pragma once

#include <QProgressBar>

// A progress bar whose maximum may be 0: then it shows an empty bar rather than the busy
// animation a plain bar shows for an empty range. Stepping past the maximum starts again
// at 0.
class TProgressBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit TProgressBar(QWidget* Parent = nullptr);

    int Max() const { return FMax; }
    int Position() const { return value(); }
    void SetMax(int Max);
    void SetPosition(int Position);
    void StepIt();

  private:
    int FMax = 0;
};
