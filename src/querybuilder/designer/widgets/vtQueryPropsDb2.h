#pragma once
// TvtQueryPropsDb2Form ("Query Properties"): the DB2 options of one SELECT
// of the visual query, the dialog DB2's dialect offers for a union part.
// From top to bottom: the select mode (Default, DISTINCT, ALL), then FETCH
// FIRST with its count. What it loads, checks and applies is
// TvtQueryPropsDb2Model's (dialects/db2/vtQueryPropsDb2Model.h); the dialog
// only moves the values to and from its controls. The language files have no
// section for it: its texts stay as designed.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class TvtQueryPropsDb2Model;
class TvtSelectModeGroup;
struct TvtQueryPropsDb2Values;

class TvtQueryPropsDb2Form : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsDb2Form(QWidget* parent = nullptr);
    ~TvtQueryPropsDb2Form() override;

    void LoadProperties() override;
    // A FETCH FIRST count that is no whole number from 0 up keeps the dialog
    // open with the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtSelectModeGroup* SelectMode() const { return gbSelectType_; }
    QCheckBox* FetchFirst() const { return cbFirst_; }
    QLineEdit* FetchFirstCount() const { return eFirst_; }

private slots:
    // The count is enabled exactly while FETCH FIRST is checked.
    void cbFirstClick();

private:
    TvtQueryPropsDb2Values Values() const;

    TvtSelectModeGroup* gbSelectType_;
    QWidget* pTop_;
    QCheckBox* cbFirst_;
    QLineEdit* eFirst_;
    std::unique_ptr<TvtQueryPropsDb2Model> model_;
};
