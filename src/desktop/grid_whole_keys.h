#pragma once

#include <QObject>

class QTableView;
class TShopTableModel;

// Ctrl+A and Ctrl+End (Shift+Ctrl+End too) in the grid reach every shop shown, not only the
// rows read so far: the remaining shop numbers are read first (numbers only), then the grid
// does what the key says.
class TGridWholeKeys : public QObject {
    Q_OBJECT
  public:
    TGridWholeKeys(QTableView* Grid, TShopTableModel* Model);

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    TShopTableModel* FModel;
};
