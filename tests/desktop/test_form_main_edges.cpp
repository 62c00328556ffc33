// The main window's edges that a daily user meets: the layout while a job runs, closing
// during a collection, the shop page without a browser.
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QSplitter>
#include <QTableView>
#include <atomic>
#include <chrono>
#include <thread>

#include "crawler/job_host.h"
#include "desktop/form_main.h"
#include "desktop/grid_filter_bar.h"
#include "desktop/job_thread.h"
#include "desktop_test_support.h"

// The toolkit's own entry for a key press that may be a shortcut: it goes through the
// window's shortcut map as a key from the keyboard does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* Receiver, ulong Timestamp, int Key,
                                               Qt::KeyboardModifiers Modifiers, const QString& Text,
                                               bool AutoRepeat, ushort Count);

namespace {

void PressKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
              const QString& Text = QString()) {
    if (qt_sendShortcutOverrideEvent(Target, 0, Key, Modifiers, Text, false, 1)) return;
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(Target, &press);
}

// The letter after "&" in a caption, or nothing.
QChar AccessLetter(const QString& Caption) {
    const qsizetype at = Caption.indexOf(u'&');
    return at >= 0 && at + 1 < Caption.size() ? Caption[at + 1].toUpper() : QChar();
}

}  // namespace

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

namespace {

class FormMainClosing : public TFormMainFixture {
  protected:
    // A collection into the temporary database, running, with shops in the grid already.
    void StartCollectionWithShopsInGrid() {
        StartCollectingEveryGenre(2, 40, 60);
        ASSERT_TRUE(WaitUntil([this] { return FForm->DBGridShops->model()->rowCount() > 0; }));
        ASSERT_TRUE(FForm->JobThread->HasThread()) << "the run ended before the test could close";
    }
};

}  // namespace

TEST_F(FormMainClosing, TheQuestionComesBeforeTheRunStopsAndCancelKeepsItGoing) {
    StartCollectionWithShopsInGrid();
    TDiscardAnswerer discard(TDiscardAnswer::Cancel);
    EXPECT_FALSE(FForm->close());
    ASSERT_EQ(discard.Questions().size(), 1);
    EXPECT_TRUE(discard.Questions()[0].contains(QStringLiteral("取得を中止してウィンドウを閉じると")))
        << discard.Questions()[0].toStdString();
    // Nothing was stopped: the job runs and was not told to cancel.
    EXPECT_TRUE(FForm->JobThread->HasThread());
    EXPECT_NE(FForm->StatusBarText(), QStringLiteral("キャンセルされました。"));

    // The run goes on to its end, and the window stays.
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(FForm->StatusBarText().startsWith(QStringLiteral("取得処理を終了しました。")))
        << FForm->StatusBarText().toStdString();
    EXPECT_EQ(discard.Questions().size(), 1);
}

TEST_F(FormMainClosing, DiscardStopsTheRunAndClosesWithoutAskingAgain) {
    StartCollectionWithShopsInGrid();
    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    EXPECT_FALSE(FForm->close());
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("キャンセルされました。"));
    ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }, 60000));
    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(discard.Questions().size(), 1);
}

TEST_F(FormMainEdges, AShopPageWithoutABrowserIsSaidAndItsAddressOffered) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    // No handler for web pages here: the offscreen platform opens none.
    FForm->DBGridShops->setCurrentIndex(FForm->DBGridShops->model()->index(0, 0));
    const QString url = GridColumn(0).value(0);
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://"))) << url.toStdString();
    QApplication::clipboard()->clear();
    QStringList texts;
    QList<QStringList> answers;
    const TMessageBox::TAskHook previous =
        TMessageBox::SetAskHook([&](const QString& Text, const QStringList& Answers) {
            texts << Text;
            answers << Answers;
            return 0;
        });
    FForm->ActionOpenShopPage->trigger();
    TMessageBox::SetAskHook(previous);

    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("ブラウザを起動できませんでした。")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith(url)) << texts[0].toStdString();
    EXPECT_EQ(answers[0], QStringList({QStringLiteral("URLをコピー"), QStringLiteral("閉じる")}));
    EXPECT_EQ(QApplication::clipboard()->text(), url);
}

TEST_F(FormMainEdges, TheFileNameCompletionListGoesWithTheFileDialogs) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    for (QAction* action : {FForm->ActionOpenCollection, FForm->ActionSaveToFile}) {
        SCOPED_TRACE(action->objectName().toStdString());
        QAbstractItemView* list = nullptr;
        AnswerNextModal([&](QWidget* Dialog) {
            auto* dialog = qobject_cast<QFileDialog*>(Dialog);
            ASSERT_NE(dialog, nullptr);
            auto* completer = dialog->findChild<QCompleter*>();
            ASSERT_NE(completer, nullptr);
            // The list is up, as while a name is being typed, when the dialog goes.
            list = completer->popup();
            list->show();
            dialog->reject();
        });
        action->trigger();
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isVisible());
    }
}

TEST_F(FormMainEdges, TabLeavesTheGridCtrlLGoesToTheFilterAndEscCancelsAJob) {
    StartWith(DefaultMarketplace());
    CollectAllGenres();
    FForm->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return FForm->isActiveWindow(); }));
    QTableView* grid = FForm->DBGridShops;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ASSERT_TRUE(WaitUntil([grid] { return grid->hasFocus(); }));

    PressKey(grid, Qt::Key_Tab);
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));  // not the next cell

    PressKey(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"));
    EXPECT_EQ(QApplication::focusWidget(), FForm->GridFilterBar->FilterEdit);

    // Without a job, Esc is the focused control's; during one it cancels the job.
    const QString idleStatus = FForm->StatusBarText();
    PressKey(FForm->GridFilterBar->FilterEdit, Qt::Key_Escape);
    EXPECT_EQ(FForm->StatusBarText(), idleStatus);
    ASSERT_TRUE(FForm->JobThread->Execute([](IJobHost& Host) {
        for (int waited = 0; !Host.Terminated() && waited < 20000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    PressKey(FForm->GridFilterBar->FilterEdit, Qt::Key_Escape);
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("キャンセルされました。"));
    EXPECT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 5000));
}

TEST_F(FormMainEdges, EachActionHasOneAccessLetterAndNoMenuRepeatsOne) {
    StartWith(DefaultMarketplace());
    // The tool bar's buttons and the menus name an action by the same letter.
    for (QAction* action : FForm->ActionToolBar->actions()) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_FALSE(AccessLetter(action->iconText()).isNull());
        EXPECT_EQ(AccessLetter(action->text()), AccessLetter(action->iconText()));
    }
    // Within the menu bar and each menu, a letter leads to one entry. キャンセル is reached
    // by Esc and keeps the caption its button shows.
    QList<QList<QAction*>> groups{FForm->menuBar()->actions()};
    for (QAction* entry : FForm->menuBar()->actions()) groups << entry->menu()->actions();
    for (const QList<QAction*>& group : groups) {
        QStringList seen;
        for (QAction* action : group) {
            if (action->isSeparator() || action == FForm->ActionCancel) continue;
            const QChar letter = AccessLetter(action->text());
            EXPECT_FALSE(letter.isNull()) << action->text().toStdString();
            EXPECT_FALSE(seen.contains(letter)) << action->text().toStdString();
            seen << letter;
        }
    }
    // The question before shops are lost saves with the letter of ファイルに保存する.
    QString saveButton;
    AnswerNextModal([&](QWidget* Dialog) {
        auto* box = qobject_cast<QMessageBox*>(Dialog);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().startsWith(QStringLiteral("ファイルに保存する")))
                saveButton = button->text();
        }
        box->reject();
    });
    TDiscardQuestion::Ask(FForm.get(), 3, QStringLiteral("ウィンドウを閉じる"));
    EXPECT_EQ(AccessLetter(saveButton), AccessLetter(FForm->ActionSaveToFile->text()));
}
