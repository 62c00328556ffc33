#pragma once

#include <QWidget>

#include "model/shop_grid_query.h"

class QCheckBox;
class QLineEdit;
class QTimer;

// The line above the grid that narrows the shops shown: a text contained in any column, and
// three toggles (checked shops, the last update's new shops, shops without details).
class TGridFilterBar : public QWidget {
    Q_OBJECT
  public:
    explicit TGridFilterBar(QWidget* Parent = nullptr);

    // Writes the filter into View's text and toggles.
    void ApplyTo(TShopGridView& View) const;

    QLineEdit* FilterEdit;
    QCheckBox* CheckChecked;
    QCheckBox* CheckNew;
    QCheckBox* CheckWithoutDetails;

    // Milliseconds typing must pause before the grid follows; a toggle acts at once.
    static constexpr int TypingPauseMs = 150;

  Q_SIGNALS:
    // The filter changed (emitted on the window's thread).
    void Changed();

  private:
    QTimer* FTyping;
};
