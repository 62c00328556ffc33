// A Firebird server of the test's own: Debian's server binary started as a child process with
// its own configuration, security database, user and lock folder, listening on a free port of
// 127.0.0.1 only. It never touches a system service, and it ends with the test program (also
// when that is killed: the child asks the kernel for SIGKILL when its parent dies).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

class TPrivateFirebirdServer {
  public:
    static constexpr const char* ServerProgram = "/usr/sbin/firebird";
    static constexpr const char* Isql = "/usr/bin/isql-fb";
    static constexpr const char* EngineRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

    // Empty when the server can be started; else why not (for a skip).
    static QString Missing() {
        for (const char* path : {ServerProgram, Isql, EngineRoot})
            if (!QFileInfo::exists(QString::fromLatin1(path)))
                return QStringLiteral("%1 is not installed (scripts/install-deps installs "
                                      "firebird3.0-server)").arg(QString::fromLatin1(path));
        return {};
    }

    TPrivateFirebirdServer() {
        if (!FRoot.isValid()) {
            FProblem = QStringLiteral("no temporary folder");
            return;
        }
        for (const char* folder : {"lock", "data"}) QDir(FRoot.path()).mkdir(folder);
        for (const char* item : {"firebird.msg", "intl", "plugins", "lib", "plugins.conf"}) {
            QFile::link(QString::fromLatin1(EngineRoot) + '/' + item, Path(item));
        }
        QFile(Path("databases.conf")).open(QIODevice::WriteOnly);
        for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
            FPort = FreePort();
            WriteConfiguration();
            if (attempt == 0 && !MakeSecurityDatabase()) return;
            Start();
        }
        if (!Running() && FProblem.isEmpty()) FProblem = QStringLiteral("the server did not start");
    }

    ~TPrivateFirebirdServer() { Stop(); }

    QString Problem() const { return FProblem; }
    bool Running() const { return FProcess && FProcess->state() == QProcess::Running && FListening; }
    int Port() const { return FPort; }
    QString DataFolder() const { return Path("data"); }
    // The address of a database named Name in the data folder, in the host/port:/path form.
    QString Address(const QString& Name) const {
        return QStringLiteral("127.0.0.1/%1:%2/%3").arg(FPort).arg(DataFolder(), Name);
    }
    QString FileOf(const QString& Name) const { return DataFolder() + '/' + Name; }
    static QString User() { return QStringLiteral("COLLECTOR"); }
    static QString Password() { return QStringLiteral("test-secret"); }
    // A second user, who may not create databases: a viewer, once the collector grants it.
    static QString ViewerUser() { return QStringLiteral("VIEWER"); }
    static QString ViewerPassword() { return QStringLiteral("viewer-secret"); }

    // The environment for a program that logs in as the test's user.
    static QProcessEnvironment LoginEnvironment(const QString& Password = TPrivateFirebirdServer::Password()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ISC_USER"), User());
        environment.insert(QStringLiteral("ISC_PASSWORD"), Password);
        return environment;
    }

    // Asks the server to end; it waits for its clients to go, so a connected client makes
    // this end it the hard way after a while.
    void Stop() {
        if (!FProcess) return;
        if (FProcess->state() == QProcess::Running) {
            ::kill(pid_t(FProcess->processId()), SIGTERM);
            if (!FProcess->waitForFinished(10000)) {
                FProcess->kill();
                FProcess->waitForFinished(5000);
            }
        }
        FProcess.reset();
        FListening = false;
    }

    // Ends the server as a crash or a power loss would: its clients lose their connections.
    void Kill() {
        if (!FProcess) return;
        FProcess->kill();
        FProcess->waitForFinished(10000);
        FProcess.reset();
        FListening = false;
    }

    // Starts the server again after Stop or Kill, on the same port.
    void Restart() {
        Stop();
        Start();
    }

  private:
    QString Path(const char* Name) const { return FRoot.filePath(QString::fromLatin1(Name)); }

    QProcessEnvironment ServerEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), FRoot.path());
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), Path("lock"));
        environment.remove(QStringLiteral("ISC_USER"));
        environment.remove(QStringLiteral("ISC_PASSWORD"));
        return environment;
    }

    static int FreePort() {
        for (;;) {
            const int port = 20000 + int(QRandomGenerator::global()->bounded(30000));
            const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = Loopback(port);
            const bool free = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (free) return port;
        }
    }

    static sockaddr_in Loopback(int Port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static bool Accepts(int Port) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(Port);
        const bool connected =
            ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    }

    void WriteConfiguration() {
        QFile file(Path("firebird.conf"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QStringLiteral("RemoteServicePort = %1\n"
                                  "RemoteBindAddress = 127.0.0.1\n"
                                  "SecurityDatabase = %2\n"
                                  "DatabaseAccess = Restrict %3\n"
                                  "ServerMode = Super\n"
                                  "AuthServer = Srp\n"
                                  "UserManager = Srp\n"
                                  "UdfAccess = None\n")
                       .arg(FPort)
                       .arg(Path("security.fdb"), Path("data"))
                       .toUtf8());
    }

    // The security database with the test's user, who may create databases, made with the
    // engine's own tool in embedded mode under this configuration.
    bool MakeSecurityDatabase() {
        const QString script =
            QStringLiteral(
                "create database '%1';\n"
                "create user %2 password '%3';\n"
                "grant create database to user %2;\n"
                "create user %4 password '%5';\n"
                "commit;\n")
                .arg(Path("security.fdb"), User(), Password(), ViewerUser(), ViewerPassword());
        QProcess isql;
        isql.setProcessEnvironment(ServerEnvironment());
        isql.start(QString::fromLatin1(Isql), {"-q", "-user", "SYSDBA"});
        isql.write(script.toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(60000) || isql.exitCode() != 0) {
            FProblem = QStringLiteral("isql-fb failed: ") +
                       QString::fromUtf8(isql.readAllStandardError() + isql.readAllStandardOutput());
            return false;
        }
        return true;
    }

    void Start() {
        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessEnvironment(ServerEnvironment());
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
        FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        FProcess->start(QString::fromLatin1(ServerProgram), {});
        FListening = false;
        if (!FProcess->waitForStarted(10000)) return;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && FProcess->state() == QProcess::Running) {
            if (Accepts(FPort)) {
                FListening = true;
                return;
            }
            QThread::msleep(100);
        }
    }

    QTemporaryDir FRoot;
    int FPort = 0;
    bool FListening = false;
    std::unique_ptr<QProcess> FProcess;
    QString FProblem;
};
