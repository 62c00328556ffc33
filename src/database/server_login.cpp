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
    return {qEnvironmentVariable("ISC_USER"), qEnvironmentVariable("ISC_PASSWORD")};
}
