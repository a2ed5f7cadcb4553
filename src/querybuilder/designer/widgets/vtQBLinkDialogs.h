#pragma once
// The designer's three small dialogs over single model objects:
//
// - TvtLinkPropsForm ("Link Properties"): a link's join condition as SQL
//   text and the all-rows boxes of its two sides, which give the join kind
//   (neither INNER, one LEFT or RIGHT, both FULL). On a link written in
//   WHERE the boxes are enabled only where the dialect can write an outer
//   join there, and checking one unchecks the other. A condition that does
//   not parse keeps the dialog open with its message; a cleared condition
//   removes the link (after the dialog has closed).
// - TvtDatasourcePropsForm ("Datasource Properties"): the datasource's
//   object and its alias; a cleared alias removes it, a derived table's
//   takes a unique "Query" alias instead.
// - TvtProcedureParams ("Edit Procedure Parameter Values"): the values of a
//   stored procedure being added; the call text is "name(" + values + ")",
//   the values exactly as typed.
//
// Every dialect names the first two for links and datasources once
// RegisterDesignerPropertiesDialogs has run (the query builder's panes do
// this); the panes run them through ExecuteDesignerPropertiesForm and the
// procedure dialog through ExecuteProcedureParamsDialog.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TastNode;
class TvtDatasource;
class TvtLink;
class TvtUnionSubQuery;

class TvtLinkPropsForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtLinkPropsForm(QWidget* parent = nullptr);
    ~TvtLinkPropsForm() override;

    void LoadProperties() override;
    // Parses the typed condition (throws the "not valid expression" message
    // to keep the dialog open); an empty text asks for the link's removal.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtLink* Link() const { return link_; }
    // OK was given with an empty condition: the link is to be removed (the
    // caller does so once the dialog is gone).
    bool RemovesLink() const { return removeLink_; }

    QWidget* ObjectsPanel() const { return pObjects_; }
    QWidget* LeftPanel() const { return pLeftObj_; }
    QWidget* RightPanel() const { return pRightObj_; }
    QLineEdit* LeftObject() const { return eLeftObj_; }
    QLineEdit* RightObject() const { return eRightObj_; }
    QCheckBox* AllFromLeft() const { return cbAllFromLeft_; }
    QCheckBox* AllFromRight() const { return cbAllFromRight_; }
    QLineEdit* Expression() const { return eExpression_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormResize();
    void AllFromClicked(QCheckBox* clicked, QCheckBox* other);

    QWidget* pObjects_;
    QWidget* pLeftObj_;
    QWidget* pRightObj_;
    QLabel* lLeftObject_;
    QLabel* lRightObject_;
    QLineEdit* eLeftObj_;
    QLineEdit* eRightObj_;
    QCheckBox* cbAllFromLeft_;
    QCheckBox* cbAllFromRight_;
    QWidget* pExpression_;
    QLabel* lJoinExpression_;
    QLineEdit* eExpression_;

    TvtLink* link_ = nullptr;
    int whereKind_ = 0;
    std::unique_ptr<TastNode> newCondition_;
    bool removeLink_ = false;
};

class TvtDatasourcePropsForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtDatasourcePropsForm(QWidget* parent = nullptr);

    void LoadProperties() override;
    // The typed alias, written as the dialect writes names (quoted where
    // need be), must read back as itself; otherwise its message keeps the
    // dialog open.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtDatasource* Datasource() const { return datasource_; }
    QLineEdit* ObjectEdit() const { return eObj_; }
    QLineEdit* AliasEdit() const { return eAlias_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* pDatasource_;
    QLabel* lObject_;
    QLabel* lAlias_;
    QLineEdit* eObj_;
    QLineEdit* eAlias_;
    TvtDatasource* datasource_ = nullptr;
};

class TvtProcedureParams : public TfmBase {
    Q_OBJECT
public:
    explicit TvtProcedureParams(QWidget* parent = nullptr);

    // Shows the dialog modally for the procedure; the modal result.
    int Execute(const std::string& procedureName);
    // Fills and lays the row out for the procedure, without showing.
    void Prepare(const std::string& procedureName);
    // The name, "(", the values as typed and ")".
    std::string GetProcedureCall() const;

    // Checks the call text on OK; throwing keeps the dialog open with the
    // message and the typed values.
    std::function<void(const std::string& call)> OnValidate;

    QLabel* PromptLabel() const { return lPrompt_; }
    QLabel* NameLabel() const { return lProcName_; }
    QLineEdit* ParamsEdit() const { return eParams_; }
    QLabel* BracketLabel() const { return lProcBracket_; }
    QPushButton* OkButton() const { return bOk_; }
    QPushButton* CancelButton() const { return bCancel_; }

    void done(int result) override;
    void reject() override { done(QDialog::Rejected); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* lPrompt_;
    QLabel* lProcName_;
    QLineEdit* eParams_;
    QLabel* lProcBracket_;
    QPushButton* bOk_;
    QPushButton* bCancel_;
    TvtQBLocalizerForm localizer_;
};

// Makes every dialect name the link and datasource dialogs, and the
// dialects with a dialog of their own for union parts name it (once is
// enough; vtQBDialectDialogs.h).
void RegisterDesignerPropertiesDialogs();

// Runs a dialect's properties form over the object, parented to Parent's
// window: true when accepted and applied. Nothing escapes: an error while
// applying is shown and answers false. A link dialog closed with an empty
// condition removes the link once the call has returned (the caller still
// holds it), as Delete on its line does.
bool ExecuteDesignerPropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object,
                                   QWidget* parent);

// The procedure-parameters dialog for a procedure being added to the part:
// fills the call text and answers true on OK. OK is refused with the
// dialect's message while the call text does not read as a FROM object.
bool ExecuteProcedureParamsDialog(TvtUnionSubQuery* part, const std::string& procedureName,
                                  std::string& callText, QWidget* parent);
