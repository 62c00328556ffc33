#include "sample_catalogue.h"

#include <QByteArray>
#include <array>

std::uint64_t TSampleRandom::Next() {
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int TSampleRandom::Below(int Bound) { return Bound <= 0 ? 0 : int(Next() % std::uint64_t(Bound)); }

double TSampleRandom::Unit(std::uint64_t Seed, const QByteArray& Key, std::uint64_t Salt) {
    // FNV-1a over the key, mixed with seed and salt through one generator step.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : Key) h = (h ^ std::uint8_t(c)) * 0x100000001B3ull;
    TSampleRandom mix(h ^ (Seed * 0x9E3779B97F4A7C15ull) ^ (Salt << 32));
    return double(mix.Next() >> 11) / double(1ull << 53);
}

namespace {

using TLayout = TSampleShop::TLayout;

// Genre names as the index writes them; one carries a character reference.
const std::array<const char*, 20> GenreNamePool = {
    "レディースファッション", "メンズファッション", "本・雑誌&amp;コミック", "食品",
    "スイーツ・お菓子",       "インテリア・寝具",   "キッチン用品・食器",    "花・ガーデン・DIY",
    "ペット・ペットグッズ",   "おもちゃ・ホビー",   "スポーツ・アウトドア",  "家電",
    "パソコン・周辺機器",     "美容・コスメ",       "日本酒・焼酎",          "ワイン",
    "楽器・音響機器",         "手芸・クラフト",     "水・ソフトドリンク",    "バッグ・小物",
};

struct TWordPair {
    const char* Code;
    const char* Text;
};
const std::array<TWordPair, 10> ShopStemPool = {{
    {"sakura", "さくら"},
    {"midori", "みどり"},
    {"hikari", "ひかり"},
    {"aoba", "あおば"},
    {"koharu", "こはる"},
    {"tsubasa", "つばさ"},
    {"yamabiko", "やまびこ"},
    {"umikaze", "うみかぜ"},
    {"hoshizora", "ほしぞら"},
    {"komorebi", "こもれび"},
}};
const std::array<TWordPair, 9> ShopKindPool = {{
    {"zakka", "雑貨店"},
    {"shobo", "書房"},
    {"chaho", "茶舗"},
    {"saketen", "酒店"},
    {"kobo", "工房"},
    {"shoten", "商店"},
    {"honpo", "本舗"},
    {"store", "ストア"},
    {"gift", "雑貨&amp;ギフト"},
}};
const std::array<const char*, 8> CompanyStemPool = {
    "サンプル商事", "みらい物産", "あさひ屋", "フォレスト",
    "ミナト商会",   "ヒノデ企画", "コトブキ", "ハルカ堂",
};
const std::array<const char*, 3> CompanyFormPool = {"株式会社", "有限会社", "合同会社"};
const std::array<const char*, 8> TownPool = {
    "東京都千代田区丸の内",     "大阪府大阪市北区梅田",       "北海道札幌市中央区北一条西",
    "愛知県名古屋市中村区名駅", "福岡県福岡市博多区博多駅前", "京都府京都市下京区四条通",
    "宮城県仙台市青葉区一番町", "広島県広島市中区紙屋町",
};
const std::array<const char*, 8> FamilyNamePool = {"山田", "佐藤", "鈴木", "高橋",
                                                   "田中", "伊藤", "渡辺", "中村"};
const std::array<const char*, 8> GivenNamePool = {"太郎", "花子", "一郎", "美咲",
                                                  "健",   "由美", "翔太", "直子"};

// Every layout turns up within eight consecutive shops; most pages are the standard one.
const std::array<TLayout, 8> LayoutCycle = {
    TLayout::Standard,      TLayout::FullWidth, TLayout::Standard,  TLayout::CrLf,
    TLayout::MissingFields, TLayout::Standard,  TLayout::FullWidth, TLayout::Closed,
};

template <typename TPool>
auto Pick(const TPool& Pool, TSampleRandom& Random) {
    return Pool[std::size_t(Random.Below(int(Pool.size())))];
}

QString Digits(TSampleRandom& Random, int Count) {
    QString text;
    for (int i = 0; i < Count; ++i) text += QChar(u'0' + Random.Below(10));
    return text;
}

// Half-width digits and hyphen to their full-width forms.
QString FullWidth(const QString& Text) {
    QString wide;
    for (QChar c : Text) {
        if (c.isDigit())
            wide += QChar(0xFF10 + (c.unicode() - u'0'));
        else if (c == u'-')
            wide += QChar(0xFF0D);
        else
            wide += c;
    }
    return wide;
}

QString PersonName(TSampleRandom& Random) {
    return QString::fromUtf8(Pick(FamilyNamePool, Random)) + u' ' +
           QString::fromUtf8(Pick(GivenNamePool, Random));
}

TSampleShop::TWritten WriteShopDetails(const QString& Code, TSampleRandom& Random) {
    TSampleShop::TWritten w;
    w.CompanyName = QString::fromUtf8(Pick(CompanyFormPool, Random)) +
                    QString::fromUtf8(Pick(CompanyStemPool, Random));
    w.PostCode = Digits(Random, 3) + u'-' + Digits(Random, 4);
    w.Address = QString::fromUtf8(Pick(TownPool, Random)) + QStringLiteral("%1-%2-%3")
                                                                .arg(1 + Random.Below(9))
                                                                .arg(1 + Random.Below(20))
                                                                .arg(1 + Random.Below(30));
    if (Random.Below(2) == 0)
        w.Address += QStringLiteral(" サンプルビル%1F").arg(2 + Random.Below(8));
    const QString area = QStringLiteral("0%1").arg(1 + Random.Below(9));
    const QString local = Digits(Random, 4);
    w.Tel = area + u'-' + local + u'-' + Digits(Random, 4);
    w.Fax = area + u'-' + local + u'-' + Digits(Random, 4);
    w.AdministrationPerson = PersonName(Random);
    w.SecurityPerson = PersonName(Random);
    w.Email = Code + QStringLiteral("@example.com");
    return w;
}

// Fits the written texts to the layout and sets what a correct parse of the page yields.
void ApplyLayout(TSampleShop& Shop) {
    TSampleShop::TWritten& w = Shop.Written;
    const QString halfWidthPostCode = w.PostCode;
    switch (Shop.Layout) {
        case TLayout::Standard:
        case TLayout::CrLf: {
            // CR LF lines read as LF lines do: no value keeps the CR.
            Shop.CompanyName = w.CompanyName;
            Shop.PostCode = w.PostCode;
            Shop.Address = w.Address;
            Shop.Fax = w.Fax;
            Shop.AdministrationPerson = w.AdministrationPerson;
            Shop.Email = w.Email;
            Shop.Spam = true;
            break;
        }
        case TLayout::FullWidth:
            // The postcode is read in half-width digits; the address keeps its width.
            w.PostCode = FullWidth(halfWidthPostCode);
            w.Address = FullWidth(w.Address);
            w.Fax.clear();
            Shop.CompanyName = w.CompanyName;
            Shop.PostCode = halfWidthPostCode;
            Shop.Address = w.Address;
            Shop.AdministrationPerson = w.AdministrationPerson;
            Shop.Email = w.Email;
            break;
        case TLayout::MissingFields:
            // Spaces around the company name go, as around every other value.
            Shop.CompanyName = w.CompanyName;
            w.CompanyName = u' ' + w.CompanyName + QStringLiteral("　");
            w.PostCode.clear();
            w.Address.clear();
            w.Fax.clear();
            w.AdministrationPerson.clear();
            w.Email.clear();
            break;
        case TLayout::Closed:
            return;  // no company name line: nothing is read
    }
    Shop.Tel = w.Tel;
    Shop.SecurityPerson = w.SecurityPerson;
}

// Shares of the shops that, on each later day, change a field or close, and of the genres
// where a shop opens.
constexpr double ChangeShare = 0.2;
constexpr double CloseShare = 0.06;
constexpr double OpenShare = 0.5;

double DayUnit(const TSampleMarketplaceOptions& Options, const QString& Key, int Day, int What) {
    return TSampleRandom::Unit(Options.Seed, Key.toUtf8(), std::uint64_t(Day) * 4 + std::uint64_t(What) + 1000);
}

// The days after the shop opened, up to Options.Day: each may change one written field (the
// telephone number, the running person or the company) or close the shop for good.
void LiveDays(TSampleShop& Shop, const TSampleMarketplaceOptions& Options) {
    Shop.ChangedOnDay = Shop.OpenedOnDay;
    for (int day = Shop.OpenedOnDay + 1; day <= Options.Day; ++day) {
        if (DayUnit(Options, Shop.Code, day, 0) < CloseShare) {
            Shop.ClosedOnDay = day;
            return;
        }
        if (DayUnit(Options, Shop.Code, day, 1) >= ChangeShare) continue;
        TSampleRandom random(std::uint64_t(Options.Seed) * 7919u + std::uint64_t(day) * 104729u +
                             std::uint64_t(Shop.Index));
        TSampleShop::TWritten& w = Shop.Written;
        switch (random.Below(3)) {
            case 0:
                w.Tel = w.Tel.left(w.Tel.lastIndexOf(u'-') + 1) + Digits(random, 4);
                break;
            case 1:
                w.AdministrationPerson = PersonName(random);
                break;
            default:
                w.CompanyName = QString::fromUtf8(Pick(CompanyFormPool, random)) +
                                QString::fromUtf8(Pick(CompanyStemPool, random));
                break;
        }
        Shop.ChangedOnDay = day;
    }
}

TSampleShop NewShop(int Index, const TSampleMarketplaceOptions& Options, int OpenedOnDay = 0) {
    TSampleRandom random(std::uint64_t(Options.Seed) * 1000003u + std::uint64_t(Index));
    const TWordPair stem = Pick(ShopStemPool, random);
    const TWordPair kind = Pick(ShopKindPool, random);
    TSampleShop shop;
    shop.Index = Index;
    shop.Code = QStringLiteral("%1-%2%3")
                    .arg(QLatin1String(stem.Code), QLatin1String(kind.Code))
                    .arg(Index + 1, 3, 10, QLatin1Char('0'));
    shop.Name = QString::fromUtf8(stem.Text) + QString::fromUtf8(kind.Text) + u' ' +
                QString::number(Index + 1);
    shop.ShopOfTheYear = random.Below(4) == 0;
    shop.Layout =
        LayoutCycle[std::size_t((std::uint64_t(Index) + Options.Seed) % LayoutCycle.size())];
    shop.Written = WriteShopDetails(shop.Code, random);
    shop.OpenedOnDay = OpenedOnDay;
    LiveDays(shop, Options);
    ApplyLayout(shop);
    return shop;
}

QString GenreName(int Index) {
    const int size = int(GenreNamePool.size());
    QString name = QString::fromUtf8(GenreNamePool[std::size_t(Index % size)]);
    if (Index >= size) name += u' ' + QString::number(Index / size + 1);
    return name;
}

// The shops that opened after day 0, each at the end of its genre; then the closed shops
// leave the listings (they stay in Shops, so that every index keeps its shop).
void OpenAndClose(TSampleCatalogue& Catalogue, const TSampleMarketplaceOptions& Options) {
    for (int day = 1; day <= Options.Day; ++day) {
        for (TSampleGenre& genre : Catalogue.Genres) {
            if (DayUnit(Options, genre.Id, day, 2) >= OpenShare) continue;
            const int index = int(Catalogue.Shops.size());
            Catalogue.Shops.append(NewShop(index, Options, day));
            Catalogue.Shops[index].GenreNames.append(genre.Name);
            genre.ShopIndexes.append(index);
        }
    }
    if (Options.Day == 0) return;
    for (TSampleGenre& genre : Catalogue.Genres) {
        genre.ShopIndexes.removeIf(
            [&](int Index) { return Catalogue.Shops[Index].ClosedOnDay > 0; });
    }
}

}  // namespace

TSampleCatalogue TSampleCatalogue::Build(const TSampleMarketplaceOptions& Options) {
    TSampleCatalogue catalogue;
    for (int g = 0; g < Options.Genres; ++g) {
        TSampleGenre genre;
        genre.Name = GenreName(g);
        genre.Id = QString::number(100 + g);
        for (int row = 0; row < Options.ShopsPerGenre; ++row) {
            // Every sixth row from the fifth on shows the shop one row up in the previous
            // genre (a row that is never shared itself), so those shops are listed under
            // exactly two genres.
            const QList<int> previous = g > 0 ? catalogue.Genres[g - 1].ShopIndexes : QList<int>();
            int index;
            if (row % 6 == 4 && row - 1 < previous.size()) {
                index = previous[row - 1];
            } else {
                index = int(catalogue.Shops.size());
                catalogue.Shops.append(NewShop(index, Options));
            }
            genre.ShopIndexes.append(index);
            catalogue.Shops[index].GenreNames.append(genre.Name);
        }
        catalogue.Genres.append(genre);
    }
    for (TSampleGenre& genre : catalogue.Genres) {
        for (int row = 0; row < Options.AddedShopsPerGenre; ++row) {
            const int index = int(catalogue.Shops.size());
            catalogue.Shops.append(NewShop(index, Options));
            catalogue.Shops[index].GenreNames.append(genre.Name);
            genre.ShopIndexes.append(index);
        }
    }
    OpenAndClose(catalogue, Options);
    return catalogue;
}
