#include "utility/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// The temporary files being written, by encoded name, for RemoveLiveReplacingFiles.
std::mutex& LiveLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& LiveFiles() {
    static std::set<std::string> files;
    return files;
}

// Creates Name and registers it in one step under the lock, so that a sweep from another
// thread finds every temporary file that exists.
int CreateLive(const QString& Name, mode_t Mode) {
    const std::lock_guard guard(LiveLock());
    const QByteArray encoded = QFile::encodeName(Name);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0) LiveFiles().insert(encoded.toStdString());
    return fd;
}

void SetLive(const QString& Name, bool Live) {
    const std::lock_guard guard(LiveLock());
    if (Live)
        LiveFiles().insert(QFile::encodeName(Name).toStdString());
    else
        LiveFiles().erase(QFile::encodeName(Name).toStdString());
}

QString SystemError(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

QString RandomPart() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < 6; ++i)
        part += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return part;
}

// fsync of a file or folder by name; the data written through any descriptor is flushed.
bool SyncToDisk(const QString& Name, int Flags) {
    const int fd = ::open(QFile::encodeName(Name).constData(), Flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace

TReplacingFile::TReplacingFile(const QString& Target) : FTarget(Target) {}

TReplacingFile::~TReplacingFile() { Abandon(); }

bool TReplacingFile::Open() {
    Abandon();
    FError.clear();
    // A symbolic link stays a link: the file it leads to is the one replaced, also when
    // that file does not exist yet (or its folder does not, which then fails below).
    for (int hops = 0; hops < 40 && QFileInfo(FTarget).isSymLink(); ++hops)
        FTarget = QFileInfo(FTarget).symLinkTarget();
    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(FTarget).constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return Fail(SystemError(EISDIR));
    if (exists && !S_ISREG(existing.st_mode)) {
        FDirect = true;
        FWriteName = FTarget;
        return true;
    }
    // A file the user may not change is not replaced behind that protection.
    if (exists && ::access(QFile::encodeName(FTarget).constData(), W_OK) != 0)
        return Fail(SystemError(errno));
    const QFileInfo info(FTarget);
    const QString stem = info.absolutePath() + u'/' + info.fileName() + u'.';
    // A new file gets the mode the umask gives a new file; a replaced one keeps its own.
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + RandomPart() + QStringLiteral(".part");
        const int fd = CreateLive(name, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Fail(SystemError(errno));
        }
        FLive = true;
        FWriteName = name;
        const bool moded = !exists || ::fchmod(fd, mode) == 0;
        const int error = errno;
        ::close(fd);
        if (!moded) {
            Abandon();
            return Fail(SystemError(error));
        }
        return true;
    }
    return Fail(SystemError(EEXIST));
}

bool TReplacingFile::Commit() {
    if (FDirect) return true;
    if (!FLive) return Fail(QStringLiteral("nothing to commit"));
    if (!SyncToDisk(FWriteName, O_RDONLY)) {
        const int error = errno;
        Abandon();
        return Fail(SystemError(error));
    }
    if (::rename(QFile::encodeName(FWriteName).constData(),
                 QFile::encodeName(FTarget).constData()) != 0) {
        const int error = errno;
        Abandon();
        return Fail(SystemError(error));
    }
    SetLive(FWriteName, false);
    FLive = false;
    // The rename itself is in the folder: without this a power loss can bring the old
    // file back, or none. The new file is complete either way, so a failure here is no
    // failure of the export.
    SyncToDisk(QFileInfo(FTarget).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

void TReplacingFile::Abandon() {
    if (!FLive) return;
    ::unlink(QFile::encodeName(FWriteName).constData());
    SetLive(FWriteName, false);
    FLive = false;
}

bool TReplacingFile::Fail(const QString& Reason) {
    FError = Reason;
    return false;
}

void RemoveLiveReplacingFiles() {
    const std::lock_guard guard(LiveLock());
    for (const std::string& name : LiveFiles()) ::unlink(name.c_str());
    LiveFiles().clear();
}
