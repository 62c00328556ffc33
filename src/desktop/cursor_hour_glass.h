#pragma once

#include <Qt>
#include <memory>

// A scoped application-wide cursor: set while the interface is held, the cursor found before
// comes back when the last reference goes. Nested ones must be released in reverse order.
class ICursorHourGlass {
  public:
    virtual ~ICursorHourGlass() = default;
};

// Sets Cursor over the whole application and lets the UI process its pending events once, so
// the cursor shows at once even though the caller then works without returning to the loop.
std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor = Qt::WaitCursor);
