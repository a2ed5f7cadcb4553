/*
 * Builds the dialog with FIRST and SKIP counts that serves two form classes, the caption passed to
 * the protected constructor being what differs. LoadProperties makes a new model and copies its
 * values into the controls, and Values() gathers them again for checking and for applying. One
 * slot, cbFirstClick, derives the enabled state of the dependent controls from the two check
 * boxes.
 */
#include "querybuilder/designer/widgets/vtQueryPropsIb.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"

#include <tuple>

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>

TvtQueryPropsIbForm::TvtQueryPropsIbForm(const QString& selectCaption, QWidget* parent)
    : TvtQBPropertiesDialog(parent) {
    ArrangeButtons(75, 8, 8);
    gbSelectType_ = NewQueryPropsPanels(*this, 101, selectCaption,
                                        {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                         TvtSelectModeGroup::kAll});

    pTop_ = NewPanel(ClientPanel(), "pTop", 64);
    QGridLayout* top = NewBevel(pTop_, "GroupBox1");
    std::tie(cbFirst_, eFirst_) =
        AddCheckedEdit(top, 0, "cbFirst", QStringLiteral("FIRST"), "eFirst", QStringLiteral("0"));
    // SKIP shares row 0 with FIRST, to the right of its box and edit, so it is placed by hand in
    // columns 2 and 3.
    cbSkip_ = Named(new QCheckBox(QStringLiteral("SKIP")), "cbSkip");
    eSkip_ = Named(new QLineEdit(QStringLiteral("0")), "eSkip");
    top->addWidget(cbSkip_, 0, 2);
    top->addWidget(eSkip_, 0, 3);
    top->setColumnStretch(3, 1);

    connect(cbFirst_, &QCheckBox::clicked, this, &TvtQueryPropsIbForm::cbFirstClick);
    // Both boxes use the same slot because SKIP's count depends on both of them.
    connect(cbSkip_, &QCheckBox::clicked, this, &TvtQueryPropsIbForm::cbFirstClick);
    FinishQueryPropsForm(*this, *gbSelectType_, {cbFirst_, eFirst_, cbSkip_, eSkip_});
    cbFirstClick();
    setFixedWidth(362);
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), pTop_, ButtonsPanel()}));
}

TvtQueryPropsIbForm::~TvtQueryPropsIbForm() = default;

void TvtQueryPropsIbForm::cbFirstClick() {
    eFirst_->setEnabled(cbFirst_->isChecked());
    cbSkip_->setEnabled(cbFirst_->isChecked());
    // Unchecking FIRST leaves SKIP's check mark in place: with FIRST off and SKIP on, the SKIP box
    // and its count are both disabled, and checking FIRST again enables both.
    eSkip_->setEnabled(cbFirst_->isChecked() && cbSkip_->isChecked());
}

void TvtQueryPropsIbForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsIbModel>(Context, ModelObject);
    const TvtQueryPropsIbValues v = model_->Load();
    gbSelectType_->SetMode(v.SelectMode);
    cbFirst_->setChecked(v.First);
    eFirst_->setText(QString::fromStdString(v.FirstText));
    cbSkip_->setChecked(v.Skip);
    eSkip_->setText(QString::fromStdString(v.SkipText));
    // The setChecked calls above do not emit clicked, so the enabled states are brought up to date
    // here.
    cbFirstClick();
    cbFirst_->setFocus();
}

TvtQueryPropsIbValues TvtQueryPropsIbForm::Values() const {
    TvtQueryPropsIbValues v;
    v.SelectMode = gbSelectType_->Mode();
    v.First = cbFirst_->isChecked();
    v.FirstText = eFirst_->text().toStdString();
    // isChecked ignores the enabled state, so Skip can be true here while First is false.
    v.Skip = cbSkip_->isChecked();
    v.SkipText = eSkip_->text().toStdString();
    return v;
}

void TvtQueryPropsIbForm::ValidateProperties() {
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsIbForm::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
