#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What the check-list dialog tells about the lines typed: which match a shop's code exactly
// (as the marks do), and which could be mended: a pasted shop address, spaces at either
// end, or letters typed full-width (a Japanese keyboard's ａｏｂａ－ｓｈｏｐ for aoba-shop).
struct TCheckListReview {
    int Entries = 0;  // non-empty lines
    int Matching = 0;
    QStringList Unmatched;  // in the order typed
    bool HasShopAddresses = false;
    bool HasOuterSpaces = false;
    bool HasFullWidthLetters = false;

    // Root: the marketplace root of the shops' addresses.
    static TCheckListReview Of(const QStringList& Lines, const QSet<QString>& ShopCodes,
                               const QString& Root);
    // The summary shown under the list.
    QString Text() const;
};

// A line that is a shop's address under the marketplace root Root becomes the shop's code;
// other lines stay as they are.
QStringList ShopAddressesToCodes(const QStringList& Lines, const QString& Root);
// Each line without spaces (also the ideographic one) at either end.
QStringList WithoutOuterSpaces(const QStringList& Lines);
// Each line with its full-width letters, digits and signs (U+FF01 to U+FF5E) in their
// half-width form; everything else stays.
QStringList WithHalfWidthLetters(const QStringList& Lines);
