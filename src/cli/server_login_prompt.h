#pragma once

#include <QString>

#include "database/server_login.h"

// The login for a collection on a server: the engine's ISC_USER and ISC_PASSWORD where set,
// the rest asked for on the terminal, the password without echo. Never from the command line,
// where every user of the machine could read it in the process list. Throws
// std::runtime_error when something is missing and there is no terminal to ask on.
TServerLogin AskServerLogin(const QString& Address);
