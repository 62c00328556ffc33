#include "crawler/shop_info_page.h"

#include "crawler/page_text.h"
#include "model/shop.h"
#include "utility/html_references.h"
#include "utility/regex_utility.h"
#include "utility/string_utils.h"

namespace {

const QString SpamMark = QStringLiteral("○");

// Pattern and subject: the capture of "<prefix>([^\n]*)\n" is the rest of the line. The
// class excludes only LF, so on CR LF pages the capture keeps the CR (TPageText::Value drops
// it). Captures stay raw while the block is advanced past them: that is the page's text.
QString LineAfter(const QString& Subject, const QString& Prefix) {
    return TRegexUtility::GetRegexText(Subject, Prefix + QStringLiteral("([^\\n]*)\n"));
}

void ReadPostCodeAndAddress(TShopInfoFields& Fields, QString& Block) {
    const QString raw = LineAfter(Block, QStringLiteral("<dd>〒"));
    if (raw.isEmpty()) return;
    Block = TPageText::AdvancePast(Block, raw);
    const QString line = THtmlReferences::Decode(raw);
    // Full-width digits are common in postcodes; \d only knows ASCII digits.
    const QString halfWidth = TStringUtils::Convert(line, LCMAP_HALFWIDTH);
    const QString postCode =
        TRegexUtility::GetRegexText(halfWidth, QStringLiteral("(\\d\\d\\d-?\\d\\d\\d\\d)"));
    if (postCode.isEmpty()) return;
    Fields[sifPostCode] = postCode;
    Fields[sifAddress] = TPageText::DecodedValue(line.mid(postCode.size()));
}

void ReadTelAndFax(TShopInfoFields& Fields, QString& Block, const QString& Page) {
    const QString raw = LineAfter(Page, QStringLiteral("<dd>TEL:"));
    if (raw.isEmpty()) return;
    Block = TPageText::AdvancePast(Block, raw);
    // Decoded before the cut, so that "FAX:" written as references is still found.
    const QString line = THtmlReferences::Decode(raw);
    const QString faxLabel = QStringLiteral("FAX:");
    const qsizetype fax = line.indexOf(faxLabel);
    if (fax < 0) {
        Fields[sifTel] = TPageText::DecodedValue(line);
        return;
    }
    Fields[sifTel] = TPageText::DecodedValue(line.left(fax));
    Fields[sifFax] = TPageText::DecodedValue(line.mid(fax + faxLabel.size()));
}

// A field whose line is looked for in the block; the block moves past it when found.
void ReadBlockField(TShopInfoFields& Fields, TShopInfoField Field, QString& Block,
                    const QString& Pattern) {
    const QString found = TRegexUtility::GetRegexText(Block, Pattern);
    if (found.isEmpty()) return;
    Block = TPageText::AdvancePast(Block, found);
    Fields[Field] = TPageText::Value(found);
}

}  // namespace

TShopInfoFields ParseShopInfoPage(const QString& Page) {
    TShopInfoFields fields;
    QString block = TPageText::CutBetween(
        TPageText::CutBetween(Page, QStringLiteral("<b>"), QStringLiteral("</table>")),
        QStringLiteral("<p>"), QStringLiteral("</td>"));

    // Without the company name this is not an information page (an error or notice page
    // may still mention telephones or advertising mail), so nothing else is read.
    const QString companyName = LineAfter(Page, QStringLiteral("<dt>"));
    if (companyName.isEmpty()) return fields;
    fields[sifCompanyName] = TPageText::Value(companyName);
    block = TPageText::AdvancePast(block, companyName);

    ReadPostCodeAndAddress(fields, block);
    ReadTelAndFax(fields, block, Page);
    ReadBlockField(fields, sifAdministrationPerson, block,
                   QStringLiteral("<dd>店舗運営責任者:([^\\n]*)\n"));
    ReadBlockField(fields, sifSecurityPerson, block,
                   QStringLiteral("<dd>店舗セキュリティ責任者:([^\\n]*)\n"));
    // The mail link's text is the contact; "." stops at the line end, so with several
    // links on the line the last one wins. The text itself may hold a raw CR (a name that
    // spans lines), which reads as a space like in every other value.
    ReadBlockField(fields, sifEmail, block, QStringLiteral("<dd>店舗連絡先:.*>([^\\n]*?)</a>"));
    if (Page.contains(QStringLiteral("特定電子メール"))) fields[sifSpam] = SpamMark;
    return fields;
}

void ApplyShopInfo(TShop& Shop, const TShopInfoFields& Fields) {
    Shop.SetDetail(Fields[sifCompanyName], Fields[sifPostCode], Fields[sifAddress], Fields[sifTel],
                   Fields[sifFax], Fields[sifAdministrationPerson], Fields[sifSecurityPerson],
                   Fields[sifEmail], Fields[sifSpam] == SpamMark);
}
