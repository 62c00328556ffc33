// The fixture of the kept-collection tests: the built vantrel-cli run as separate processes
// against the sample marketplace, in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "database/db_connection.h"
#include "database/db_query.h"
#include "independent_csv.h"
#include "sample_marketplace.h"

namespace {

const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");

struct TRun {
    int ExitCode = -1;
    bool Killed = false;
    QString Err;
};

class KeptCollection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        WriteSettings();
    }

    void StartMarket(TSampleMarketplaceOptions Options) {
        Options.Port = 0;
        FMarket = std::make_unique<TSampleMarketplace>(Options);
        FMarket->start();
    }

    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }
    QString Database() const { return PathOf("shops.vcol"); }

    // The rows Sql gives on a copy of File, each value as text: the file itself stays as it
    // is, and the copy is what the engine would find after a power loss.
    QList<QStringList> RowsOfCopy(const QString& File, const QString& Sql) {
        const QString copy = PathOf("read-copy.fdb");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(File, copy));
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QList<QStringList> rows;
        {
            TDbConnection connection;
            connection.Params << "Database=" + copy << "User_Name=sysdba"
                              << "Password=plumtreez";
            connection.Open();
            TDbQuery query(&connection);
            query.SetSQL(Sql);
            for (query.Open(); !query.Eof(); query.Next()) {
                QStringList row;
                for (int i = 0; i < query.FieldCount(); ++i) row << query.Fields(i).AsString();
                rows << row;
            }
            query.Close();
            connection.Close();
        }
        QFile::remove(copy);
        return rows;
    }

    void WriteSettings(const QByteArray& More = QByteArray()) {
        QFile file(PathOf("settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Vantrel]\r\nCheckList=\r\n" + More);
    }

    QProcess* Start(const QStringList& Arguments, int PauseMs = 0) {
        return StartCli(
            QStringList{"--root", FMarket->rootUrl(), "--database", Database()} + Arguments,
            PauseMs);
    }

    // vantrel-cli with the test's settings and no pauses, plus Arguments; Program and its
    // Prefix, when given, start it (a wrapper that ends by running the rest of its arguments).
    QProcess* StartCli(const QStringList& Arguments, int PauseMs = 0,
                       const QStringList& Prefix = {}) {
        auto* process = new QProcess();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setReadChannel(QProcess::StandardError);  // what WaitFor waits on
        if (!FEnvironment.isEmpty()) process->setProcessEnvironment(FEnvironment);
        if (FChildSetup) process->setChildProcessModifier(FChildSetup);
        const QStringList arguments = QStringList{CliPath,
                                                  "--settings",
                                                  PathOf("settings.ini"),
                                                  "--pause-ms",
                                                  QString::number(PauseMs),
                                                  "--retry-wait-ms",
                                                  "0"} +
                                      Arguments;
        const QStringList all = Prefix + arguments;
        process->start(all.first(), all.mid(1));
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    static TRun Finish(QProcess* Process, const QByteArray& ErrSoFar = {}) {
        EXPECT_TRUE(Process->waitForFinished(120000));
        TRun run{Process->exitCode(), Process->exitStatus() == QProcess::CrashExit,
                 QString::fromUtf8(ErrSoFar + Process->readAllStandardError())};
        delete Process;
        return run;
    }

    TRun Run(const QStringList& Arguments) { return Finish(Start(Arguments)); }
    TRun StartAndFinish(const QStringList& Arguments) { return Finish(StartCli(Arguments)); }

    // Reads standard error until it holds Text; returns what was read.
    static QByteArray WaitFor(QProcess* Process, const QByteArray& Text) {
        QByteArray err;
        while (!err.contains(Text) && Process->waitForReadyRead(30000))
            err += Process->readAllStandardError();
        EXPECT_TRUE(err.contains(Text)) << err.toStdString();
        return err;
    }

    // Requests of each information page and of each listing page, by target.
    QHash<QString, int> InfoRequests() const { return Requests(QStringLiteral("/info.html")); }
    QHash<QString, int> ListingRequests() const { return Requests(QStringLiteral("/genre/")); }
    QHash<QString, int> Requests(const QString& Part) const {
        QHash<QString, int> counts;
        for (const QString& target : FMarket->requestLog())
            if (target.contains(Part)) ++counts[target];
        return counts;
    }
    QString InfoTarget(const TSampleShop& Shop) const {
        return FMarket->infoUrl(Shop).mid(FMarket->rootUrl().size() - 1);
    }

    QList<QStringList> Expected() const {
        return AsExported(FMarket->expectedShopTable(FMarket->genreNames()));
    }

    QByteArray FileHash(const QString& Path) const {
        QFile file(Path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TSampleMarketplace> FMarket;
    // For the programs started from now on: their environment (empty: the test's own), and
    // what runs in the child before the program (limits).
    QProcessEnvironment FEnvironment;
    std::function<void()> FChildSetup;
};

}  // namespace
