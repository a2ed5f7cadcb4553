#pragma once
// The base of the query builder's properties dialogs (a dialect's query,
// link and datasource options) and the form localizer those dialogs carry.
//
// Run stores the model object and the context, loads the entries, shows
// the dialog modally (through the user-interface services), and applies
// the entries when it closed with OK. Closing with anything but Cancel
// validates first: a refusal (an exception) keeps the dialog open and
// shows its message. Loading, applying and validating are the dialect
// dialog's (TvtQBPropertiesForm, querybuilder/core/vtSyntaxProvider.h).
//
// TvtQBLocalizerForm rewrites the listed property paths of its form
// ("Caption", "pButtons.bOk.Caption") from the form's section of the
// current query-builder language (section: the form's class name), and
// brings the built-in texts back when no language is current.

#include "ui/BaseForms.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtSyntaxProvider.h"

#include <map>
#include <string>
#include <vector>

class QWidget;

class TvtQBLocalizerForm : public TvtQBLocalizerBase {
public:
    // The form's class name is the section; Manager null takes the global one.
    explicit TvtQBLocalizerForm(QWidget* form, TvtQBLanguageManager* manager = nullptr);

    std::string GetSectionName() const override;
    // Remembers the current texts of the listed paths (once per path).
    void StoreDesignValues() override;
    // The handlers, then the form walk over the listed paths.
    void Localize() override;

    std::vector<std::string> Properties;
    QWidget* Form() const { return form_; }

private:
    QWidget* form_;
    std::map<std::string, std::string> designValues_;  // by upper-cased path
};

class TvtQBPropertiesDialog : public TfmBase, public TvtQBPropertiesForm {
    Q_OBJECT
public:
    explicit TvtQBPropertiesDialog(QWidget* parent = nullptr);

    // True when the user closed the dialog with OK (and the entries were
    // applied).
    bool Run(TvtQueryBuilderControlOwner* modelObject, TvtBaseSQLContext* context);

    QWidget* ClientPanel() const { return paClient_; }
    QWidget* ButtonsPanel() const { return pButtons_; }
    QPushButton* OkButton() const { return bOk_; }
    QPushButton* CancelButton() const { return bCancel_; }
    TvtQBLocalizerForm& Localizer() { return localizer_; }

    // Validates unless the result is Cancel; a refusal shows its message and
    // the dialog stays open.
    void done(int result) override;
    void reject() override { done(QDialog::Rejected); }

protected:
    // The dialogs' common frame: the panels edge to edge, the buttons panel
    // 34 high with OK (75 wide) and Cancel 25 high at its right.
    void ArrangeButtons(int cancelWidth, int rightMargin, int gap);

private:
    QWidget* paClient_;
    QWidget* pButtons_;
    QPushButton* bOk_;
    QPushButton* bCancel_;
    TvtQBLocalizerForm localizer_;
};

// Runs a dialect's form: a TvtQBPropertiesDialog modally; any other form
// kind is loaded, validated and applied without a window.
bool ExecuteQBPropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* modelObject,
                             TvtBaseSQLContext* context);
