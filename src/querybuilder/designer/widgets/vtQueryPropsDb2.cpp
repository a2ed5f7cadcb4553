/*
 * Builds the DB2 options dialog from shared panel helpers and carries its state between the
 * controls and a plain values struct. LoadProperties creates the model and fills the controls from
 * it; Values() reads them back for both ValidateProperties and ApplyProperties. Until a load has
 * made the model, those two do nothing.
 */
#include "querybuilder/designer/widgets/vtQueryPropsDb2.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/db2/vtQueryPropsDb2Model.h"

#include <tuple>

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>

TvtQueryPropsDb2Form::TvtQueryPropsDb2Form(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    ArrangeButtons(75, 8, 8);
    gbSelectType_ = NewQueryPropsPanels(*this, 101, QStringLiteral("SELECT"),
                                        {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                         TvtSelectModeGroup::kAll});

    pTop_ = NewPanel(ClientPanel(), "pTop", 64);
    QGridLayout* top = NewBevel(pTop_, "GroupBox1");
    std::tie(cbFirst_, eFirst_) =
        AddCheckedEdit(top, 0, "cbFirst", QStringLiteral("FETCH FIRST"), "eFirst", QStringLiteral("0"));

    // clicked fires on user action but not on setChecked, so the constructor and LoadProperties
    // call the slot themselves.
    connect(cbFirst_, &QCheckBox::clicked, this, &TvtQueryPropsDb2Form::cbFirstClick);
    FinishQueryPropsForm(*this, *gbSelectType_, {cbFirst_, eFirst_});
    cbFirstClick();
    setFixedWidth(362);
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), pTop_, ButtonsPanel()}));
}

// Defaulted here, where the model's full type is included; the header only forward-declares it,
// and unique_ptr needs the complete type to delete it.
TvtQueryPropsDb2Form::~TvtQueryPropsDb2Form() = default;

void TvtQueryPropsDb2Form::cbFirstClick() { eFirst_->setEnabled(cbFirst_->isChecked()); }

void TvtQueryPropsDb2Form::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsDb2Model>(Context, ModelObject);
    const TvtQueryPropsDb2Values v = model_->Load();
    gbSelectType_->SetMode(v.SelectMode);
    cbFirst_->setChecked(v.FetchFirst);
    eFirst_->setText(QString::fromStdString(v.FetchFirstText));
    cbFirstClick();
    cbFirst_->setFocus();
}

TvtQueryPropsDb2Values TvtQueryPropsDb2Form::Values() const {
    TvtQueryPropsDb2Values v;
    v.SelectMode = gbSelectType_->Mode();
    // The count's text is returned even while FETCH FIRST is unchecked; the flag travels beside
    // it.
    v.FetchFirst = cbFirst_->isChecked();
    v.FetchFirstText = eFirst_->text().toStdString();
    return v;
}

void TvtQueryPropsDb2Form::ValidateProperties() {
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsDb2Form::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
