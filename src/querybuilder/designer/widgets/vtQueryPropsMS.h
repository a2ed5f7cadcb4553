#pragma once
// TvtQueryPropsMSForm ("Query Properties"): the SQL Server options of one
// SELECT of the visual query, the dialog SQL Server's dialect offers for a
// union part. From top to bottom: the select mode (Default, DISTINCT, ALL),
// TOP with its count, PERCENT and WITH TIES, INTO and its target (the panel
// hidden, and the dialog shorter by it, while the dialect denies INTO), and
// GROUP BY ALL with WITH CUBE or WITH ROLLUP. What it loads, checks and
// applies is TvtQueryPropsMSModel's (dialects/mssql/vtQueryPropsMSModel.h);
// the dialog only moves the values to and from its controls. The class and
// control names are the ones the language files' [TvtQueryPropsMSForm]
// section addresses.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TvtQueryPropsMSModel;
class TvtSelectModeGroup;
struct TvtQueryPropsMSValues;

class TvtQueryPropsMSForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsMSForm(QWidget* parent = nullptr);
    ~TvtQueryPropsMSForm() override;

    void LoadProperties() override;
    // A TOP count that is no expression, or an INTO text that is no name,
    // keeps the dialog open with the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    QRadioButton* DefaultMode() const;
    QRadioButton* DistinctMode() const;
    QRadioButton* AllMode() const;
    QCheckBox* Top() const { return cbTop_; }
    QLineEdit* TopCount() const { return eTop_; }
    QCheckBox* TopPercent() const { return cbTopPercent_; }
    QCheckBox* TopWithTies() const { return cbTopWithTies_; }
    QWidget* IntoPanel() const { return pInto_; }
    QCheckBox* Into() const { return cbInto_; }
    QLineEdit* IntoTarget() const { return eInto_; }
    QCheckBox* GroupByAll() const { return cbGroupByAll_; }
    QComboBox* GroupByWith() const { return cbGroupByWith_; }

private slots:
    // TOP's count, PERCENT and WITH TIES are enabled exactly while TOP is
    // checked; INTO's target while INTO is.
    void cbTopClick();
    void cbIntoClick();

private:
    TvtQueryPropsMSValues Values() const;
    // The panels shown, one above the other, and the buttons: the dialog's
    // height.
    void FitHeight();

    QWidget* pSelectType_;
    TvtSelectModeGroup* gbSelectType_;
    QWidget* pTop_;
    QCheckBox* cbTop_;
    QLineEdit* eTop_;
    QCheckBox* cbTopPercent_;
    QCheckBox* cbTopWithTies_;
    QWidget* pInto_;
    QCheckBox* cbInto_;
    QLineEdit* eInto_;
    QWidget* pGrpoupBy_;
    QCheckBox* cbGroupByAll_;
    QComboBox* cbGroupByWith_;
    std::unique_ptr<TvtQueryPropsMSModel> model_;
};
