/*
 * Builds the dialog for PostgreSQL's SELECT options and carries their values between the controls
 * and a TvtQueryPropsPgModel. LoadProperties makes the model and fills the controls;
 * ValidateProperties and ApplyProperties collect them again through Values() and pass them to the
 * same model. Both do nothing before the first load, as there is no model yet. The three click
 * slots keep the enabled state in step with the check boxes, and FitHeight follows the INTO panel
 * being shown or hidden.
 */
#include "querybuilder/designer/widgets/vtQueryPropsPg.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/postgresql/vtQueryPropsPgModel.h"

#include <tuple>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TvtQueryPropsPgForm::TvtQueryPropsPgForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    ArrangeButtons(75, 8, 8);
    gbSelectType_ = NewQueryPropsPanels(*this, 101, QStringLiteral("SELECT Type"),
                                        {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                         TvtSelectModeGroup::kAll});

    pTop_ = NewPanel(ClientPanel(), "pTop", 76);
    QGridLayout* top = NewBevel(pTop_, "GroupBox1");
    std::tie(cbLimit_, eLimit_) =
        AddCheckedEdit(top, 0, "cbLimit", QStringLiteral("LIMIT"), "eLimit", QStringLiteral("0"));
    std::tie(cbOffset_, eOffset_) =
        AddCheckedEdit(top, 1, "cbOffset", QStringLiteral("OFFSET"), "eOffset", QStringLiteral("0"));

    // Reads as the clause: INTO [TEMPORARY] / TABLE name.
    pInto_ = NewPanel(ClientPanel(), "pInto", 75);
    QGridLayout* into = NewBevel(pInto_, "gbIntoClause");
    checkIntoClause_ = Named(new QCheckBox(QStringLiteral("INTO")), "checkIntoClause");
    checkTemporary_ = Named(new QCheckBox(QStringLiteral("TEMPORARY")), "checkTemporary");
    lblTable_ = Named(new QLabel(QStringLiteral("TABLE")), "lblTable");
    editTableName_ = Named(new QLineEdit, "editTableName");
    into->addWidget(checkIntoClause_, 0, 0);
    into->addWidget(checkTemporary_, 0, 1);
    into->addWidget(lblTable_, 1, 0);
    into->addWidget(editTableName_, 1, 1);
    into->setColumnStretch(1, 1);
    lblTable_->setBuddy(editTableName_);
    // The two grids are separate layouts, so by themselves they would size their first columns
    // independently.
    AlignFirstColumns({top, into}, {cbLimit_, cbOffset_, checkIntoClause_, lblTable_});

    // QCheckBox emits clicked when the user clicks but not on setChecked, so the constructor and
    // LoadProperties call these slots themselves after setting up the boxes.
    connect(cbLimit_, &QCheckBox::clicked, this, &TvtQueryPropsPgForm::cbLimitClick);
    connect(cbOffset_, &QCheckBox::clicked, this, &TvtQueryPropsPgForm::cbOffsetClick);
    connect(checkIntoClause_, &QCheckBox::clicked, this, &TvtQueryPropsPgForm::checkIntoClauseClick);
    FinishQueryPropsForm(*this, *gbSelectType_,
                         {cbLimit_, eLimit_, cbOffset_, eOffset_, checkIntoClause_, checkTemporary_, editTableName_});
    cbLimitClick();
    cbOffsetClick();
    checkIntoClauseClick();
    setFixedWidth(362);
    FitHeight();
}

TvtQueryPropsPgForm::~TvtQueryPropsPgForm() = default;

void TvtQueryPropsPgForm::cbLimitClick() { eLimit_->setEnabled(cbLimit_->isChecked()); }

void TvtQueryPropsPgForm::cbOffsetClick() { eOffset_->setEnabled(cbOffset_->isChecked()); }

void TvtQueryPropsPgForm::checkIntoClauseClick() {
    // The list's type is spelled out because the three pointers differ in type. Disabling does not
    // clear the controls, so a typed table name survives switching INTO off and on.
    for (QWidget* w : std::initializer_list<QWidget*>{checkTemporary_, lblTable_, editTableName_})
        w->setEnabled(checkIntoClause_->isChecked());
}

void TvtQueryPropsPgForm::FitHeight() {
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), pTop_, pInto_, ButtonsPanel()}));
}

void TvtQueryPropsPgForm::LoadProperties() {
    // Each load replaces the model, so a later check or apply works with the one loaded last.
    model_ = std::make_unique<TvtQueryPropsPgModel>(Context, ModelObject);
    const TvtQueryPropsPgValues v = model_->Load();
    gbSelectType_->SetMode(v.SelectMode);
    cbLimit_->setChecked(v.Limit);
    eLimit_->setText(QString::fromStdString(v.LimitText));
    cbLimitClick();
    cbOffset_->setChecked(v.Offset);
    eOffset_->setText(QString::fromStdString(v.OffsetText));
    cbOffsetClick();
    pInto_->setVisible(v.IntoShown);
    checkIntoClause_->setChecked(v.Into);
    checkTemporary_->setChecked(v.Temporary);
    editTableName_->setText(QString::fromStdString(v.TableName));
    checkIntoClauseClick();
    // Has to follow setVisible above, since the height depends on which panels are shown.
    FitHeight();
    cbLimit_->setFocus();
}

TvtQueryPropsPgValues TvtQueryPropsPgForm::Values() const {
    TvtQueryPropsPgValues v;
    v.SelectMode = gbSelectType_->Mode();
    v.Limit = cbLimit_->isChecked();
    // Texts are passed on even while their box is off; Limit, Offset and Into say whether they
    // count.
    v.LimitText = eLimit_->text().toStdString();
    v.Offset = cbOffset_->isChecked();
    v.OffsetText = eOffset_->text().toStdString();
    // isHidden and not isVisible: a child of a dialog that is not on screen is never visible, even
    // if nobody hid it.
    v.IntoShown = !pInto_->isHidden();
    v.Into = checkIntoClause_->isChecked();
    v.Temporary = checkTemporary_->isChecked();
    v.TableName = editTableName_->text().toStdString();
    return v;
}

void TvtQueryPropsPgForm::ValidateProperties() {
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsPgForm::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
