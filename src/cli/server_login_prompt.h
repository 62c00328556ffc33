#pragma once

#include <QString>
#include <stdexcept>

#include "database/server_login.h"

// The login for a collection on a server: the engine's ISC_USER and ISC_PASSWORD where set,
// the rest asked for on the terminal, the password without echo. Never from the command line,
// where every user of the machine could read it in the process list. Throws
// std::runtime_error when something is missing and there is no terminal to ask on, and
// ELoginCancelled when an ending signal comes while it asks.
TServerLogin AskServerLogin(const QString& Address);

// An ending signal (Ctrl+C, SIGTERM, SIGHUP) came while a login was asked for: the terminal is
// as it was, nothing has been made, and the program ends with the signal's exit status.
class ELoginCancelled : public std::runtime_error {
  public:
    explicit ELoginCancelled(int Signal)
        : std::runtime_error("cancelled at the login prompt"), FSignal(Signal) {}
    int Signal() const { return FSignal; }

  private:
    int FSignal;
};
