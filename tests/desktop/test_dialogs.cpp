// The check-list dialog and its edit action, the about box with its version reader, and the
// hour-glass cursor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include "desktop/app_info.h"
#include "desktop/cursor_hour_glass.h"
#include "desktop/error_log.h"
#include "desktop/form_about_box.h"
#include "desktop/form_check_list.h"
#include "desktop/form_main.h"
#include "desktop/help_window.h"
#include "desktop/save_file_place.h"
#include "desktop_test_support.h"
#include "model/db_utils.h"
#include "model/shop_database.h"
#include "settings/config.h"

namespace {

// Two shops of one genre, straight into the database, and the genre shown in the grid.
void AddShopsAndShowTheirGenre(TFormMain& Form) {
    // Works on the window's own connection, so the window's database has to be ready, as it is
    // after StartWith.
    TDbQuery& query = ShopDatabase->WorkQuery;
    TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
    query.SetSQL(
        QStringLiteral("insert into GENRE_URLS (ID,GENRE,URL) values (1,'食品','http://x/')"));
    query.ExecSQL();
    for (const char* code : {"alpha", "beta"}) {
        query.SetSQL(
            QStringLiteral("insert into SHOPS (ID,URL,GENRE,SHOP_NAME,SHOP_URL) values "
                           "(next value for GENRE_URL_ID,:URL,'食品',:NAME,:CODE)"));
        query.ParamByName(QStringLiteral("URL"))
            .SetAsString(QStringLiteral("http://x/%1/").arg(code));
        query.ParamByName(QStringLiteral("NAME")).SetAsString(QString::fromLatin1(code));
        query.ParamByName(QStringLiteral("CODE")).SetAsString(QString::fromLatin1(code));
        query.ExecSQL();
    }
    // Committed before the list is refreshed, so the new rows can be seen by a read in another
    // transaction too.
    ShopDatabase->WorkTransaction.Commit();
    Form.RefreshGenreList();
    Form.CheckListBoxGenre->setCurrentRow(0);
}

// The grid shows the genre again (a commit closes its cursor).
void CheckListBoxGenreShown(TFormMain& Form) { Form.CheckListBoxGenreClick(); }

// Makes a byte array from a literal with zero bytes inside, which a plain char pointer would cut
// at the first one. N counts the terminator the compiler adds, hence N - 1: "a\0b\0" has N = 5 and
// gives 4 bytes.
template <std::size_t N>
QByteArray Block(const char (&Bytes)[N]) {
    return QByteArray(Bytes, N - 1);
}

// Opens the check-list dialog through its action; Answer fills and closes it.
void EditCheckList(TFormMain& Form, std::function<void(TFormCheckList&)> Answer) {
    // Armed before the action, because trigger() doesn't return until the modal dialog is closed.
    // Answer therefore has to click a button that closes it.
    AnswerNextModal([Answer](QWidget* Dialog) {
        auto* dialog = qobject_cast<TFormCheckList*>(Dialog);
        ASSERT_NE(dialog, nullptr);
        Answer(*dialog);
    });
    Form.ActionEditCheckList->trigger();
}

}  // namespace

// Starts each test with no saved settings and two shops, alpha and beta, shown in the grid.
class CheckListDialog : public TFormMainFixture {
  protected:
    void SetUp() override {
        TFormMainFixture::SetUp();
        // Removed before the window is made, so a check list saved by an earlier test can't be
        // loaded into this one.
        QFile::remove(TConfig::DefaultSettingsFileName());
        StartWith(DefaultMarketplace());
        AddShopsAndShowTheirGenre(*FForm);
    }
    void TearDown() override {
        // The window goes first; settings it might write while closing are then removed with the
        // folder.
        TFormMainFixture::TearDown();
        QDir(QFileInfo(TConfig::DefaultSettingsFileName()).path()).removeRecursively();
    }
};

TEST_F(CheckListDialog, ShowsTheListUnderTheRootAndGivesBackTheLinesAsTyped) {
    // Built directly and never shown, so the text can be set and read back without answering a
    // modal dialog.
    TFormCheckList dialog(FForm.get(),
                          {QStringLiteral("alpha"), QString(), QStringLiteral(" beta ")});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("チェックリスト"));
    EXPECT_EQ(dialog.PromptLabel->text(),
              QStringLiteral("チェックするショップのURL(") + AppOptions().MarketplaceRootUrl +
                  QStringLiteral("XXX/のXXXの部分)を一行ずつ入力してください"));
    EXPECT_EQ(dialog.GetLines(),
              QStringList({QStringLiteral("alpha"), QString(), QStringLiteral(" beta ")}));
    // The newline at the end closes the line "b" and adds no fourth, empty line, while the empty
    // line in the middle is kept.
    dialog.CheckListEdit->setPlainText(QStringLiteral("a\n\nb\n"));
    EXPECT_EQ(dialog.GetLines(),
              QStringList({QStringLiteral("a"), QString(), QStringLiteral("b")}));
    dialog.CheckListEdit->clear();
    // An empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(dialog.GetLines().isEmpty());
}

TEST_F(CheckListDialog, OkSavesTheListAndMarksTheShownShopsCancelChangesNothing) {
    EditCheckList(*FForm, [](TFormCheckList& Dialog) {
        Dialog.CheckListEdit->setPlainText(QStringLiteral("beta\n\n alpha\n"));
        Dialog.OkButton->click();
    });
    // Saved as typed, empty line included; " alpha" with its space matches no shop.
    EXPECT_EQ(TConfig().CheckList,
              QStringList({QStringLiteral("beta"), QString(), QStringLiteral(" alpha")}));
    // Column 2 identifies the rows and column 12 holds the mark. Checking both shows that the mark
    // is on beta's row and that the order of the rows has not changed.
    EXPECT_EQ(GridColumn(2), QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(GridColumn(12), QStringList({QString(), QStringLiteral("○")}));

    // The second round types a different list and cancels, so both the saved file and the marks
    // have to stay as the first round left them.
    EditCheckList(*FForm, [](TFormCheckList& Dialog) {
        Dialog.CheckListEdit->setPlainText(QStringLiteral("alpha"));
        Dialog.CancelButton->click();
    });
    // value(0) gives an empty string for an empty list, so a lost list fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(TConfig().CheckList.value(0), QStringLiteral("beta"));
    EXPECT_EQ(GridColumn(12), QStringList({QString(), QStringLiteral("○")}));
}

// Five lines are typed and the empty one isn't counted, which leaves 4. At first "beta" alone
// matches. Trimming turns " alpha " into "alpha", and the address becomes "alpha" as well; both
// lines count, so 3 of 4 match and "none" is left over.
TEST_F(CheckListDialog, SaysWhichLinesMatchNoShopAndMendsAddressesAndSpacesOnRequest) {
    const QString address = AppOptions().MarketplaceRootUrl + QStringLiteral("alpha/");
    QStringList review, mended;
    // Both flags start with the value that fails, so the test can't pass if the dialog never comes
    // up.
    bool offeredBoth = false, offeredNone = true;
    EditCheckList(*FForm, [&](TFormCheckList& Dialog) {
        Dialog.CheckListEdit->setPlainText(QStringLiteral("beta\n alpha \n\n") + address +
                                           QStringLiteral("\nnone"));
        review << Dialog.ReviewLabel->text();
        // isVisibleTo tells whether the button itself is hidden within the dialog, whatever the
        // state of the dialog's own window.
        offeredBoth = Dialog.TrimSpacesButton->isVisibleTo(&Dialog) &&
                      Dialog.AddressesToCodesButton->isVisibleTo(&Dialog);
        Dialog.TrimSpacesButton->click();
        // Read after each button, to show that trimming leaves the address alone and that the
        // empty line keeps its place through both steps.
        mended << Dialog.GetLines().join(u'|');
        Dialog.AddressesToCodesButton->click();
        mended << Dialog.GetLines().join(u'|');
        review << Dialog.ReviewLabel->text();
        offeredNone = !Dialog.TrimSpacesButton->isVisibleTo(&Dialog) &&
                      !Dialog.AddressesToCodesButton->isVisibleTo(&Dialog);
        Dialog.CancelButton->click();
    });
    // Stops here if the dialog was not answered, since the next checks index into the list.
    ASSERT_EQ(review.size(), 2);
    EXPECT_EQ(review[0], QStringLiteral("4 件中 1 件が取得済みのショップに一致します。\n"
                                        "一致しない行: 「 alpha 」、「") +
                             address + QStringLiteral("」、「none」"));
    EXPECT_TRUE(offeredBoth);
    EXPECT_EQ(mended, QStringList({QStringLiteral("beta|alpha||") + address + QStringLiteral("|none"),
                                   QStringLiteral("beta|alpha||alpha|none")}));
    EXPECT_EQ(review[1], QStringLiteral("4 件中 3 件が取得済みのショップに一致します。\n"
                                        "一致しない行: 「none」"));
    EXPECT_TRUE(offeredNone);
}

// Of the three lines, "beta" alone matches at first. The conversion makes "alpha" match as well,
// which gives 2 of 3. "gamma-2" is converted too but names no shop, so it stays in the report.
TEST_F(CheckListDialog, OffersTheHalfWidthFormOfACodeTypedFullWidth) {
    // As a Japanese keyboard types a code: letters, the hyphen and digits full-width.
    QStringList review, mended;
    bool offered = false, offeredAfter = true;
    EditCheckList(*FForm, [&](TFormCheckList& Dialog) {
        Dialog.CheckListEdit->setPlainText(QStringLiteral("ａｌｐｈａ\nbeta\nｇａｍｍａ－２"));
        review << Dialog.ReviewLabel->text();
        offered = Dialog.HalfWidthButton->isVisibleTo(&Dialog);
        Dialog.HalfWidthButton->click();
        mended = Dialog.GetLines();
        review << Dialog.ReviewLabel->text();
        // One line still matches nothing, yet the button has to go: it depends on full-width
        // characters being left, not on unmatched lines.
        offeredAfter = Dialog.HalfWidthButton->isVisibleTo(&Dialog);
        Dialog.CancelButton->click();
    });
    ASSERT_EQ(review.size(), 2);
    EXPECT_EQ(review[0], QStringLiteral("3 件中 1 件が取得済みのショップに一致します。\n"
                                        "一致しない行: 「ａｌｐｈａ」、「ｇａｍｍａ－２」"));
    EXPECT_TRUE(offered);
    EXPECT_EQ(mended, QStringList({QStringLiteral("alpha"), QStringLiteral("beta"),
                                   QStringLiteral("gamma-2")}));
    EXPECT_EQ(review[1], QStringLiteral("3 件中 2 件が取得済みのショップに一致します。\n"
                                        "一致しない行: 「gamma-2」"));
    EXPECT_FALSE(offeredAfter);
}

TEST_F(CheckListDialog, AFailedDatabaseStepIsReportedWithTheWarningText) {
    // Dropping the table makes the database step fail for real when the dialog is accepted. The
    // drop takes effect for others with the commit.
    TDbQuery& query = ShopDatabase->WorkQuery;
    TDBUtils::EnsureTransaction(ShopDatabase->WorkTransaction);
    query.SetSQL(QStringLiteral("drop table CHECK_LIST"));
    query.ExecSQL();
    ShopDatabase->WorkTransaction.Commit();
    // Selects the genre again, so the dialog is accepted with shops on show as in the other tests.
    CheckListBoxGenreShown(*FForm);

    // Has to exist before the dialog opens: the warning comes up while the action is still
    // running, and a real box would wait for a person.
    TMessageBoxRecorder boxes;
    EditCheckList(*FForm, [](TFormCheckList& Dialog) {
        Dialog.CheckListEdit->setPlainText(QStringLiteral("alpha"));
        Dialog.OkButton->click();
    });
    const QString prefix = QStringLiteral("チェックリストの保存に失敗しました。\n");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.Boxes()[0].Text.startsWith(prefix)) << boxes.Boxes()[0].Text.toStdString();
    // The rest of the text comes from the database engine, so its presence is checked and not its
    // wording.
    EXPECT_GT(boxes.Boxes()[0].Text.size(), prefix.size()) << "the error's own message is missing";
    // The settings file was written before the database step failed.
    EXPECT_EQ(TConfig().CheckList, QStringList({QStringLiteral("alpha")}));
}

// Collects the addresses the about box asks the desktop to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
  public:
    // Filled by Open, which QDesktopServices calls by name. That needs the slot and Q_OBJECT, and
    // because the class is defined in a .cpp file its generated code is included further down.
    QList<QUrl> Urls;
  public Q_SLOTS:
    void Open(const QUrl& Url) { Urls << Url; }
};

// The target of the about box's link, as the label holds it.
QString LinkTarget(const QLabel& Label) {
    const QString text = Label.text();
    // The 6 is the length of href=" up to and including the quote. In <a href="x"> it is found at
    // 3, so the target starts at 9 and ends before the quote at 10. The label has to hold a link.
    const qsizetype start = text.indexOf(QStringLiteral("href=\"")) + 6;
    return text.mid(start, text.indexOf(u'"', start) - start);
}

TEST(AboutBox, ShowsTitleVersionAndCopyrightOfTheProgramsBlockAndOpensTheProductPage) {
    EnsureApplication();
    TUrlRecorder recorder;
    // From here on https addresses go to the recorder instead of a browser. The handler is not
    // owned by QDesktopServices, so it is unset before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    const TAppOptions saved = AppOptions();
    {
        // No setting, and the test program has no help installed beside it: no link at all,
        // never one into the build or source folder.
        AppOptions().ProductPageUrl.clear();
        TFormAboutBox box(nullptr);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
        EXPECT_EQ(box.ProductName->text(), QStringLiteral("Vantrel"));
        EXPECT_EQ(box.Version->text(), QStringLiteral("1.0.1.0"));
        EXPECT_EQ(box.Copyright->text(), TkAppInfo().GetInfo(TkAppInfo::LegalCopyright));
        EXPECT_FALSE(box.Copyright->text().isEmpty());
        EXPECT_TRUE(box.LabelComment->text().isEmpty());

        // A child of a window that isn't shown reports itself invisible, so the check on the link
        // means something only after show().
        box.show();
        EXPECT_FALSE(box.ProductPageLink->isVisible()) << box.ProductPageLink->text().toStdString();
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.OKButton->isDefault());
        box.OKButton->click();
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
    {
        // The setting, with a space in it, reaches the handler as the same address.
        AppOptions().ProductPageUrl = QStringLiteral("https://vantrel.example/about us");
        TFormAboutBox box(nullptr);
        box.show();
        EXPECT_TRUE(box.ProductPageLink->isVisible());
        // Stands in for a click: QLabel sends linkActivated with the link's target, which is taken
        // from the label's own text here.
        Q_EMIT box.ProductPageLink->linkActivated(LinkTarget(*box.ProductPageLink));
        ASSERT_EQ(recorder.Urls.size(), 1);
        // QUrl encodes the space when it parses the text, so both sides compare equal whether the
        // link held a space or %20.
        EXPECT_EQ(recorder.Urls[0], QUrl(QStringLiteral("https://vantrel.example/about us")));
        EXPECT_TRUE(box.ProductPageLink->text().contains(
            QStringLiteral(">https://vantrel.example/about us<")));
    }
    AppOptions() = saved;
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(AboutBox, LinksTheHelpPageInstalledBesideTheProgramWhenNoPageIsSet) {
    const TAppOptions saved = AppOptions();
    AppOptions().ProductPageUrl.clear();
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // Neither place holds a page yet, so there is no address to link to.
    EXPECT_TRUE(TFormAboutBox::ProductPageUrl(bin).isEmpty());
    // Next to the program, then the share folder, which wins once it is there.
    for (const QString& place : {QStringLiteral("bin/help/index.html"),
                                 QStringLiteral("share/vantrel/help/index.html")}) {
        const QString page = dir.filePath(place);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(page).path()));
        // An empty file is enough, since the lookup tests for the page and not for what is in it.
        // The file of the first round stays, so in the second round both exist and the order of
        // preference shows.
        QFile(page).open(QIODevice::WriteOnly);
        EXPECT_EQ(TFormAboutBox::ProductPageUrl(bin), QUrl::fromLocalFile(page));
    }
    // Both installed pages are still there, so this shows that the setting goes before them.
    AppOptions().ProductPageUrl = QStringLiteral("https://vantrel.example/");
    EXPECT_EQ(TFormAboutBox::ProductPageUrl(bin), QUrl(QStringLiteral("https://vantrel.example/")));
    AppOptions() = saved;
}

TEST(HelpMenu, OpensTheHelpFileAlsoFromAFolderWithASpaceAndSaysWhenItIsMissing) {
    EnsureApplication();
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("help pages/index.html"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    {
        // Catches the message about the missing file, which would otherwise open a real box and
        // hold the test.
        TMessageBoxRecorder boxes;
        TFormMain form;
        form.OpenHelpFile(file);
        ASSERT_EQ(recorder.Urls.size(), 1);
        EXPECT_TRUE(recorder.Urls[0].isValid());
        // toLocalFile undoes the encoding of the space, so the path has to come back exactly as it
        // was given.
        EXPECT_EQ(recorder.Urls[0].toLocalFile(), file);
        EXPECT_TRUE(boxes.Boxes().empty());

        const QString missing = dir.filePath(QStringLiteral("no such/index.html"));
        form.OpenHelpFile(missing);
        // Still the one address from before: a missing file is reported to the user and not handed
        // to the desktop.
        EXPECT_EQ(recorder.Urls.size(), 1);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].Text,
                  QStringLiteral("ヘルプファイルが見つかりません。\n") + missing);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(HelpMenu, ShowsTheHelpPageInAWindowOfTheProgramAndOffersTheBrowser) {
    EnsureApplication();
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    {
        TFormMain form;
        form.ActionHelp->trigger();
        ASSERT_NE(form.HelpWindow, nullptr);
        EXPECT_TRUE(form.HelpWindow->isVisible());
        // The page itself, read from the installed or the source help folder.
        EXPECT_TRUE(form.HelpWindow->Browser->toPlainText().contains(
            QStringLiteral("ジャンル一覧情報を取得しました")));
        // The action shows the page in the program's own window; nothing goes to the desktop until
        // the button is clicked.
        EXPECT_TRUE(recorder.Urls.isEmpty());
        form.HelpWindow->OpenInBrowserButton->click();
        ASSERT_EQ(recorder.Urls.size(), 1);
        EXPECT_EQ(recorder.Urls[0].toLocalFile(), TFormMain::HelpFileName());
        // Asked for again: the same window.
        THelpWindow* first = form.HelpWindow;
        // Closing must hide the window and not delete it, because the same pointer is used again
        // and has to show a visible window.
        form.HelpWindow->close();
        form.ActionHelp->trigger();
        EXPECT_EQ(form.HelpWindow, first);
        EXPECT_TRUE(first->isVisible());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(AppInfo, ReadsTheProgramsBlockAndRefusesAMissingOne) {
    const TkAppInfo program;
    // The file version and the product version differ in their third number, so a mix-up of the
    // two entries would fail here.
    EXPECT_EQ(program.GetInfo(TkAppInfo::FileVersion), QStringLiteral("1.0.1.0"));
    EXPECT_EQ(program.GetInfo(TkAppInfo::ProductVersion), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(program.GetInfo(TkAppInfo::ProductName), QStringLiteral("Vantrel"));
    EXPECT_FALSE(program.GetInfo(TkAppInfo::CompanyName).isEmpty());
    EXPECT_TRUE(program.GetInfo(TkAppInfo::Comments).isEmpty());
    EXPECT_TRUE(program.GetInfo(11).isEmpty());

    // The language and code page of the translation entry choose the string table.
    const QByteArray other = Block(
        "\\VarFileInfo\\Translation\0"
        "04E40409\0"
        "\\StringFileInfo\\041104B0\\Comments\0"
        "wrong table\0"
        "\\StringFileInfo\\040904E4\\Comments\0"
        "right table\0");
    // The entry 04E40409 selects the table 040904E4: its two halves change places. The wrong table
    // stands first in the block, so taking the first one found would fail. The literal is split
    // after each \0 because a digit following directly would be read as part of the octal escape.
    EXPECT_EQ(TkAppInfo(other).GetInfo(TkAppInfo::Comments), QStringLiteral("right table"));

    // One block is empty; the other has a string entry but no translation entry, so no table can
    // be chosen.
    for (const QByteArray& missing : {QByteArray(), Block("\\StringFileInfo\\x\0y\0")}) {
        // Caught by hand because the text of the exception is checked along with the fact that it
        // is thrown.
        try {
            TkAppInfo info(missing);
            ADD_FAILURE() << "a block without version information was accepted";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "バージョン情報を取得できません");
        }
    }
}

TEST(CursorHourGlass, NestedOnesReleasedInReverseOrderRestoreTheCursorBefore) {
    EnsureApplication();
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
    {
        // The cursor lasts as long as the returned object, so it has to be kept in a variable; a
        // discarded result would put the old cursor back at once.
        auto outer = CreateCursorHourGlass(Qt::WaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            auto inner = CreateCursorHourGlass(Qt::BusyCursor);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    // Takes off the test's own I-beam. The stack of override cursors belongs to the whole
    // application, so one left behind would show up in later tests; the null below proves that the
    // stack is empty.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

#include "test_dialogs.moc"

TEST(SaveFilePlace, OffersTheCollectionsNameOrADatedOne) {
    // The day is passed in, so the dated name doesn't depend on the clock. The month and day are
    // padded to two digits: 9 March gives 0309.
    const QDate day(2026, 3, 9);
    // Just the last extension goes, so team.2026.vcol keeps its "2026". For a file on a server,
    // the server and the folders are dropped in both ways of writing the address.
    const struct {
        const char* Collection;
        const char* Name;
    } cases[] = {
        {"", "店舗一覧_20260309"},
        {"/home/user/集め/kept.vcol", "kept"},
        {"/home/user/team.2026.vcol", "team.2026"},
        {"server:/srv/firebird/team.vcol", "team"},
        {"inet://server:3050//srv/firebird/team.fdb", "team"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSaveFilePlace::DefaultName(QString::fromUtf8(c.Collection), day),
                  QString::fromUtf8(c.Name))
            << c.Collection;
    }
}

TEST(ErrorLogDialog, CopiesAndSavesTheEntriesWhole) {
    EnsureApplication();
    const QStringList entries = {
        QStringLiteral("食品 ジャンル 3 ページ：取得できないページを飛ばしました。\n"
                       "サーバーがエラー 404 を返しました。\nhttp://127.0.0.1:1/list/3"),
        QStringLiteral("あおば商店：情報ページを読めませんでした。\n"
                       "サーバーがエラー 503 を返しました。\nhttp://127.0.0.1:1/aoba/info.html")};
    // The entries have several lines each, so an empty line separates them, and one newline ends
    // the text. The clipboard and the file have to hold the same text.
    const QString whole = entries.join(QStringLiteral("\n\n")) + u'\n';
    TErrorLogDialog dialog(nullptr, entries);
    // Emptied first, so text left there by something else can't make the check pass.
    QApplication::clipboard()->clear();
    dialog.CopyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("エラー一覧.txt"));
    // Armed before the click, which returns after the file dialog has been answered; the file can
    // then be read straight away.
    AnswerFileDialog(file);
    dialog.SaveButton->click();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), whole);

    // An empty list has nothing to copy or save.
    TErrorLogDialog empty(nullptr, {});
    EXPECT_FALSE(empty.CopyButton->isEnabled());
    EXPECT_FALSE(empty.SaveButton->isEnabled());
}
