// Pages whose content the database cannot take as it comes: a listing row longer than its
// column, a row that no column could hold, an information page with a runaway field. None of
// them may hold the collection on one page for ever, and none may cost more than it must.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QHash>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

#include "../crawler/app_options_scope.h"
#include "../crawler/qstring_printer.h"
#include "../crawler/test_database.h"
#include "crawler/genre_list.h"
#include "crawler/http_client.h"
#include "crawler/shop_collection_job.h"
#include "model/shop_repository.h"
#include "recording_host.h"
#include "sample_catalogue.h"
#include "sample_pages.h"
#include "utility/string_utils.h"

namespace {

const QString ErrorPrefix = QStringLiteral("エラー：");
const QString SkippedPrefix = QStringLiteral("取得できないページを飛ばしました。\n");

// One genre of five shops, two a page, in the sample marketplace's markup, served from a
// catalogue the test may change first. The first FailingRequests requests of page 1 are
// answered 503.
class TOddMarketplace {
  public:
    TOddMarketplace() {
        FOptions.Genres = 1;
        FOptions.ShopsPerGenre = 5;
        FOptions.ShopsPerPage = 2;
        Catalogue = TSampleCatalogue::Build(FOptions);
    }
    ~TOddMarketplace() {
        FServer.stop();
        if (FThread.joinable()) FThread.join();
    }

    void Start() {
        const int port = FServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        FPages.SetRoot(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        for (int i = 0; i < Catalogue.Shops.size(); ++i) FShopByCode[Catalogue.Shops[i].Code] = i;
        FServer.set_keep_alive_timeout(1);
        FServer.Get(".*", [this](const httplib::Request& Request, httplib::Response& Response) {
            Handle(QString::fromStdString(Request.path), Response);
        });
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    QString Root() const { return FPages.Root(); }
    QString ListingUrl(int Page) const { return FPages.ListingUrl(0, Page); }
    TAllShopPageParser::TGenreDynArray Genres() const {
        return {{1, Catalogue.Genres[0].Name, ListingUrl(1)}};
    }

    TSampleCatalogue Catalogue;
    std::atomic<int> FailingRequests{0};
    std::atomic<int> FirstPageRequests{0};

  private:
    void Handle(const QString& Path, httplib::Response& Response) {
        QString page;
        for (int p = 1; p <= FPages.ListingPageCount(0); ++p) {
            if (FPages.ListingUrl(0, p) == FPages.Root() + Path.mid(1)) {
                if (p == 1 && ++FirstPageRequests <= FailingRequests) {
                    Response.status = 503;
                    return;
                }
                page = FPages.Listing(0, p);
            }
        }
        const auto shop = FShopByCode.constFind(Path.mid(1).section(u'/', 0, 0));
        if (Path.endsWith(QStringLiteral("/info.html")) && shop != FShopByCode.cend())
            page = FPages.Info(Catalogue.Shops[*shop]);
        if (page.isEmpty()) {
            Response.status = 404;
            return;
        }
        Response.set_content(TStringUtils::UnicodeToAnsi(page, 20932).toStdString(), "text/html");
    }

    TSampleMarketplaceOptions FOptions;
    TSamplePages FPages{Catalogue, FOptions};
    QHash<QString, int> FShopByCode;
    httplib::Server FServer;
    std::thread FThread;
};

class OversizedPagesTest : public ::testing::Test {
  protected:
    void Run(TRecordingHost& Host) {
        FMarket.Start();
        TAppOptionsScope scope(FMarket.Root(), FMarket.Root() + QStringLiteral("image/"));
        AppOptions().PauseMs = 500;  // recorded, never slept
        CollectAllShops(Host, FDb.Data, FClient, FMarket.Genres(), FDir.filePath("none.ini"));
    }
    QStringList Stored(const char* Column) {
        QStringList values;
        for (const QStringList& row :
             FDb.Rows(QStringLiteral("select %1 from SHOPS order by ID").arg(Column)))
            values << row[0];
        return values;
    }

    QTemporaryDir FDir;
    TOddMarketplace FMarket;
    TTestDatabase FDb;
    THttpClient FClient;
};

TEST_F(OversizedPagesTest, ARowLongerThanDeclaredIsStoredAndAnAddressNoColumnHoldsCostsOnlyItsShop) {
    QList<TSampleShop>& shops = FMarket.Catalogue.Shops;
    // Page 1: a plain shop and one whose address is 101 characters, which the URL column
    // (100 declared, 300 bytes) holds. Page 2: a shop whose address no URL column holds, and
    // a plain one. Page 3: a plain shop again.
    const int rootLength = QStringLiteral("http://127.0.0.1:12345/").size();
    shops[1].Code = QString(101 - rootLength - 1, u'l');
    shops[2].Code = QString(320, u'x');
    TRecordingHost host;
    Run(host);

    // Every shop but the one whose address no column holds, in order, with its details.
    const QString root = FMarket.Root();
    EXPECT_EQ(Stored("URL"), (QStringList{root + shops[0].Code + u'/', root + shops[1].Code + u'/',
                                          root + shops[3].Code + u'/', root + shops[4].Code + u'/'}));
    EXPECT_EQ(Stored("URL").value(1).size(), 101 + root.size() - rootLength);
    EXPECT_EQ(Stored("COMPANY_NAME"), (QStringList{shops[0].CompanyName, shops[1].CompanyName,
                                                   shops[3].CompanyName, shops[4].CompanyName}));

    // Page 2 was stored at its first pass; the shop left out is named, and no page skipped.
    const QString page2 =
        FMarket.Catalogue.Genres[0].Name + QStringLiteral(" ジャンル 2 ページの取得中...");
    EXPECT_EQ(host.Statuses.filter(page2).size(), 1);
    EXPECT_EQ(host.Statuses.filter(root + shops[2].Code + u'/').size(), 1)
        << host.Statuses.join(u'\n').toStdString();
    EXPECT_EQ(host.Statuses.filter(QStringLiteral("アドレスが長すぎるショップを保存できませんでした。"))
                  .size(),
              1);
    EXPECT_TRUE(host.Statuses.filter(SkippedPrefix).isEmpty());
    EXPECT_EQ(host.Statuses.last(), QStringLiteral("取得処理を終了しました。"));
}

TEST_F(OversizedPagesTest, NetworkFaultsAreRetriedBeyondTheSkipRule) {
    FMarket.FailingRequests = 5;  // more passes than a page that never fits gets
    TRecordingHost host;
    Run(host);
    EXPECT_EQ(FMarket.FirstPageRequests, 6);
    EXPECT_EQ(host.Statuses.filter(ErrorPrefix).size(), 5);
    EXPECT_TRUE(host.Statuses.filter(SkippedPrefix).isEmpty());
    EXPECT_EQ(Stored("SHOP_URL").size(), 5);
}

TEST_F(OversizedPagesTest, DetailsLongerThanTheirColumnsAreCutAndTheRestKept) {
    // A shop of the standard layout: every field present. Shops are numbered in listing
    // order, which is catalogue order here.
    int index = 0;
    while (index < FMarket.Catalogue.Shops.size() &&
           FMarket.Catalogue.Shops[index].Layout != TSampleShop::TLayout::Standard)
        ++index;
    ASSERT_LT(index, FMarket.Catalogue.Shops.size());
    TSampleShop& shop = FMarket.Catalogue.Shops[index];
    const QString longAddress = QStringLiteral("東京都") + QString(3000, u'丁');
    shop.Written.Address = longAddress;
    shop.Written.SecurityPerson = QString(3001, u'S');
    TRecordingHost host;
    Run(host);

    const TShop stored = TShopRepository::FindById(FDb.Data.WorkQuery, index + 1);
    EXPECT_EQ(stored.FAddress, longAddress.left(2500));
    EXPECT_EQ(stored.FSecurityPerson, QString(3000, u'S'));
    // The fields that fitted are all there.
    EXPECT_EQ(stored.FCompanyName, shop.CompanyName);
    EXPECT_EQ(stored.FPostCode, shop.PostCode);
    EXPECT_EQ(stored.FTel, shop.Tel);
    EXPECT_EQ(stored.FFax, shop.Fax);
    EXPECT_EQ(stored.FAadministrationPerson, shop.AdministrationPerson);
    EXPECT_EQ(stored.FEmail, shop.Email);
    EXPECT_EQ(stored.FSpam, shop.Spam);
    // Said once, for that shop, with the fields that were cut; no error.
    const QStringList cut = host.Statuses.filter(QStringLiteral("長すぎる項目"));
    EXPECT_EQ(cut, QStringList{QStringLiteral("(%1) ").arg(index + 1) + stored.FShopName +
                               QStringLiteral(" 長すぎる項目を欄の長さに切り詰めました：住所、"
                                              "店舗セキュリティ責任者")});
    EXPECT_TRUE(host.Statuses.filter(ErrorPrefix).isEmpty())
        << host.Statuses.join(u'\n').toStdString();
}

}  // namespace
