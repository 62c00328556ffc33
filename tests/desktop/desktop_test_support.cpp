/*
 * Gives the widget tests one shared application, automatic answers for message boxes and dialogs,
 * and a fixture that drives a main window against a marketplace in the same process. Waiting is
 * done by turning the event loop on the calling thread, so timers, armed dialog answers and window
 * updates run while a test waits. In the fixture, SetUp saves the options and StartWith overwrites
 * them before it makes the window. The helpers that use FForm or FMarketplace therefore need
 * StartWith to have run first.
 */
#include "desktop_test_support.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileDialog>
#include <QListWidget>
#include <QTableView>
#include <QTimer>

#include "desktop/application_setup.h"
#include "desktop/form_main.h"
#include "desktop/job_thread.h"
#include "desktop/shop_table_model.h"

void EnsureApplication() {
    if (QApplication::instance()) return;
    static QTemporaryDir settings;
    // The platform plugin is chosen in the QApplication constructor, so the environment has to be
    // in place before it runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    // QApplication keeps a reference to argc and the argv pointer, so these have to live as long
    // as it does.
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    // Never destroyed: input devices that events create on the way belong to it, and at exit
    // the toolkit's own registry of them is gone before a static application would go.
    auto* application = new QApplication(argc, argv);
    SetUpApplication(*application);
}

QString TestSettingsFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

QString HelpSectionText(const QString& Id) {
    QFile file(TFormMain::HelpFileName());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype start = page.indexOf(QStringLiteral("id=\"%1\"").arg(Id));
    // A file that can't be opened and an id that isn't on the page both give an empty string.
    if (start < 0) return QString();
    const qsizetype end = page.indexOf(QStringLiteral("<h2"), start);
    // The last section has no heading after it; the length -1 then takes the rest of the page.
    QString section = page.mid(start, end < 0 ? -1 : end - start);
    section.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return section;
}

bool WaitUntil(const std::function<bool()>& Ready, int TimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!Ready() && timer.elapsed() < TimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asked once more, so a condition that came true in the last turn of the loop still counts.
    // Ready is called many times and should not change what it tests.
    return Ready();
}

TMessageBoxRecorder::TMessageBoxRecorder(std::function<void(const TBox&)> OnShow) {
    // The hook holds its own share of the list, not this object. The hook found here is put back
    // by the destructor, so nested recorders have to end in reverse order.
    FPrevious =
        TMessageBox::SetHook([boxes = FBoxes, OnShow](QMessageBox::Icon Icon, const QString& Text) {
            boxes->push_back({Icon, Text});
            if (OnShow) OnShow(boxes->back());
        });
}

TMessageBoxRecorder::~TMessageBoxRecorder() { TMessageBox::SetHook(std::move(FPrevious)); }

TDiscardAnswerer::TDiscardAnswerer(TDiscardAnswer Answer)
    : FAnswer(std::make_shared<TDiscardAnswer>(Answer)) {
    // The answer is read through the shared pointer at each question, so SetAnswer takes effect
    // from the next one on without a new hook.
    FPrevious = TDiscardQuestion::SetHook(
        [answer = FAnswer, questions = FQuestions](const QString& Text) {
            questions->append(Text);
            return *answer;
        });
}

TDiscardAnswerer::~TDiscardAnswerer() { TDiscardQuestion::SetHook(std::move(FPrevious)); }

void AnswerNextModal(std::function<void(QWidget* Dialog)> Answer) {
    // Only the pending timer holds the poll, so a dialog that never comes leaves nothing behind.
    auto poll = std::make_shared<std::function<void()>>();
    // A strong pointer here would make the function own itself and never be freed.
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [self, Answer] {
        // This runs inside the dialog's own event loop, since the caller is usually blocked in
        // exec(). Returning without a new timer ends the poll, so one call answers one dialog.
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible()) {
            Answer(dialog);
            return;
        }
        if (auto next = self.lock()) QTimer::singleShot(10, [next] { (*next)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

void AnswerFileDialog(const QString& FileName) {
    AnswerNextModal([FileName](QWidget* Dialog) {
        auto* dialog = qobject_cast<QFileDialog*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(FileName);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TSampleMarketplaceOptions TFormMainFixture::DefaultMarketplace() {
    TSampleMarketplaceOptions options;
    options.Port = 0;
    return options;
}

void TFormMainFixture::SetUp() {
    EnsureApplication();
    FSavedOptions = AppOptions();
}

void TFormMainFixture::StartCollectingEveryGenre(int Genres, int ShopsPerGenre, int DelayMs) {
    TSampleMarketplaceOptions options = DefaultMarketplace();
    options.Genres = Genres;
    options.ShopsPerGenre = ShopsPerGenre;
    options.DelayMs = DelayMs;
    StartWith(options);
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();
    FForm->ActionAllShopGenreSelectOk->trigger();
}

void TFormMainFixture::StartWith(const TSampleMarketplaceOptions& Options) {
    FMarketplace = std::make_unique<TSampleMarketplace>(Options);
    FMarketplace->start();
    // With port 0 the address is settled when the server starts listening, so the URLs are read
    // after start().
    AppOptions().MarketplaceRootUrl = FMarketplace->rootUrl();
    AppOptions().MarketplaceImageRootUrl = FMarketplace->imageRootUrl();
    AppOptions().PauseMs = 0;
    AppOptions().RetryWaitMs = 0;
    FForm = std::make_unique<TFormMain>();
    FForm->show();
    ASSERT_TRUE(WaitUntil([this] { return FForm->GridAttached(); }))
        << "the database was not ready after the first idle step";
}

void TFormMainFixture::TearDown() {
    // The window goes before the server it talks to.
    FForm.reset();
    FMarketplace.reset();
    AppOptions() = FSavedOptions;
}

void TFormMainFixture::RunToEnd(QAction* Action) {
    Action->trigger();
    // Checked without turning the loop, so Action must have started its job by the time trigger()
    // returns.
    ASSERT_TRUE(FForm->JobThread->HasThread()) << "the job did not start";
    ASSERT_TRUE(WaitUntil([this] { return !FForm->JobThread->HasThread(); }, 60000))
        << "the job did not end";
}

void TFormMainFixture::CollectAllGenres() {
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    FForm->ActionAllShopGenreSelectAll->trigger();
    RunToEnd(FForm->ActionAllShopGenreSelectOk);
}

void TFormMainFixture::SelectGenre(int Index) {
    FForm->CheckListBoxGenre->setCurrentRow(Index);
    QCoreApplication::processEvents();
}

QStringList TFormMainFixture::GridColumn(int Column) const {
    QStringList values;
    const QAbstractItemModel* model = FForm->DBGridShops->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        values << model->index(row, Column).data().toString();
    }
    return values;
}

int TFormMainFixture::InfoRequests() const {
    int count = 0;
    // Adds 1 for each matching request since the marketplace started; a page asked for twice
    // counts twice.
    for (const QString& target : FMarketplace->requestLog())
        count += target.endsWith(QStringLiteral("/info.html"));
    return count;
}

void TFormMainFixture::Reopen(const QString& FileName) {
    // Without this, make_unique would build the new window while the old one still had its
    // database open. The marketplace stays, so InfoRequests goes on counting.
    FForm.reset();
    FForm = std::make_unique<TFormMain>();
    FForm->SetStartCollectionFile(FileName);
    FForm->show();
    ASSERT_TRUE(WaitUntil([&] { return FForm->CollectionFileName() == FileName; }))
        << FForm->StatusBarText().toStdString();
}
