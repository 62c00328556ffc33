// The main window's edges that a daily user meets: the layout while a job runs, closing
// during a collection, the shop page without a browser.
#include <QAction>
#include <QSplitter>
#include <atomic>

#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop_test_support.h"

class FormMainEdges : public TFormMainFixture {
  protected:
    // Where the grid's panel starts in the window.
    int GridTop() const {
        QCoreApplication::processEvents();
        return FForm->Splitter->mapTo(FForm.get(), QPoint(0, 0)).y();
    }
};

TEST_F(FormMainEdges, TheGridStaysInPlaceWhenTheProgressPanelComesAndGoes) {
    StartWith(DefaultMarketplace());
    const int idle = GridTop();
    std::atomic<bool> release{false};
    ASSERT_TRUE(FForm->JobThread->Execute([&](IJobHost&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    ASSERT_TRUE(WaitUntil([this] { return FForm->PanelStatus->isVisible(); }));
    const int running = GridTop();
    release = true;
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }));
    EXPECT_FALSE(FForm->PanelStatus->isVisible());
    EXPECT_EQ(running, idle);
    EXPECT_EQ(GridTop(), idle);
}
