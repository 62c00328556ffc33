// The settings dialog: what it refuses, what it writes into the settings file (keeping the
// rest of the file), and which values reach the next job. Qt's own texts in Japanese.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "desktop/form_main.h"
#include "desktop/settings_dialog.h"
#include "desktop_test_support.h"
#include "settings/config.h"
#include "utility/app_options.h"

namespace {

// Gives each test its own settings file in a temporary directory and puts the process-wide options
// back afterwards, so that a value one test applies does not leak into the next.
class SettingsDialogTest : public ::testing::Test {
  protected:
    // The application object has to exist before any widget is built, so it comes first. The
    // options are copied before the test body can change them.
    void SetUp() override {
        EnsureApplication();
        FSaved = AppOptions();
        FFile = FDir.filePath(QStringLiteral("Vantrel.ini"));
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // CheckList and SaveFileType are not edited by the tests; they are here so that a save
        // which dropped foreign keys or sections would be noticed.
        file.write("[Vantrel]\r\nCheckList=abc,def\r\n[Settings]\r\nSaveFileType=xlsx\r\n");
    }
    // AppOptions() hands out a reference to the shared object, so this assignment restores it in
    // place.
    void TearDown() override { AppOptions() = FSaved; }

    // Types Text into Edit as a user would (the edit counts as changed).
    static void Type(QLineEdit* Edit, const QString& Text) {
        // The order matters: QLineEdit::setText() clears the modified flag, so the flag has to be
        // set after the text.
        Edit->setText(Text);
        Edit->setModified(true);
    }

    // Removes the directory and the settings file in it when the fixture is destroyed.
    QTemporaryDir FDir;
    QString FFile;
    TAppOptions FSaved;
};

// The texts are put in with setText() alone, which leaves the fields unmodified, so Problems() is
// expected to judge what a field holds whether or not it was edited.
TEST_F(SettingsDialogTest, RefusesWhatIsNotAWebAddressOrAWholeNumberOfMilliseconds) {
    TConfig config(FFile);
    TSettingsDialog dialog(nullptr, config);
    const struct {
        QLineEdit* Edit;
        QString Text;
        bool Taken;
    } cases[] = {
        {dialog.RootUrlEdit, QStringLiteral("https://shops.example.jp/"), true},
        {dialog.RootUrlEdit, QStringLiteral("http://127.0.0.1:8931"), true},
        {dialog.RootUrlEdit, QString(), true},  // the default
        {dialog.RootUrlEdit, QStringLiteral("shops.example.jp"), false},
        {dialog.RootUrlEdit, QStringLiteral("ftp://shops.example.jp/"), false},
        {dialog.RootUrlEdit, QStringLiteral("http://"), false},
        {dialog.ImageRootUrlEdit, QStringLiteral("file:///tmp/"), false},
        {dialog.PauseMsEdit, QStringLiteral("0"), true},
        {dialog.PauseMsEdit, QStringLiteral("1500"), true},
        {dialog.PauseMsEdit, QStringLiteral("-1"), false},
        {dialog.PauseMsEdit, QStringLiteral("0.5"), false},
        {dialog.RetryWaitMsEdit, QStringLiteral("1s"), false},
    };
    // One dialog serves all the cases. Each field is emptied after its turn, and since an empty
    // field is acceptable, a bad value from one row cannot spoil the verdict on the next.
    for (const auto& c : cases) {
        c.Edit->setText(c.Text);
        const QString problems = dialog.Problems();
        EXPECT_EQ(problems.isEmpty(), c.Taken) << c.Text.toStdString() << ": "
                                               << problems.toStdString();
        if (!c.Taken) {
            // The message has to quote the rejected text, so that the user can tell which entry is
            // meant.
            EXPECT_TRUE(problems.contains(c.Text)) << problems.toStdString();
        }
        c.Edit->clear();
    }

    // OK with a bad value says what is wrong and keeps the dialog open, the file untouched.
    dialog.PauseMsEdit->setText(QStringLiteral("abc"));
    // A child widget counts as visible only while its window is shown, so without this the check
    // on ProblemLabel would fail whatever the dialog did.
    dialog.show();
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ProblemLabel->isVisible());
    EXPECT_TRUE(dialog.ProblemLabel->text().contains(QStringLiteral("abc")));
    // A fresh TConfig reads the file again, so this looks at what is stored and not at the object
    // the dialog works on.
    EXPECT_EQ(TConfig(FFile).PauseMs, QString());
}

TEST_F(SettingsDialogTest, OkWritesTheSettingsKeepingTheRestAndChangesOnlyWhatWasEdited) {
    TConfig config(FFile);
    TSettingsDialog dialog(nullptr, config);
    // Typed without the final slash; the saved value below is expected to have one.
    Type(dialog.RootUrlEdit, QStringLiteral("https://shops.example.jp"));
    Type(dialog.PauseMsEdit, QStringLiteral("250"));
    dialog.CsvEncodingCombo->setCurrentIndex(1);
    dialog.show();
    // The offer to move the image address along is declined (the last answer).
    TMessageBoxRecorder offers;
    // The question about the image address comes up while OK is being handled, so the recorder has
    // to be alive before the click.
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(offers.Boxes().size(), 1u);
    // OK only carries the values into config; this call puts them into the file that is read back
    // below.
    config.SaveSettings();

    const TConfig saved(FFile);
    EXPECT_EQ(saved.MarketplaceRootUrl, QStringLiteral("https://shops.example.jp/"));
    // The offer was declined, so moving the marketplace must not leave a changed image address
    // behind.
    EXPECT_EQ(saved.MarketplaceImageRootUrl, QString());
    EXPECT_EQ(saved.PauseMs, QStringLiteral("250"));
    EXPECT_EQ(saved.RetryWaitMs, QString());
    EXPECT_EQ(saved.CsvEncoding, QStringLiteral("utf-8"));
    EXPECT_EQ(saved.CheckList, QStringList({"abc", "def"}));
    EXPECT_EQ(saved.SaveFileType, QStringLiteral("xlsx"));
    QFile file(FFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Keys left empty that the file did not have are not written.
    EXPECT_FALSE(text.contains("RetryWaitMs")) << text.constData();
    EXPECT_FALSE(text.contains("MarketplaceImageRootUrl")) << text.constData();

    // The next job: what was edited replaces what the command line gave, the rest stays.
    TAppOptions options;
    // These two stand for values from the command line. Neither field was edited in the dialog, so
    // both must survive ApplyChanges, while PauseMs turns from the text "250" into the number 250.
    options.MarketplaceImageRootUrl = QStringLiteral("http://images.example.jp/");
    options.RetryWaitMs = 7;
    dialog.ApplyChanges(options);
    EXPECT_EQ(options.MarketplaceRootUrl, QStringLiteral("https://shops.example.jp/"));
    EXPECT_EQ(options.MarketplaceImageRootUrl, QStringLiteral("http://images.example.jp/"));
    EXPECT_EQ(options.PauseMs, 250);
    EXPECT_EQ(options.RetryWaitMs, 7);

    // Read back as both programs read the file at start.
    TAppOptions started;
    saved.ApplyPauses(started);
    EXPECT_EQ(started.PauseMs, 250);
    // The file has no retry key, so applying it leaves the built-in default alone instead of
    // setting zero.
    EXPECT_EQ(started.RetryWaitMs, TAppOptions().RetryWaitMs);
}

// The outage cap takes whole seconds from 1 to 86400; the formula guard's box writes its key
// only once it is changed, and both reach what the programs read from the file.
TEST_F(SettingsDialogTest, TheLongestWaitAndTheFormulaGuard) {
    // The field and the file hold seconds while the options hold milliseconds, so 60 has to arrive
    // as 60000.
    TConfig config(FFile);
    TSettingsDialog dialog(nullptr, config);
    EXPECT_TRUE(dialog.FormulaGuardCheck->isChecked());  // the guard is on by default
    const struct {
        QString Text;
        bool Taken;
    } cases[] = {{QStringLiteral("1"), true},      {QStringLiteral("86400"), true},
                 {QString(), true},                {QStringLiteral("0"), false},
                 {QStringLiteral("86401"), false}, {QStringLiteral("1.5"), false}};
    // Both ends of the range are tried together with their outer neighbours: 1 and 86400 pass, 0
    // and 86401 do not. The last text left in the field is a bad one, which the Type call below
    // replaces before OK is pressed.
    for (const auto& c : cases) {
        dialog.MaxWaitSecondsEdit->setText(c.Text);
        const QString problems = dialog.Problems();
        EXPECT_EQ(problems.isEmpty(), c.Taken) << c.Text.toStdString() << ": "
                                               << problems.toStdString();
        if (!c.Taken) {
            EXPECT_TRUE(problems.contains(c.Text)) << problems.toStdString();
        }
    }

    // Untouched, the box writes nothing.
    Type(dialog.MaxWaitSecondsEdit, QStringLiteral("60"));
    dialog.show();
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    config.SaveSettings();
    {
        // The inner block closes the file before config is saved to it a second time.
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("CsvFormulaGuard"));
    }
    TAppOptions options;
    // The options start from their defaults, so the 60000 can only come from the edited field.
    dialog.ApplyChanges(options);
    EXPECT_EQ(options.MaxWaitMs, 60 * 1000);

    // Cleared, the box switches the guard off for the next export.
    TSettingsDialog again(nullptr, config);
    // The second dialog is filled from the same config object, so the value accepted in the first
    // one has to show up here.
    EXPECT_EQ(again.MaxWaitSecondsEdit->text(), QStringLiteral("60"));
    again.FormulaGuardCheck->setChecked(false);
    again.show();
    again.Buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(again.result(), QDialog::Accepted);
    config.SaveSettings();
    const TConfig saved(FFile);
    // The wait was not touched in the second dialog, so its OK must leave the stored 60 as it was.
    EXPECT_EQ(saved.MaxWaitSeconds, QStringLiteral("60"));
    EXPECT_FALSE(saved.ExportSettings().FormulaGuard);
    TAppOptions started;
    // The path from the file does the same conversion as ApplyChanges did from the dialog.
    saved.ApplyMaxWait(started);
    EXPECT_EQ(started.MaxWaitMs, 60 * 1000);
    TConfig reread(FFile);
    // The box starts from the stored value, so a guard switched off stays off when the dialog is
    // opened again.
    EXPECT_FALSE(TSettingsDialog(nullptr, reread).FormulaGuardCheck->isChecked());
}

TEST_F(SettingsDialogTest, TheMenuOpensItAndItsValuesReachTheNextJob) {
    TFormMain form;
    form.show();
    // A known value in a field the dialog leaves unedited, to show below that OK does not
    // overwrite it.
    AppOptions().PauseMs = 0;
    // Registered before the action is triggered, because the trigger does not return until the
    // modal dialog has closed. A failed ASSERT inside the lambda leaves only the lambda, not the
    // test.
    AnswerNextModal([](QWidget* Dialog) {
        auto* dialog = qobject_cast<TSettingsDialog*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->RetryWaitMsEdit->setText(QStringLiteral("1200"));
        dialog->RetryWaitMsEdit->setModified(true);
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    form.ActionSettings->trigger();
    // A single OK has to reach both places: the running options, which the next job uses, and the
    // settings file, read back here through a default-constructed TConfig.
    EXPECT_EQ(AppOptions().RetryWaitMs, 1200);
    EXPECT_EQ(AppOptions().PauseMs, 0);
    EXPECT_EQ(TConfig().RetryWaitMs, QStringLiteral("1200"));
}

TEST(QtTranslation, QtsOwnDialogTextsAreJapanese) {
    EnsureApplication();
    for (const auto& [context, text] :
         {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "File &name:"},
          std::pair{"QPlatformTheme", "&Yes"}}) {
        // translate() returns the source text when no translation is found, so a result equal to
        // the source means that the catalogue is not loaded or lacks the entry.
        const QString translated = QCoreApplication::translate(context, text);
        EXPECT_NE(translated, QString::fromLatin1(text)) << text;
    }
}

}  // namespace

// FollowingImageRoot is a static function of three addresses, so the table needs no dialog, file
// or application.
TEST(SettingsDialogImages, TheImageAddressFollowsTheMarketplaceWhereItLivedWithIt) {
    // An empty Followed means that there is nothing to offer. In the first row "image/" is what
    // remains after the old root and is appended to the new one; with /mall/ and /img/ the image
    // path is not below the root, so only the server is exchanged.
    const struct {
        const char* OldRoot;
        const char* OldImages;
        const char* NewRoot;
        const char* Followed;
    } cases[] = {
        // Under the old root: kept under the new one.
        {"http://127.0.0.1:8931/", "http://127.0.0.1:8931/image/", "https://shops.example.jp/",
         "https://shops.example.jp/image/"},
        {"http://127.0.0.1:8931/", "http://127.0.0.1:8931/image/", "http://127.0.0.1:9000/",
         "http://127.0.0.1:9000/image/"},
        // On the old marketplace's server beside the root: the path moves to the new server.
        {"http://a.example/mall/", "http://a.example/img/", "http://b.example/mall/",
         "http://b.example/img/"},
        // Elsewhere, or nothing moved: nothing offered.
        {"http://a.example/", "http://images.example/", "http://b.example/", ""},
        {"http://a.example/mall/", "http://a.example/img/", "http://a.example/shops/", ""},
        {"http://a.example/", "http://a.example/image/", "http://a.example/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSettingsDialog::FollowingImageRoot(QString::fromUtf8(c.OldRoot),
                                                      QString::fromUtf8(c.OldImages),
                                                      QString::fromUtf8(c.NewRoot)),
                  QString::fromUtf8(c.Followed))
            << c.OldRoot << " " << c.OldImages << " " << c.NewRoot;
    }
}

// Answer 0 accepts the offer and answer 1 declines it. SaveSettings is not called here, so the
// second round starts from the same file as the first.
TEST_F(SettingsDialogTest, OffersToMoveTheImageAddressWithTheMarketplace) {
    const TAppOptions defaults;
    for (const int answer : {0, 1}) {
        TConfig config(FFile);
        TSettingsDialog dialog(nullptr, config);
        QStringList asked;
        // The hook is shared by the whole process and its lambda refers to locals of this round,
        // so the previous one is put back right after the click, before those locals go away.
        const TMessageBox::TAskHook previous =
            TMessageBox::SetAskHook([&](const QString& Text, const QStringList&) {
                asked << Text;
                return answer;
            });
        Type(dialog.RootUrlEdit, QStringLiteral("https://shops.example.jp"));
        dialog.show();
        dialog.Buttons->button(QDialogButtonBox::Ok)->click();
        TMessageBox::SetAskHook(previous);
        // Checked before asked[0] is read, and it also rules out the question being put twice.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QStringLiteral("https://shops.example.jp/image/")))
            << asked[0].toStdString();
        TAppOptions options;
        dialog.ApplyChanges(options);
        // After a refusal the options keep the default image address, although the marketplace
        // address has moved.
        EXPECT_EQ(options.MarketplaceImageRootUrl,
                  answer == 0 ? QStringLiteral("https://shops.example.jp/image/")
                              : defaults.MarketplaceImageRootUrl);
    }
    // An image address typed as well is the user's: nothing is asked.
    TConfig config(FFile);
    // Built anew, since the fields edited in the rounds above would otherwise count here too.
    TSettingsDialog dialog(nullptr, config);
    TMessageBoxRecorder boxes;
    Type(dialog.RootUrlEdit, QStringLiteral("https://shops.example.jp/"));
    Type(dialog.ImageRootUrlEdit, QStringLiteral("https://img.example.jp/"));
    dialog.show();
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    // Both fields carry the modified flag, so the typed image address is taken as it is, even
    // though it lies on another server than the marketplace.
    EXPECT_TRUE(boxes.Boxes().empty());
    // Read from the object itself: OK has already updated config before any save.
    EXPECT_EQ(config.MarketplaceImageRootUrl, QStringLiteral("https://img.example.jp/"));
}
