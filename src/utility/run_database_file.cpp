#include "utility/run_database_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char DatabaseSuffix[] = ".tmp";
constexpr char LockSuffix[] = ".vantrel-run";

struct TRunPaths {
    std::string Database;
    std::string Lock;
};

// The runs of this process, for a program that has to remove them without unwinding.
std::mutex LiveRunsLock;
std::vector<TRunPaths> LiveRuns;

bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

bool IsOwnRegularFile(const struct stat& Info) {
    return S_ISREG(Info.st_mode) && Info.st_uid == geteuid();
}

[[noreturn]] void ThrowSystemError(const std::string& What, int Error) {
    throw std::runtime_error(What + ": " + std::strerror(Error));
}

class TRunDatabaseFile : public ITempFile {
  public:
    TRunDatabaseFile(TRunPaths Paths, int LockDescriptor)
        : FPaths(std::move(Paths)), FLockDescriptor(LockDescriptor) {
        std::lock_guard guard(LiveRunsLock);
        LiveRuns.push_back(FPaths);
    }

    // The engine may still hold the database file, or someone removed it already: either way
    // the run is over. The database goes first, while the lock still says the run is alive.
    ~TRunDatabaseFile() override {
        {
            std::lock_guard guard(LiveRunsLock);
            LiveRuns.erase(
                std::remove_if(LiveRuns.begin(), LiveRuns.end(),
                               [&](const TRunPaths& Run) { return Run.Lock == FPaths.Lock; }),
                LiveRuns.end());
        }
        ::unlink(FPaths.Database.c_str());
        ::unlink(FPaths.Lock.c_str());
        ::close(FLockDescriptor);
    }

    QString GetFileName() const override { return QFile::decodeName(FPaths.Database.c_str()); }

  private:
    TRunPaths FPaths;
    int FLockDescriptor;
};

// True when Descriptor is still the file named Path: a sweep that took the file for a stale
// one may have removed the name meanwhile.
bool StillNamed(int Descriptor, const std::string& Path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(Descriptor, &opened) == 0 && ::stat(Path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock file comes first and is locked before the database file exists, so no database
// file of a run is ever without its mark. Between creating the lock file and locking it a
// sweep may take it for a stale one; the name check after locking catches that, and the
// attempt starts again.
std::shared_ptr<ITempFile> CreateRunFiles(const std::string& Folder) {
    const std::string suffix = std::string(DatabaseSuffix) + LockSuffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string lockPath = Folder + "/tmpXXXXXX" + suffix;
        const int lock = ::mkostemps(lockPath.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (lock < 0) ThrowSystemError("Cannot create a temporary file in " + Folder, errno);
        if (::flock(lock, LOCK_EX) != 0) {
            ::unlink(lockPath.c_str());
            ::close(lock);
            continue;
        }
        if (!StillNamed(lock, lockPath)) {
            ::close(lock);
            continue;
        }
        std::string databasePath = lockPath.substr(0, lockPath.size() - std::strlen(LockSuffix));
        const int database =
            ::open(databasePath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (database < 0) {
            const int error = errno;
            ::unlink(lockPath.c_str());
            ::close(lock);
            if (error == EEXIST) continue;  // someone else's file of that name
            ThrowSystemError("Cannot create a temporary file in " + Folder, error);
        }
        ::close(database);
        return std::make_shared<TRunDatabaseFile>(
            TRunPaths{std::move(databasePath), std::move(lockPath)}, lock);
    }
    throw std::runtime_error("Cannot create a temporary file in " + Folder +
                             ": no free name found");
}

// Removes the run whose lock file is Folder/Name when no program holds it.
bool RemoveIfStale(const std::string& Folder, const std::string& Name) {
    const std::string lockPath = Folder + "/" + Name;
    const int lock = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0) return false;
    bool removed = false;
    struct stat info {};
    // A live run holds its lock; another user's file is never ours to judge.
    if (::fstat(lock, &info) == 0 && IsOwnRegularFile(info) &&
        ::flock(lock, LOCK_EX | LOCK_NB) == 0 && StillNamed(lock, lockPath)) {
        const std::string databasePath =
            lockPath.substr(0, lockPath.size() - std::strlen(LockSuffix));
        struct stat database {};
        if (::lstat(databasePath.c_str(), &database) == 0 && IsOwnRegularFile(database)) {
            ::unlink(databasePath.c_str());
        }
        // Under the lock, and the database first: a run that is just being created finds its
        // lock file gone and starts again.
        ::unlink(lockPath.c_str());
        removed = true;
    }
    ::close(lock);
    return removed;
}

}  // namespace

std::shared_ptr<ITempFile> CreateRunDatabaseFile(const QString& Folder) {
    RemoveStaleRunDatabaseFiles(Folder);
    return CreateRunFiles(QFile::encodeName(Folder).toStdString());
}

void RemoveLiveRunDatabaseFiles() {
    std::lock_guard guard(LiveRunsLock);
    for (const TRunPaths& run : LiveRuns) {
        ::unlink(run.Database.c_str());
        ::unlink(run.Lock.c_str());
    }
}

bool HasLiveRunDatabaseFiles() {
    std::lock_guard guard(LiveRunsLock);
    return !LiveRuns.empty();
}

int RemoveStaleRunDatabaseFiles(const QString& Folder) {
    const std::string folder = QFile::encodeName(Folder).toStdString();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    // The names first: removing entries while reading the folder may skip others.
    std::vector<std::string> names;
    const std::string suffix = std::string(DatabaseSuffix) + LockSuffix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("tmp", 0) == 0 && EndsWith(name, suffix)) names.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : names) {
        if (RemoveIfStale(folder, name)) ++removed;
    }
    return removed;
}
