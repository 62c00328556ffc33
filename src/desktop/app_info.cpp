#include "desktop/app_info.h"

#include <QList>
#include <array>
#include <cstddef>
#include <stdexcept>

// Defined by the generated version-block source that the executable links; weak, so a
// program built without one reads as "no version information" rather than failing to link.
extern "C" {
extern const char VantrelVersionBlock[] __attribute__((weak));
extern const std::size_t VantrelVersionBlockSize __attribute__((weak));
}

namespace {

const char* const MissingVersionInfo = "バージョン情報を取得できません";

constexpr std::array<const char*, 11> InfoKeys = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTradeMarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",
};

}  // namespace

QByteArray TkAppInfo::ProgramVersionBlock() {
    if (&VantrelVersionBlockSize == nullptr || VantrelVersionBlock == nullptr) return {};
    return QByteArray(VantrelVersionBlock, static_cast<qsizetype>(VantrelVersionBlockSize));
}

TkAppInfo::TkAppInfo() : TkAppInfo(ProgramVersionBlock()) {}

TkAppInfo::TkAppInfo(const QByteArray& VersionData) : FVersionData(VersionData) {
    if (FVersionData.isEmpty()) throw std::runtime_error(MissingVersionInfo);
    QString translation;
    // The block is expected to carry a translation table; without one it cannot be read.
    if (!QueryValue(QStringLiteral("\\VarFileInfo\\Translation"), translation)) {
        throw std::runtime_error(MissingVersionInfo);
    }
    bool ok = false;
    FTranslation = translation.toUInt(&ok, 16);
    if (!ok) throw std::runtime_error(MissingVersionInfo);
}

QString TkAppInfo::GetInfo(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(InfoKeys.size())) return {};
    const QString language = QStringLiteral("%1%2")
                                 .arg(FTranslation & 0xFFFF, 4, 16, QLatin1Char('0'))
                                 .arg(FTranslation >> 16, 4, 16, QLatin1Char('0'))
                                 .toUpper();
    const QString subBlock =
        QStringLiteral("\\StringFileInfo\\%1\\%2").arg(language, QLatin1String(InfoKeys[Index]));
    QString value;
    return QueryValue(subBlock, value) ? value : QString();
}

bool TkAppInfo::QueryValue(const QString& SubBlock, QString& Value) const {
    const QList<QByteArray> parts = FVersionData.split('\0');
    // split() leaves one empty part after the final terminator; pairs are (path, value).
    for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
        if (QString::fromUtf8(parts[index]) == SubBlock) {
            Value = QString::fromUtf8(parts[index + 1]);
            return true;
        }
    }
    return false;
}
