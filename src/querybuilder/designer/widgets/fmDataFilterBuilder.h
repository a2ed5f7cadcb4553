#pragma once
// The filter builder: edits the filter of an exported table or view (the
// text of a WHERE condition without the keyword) either as SQL or as a
// tree of conditions in the filter control. The filter is shown in the
// tree by parsing it with the connection's dialect; a filter the tree
// cannot carry keeps the SQL view with the text untouched, and the design
// view then says why in place of a tree. OK gives what the view shown
// holds. "Check Filter" counts the rows the filter keeps; OK asks before it
// gives a filter the server refused there.

#include "ui/BaseForms.h"

#include <memory>
#include <optional>
#include <string>

class ICoreFieldsOwner;
class QLabel;
class QPushButton;
class TCoreDatabase;
class TSQLEditFrame;
class TvtBaseSQLContext;
class TvtBaseSyntaxProvider;
class TvtFilterControl;
class TvtPageControlBase;

class TfmDataFilterBuilder : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmDataFilterBuilder(QWidget* parent = nullptr);
    ~TfmDataFilterBuilder() override;

    // Fills the fields, makes the parser of the database's dialect and shows
    // the filter (design view when it can, else the SQL view).
    void Setup(TCoreDatabase* database, ICoreFieldsOwner* object, const std::string& filter);
    // The wizard's entry: true on OK with Filter replaced.
    static bool Execute(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter);

    bool InDesignView() const;
    // Switches the page as the tabs do; false (after the message) when the
    // text cannot be shown in the design view.
    bool SelectDesignView(bool design);
    // The filter as OK returns it.
    std::string CurrentFilter() const;
    // Why the design view's filter cannot be taken (a value refused or
    // missing); empty when it can, and in the SQL view.
    std::string Incomplete() const;
    void CheckFilter();
    void ClearFilter();
    // OK (1) asks first when the filter is the one Check Filter saw refused.
    void done(int result) override;

    TvtFilterControl* FilterControl() const { return filterControl_; }
    TSQLEditFrame* SQLEditFrame() const { return sqlEditFrame_; }
    TvtPageControlBase* Pages() const { return pcPages_; }
    QPushButton* CheckButton() const { return buCheck_; }
    QPushButton* ClearButton() const { return buClear_; }

private:
    // Parses the text into the control; throws with the user's message.
    void ShowFilterInDesign(const std::string& text);
    // The design view without a tree, saying why.
    void ShowNoDesign(const std::string& reason);
    void PageChanged(int index);

    TCoreDatabase* database_ = nullptr;
    ICoreFieldsOwner* object_ = nullptr;
    std::unique_ptr<TvtBaseSyntaxProvider> provider_;
    std::unique_ptr<TvtBaseSQLContext> context_;
    TvtPageControlBase* pcPages_;
    QWidget* tsDesignView_;
    QWidget* tsSqlView_;
    TvtFilterControl* filterControl_;
    QLabel* laUnavailable_;
    TSQLEditFrame* sqlEditFrame_;
    QPushButton* buCheck_;
    QPushButton* buClear_;
    int shownPage_ = 0;
    bool switching_ = false;
    // The filter the server refused at the last Check Filter.
    std::optional<std::string> refused_;
};
