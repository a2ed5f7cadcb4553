#include "app/AboutF.h"

#include "ui/APLinkLabel.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/VersionInfo.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFrame* Bevel(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TfmAbout::TfmAbout(QWidget* parent) : TfmBase(parent) {
    setObjectName("fmAbout");
    const TBaseAppConsts* consts = GetAppConsts();
    const std::string title = consts ? consts->FullTitle() : std::string();
    const TCompany* company = consts ? &consts->CompanyClass() : nullptr;
    setWindowTitle(Q(FormatLocalizedString("sAboutFmt", "About %s", {title})));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 8, 8);
    auto* top = new QHBoxLayout;
    imAppIcon_ = new QLabel(this);
    imAppIcon_->setObjectName("imAppIcon");
    imAppIcon_->setPixmap(TdmBase::Get().AppIcon().pixmap(32, 32));
    imAppIcon_->setFixedSize(32, 32);
    top->addWidget(imAppIcon_, 0, Qt::AlignTop);
    top->addSpacing(16);
    laAppName_ = new QLabel(Q(title), this);
    laAppName_->setObjectName("laAppName");
    QFont big = laAppName_->font();
    big.setBold(true);
    big.setPixelSize(19);
    laAppName_->setFont(big);
    top->addWidget(laAppName_, 1, Qt::AlignTop);
    layout->addLayout(top);
    layout->addSpacing(16);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(48, 0, 0, 0);
    auto hint = [this](const char* name, const char* id, const char* text) {
        auto* l = new QLabel(Text(id, text), this);
        l->setObjectName(name);
        QFont small = l->font();
        small.setPixelSize(11);
        l->setFont(small);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    laVersion_ = new QLabel(Q(GetProgramVersionText(UserFormatSettings())), this);
    laVersion_->setObjectName("laVersion");
    laCompanyHomePage_ = new TAPLinkLabel(this);
    laCompanyHomePage_->setObjectName("laCompanyHomePage");
    laCompanyHomePage_->setToolTip(
        Text("sCompanyHomePageHint", "Click here if you want to know more about our products"));
    laProductHomePage_ = new TAPLinkLabel(this);
    laProductHomePage_->setObjectName("laProductHomePage");
    laProductHomePage_->setToolTip(Text("sProductHomePageDownloadHint", "Click here to download the latest version"));
    // Each link shows the address it opens.
    const std::string companyUrl = company ? company->WebSiteURL() : std::string();
    const std::string productUrl = consts ? consts->HomePageURL() : std::string();
    laCompanyHomePage_->setText(Q(companyUrl));
    laCompanyHomePage_->SetURL(companyUrl);
    laProductHomePage_->setText(Q(productUrl));
    laProductHomePage_->SetURL(productUrl);
    grid->addWidget(hint("laVersionHint", "sVersionHint", "Version:"), 0, 0);
    grid->addWidget(laVersion_, 0, 1);
    grid->addWidget(hint("laCompanyHomePageHint", "sCompanyWebSite", "Company Web Site:"), 1, 0);
    grid->addWidget(laCompanyHomePage_, 1, 1);
    grid->addWidget(hint("laProductHomePageHint", "sProductHomePage", "Product Home Page:"), 2, 0);
    grid->addWidget(laProductHomePage_, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(Bevel(this, "blTop"));
    layout->addWidget(Bevel(this, "blBottom"));

    auto* bottom = new QHBoxLayout;
    laNotice_ = new QLabel(
        Q(FormatLocalizedString("sRightsNotice", "Copyright \u00A9 %s. All rights reserved.",
                                {company ? company->DisplayName() : std::string()})),
        this);
    laNotice_->setObjectName("laNotice");
    bottom->addWidget(laNotice_, 1);
    bOK_ = new QPushButton(Text("sOK", "&OK"), this);
    bOK_->setObjectName("bOK");
    bOK_->setFixedSize(75, 25);
    bOK_->setDefault(true);
    bottom->addWidget(bOK_);
    layout->addLayout(bottom);
    connect(bOK_, &QPushButton::clicked, this, [this] { done(1); });
    resize(428, 231);
}

void TfmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(1);
        event->accept();
        return;
    }
    TfmBase::keyPressEvent(event);
}

void ShowAboutBox(QWidget* parent) {
    TfmAbout box(parent);
    UiServices().ExecDialog(box);
}
