#include "database/server_login.h"

#include <mutex>

namespace {

std::mutex Guard;
std::optional<TServerLogin> Current;

}  // namespace

void SetServerLogin(const TServerLogin& Login) {
    const std::lock_guard<std::mutex> Lock(Guard);
    Current = Login;
}

std::optional<TServerLogin> ServerLogin() {
    const std::lock_guard<std::mutex> Lock(Guard);
    return Current;
}

TServerLogin ServerLoginFromEnvironment() {
    static const TServerLogin Taken = [] {
        TServerLogin login{qEnvironmentVariable("ISC_USER"), qEnvironmentVariable("ISC_PASSWORD")};
        // Kept in memory from here on: a program this one starts (a browser) gets no password.
        qunsetenv("ISC_PASSWORD");
        return login;
    }();
    return Taken;
}
