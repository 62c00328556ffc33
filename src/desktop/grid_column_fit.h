#pragma once

#include <QList>
#include <QObject>

class QTableView;
class TShopTableModel;

// The grid's column widths fitted to what the columns hold: each text column to the widest of
// a sample of its cells (a few hundred rows, never every shop), within bounds; the centred
// mark columns (○) to their titles; no title ever cut. The last text column takes the room
// the others leave, also when the window grows, instead of the last (mark) column.
class TGridColumnFit : public QObject {
    Q_OBJECT
  public:
    // Rows read for a fit, spread over the shops shown.
    static constexpr int SampleRows = 200;
    static constexpr int MinWidth = 48;
    static constexpr int MaxWidth = 320;

    TGridColumnFit(QTableView* Grid, TShopTableModel* Model);
    // Fits every column to the shops shown now. True when the sample held company details, so
    // the widths are those of collected shops (not of a grid whose details are still empty).
    bool Fit();
    // Widens the columns whose titles do not fit (the header's font is known once shown).
    void KeepTitlesWhole();
    // Widths set from elsewhere (restored from the last run) are taken as fitted.
    void TakeWidths();
    // The user has dragged a column's width since the last fit.
    bool UserSized() const { return FUserSized; }
    // The column that takes the room left: the last text column.
    static int StretchColumn();

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    int SampleWidth(int Column, const QList<int>& Rows) const;
    // Gives StretchColumn the room right of the last column, or takes back what it was given.
    void Stretch();

    QTableView* FGrid;
    // The same grid as an object, and its viewport: while the grid is being destroyed, the
    // viewport still sends events, and the grid is no table any more.
    QObject* FGridObject;
    QObject* FViewport;
    TShopTableModel* FModel;
    // The stretch column's own width, before the room it was given.
    int FStretchBase = 0;
    bool FStretching = false;
    bool FUserSized = false;
};
