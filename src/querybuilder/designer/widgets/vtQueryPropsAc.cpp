/*
 * Builds the dialog's stacked panels in the constructor and then passes one value struct between
 * the controls and the model. LoadProperties creates the model and fills the controls; validation
 * and applying each read the controls afresh through Values. The enabled states and the fixed
 * height are recomputed whenever loading changes what they depend on.
 */
#include "querybuilder/designer/widgets/vtQueryPropsAc.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"

#include <tuple>

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TvtQueryPropsAccessForm::TvtQueryPropsAccessForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Query Properties"));
    ArrangeButtons(75, 8, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    gbSelectType_ = NewSelectModePanel(ClientPanel(), 129, QStringLiteral("SELECT"),
                                       {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                        TvtSelectModeGroup::kDistinctRow, TvtSelectModeGroup::kAll});

    pTop_ = NewPanel(ClientPanel(), "pTop", 64);
    QGridLayout* top = NewBevel(pTop_, "Bevel1");
    std::tie(cbTop_, eTop_) = AddCheckedEdit(top, 0, "cbTop", QStringLiteral("TOP"), "eTop", QStringLiteral("0"));
    cbTopPercent_ = Named(new QCheckBox(QStringLiteral("PERCENT")), "cbTopPercent");
    top->addWidget(cbTopPercent_, 0, 2);

    pInto_ = NewPanel(ClientPanel(), "pInto", 64);
    QGridLayout* into = NewBevel(pInto_, "Bevel3");
    std::tie(cbInto_, eInto_) = AddCheckedEdit(into, 0, "cbInto", QStringLiteral("INTO"), "eInto", QString());
    AlignFirstColumns({top, into}, {cbTop_, cbInto_});

    // Qt emits clicked for user actions but not for setChecked, so the constructor and
    // LoadProperties call these slots themselves to bring the enabled states in line.
    connect(cbTop_, &QCheckBox::clicked, this, &TvtQueryPropsAccessForm::cbTopClick);
    connect(cbInto_, &QCheckBox::clicked, this, &TvtQueryPropsAccessForm::cbIntoClick);
    // Tab order follows the panels from top to bottom and ends with OK and Cancel; each pair of
    // neighbours is chained in turn.
    std::vector<QWidget*> order(gbSelectType_->Buttons().begin(), gbSelectType_->Buttons().end());
    order.insert(order.end(), {cbTop_, eTop_, cbTopPercent_, cbInto_, eInto_, OkButton(), CancelButton()});
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Localizer().Properties.push_back("pSelectType.gbSelectType.rbNone.Caption");
    cbTopClick();
    cbIntoClick();
    setFixedWidth(352);
    FitHeight();
}

// Defined here, where the model's header is included, because unique_ptr needs the complete type
// to delete it.
TvtQueryPropsAccessForm::~TvtQueryPropsAccessForm() = default;

void TvtQueryPropsAccessForm::cbTopClick() {
    eTop_->setEnabled(cbTop_->isChecked());
    cbTopPercent_->setEnabled(cbTop_->isChecked());
}

void TvtQueryPropsAccessForm::cbIntoClick() { eInto_->setEnabled(cbInto_->isChecked()); }

// The height is fixed, so this must run again after a panel is shown or hidden. The select mode
// group stands for its panel through its parent widget.
void TvtQueryPropsAccessForm::FitHeight() {
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), pTop_, pInto_, ButtonsPanel()}));
}

// Context and ModelObject must be set before this call, since the model is built from them. Each
// load replaces the previous model.
void TvtQueryPropsAccessForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsAcModel>(Context, ModelObject);
    const TvtQueryPropsAcValues v = model_->Load();
    gbSelectType_->SetMode(v.SelectMode);
    cbTop_->setChecked(v.Top);
    eTop_->setText(QString::fromStdString(v.TopText));
    cbTopPercent_->setChecked(v.TopPercent);
    cbTopClick();
    pInto_->setVisible(v.IntoShown);
    cbInto_->setChecked(v.Into);
    eInto_->setText(QString::fromStdString(v.IntoText));
    cbIntoClick();
    FitHeight();
    cbTop_->setFocus();
}

TvtQueryPropsAcValues TvtQueryPropsAccessForm::Values() const {
    TvtQueryPropsAcValues v;
    v.SelectMode = gbSelectType_->Mode();
    v.Top = cbTop_->isChecked();
    v.TopText = eTop_->text().toStdString();
    v.TopPercent = cbTopPercent_->isChecked();
    // isHidden reports the panel's own hidden flag; isVisible would also be false while the dialog
    // itself is not on screen.
    v.IntoShown = !pInto_->isHidden();
    v.Into = cbInto_->isChecked();
    v.IntoText = eInto_->text().toStdString();
    return v;
}

// Does nothing until LoadProperties has made the model.
void TvtQueryPropsAccessForm::ValidateProperties() {
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsAccessForm::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
