#include "desktop/form_about_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "desktop/app_info.h"
#include "desktop/desktop_fonts.h"
#include "desktop/open_web_site.h"
#include "utility/app_options.h"

namespace {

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

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 329, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/icons/vantrel.png")));
    ProgramIcon->setScaledContents(true);

    ProductName = NewLabel(Panel1, "ProductName", 88, 16, 15);
    Version = NewLabel(Panel1, "Version", 88, 40, 13);
    Copyright = NewLabel(Panel1, "Copyright", 8, 80, 13);

    const QString url = AppOptions().ProductPageUrl;
    LinkLabel1 = NewLabel(Panel1, "LinkLabel1", 8, 109, 11);
    LinkLabel1->resize(290, 17);
    LinkLabel1->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
    LinkLabel1->setTextFormat(Qt::RichText);
    LinkLabel1->setCursor(Qt::PointingHandCursor);
    connect(LinkLabel1, &QLabel::linkActivated, this, &TFormAboutBox::LinkLabel1LinkClick);

    LabelComment = NewLabel(Panel1, "LabelComment", 8, 140, 11);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(255, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    const TkAppInfo info;
    ProductName->setText(QApplication::applicationName());
    Version->setText(info.GetInfo(TkAppInfo::FileVersion));
    Copyright->setText(info.GetInfo(TkAppInfo::LegalCopyright));
    LabelComment->setText(info.GetInfo(TkAppInfo::Comments));
    for (QLabel* label : {ProductName, Version, Copyright, LabelComment}) label->adjustSize();
}

void TFormAboutBox::LinkLabel1LinkClick(const QString& Link) {
    // A link that cannot be opened is of no consequence to the box.
    OpenWebSite(Link);
}
