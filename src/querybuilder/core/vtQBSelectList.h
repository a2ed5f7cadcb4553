#pragma once
// The select list of a union part: the model behind the criteria grid. Each
// row carries one expression with its Output flag, aggregate, alias, sort,
// grouping and criteria cells; the list turns the rows into the SELECT list,
// WHERE, GROUP BY, HAVING and ORDER BY of its part and back.
//
// Criteria follow the query-by-example rule: the cells of one criteria
// column are joined by AND, the columns by OR, and a cell holds a condition
// without its left operand, which is the row's expression ("> 5" in the row
// of price stands for price > 5).
//
// An ORDER BY item is the sort of the row it names: an output column by its
// alias or position (as the servers read a name alone or a number there),
// else the row whose expression it renders like. It is written back the way
// it named the row, as the row's current alias or position, so moving or
// renaming the row keeps the sort on it; a union's ORDER BY names only the
// union's columns. A gesture that leaves a sort no ORDER BY could write (on
// a column a union or a DISTINCT query does not output) is undone and
// refused.
//
// The text setters trim their input, ignore an unchanged value, and read
// text that does not parse as a literal (an expression cell becomes a string
// constant; a criteria cell that holds an operator the dialect reads is read
// item by item, each item a value of the row's type, any other is one value:
// vtQBTypedValues.h knows the rules); they
// change the row inside an update bracket, so the part is rebuilt once when
// the outermost update ends.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtQBBase.h"

enum class TvtValueKind : uint8_t;

class TvtSelectList : public TvtQueryBuilderControlOwner {
public:
    TvtUnionSubQuery* GetUnionSubQuery() const { return unionSubQuery_; }
    int GetCount() const { return static_cast<int>(items_.size()); }
    TvtSelectItem* GetItem(int index) const { return items_.at(index); }
    int IndexOf(const TvtSelectItem* row) const;
    void MoveItem(int from, int to);
    TvtSelectItem* AddEmptyRow();
    TvtSelectItem* InsertEmptyRow(int index);
    void DeleteLastRow();
    bool IsGridUpdating() const { return gridUpdating_; }
    const std::vector<TvtSelectItem*>& GetSortOrder() const { return sortOrder_; }

    // Rows of datasource fields; an empty field name stands for table.*.
    TvtSelectItem* AddField(TvtDatasource* datasource, const std::string& fieldName);
    TvtSelectItem* InsertField(int index, TvtDatasource* datasource, const std::string& fieldName);
    TvtSelectItem* FindField(TvtDatasource* datasource, const std::string& fieldName) const;
    void RemoveField(TvtDatasource* datasource, const std::string& fieldName);
    // The field output, as its check box in its source's window (`index`
    // -1: the row that shows it, else a new one at the end) or a drop on the
    // grid (a new row at `index`) asks; a refused output takes the new row
    // back, so the list is as it was.
    TvtSelectItem* OutputField(TvtDatasource* datasource, const std::string& fieldName, int index = -1);
    // Refuses output of a column named `name` (shown by `row`, or by a row
    // still to be made) beside another output column of that name, in a
    // derived table or a WITH query whose column the query outside names by
    // it: the name would then name two.
    void RefuseOutputTwice(const TastToken* name, const TvtSelectItem* row) const;

    // Loading, in this order (the union part calls them).
    void LoadSelectItems(std::unique_ptr<TSQLSelectItems> list, bool prepare);
    void ResetConditionsTypes();
    void LoadGroupBy(std::unique_ptr<TSQLGroupByList> list, bool prepare);
    void LoadConditions(std::unique_ptr<TastNode> condition, int kind, bool prepare);
    void SplitAggregates();
    // Own: the clause was the union part's own (a bracketed part's ORDER
    // BY), written back into the part, not after the whole union. In the
    // last part: the union's clause read after its last SELECT (as MySQL's
    // grammar reads it), written back there.
    void LoadOrderBy(TSQLOrderByClause& clause, bool prepare, bool own, bool inLastPart = false);
    bool IsOwnOrderBy() const { return ownOrderBy_; }
    bool IsOrderByInLastPart() const { return lastPartOrderBy_; }
    bool HasSorts() const;
    // The clause of the part or its statement beside which the server reads
    // no ORDER BY (FOR UPDATE in DB2, WITH ROLLUP, PROCEDURE): a sort set
    // where the query had none is refused. Empty when there is none.
    std::string ClauseRefusingOrderBy() const;
    // The clause of the part's statement beside which the server reads no
    // alias on the column of that name (DB2's FOR UPDATE OF); empty when
    // there is none.
    std::string ClauseRefusingAliasOf(const TastToken& column) const;
    // Another part now comes first in the union: the union's sorts, set in
    // this list, go to that part's list, each on the output column of the
    // same position (named as read where that column has the name, else by
    // position). Possible unless that part outputs no such column (or a
    // column set hides where it stands) or has sorts of its own.
    bool CanMoveUnionSortsTo(const TvtSelectList& to) const;
    void MoveUnionSortsTo(TvtSelectList& to);
    // The part stood alone, its ORDER BY the statement's; now it begins a
    // union, whose ORDER BY names the union's columns: possible when every
    // sort is on an output column.
    bool CanSortAsUnion() const;
    void SortAsUnion();

    // Building.
    std::unique_ptr<TastNode> BuildConditions(int kind);
    std::unique_ptr<TSQLGroupByList> BuildGroupBy();
    // The GROUP BY list the grouped rows are written into: its own settings
    // (a dialect's extender: GROUP BY ALL, WITH ROLLUP) stay with the part.
    TSQLGroupByList& GetGroupByList();
    std::unique_ptr<TSQLOrderByClause> BuildOrderBy();
    int GetCriteriaColumnCount(int kind);

    // The row's position among the output columns, from 1; 0 when it is not
    // output or a column set (* or t.*) before it hides where it stands.
    int GetOutputPosition(const TvtSelectItem* row) const;
    // The row output at that position (from 1), in one walk; null where none.
    TvtSelectItem* RowAtOutputPosition(int position) const;
    // Whether every sort can be written as an ORDER BY that sorts what it
    // sorted: a union's ORDER BY names only the union's columns (no source,
    // no row that is not output), as a DISTINCT query's does.
    bool CanWriteOrderBy() const;
    // Why a gesture that leaves a sort no ORDER BY can write is refused.
    static std::string UnwritableSortMessage();
    // Why the part cannot take distinct rows while it sorts as it does (a
    // query of distinct rows sorts only by the columns it outputs), naming
    // the first sorted row it does not output; empty when it can.
    std::string DistinctSortRefusal() const;

    std::string MakeUniqueAlias(const std::string& text) const;
    IvtSelectListControl* GetControlIntf() const;
    // The part's sources as the names of their columns resolve against them:
    // each object with its alias.
    std::string GetSourcesKey() const;
    // Writes the expressions of the list's items (BuildAST's) as read where
    // their rows keep that text (TvtSelectItem::GetWrittenText); the part
    // does it each time it is built, as its sources may have changed.
    void KeepWrittenTexts(TSQLSelectItems& items) const;

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtSelectItem;
    TvtSelectList(TvtQueryBuilderControlOwner* part, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    int GetControlCount() const override { return 1; }
    void Changed() override;

private:
    TvtSelectItem* FindRowByExpression(const TastNode* node, std::initializer_list<int> kinds);
    TvtSelectItem* FindOrAddRow(std::unique_ptr<TastNode> node, std::initializer_list<int> kinds, int kind,
                                bool prepare);
    // The first row without expression from `from` on (the rows before it
    // all have one), or a new row, takes the node.
    TvtSelectItem* AddRowForExpression(std::unique_ptr<TastNode> node, int kind, bool prepare, size_t from = 0);
    // The output row an ORDER BY or GROUP BY item names by its position or,
    // with `byName`, by a name alone (binding: how), or nil.
    TvtSelectItem* FindOutputColumn(const TastNode& node, bool byName, int& binding);
    // The ORDER BY item's expression for a sorted row (a new node);
    // `writable` false when no expression sorts what the row sorted.
    std::unique_ptr<TastNode> BuildOrderByExpression(const TvtSelectItem& row, bool& writable) const;
    bool WritesUnionOrderBy() const;
    bool IsDistinct() const;
    int CountOutputNamed(const TastToken& name) const;
    // The rows the conditions of one WHERE or HAVING may go into, found by a
    // lookup (the text of their expression), not by a pass over the rows.
    struct TConditionPlaces;
    TConditionPlaces IndexConditionPlaces(int kind);
    void PlaceCondition(TConditionPlaces& places, int column, std::unique_ptr<TastNode> expression,
                        std::unique_ptr<TastNode> condition, bool prepare, bool readBare);
    void SetRowToField(TvtSelectItem* row, TvtDatasource* datasource, const std::string& fieldName);
    bool AnyRowGroupedOrHaving() const;
    // Whether the part's row limit takes ties, which needs a sort.
    bool LimitTakesTies() const;
    // Whether the part groups by, or aggregates, another row than this one.
    bool GroupsBesides(const TvtSelectItem* row) const;
    // Whether the criteria of the rows `moving` (those of kind `from`) can
    // go to the other clause (WHERE or HAVING) and the two clauses still
    // select what they did: each clause joins its own criteria columns by
    // OR, so a cell may change clause only where no OR joins it with a cell
    // of another row.
    bool CriteriaMoveKeepsOr(const std::vector<TvtSelectItem*>& moving, int from) const;

    TvtUnionSubQuery* unionSubQuery_;
    std::vector<TvtSelectItem*> items_;
    bool gridUpdating_ = false;
    std::unique_ptr<TSQLSelectItems> selectItemsTemplate_;
    std::unique_ptr<TSQLGroupByList> groupByTemplate_;
    std::vector<TvtSelectItem*> sortOrder_;
    // The loaded clause's SIBLINGS (Oracle's hierarchical order), which the
    // built clause keeps: the rows' order is not the same without it.
    bool orderSiblings_ = false;
    bool ownOrderBy_ = false;
    bool lastPartOrderBy_ = false;
    // A SELECT read from its sources without columns (PostgreSQL's "SELECT
    // FROM t") is written without them until a row is output; a list the
    // user left without output rows is written as *.
    bool readWithoutColumns_ = false;
};

// Where the dialect's server names a result column without alias by the text
// of its expression (MySQL's "SUM(total)"), a select item without alias that
// is no plain column and was read from a text is written as that text
// (TSQLExpressionAsWritten). A select list does it while the user leaves the
// row and the part's sources as read (KeepWrittenTexts); this does it to
// every such item of a parsed tree.
void WrapWrittenExpressions(TastNode& tree);
// Whether such an item keeps its text as read.
bool KeepsWrittenText(const TSQLSelectItemExpression& item);

class TvtSelectItem : public TvtQueryBuilderControlOwner {
public:
    enum { ctNone = 0, ctWhere = 1, ctHaving = 2 };
    enum { stNone = 0, stAscending = 1, stDescending = 2 };

    TvtSelectList* GetSelectList() const { return selectList_; }
    int GetIndex() const { return selectList_->IndexOf(this); }
    bool IsSelected() const { return selected_; }
    TastNode* GetExpression() const { return expression_.get(); }
    TSQLFromSource* GetColumnSource() const { return columnSource_; }
    TSQLQualifiedName* GetColumnName() const { return columnName_; }
    TSQLExpressionAggregate* GetAggregate() const { return aggregate_.get(); }
    TSQLAliasExpressionAlias* GetAlias() const { return alias_.get(); }
    int GetSortType() const { return sortType_; }
    // How a sorted row's ORDER BY item was read, and so how it is written: as
    // its expression (also a sort set in the grid; in a union by the
    // column's name or position), as an expression no output column has (a
    // row made for it, written as read while it stays hidden), as an output
    // column's name (written as the row's current alias) or as a position
    // (written as the row's current position).
    enum { sbExpression = 0, sbHidden = 1, sbName = 2, sbPosition = 3 };
    int GetSortBinding() const { return sortBinding_; }
    // The name of the row's column in the result: its alias, or a plain
    // column's own name; nil where the server makes one up.
    const TastToken* GetOutputName() const;
    int GetNullsOrdering() const { return nullsOrdering_; }
    bool GetGrouping() const { return grouping_; }
    int GetConditionsType() const { return conditionsType_; }
    int GetCriteriaCount() const { return static_cast<int>(criteria_.size()); }
    TastNode* GetCriterion(int k) const;
    bool HasCriteria() const;

    bool IsExpression() const;
    bool HasAggregate() const;
    // Whether the row's criteria are for groups by what the row is: it is
    // grouped by, has an aggregate, or its expression aggregates values
    // (SUM(total) * 2).
    bool AggregatesOrGroups() const;
    bool CanSelect() const;
    bool CanSort() const;
    bool CanHaveAlias() const;
    bool CanHaveCriteria() const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanRemove() const;
    bool CanInsertEmpty() const;
    TvtDatasource* GetDatasource() const;
    TvtMetadataField* GetField() const;

    // Cell texts.
    std::string GetExpressionText() const;
    std::string GetAggregateText() const;
    std::string GetAliasText() const;
    std::string GetSortTypeText() const;
    std::string GetSortOrderText() const;
    std::string GetCriterionText(int k) const;
    std::string GetMSGroupingText() const;
    std::vector<std::string> GetAggregateList() const;

    // Cell setters.
    void SetExpressionText(const std::string& text);
    void SetAggregateText(const std::string& text);
    void SetAliasText(const std::string& text);
    void SetSortTypeText(const std::string& text);
    void SetSortOrderText(const std::string& text);
    void SetCriterionText(int k, const std::string& text);
    void SetMSGroupingText(const std::string& text);
    void SetSelected(bool flag);
    void SetSelectedByUser(bool flag);
    void SetGrouping(bool flag);
    void SetConditionsType(int kind);
    void SetSortType(int type);
    void SetNullsOrdering(int nulls);
    void SetAggregate(const TSQLExpressionAggregate* aggregate);
    void SetAggregateMode(int mode);
    void SetCriterion(int k, std::unique_ptr<TastNode> condition);
    void SetExpressionNode(const TastNode& node, bool prepare);
    void Clear();

    void MoveUp();
    void MoveDown();
    void Remove();
    void InsertEmptyItem();
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;

    // The row's expression with its aggregate around it (a new node), or nil.
    std::unique_ptr<TastNode> BuildFullExpression() const;
    bool SameExpression(const TastNode* node) const;
    // The text the row's expression was read from, while it is to be written
    // so (see WrapWrittenExpressions); empty otherwise.
    std::string GetWrittenText() const;
    // The full expression as the server builder writes it (empty for a row
    // whose expression is no expression node); kept until the expression,
    // the aggregate or the row's apply pass changes it, so that finding a
    // row by its expression renders only the node looked for.
    const std::string& GetExpressionKey() const;

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtSelectList;
    TvtSelectItem(TvtQueryBuilderControlOwner* list, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;
    void ApplyPendingChanges() override;
    bool DependsOn(TvtDatasource* datasource) override;
    void Destroying() override;

private:
    void TakeExpression(std::unique_ptr<TastNode> expression);
    void UpdateColumnBinding();
    // A cell read from a bare operand ("WHERE flag") holds "= True" or "=
    // False" for the grid; it is written as read until the cell is set again.
    void AddCriterion(int k, std::unique_ptr<TastNode> condition, bool readBare = false);
    bool IsReadBare(int k) const { return k >= 0 && k < static_cast<int>(readBare_.size()) && readBare_[k]; }
    void TrimCriteria();
    void SetOrderByItem(std::unique_ptr<TSQLOrderByItem> item, int binding);
    // Undoes a gesture (through `undo`) that left a sort no ORDER BY can
    // write, where one could be written before it (`couldWrite`), and
    // refuses it.
    void RefuseUnwritableSort(bool couldWrite, const std::function<void()>& undo);
    // Refuses clearing the row's sort (or the row) when it is the last sort
    // of a part whose row limit takes ties.
    void RefuseClearingLastSort() const;
    std::unique_ptr<TSQLOrderByItem> BuildOrderByItem() const;
    bool SplitAggregate();
    void GetAggregateNameLists(TSQLQualifiedNamesList* countLike, TSQLQualifiedNamesList* extra,
                               TSQLQualifiedNamesList* standard) const;
    std::unique_ptr<TastNode> ParseCellExpression(const std::string& text, std::unique_ptr<TastNode>& alias);
    TvtDatasource* FindDatasourceWithField(const std::string& name) const;
    // "= T" for a text T (LIKE when it holds "%"), of a national-character
    // type for NationalText.
    std::unique_ptr<TastNode> MakeValueCriterion(const std::string& text, TvtValueKind kind) const;
    // The kind of value the row's full expression gives: its column's by
    // the catalog's type, a number for a count, sum or average, the
    // argument's for Max and Min, a CAST's type, the kind COALESCE's
    // operands agree on; Unknown where neither the catalog nor the
    // expression tells.
    TvtValueKind ValueKind() const;
    // A row that is itself a condition of the query (WHERE EXISTS (...),
    // PostgreSQL's WHERE t.flag): its expression is a condition, or a cell
    // holds it bare. Its cells compare it with True or False, so a text
    // typed for it is read as for a true-or-false column.
    bool IsConditionRow() const;
    // Refuse, on a condition row with criteria, an expression that is no
    // condition (nor of a true-or-false type), which its cells would then
    // compare with True or False, or write bare as the condition; and a
    // criterion other than "= True" or "= False" of a condition where the
    // dialect takes a condition for no value, or where its grammar does not
    // read the condition compared so.
    void RefuseExpressionOfConditionRow(const TastNode& expression) const;
    void RefuseCriterionOfConditionRow(const TastNode& condition) const;
    // Whether the dialect reads the criterion written about the row's
    // expression.
    bool ReadsWithExpression(const TastNode& condition) const;
    // A text typed for the row's column as the dialect's literal of the
    // kind; a text that is no value of it is refused with the reason.
    std::unique_ptr<TastNode> MakeTypedValue(TvtValueKind kind, const std::string& text) const;
    // The operands the condition compares the row's expression with, that
    // were typed bare (numbers, sums of numbers, True or False, names that
    // bind to no column), read as values of the kind (of no known kind: a
    // date typed as digits and dashes as a date); answers the condition.
    std::unique_ptr<TastNode> TypeValues(std::unique_ptr<TastNode> condition, TvtValueKind kind) const;
    // A criteria text parsed as a condition, prepared, a value beside Not or
    // Or compared with the row (CompareBareValues, which refuses a value
    // beside And and values compared with each other) and its bare values
    // typed; nil when it does not parse or is not what was meant (IsUnmeant,
    // HoldsOperatorInValue).
    std::unique_ptr<TastNode> ParseCriterion(const std::string& text, TvtValueKind kind);
    // Whether a text typed in a cell parsed into what the user did not mean:
    // a name that binds to nothing in reach ("Like x" compares with the text
    // x; a name the server resolves outside the query stays that name), or a
    // postfix operator ("5%").
    bool IsUnmeant(TastNode& node) const;
    // Whether an item of a criteria text that begins with an operator is an
    // expression to keep (a column, a function, a text in apostrophes...),
    // not a value of the kind to read.
    bool KeepsItem(const std::string& item, TvtValueKind kind);
    bool AnyRowGrouped() const;
    // Why the row, with `expression`, cannot be grouped by (empty when it
    // can): its values are aggregated, or the expression holds a window or
    // names no column.
    std::string GroupingRefusal(const TastNode* expression) const;
    // Whether a grouping takes the output row along: it can be grouped by
    // (a constant, an aggregate or a window stays as it is).
    bool GroupsAlong() const;
    // Refuses a change that left the row's criteria for groups (HAVING)
    // while the row neither groups nor aggregates (`undo` gives the row back
    // first): no group has the value such a cell compares.
    void RefuseUngroupedHaving(const std::function<void()>& undo);
    void SetAliasFromFieldName();
    // Refuse a gesture that changes the name of the row's column from `from`
    // to `to` (nil: a name the server makes up), or that leaves the column
    // out (hidden or removed), in a derived table or a WITH query whose
    // column the query outside names by that name: it would then name
    // another column or none. Where names listed after the table's alias or
    // the WITH query's name name the columns, by their places, a name may
    // change and no column at a listed place may go. `retyped`: the name
    // changes with the row's expression or aggregate, not its alias.
    void RefuseRenamingOutside(const TastToken* from, const TastToken* to, bool retyped = false) const;
    void RefuseLeavingOut() const;
    // The name the row's column would go by with `expression` (aggregated
    // or not) and its alias.
    const TastToken* OutputNameWith(const TastNode* expression, bool aggregated) const;
    // The alias cell's text set on a row whose column went by `before`.
    void NameColumn(const std::string& text, const TastToken* before);
    // Refuses an alias for the row's column with `expression` where a
    // clause of the statement names the column and its server reads no
    // other name of it (DB2's FOR UPDATE OF). `retyped`: the expression is
    // typed and keeps or takes the alias.
    void RefuseAliasOf(const TastNode* expression, bool retyped) const;

    TvtSelectList* selectList_;
    bool selected_ = false;
    std::unique_ptr<TastNode> expression_;
    TSQLFromSource* columnSource_ = nullptr;
    TSQLQualifiedName* columnName_ = nullptr;
    std::unique_ptr<TSQLExpressionAggregate> aggregate_;
    std::unique_ptr<TSQLAliasExpressionAlias> alias_;
    int sortType_ = stNone;
    int nullsOrdering_ = 0;
    std::unique_ptr<TSQLOrderByItem> orderByTemplate_;
    int sortBinding_ = sbExpression;
    bool grouping_ = false;
    // The row was read from a GROUP BY position: while it is output, its
    // item is written as its current position.
    bool groupedByPosition_ = false;
    int conditionsType_ = ctWhere;
    std::vector<std::unique_ptr<TastNode>> criteria_;
    std::vector<bool> readBare_;  // per criteria cell
    // The expression was read as a condition by itself (WHERE mark): its
    // value is true or false, whatever the catalog tells of its type.
    bool testedBare_ = false;
    // The expression's text as read, where the server names a column without
    // alias by it; kept while the expression and the part's sources render as
    // they did when it was read (the keys).
    std::string writtenText_, writtenKey_, writtenSources_;
    // The row's grouping before the user last turned its output on or off
    // (a row that becomes output in a grouped list is grouped, its criteria
    // then for groups), and the row as that left it: turning the output back
    // while the row is still so gives the grouping back.
    struct OutputToggle {
        bool Valid = false;
        bool Selected = false;
        bool Grouping = false, GroupingAfter = false;
        int ConditionsType = ctWhere, ConditionsTypeAfter = ctWhere;
        const TastNode* Expression = nullptr;
        const TastNode* Aggregate = nullptr;
        bool ReadWithoutColumns = false;  // the list's, written without columns until a row is output
        // Whether the list grouped then: output again in a list that groups
        // since, the row is grouped along as any other.
        bool ListGrouped = false;
    };
    OutputToggle outputToggle_;
    // The first grouping of the list, made by ticking this row: the rows it
    // grouped along (as it left them) and the criteria kinds before it, so
    // that unticking the row gives the query back.
    struct GroupingTick {
        struct Along {
            TvtSelectItem* Row = nullptr;
            std::weak_ptr<char> Life;
            const TastNode* Expression = nullptr;
            int ConditionsType = ctWhere, ConditionsTypeAfter = ctHaving;
        };
        bool Valid = false;
        bool Selected = true;
        int ConditionsType = ctWhere, ConditionsTypeAfter = ctHaving;
        std::vector<Along> Rows;
    };
    GroupingTick groupingTick_;
    // The Output and criteria kind the user's unticking of Group By took
    // from the row in a query that still groups, and the row as it left it:
    // ticking it again while the row is still so gives them back.
    struct GroupingUntick {
        bool Valid = false;
        bool Selected = false;
        int ConditionsType = ctHaving, ConditionsTypeAfter = ctWhere;
        const TastNode* Expression = nullptr;
    };
    GroupingUntick groupingUntick_;
    // Expressions replaced while an update is open; freed when it ends.
    std::vector<std::unique_ptr<TastNode>> retired_;
    struct ExpressionKey {
        bool Valid = false;
        const TastNode* Expression = nullptr;
        const TastNode* Aggregate = nullptr;
        int Mode = 0;
        std::string Text;
    };
    mutable ExpressionKey key_;
};
