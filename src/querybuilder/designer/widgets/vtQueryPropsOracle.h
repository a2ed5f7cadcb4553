#pragma once
// TvtQueryPropsOracleForm ("Query Properties"): the select mode of one
// SELECT of the visual query (Default, DISTINCT, ALL, UNIQUE), the dialog
// Oracle's dialect offers for a union part. What it loads and applies is
// TvtQueryPropsOracleModel's (dialects/oracle/vtQueryPropsOracleModel.h).
// The class and control names are the ones the language files'
// [TvtQueryPropsOracleForm] section addresses.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class TvtQueryPropsOracleModel;
class TvtSelectModeGroup;

class TvtQueryPropsOracleForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsOracleForm(QWidget* parent = nullptr);
    ~TvtQueryPropsOracleForm() override;

    void LoadProperties() override;
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtSelectModeGroup* SelectMode() const { return gbSelectType_; }

private:
    TvtSelectModeGroup* gbSelectType_;
    std::unique_ptr<TvtQueryPropsOracleModel> model_;
};
