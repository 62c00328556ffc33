#pragma once

#include <QString>
#include <functional>

class QWidget;

// What the user chose when collected shops would be thrown away.
enum class TDiscardAnswer {
    Save,     // save them to a file first, then go on
    Discard,  // go on and lose them
    Cancel,   // do not go on
};

// The question asked before the shops of the temporary database are lost (closing the
// window, collecting afresh, opening a kept file). A test installs a hook that answers
// instead of a person.
class TDiscardQuestion {
  public:
    using THook = std::function<TDiscardAnswer(const QString& Text)>;

    // Asks about Shops unsaved shops that the step named by What ("ウィンドウを閉じる", ...)
    // would lose.
    static TDiscardAnswer Ask(QWidget* Parent, int Shops, const QString& What);
    static QString Text(int Shops, const QString& What);
    // Replaces the real dialog; an empty hook restores it. Returns the previous hook.
    static THook SetHook(THook Hook);
};
