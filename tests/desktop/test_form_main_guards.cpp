// The main window's guards around a collection: nothing ticked starts nothing, shops that
// no file holds are not lost without a question, and a kept file brings back its ticks.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "crawler/fetch_policy.h"
#include "desktop/form_main.h"
#include "desktop/grid_hint.h"
#include "desktop/job_thread.h"
#include "desktop/shop_table_model.h"
#include "desktop_test_support.h"
#include "model/collection_state.h"
#include "model/shop_database.h"

namespace {

class FormMainGuards : public TFormMainFixture {
  protected:
    QTemporaryDir FDir;
};

TEST_F(FormMainGuards, NothingTickedStartsNothingAndAsksForAGenre) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    const int requests = FMarketplace->totalRequests();
    const bool saveBefore = FForm->ActionSaveToFile->isEnabled();
    TMessageBoxRecorder boxes;
    FForm->ActionAllShopGenreSelectOk->trigger();
    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ジャンルを選択してください。"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, QStringLiteral("ジャンルを選択してください。"));
    EXPECT_EQ(FForm->ActionSaveToFile->isEnabled(), saveBefore);
    EXPECT_EQ(FMarketplace->totalRequests(), requests);

    // The same for an update of a kept file.
    FForm->SetStatusBarText(QString());
    ASSERT_TRUE(FForm->OpenCollection(FDir.filePath(QStringLiteral("empty.vcol"))));
    FForm->ActionUpdateCollection->trigger();
    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("ジャンルを選択してください。"));
    EXPECT_EQ(FMarketplace->totalRequests(), requests);
}

TEST_F(FormMainGuards, UnsavedShopsAreNotLostWithoutAQuestion) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    CollectAllGenres();
    const int shops = TCollectionState::Counts(ShopDatabase->WorkQuery).Shops;
    ASSERT_EQ(shops, 6);
    const int requests = FMarketplace->totalRequests();

    // Cancelled: neither a new collection nor the close happens.
    TDiscardAnswerer answers(TDiscardAnswer::Cancel);
    FForm->ActionAllShopGenreSelectOk->trigger();
    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(FMarketplace->totalRequests(), requests);
    EXPECT_FALSE(FForm->close());
    EXPECT_TRUE(FForm->isVisible());
    // The open dialog takes only a file that exists; the question comes before it is read.
    const QString kept = FDir.filePath(QStringLiteral("kept.vcol"));
    QFile(kept).open(QIODevice::WriteOnly);
    AnswerFileDialog(kept);
    FForm->ActionOpenCollection->trigger();
    EXPECT_EQ(FForm->CollectionFileName(), QString());
    ASSERT_EQ(answers.Questions().size(), 3);
    for (const QString& question : answers.Questions()) {
        EXPECT_TRUE(question.contains(QStringLiteral("ショップ情報 6 件"))) << question.toStdString();
    }
    EXPECT_TRUE(answers.Questions()[0].contains(QStringLiteral("ショップ情報を取得し直す")));
    EXPECT_TRUE(answers.Questions()[1].contains(QStringLiteral("ウィンドウを閉じる")));
    EXPECT_TRUE(answers.Questions()[2].contains(QStringLiteral("収集ファイルを開く")));

    // Saved first: the file holds the shops, and closing asks no more.
    answers.SetAnswer(TDiscardAnswer::Save);
    // A name typed without an extension gets the lower-case one of its type.
    const QString csv = FDir.filePath(QStringLiteral("shops.csv"));
    AnswerFileDialog(FDir.filePath(QStringLiteral("shops")));
    FForm->ActionAllShopGenreSelectOk->trigger();
    EXPECT_TRUE(QFileInfo(csv).size() > 0);
    ASSERT_TRUE(FForm->JobThread->HasThread());
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
    // The new run's shops are unsaved again: discarding them lets the window close.
    answers.SetAnswer(TDiscardAnswer::Discard);
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(answers.Questions().size(), 5);
}

TEST_F(FormMainGuards, AKeptFileAsksNothingAndBringsBackTheTicksOfItsLastRun) {
    StartWith({.Port = 0, .Genres = 3, .ShopsPerGenre = 2, .ShopsPerPage = 3});
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    const QString file = FDir.filePath(QStringLiteral("ticks.vcol"));
    ASSERT_TRUE(FForm->OpenCollection(file));
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->CheckListBoxGenre->item(0)->setCheckState(Qt::Checked);
    FForm->CheckListBoxGenre->item(2)->setCheckState(Qt::Checked);
    RunToEnd(FForm->ActionAllShopGenreSelectOk);
    TDiscardAnswerer answers(TDiscardAnswer::Cancel);

    FForm->ActionAllShopGenreSelectNon->trigger();
    ASSERT_TRUE(FForm->OpenCollection(file));
    QStringList ticked;
    for (const auto& genre : FForm->CheckedGenres()) ticked << genre.GenreName;
    EXPECT_EQ(ticked, QStringList({FForm->CheckListBoxGenre->item(0)->text(),
                                   FForm->CheckListBoxGenre->item(2)->text()}));
    EXPECT_TRUE(FForm->close());
    EXPECT_TRUE(answers.Questions().isEmpty());
}

TEST(GridHint, TellsTheNextStepFromWhereTheWindowStands) {
    const struct {
        TGridHintState State;
        QString Starts;
    } cases[] = {
        {{0, 0, 0, false}, QStringLiteral("まず「ジャンル情報を取得する」")},
        {{3, 0, 0, false}, QStringLiteral("左の一覧で、ショップ情報を取得するジャンルにチェック")},
        {{3, 2, 0, true}, QStringLiteral("「ショップ情報を取得する」で")},
        {{3, 0, 5, false}, QStringLiteral("左の一覧でジャンルを選ぶと")},
        {{3, 0, 5, true}, QString()},
    };
    for (const auto& c : cases) {
        const QString text = GridHintText(c.State);
        EXPECT_EQ(text.isEmpty(), c.Starts.isEmpty()) << text.toStdString();
        EXPECT_TRUE(text.startsWith(c.Starts)) << text.toStdString();
    }
}

TEST_F(FormMainGuards, TheEmptyGridShowsTheNextStep) {
    StartWith({.Port = 0, .Genres = 2, .ShopsPerGenre = 2, .ShopsPerPage = 3});
    const auto hint = [this] {
        return FForm->GridHint->isVisibleTo(FForm.get()) ? FForm->GridHint->text() : QString();
    };
    EXPECT_TRUE(hint().startsWith(QStringLiteral("まず「ジャンル情報を取得する」")));
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    EXPECT_TRUE(hint().contains(QStringLiteral("チェックを付けて")));
    FForm->ActionAllShopGenreSelectAll->trigger();
    ASSERT_TRUE(WaitUntil([&] { return hint().startsWith(QStringLiteral("「ショップ情報を取得する」")); }))
        << hint().toStdString();
    RunToEnd(FForm->ActionAllShopGenreSelectOk);
    // Once there are shops the grid shows them all: nothing is left to hint at.
    EXPECT_GT(FForm->DataSourceShops->rowCount(), 0);
    EXPECT_EQ(hint(), QString());
    SelectGenre(0);
    EXPECT_EQ(hint(), QString());
}

TEST_F(FormMainGuards, TheErrorListKeepsFailuresThatStayedCountedAndSavedBesideAKeptFile) {
    // Page 3 of the listing is gone (404), every second shop's page fails (503) on every
    // attempt, and every fourth request is turned away once (429) and got on its retry.
    StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 9, .ShopsPerPage = 3,
               .FailingInfoEvery = 2, .RateLimitEvery = 4, .MissingListingGenre = 1});
    const QString file = FDir.filePath(QStringLiteral("errors.vcol"));
    ASSERT_TRUE(FForm->OpenCollection(file));
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    QStringList statuses;
    QObject::connect(FForm->JobThread, &TJobThread::StatusPosted, FForm.get(),
            [&statuses](const QString& Text) { statuses << Text; });
    FForm->ActionAllShopGenreSelectAll->trigger();
    RunToEnd(FForm->ActionAllShopGenreSelectOk);

    // Every failed attempt shows in the status bar, in Japanese first.
    const QStringList attempts = statuses.filter(QRegularExpression(QStringLiteral("^エラー：")));
    EXPECT_FALSE(attempts.filter(QStringLiteral("エラー：サーバーがエラー 429 を返しました。")).isEmpty())
        << statuses.join(u'\n').toStdString();
    for (const QString& attempt : attempts) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^エラー：サーバーがエラー (404|429|503) を返しました。 "))
                        .match(attempt)
                        .hasMatch())
            << attempt.toStdString();
    }
    // The list holds only what stayed: the skipped page, named by its genre and number, then
    // the three shops, each once.
    const QStringList errors = FForm->ErrorLog().Entries();
    ASSERT_EQ(errors.size(), 4) << errors.join(u'\n').toStdString();
    EXPECT_EQ(errors[0].split(u'\n'),
              QStringList({FForm->Genres()[0].GenreName +
                               QStringLiteral(" ジャンル 3 ページ：取得できないページを飛ばしました。"),
                           QStringLiteral("サーバーがエラー 404 を返しました。"),
                           errors[0].split(u'\n')[2], FMarketplace->listingUrl(0, 3)}));
    const QList<int> failing = {1, 3, 5};
    for (int i = 0; i < failing.size(); ++i) {
        const TSampleShop& shop = FMarketplace->shops()[FMarketplace->genres()[0].ShopIndexes[failing[i]]];
        const QStringList lines = errors[i + 1].split(u'\n');
        ASSERT_EQ(lines.size(), 4) << errors[i + 1].toStdString();
        EXPECT_EQ(lines[0], TSampleMarketplace::asRead(shop.Name) +
                                QStringLiteral("：情報ページを読めませんでした。"));
        // The last attempt's failure: the page's own 503, or a 429 that came last.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^サーバーがエラー (503|429) を返しました。$"))
                        .match(lines[1])
                        .hasMatch())
            << lines[1].toStdString();
        EXPECT_EQ(lines[3], FMarketplace->infoUrl(shop));
    }
    EXPECT_EQ(FForm->findChild<QLabel*>(QStringLiteral("ErrorCountLabel"))->text(),
              QStringLiteral("エラー 4 件"));
    QFile log(file + QStringLiteral(".errors.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), errors.join(QStringLiteral("\n\n")) + u'\n');

    // The next job without errors starts a new list and leaves no old log behind.
    FMarketplace->setFailingInfoEvery(0);
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    EXPECT_TRUE(FForm->ErrorLog().Entries().isEmpty());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".errors.txt")));
}

TEST_F(FormMainGuards, AnErrorThatEndsAJobIsListedAndTheStatusIsReset) {
    StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
    const QString index = FMarketplace->genreIndexUrl();
    FMarketplace->stop();
    TMessageBoxRecorder boxes;
    RunToEnd(FForm->ActionGetDataAllShopGenre);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QStringList errors = FForm->ErrorLog().Entries();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], boxes.Boxes()[0].Text);
    const QStringList lines = errors[0].split(u'\n');
    ASSERT_EQ(lines.size(), 3) << errors[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("サーバーに接続できませんでした。")));
    EXPECT_EQ(lines[2], index);
    EXPECT_EQ(FForm->StatusBarText(), QString());
    EXPECT_EQ(FForm->findChild<QLabel*>(QStringLiteral("ErrorCountLabel"))->text(),
              QStringLiteral("エラー 1 件"));
}

}  // namespace
