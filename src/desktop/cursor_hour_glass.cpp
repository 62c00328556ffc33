#include "desktop/cursor_hour_glass.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

class TCursorHourGlass : public ICursorHourGlass {
  public:
    explicit TCursorHourGlass(Qt::CursorShape Cursor) {
        // The override stack of the application remembers the cursor in force before (FCursor
        // of the description); restoring pops back to exactly that one.
        QGuiApplication::setOverrideCursor(QCursor(Cursor));
    }
    ~TCursorHourGlass() override { QGuiApplication::restoreOverrideCursor(); }

    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;
};

}  // namespace

std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor) {
    auto result = std::make_shared<TCursorHourGlass>(Cursor);
    QGuiApplication::processEvents();
    return result;
}
