#include "querybuilder/designer/widgets/vtQueryPropsOracle.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TvtQueryPropsOracleForm::TvtQueryPropsOracleForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Query Properties"));
    ArrangeButtons(75, 8, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    gbSelectType_ = NewSelectModePanel(ClientPanel(), 125, QStringLiteral("SELECT"),
                                       {TvtSelectModeGroup::kDefault, TvtSelectModeGroup::kDistinct,
                                        TvtSelectModeGroup::kAll, TvtSelectModeGroup::kUnique});
    std::vector<QWidget*> order(gbSelectType_->Buttons().begin(), gbSelectType_->Buttons().end());
    order.insert(order.end(), {OkButton(), CancelButton()});
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Localizer().Properties.push_back("pSelectType.gbSelectType.rbNone.Caption");
    setFixedWidth(352);
    setFixedHeight(ShownPanelsHeight({gbSelectType_->parentWidget(), ButtonsPanel()}));
}

TvtQueryPropsOracleForm::~TvtQueryPropsOracleForm() = default;

void TvtQueryPropsOracleForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsOracleModel>(Context, ModelObject);
    gbSelectType_->SetMode(model_->Load());
    gbSelectType_->Button(gbSelectType_->Mode())->setFocus();
}

void TvtQueryPropsOracleForm::ApplyProperties() {
    if (model_) model_->Apply(gbSelectType_->Mode());
}
