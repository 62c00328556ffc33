#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "desktop/discard_question.h"
#include "desktop/message_box.h"
#include "sample_marketplace.h"
#include "utility/app_options.h"

class TFormMain;

inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << Text.toStdString(); }

// The widget tests share one offscreen application and a private settings folder, so
// nothing a test does reaches the real desktop or the user's settings file.
void EnsureApplication();
QString TestSettingsFolder();

// The plain text of the help page's section with this id (its heading to the next one).
QString HelpSectionText(const QString& Id);

// Turns the event loop until Ready holds or TimeoutMs passes; returns Ready().
bool WaitUntil(const std::function<bool()>& Ready, int TimeoutMs = 20000);

// Answers every message box instead of a person and remembers what it was shown.
class TMessageBoxRecorder {
  public:
    struct TBox {
        QMessageBox::Icon Icon;
        QString Text;
    };
    explicit TMessageBoxRecorder(std::function<void(const TBox&)> OnShow = {});
    ~TMessageBoxRecorder();
    const std::vector<TBox>& Boxes() const { return *FBoxes; }

  private:
    std::shared_ptr<std::vector<TBox>> FBoxes = std::make_shared<std::vector<TBox>>();
    TMessageBox::THook FPrevious;
};

// Answers every question before shops are discarded with Answer, and remembers the texts.
class TDiscardAnswerer {
  public:
    explicit TDiscardAnswerer(TDiscardAnswer Answer);
    ~TDiscardAnswerer();
    void SetAnswer(TDiscardAnswer Answer) { *FAnswer = Answer; }
    const QStringList& Questions() const { return *FQuestions; }

  private:
    std::shared_ptr<TDiscardAnswer> FAnswer;
    std::shared_ptr<QStringList> FQuestions = std::make_shared<QStringList>();
    TDiscardQuestion::THook FPrevious;
};

// Runs Answer on the next modal dialog as soon as it is shown (call before opening it).
void AnswerNextModal(std::function<void(QWidget* Dialog)> Answer);

// Answers the next file dialog with FileName, as a user picks it and presses the button.
void AnswerFileDialog(const QString& FileName);

// A main window on a sample marketplace served in-process, with the pauses at 0 and the
// database ready. The options are restored afterwards.
class TFormMainFixture : public ::testing::Test {
  protected:
    static TSampleMarketplaceOptions DefaultMarketplace();
    // Starts the marketplace (port chosen freely) and the window.
    void StartWith(const TSampleMarketplaceOptions& Options);
    void SetUp() override;
    void TearDown() override;

    // Runs a job through its action and waits until the window is idle again.
    void RunToEnd(class QAction* Action);
    // A marketplace of Genres × ShopsPerGenre shops that answers each request after DelayMs,
    // its genre list fetched and a collection of every genre started (still running).
    void StartCollectingEveryGenre(int Genres, int ShopsPerGenre, int DelayMs);
    // Genre list job, then every genre ticked, then the shop collection job.
    void CollectAllGenres();
    // Selects item Index of the genre list as a user would.
    void SelectGenre(int Index);
    // The grid's rows as the text of the given column.
    QStringList GridColumn(int Column) const;
    // The information pages the marketplace has served so far.
    int InfoRequests() const;
    // A new window on the kept file, as the program starts with --database FILE.
    void Reopen(const QString& FileName);

    std::unique_ptr<TSampleMarketplace> FMarketplace;
    std::unique_ptr<TFormMain> FForm;
    TAppOptions FSavedOptions;
};
