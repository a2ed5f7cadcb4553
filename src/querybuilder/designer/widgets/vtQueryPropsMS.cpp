/*
 * Lays out the SQL Server options as stacked panels and moves their values to and from the model.
 * LoadProperties creates the model, fills the controls, hides or shows the INTO panel and then
 * refits the fixed height. Values() is the reverse path, used by both ValidateProperties and
 * ApplyProperties, which skip their work while no model exists. The two click slots only set
 * enabled states; they are also called directly wherever the check boxes are set from code.
 */
#include "querybuilder/designer/widgets/vtQueryPropsMS.h"

#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"
#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TvtQueryPropsMSForm::TvtQueryPropsMSForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Query Properties"));
    ArrangeButtons(75, 8, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    gbSelectType_ = NewSelectModePanel(ClientPanel(), 101, QStringLiteral("SELECT"),
                                       {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                        TvtSelectModeGroup::kAll});
    // The group's parent is the panel that holds it; it is kept because FitHeight needs the panel,
    // not the group.
    pSelectType_ = gbSelectType_->parentWidget();

    pTop_ = NewPanel(ClientPanel(), "pTop", 64);
    QGridLayout* top = NewBevel(pTop_, "Bevel1");
    std::tie(cbTop_, eTop_) = AddCheckedEdit(top, 0, "cbTop", QStringLiteral("TOP"), "eTop", QStringLiteral("0"));
    cbTopPercent_ = Named(new QCheckBox(QStringLiteral("PERCENT")), "cbTopPercent");
    cbTopWithTies_ = Named(new QCheckBox(QStringLiteral("WITH TIES")), "cbTopWithTies");
    top->addWidget(cbTopPercent_, 1, 0);
    top->addWidget(cbTopWithTies_, 1, 1);

    pInto_ = NewPanel(ClientPanel(), "pInto", 64);
    QGridLayout* into = NewBevel(pInto_, "Bevel3");
    std::tie(cbInto_, eInto_) = AddCheckedEdit(into, 0, "cbInto", QStringLiteral("INTO"), "eInto", QString());

    pGrpoupBy_ = NewPanel(ClientPanel(), "pGrpoupBy", 66);
    QGridLayout* groupBy = NewBevel(pGrpoupBy_, "Bevel2");
    groupBy->addWidget(Named(new QLabel(QStringLiteral("GROUP BY")), "lGroupBy"), 0, 0, 1, 2);
    cbGroupByAll_ = Named(new QCheckBox(QStringLiteral("ALL")), "cbGroupByAll");
    cbGroupByWith_ = Named(new QComboBox, "cbGroupByWith");
    // The position of an item is its value: GroupByWith travels as the bare index, 0 for none, 1
    // for WITH CUBE and 2 for WITH ROLLUP. Reordering the items would change what Load shows and
    // Apply receives.
    cbGroupByWith_->addItems({QStringLiteral("(none)"), QStringLiteral("WITH CUBE"), QStringLiteral("WITH ROLLUP")});
    groupBy->addWidget(cbGroupByAll_, 1, 0);
    groupBy->addWidget(cbGroupByWith_, 1, 1);
    groupBy->setColumnStretch(1, 1);

    // The three panels have separate grids, which size their columns independently, so the first
    // columns are aligned explicitly across them.
    AlignFirstColumns({top, into, groupBy}, {cbTop_, cbTopPercent_, cbInto_, cbGroupByAll_});

    connect(cbTop_, &QCheckBox::clicked, this, &TvtQueryPropsMSForm::cbTopClick);
    connect(cbInto_, &QCheckBox::clicked, this, &TvtQueryPropsMSForm::cbIntoClick);
    // Tab order follows this list: the mode buttons, the controls from top to bottom, then OK and
    // Cancel. Each call links a widget to the one before it, so the chain has to be set from first
    // to last. A new control needs its place in the list.
    std::vector<QWidget*> order(gbSelectType_->Buttons().begin(), gbSelectType_->Buttons().end());
    order.insert(order.end(), {cbTop_, eTop_, cbTopPercent_, cbTopWithTies_, cbInto_, eInto_, cbGroupByAll_,
                               cbGroupByWith_, OkButton(), CancelButton()});
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Localizer().Properties.push_back("pSelectType.gbSelectType.rbNone.Caption");
    cbTopClick();
    cbIntoClick();
    setFixedWidth(352);
    FitHeight();
}

// Defaulted in this file because deleting the model through unique_ptr needs its complete type,
// which the header does not include.
TvtQueryPropsMSForm::~TvtQueryPropsMSForm() = default;

QRadioButton* TvtQueryPropsMSForm::DefaultMode() const { return gbSelectType_->Button(TvtSelectMode::Default); }
QRadioButton* TvtQueryPropsMSForm::DistinctMode() const { return gbSelectType_->Button(TvtSelectMode::Distinct); }
QRadioButton* TvtQueryPropsMSForm::AllMode() const { return gbSelectType_->Button(TvtSelectMode::All); }

void TvtQueryPropsMSForm::cbTopClick() {
    // The element type is spelled out because the list mixes QLineEdit and QCheckBox pointers,
    // from which no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{eTop_, cbTopPercent_, cbTopWithTies_})
        w->setEnabled(cbTop_->isChecked());
}

void TvtQueryPropsMSForm::cbIntoClick() { eInto_->setEnabled(cbInto_->isChecked()); }

// Has to run again whenever the visibility of pInto_ changes, since the height is fixed and does
// not follow the layout.
void TvtQueryPropsMSForm::FitHeight() {
    setFixedHeight(ShownPanelsHeight({pSelectType_, pTop_, pInto_, pGrpoupBy_, ButtonsPanel()}));
}

void TvtQueryPropsMSForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsMSModel>(Context, ModelObject);
    const TvtQueryPropsMSValues v = model_->Load();
    // The model has its own enumeration for the mode, so it is translated here and back in
    // Values(); whatever is neither stDistinct nor stAll shows as Default. A new mode needs both
    // places changed.
    gbSelectType_->SetMode(v.SelectType == TvtQueryPropsMSValues::stDistinct ? TvtSelectMode::Distinct
                           : v.SelectType == TvtQueryPropsMSValues::stAll    ? TvtSelectMode::All
                                                                             : TvtSelectMode::Default);
    cbTop_->setChecked(v.Top);
    eTop_->setText(QString::fromStdString(v.TopText));
    cbTopPercent_->setChecked(v.TopPercent);
    cbTopWithTies_->setChecked(v.TopWithTies);
    cbTopClick();
    // The visibility is set before FitHeight below, which measures the panels that are shown.
    pInto_->setVisible(v.IntoShown);
    cbInto_->setChecked(v.Into);
    eInto_->setText(QString::fromStdString(v.IntoText));
    // setChecked does not emit clicked, hence the direct call, as with cbTopClick above.
    cbIntoClick();
    cbGroupByAll_->setChecked(v.GroupByAll);
    cbGroupByWith_->setCurrentIndex(v.GroupByWith);
    FitHeight();
    cbTop_->setFocus();
}

TvtQueryPropsMSValues TvtQueryPropsMSForm::Values() const {
    TvtQueryPropsMSValues v;
    v.SelectType = gbSelectType_->Mode() == TvtSelectMode::Distinct ? TvtQueryPropsMSValues::stDistinct
                   : gbSelectType_->Mode() == TvtSelectMode::All    ? TvtQueryPropsMSValues::stAll
                                                                    : TvtQueryPropsMSValues::stDefault;
    v.Top = cbTop_->isChecked();
    v.TopText = eTop_->text().toStdString();
    v.TopPercent = cbTopPercent_->isChecked();
    v.TopWithTies = cbTopWithTies_->isChecked();
    // isHidden reports the panel's own hidden flag. isVisible would also be false while the dialog
    // itself is not on screen, and would then report INTO as denied.
    v.IntoShown = !pInto_->isHidden();
    v.Into = cbInto_->isChecked();
    v.IntoText = eInto_->text().toStdString();
    v.GroupByAll = cbGroupByAll_->isChecked();
    v.GroupByWith = cbGroupByWith_->currentIndex();
    return v;
}

void TvtQueryPropsMSForm::ValidateProperties() {
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsMSForm::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
