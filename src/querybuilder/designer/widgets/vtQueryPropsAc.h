#pragma once
// TvtQueryPropsAccessForm ("Query Properties"): the Access options of one
// SELECT of the visual query, the dialog Access's dialect offers for a union
// part. From top to bottom: the select mode (Default, DISTINCT, DISTINCTROW,
// ALL), TOP with its count and PERCENT, and INTO with its target (the panel
// hidden, and the dialog shorter by it, while the dialect denies INTO).
// What it loads, checks and applies is TvtQueryPropsAcModel's
// (dialects/access/vtQueryPropsAcModel.h); the dialog only moves the values
// to and from its controls. The class and control names are the ones the
// language files' [TvtQueryPropsAccessForm] section addresses.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class TvtQueryPropsAcModel;
class TvtSelectModeGroup;
struct TvtQueryPropsAcValues;

class TvtQueryPropsAccessForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsAccessForm(QWidget* parent = nullptr);
    ~TvtQueryPropsAccessForm() override;

    void LoadProperties() override;
    // A TOP count that is no expression, or an INTO text that is no name,
    // keeps the dialog open with the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtSelectModeGroup* SelectMode() const { return gbSelectType_; }
    QCheckBox* Top() const { return cbTop_; }
    QLineEdit* TopCount() const { return eTop_; }
    QCheckBox* TopPercent() const { return cbTopPercent_; }
    QWidget* IntoPanel() const { return pInto_; }
    QCheckBox* Into() const { return cbInto_; }
    QLineEdit* IntoTarget() const { return eInto_; }

private slots:
    // TOP's count and PERCENT are enabled exactly while TOP is checked;
    // INTO's target while INTO is.
    void cbTopClick();
    void cbIntoClick();

private:
    TvtQueryPropsAcValues Values() const;
    void FitHeight();

    TvtSelectModeGroup* gbSelectType_;
    QWidget* pTop_;
    QCheckBox* cbTop_;
    QLineEdit* eTop_;
    QCheckBox* cbTopPercent_;
    QWidget* pInto_;
    QCheckBox* cbInto_;
    QLineEdit* eInto_;
    std::unique_ptr<TvtQueryPropsAcModel> model_;
};
