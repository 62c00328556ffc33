// Opening a kept collection runs on the job thread: the window stays in use and shows what is
// being opened, the collection's grid follows, and a cancel before the file is attached
// leaves the window and the file as they were.
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "crawler/job_host.h"
#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop_test_support.h"

namespace {

QByteArray FileHash(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class FormMainOpenJob : public TFormMainFixture {
  protected:
    // Three shops collected into a kept file through the window, then a new window on a
    // temporary database. Returns the file's path.
    QString KeptFileOfThreeShops() {
        StartWith({.Port = 0, .Genres = 1, .ShopsPerGenre = 3, .ShopsPerPage = 3});
        const QString file = FDir.filePath(QStringLiteral("shops.vcol"));
        RunToEnd(FForm->ActionGetDataAllShopGenre);
        FForm->ActionAllShopGenreSelectAll->trigger();
        AnswerFileDialog(file);
        FForm->ActionNewCollection->trigger();
        EXPECT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000));
        EXPECT_EQ(FForm->TotalCounts().Shops, 3);
        FForm.reset();
        FForm = std::make_unique<TFormMain>();
        FForm->show();
        EXPECT_TRUE(WaitUntil([this] { return FForm->GridAttached(); }));
        return file;
    }

    QTemporaryDir FDir;
};

TEST_F(FormMainOpenJob, OpensOnTheJobThreadWhileTheWindowWaitsAndThenShowsTheShops) {
    const QString file = KeptFileOfThreeShops();
    ASSERT_EQ(FForm->TotalCounts().Shops, 0);

    // What the open's step saw, on the job thread and on the window's.
    std::thread::id stepThread;
    bool openEnabled = true, collectEnabled = true, cancelEnabled = false, gridInUse = false;
    QString status;
    FForm->SetOpenJobStep([&](IJobHost& Host) {
        stepThread = std::this_thread::get_id();
        Host.Synchronize([&] {
            openEnabled = FForm->ActionOpenCollection->isEnabled();
            collectEnabled = FForm->ActionAllShopGenreSelectOk->isEnabled();
            cancelEnabled = FForm->ActionCancel->isEnabled();
            gridInUse = FForm->GridAttached();
            status = FForm->StatusBarText();
        });
    });
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();

    EXPECT_NE(stepThread, std::thread::id());
    EXPECT_NE(stepThread, std::this_thread::get_id());
    EXPECT_FALSE(openEnabled);
    EXPECT_FALSE(collectEnabled);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(gridInUse) << "the grid of the database before was let go of too early";
    EXPECT_EQ(status, QStringLiteral("shops.vcol を開いています…"));

    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(FForm->CollectionFileName(), file);
    EXPECT_TRUE(FForm->GridAttached());
    EXPECT_EQ(FForm->TotalCounts().Shops, 3);
    EXPECT_TRUE(FForm->StatusBarText().startsWith(QStringLiteral("shops.vcol を開きました。")))
        << FForm->StatusBarText().toStdString();
    EXPECT_FALSE(FForm->ActionCancel->isEnabled());
    EXPECT_TRUE(FForm->ActionOpenCollection->isEnabled());
    EXPECT_TRUE(FForm->ActionUpdateCollection->isEnabled());
}

TEST_F(FormMainOpenJob, ACancelDuringTheOpenLeavesTheWindowAndTheFileAsTheyWere) {
    const QString file = KeptFileOfThreeShops();
    // The window before: shops in the temporary database that no file holds.
    CollectAllGenres();
    ASSERT_EQ(FForm->TotalCounts().Shops, 3);
    const QString title = FForm->windowTitle();
    const QByteArray hash = FileHash(file);
    const QStringList files = QDir(FDir.path()).entryList(QDir::Files);

    // The look's copy of the file goes to a folder of the test's own.
    const QString copies = FDir.filePath(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(copies));
    const auto copiesNow = [&] { return QDir(copies).entryList(QDir::Files); };

    TDiscardAnswerer discard(TDiscardAnswer::Discard);
    TMessageBoxRecorder boxes;
    QStringList copiesDuringOpen;
    FForm->SetOpenJobStep([&](IJobHost& Host) {
        copiesDuringOpen = copiesNow();
        // The user presses the cancel button while the file is being looked at.
        Host.Synchronize([&] { FForm->ActionCancel->trigger(); });
    });
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();
    qputenv("TMPDIR", tmpBefore);

    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].Text.toStdString();
    EXPECT_EQ(FForm->CollectionFileName(), QString());
    EXPECT_EQ(FForm->windowTitle(), title);
    EXPECT_TRUE(FForm->GridAttached());
    EXPECT_EQ(FForm->TotalCounts().Shops, 3);
    EXPECT_EQ(FForm->StatusBarText(), QStringLiteral("キャンセルされました。"));
    EXPECT_FALSE(FForm->ActionCancel->isEnabled());
    EXPECT_TRUE(FForm->ActionOpenCollection->isEnabled());
    EXPECT_TRUE(FForm->ActionAllShopGenreSelectOk->isEnabled());
    EXPECT_TRUE(FForm->ActionSaveToFile->isEnabled());
    EXPECT_EQ(FileHash(file), hash);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), files);
    EXPECT_FALSE(copiesDuringOpen.isEmpty()) << "the look made no copy where it was expected";
    EXPECT_TRUE(copiesNow().isEmpty()) << copiesNow().join(' ').toStdString();

    // Nothing of the cancelled open holds the file: the next open takes it.
    FForm->SetOpenJobStep({});
    ASSERT_TRUE(FForm->OpenCollection(file));
    EXPECT_EQ(FForm->TotalCounts().Shops, 3);
    EXPECT_EQ(FForm->CollectionFileName(), file);
}

// The path of an ending signal: the window is closed while it opens a file. It ends once the
// job has stopped, without opening the file or changing a byte of it.
TEST_F(FormMainOpenJob, ClosingTheWindowDuringTheOpenEndsItOnceTheJobHasStopped) {
    const QString file = KeptFileOfThreeShops();
    const QByteArray hash = FileHash(file);
    FForm->SetOpenJobStep(
        [&](IJobHost& Host) { Host.Synchronize([&] { FForm->close(); }); });
    AnswerFileDialog(file);
    FForm->ActionOpenCollection->trigger();

    EXPECT_FALSE(FForm->JobThread->HasThread());
    EXPECT_EQ(FForm->CollectionFileName(), QString());
    ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }))
        << "the window stayed open after the open was stopped";
    EXPECT_EQ(FileHash(file), hash);
}

}  // namespace
