#include "settings/config.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "settings/comma_text.h"
#include "settings/ini_file.h"
#include "utility/app_options.h"
#include "utility/shell.h"

namespace {

const QString SectionVantrel = QStringLiteral("Vantrel");
const QString KeyCheckList = QStringLiteral("CheckList");
const QString SectionSettings = QStringLiteral("Settings");
const QString KeyRootUrl = QStringLiteral("MarketplaceRootUrl");
const QString KeyImageRootUrl = QStringLiteral("MarketplaceImageRootUrl");

TConfig::TWarningHandler& WarningHandler() {
    static TConfig::TWarningHandler handler;
    return handler;
}

void ShowWarning(const QString& Message) {
    if (WarningHandler()) {
        WarningHandler()(Message);
    } else {
        std::fprintf(stderr, "%s\n", Message.toUtf8().constData());
    }
}

// Every marketplace address is built by appending to a root, so it must end in "/".
QString AsRoot(const QString& Url) {
    if (Url.isEmpty() || Url.endsWith(u'/')) return Url;
    return Url + u'/';
}

}  // namespace

void TConfig::SetWarningHandler(TWarningHandler Handler) { WarningHandler() = std::move(Handler); }

TConfig::TConfig() : TConfig(QString()) {}

TConfig::TConfig(const QString& FileName)
    : FFileName(FileName.isEmpty() ? DefaultSettingsFileName() : FileName) {
    Load();
}

TConfig::~TConfig() = default;

QString TConfig::DefaultSettingsFileName() {
    return QDir(TShell::GetSpecialFolderLocation(CSIDL_APPDATA))
        .filePath(QStringLiteral("Kirune.co.ltd/Vantrel/Vantrel.ini"));
}

QString TConfig::GetSettingsFileName() const { return FFileName; }

void TConfig::Load() {
    if (!QFileInfo::exists(FFileName)) return;
    TIniFile ini;
    ini.LoadFromFile(FFileName);
    CheckList = TCommaText::FromText(ini.ReadString(SectionVantrel, KeyCheckList, QString()));
    MarketplaceRootUrl = AsRoot(ini.ReadString(SectionSettings, KeyRootUrl, QString()));
    MarketplaceImageRootUrl = AsRoot(ini.ReadString(SectionSettings, KeyImageRootUrl, QString()));
}

void TConfig::Save() {
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        ShowWarning(QStringLiteral("設定ファイルを保存するためのフォルダの作成に失敗しました。"));
        return;
    }
    // Read again now: the file may have changed since this object loaded it.
    TIniFile ini;
    ini.LoadFromFile(FFileName);
    ini.WriteString(SectionVantrel, KeyCheckList, TCommaText::ToText(CheckList));
    ini.SaveToFile(FFileName);
}

void TConfig::ApplyMarketplaceRoots(TAppOptions& Options) const {
    if (!MarketplaceRootUrl.isEmpty()) Options.MarketplaceRootUrl = MarketplaceRootUrl;
    if (!MarketplaceImageRootUrl.isEmpty()) {
        Options.MarketplaceImageRootUrl = MarketplaceImageRootUrl;
    }
}
