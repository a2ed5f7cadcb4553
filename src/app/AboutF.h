#pragma once
// The about box: the program's icon and title, its version, the links to
// the maker's and the product's web pages and the rights notice.

#include "ui/BaseForms.h"

class QLabel;
class TAPLinkLabel;

class TfmAbout : public TfmBase {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    QLabel* AppIcon() const { return imAppIcon_; }
    QLabel* AppName() const { return laAppName_; }
    QLabel* Version() const { return laVersion_; }
    TAPLinkLabel* CompanyHomePage() const { return laCompanyHomePage_; }
    TAPLinkLabel* ProductHomePage() const { return laProductHomePage_; }
    QLabel* Notice() const { return laNotice_; }
    QPushButton* OkButton() const { return bOK_; }

protected:
    // Enter and Escape both close the box with OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* imAppIcon_;
    QLabel* laAppName_;
    QLabel* laVersion_;
    TAPLinkLabel* laCompanyHomePage_;
    TAPLinkLabel* laProductHomePage_;
    QLabel* laNotice_;
    QPushButton* bOK_;
};

// Shows the box modally and frees it.
void ShowAboutBox(QWidget* parent = nullptr);
