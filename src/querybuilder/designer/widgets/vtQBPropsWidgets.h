#pragma once
// The pieces the dialects' query properties dialogs are built of: panels of
// a fixed height one above the other (the language files address them by
// name), the framed bevel that fills a panel, the select-mode group with
// the radio buttons of the modes a dialect offers, and the dialog's height
// from the panels shown.

#include "querybuilder/core/vtQueryPropsKit.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include <QGroupBox>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QWidget;

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// A panel of the parent's vertical layout, the given height.
QWidget* NewPanel(QWidget* parent, const char* name, int height);
// The framed bevel that fills a panel, with a grid for its controls.
QGridLayout* NewBevel(QWidget* panel, const char* name);

// A check box and the edit it enables, side by side in a row of the grid
// (the edit stretches).
std::pair<QCheckBox*, QLineEdit*> AddCheckedEdit(QGridLayout* grid, int row, const char* checkName,
                                                 const QString& caption, const char* editName, const QString& text);
// The grids' first columns as wide as the widest of the widgets, so that
// the edits of several frames start in one column.
void AlignFirstColumns(std::initializer_list<QGridLayout*> grids, std::initializer_list<QWidget*> widgets);

// "gbSelectType": one radio button per mode, top to bottom, the first
// checked; rbNone is Default, rbDistinct, rbDistinctRow, rbAll and rbUnique
// the others. The keyword captions are not translated, "Default" is.
class TvtSelectModeGroup : public QGroupBox {
    Q_OBJECT
public:
    struct TChoice {
        TvtSelectMode Mode;
        const char* Name;
        const char* Caption;
    };
    static constexpr TChoice kDefault{TvtSelectMode::Default, "rbNone", "Default"};
    static constexpr TChoice kDistinct{TvtSelectMode::Distinct, "rbDistinct", "DISTINCT"};
    static constexpr TChoice kDistinctRow{TvtSelectMode::DistinctRow, "rbDistinctRow", "DISTINCTROW"};
    static constexpr TChoice kAll{TvtSelectMode::All, "rbAll", "ALL"};
    static constexpr TChoice kUnique{TvtSelectMode::Unique, "rbUnique", "UNIQUE"};

    TvtSelectModeGroup(const QString& caption, std::initializer_list<TChoice> choices, QWidget* parent);

    // A mode the group does not offer checks Default.
    void SetMode(TvtSelectMode mode);
    TvtSelectMode Mode() const;
    // The button of the mode, null when the group does not offer it.
    QRadioButton* Button(TvtSelectMode mode) const;
    const std::vector<QRadioButton*>& Buttons() const { return buttons_; }

private:
    std::vector<QRadioButton*> buttons_;
    std::vector<TvtSelectMode> modes_;
};

// The select-mode panel "pSelectType" of the given height in the parent's
// vertical layout, holding the group.
TvtSelectModeGroup* NewSelectModePanel(QWidget* parent, int height, const QString& caption,
                                       std::initializer_list<TvtSelectModeGroup::TChoice> choices);

// The heights of the panels shown, one above the other.
int ShownPanelsHeight(std::initializer_list<QWidget*> panels);
