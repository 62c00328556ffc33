// The genre panel: the search order, the search through the window, ticking and the
// hand-over of the ticked genres.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "desktop/find_dialog.h"
#include "desktop/form_main.h"
#include "desktop/genre_search.h"
#include "desktop_test_support.h"

namespace {

// One row of the search table. Selected and Expected are zero-based positions in Items; -1 means
// no selection in the first and no match in the second. Name becomes part of the test's name, so
// it has to be unique and made of letters and digits.
struct TFindCase {
    const char* Name;
    int Selected;
    QString FindText;
    int Expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// instead of as raw bytes.
void PrintTo(const TFindCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The Expected values are positions in this list, so inserting or reordering entries shifts them.
// "Apple" at 0 and "apple pie" at 2 both contain "apple", which is what lets the table tell moving
// on from wrapping.
const QStringList Items = {
    QStringLiteral("Apple"),      QStringLiteral("Banana"), QStringLiteral("apple pie"),
    QStringLiteral("ＡＢＣ雑貨"), QStringLiteral("メンズ"), QStringLiteral("Cherry"),
};

}  // namespace

class GenreSearchOrder : public ::testing::TestWithParam<TFindCase> {};

TEST_P(GenreSearchOrder, FindsTheFirstMatchAfterTheSelectionWrappingToTheTop) {
    const TFindCase& c = GetParam();
    EXPECT_EQ(FindGenre(Items, c.Selected, c.FindText), c.Expected);
}

// With 0 selected, "APPLE" skips the selected item and finds 2; with 2 selected, the search runs
// off the end and comes back to 0. The selected item itself is not a candidate, so "cherry" with 5
// selected gives -1.
INSTANTIATE_TEST_SUITE_P(
    Table, GenreSearchOrder,
    ::testing::Values(TFindCase{"NoSelectionStartsAtTheTop", -1, QStringLiteral("apple"), 0},
                      TFindCase{"SearchMovesOnBelowTheSelection", 0, QStringLiteral("APPLE"), 2},
                      TFindCase{"WrapsToTheTopAfterTheEnd", 2, QStringLiteral("aPpLe"), 0},
                      TFindCase{"LastSelectedWrapsAndStopsBeforeIt", 5, QStringLiteral("an"), 1},
                      TFindCase{"OnlyTheSelectedItemMatches", 5, QStringLiteral("cherry"), -1},
                      TFindCase{"NoSelectionDoesNotWrap", -1, QStringLiteral("zzz"), -1},
                      TFindCase{"EmptyTextMatchesNothing", -1, QString(), -1},
                      TFindCase{"FullWidthLettersIgnoreCaseToo", -1, QStringLiteral("ａｂｃ"), 3},
                      TFindCase{"JapaneseSubstring", 0, QStringLiteral("ンズ"), 4}),
    [](const ::testing::TestParamInfo<TFindCase>& Info) { return std::string(Info.param.Name); });

class GenrePanel : public TFormMainFixture {};

TEST_F(GenrePanel, SearchSelectsTheMatchAndTheGridShowsItAndEmptyListOpensNoDialog) {
    StartWith(DefaultMarketplace());
    // No genre has been collected yet, so the action has nothing to search and the dialog must
    // stay hidden.
    FForm->ActionFind->trigger();
    EXPECT_FALSE(FForm->FindDialogGenre->isVisible());

    CollectAllGenres();
    SelectGenre(0);
    const int shopsOfFirstGenre = FForm->DBGridShops->model()->rowCount();
    ASSERT_GT(shopsOfFirstGenre, 0);

    FForm->ActionFind->trigger();
    ASSERT_TRUE(FForm->FindDialogGenre->isVisible());
    const QString third = FForm->CheckListBoxGenre->item(2)->text();
    // Row 0 is selected, so the search begins at row 1. Lower-casing the text also sends the
    // case-insensitive match through the window.
    FForm->FindDialogGenre->SetFindText(third.toLower());
    FForm->FindDialogGenre->FindButton()->click();

    EXPECT_EQ(FForm->CheckListBoxGenre->currentRow(), 2);
    EXPECT_TRUE(FForm->CheckListBoxGenre->item(2)->isSelected());
    // Clicking the button gave the dialog a chance to hold the focus; after a match it has to be
    // back on the list.
    EXPECT_EQ(QApplication::focusWidget(), FForm->CheckListBoxGenre);
    // The grid shows the genre the list selects.
    EXPECT_EQ(GridColumn(1), QStringList(FForm->DBGridShops->model()->rowCount(), third));
}

TEST_F(GenrePanel, TickAllAndNoneCoverEveryItemAndTheJobGetsTheTickedOnesInListOrder) {
    StartWith(DefaultMarketplace());
    RunToEnd(FForm->ActionGetDataAllShopGenre);
    const int count = FForm->CheckListBoxGenre->count();
    // Rows 0, 1 and 2 are addressed directly below, and item() returns null for a row that does
    // not exist.
    ASSERT_GE(count, 3);
    // Setting this flag alone drops Qt::ItemIsEnabled. Tick-all must still include the row, so the
    // count below is the full count.
    FForm->CheckListBoxGenre->item(1)->setFlags(Qt::ItemIsUserCheckable);  // a disabled item

    FForm->ActionAllShopGenreSelectAll->trigger();
    const auto all = FForm->CheckedGenres();
    ASSERT_EQ(static_cast<int>(all.size()), count);
    // List rows and Genres() run in parallel: the same index has to mean the same genre in both,
    // or a tick would hand over the wrong one.
    for (int index = 0; index < count; ++index) {
        EXPECT_EQ(all[index].GenreName, FForm->CheckListBoxGenre->item(index)->text());
        EXPECT_EQ(all[index], FForm->Genres()[index]);
    }

    FForm->ActionAllShopGenreSelectNon->trigger();
    EXPECT_TRUE(FForm->CheckedGenres().empty());

    // Row 2 is ticked before row 0, so a result kept in ticking order would fail the checks on
    // some[0] and some[1].
    FForm->CheckListBoxGenre->item(2)->setCheckState(Qt::Checked);
    FForm->CheckListBoxGenre->item(0)->setCheckState(Qt::Checked);
    const auto some = FForm->CheckedGenres();
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].Id, FForm->Genres()[0].Id);
    EXPECT_EQ(some[1].Id, FForm->Genres()[2].Id);
}
