#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct TAppOptions;

// The per-user settings file: the check list ("CheckList" in section "Vantrel") and,
// optionally, the marketplace roots ("MarketplaceRootUrl" and "MarketplaceImageRootUrl" in
// section "Settings"). Short-lived: read on construction, written back by Save.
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

    QStringList CheckList;
    // Empty when the file does not name them.
    QString MarketplaceRootUrl;
    QString MarketplaceImageRootUrl;

private:
    void Load();

    QString FFileName;
};
