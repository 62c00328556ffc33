#include "database/engine_icu_lookup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <string>
#include <utility>

namespace {

// The engine's look-ups of ICU libraries by name keep their outcome: the ICU the program
// runs with is found (the very library already loaded), a version that is not installed
// fails with the loader's error text, and other names load as before.
TEST(EngineIcuLookup, IcuNamesStillFindTheInstalledLibraryAndOnlyIt) {
    FirebirdClient::PrepareEngineIcuLookup();
    const std::string Major = std::to_string(U_ICU_VERSION_MAJOR_NUM);
    const std::pair<std::string, std::string> Libraries[] = {
        {"libicuuc.so." + Major, "u_getVersion_" + Major},
        {"libicui18n.so." + Major, "ucol_open_" + Major},
    };
    for (const auto& [Name, Symbol] : Libraries) {
        void* Handle = dlopen(Name.c_str(), RTLD_LAZY);
        ASSERT_NE(Handle, nullptr) << Name << ": " << dlerror();
        EXPECT_NE(dlsym(Handle, Symbol.c_str()), nullptr) << Name;
        dlclose(Handle);
    }
    for (const char* Missing : {"libicuuc.so.3", "libicui18n.so.7_9", "libicuuc.so.999"}) {
        dlerror();
        EXPECT_EQ(dlopen(Missing, RTLD_LAZY), nullptr) << Missing;
        EXPECT_NE(dlerror(), nullptr) << Missing;
    }
    void* Math = dlopen("libm.so.6", RTLD_LAZY);
    EXPECT_NE(Math, nullptr);
    if (Math) dlclose(Math);
}

}  // namespace
