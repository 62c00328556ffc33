#include "database/firebird_client.h"

#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "database/database_error.h"
#include "database/engine_icu_lookup.h"
#include "database/engine_lock_folder.h"

namespace FirebirdClient {
namespace {

// Names the lock folder this program made for its own process, so that a program it starts
// can tell that FIREBIRD_LOCK was not the user's choice.
constexpr char ProcessLockFolderVariable[] = "VANTREL_PROCESS_LOCK_FOLDER";

bool IsPrivateFolder(const QByteArray& Path, QString& Problem) {
    struct stat Info {};
    if (lstat(Path.constData(), &Info) != 0) {
        Problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(Info.st_mode)) {
        Problem = QStringLiteral("not a folder");
        return false;
    }
    // The engine's lock files decide who may open which database: a folder that someone
    // else owns or may write to must not be trusted.
    if (Info.st_uid != geteuid() || (Info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Problem = QStringLiteral("owned by another user or writable by others");
        return false;
    }
    return true;
}

// The embedded engine keeps its lock files in one folder per machine unless told
// otherwise; a folder first created by another user (root, typically) shuts everyone else
// out. Each user therefore gets a folder of their own, and each process one inside it.
void PrepareLockFolder() {
    // A folder the user chose is used as it is; the folder of the process of ours that
    // started this one (children inherit the environment) is not: each process needs its own.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK") &&
        qgetenv("FIREBIRD_LOCK") != qgetenv(ProcessLockFolderVariable))
        return;
    const QByteArray Path = QFile::encodeName(DefaultLockFolder());
    if (mkdir(Path.constData(), 0700) != 0 && errno != EEXIST)
        Throw(QStringLiteral("Cannot create the database lock folder %1: %2")
                  .arg(QString::fromLocal8Bit(Path), QString::fromLocal8Bit(std::strerror(errno))));
    QString Problem;
    if (!IsPrivateFolder(Path, Problem))
        Throw(QStringLiteral("Cannot use the database lock folder %1: %2")
                  .arg(QString::fromLocal8Bit(Path), Problem));
    // One folder per process inside the user's folder, so that what a killed process leaves
    // there can be removed later without touching a live one's.
    QString Own;
    try {
        Own = CreateProcessLockFolder(QFile::decodeName(Path));
    } catch (const std::exception& Error) {
        Throw(QStringLiteral("Cannot use the database lock folder %1: %2")
                  .arg(QString::fromLocal8Bit(Path), QString::fromUtf8(Error.what())));
    }
    setenv("FIREBIRD_LOCK", QFile::encodeName(Own).constData(), 1);
    setenv(ProcessLockFolderVariable, QFile::encodeName(Own).constData(), 1);
}

Firebird::IMaster* LoadMaster() {
    PrepareLockFolder();
    PrepareEngineIcuLookup();
    return Firebird::fb_get_master_interface();
}

// The kinds of failure a caller acts on, told by the engine's codes anywhere in the status
// vector; a failed read or write of a file comes as an I/O error with the operation and the
// system's error after it, and is the disk's doing.
enum class TFailureKind { Other, Storage, Login, Network, LockConflict };

TFailureKind KindOf(ISC_STATUS Code) {
    switch (Code) {
        case isc_io_error:
        case isc_io_create_err:
        case isc_io_read_err:
        case isc_io_write_err:
        case isc_io_32bit_exceeded_err:
            return TFailureKind::Storage;
        case isc_login:
            return TFailureKind::Login;
        case isc_network_error:
        case isc_net_connect_err:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_att_shutdown:
        case isc_shutdown:
            return TFailureKind::Network;
        case isc_lock_conflict:
        case isc_update_conflict:
        case isc_deadlock:
            return TFailureKind::LockConflict;
        default:
            return TFailureKind::Other;
    }
}

struct TFailure {
    TFailureKind Kind = TFailureKind::Other;
    int SystemError = 0;
};

// The first kind that is not Other decides, except that a lost connection outranks what
// failed because of it.
TFailure ReadFailure(const ISC_STATUS* Status) {
    TFailure Result;
    for (const ISC_STATUS* item = Status; item && item[0] != isc_arg_end;
         item += item[0] == isc_arg_cstring ? 3 : 2) {
        if (item[0] == isc_arg_unix && Result.SystemError == 0) Result.SystemError = int(item[1]);
        if (item[0] != isc_arg_gds) continue;
        const TFailureKind Kind = KindOf(item[1]);
        if (Kind == TFailureKind::Network || Result.Kind == TFailureKind::Other)
            if (Kind != TFailureKind::Other) Result.Kind = Kind;
    }
    return Result;
}

// The length of one entry of a status vector: a string with its length takes three places.
size_t EntryLength(const ISC_STATUS* Item) { return Item[0] == isc_arg_cstring ? 3 : 2; }

// A failed write can leave several errors in one status vector: the first one with the
// system's cause (no space left, a file too large), then those of what failed after it, a
// write tried again or a page given up, whose system error may read "Success". A storage
// failure is told by its first error, with what the engine says about where it happened: the
// vector up to the next storage error after the first system error. Empty when nothing
// follows, so that the whole vector is told.
std::vector<intptr_t> FirstStorageError(const ISC_STATUS* Status) {
    std::vector<intptr_t> First;
    bool Cause = false;
    for (const ISC_STATUS* Item = Status; Item && Item[0] != isc_arg_end;
         Item += EntryLength(Item)) {
        if (Cause && Item[0] == isc_arg_gds && KindOf(Item[1]) == TFailureKind::Storage) {
            First.push_back(isc_arg_end);
            return First;
        }
        First.insert(First.end(), Item, Item + EntryLength(Item));
        Cause = Cause || Item[0] == isc_arg_unix;
    }
    return {};
}

std::string FormatVector(const std::vector<intptr_t>& Vector) {
    Firebird::IStatus* Status = Master()->getStatus();
    Status->setErrors2(unsigned(Vector.size()), Vector.data());
    char Buffer[2048];
    Util()->formatStatus(Buffer, sizeof Buffer, Status);
    Status->dispose();
    return Buffer;
}

}  // namespace

QString DefaultLockFolder() {
    const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString Problem;
    if (!Runtime.isEmpty() && IsPrivateFolder(QFile::encodeName(Runtime), Problem))
        return Runtime + QStringLiteral("/vantrel-firebird");
    return QStringLiteral("/tmp/vantrel-firebird-%1").arg(geteuid());
}

Firebird::IMaster* Master() {
    static std::once_flag Once;
    static Firebird::IMaster* Instance = nullptr;
    std::call_once(Once, [] { Instance = LoadMaster(); });
    return Instance;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

Firebird::IProvider* Provider() {
    static Firebird::IProvider* Instance = Master()->getDispatcher();
    return Instance;
}

TStatus::TStatus() : FWrapper(Master()->getStatus()) {}

TStatus::~TStatus() { FWrapper.dispose(); }

std::string FormatStatus(const Firebird::FbException& Error) {
    char Buffer[2048];
    Util()->formatStatus(Buffer, sizeof Buffer, Error.getStatus());
    return Buffer;
}

void Throw(const Firebird::FbException& Error) {
    const ISC_STATUS* Errors = Error.getStatus()->getErrors();
    const TFailure Failure = ReadFailure(Errors);
    std::vector<intptr_t> First;
    if (Failure.Kind == TFailureKind::Storage) First = FirstStorageError(Errors);
    const std::string Text = First.empty() ? FormatStatus(Error) : FormatVector(First);
    switch (Failure.Kind) {
        case TFailureKind::Storage:
            throw EStorageError(Text, Failure.SystemError);
        case TFailureKind::Login:
            throw ELoginError(Text);
        case TFailureKind::Network:
            throw EServerUnreachable(Text, Failure.SystemError);
        case TFailureKind::LockConflict:
            throw ELockConflict(Text);
        case TFailureKind::Other:
            break;
    }
    throw EDatabaseError(Text, Failure.SystemError);
}

void Throw(const QString& Message) { throw EDatabaseError(Message.toStdString()); }

}  // namespace FirebirdClient
