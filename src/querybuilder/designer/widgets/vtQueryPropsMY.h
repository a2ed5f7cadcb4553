#pragma once
// TvtQueryPropsMYForm ("Query Properties"): the MySQL options of one SELECT
// of the visual query, the dialog MySQL's dialect offers for a union part,
// on three pages: "General" (the select options, the cache option and GROUP
// BY's WITH ROLLUP), "INTO Clause" (INTO OUTFILE with its FIELDS and LINES
// options, or INTO DUMPFILE; the page left out while the dialect denies
// INTO) and "LIMIT & LOCK" (LIMIT with OFFSET, and the lock mode). What it
// loads, checks and applies is TvtQueryPropsMYModel's
// (dialects/mysql/vtQueryPropsMYModel.h); the dialog only moves the values
// to and from its controls, which carry the names the language files'
// [TvtQueryPropsMYForm] section and the tests address.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TvtQueryPropsMYModel;
struct TvtQueryPropsMYValues;

class TvtQueryPropsMYForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsMYForm(QWidget* parent = nullptr);
    ~TvtQueryPropsMYForm() override;

    void LoadProperties() override;
    // A LIMIT or OFFSET that is no whole number from 0 to 2^64-1, or a file
    // text ending in a lone backslash, keeps the dialog open with the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    QTabWidget* Pages() const { return pcMain_; }
    QWidget* IntoPage() const { return tsSelectInto_; }

private slots:
    // Each edit and option is enabled exactly while the check boxes and
    // radio buttons it depends on are checked (and enabled).
    void EnableControls();

private:
    // A FIELDS or LINES option: its check box and its edit.
    struct TFileOption {
        QCheckBox* Check;
        QLineEdit* Edit;
    };
    TvtQueryPropsMYValues Values() const;

    QTabWidget* pcMain_;
    QCheckBox* cbHighPriority_;
    QCheckBox* cbStraightJoin_;
    QCheckBox* cbBigResult_;
    QCheckBox* cbBufferResult_;
    QCheckBox* cbSmallResult_;
    QCheckBox* cbCalcFoundRows_;
    QCheckBox* cbCacheOp_;
    QRadioButton* rbCache_;
    QRadioButton* rbNoCache_;
    QCheckBox* cbGroupByWithRollup_;
    QWidget* tsSelectInto_;
    QCheckBox* cbInto_;
    QLineEdit* eFileName_;
    QRadioButton* rbDumpFile_;
    QRadioButton* rbOutFile_;
    // In the order of kMYFileOptions: FIELDS TERMINATED, ENCLOSED and
    // ESCAPED BY, LINES STARTING and TERMINATED BY.
    TFileOption file_[5];
    QCheckBox* cbFEnclosedOpt_;
    QCheckBox* cbLimit_;
    QLineEdit* eLimit_;
    QCheckBox* cbOffset_;
    QLineEdit* eOffset_;
    QCheckBox* cbLock_;
    QRadioButton* rbLockForUpdate_;
    QRadioButton* rbLockInShareMode_;
    std::unique_ptr<TvtQueryPropsMYModel> model_;
};
