/*
 * Checks where the application data folder is looked up, under controlled environment variables.
 * Each table row is applied by two scoped overrides, which put the old values back before the next
 * row.
 */
#include "utility/shell.h"

#include <gtest/gtest.h>

#include <optional>

#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace {

class TEnvironmentOverride {
  public:
    TEnvironmentOverride(const char* Name, std::optional<QByteArray> Value) : FName(Name) {
        if (qEnvironmentVariableIsSet(Name)) FOld = qgetenv(Name);
        if (Value)
            qputenv(Name, *Value);
        else
            qunsetenv(Name);
    }
    ~TEnvironmentOverride() {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }

  private:
    const char* FName;
    // Empty when the variable was not set before, which differs from set but empty; the destructor
    // then unsets it again.
    std::optional<QByteArray> FOld;
};

struct TFolderCase {
    std::optional<QByteArray> XdgConfigHome;
    std::optional<QByteArray> Home;
    QString Expected;
};

TEST(Shell, ApplicationDataFolder) {
    // An absolute XDG_CONFIG_HOME wins and loses its trailing slash. Unset, empty or relative, it
    // gives way to HOME plus /.config, so /home/u/ leads to /home/u/.config.
    const TFolderCase cases[] = {
        {QByteArray("/x/config/"), QByteArray("/home/u"), u"/x/config"_s},
        {QByteArray("/x/config"), QByteArray("/home/u"), u"/x/config"_s},
        {std::nullopt, QByteArray("/home/u/"), u"/home/u/.config"_s},
        {QByteArray(""), QByteArray("/home/u"), u"/home/u/.config"_s},
        {QByteArray("relative/config"), QByteArray("/home/u"), u"/home/u/.config"_s},
    };
    for (const auto& c : cases) {
        TEnvironmentOverride xdg("XDG_CONFIG_HOME", c.XdgConfigHome);
        TEnvironmentOverride home("HOME", c.Home);
        EXPECT_EQ(TShell::GetSpecialFolderLocation(CSIDL_APPDATA), c.Expected)
            << c.XdgConfigHome.value_or("(unset)").toStdString();
    }
}

TEST(Shell, OtherFoldersAreEmpty) {
    EXPECT_EQ(TShell::GetSpecialFolderLocation(0x0005), QString());  // the documents folder
}

}  // namespace
