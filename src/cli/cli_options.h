#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "model/export_format.h"

// Bad command-line usage: the program prints the message and exits with status 2.
class EUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TCliOptions {
    std::optional<QString> RootUrl;
    std::optional<QString> ImageRootUrl;
    std::optional<QString> SettingsFile;
    bool ListGenres = false;
    QStringList Genres;
    bool AllGenres = false;
    std::optional<QString> CsvFile;
    // From --csv-encoding: CsvAnsi or CsvUtf8; unset means the settings file decides.
    std::optional<TExportFormat> CsvFormat;
    std::optional<QString> XlsxFile;
    // A kept collection: its file, and whether to go on with it or update it; the files that
    // get the shops the update added.
    std::optional<QString> DatabaseFile;
    bool Resume = false;
    bool Update = false;
    // With --update: an interrupted collection is resumed first, instead of refused.
    bool ResumeFirst = false;
    std::optional<QString> CsvNewFile;
    std::optional<QString> XlsxNewFile;
    // A refresh of the kept collection (refresh_run.h): its limit of known shops to read again,
    // and whether it walks the collection's own genres (no genre option was given).
    bool Refresh = false;
    std::optional<int> RefreshLimit;
    bool RefreshOwnGenres = false;
    // The files that get the changes the run recorded, or with ChangesSince every change
    // since that day; and whether the main exports keep the gone shops.
    std::optional<QString> CsvChangesFile;
    std::optional<QString> XlsxChangesFile;
    std::optional<QDate> ChangesSince;
    bool WithGone = false;
    // A user of the server that holds the --database collection, to be let read it.
    std::optional<QString> GrantViewer;
    std::optional<int> PauseMs;
    std::optional<int> RetryWaitMs;
    std::optional<int> MaxWaitMs;  // from --max-wait, given in seconds
    bool Quiet = false;
    // Not an option: how the exports write their cells, from the settings file.
    TExportSettings Export;
    bool Help = false;
    bool Version = false;
};

// Parses the arguments after the program name. Accepts "--opt value" and "--opt=value".
// Throws EUsageError for an unknown option, a missing or malformed value.
TCliOptions ParseCliOptions(const QStringList& Arguments);

QString CliUsageText();
