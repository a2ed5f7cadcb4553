#pragma once
// "Options": the four switches that steer the prompts around projects and
// quitting. OK writes them into the options object (saved to config.xml
// when the wizard closes); Cancel changes nothing.

#include "ui/BaseForms.h"

class QCheckBox;
class TBaseOptions;

class TfmOptions : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmOptions(TBaseOptions& options, QWidget* parent = nullptr);
    // The check boxes from the options, and back.
    void LoadOptions();
    void StoreOptions();

    QCheckBox* ConfirmExitBox() const { return cbConfirmExit_; }
    QCheckBox* ShowProjectLoadedBox() const { return cbShowProjectLoadedMsg_; }
    QCheckBox* AskSaveProjectBox() const { return cbAskSaveProject_; }
    QCheckBox* AskLoadProjectBox() const { return cbAskLoadProject_; }

private:
    TBaseOptions& options_;
    QCheckBox* cbConfirmExit_;
    QCheckBox* cbShowProjectLoadedMsg_;
    QCheckBox* cbAskSaveProject_;
    QCheckBox* cbAskLoadProject_;
};

// True when the dialog closed with OK (and the options were written).
bool ShowOptionsDialog(TBaseOptions& options, QWidget* parent = nullptr);
