#include "database/engine_icu_lookup.h"

#include <dlfcn.h>
#include <unicode/uversion.h>

#include <cstring>
#include <string>

// The embedded engine does not know which ICU is installed: at start it asks the dynamic
// loader for some eighty version numbers, each under several spellings, one after the
// other. Every failed look-up walks the whole library search path and maps and unmaps the
// loader's cache, and the unmaps stall the process (about 0.3 s of every start, most of it
// in the kernel). The program is linked to one ICU already, which is the one the engine
// finds in the end; so an ICU library name is looked up in that library's folder only: the
// installed version is found at once and every other fails at its first look.
//
// This works by defining dlopen in the program, which the engine's calls reach first. Every
// other name goes to the loader unchanged.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VANTREL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_SANITIZED 1
#endif

#ifdef VANTREL_SANITIZED

void FirebirdClient::PrepareEngineIcuLookup() {}

#else

namespace {

using TDlopen = void* (*)(const char*, int);

struct TLookup {
    TDlopen RealDlopen = nullptr;
    std::string IcuFolder;  // with a trailing "/"; empty: look-ups go through unchanged
};

// Made on first use, whichever thread and whichever dlopen comes first, before or after
// the program's own static objects exist.
const TLookup& Lookup() {
    static const TLookup Instance = [] {
        TLookup Result;
        Result.RealDlopen = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
        Dl_info Info{};
        if (dladdr(reinterpret_cast<void*>(&u_getVersion), &Info) != 0 &&
            Info.dli_fname != nullptr) {
            const std::string Library = Info.dli_fname;
            const std::size_t Slash = Library.rfind('/');
            if (Slash != std::string::npos) Result.IcuFolder = Library.substr(0, Slash + 1);
        }
        return Result;
    }();
    return Instance;
}

bool IsIcuLibraryName(const char* File) {
    return std::strchr(File, '/') == nullptr && std::strncmp(File, "libicu", 6) == 0 &&
           std::strstr(File, ".so") != nullptr;
}

}  // namespace

namespace FirebirdClient {

void PrepareEngineIcuLookup() { Lookup(); }

}  // namespace FirebirdClient

extern "C" void* dlopen(const char* File, int Mode) {
    const TLookup& Found = Lookup();
    if (File != nullptr && !Found.IcuFolder.empty() && IsIcuLibraryName(File))
        return Found.RealDlopen((Found.IcuFolder + File).c_str(), Mode);
    return Found.RealDlopen(File, Mode);
}

#endif  // VANTREL_SANITIZED
