/*
 * Shows the select mode of one SELECT as a group of buttons and passes the choice to a
 * TvtQueryPropsOracleModel. LoadProperties creates that model, so ValidateProperties and
 * ApplyProperties do nothing until it has run.
 */
#include "querybuilder/designer/widgets/vtQueryPropsOracle.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"

#include <QRadioButton>

TvtQueryPropsOracleForm::TvtQueryPropsOracleForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    ArrangeButtons(75, 8, 8);
    gbSelectType_ = NewQueryPropsPanels(*this, 125, QStringLiteral("SELECT"),
                                        {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                         TvtSelectModeGroup::kAll, TvtSelectModeGroup::kUnique});
    FinishQueryPropsForm(*this, *gbSelectType_, {});
    setFixedWidth(352);
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), ButtonsPanel()}));
}

// Defaulted here, where the model's type is complete: unique_ptr needs that to delete it, and the
// header only declares the class.
TvtQueryPropsOracleForm::~TvtQueryPropsOracleForm() = default;

void TvtQueryPropsOracleForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsOracleModel>(Context, ModelObject);
    gbSelectType_->SetMode(model_->Load());
    gbSelectType_->Button(gbSelectType_->Mode())->setFocus();
}

void TvtQueryPropsOracleForm::ValidateProperties() {
    if (model_) model_->Validate(gbSelectType_->Mode());
}

void TvtQueryPropsOracleForm::ApplyProperties() {
    if (model_) model_->Apply(gbSelectType_->Mode());
}
