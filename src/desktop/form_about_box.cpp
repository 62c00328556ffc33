/*
 * Lays out a fixed-size box with the program's icon, name, version texts and a link. The
 * constructor does nearly all the work: it places the labels by pixel while they are still empty,
 * sets the link, and fills and sizes the other labels last. ProductPageUrl chooses the link's
 * target, and a click brings that target back as text, which goes to OpenWebSite as a URL.
 */
#include "desktop/form_about_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "desktop/app_info.h"
#include "desktop/desktop_fonts.h"
#include "desktop/help_file.h"
#include "desktop/open_web_site.h"
#include "utility/app_options.h"

namespace {

// The label gets a place but no size, because its text is not known yet. The caller has to call
// resize or adjustSize on it.
QLabel* NewLabel(QWidget* Parent, const char* Name, int Left, int Top, int FontPixels) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->move(Left, Top);
    label->setFont(SansSerifPixelFont(FontPixels));
    return label;
}

}  // namespace

TFormAboutBox::TFormAboutBox(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("FormAboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFont(SansSerifPixelFont(11));
    setFixedSize(347, 213);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    FramePanel = new QFrame(this);
    FramePanel->setObjectName(QStringLiteral("FramePanel"));
    FramePanel->setGeometry(8, 8, 329, 161);
    FramePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FramePanel->setLineWidth(2);

    ProgramIcon = new QLabel(FramePanel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/icons/vantrel.png")));
    ProgramIcon->setScaledContents(true);

    ProductName = NewLabel(FramePanel, "ProductName", 88, 16, 15);
    Version = NewLabel(FramePanel, "Version", 88, 40, 13);
    Copyright = NewLabel(FramePanel, "Copyright", 8, 80, 13);

    const QUrl url = ProductPageUrl();
    ProductPageLink = NewLabel(FramePanel, "ProductPageLink", 8, 109, 11);
    // The link ends at 8 + 290 = 298 of the panel's 329 pixels. It is left out of the adjustSize
    // loop below, so a long address is cut there instead of running over the frame.
    ProductPageLink->resize(290, 17);
    // The target fully encoded, so that it reads back as the same URL whatever it holds.
    ProductPageLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                      url.toDisplayString().toHtmlEscaped()));
    ProductPageLink->setTextFormat(Qt::RichText);
    ProductPageLink->setCursor(Qt::PointingHandCursor);
    // Without a page to show there is no link, rather than one into a build folder.
    ProductPageLink->setVisible(!url.isEmpty());
    // QLabel emits linkActivated only while openExternalLinks is off, which is its default.
    connect(ProductPageLink, &QLabel::linkActivated, this, &TFormAboutBox::ProductPageLinkClick);

    LabelComment = NewLabel(FramePanel, "LabelComment", 8, 140, 11);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(255, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // An exception from here on leaves the constructor; the widgets made so far are children of
    // the dialog and go with its base class.
    const TkAppInfo info;
    ProductName->setText(QApplication::applicationName());
    Version->setText(info.GetInfo(TkAppInfo::FileVersion));
    Copyright->setText(info.GetInfo(TkAppInfo::LegalCopyright));
    LabelComment->setText(info.GetInfo(TkAppInfo::Comments));
    // The sizes are taken from the texts, so this has to follow the setText calls.
    for (QLabel* label : {ProductName, Version, Copyright, LabelComment}) label->adjustSize();
}

void TFormAboutBox::ProductPageLinkClick(const QString& Link) {
    // A link that cannot be opened is of no consequence to the box.
    OpenWebSite(QUrl(Link));
}

QUrl TFormAboutBox::ProductPageUrl() {
    return ProductPageUrl(QCoreApplication::applicationDirPath());
}

QUrl TFormAboutBox::ProductPageUrl(const QString& ProgramFolder) {
    const QString setting = AppOptions().ProductPageUrl;
    if (!setting.isEmpty()) return QUrl(setting);
    const QString help = InstalledHelpFile(ProgramFolder);
    return help.isEmpty() ? QUrl() : QUrl::fromLocalFile(help);
}
