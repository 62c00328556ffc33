// How the engine's failures are told: the kind a caller acts on, and the engine's own text.
#include <gtest/gtest.h>
#include <ibase.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <vector>

#include "database/database_error.h"
#include "database/firebird_client.h"

namespace {

// The engine's status vector as a failed write leaves it when something fails after it: the
// write with the system's cause, then a second write error whose system error is 0.
std::vector<intptr_t> WriteFailure(int FirstCause, bool Then) {
    static const char* const Operation = "write";
    static const char* const File = "/data/shops.vcol";
    std::vector<intptr_t> vector{isc_arg_gds,    isc_io_error,     isc_arg_string,
                                 intptr_t(Operation), isc_arg_string, intptr_t(File),
                                 isc_arg_gds,    isc_io_write_err, isc_arg_unix,
                                 FirstCause};
    if (Then) {
        vector.insert(vector.end(), {isc_arg_gds, isc_io_error, isc_arg_string, intptr_t(Operation),
                                     isc_arg_string, intptr_t(File), isc_arg_gds,
                                     isc_io_write_err, isc_arg_unix, 0});
    }
    vector.push_back(isc_arg_end);
    return vector;
}

EStorageError Thrown(const std::vector<intptr_t>& Vector) {
    Firebird::IStatus* status = FirebirdClient::Master()->getStatus();
    status->setErrors2(unsigned(Vector.size()), Vector.data());
    const Firebird::FbException error(status);
    status->dispose();
    try {
        FirebirdClient::Throw(error);
    } catch (const EStorageError& storage) {
        return storage;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not a storage failure: " << other.what();
    }
    return EStorageError("");
}

TEST(EngineFailure, AStorageFailureIsToldByItsFirstErrorAndItsCause) {
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString success = QString::fromLocal8Bit(std::strerror(0));
    for (const bool then : {false, true}) {
        const EStorageError error = Thrown(WriteFailure(ENOSPC, then));
        const QString text = QString::fromUtf8(error.what());
        EXPECT_EQ(error.SystemError(), ENOSPC);
        EXPECT_TRUE(text.contains("/data/shops.vcol") && text.contains(noSpace)) << error.what();
        EXPECT_FALSE(text.contains(success)) << error.what();
        EXPECT_EQ(text.count("/data/shops.vcol"), 1) << error.what();
    }
}

}  // namespace
