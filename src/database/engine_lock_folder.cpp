#include "database/engine_lock_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char Prefix[] = "run-";
constexpr char LockSuffix[] = ".lock";

bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// The engine's files sit directly in the folder: removes them, then the folder.
void RemoveFolder(const std::string& Folder) {
    if (DIR* dir = ::opendir(Folder.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names) ::unlink((Folder + "/" + name).c_str());
    }
    ::rmdir(Folder.c_str());
}

// The folder of this process, for its end.
std::string& OwnFolder() {
    static std::string folder;
    return folder;
}

// At the normal end, after the engine's own exit handlers (registered later, run earlier).
void RemoveOwnFolder() {
    if (OwnFolder().empty()) return;
    RemoveFolder(OwnFolder());
    ::unlink((OwnFolder() + LockSuffix).c_str());
}

}  // namespace

int RemoveStaleProcessLockFolders(const QString& Base) {
    const std::string base = QFile::encodeName(Base).toStdString();
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return 0;
    std::vector<std::string> locks;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(Prefix, 0) == 0 && EndsWith(name, LockSuffix)) locks.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : locks) {
        const std::string lockPath = base + "/" + name;
        const int lock = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) continue;
        struct stat info {};
        if (::fstat(lock, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // Under the lock, the folder first: a process that is just making its own finds
            // its lock file gone and makes another.
            RemoveFolder(lockPath.substr(0, lockPath.size() - std::strlen(LockSuffix)));
            ::unlink(lockPath.c_str());
            ++removed;
        }
        ::close(lock);
    }
    return removed;
}

QString CreateProcessLockFolder(const QString& Base) {
    RemoveStaleProcessLockFolders(Base);
    const std::string base = QFile::encodeName(Base).toStdString();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string lockPath = base + "/" + Prefix + "XXXXXX" + LockSuffix;
        const int lock =
            ::mkostemps(lockPath.data(), static_cast<int>(std::strlen(LockSuffix)), O_CLOEXEC);
        if (lock < 0) {
            throw std::runtime_error("Cannot create a lock file in " + base + ": " +
                                     std::strerror(errno));
        }
        // Held until the process ends: the descriptor is never closed.
        struct stat opened {};
        struct stat named {};
        if (::flock(lock, LOCK_EX) != 0 || ::fstat(lock, &opened) != 0 ||
            ::stat(lockPath.c_str(), &named) != 0 || opened.st_ino != named.st_ino) {
            ::close(lock);  // a sweep took it for a stale one meanwhile
            continue;
        }
        const std::string folder = lockPath.substr(0, lockPath.size() - std::strlen(LockSuffix));
        if (::mkdir(folder.c_str(), 0700) != 0) {
            ::unlink(lockPath.c_str());
            ::close(lock);
            if (errno == EEXIST) continue;
            throw std::runtime_error("Cannot create the folder " + folder + ": " +
                                     std::strerror(errno));
        }
        OwnFolder() = folder;
        std::atexit(RemoveOwnFolder);
        return QFile::decodeName(folder.c_str());
    }
    throw std::runtime_error("Cannot create a lock folder in " + base + ": no free name found");
}
