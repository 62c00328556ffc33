#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What the check-list dialog tells about the lines typed: which match a shop's code exactly
// (as the marks do), and which could be mended: a pasted shop address, or spaces at either
// end.
struct TCheckListReview {
    int Entries = 0;  // non-empty lines
    int Matching = 0;
    QStringList Unmatched;  // in the order typed
    bool HasShopAddresses = false;
    bool HasOuterSpaces = false;

    static TCheckListReview Of(const QStringList& Lines, const QSet<QString>& ShopCodes);
    // The summary shown under the list.
    QString Text() const;
};

// A line that is a shop's address under the marketplace root becomes the shop's code;
// other lines stay as they are.
QStringList ShopAddressesToCodes(const QStringList& Lines);
// Each line without spaces (also the ideographic one) at either end.
QStringList WithoutOuterSpaces(const QStringList& Lines);
