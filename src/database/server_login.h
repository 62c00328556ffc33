#pragma once

#include <QString>
#include <optional>

// The user name and password for databases on a server. The program gives them once (from the
// engine's ISC_USER and ISC_PASSWORD, a prompt or a login dialog) and every attachment to a
// server uses them. The password lives in memory only: it is never logged, shown or stored.
struct TServerLogin {
    QString User;
    QString Password;
};

void SetServerLogin(const TServerLogin& Login);
std::optional<TServerLogin> ServerLogin();

// What the environment gives: the user from ISC_USER, the password from ISC_PASSWORD; either
// may be empty. Read at the first call, which takes ISC_PASSWORD out of the environment, so that
// no program started afterwards inherits it: call it early, before any other thread starts.
TServerLogin ServerLoginFromEnvironment();
