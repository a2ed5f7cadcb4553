#pragma once
// TvtQueryPropsPgForm ("Query Properties"): the PostgreSQL options of one
// SELECT of the visual query, the dialog PostgreSQL's dialect offers for a
// union part. From top to bottom: the select mode (Default, DISTINCT, ALL),
// LIMIT and OFFSET with their counts (the sub-query's, shared by its union
// parts), and INTO [TEMPORARY] TABLE with the table's name (the panel
// hidden, and the dialog shorter by it, while the dialect denies INTO).
// What it loads, checks and applies is TvtQueryPropsPgModel's
// (dialects/postgresql/vtQueryPropsPgModel.h); the dialog only moves the
// values to and from its controls. The language files have no section for
// it: its texts stay as designed.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TvtQueryPropsPgModel;
class TvtSelectModeGroup;
struct TvtQueryPropsPgValues;

class TvtQueryPropsPgForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsPgForm(QWidget* parent = nullptr);
    ~TvtQueryPropsPgForm() override;

    void LoadProperties() override;
    // A LIMIT or OFFSET that is no whole number from 0 to 2^63-1, or an
    // INTO table name that is none (an empty one too), keeps the dialog open
    // with the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtSelectModeGroup* SelectMode() const { return gbSelectType_; }
    QCheckBox* Limit() const { return cbLimit_; }
    QLineEdit* LimitCount() const { return eLimit_; }
    QCheckBox* Offset() const { return cbOffset_; }
    QLineEdit* OffsetCount() const { return eOffset_; }
    QWidget* IntoPanel() const { return pInto_; }
    QCheckBox* Into() const { return checkIntoClause_; }
    QCheckBox* Temporary() const { return checkTemporary_; }
    QLineEdit* TableName() const { return editTableName_; }

private slots:
    // Each count is enabled exactly while its box is checked; TEMPORARY
    // and the table name while INTO is.
    void cbLimitClick();
    void cbOffsetClick();
    void checkIntoClauseClick();

private:
    TvtQueryPropsPgValues Values() const;
    void FitHeight();

    TvtSelectModeGroup* gbSelectType_;
    QWidget* pTop_;
    QCheckBox* cbLimit_;
    QLineEdit* eLimit_;
    QCheckBox* cbOffset_;
    QLineEdit* eOffset_;
    QWidget* pInto_;
    QCheckBox* checkIntoClause_;
    QCheckBox* checkTemporary_;
    QLabel* lblTable_;
    QLineEdit* editTableName_;
    std::unique_ptr<TvtQueryPropsPgModel> model_;
};
