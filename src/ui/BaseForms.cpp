/*
 * Gives dialogs their shared behaviour: a help action, F1 handling and a form localizer in
 * TfmBase, and a content panel above OK and Cancel buttons in TfmBaseDialog. Both the action and
 * F1 go through ShowHelp, which works out a context number and passes it to the UI services. The
 * numbers are kept as dynamic properties on the widgets, so any widget can carry one.
 */
#include "ui/BaseForms.h"

#include "ui/LcFormLocal.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kHelpContext = "helpContext";
}

void SetHelpContext(QWidget* widget, int helpContext) { widget->setProperty(kHelpContext, helpContext); }

int HelpContextOf(const QWidget* widget) {
    QVariant v = widget->property(kHelpContext);
    // A widget that was never given a number answers 0, which ShowHelp takes as "keep looking".
    return v.isValid() ? v.toInt() : 0;
}

void ShowHelpContext(int helpContext) { UiServices().ShowHelp(helpContext > 0 ? helpContext : 0); }

TfmBase::TfmBase(QWidget* parent) : QDialog(parent) {
    setLayoutDirection(Qt::LeftToRight);
    aShowHelp_ = new QAction(QString::fromStdString(GetLocalizedString("sShowHelp", "&Help")), this);
    connect(aShowHelp_, &QAction::triggered, this, [this] { ShowHelp(); });
    formLocalizer_ = new TLcFormLocalizer(this);
    formLocalizer_->SaveOptions = soIncludeFrames;
}

void TfmBase::ShowHelp() {
    try {
        int context = 0;
        // A form that implements the provider decides alone; even its 0 is final.
        if (auto* provider = dynamic_cast<IHelpContextProvider*>(this)) {
            context = provider->GetHelpContext();
        } else {
            // Climbs from the focused widget to its parents and stops at the first number that
            // isn't 0. With no focus the loop is skipped and the form's own number is used.
            for (QWidget* w = focusWidget(); w && w != this && !context; w = w->parentWidget())
                context = HelpContextOf(w);
            if (!context)
                context = HelpContextOf(this);
        }
        ShowHelpContext(context);
    } catch (...) {
        // Exceptions end here, since Qt does not support throwing out of slots and event handlers.
        ShowCurrentException();
    }
}

void TfmBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TfmBaseDialog::TfmBaseDialog(QWidget* parent) : TfmBase(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    paDialog_ = new QWidget(this);
    paDialog_->setObjectName("paDialog");
    layout->addWidget(paDialog_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QWidget(this);
    buttons->setObjectName("paButtons");
    buttons->setFixedHeight(46);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(8, 8, 8, 8);
    row->addStretch(1);
    bOk_ = new QPushButton(QString::fromStdString(GetLocalizedString("sOK", "&OK")), buttons);
    bCancel_ = new QPushButton(QString::fromStdString(GetLocalizedString("sCancel", "&Cancel")), buttons);
    for (QPushButton* b : {bOk_, bCancel_}) {
        b->setFixedSize(75, 25);
        row->addWidget(b);
    }
    bOk_->setDefault(true);
    layout->addWidget(buttons);
    connect(bOk_, &QPushButton::clicked, this, [this] { done(1); });
    // Cancel gives 2, while Escape goes through QDialog's reject and gives 0.
    connect(bCancel_, &QPushButton::clicked, this, [this] { done(2); });
    resize(339, 226);
}

void TfmBaseDialog::SetOkEnabled(bool enabled) { bOk_->setEnabled(enabled); }

TBaseFrame::TBaseFrame(QWidget* parent) : QWidget(parent) {}
