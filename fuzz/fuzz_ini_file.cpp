// The settings-file reader on arbitrary files, and one write into what it read.
#include "settings/comma_text.h"
#include "settings/ini_file.h"
#include "fuzz_input.h"

namespace {
const QString Section = QStringLiteral("Vantrel");
const QString Key = QStringLiteral("CheckList");
const QString OtherSection = QStringLiteral("Settings");
const QString OtherKey = QStringLiteral("MarketplaceRootUrl");
const QString Value = QStringLiteral("abc,\"x y\",");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QByteArray bytes = TFuzzInput(Data, Size).RestAsBytes();
    TIniFile ini;
    ini.LoadFromBytes(bytes);
    // A file that is only read is written back byte for byte.
    FUZZ_CHECK(ini.ToBytes() == bytes);
    (void)TCommaText::FromText(ini.ReadString(Section, Key, QString()));

    const QString other = ini.ReadString(OtherSection, OtherKey, QStringLiteral("<none>"));
    ini.WriteString(Section, Key, Value);
    FUZZ_CHECK(ini.ReadString(Section, Key, QString()) == Value);
    FUZZ_CHECK(ini.ReadString(OtherSection, OtherKey, QStringLiteral("<none>")) == other);

    // What was written survives a save and a load.
    TIniFile reloaded;
    reloaded.LoadFromBytes(ini.ToBytes());
    FUZZ_CHECK(reloaded.ReadString(Section, Key, QString()) == Value);
    FUZZ_CHECK(reloaded.ReadString(OtherSection, OtherKey, QStringLiteral("<none>")) == other);
    return 0;
}
