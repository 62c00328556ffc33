#pragma once

#include <QString>
#include <QtGlobal>

// One shop as it travels between the database, the shop detail step and the information
// page parser. A record that was never filled has empty texts, 0 and false.
struct TShop {
    qint32 FID = 0;
    QString FUrl;
    QString FGenre;
    QString FShopName;
    QString FCompanyName;
    QString FPostCode;
    QString FAddress;
    QString FTel;
    QString FFax;
    QString FAadministrationPerson;
    QString FSecurityPerson;
    QString FEmail;
    bool FChecked = false;
    QString FShopUrl;  // the shop code: ParseShopUrl(FUrl) when built by Create
    bool FSpam = false;

    static TShop Create(const QString& Url, const QString& Genre, const QString& ShopName,
                        const QString& CompanyName, const QString& PostCode, const QString& Address,
                        const QString& Tel, const QString& Fax,
                        const QString& AadministrationPerson, const QString& SecurityPerson,
                        const QString& Email, bool Spam, bool Checked, qint32 ID);

    // Overwrites the company details; number, address, genre, name, mark and code stay.
    void SetDetail(const QString& CompanyName, const QString& PostCode, const QString& Address,
                   const QString& Tel, const QString& Fax, const QString& AadministrationPerson,
                   const QString& SecurityPerson, const QString& Email, bool Spam);

    // Compares every field except FID and FShopUrl, texts exactly.
    bool operator==(const TShop& Other) const;

    // The information page address on the marketplace at Root, built from the last path
    // segment of FUrl.
    QString GetInfoUrl(const QString& Root) const;

    // The text between the last two "/" of an address ending in "/", else empty.
    static QString GetShopCode(const QString& Url);
    // The information page address of a shop code on the marketplace at Root (the code is
    // used unchanged).
    static QString GetShopUrl(const QString& Root, const QString& ShopCode);
    // The first path segment after the marketplace root Root, wherever the root first occurs
    // followed by a segment; empty when there is none.
    static QString ParseShopUrl(const QString& Root, const QString& Url);
};
