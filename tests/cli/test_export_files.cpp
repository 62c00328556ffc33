// vantrel-cli's export files: the values as a person reads them, what Shift_JIS cannot hold,
// the formula guard, and an export that fails leaving the earlier file as it was.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "crawler/genre_index_page_parser.h"
#include "independent_csv.h"
#include "sample_marketplace.h"
#include "utility/string_utils.h"

// Readable failure output: PrintTo(QString) comes with test_cli_program.cpp.
void PrintTo(const QString& Text, std::ostream* Out);

namespace {

const QString CliPath = QStringLiteral(VANTREL_BINARY_DIR "/vantrel-cli");

// A marketplace of one genre and one shop whose texts need care: character references (one
// beyond U+FFFF, one that Shift_JIS lacks), CR LF lines, spaces around the company name and
// an address that a spreadsheet would take for a formula. Pages in EUC-JP, on 127.0.0.1.
class TOneShopMarketplace {
  public:
    TOneShopMarketplace() {
        FServer.Get(".*", [this](const httplib::Request& Request, httplib::Response& Response) {
            const QString page = Page(QString::fromStdString(Request.path));
            if (page.isEmpty()) {
                Response.status = 404;
                return;
            }
            const QByteArray bytes = TStringUtils::UnicodeToAnsi(page, 20932);
            Response.set_content(bytes.toStdString(), "text/html; charset=EUC-JP");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Bound and listening already: a request that comes before the thread accepts waits.
    }
    ~TOneShopMarketplace() {
        FServer.stop();
        FThread.join();
    }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }

  private:
    QString Page(const QString& Path) const {
        if (Path == "/shop/") {
            return TGenreIndexPageParser::StartMarker +
                   QStringLiteral("<noscript>\n<dt><span class=\"shpTpGnrCategory\"><a href=\"") +
                   Root() +
                   QStringLiteral("genre/1.html\">本・雑誌&amp;コミック</a></span>\n</noscript>") +
                   TGenreIndexPageParser::EndMarker;
        }
        if (Path == "/genre/1.html") {
            return QStringLiteral("<table><tr bgColor=#feefd5><td><font size=-1><a href=\"") +
                   Root() +
                   QStringLiteral(
                       "washi/\" target=\"_top\"><b>和紙&amp;&#40407;&#x20B9F;堂</b></a>"
                       "</font></tbody></table></td></tr>");
        }
        if (Path == "/washi/info.html") {
            return QStringLiteral(
                "<html><body>\r\n<table><tr><td><b>会社概要</b>\r\n<p>\r\n<dl>\r\n"
                "<dt>  有限会社&#40407;屋　\r\n"
                "<dd>〒123-4567 =HYPERLINK(&quot;http://x.invalid/&quot;)\r\n"
                "<dd>TEL:03-0000-0000 FAX:-\r\n"
                "</dl>\r\n</td></tr></table>\r\n</body></html>\r\n");
        }
        return QString();
    }

    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
};

struct TRun {
    int ExitCode = -1;
    QString Err;
};

class CliExportFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        QFile settings(PathOf("settings.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Vantrel]\r\nCheckList=\r\n");
    }
    QString PathOf(const QString& Name) const { return FDir.filePath(Name); }

    QStringList Arguments(const QStringList& More) const {
        return QStringList{
                   "--root", FMarket.Root(),    "--settings", PathOf("settings.ini"), "--pause-ms",
                   "0",      "--retry-wait-ms", "0"} +
               More;
    }

    TRun Run(const QStringList& More) const {
        QProcess process;
        process.start(CliPath, Arguments(More));
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir FDir;
    TOneShopMarketplace FMarket;
};

TEST_F(CliExportFiles, ValuesAreReadAsAPersonReadsThemAndShiftJisSaysWhatItLost) {
    // The genre's raw name, as earlier versions listed it, still selects it.
    const TRun run =
        Run({"--genre", QStringLiteral("本・雑誌&amp;コミック"), "--csv", PathOf("out.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QList<QStringList> rows = ReadCsvIndependently(PathOf("out.csv"));
    ASSERT_EQ(rows.size(), 2);
    const QStringList& shop = rows[1];
    EXPECT_EQ(shop[0], QStringLiteral("本・雑誌&コミック"));
    EXPECT_EQ(shop[1], QStringLiteral("和紙&〓〓堂"));
    EXPECT_EQ(shop[2], FMarket.Root() + "washi/info.html") << "addresses stay as written";
    EXPECT_EQ(shop[3], QStringLiteral("有限会社〓屋")) << "trimmed, no CR";
    EXPECT_EQ(shop[5], QStringLiteral("'=HYPERLINK(\"http://x.invalid/\")")) << "no CR, guarded";
    EXPECT_EQ(shop[7], QStringLiteral("'-"));
    EXPECT_TRUE(run.Err.contains(
        PathOf("out.csv") +
        QStringLiteral(
            ": Shift_JIS にない文字を含むセルが 2 個あり、その文字を「〓」にしました"
            "（「和紙&鷗\U00020B9F堂」の店舗名、「和紙&鷗\U00020B9F堂」の社名）。"
            "すべての文字を残すには --csv-encoding utf-8 か --xlsx で保存してください。")))
        << run.Err.toStdString();

    // The decoded name selects it too, and UTF-8 keeps every character, with no warning.
    const TRun utf8 = Run({"--genre", QStringLiteral("本・雑誌&コミック"), "--csv-encoding",
                           "utf-8", "--csv", PathOf("out8.csv")});
    ASSERT_EQ(utf8.ExitCode, 0) << utf8.Err.toStdString();
    const QList<QStringList> whole = ReadCsvIndependently(PathOf("out8.csv"), "utf-8-sig");
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[1][1], QStringLiteral("和紙&鷗\U00020B9F堂"));
    EXPECT_EQ(whole[1][3], QStringLiteral("有限会社鷗屋"));
    EXPECT_FALSE(utf8.Err.contains(QStringLiteral("Shift_JIS"))) << utf8.Err.toStdString();
}

TEST_F(CliExportFiles, TheFormulaGuardCanBeSwitchedOffInTheSettings) {
    QFile settings(PathOf("settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write("[Settings]\r\nCsvFormulaGuard=0\r\n");
    settings.close();
    const TRun run = Run({"--all-genres", "--csv", PathOf("out.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QList<QStringList> rows = ReadCsvIndependently(PathOf("out.csv"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][5], QStringLiteral("=HYPERLINK(\"http://x.invalid/\")"));
}

// Runs the program in a child process with a full disk of its own mounted at Folder (a mount
// namespace that goes with the child), where the earlier exports lie. The child checks that
// they are unchanged and that nothing was left beside them; its exit status says how that
// went (Skipped where mounting is not permitted).
constexpr int Skipped = 77;

int ExportOntoAFullDisk(const QString& Folder, const QStringList& Arguments) {
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray folder = QFile::encodeName(Folder);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.constData(), "tmpfs", 0, "size=8k") != 0)
            _exit(Skipped);
        // The earlier files take the disk's two pages: nothing more fits.
        for (const char* name : {"/out.csv", "/out.xlsx"}) {
            FILE* file = std::fopen((folder + name).constData(), "w");
            if (!file || std::fputs("earlier", file) < 0 || std::fclose(file) != 0) _exit(3);
        }
        const pid_t program = fork();
        if (program == 0) {
            std::vector<QByteArray> arguments{QFile::encodeName(CliPath)};
            for (const QString& argument : Arguments) arguments.push_back(argument.toUtf8());
            std::vector<char*> argv;
            for (QByteArray& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(program, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) _exit(4);  // the export failed
        for (const char* name : {"/out.csv", "/out.xlsx"}) {
            QFile file(QFile::decodeName(folder + name));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != "earlier") _exit(5);
        }
        if (QDir(Folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size() !=
            2)
            _exit(6);  // a part left behind
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliExportFiles, AnExportThatFailsLeavesTheEarlierFileAndNoPart) {
    const QString disk = PathOf("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const int status = ExportOntoAFullDisk(
        disk,
        Arguments({"--all-genres", "--csv", disk + "/out.csv", "--xlsx", disk + "/out.xlsx"}));
    if (status == Skipped) GTEST_SKIP() << "mounting a small file system is not permitted here";
    EXPECT_EQ(status, 0) << "3: no earlier file, 4: not exit 1, 5: earlier file changed, "
                            "6: something left beside it";
}

// Waits until the Count-th file whose name ends in ".part" is created in Folder (the first is
// the target check's trial file, the second the export's own); false after TimeoutMs.
bool WaitForPart(int Notify, int Count, int TimeoutMs) {
    int seen = 0;
    for (;;) {
        pollfd watched{Notify, POLLIN, 0};
        if (poll(&watched, 1, TimeoutMs) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(Notify, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && QByteArray(event->name).endsWith(".part") && ++seen == Count)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST_F(CliExportFiles, ASecondSignalDuringTheExportLeavesTheEarlierFileAndNoPart) {
    // Enough shops that packing the workbook takes a moment after its file appears.
    TSampleMarketplaceOptions options;
    options.Port = 0;
    options.Genres = 2;
    options.ShopsPerGenre = 400;
    options.ShopsPerPage = 100;
    TSampleMarketplace market(options);
    market.start();
    const QString folder = PathOf("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/shops.xlsx";
    {
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    const int notify = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    ASSERT_GE(inotify_add_watch(notify, QFile::encodeName(folder).constData(), IN_CREATE), 0);

    QProcess process;
    process.start(CliPath,
                  {"--root", market.rootUrl(), "--settings", PathOf("settings.ini"), "--pause-ms",
                   "0", "--retry-wait-ms", "0", "--all-genres", "--xlsx", target});
    ASSERT_TRUE(process.waitForStarted(10000));
    const bool exporting = WaitForPart(notify, 2, 240000);
    if (exporting) {
        // The first signal cancels (the export goes on), the second ends the program at once.
        // Two of a kind sent together would arrive as one: the second is another signal.
        kill(static_cast<pid_t>(process.processId()), SIGINT);
        kill(static_cast<pid_t>(process.processId()), SIGTERM);
    }
    close(notify);
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_TRUE(exporting) << "the export never started";
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << err.toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // Nothing in between is possible: the earlier file, or a whole new one when the export
    // was faster than the signal.
    if (now != "earlier") {
        EXPECT_TRUE(now.startsWith("PK")) << "neither the earlier file nor a workbook";
        EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{"shops.xlsx"});
        GTEST_SKIP() << "the export finished before the second signal arrived";
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"shops.xlsx"});
}

}  // namespace
