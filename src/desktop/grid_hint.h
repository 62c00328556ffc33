#pragma once

#include <QLabel>

class QAbstractItemView;

// What the empty grid tells a user to do next, from where the window stands.
struct TGridHintState {
    int Genres = 0;       // entries of the genre list
    int Ticked = 0;       // ticked genres
    int Shops = 0;        // shops in the database
    bool Selected = false;  // a genre is selected (its shops, if any, show)
};
QString GridHintText(const TGridHintState& State);

// A line of text over the middle of an empty grid; hidden while the grid has rows.
class TGridHint : public QLabel {
    Q_OBJECT
  public:
    explicit TGridHint(QAbstractItemView* Grid);
    // Shows Text while the grid is empty; an empty text hides the hint.
    void ShowText(const QString& Text);

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void Place();
    QAbstractItemView* FGrid;
};
