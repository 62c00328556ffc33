/*
 * Checks in-process how command-line arguments become a TCliOptions and which combinations suit a
 * kept collection. ParseCliOptions turns a list of arguments into the options;
 * CheckKeptCollectionOptions then takes that result and judges how they fit together. Bad usage
 * shows as an EUsageError.
 */
#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "cli/kept_collection.h"

TEST(CliOptions, ReadsEveryOptionInBothSpellings) {
    // Both "--name value" and "--name=value" appear here, and a repeated --genre adds to the list
    // in the order given.
    const TCliOptions o = ParseCliOptions(
        {"--root", "http://h/", "--image-root=http://i", "--settings", "s.ini", "--list-genres",
         "--genre", "A", "--genre=B C", "--all-genres", "--csv", "out.csv", "--pause-ms", "0",
         "--retry-wait-ms=5", "--quiet", "--csv-encoding", "UTF-8", "--xlsx=out.xlsx"});
    EXPECT_EQ(o.RootUrl, QString("http://h/"));
    EXPECT_EQ(o.ImageRootUrl, QString("http://i/"));  // a missing final "/" is added
    EXPECT_EQ(o.SettingsFile, QString("s.ini"));
    EXPECT_TRUE(o.ListGenres);
    EXPECT_EQ(o.Genres, QStringList({"A", "B C"}));
    EXPECT_TRUE(o.AllGenres);
    EXPECT_EQ(o.CsvFile, QString("out.csv"));
    EXPECT_TRUE(o.CsvFormat == TExportFormat::CsvUtf8);
    EXPECT_EQ(o.XlsxFile, QString("out.xlsx"));
    EXPECT_TRUE(ParseCliOptions({"--csv-encoding=cp932"}).CsvFormat == TExportFormat::CsvAnsi);
    EXPECT_EQ(o.PauseMs, 0);
    EXPECT_EQ(o.RetryWaitMs, 5);
    EXPECT_EQ(ParseCliOptions({"--max-wait", "90"}).MaxWaitMs, 90 * 1000);  // given in seconds
    EXPECT_TRUE(o.Quiet);
}

TEST(CliOptions, DefaultsLeaveTheSettingsInCharge) {
    const TCliOptions o = ParseCliOptions({});
    // The text options and CsvFormat are tested as present or absent, not for a value, so that one
    // left out can fall back on the settings.
    EXPECT_FALSE(o.RootUrl || o.ImageRootUrl || o.SettingsFile || o.CsvFile || o.PauseMs ||
                 o.RetryWaitMs || o.CsvFormat || o.XlsxFile || o.MaxWaitMs);
    EXPECT_FALSE(o.ListGenres || o.AllGenres || o.Quiet || o.Help || o.Version);
}

TEST(CliOptions, RefusesBadUsage) {
    const QList<QStringList> bad = {
        {"--bogus"},        {"--csv"},  {"--pause-ms", "soon"},          {"--pause-ms", "-1"},
        {"--quiet=yes"},    {"genre"},  {"--csv-encoding", "shift_jis"}, {"--csv-encoding", "utf8"},
        {"--csv-encoding"}, {"--xlsx"},
    };
    for (const auto& arguments : bad) {
        EXPECT_THROW(ParseCliOptions(arguments), EUsageError) << arguments.join(' ').toStdString();
    }
    // Only whole seconds within a range pass: zero, a fraction, a unit suffix and 100000 are
    // refused, while 90 is accepted above.
    for (const char* seconds : {"0", "1.5", "100000", "5m"}) {
        EXPECT_THROW(ParseCliOptions({"--max-wait", seconds}), EUsageError) << seconds;
    }
}

TEST(CliOptions, KeptCollectionRules) {
    EXPECT_NO_THROW(CheckKeptCollectionOptions(
        ParseCliOptions({"--database", "f", "--update", "--all-genres", "--csv-new", "n.csv"})));
    EXPECT_NO_THROW(CheckKeptCollectionOptions(ParseCliOptions({"--database", "f", "--resume"})));
    EXPECT_NO_THROW(CheckKeptCollectionOptions(ParseCliOptions({"--database", "f", "--csv", "o"})));
    // The first two lack --database, the third updates without choosing genres, the next three add
    // a choice or an update to --resume, and the last asks for --csv-new without --update.
    const QList<QStringList> bad = {
        {"--resume"},
        {"--update", "--all-genres"},
        {"--database", "f", "--update"},
        {"--database", "f", "--resume", "--genre", "A"},
        {"--database", "f", "--resume", "--all-genres"},
        {"--database", "f", "--resume", "--update", "--all-genres"},
        {"--database", "f", "--all-genres", "--csv-new", "n.csv"},
    };
    for (const auto& arguments : bad) {
        EXPECT_THROW(CheckKeptCollectionOptions(ParseCliOptions(arguments)), EUsageError)
            << arguments.join(' ').toStdString();
    }
}
