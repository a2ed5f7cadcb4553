#pragma once
// "Data Sorting": edits the ORDER BY text of one exported table or view.
// On "Design View" the user moves fields into an ordered list and picks a
// direction per field in its "Order" column (empty, ASC or DESC); on "SQL
// View" the clause is typed in the SQL editor frame. Every page change
// converts: the design becomes quoted field names with their directions;
// a clause becomes the design when it is nothing but fields with
// directions, else the user stays on the SQL page with a message. The
// fields page opens it for its Sorting row (RegisterOrderBuilder).

#include "ui/BaseForms.h"

#include <string>

class QTabWidget;
class QWidget;
class TcxDualList;
class TCoreDatabase;
class ICoreFieldsOwner;
class TSQLEditFrame;

class TfmOrderBuilder : public TfmBaseDialog {
    Q_OBJECT
public:
    TfmOrderBuilder(TCoreDatabase* database, ICoreFieldsOwner* object, QWidget* parent = nullptr);

    // Shows the dialog for the object's ordering text; true on OK, with the
    // text replaced by the dialog's result.
    static bool Execute(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& orderSql);

    // The object's fields on the left, the right list empty.
    void LoadFields();
    // Shows the clause in the design view; raises Exception with the
    // user's message when it is not a list of fields with directions.
    void ParseOrder(const std::string& text);
    // The text the dialog gives on OK from the page now shown.
    std::string ResultText() const;
    // The design view's text: quoted field names with their directions.
    std::string DesignText() const;

    QTabWidget* Pages() const { return pcPages_; }
    TcxDualList* OrderList() const { return dlOrder_; }
    TSQLEditFrame* SQLEditFrame() const { return SQLEditFrame_; }
    // The direction text of the right list's row (empty, "ASC", "DESC").
    std::string Direction(int row) const;
    void SetDirection(int row, const std::string& direction);

    static constexpr int kDesignPage = 0;
    static constexpr int kSqlPage = 1;

private:
    void PageChanged(int index);
    void PrepareRightList();

    TCoreDatabase* database_;
    ICoreFieldsOwner* object_;
    QTabWidget* pcPages_;
    TcxDualList* dlOrder_;
    TSQLEditFrame* SQLEditFrame_;
    bool changingPage_ = false;
};
