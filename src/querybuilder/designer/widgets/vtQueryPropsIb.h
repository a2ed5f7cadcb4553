#pragma once
// TvtQueryPropsIbForm and TvtQueryPropsFbForm ("Query Properties"): the
// InterBase and the Firebird options of one SELECT of the visual query, the
// dialog each of the two dialects offers for a union part. One form under
// two class names, told apart by the select-mode group's caption ("SELECT"
// or "SELECT Type"). From top to bottom: the select mode (Default, DISTINCT,
// ALL), then FIRST with its count and SKIP with its count. What it loads,
// checks and applies is TvtQueryPropsIbModel's
// (dialects/firebird/vtQueryPropsIbModel.h); the dialog only moves the values
// to and from its controls. The class and control names are the ones the
// language files' sections address.

#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class TvtQueryPropsIbModel;
class TvtSelectModeGroup;
struct TvtQueryPropsIbValues;

class TvtQueryPropsIbForm : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    explicit TvtQueryPropsIbForm(QWidget* parent = nullptr) : TvtQueryPropsIbForm(QStringLiteral("SELECT"), parent) {}
    ~TvtQueryPropsIbForm() override;

    void LoadProperties() override;
    // A FIRST or SKIP count that is no expression keeps the dialog open with
    // the message.
    void ValidateProperties() override;
    void ApplyProperties() override;

    TvtSelectModeGroup* SelectMode() const { return gbSelectType_; }
    QCheckBox* First() const { return cbFirst_; }
    QLineEdit* FirstCount() const { return eFirst_; }
    QCheckBox* Skip() const { return cbSkip_; }
    QLineEdit* SkipCount() const { return eSkip_; }

protected:
    TvtQueryPropsIbForm(const QString& selectCaption, QWidget* parent);

private slots:
    // FIRST's count and SKIP are enabled exactly while FIRST is checked;
    // SKIP's count while both are.
    void cbFirstClick();

private:
    TvtQueryPropsIbValues Values() const;

    TvtSelectModeGroup* gbSelectType_;
    QWidget* pTop_;
    QCheckBox* cbFirst_;
    QLineEdit* eFirst_;
    QCheckBox* cbSkip_;
    QLineEdit* eSkip_;
    std::unique_ptr<TvtQueryPropsIbModel> model_;
};

class TvtQueryPropsFbForm : public TvtQueryPropsIbForm {
    Q_OBJECT
public:
    explicit TvtQueryPropsFbForm(QWidget* parent = nullptr)
        : TvtQueryPropsIbForm(QStringLiteral("SELECT Type"), parent) {}
};
