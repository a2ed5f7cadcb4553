/*
 * Builds the panels, frames and select-mode group that a properties dialog is stacked from. A
 * panel joins the layout its parent already has, a bevel gives the panel a grid, and the checked
 * edits go into that grid. Once panels have been shown or hidden, their heights can be summed for
 * the dialog.
 */
#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

QWidget* NewPanel(QWidget* parent, const char* name, int height) {
    auto* panel = Named(new QWidget(parent), name);
    panel->setProperty("lcFrame", true);
    panel->setFixedHeight(height);
    parent->layout()->addWidget(panel);
    return panel;
}

QGridLayout* NewBevel(QWidget* panel, const char* name) {
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(8, 4, 8, 4);
    auto* bevel = Named(new QFrame(panel), name);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    outer->addWidget(bevel);
    auto* grid = new QGridLayout(bevel);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    return grid;
}

std::pair<QCheckBox*, QLineEdit*> AddCheckedEdit(QGridLayout* grid, int row, const char* checkName,
                                                 const QString& caption, const char* editName, const QString& text) {
    // Both are made without a parent; adding them to the grid hands them to the widget that the
    // grid lays out.
    const std::pair pair{Named(new QCheckBox(caption), checkName), Named(new QLineEdit(text), editName)};
    grid->addWidget(pair.first, row, 0);
    grid->addWidget(pair.second, row, 1);
    grid->setColumnStretch(1, 1);
    return pair;
}

void AlignFirstColumns(std::initializer_list<QGridLayout*> grids, std::initializer_list<QWidget*> widgets) {
    int width = 0;
    // Size hints are known before the dialog is shown. With hints of 90 and 120, column 0 of each
    // grid gets a minimum of 120.
    for (QWidget* w : widgets) width = std::max(width, w->sizeHint().width());
    for (QGridLayout* grid : grids) grid->setColumnMinimumWidth(0, width);
}

TvtSelectModeGroup::TvtSelectModeGroup(const QString& caption, std::initializer_list<TChoice> choices,
                                       QWidget* parent)
    : QGroupBox(caption, parent) {
    setObjectName("gbSelectType");
    setProperty("lcFrame", true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    for (const TChoice& choice : choices) {
        // buttons_ and modes_ are filled in step: the same index gives a button and its mode,
        // which Mode and Button rely on.
        buttons_.push_back(Named(new QRadioButton(QString::fromUtf8(choice.Caption), this), choice.Name));
        modes_.push_back(choice.Mode);
        layout->addWidget(buttons_.back());
    }
    if (!buttons_.empty()) buttons_.front()->setChecked(true);
}

void TvtSelectModeGroup::SetMode(TvtSelectMode mode) {
    QRadioButton* button = Button(mode);
    // Radio buttons of one parent exclude each other, so checking one clears the rest. If Default
    // is not offered either, the selection stays as it was.
    if (!button) button = Button(TvtSelectMode::Default);
    if (button) button->setChecked(true);
}

TvtSelectMode TvtSelectModeGroup::Mode() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return modes_[i];
    return TvtSelectMode::Default;
}

QRadioButton* TvtSelectModeGroup::Button(TvtSelectMode mode) const {
    for (size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i] == mode) return buttons_[i];
    return nullptr;
}

TvtSelectModeGroup* NewSelectModePanel(QWidget* parent, int height, const QString& caption,
                                       std::initializer_list<TvtSelectModeGroup::TChoice> choices) {
    QWidget* panel = NewPanel(parent, "pSelectType", height);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* group = new TvtSelectModeGroup(caption, choices, panel);
    layout->addWidget(group);
    return group;
}

int ShownPanelsHeight(std::initializer_list<QWidget*> panels) {
    int height = 0;
    // isHidden tells whether the panel itself was hidden, so the sum is right before the dialog is
    // on screen. Panels of 60 and 34 with a hidden one of 80 give 94.
    for (QWidget* panel : panels)
        if (!panel->isHidden()) height += panel->height();
    return height;
}
