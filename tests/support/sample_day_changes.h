#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "sample_marketplace.h"

// What a refresh on Day of the sample marketplace of Options (a collection of every genre
// read on Day - 1) is to record, worded as the change export words it, without the time and
// the address: "shop name|item|before|after". Worked out from the marketplace's own model of
// its shops, not from any page.
inline QSet<QString> SampleDayChanges(TSampleMarketplaceOptions Options, int Day) {
    const QStringList captions{"社名", "郵便番号", "住所", "TEL", "FAX", "店舗運営責任者",
                               "店舗セキュリティ責任者", "店舗連絡先"};
    TSampleMarketplaceOptions before = Options;
    before.Day = Day - 1;
    Options.Day = Day;
    const TSampleMarketplace was(before), is(Options);
    QSet<QString> changes;
    for (const TSampleShop& shop : is.shops()) {
        const QString name = TSampleMarketplace::asRead(shop.Name);
        if (shop.Index >= was.shops().size()) {
            changes.insert(name + QStringLiteral("|掲載|なし|あり"));
            continue;
        }
        const TSampleShop& old = was.shops()[shop.Index];
        if (old.ClosedOnDay > 0) continue;
        if (shop.ClosedOnDay > 0) {
            changes.insert(name + QStringLiteral("|掲載|あり|なし"));
            continue;
        }
        const QStringList a{old.CompanyName, old.PostCode, old.Address, old.Tel, old.Fax,
                            old.AdministrationPerson, old.SecurityPerson, old.Email};
        const QStringList b{shop.CompanyName, shop.PostCode, shop.Address, shop.Tel, shop.Fax,
                            shop.AdministrationPerson, shop.SecurityPerson, shop.Email};
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) changes.insert(QStringList({name, captions[i], a[i], b[i]}).join(u'|'));
    }
    return changes;
}
