/*
 * Runs a table of database addresses through the parser and checks whether each is taken for a
 * server or a local file, and which host is found.
 */
#include "database/database_address.h"

#include <gtest/gtest.h>

namespace {

// Host is empty for a local file.
struct TAddressCase {
    const char* Text;
    bool OnServer;
    const char* Host;
};

class DatabaseAddress : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(DatabaseAddress, TellsAServerFromALocalFile) {
    const TAddressCase& item = GetParam();
    const TDatabaseAddress address = ParseDatabaseAddress(QString::fromUtf8(item.Text));
    EXPECT_EQ(address.OnServer, item.OnServer) << item.Text;
    EXPECT_EQ(address.Host, QString::fromUtf8(item.Host)) << item.Text;
    // The address text must come back unchanged, whatever was recognised in it.
    EXPECT_EQ(address.Text, QString::fromUtf8(item.Text));
}

// A host ends at the first colon or at the slash before a port or service name; brackets keep the
// colons of an IPv6 address together and remain part of the host. A leading "/" or "./" makes a
// later colon part of a file name, and the single letter in "c:/data" is a drive, not a host. URL
// schemes match in either case.
INSTANTIATE_TEST_SUITE_P(
    Forms, DatabaseAddress,
    ::testing::Values(TAddressCase{"dbhost:/srv/team.vcol", true, "dbhost"},
                      TAddressCase{"127.0.0.1/3050:/srv/team.vcol", true, "127.0.0.1"},
                      TAddressCase{"db-1.example.lan/gds_db:/srv/a b.vcol", true,
                                   "db-1.example.lan"},
                      TAddressCase{"[::1]/3051:/srv/team.vcol", true, "[::1]"},
                      TAddressCase{"dbhost:team", true, "dbhost"},
                      TAddressCase{"inet://dbhost:3051//srv/team.vcol", true, "dbhost"},
                      TAddressCase{"INET4://10.0.0.2/srv/team.vcol", true, "10.0.0.2"},
                      TAddressCase{"/home/user/shops.vcol", false, ""},
                      TAddressCase{"shops.vcol", false, ""},
                      TAddressCase{"./a:b.vcol", false, ""},
                      TAddressCase{"./sub/dir:x.vcol", false, ""},
                      TAddressCase{"c:/data/shops.vcol", false, ""},
                      TAddressCase{"/tmp/x:/y.vcol", false, ""},
                      TAddressCase{"", false, ""}));

}  // namespace
