// The main window's file menu: a collection into a file, closed half way, opened again and
// continued, then updated with the shops the marketplace gained; a file that holds shops is not
// collected into afresh.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/message_box.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "model/collection_file.h"
#include "model/collection_state.h"
#include "model/shop_database.h"
#include "model/shop_repository.h"

namespace {

class FormMainFile : public TFormMainFixture {
  protected:
    // Three shops collected into a new kept file named Name, through the window's own action.
    // Returns the file's path.
    QString CollectedKeptFile(const char* Name) {
        StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
        const QString file = FDir.filePath(QLatin1String(Name));
        RunToEnd(FForm->ActionGetDataAllShopGenre);
        FForm->ActionAllShopGenreSelectAll->trigger();
        AnswerFileDialog(file);
        FForm->ActionNewCollection->trigger();
        EXPECT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
        return file;
    }

    // An empty kept file named Name, and three shops in the temporary database that no file
    // holds: the start of each question about losing them. Returns the file's path.
    QString KeptFileAndUnsavedShops(const char* Name) {
        StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
        const QString file = FDir.filePath(QLatin1String(Name));
        {
            TShopDatabase kept;
            OpenCollectionFile(kept, file);
        }
        RunToEnd(FForm->ActionGetDataAllShopGenre);
        FForm->ActionAllShopGenreSelectAll->trigger();
        RunToEnd(FForm->ActionAllShopGenreSelectOk);
        EXPECT_EQ(TShopRepository::Count(ShopDatabase->WorkQuery), 3);
        return file;
    }

    QTemporaryDir FDir;
};

TEST_F(FormMainFile, CollectIntoAFileCloseHalfWayResumeAndUpdate) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 6, .ShopsPerPage = 3});
    const QString file = FDir.filePath(QStringLiteral("shops.vcol"));
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();
    EXPECT_FALSE(FForm->ActionResumeCollection->isEnabled());
    EXPECT_FALSE(FForm->ActionUpdateCollection->isEnabled());

    // The pauses keep the job going until the window is closed in the detail walk.
    AppOptions().PauseMs = 100;
    AnswerFileDialog(file);
    FForm->ActionNewCollection->trigger();
    ASSERT_TRUE(FForm->JobThread->HasThread());
    EXPECT_EQ(FForm->CollectionFileName(), file);
    EXPECT_TRUE(FForm->windowTitle().startsWith(QStringLiteral("shops.vcol")))
        << FForm->windowTitle().toStdString();
    ASSERT_TRUE(WaitUntil([this] { return FForm->StatusBarText().startsWith("(3) "); }));
    FForm->close();
    ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }));
    const int readBefore = InfoRequests();
    const int shops = int(FMarketplace->expectedShopTable(FMarketplace->genreNames()).size());
    ASSERT_LT(readBefore, shops);

    AppOptions().PauseMs = 0;
    Reopen(file);
    EXPECT_EQ(FForm->CheckListBoxGenre->count(), 2);  // the genre list came with the file
    ASSERT_TRUE(FForm->ActionResumeCollection->isEnabled());
    RunToEnd(FForm->ActionResumeCollection);
    EXPECT_EQ(InfoRequests(), shops);  // each page once over both runs
    EXPECT_FALSE(FForm->ActionResumeCollection->isEnabled());
    SelectGenre(0);
    EXPECT_EQ(GridColumn(3), [&] {
        QStringList names;
        for (const QStringList& row :
             FMarketplace->expectedShopTable({FMarketplace->genreNames()[0]}))
            names << row[3];
        return names;
    }());

    // The marketplace gains a shop in each genre: the update reads only those.
    FMarketplace->setAddedShopsPerGenre(1);
    FForm->ActionAllShopGenreSelectAll->trigger();
    RunToEnd(FForm->ActionUpdateCollection);
    EXPECT_EQ(InfoRequests(), shops + 2);
    EXPECT_EQ(FForm->LastUpdateShopCount(), 2);
    // The totals count the update's shops as new, as the grid marks them.
    EXPECT_EQ(FForm->TotalCounts().New, 2);
    SelectGenre(0);
    EXPECT_EQ(FForm->TotalCounts().New, 2);
    const int rows = FForm->DataSourceShops->rowCount();
    ASSERT_EQ(rows, 7);
    for (int row = 0; row < rows; ++row)
        EXPECT_EQ(FForm->DataSourceShops->IsMarked(row), row == rows - 1) << row;

    // Opening the file that is open reads it again rather than calling it another program's.
    TMessageBoxRecorder boxes;
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().Text.toStdString();
    EXPECT_EQ(FForm->CollectionFileName(), file);
    EXPECT_EQ(FForm->LastUpdateShopCount(), 2);
    EXPECT_EQ(FForm->TotalCounts().New, 2);
}

TEST_F(FormMainFile, AFileWithShopsIsNotCollectedIntoAfresh) {
    const QString file = CollectedKeptFile("kept.vcol");
    if (HasFailure()) return;
    const int requests = FMarketplace->totalRequests();

    TMessageBoxRecorder boxes;
    FForm->ActionAllShopGenreSelectOk->trigger();
    EXPECT_FALSE(FForm->JobThread->HasThread());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].Text.contains(QStringLiteral("新しいショップで更新する")));
    EXPECT_EQ(FMarketplace->totalRequests(), requests);
    EXPECT_EQ(TCollectionState::Counts(ShopDatabase->WorkQuery).Shops, 3);
}

// Answers every question of the window with the answer named Answer, recording the texts.
class TQuestionAnswerer {
  public:
    explicit TQuestionAnswerer(QString Answer) : FAnswer(std::move(Answer)) {
        FPrevious =
            TMessageBox::SetAskHook([this](const QString& Text, const QStringList& Answers) {
                Questions << Text;
                const int index = static_cast<int>(Answers.indexOf(FAnswer));
                EXPECT_GE(index, 0) << FAnswer.toStdString() << " is not offered";
                return index < 0 ? static_cast<int>(Answers.size()) - 1 : index;
            });
    }
    ~TQuestionAnswerer() { TMessageBox::SetAskHook(FPrevious); }
    QStringList Questions;

  private:
    QString FAnswer;
    TMessageBox::TAskHook FPrevious;
};

// "ファイルに保存しながら取得..." onto a kept file asks, naming what would be lost, and offers to
// open it instead; a file another program has open is refused before any question.
TEST_F(FormMainFile, ANewCollectionOntoAKeptFileAsksAndCanOpenItInstead) {
    const QString file = CollectedKeptFile("kept.vcol");
    if (HasFailure()) return;

    // A fresh window on a temporary database, as after a start.
    FForm.reset();
    FForm = std::make_unique<TFormMain>();
    FForm->show();
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    {
        TShopDatabase other;
        OpenCollectionFile(other, file);
        TMessageBoxRecorder boxes;
        TQuestionAnswerer answers(QStringLiteral("置き換える"));
        AnswerFileDialog(file);
        FForm->ActionNewCollection->trigger();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(boxes.Boxes()[0].Text.contains(QStringLiteral("使用中")));
        EXPECT_TRUE(answers.Questions.isEmpty());
        EXPECT_EQ(TCollectionState::Counts(other.WorkQuery).Shops, 3);
    }
    {
        TQuestionAnswerer answers(QStringLiteral("キャンセル"));
        AnswerFileDialog(file);
        FForm->ActionNewCollection->trigger();
        ASSERT_EQ(answers.Questions.size(), 1);
        EXPECT_TRUE(answers.Questions[0].contains(file) &&
                    answers.Questions[0].contains(QStringLiteral("ショップ 3 件")))
            << answers.Questions[0].toStdString();
        EXPECT_TRUE(FForm->CollectionFileName().isEmpty());
    }
    TQuestionAnswerer answers(QStringLiteral("開く"));
    AnswerFileDialog(file);
    FForm->ActionNewCollection->trigger();
    EXPECT_EQ(FForm->CollectionFileName(), file);
    EXPECT_EQ(TCollectionState::Counts(ShopDatabase->WorkQuery).Shops, 3);
    EXPECT_FALSE(FForm->JobThread->HasThread());
}

// Opening a kept file while the temporary database holds shops asks first, once: the
// discard question alone, no second question about the same shops.
TEST_F(FormMainFile, OpeningAFileAsksOnceBeforeUnsavedShopsAreLost) {
    const QString file = KeptFileAndUnsavedShops("other.vcol");
    if (HasFailure()) return;
    TQuestionAnswerer others(QStringLiteral("キャンセル"));
    TDiscardAnswerer discard(TDiscardAnswer::Cancel);
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();
    ASSERT_EQ(discard.Questions().size(), 1);
    EXPECT_TRUE(discard.Questions()[0].contains(QStringLiteral("3 件")))
        << discard.Questions()[0].toStdString();
    EXPECT_TRUE(FForm->CollectionFileName().isEmpty());
    EXPECT_EQ(TShopRepository::Count(ShopDatabase->WorkQuery), 3);

    discard.SetAnswer(TDiscardAnswer::Discard);
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();
    EXPECT_EQ(FForm->CollectionFileName(), file);
    EXPECT_EQ(discard.Questions().size(), 2);
    EXPECT_TRUE(others.Questions.isEmpty());
}

// A new collection onto an existing kept file while unsaved shops are held: the discard
// question, then the question about the file; choosing to open it asks nothing more.
TEST_F(FormMainFile, ANewFileOverAKeptOneAsksEachQuestionOnce) {
    const QString file = KeptFileAndUnsavedShops("kept.vcol");
    if (HasFailure()) return;
    TQuestionAnswerer others(QStringLiteral("開く"));
    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    AnswerFileDialog(file);
    FForm->ActionNewCollection->trigger();
    EXPECT_EQ(discard.Questions().size(), 1);
    ASSERT_EQ(others.Questions.size(), 1);
    EXPECT_TRUE(others.Questions[0].contains(QStringLiteral("収集ファイル")))
        << others.Questions[0].toStdString();
    EXPECT_EQ(FForm->CollectionFileName(), file);
}

}  // namespace
