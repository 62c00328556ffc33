#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "model/export_format.h"

struct TAppOptions;
class TIniFile;

// A value of the settings file that the program cannot use; the message names the key,
// the value, what it may be and the file.
class EConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The per-user settings file: the check list ("CheckList" in section "Vantrel") and,
// optionally, in section "Settings", the marketplace roots ("MarketplaceRootUrl" and
// "MarketplaceImageRootUrl"), the CSV encoding ("CsvEncoding"), the CSV's formula guard
// ("CsvFormulaGuard"), the file type the desktop's save dialog offers first ("SaveFileType"),
// the about box's link ("ProductPageUrl") and the longest wait before a page is asked again
// ("MaxWaitSeconds"). Short-lived: read on construction, written back by Save and
// SaveExportChoice.
class TConfig {
  public:
    // Shows a warning to the user; the front end supplies it (a message box, or a line on
    // standard error, which is also what happens when nobody has set one).
    using TWarningHandler = std::function<void(const QString& Message)>;
    static void SetWarningHandler(TWarningHandler Handler);

    // Reads the settings file at its usual place.
    TConfig();
    // Reads the given settings file instead (an empty name means the usual place).
    explicit TConfig(const QString& FileName);
    virtual ~TConfig();

    // Writes CheckList into the file, keeping everything else the file holds. When the
    // folder cannot be created, warns and writes nothing. Throws EIniFileError when the
    // file cannot be read or written.
    void Save();
    QString GetSettingsFileName() const;
    // <application-data folder>/Kirune.co.ltd/Vantrel/Vantrel.ini
    static QString DefaultSettingsFileName();

    // Copies the roots the file names, if any, into the options.
    void ApplyMarketplaceRoots(TAppOptions& Options) const;
    // Copies the product page address the file names, if any, into the options.
    void ApplyProductPageUrl(TAppOptions& Options) const;
    // Copies the longest wait the file names, if any, into the options. Throws EConfigError
    // for a value that is not a whole number of seconds from 1 to 86400.
    void ApplyMaxWait(TAppOptions& Options) const;
    // Copies the pauses the file names ("PauseMs", "RetryWaitMs"), if any, into the options.
    // Throws EConfigError for a value that is not a whole number of milliseconds, 0 or more.
    void ApplyPauses(TAppOptions& Options) const;
    // Writes the values of the settings dialog (the two roots, the pauses, the longest wait,
    // the CSV encoding and formula guard)
    // into section "Settings", keeping everything else the file holds. An empty value
    // leaves a key the file does not have yet unwritten. Fails as Save does.
    void SaveSettings();

    // The CSV format "CsvEncoding" names: CsvAnsi for "cp932" or no value, CsvUtf8 for
    // "utf-8". Throws EConfigError for any other value.
    TExportFormat CsvFormat() const;
    // How the exports write their cells: the CSV's formula guard is on unless
    // "CsvFormulaGuard" is "0", "false", "no" or "off" (for a CSV read by a program rather
    // than opened in a spreadsheet). Throws EConfigError for a value that is no yes or no.
    TExportSettings ExportSettings() const;
    // The format of the last save in the desktop program: the workbook when "SaveFileType"
    // is "xlsx", else CsvFormat() (which may throw).
    TExportFormat SaveDialogFormat() const;
    // Remembers the format chosen in the save dialog: "SaveFileType", and for a CSV format
    // "CsvEncoding" too, keeping everything else the file holds. Fails as Save does.
    void SaveExportChoice(TExportFormat Format);

    QStringList CheckList;
    // Empty when the file does not name them.
    QString MarketplaceRootUrl;
    QString MarketplaceImageRootUrl;
    // As the file holds them; empty when it does not name them.
    QString CsvEncoding;
    QString CsvFormulaGuard;
    QString SaveFileType;
    QString PauseMs;
    QString RetryWaitMs;
    QString ProductPageUrl;
    QString MaxWaitSeconds;

  private:
    void Load();
    // Creates the folder and writes the given values over what the file holds now.
    void Write(const std::function<void(TIniFile& Ini)>& Change);

    QString FFileName;
};
