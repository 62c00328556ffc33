#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Reader of a version block: the program's own, built into the executable at build time
// (version_block.cpp.in), or one given as bytes. The block is a sequence of
// "<sub-block path>\0<value>\0" pairs, with paths such as "\VarFileInfo\Translation" and
// "\StringFileInfo\041104B0\FileVersion".
class TkAppInfo {
  public:
    enum TInfoIndex {
        Comments = 0,
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        LegalTradeMarks,
        OriginalFilename,
        PrivateBuild,
        ProductName,
        ProductVersion,
    };

    // The running program's block. Throws std::runtime_error "バージョン情報を取得できません"
    // when the executable carries none.
    TkAppInfo();
    // Any block; empty or unreadable data throws the same error.
    explicit TkAppInfo(const QByteArray& VersionData);

    // The value of the key with that index (0 to 10), or empty text when the block lacks it.
    QString GetInfo(int Index) const;

    // Language in the low 16 bits, code page in the high 16 bits.
    std::uint32_t Translation() const { return FTranslation; }

    // The block linked into this executable, empty when there is none.
    static QByteArray ProgramVersionBlock();

  private:
    bool QueryValue(const QString& SubBlock, QString& Value) const;

    std::uint32_t FTranslation = 0;
    QByteArray FVersionData;
};
