/*
 * Loads the settings file into public text fields, turns those texts into typed options and
 * formats on request, and writes chosen keys back. Loading checks no values: a bad one stays as
 * text until CsvFormat, ExportSettings or an Apply method needs it and throws EConfigError. All
 * writing goes through Write, which reads the file again, lets a callback set its keys and saves
 * the result. The objects share one warning handler, which is used when the folder cannot be
 * created.
 */
#include "settings/config.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <utility>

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
const QString KeyCsvEncoding = QStringLiteral("CsvEncoding");
const QString KeyCsvFormulaGuard = QStringLiteral("CsvFormulaGuard");
const QString KeySaveFileType = QStringLiteral("SaveFileType");
const QString FileTypeCsv = QStringLiteral("csv");
const QString FileTypeWorkbook = QStringLiteral("xlsx");
const QString KeyProductPageUrl = QStringLiteral("ProductPageUrl");
const QString KeyMaxWaitSeconds = QStringLiteral("MaxWaitSeconds");
const QString KeyPauseMs = QStringLiteral("PauseMs");
const QString KeyRetryWaitMs = QStringLiteral("RetryWaitMs");

// A static inside the function is built on first use, so the handler can be set during start-up
// without depending on the order in which globals are initialised.
TConfig::TWarningHandler& WarningHandler() {
    static TConfig::TWarningHandler handler;
    return handler;
}

void ShowWarning(const QString& Message) {
    // An empty std::function counts as not set; calling it would throw std::bad_function_call.
    if (WarningHandler()) {
        WarningHandler()(Message);
    } else {
        std::fprintf(stderr, "%s\n", Message.toUtf8().constData());
    }
}

// Every marketplace address is built by appending to a root, so it must end in "/".
QString AsRoot(const QString& Url) {
    // Empty stays empty, as ApplyMarketplaceRoots takes that to mean that the file names no root;
    // adding the slash would turn it into the address "/".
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
    // With no file the fields keep their empty values, which the methods below read as "not set".
    if (!QFileInfo::exists(FFileName)) return;
    TIniFile ini;
    ini.LoadFromFile(FFileName);
    CheckList = TCommaText::FromText(ini.ReadString(SectionVantrel, KeyCheckList, QString()));
    MarketplaceRootUrl = AsRoot(ini.ReadString(SectionSettings, KeyRootUrl, QString()));
    MarketplaceImageRootUrl = AsRoot(ini.ReadString(SectionSettings, KeyImageRootUrl, QString()));
    CsvEncoding = ini.ReadString(SectionSettings, KeyCsvEncoding, QString());
    CsvFormulaGuard = ini.ReadString(SectionSettings, KeyCsvFormulaGuard, QString());
    SaveFileType = ini.ReadString(SectionSettings, KeySaveFileType, QString());
    // ReadString strips only characters up to U+0020; trimmed also drops others such as the
    // full-width space, so a value of nothing else counts as empty.
    ProductPageUrl = ini.ReadString(SectionSettings, KeyProductPageUrl, QString()).trimmed();
    MaxWaitSeconds = ini.ReadString(SectionSettings, KeyMaxWaitSeconds, QString()).trimmed();
    PauseMs = ini.ReadString(SectionSettings, KeyPauseMs, QString()).trimmed();
    RetryWaitMs = ini.ReadString(SectionSettings, KeyRetryWaitMs, QString()).trimmed();
}

void TConfig::Save() {
    Write([this](TIniFile& Ini) {
        Ini.WriteString(SectionVantrel, KeyCheckList, TCommaText::ToText(CheckList));
    });
}

void TConfig::Write(const std::function<void(TIniFile& Ini)>& Change) {
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        ShowWarning(QStringLiteral("設定ファイルを保存するためのフォルダの作成に失敗しました。"));
        return;
    }
    // Read again now: the file may have changed since this object loaded it.
    TIniFile ini;
    ini.LoadFromFile(FFileName);
    // Change sees the fresh contents and sets only its own keys, so another key changed in the
    // file since Load survives.
    Change(ini);
    ini.SaveToFile(FFileName);
}

TExportFormat TConfig::CsvFormat() const {
    if (CsvEncoding.trimmed().isEmpty()) return TExportFormat::CsvAnsi;
    if (const auto format = CsvFormatFromEncoding(CsvEncoding)) return *format;
    throw EConfigError(QStringLiteral("設定ファイルの CsvEncoding の値「%1」は使えません。cp932 か "
                                      "utf-8 を指定してください。\n%2")
                           .arg(CsvEncoding, FFileName)
                           .toStdString());
}

TExportSettings TConfig::ExportSettings() const {
    TExportSettings settings;
    // Case and outer spaces do not matter: " No " becomes "no" and turns the guard off.
    const QString value = CsvFormulaGuard.trimmed().toLower();
    // Empty and the "on" words both leave the default of TExportSettings untouched.
    if (value.isEmpty()) return settings;
    const QStringList on{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                         QStringLiteral("on")};
    const QStringList off{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"),
                          QStringLiteral("off")};
    if (off.contains(value)) {
        settings.FormulaGuard = false;
    } else if (!on.contains(value)) {
        throw EConfigError(
            QStringLiteral("設定ファイルの CsvFormulaGuard の値「%1」は使えません。1 か "
                           "0 を指定してください。\n%2")
                .arg(CsvFormulaGuard, FFileName)
                .toStdString());
    }
    return settings;
}

TExportFormat TConfig::SaveDialogFormat() const {
    // Other values, "csv" and misspellings included, are not refused here but fall through to
    // CsvFormat.
    if (SaveFileType.trimmed().compare(FileTypeWorkbook, Qt::CaseInsensitive) == 0) {
        return TExportFormat::Workbook;
    }
    return CsvFormat();
}

void TConfig::SaveExportChoice(TExportFormat Format) {
    const bool workbook = Format == TExportFormat::Workbook;
    Write([&](TIniFile& Ini) {
        Ini.WriteString(SectionSettings, KeySaveFileType,
                        workbook ? FileTypeWorkbook : FileTypeCsv);
        // Choosing the workbook leaves the CSV encoding alone, so a later CSV export still uses
        // the earlier one.
        if (!workbook) Ini.WriteString(SectionSettings, KeyCsvEncoding, CsvEncodingName(Format));
    });
    // The fields follow only after Write returns, so an exception from it leaves them as they
    // were.
    SaveFileType = workbook ? FileTypeWorkbook : FileTypeCsv;
    if (!workbook) CsvEncoding = CsvEncodingName(Format);
}

void TConfig::ApplyMarketplaceRoots(TAppOptions& Options) const {
    if (!MarketplaceRootUrl.isEmpty()) Options.MarketplaceRootUrl = MarketplaceRootUrl;
    if (!MarketplaceImageRootUrl.isEmpty()) {
        Options.MarketplaceImageRootUrl = MarketplaceImageRootUrl;
    }
}

void TConfig::ApplyProductPageUrl(TAppOptions& Options) const {
    if (!ProductPageUrl.isEmpty()) Options.ProductPageUrl = ProductPageUrl;
}

void TConfig::ApplyMaxWait(TAppOptions& Options) const {
    if (MaxWaitSeconds.isEmpty()) return;
    const std::optional<int> milliseconds = ParseMaxWaitSeconds(MaxWaitSeconds);
    // "90" gives 90000 here; "0", "1.5" and "86401" give nothing and end in the exception, with
    // Options unchanged.
    if (!milliseconds) {
        throw EConfigError(
            QStringLiteral("設定ファイルの MaxWaitSeconds の値「%1」は使えません。1 から "
                           "86400 までの秒数を指定してください。\n%2")
                .arg(MaxWaitSeconds, FFileName)
                .toStdString());
    }
    Options.MaxWaitMs = *milliseconds;
}

void TConfig::ApplyPauses(TAppOptions& Options) const {
    // Each row ties a key and its text to the option it sets; Option is a reference, so assigning
    // through the const row still changes Options.
    const struct {
        const QString& Key;
        const QString& Value;
        int& Option;
    } pauses[] = {{KeyPauseMs, PauseMs, Options.PauseMs},
                  {KeyRetryWaitMs, RetryWaitMs, Options.RetryWaitMs}};
    for (const auto& pause : pauses) {
        // The rows are handled in turn, so PauseMs is already set when a bad RetryWaitMs throws.
        if (pause.Value.isEmpty()) continue;
        const std::optional<int> milliseconds = ParseMilliseconds(pause.Value);
        if (!milliseconds) {
            throw EConfigError(QStringLiteral("設定ファイルの %1 の値「%2」は使えません。0 以上の"
                                              "整数（ミリ秒）を指定してください。\n%3")
                                   .arg(pause.Key, pause.Value, FFileName)
                                   .toStdString());
        }
        pause.Option = *milliseconds;
    }
}

void TConfig::SaveSettings() {
    // Pairs of references to the keys and fields, all of which outlive the call to Write; no text
    // is copied.
    const std::pair<const QString&, const QString&> values[] = {
        {KeyRootUrl, MarketplaceRootUrl},   {KeyImageRootUrl, MarketplaceImageRootUrl},
        {KeyPauseMs, PauseMs},              {KeyRetryWaitMs, RetryWaitMs},
        {KeyMaxWaitSeconds, MaxWaitSeconds}, {KeyCsvEncoding, CsvEncoding},
        {KeyCsvFormulaGuard, CsvFormulaGuard},
    };
    Write([&](TIniFile& Ini) {
        for (const auto& [key, value] : values) {
            // A key already in the file is written even when the value is empty, which is how a
            // cleared field replaces the old setting.
            if (value.isEmpty() && !Ini.ValueExists(SectionSettings, key)) continue;
            Ini.WriteString(SectionSettings, key, value);
        }
    });
}
