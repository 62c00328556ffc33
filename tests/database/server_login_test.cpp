#include "database/server_login.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// A program started by this one (a browser opened from the window) must not inherit the
// server's password from the environment the program was started with.
TEST(ServerLogin, TheEnvironmentsPasswordIsKeptInMemoryAndNoLaterChildInheritsIt) {
    qputenv("ISC_USER", "COLLECTOR");
    qputenv("ISC_PASSWORD", "from-the-environment");
    const TServerLogin login = ServerLoginFromEnvironment();
    EXPECT_EQ(login.User, QStringLiteral("COLLECTOR"));
    EXPECT_EQ(login.Password, QStringLiteral("from-the-environment"));
    EXPECT_EQ(ServerLoginFromEnvironment().Password, QStringLiteral("from-the-environment"));

    QProcess child;
    child.start(QStringLiteral("env"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QByteArray environment = child.readAllStandardOutput();
    EXPECT_TRUE(environment.contains("ISC_USER=COLLECTOR")) << environment.toStdString();
    EXPECT_FALSE(environment.contains("ISC_PASSWORD")) << environment.toStdString();
    EXPECT_FALSE(environment.contains("from-the-environment")) << environment.toStdString();
}

}  // namespace
