#pragma once

// Internal to the database layer: the one place that talks to the Firebird client library.

#include <firebird/Interface.h>

#include <QString>
#include <string>

namespace FirebirdClient {

// The client's master interface. The first call prepares the process environment for the
// embedded engine (see the .cpp) before the library reads it.
Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// A status object for one call sequence; disposed with the wrapper.
class TStatus {
  public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &FWrapper; }

  private:
    Firebird::ThrowStatusWrapper FWrapper;
};

// The engine's own text for a failed call, lines joined with "\n".
std::string FormatStatus(const Firebird::FbException& Error);

// Runs Body and turns an engine failure into EDatabaseError carrying the engine's text.
template <typename TBody>
auto Call(TBody&& Body) -> decltype(Body());

[[noreturn]] void Throw(const Firebird::FbException& Error);
[[noreturn]] void Throw(const QString& Message);

template <typename TBody>
auto Call(TBody&& Body) -> decltype(Body()) {
    try {
        return Body();
    } catch (const Firebird::FbException& Error) {
        Throw(Error);
    }
}

// The lock folder used when FIREBIRD_LOCK is not set: a folder of this user only.
QString DefaultLockFolder();

}  // namespace FirebirdClient
