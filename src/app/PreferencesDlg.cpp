/*
 * Shows four yes/no options as check boxes and copies them back when the dialog is accepted. The
 * constructor builds the boxes and loads them from the caller's options object, which the dialog
 * holds by reference and which must outlive it. ShowOptionsDialog is the only place here that
 * calls StoreOptions, so the object stays unchanged until OK.
 */
#include "app/PreferencesDlg.h"

#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "engine/BaseOptions.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

TfmOptions::TfmOptions(TBaseOptions& options, QWidget* parent) : TfmBaseDialog(parent), options_(options) {
    setObjectName("fmOptions");
    setWindowTitle(Text("sOptionsCaption", "Options"));
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(12, 12, 12, 4);
    // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
    auto* group = new QGroupBox(Text("sConfirmationsGroup", " Confirmations && Messages  "),
                                DialogPanel());
    auto* boxes = new QVBoxLayout(group);
    // Makes one box and adds it to the group, so the order of the calls below is the order on
    // screen.
    auto box = [group, boxes](const char* name, const char* id, const char* text) {
        auto* b = new QCheckBox(Text(id, text), group);
        b->setObjectName(name);
        boxes->addWidget(b);
        return b;
    };
    cbConfirmExit_ = box("cbConfirmExit", "sConfirmExitCheck", "Confirm exit from the application");
    cbShowProjectLoadedMsg_ = box("cbShowProjectLoadedMsg", "sShowProjectLoadedCheck",
                                  "Show message when project is loaded successfully");
    cbAskSaveProject_ = box("cbAskSaveProject", "sAskSaveProjectCheck",
                            "Propose to save the current project when export process is completed");
    cbAskLoadProject_ = box("cbAskLoadProject", "sAskLoadProjectCheck",
                            "Propose to load an existing project when application is started");
    layout->addWidget(group);
    layout->addStretch(1);
    resize(428, 197 + 46);
    // Must come after the boxes are made, since it sets all four pointers' check states.
    LoadOptions();
}

void TfmOptions::LoadOptions() {
    cbConfirmExit_->setChecked(options_.ConfirmExit);
    cbShowProjectLoadedMsg_->setChecked(options_.LoadProjectMessage);
    cbAskSaveProject_->setChecked(options_.AskSaveProject);
    cbAskLoadProject_->setChecked(options_.AskLoadProject);
}

// The mirror of LoadOptions: a new option needs a line in both. LoadProjectMessage belongs to the
// box named ShowProjectLoadedMsg.
void TfmOptions::StoreOptions() {
    options_.ConfirmExit = cbConfirmExit_->isChecked();
    options_.LoadProjectMessage = cbShowProjectLoadedMsg_->isChecked();
    options_.AskSaveProject = cbAskSaveProject_->isChecked();
    options_.AskLoadProject = cbAskLoadProject_->isChecked();
}

bool ShowOptionsDialog(TBaseOptions& options, QWidget* parent) {
    TfmOptions dialog(options, parent);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    dialog.StoreOptions();
    return true;
}
