#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QStringList>

#include "crawler/http_client.h"
#include "crawler/http_error_text.h"
#include "crawler/page_fetcher.h"
#include "crawler/thread_sleeper.h"
#include "unused_loopback_port.h"
#include "utility/app_options.h"

namespace {

const QString RetryText = QStringLiteral("ご指定の検索条件に該当するショップはありませんでした。");
// The retry text and "ページ～" in EUC-JP; A1C1 decodes to WAVE DASH, which the mapping
// fix turns into FULLWIDTH TILDE.
const std::string RetryTextEucJp =
    "\xA4\xB4\xBB\xD8\xC4\xEA\xA4\xCE\xB8\xA1\xBA\xF7\xBE\xF2\xB7\xEF\xA4\xCB\xB3\xBA\xC5\xF6"
    "\xA4\xB9\xA4\xEB\xA5\xB7\xA5\xE7\xA5\xC3\xA5\xD7\xA4\xCF\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB"
    "\xA4\xF3\xA4\xC7\xA4\xB7\xA4\xBF\xA1\xA3";
const std::string PageEucJp = "<p>\xA5\xDA\xA1\xBC\xA5\xB8\xA1\xC1</p>";
const QString PageText = QStringLiteral("<p>ページ\uFF5E</p>");

class TRecordingSleeper : public ISleeper {
  public:
    void Sleep(int Milliseconds) override { Waits.push_back(Milliseconds); }
    std::vector<int> Waits;
};

// A loopback server whose routes each test sets; it counts requests and stops with the test.
class TTestServer {
  public:
    TTestServer() {
        Server.set_keep_alive_timeout(1);
        Server.set_tcp_nodelay(true);
    }
    ~TTestServer() {
        Server.stop();
        if (Thread.joinable()) Thread.join();
    }
    void Start() {
        Port = Server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(Port, 0);
        Thread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QString Url(const char* Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QLatin1String(Path));
    }
    // Registers a GET route that counts its requests before answering.
    void Route(const char* Path, httplib::Server::Handler Handler) {
        Server.Get(Path,
                   [this, Handler](const httplib::Request& Request, httplib::Response& Response) {
                       ++Requests;
                       Handler(Request, Response);
                   });
    }

    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    std::atomic<int> Requests{0};
};

class PageFetcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppOptions().RetryWaitMs = 1000;
        Server.Route("/page", [this](const httplib::Request&, httplib::Response& Response) {
            // Pages from the list in turn; the last one repeats.
            const size_t n = size_t(Server.Requests.load()) - 1;
            Response.set_content(Pages[std::min(n, Pages.size() - 1)], "text/html; charset=UTF-8");
        });
        Server.Start();
    }

    TTestServer Server;
    THttpClient Client;
    TRecordingSleeper Sleeper;
    std::vector<std::string> Pages;
};

TEST_F(PageFetcherTest, EmptyRetryTextAcceptsAnyPageAfterOneRequest) {
    // The body is EUC-JP although the response says UTF-8, and it holds the retry text.
    Pages = {RetryTextEucJp + PageEucJp};
    EXPECT_EQ(FetchPage(Client, Server.Url("/page"), QString(), Sleeper), RetryText + PageText);
    EXPECT_EQ(Server.Requests, 1);
    EXPECT_TRUE(Sleeper.Waits.empty());
}

TEST_F(PageFetcherTest, PageWithRetryTextIsRequestedAgainAfterOneWait) {
    Pages = {RetryTextEucJp, PageEucJp};
    EXPECT_EQ(FetchPage(Client, Server.Url("/page"), RetryText, Sleeper), PageText);
    EXPECT_EQ(Server.Requests, 2);
    EXPECT_EQ(Sleeper.Waits, std::vector<int>{1000});
}

TEST_F(PageFetcherTest, GivesUpAfterTenPagesWithRetryText) {
    Pages = {PageEucJp + RetryTextEucJp};
    const QString url = Server.Url("/page");
    try {
        FetchPage(Client, url, RetryText, Sleeper);
        FAIL() << "no exception";
    } catch (const EHTMLNotGetException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ページの取得に失敗しました。\n") + url);
        EXPECT_STREQ(e.what(),
                     (QStringLiteral("ページの取得に失敗しました。\n") + url).toUtf8().constData());
    }
    EXPECT_EQ(Server.Requests, 10);
    EXPECT_EQ(Sleeper.Waits, std::vector<int>(10, 1000));
}

// Every client failure ends the fetch at the first request, without a wait.
TEST_F(PageFetcherTest, ClientErrorsPassThroughAtOnce) {
    Server.Route("/missing", [](const httplib::Request&, httplib::Response& Response) {
        Response.status = 404;
        Response.set_content("gone", "text/plain");
    });
    Server.Route("/busy", [](const httplib::Request&, httplib::Response& Response) {
        Response.status = 503;
    });
    Server.Route("/to-file", [](const httplib::Request&, httplib::Response& Response) {
        Response.set_redirect("file:///etc/hostname");
    });
    Server.Route("/cut", [](const httplib::Request&, httplib::Response& Response) {
        Response.set_content_provider(100, "text/html",
                                      [](size_t, size_t, httplib::DataSink& Sink) {
                                          Sink.write("only a part", 11);
                                          return false;
                                      });
    });
    const int closedPort = UnusedLoopbackPort();

    struct TCase {
        QString Url;
        long Status;
        const char* MessagePart;
        int Requests;
    };
    const std::vector<TCase> cases = {
        {Server.Url("/missing"), 404, "HTTP 404 Not Found", 1},
        {Server.Url("/busy"), 503, "HTTP 503 Service Unavailable", 1},
        {Server.Url("/to-file"), 0, "", 1},
        {Server.Url("/cut"), 0, "", 1},
        {QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort), 0, "", 0},
        {QStringLiteral("file:///etc/hostname"), 0, "http and https", 0},
        {QStringLiteral("ftp://127.0.0.1/page"), 0, "http and https", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        const int before = Server.Requests;
        try {
            FetchPage(Client, c.Url, RetryText, Sleeper);
            ADD_FAILURE() << "no exception";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.StatusCode(), c.Status);
            EXPECT_TRUE(e.Message().endsWith(c.Url)) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.MessagePart))) << e.what();
        }
        EXPECT_EQ(Server.Requests - before, c.Requests);
    }
    EXPECT_TRUE(Sleeper.Waits.empty());
}

TEST_F(PageFetcherTest, SendsTheTwoHeadersAndKeepsCookiesAcrossCalls) {
    std::mutex lock;
    std::vector<std::string> accept, agent, cookie;
    Server.Route("/headers", [&](const httplib::Request& Request, httplib::Response& Response) {
        std::lock_guard guard(lock);
        accept.push_back(Request.get_header_value("Accept"));
        agent.push_back(Request.get_header_value("User-Agent"));
        cookie.push_back(Request.get_header_value("Cookie"));
        Response.set_header("Set-Cookie", "visit=" + std::to_string(cookie.size()) + "; Path=/");
        Response.set_content("ok", "text/html");
    });
    FetchPage(Client, Server.Url("/headers"), QString(), Sleeper);
    FetchPage(Client, Server.Url("/headers"), QString(), Sleeper);
    THttpClient otherClient;
    FetchPage(otherClient, Server.Url("/headers"), QString(), Sleeper);

    EXPECT_EQ(accept, std::vector<std::string>(3, "text/html, */*"));
    EXPECT_EQ(agent, std::vector<std::string>(3, "Mozilla/3.0 (compatible; Indy Library)"));
    // The second call returns the cookie of the first; a client of its own starts empty.
    EXPECT_EQ(cookie, (std::vector<std::string>{"", "visit=1", ""}));
}

// On an open connection Start sends the request: the server has it before Finish is called,
// and Finish takes the answer. One request at a time; an abandoned one leaves the client
// usable.
TEST_F(PageFetcherTest, StartSendsTheRequestAndFinishTakesTheAnswer) {
    // Shared, because the server may still answer the abandoned request after the test body.
    auto page = std::make_shared<const std::string>(PageEucJp);
    Server.Route("/answer", [page](const httplib::Request&, httplib::Response& Response) {
        Response.set_content(*page, "text/html");
    });
    const QString url = Server.Url("/answer");
    EXPECT_THROW(Client.Finish(), std::logic_error);
    EXPECT_EQ(DecodePage(Client.Get(url)), PageText);  // opens the connection

    Client.Start(url);
    EXPECT_TRUE(Client.Started());
    EXPECT_THROW(Client.Start(url), std::logic_error);
    for (int i = 0; i < 5000 && Server.Requests < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Server.Requests, 2);
    EXPECT_EQ(DecodePage(Client.Finish()), PageText);
    EXPECT_FALSE(Client.Started());

    Client.Start(url);
    Client.Abandon();
    EXPECT_FALSE(Client.Started());
    EXPECT_EQ(DecodePage(Client.Get(url)), PageText);
    EXPECT_THROW(Client.Start(QStringLiteral("file:///etc/passwd")), EHttpError);
    EXPECT_FALSE(Client.Started());
}

TEST_F(PageFetcherTest, FollowsRedirectsToThePage) {
    Pages = {PageEucJp};
    Server.Route("/old", [](const httplib::Request&, httplib::Response& Response) {
        Response.set_redirect("/page");
    });
    EXPECT_EQ(FetchPage(Client, Server.Url("/old"), QString(), Sleeper), PageText);
}

// The real sleeper, cancelled from another thread during a wait between two requests of a
// page that is not ready: the fetch ends at once, and no request follows the cancel.
TEST_F(PageFetcherTest, CancelDuringARetryWaitSendsNoFurtherRequest) {
    Pages = {RetryTextEucJp};
    AppOptions().RetryWaitMs = 1000;
    struct TCase {
        const char* Name;
        int CancelAfterRequests;
    };
    for (const TCase c : {TCase{"first wait", 1}, TCase{"a later wait", 3}}) {
        SCOPED_TRACE(c.Name);
        Server.Requests = 0;
        TThreadSleeper sleeper;
        std::thread canceller([&] {
            while (Server.Requests < c.CancelAfterRequests)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Well inside the wait that follows that request.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sleeper.Cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(FetchPage(Client, Server.Url("/page"), RetryText, sleeper), EFetchCancelled);
        const auto took = std::chrono::steady_clock::now() - start;
        canceller.join();
        EXPECT_EQ(Server.Requests, c.CancelAfterRequests);
        // The waits before the cancel, not the rest of that wait: the cancel woke it.
        EXPECT_LT(took, std::chrono::milliseconds(1000 * (c.CancelAfterRequests - 1) + 700));
        // Nothing arrives late either.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Server.Requests, c.CancelAfterRequests);
    }
}

// A page whose headers come and then nothing, until the returned flag is set. The flag is
// shared, because the server thread may still look at it after the test body ends.
std::shared_ptr<std::atomic<bool>> RouteStalledPage(TTestServer& Server, const char* Path) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    Server.Route(Path, [release](const httplib::Request&, httplib::Response& Response) {
        Response.set_content_provider(
            1000, "text/html", [release](size_t, size_t, httplib::DataSink&) {
                for (int i = 0; i < 1000 && !*release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
    });
    return release;
}

TEST_F(PageFetcherTest, StalledTransferIsAbandoned) {
    const auto release = RouteStalledPage(Server, "/stall");
    Client.SetLowSpeedLimit(1, 1);
    EXPECT_THROW(FetchPage(Client, Server.Url("/stall"), QString(), Sleeper), EHttpError);
    *release = true;
}

// What the user reads about a failed request: a sentence for its kind, the technical text,
// the address, one to a line.
TEST_F(PageFetcherTest, EachKindOfFailureIsToldInJapaneseWithTheTextAndTheAddress) {
    Server.Route("/busy", [](const httplib::Request&, httplib::Response& Response) {
        Response.status = 503;
    });
    Server.Route("/cut", [](const httplib::Request&, httplib::Response& Response) {
        Response.set_content_provider(100, "text/html",
                                      [](size_t, size_t, httplib::DataSink& Sink) {
                                          Sink.write("only a part", 11);
                                          return false;
                                      });
    });
    const auto release = RouteStalledPage(Server, "/stall");
    Client.SetLowSpeedLimit(1, 1);
    const struct {
        QString Url;
        THttpFailure Failure;
        QString Sentence;
    } cases[] = {
        {Server.Url("/busy"), THttpFailure::Status,
         QStringLiteral("サーバーがエラー 503 を返しました。")},
        {Server.Url("/cut"), THttpFailure::Cut, QStringLiteral("ページの受信が途中で切れました。")},
        {Server.Url("/stall"), THttpFailure::TimedOut,
         QStringLiteral("サーバーが時間内に応答しませんでした。")},
        {QStringLiteral("http://127.0.0.1:%1/page").arg(UnusedLoopbackPort()), THttpFailure::Connect,
         QStringLiteral("サーバーに接続できませんでした。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        try {
            Client.Get(c.Url);
            ADD_FAILURE() << "no exception";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Failure(), c.Failure) << e.what();
            EXPECT_EQ(e.Url(), c.Url);
            const QStringList lines = HttpErrorText(e).split(u'\n');
            ASSERT_EQ(lines.size(), 3) << HttpErrorText(e).toStdString();
            EXPECT_TRUE(lines[0].startsWith(c.Sentence)) << lines[0].toStdString();
            EXPECT_FALSE(lines[1].isEmpty());
            EXPECT_FALSE(lines[1].contains(c.Url)) << lines[1].toStdString();
            EXPECT_EQ(lines[2], c.Url);
        }
    }
    *release = true;
}

}  // namespace
