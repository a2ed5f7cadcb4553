#include "querybuilder/designer/widgets/vtQueryPropsMS.h"

#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A panel of the client area, the given height, that the language files
// address by name.
QWidget* NewPanel(QWidget* parent, const char* name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setProperty("lcFrame", true);
    panel->setFixedHeight(height);
    parent->layout()->addWidget(panel);
    return panel;
}

// The framed bevel that fills a panel, with a grid for its controls.
QGridLayout* NewBevel(QWidget* panel, const char* name) {
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(8, 4, 8, 4);
    auto* bevel = new QFrame(panel);
    bevel->setObjectName(name);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    outer->addWidget(bevel);
    auto* grid = new QGridLayout(bevel);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    return grid;
}

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TvtQueryPropsMSForm::TvtQueryPropsMSForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Query Properties"));
    ArrangeButtons(75, 8, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    pSelectType_ = NewPanel(ClientPanel(), "pSelectType", 101);
    auto* selectLayout = new QVBoxLayout(pSelectType_);
    selectLayout->setContentsMargins(8, 4, 8, 4);
    gbSelectType_ = Named(new QGroupBox(QStringLiteral("SELECT"), pSelectType_), "gbSelectType");
    gbSelectType_->setProperty("lcFrame", true);
    selectLayout->addWidget(gbSelectType_);
    auto* modes = new QVBoxLayout(gbSelectType_);
    modes->setSpacing(2);
    rbNone_ = Named(new QRadioButton(QStringLiteral("Default"), gbSelectType_), "rbNone");
    rbDistinct_ = Named(new QRadioButton(QStringLiteral("DISTINCT"), gbSelectType_), "rbDistinct");
    rbAll_ = Named(new QRadioButton(QStringLiteral("ALL"), gbSelectType_), "rbAll");
    for (QRadioButton* b : {rbNone_, rbDistinct_, rbAll_}) modes->addWidget(b);
    rbNone_->setChecked(true);

    pTop_ = NewPanel(ClientPanel(), "pTop", 64);
    QGridLayout* top = NewBevel(pTop_, "Bevel1");
    cbTop_ = Named(new QCheckBox(QStringLiteral("TOP")), "cbTop");
    eTop_ = Named(new QLineEdit(QStringLiteral("0")), "eTop");
    cbTopPercent_ = Named(new QCheckBox(QStringLiteral("PERCENT")), "cbTopPercent");
    cbTopWithTies_ = Named(new QCheckBox(QStringLiteral("WITH TIES")), "cbTopWithTies");
    top->addWidget(cbTop_, 0, 0);
    top->addWidget(eTop_, 0, 1);
    top->addWidget(cbTopPercent_, 1, 0);
    top->addWidget(cbTopWithTies_, 1, 1);
    top->setColumnStretch(1, 1);

    pInto_ = NewPanel(ClientPanel(), "pInto", 64);
    QGridLayout* into = NewBevel(pInto_, "Bevel3");
    cbInto_ = Named(new QCheckBox(QStringLiteral("INTO")), "cbInto");
    eInto_ = Named(new QLineEdit, "eInto");
    into->addWidget(cbInto_, 0, 0);
    into->addWidget(eInto_, 0, 1);
    into->setColumnStretch(1, 1);

    pGrpoupBy_ = NewPanel(ClientPanel(), "pGrpoupBy", 66);
    QGridLayout* groupBy = NewBevel(pGrpoupBy_, "Bevel2");
    groupBy->addWidget(Named(new QLabel(QStringLiteral("GROUP BY")), "lGroupBy"), 0, 0, 1, 2);
    cbGroupByAll_ = Named(new QCheckBox(QStringLiteral("ALL")), "cbGroupByAll");
    cbGroupByWith_ = Named(new QComboBox, "cbGroupByWith");
    cbGroupByWith_->addItems({QStringLiteral("(none)"), QStringLiteral("WITH CUBE"), QStringLiteral("WITH ROLLUP")});
    groupBy->addWidget(cbGroupByAll_, 1, 0);
    groupBy->addWidget(cbGroupByWith_, 1, 1);
    groupBy->setColumnStretch(1, 1);

    // The edits of the three frames start in one column.
    int first = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cbTop_, cbTopPercent_, cbInto_, cbGroupByAll_})
        first = std::max(first, w->sizeHint().width());
    for (QGridLayout* grid : {top, into, groupBy}) grid->setColumnMinimumWidth(0, first);

    connect(cbTop_, &QCheckBox::clicked, this, &TvtQueryPropsMSForm::cbTopClick);
    connect(cbInto_, &QCheckBox::clicked, this, &TvtQueryPropsMSForm::cbIntoClick);
    QWidget* order[] = {rbNone_, rbDistinct_,   rbAll_,        cbTop_,         eTop_,      cbTopPercent_, cbTopWithTies_,
                        cbInto_, eInto_,        cbGroupByAll_, cbGroupByWith_, OkButton(), CancelButton()};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    Localizer().Properties.push_back("pSelectType.gbSelectType.rbNone.Caption");
    cbTopClick();
    cbIntoClick();
    setFixedWidth(352);
    FitHeight();
}

TvtQueryPropsMSForm::~TvtQueryPropsMSForm() = default;

void TvtQueryPropsMSForm::cbTopClick() {
    for (QWidget* w : std::initializer_list<QWidget*>{eTop_, cbTopPercent_, cbTopWithTies_})
        w->setEnabled(cbTop_->isChecked());
}

void TvtQueryPropsMSForm::cbIntoClick() { eInto_->setEnabled(cbInto_->isChecked()); }

void TvtQueryPropsMSForm::FitHeight() {
    int height = ButtonsPanel()->height();
    for (QWidget* panel : {pSelectType_, pTop_, pInto_, pGrpoupBy_})
        if (!panel->isHidden()) height += panel->height();
    setFixedHeight(height);
}

void TvtQueryPropsMSForm::LoadProperties() {
    model_ = std::make_unique<TvtQueryPropsMSModel>(Context, ModelObject);
    const TvtQueryPropsMSValues v = model_->Load();
    rbNone_->setChecked(v.SelectType == TvtQueryPropsMSValues::stDefault);
    rbDistinct_->setChecked(v.SelectType == TvtQueryPropsMSValues::stDistinct);
    rbAll_->setChecked(v.SelectType == TvtQueryPropsMSValues::stAll);
    cbTop_->setChecked(v.Top);
    eTop_->setText(QString::fromStdString(v.TopText));
    cbTopPercent_->setChecked(v.TopPercent);
    cbTopWithTies_->setChecked(v.TopWithTies);
    cbTopClick();
    pInto_->setVisible(v.IntoShown);
    cbInto_->setChecked(v.Into);
    eInto_->setText(QString::fromStdString(v.IntoText));
    cbIntoClick();
    cbGroupByAll_->setChecked(v.GroupByAll);
    cbGroupByWith_->setCurrentIndex(v.GroupByWith);
    FitHeight();
    cbTop_->setFocus();
}

TvtQueryPropsMSValues TvtQueryPropsMSForm::Values() const {
    TvtQueryPropsMSValues v;
    v.SelectType = rbDistinct_->isChecked() ? TvtQueryPropsMSValues::stDistinct
                   : rbAll_->isChecked()    ? TvtQueryPropsMSValues::stAll
                                            : TvtQueryPropsMSValues::stDefault;
    v.Top = cbTop_->isChecked();
    v.TopText = eTop_->text().toStdString();
    v.TopPercent = cbTopPercent_->isChecked();
    v.TopWithTies = cbTopWithTies_->isChecked();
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
