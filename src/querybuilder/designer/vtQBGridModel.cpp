/*
 * Presents the select list as a grid: it lays out columns, supplies cell texts and editor choices,
 * and writes edits back to the items. RebuildColumns fixes which kinds show and where, and the
 * other methods turn a column number into a kind through KindAt, so it has to run before they are
 * useful. CellText builds a row's texts once and keeps them until the cache is invalidated.
 * SetCellText and ToggleCheck ask OnCellChanging, change the item, invalidate and then report
 * through OnCellChanged. The free functions at the end serve the cell editor and work on its text
 * and selection alone.
 */
#include "querybuilder/designer/vtQBGridModel.h"

#include <algorithm>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace vtqbgrid {

namespace {

std::string ForValues() { return vtQBLocalizedString("vtQBConditionsTypeWhere", "For values"); }
// The same text is shown in the cell, offered in the pick list and compared in SetCellText, so all
// three have to take it from here.
std::string ForGroups() { return vtQBLocalizedString("vtQBConditionsTypeHaving", "For groups"); }

}  // namespace

// Returns a reference into the settings, so a caller can read or store a width through it. The
// conditions kind leaves the switch and gets the final return.
int& OptionWidth(TvtGridSettings& s, TvtGridColumn kind) {
    switch (kind) {
        case slcSelect: return s.SelectColumnWidth;
        case slcExpression: return s.ExpressionColumnWidth;
        case slcAggregate: return s.AggregateColumnWidth;
        case slcAlias: return s.AliasColumnWidth;
        case slcSortType: return s.SortTypeColumnWidth;
        case slcSortOrder: return s.SortOrderColumnWidth;
        case slcGrouping: return s.GroupingColumnWidth;
        case slcGroupingType: return s.GroupingTypeColumnWidth;
        case slcConditionsType: return s.ConditionsTypeColumnWidth;
        case slcConditions: break;
    }
    return s.ConditionsColumnWidth;
}

// Items take grid rows 1 to GetCount(), as ItemAt maps them; the extra one is row 0, which has no
// item.
int TvtSelectListGridModel::RowCount() const { return list_->GetCount() + 1; }

// Column numbers change with the settings, the longest criteria list and the presence of a grouped
// row. Widths set by the user are therefore remembered by kind and criterion, not by column, and
// are put back here.
void TvtSelectListGridModel::RebuildColumns(const TvtGridSettings& settings) {
    settings_ = settings;
    // Criteria columns: at least the minimum, always one empty at the right.
    criteriaCount_ = MinCriteriaColumns;
    bool grouped = false;
    for (int i = 0; i < list_->GetCount(); ++i) {
        TvtSelectItem* row = list_->GetItem(i);
        // A row with four criteria asks for five columns, which leaves room to type one more.
        criteriaCount_ = std::max(criteriaCount_, row->GetCriteriaCount() + 1);
        grouped = grouped || row->GetGrouping();
    }
    visible_.clear();
    for (int k = 0; k < ColumnKinds; ++k) {
        const auto kind = static_cast<TvtGridColumn>(k);
        bool hidden;
        // In MS style the one grouping-type column stands in for the aggregate, grouping and
        // criteria-type columns. Otherwise that column is hidden, and the criteria type appears
        // only once some row is grouped, since before that there is no choice between values and
        // groups.
        if (settings.UseMSStyleGrouping)
            hidden = kind == slcAggregate || kind == slcGrouping || kind == slcConditionsType;
        else if (grouped)
            hidden = kind == slcGroupingType;
        else
            hidden = kind == slcGroupingType || kind == slcConditionsType;
        if (!hidden) visible_.push_back(kind);
    }
    // -1 marks a hidden kind. KindAt rejects columns below fixedCols_ first, so the mark can't
    // match a real column.
    std::fill(std::begin(columnIndex_), std::end(columnIndex_), -1);
    fixedCols_ = settings.ShowToolbarColumn ? 2 : 1;
    int col = fixedCols_;
    for (TvtGridColumn kind : visible_) {
        columnIndex_[kind] = col;
        // The conditions kind takes criteriaCount_ neighbouring columns, and columnIndex_ holds
        // just the first of them.
        col += kind == slcConditions ? criteriaCount_ : 1;
    }
    lastCriteria_ = columnIndex_[slcConditions] < 0 ? -1 : columnIndex_[slcConditions] + criteriaCount_ - 1;
    // The conditions kind is already counted once in visible_, hence the - 1. One fixed column,
    // eight visible kinds and three criteria columns give 1 + 8 + 3 - 1 = 11.
    colCount_ = fixedCols_ + static_cast<int>(visible_.size()) + criteriaCount_ - 1;

    widths_.assign(static_cast<size_t>(colCount_), 0);
    widths_[0] = 8;
    if (fixedCols_ == 2) widths_[1] = ToolbarColumnWidth;
    for (TvtGridColumn kind : visible_) {
        const int at = columnIndex_[kind];
        if (kind != slcConditions) {
            // A width of 0 in kindWidths_ means the user has set none, so the option's width
            // applies.
            widths_[static_cast<size_t>(at)] = kindWidths_[kind] > 0 ? kindWidths_[kind] : OptionWidth(settings_, kind);
            continue;
        }
        for (int j = 0; j < criteriaCount_; ++j)
            widths_[static_cast<size_t>(at + j)] =
                j < static_cast<int>(criteriaWidths_.size()) && criteriaWidths_[static_cast<size_t>(j)] > 0
                    ? criteriaWidths_[static_cast<size_t>(j)]
                    : settings.ConditionsColumnWidth;
    }
    // Cached rows are sized and indexed by the previous layout, so they must not outlive it.
    Invalidate();
}

// Answers -1 for the fixed columns and for columns outside the grid. The criterion is set to -1
// unless the column is a criteria column, where it counts from 0, and callers that don't need it
// may pass null.
int TvtSelectListGridModel::KindAt(int col, int* criterion) const {
    if (criterion) *criterion = -1;
    if (col < fixedCols_ || col >= colCount_) return -1;
    const int first = columnIndex_[slcConditions];
    if (first >= 0 && col >= first && col <= lastCriteria_) {
        if (criterion) *criterion = col - first;
        return slcConditions;
    }
    for (int k = 0; k < ColumnKinds; ++k)
        if (columnIndex_[k] == col) return k;
    return -1;
}

int TvtSelectListGridModel::ColumnWidth(int col) const {
    return col >= 0 && col < static_cast<int>(widths_.size()) ? widths_[static_cast<size_t>(col)] : 0;
}

// Stores the width twice: in widths_ for the current layout, and by kind or criterion for the next
// RebuildColumns. A fixed column has no kind, so its new width lasts only until that rebuild.
void TvtSelectListGridModel::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= static_cast<int>(widths_.size()) || width <= 0) return;
    widths_[static_cast<size_t>(col)] = width;
    int criterion = -1;
    const int kind = KindAt(col, &criterion);
    if (kind == slcConditions) {
        // New entries are filled with 0, meaning not set. Sizing criterion 2 first leaves criteria
        // 0 and 1 on the width from the settings.
        if (static_cast<int>(criteriaWidths_.size()) <= criterion) criteriaWidths_.resize(static_cast<size_t>(criterion) + 1, 0);
        criteriaWidths_[static_cast<size_t>(criterion)] = width;
    } else if (kind >= 0) {
        kindWidths_[kind] = width;
    }
}

std::string TvtSelectListGridModel::HeaderText(int col) const {
    int criterion = -1;
    switch (KindAt(col, &criterion)) {
        case slcSelect: return vtQBLocalizedString("vtQBGCSelect", "Output");
        case slcExpression: return vtQBLocalizedString("vtQBGCExpression", "Expression");
        case slcAggregate: return vtQBLocalizedString("vtQBGCAggregate", "Aggregate");
        case slcAlias: return vtQBLocalizedString("vtQBGCAlias", "Alias");
        case slcSortType: return vtQBLocalizedString("vtQBGCSortType", "Sort Type");
        case slcSortOrder: return vtQBLocalizedString("vtQBGCSortOrder", "Sort Order");
        case slcGrouping: return vtQBLocalizedString("vtQBGCGrouping", "Grouping");
        case slcGroupingType: return vtQBLocalizedString("vtQBGCGroupBy", "Group By");
        case slcConditionsType: return vtQBLocalizedString("vtQBGCCriteriaType", "Criteria for");
        case slcConditions:
            return criterion == 0 ? vtQBLocalizedString("vtQBGCCriteria", "Criteria")
                                  : vtQBLocalizedString("vtQBGCOr", "Or...");
        default: return {};
    }
}

TvtSelectItem* TvtSelectListGridModel::ItemAt(int row) const {
    return row >= 1 && row <= list_->GetCount() ? list_->GetItem(row - 1) : nullptr;
}

// The two check-box kinds fall to the default and have no text; their state comes from IsChecked.
std::string TvtSelectListGridModel::BuildCellText(int col, TvtSelectItem* item) const {
    int criterion = -1;
    switch (KindAt(col, &criterion)) {
        case slcExpression: return item->GetExpressionText();
        case slcAggregate: return item->GetAggregateText();
        case slcAlias: return item->GetAliasText();
        case slcSortType: return item->GetSortTypeText();
        case slcSortOrder: return item->GetSortOrderText();
        case slcGroupingType: return item->GetMSGroupingText();
        case slcConditionsType:
            if (!item->CanHaveCriteria()) return {};
            if (item->GetConditionsType() == TvtSelectItem::ctWhere) return ForValues();
            if (item->GetConditionsType() == TvtSelectItem::ctHaving) return ForGroups();
            return {};
        // The grid has at least one more criteria column than any row had criteria at the last
        // rebuild, so this index can lie past the item's own count.
        case slcConditions: return item->GetCriterionText(criterion);
        default: return {};
    }
}

// Builds the whole row on the first request for one of its cells. The result is a reference into
// the cache, so a caller that needs the text beyond an edit must copy it, as SetCellText does.
const std::string& TvtSelectListGridModel::CellText(int col, int row) {
    static const std::string empty;
    TvtSelectItem* item = ItemAt(row);
    if (!item || col < 0 || col >= colCount_) return empty;
    const size_t r = static_cast<size_t>(row - 1);
    if (cache_.size() <= r) cache_.resize(r + 1);
    std::vector<std::string>& texts = cache_[r];  // empty: not built yet
    if (texts.empty()) {
        // Sized for all columns, the fixed ones included, so that a column number can index it
        // directly; the fixed entries stay empty.
        texts.resize(static_cast<size_t>(colCount_));
        for (int c = fixedCols_; c < colCount_; ++c) texts[static_cast<size_t>(c)] = BuildCellText(c, item);
        ++rowBuilds_;
    }
    return texts[static_cast<size_t>(col)];
}

bool TvtSelectListGridModel::CanEditCell(int col, int row) const {
    TvtSelectItem* item = ItemAt(row);
    if (!item) return false;
    const bool expression = item->GetExpression() != nullptr;
    switch (KindAt(col)) {
        // An item without an expression can be edited here, since this is how it gets one. Most
        // other columns depend on that expression or on what the item allows.
        case slcExpression: return true;
        case slcAlias: return item->CanHaveAlias();
        case slcSortType:
        case slcSortOrder: return item->CanSort();
        case slcAggregate:
        case slcGroupingType: return expression;
        case slcConditionsType:
        case slcConditions: return expression && item->CanHaveCriteria();
        // The check-box columns end up here because they change through ToggleCheck and not
        // through the editor.
        default: return false;
    }
}

TvtEditStyle TvtSelectListGridModel::EditStyle(int col, int row) const {
    TvtSelectItem* item = ItemAt(row);
    int criterion = -1;
    switch (KindAt(col, &criterion)) {
        case slcExpression:
            // A subquery in the expression calls for the ellipsis button even without a custom
            // expression builder.
            if (settings_.UseCustomExpressionBuilder ||
                (item && item->GetExpression() && item->CountSubQueriesFor(item->GetExpression()) > 0))
                return TvtEditStyle::Ellipsis;
            return TvtEditStyle::PickList;
        case slcAggregate:
        case slcSortType:
        case slcSortOrder:
        case slcGroupingType:
        case slcConditionsType: return TvtEditStyle::PickList;
        case slcConditions: {
            // The cast gives null for an item without an expression, and the tests below then go
            // on as for an ordinary one.
            auto* e = item ? dynamic_cast<const TSQLExpressionItem*>(item->GetExpression()) : nullptr;
            if (e && e->IsCondition()) return TvtEditStyle::PickList;
            if (settings_.UseCustomExpressionBuilder) return TvtEditStyle::Ellipsis;
            // The trailing empty criteria columns have no node, so the index is checked against
            // the item's count before the node is fetched.
            if (item && criterion < item->GetCriteriaCount())
                if (TastNode* c = item->GetCriterion(criterion); c && item->CountSubQueriesFor(c) > 0)
                    return TvtEditStyle::Ellipsis;
            return TvtEditStyle::Simple;
        }
        default: return TvtEditStyle::Simple;
    }
}

namespace {

// Follows the SQL builder's quoting mode: icNone never quotes, icAll does so for any name, and
// otherwise only a name the dialect does not accept plain is quoted. Without a provider the name
// is returned as it is.
std::string QuotedAltName(const std::string& name, TvtBaseSQLContext* c) {
    TSQLBuilder& b = c->SQLBuilderDefault();
    TvtBaseSyntaxProvider* p = c->GetSyntaxProvider();
    if (!p || b.GetQuoteIdentifiers() == icNone) return name;
    if (b.GetQuoteIdentifiers() == icAll || !p->AcceptsPlainIdentifier(name))
        return p->QuoteName(name);
    return name;
}

}  // namespace

std::vector<std::string> TvtSelectListGridModel::PickList(int col, int row) const {
    std::vector<std::string> items;
    TvtSelectItem* item = ItemAt(row);
    TvtBaseSQLContext* c = list_->GetContext();
    TvtBaseSyntaxProvider* p = c->GetSyntaxProvider();
    switch (KindAt(col)) {
        case slcExpression: {
            TvtUnionSubQuery* part = list_->GetUnionSubQuery();
            if (!part) break;
            for (TvtDatasource* ds : part->GetDatasources()) {
                TSQLFromSource* source = ds->GetSourceNode();
                std::string prefix;
                // An alias takes precedence over the object's own name. A derived table without an
                // alias has neither, so its prefix stays empty and its fields are not offered.
                if (source && source->Alias && source->Alias->Name)
                    prefix = BuildNodeSQL(*source->Alias->Name, c->SQLBuilderDefault());
                else if (dynamic_cast<TvtDataSourceObject*>(ds) && source)
                    prefix = source->GetObjectSQL(c->SQLBuilderDefault());
                if (prefix.empty()) continue;
                // A datasource with the alias c and a field Id gives "c.*" and "c.Id"; the star
                // entry is left out when the dialect does not support it.
                if (!p || p->SupportsAllColumnsItem()) items.push_back(prefix + ".*");
                if (TvtMetadataFieldsList* fields = ds->GetFieldsList())
                    for (int i = 0; i < fields->GetCount(); ++i) {
                        const TvtMetadataField* f = fields->GetField(i);
                        const std::string name = settings_.UseAltNames && !f->AltName.empty()
                                                     ? QuotedAltName(f->AltName, c)
                                                     : f->GetNameStr();
                        items.push_back(prefix + "." + name);
                    }
            }
            break;
        }
        case slcSortType: {
            const std::string asc = vtQBLocalizedString("vtQBSortTypeAscending", "Ascending");
            const std::string desc = vtQBLocalizedString("vtQBSortTypeDescending", "Descending");
            items = {"", asc, desc};
            if (p && p->SupportsNullsOrdering() && settings_.ShowNullOrderingInSortTypeColumn)
                for (const std::string& s : {asc, desc}) {
                    items.push_back(s + " Nulls First");
                    items.push_back(s + " Nulls Last");
                }
            break;
        }
        case slcSortOrder: {
            int n = static_cast<int>(list_->GetSortOrder().size());
            // An unsorted row may also take the next free place. With three sorted rows it is
            // offered 1 to 4, while a row that is already sorted is offered 1 to 3.
            if (item && item->GetSortType() == TvtSelectItem::stNone) ++n;
            for (int i = 1; i <= n; ++i) items.push_back(std::to_string(i));
            break;
        }
        case slcGroupingType:
            // The single grouping column: Where, Group By, Having, then the
            // aggregates (their list without its empty first entry).
            if (item) {
                const bool criteria = item->CanHaveCriteria();
                if (criteria) items.push_back("Where");
                items.push_back("Group By");
                if (criteria) items.push_back("Having");
                std::vector<std::string> aggregates = item->GetAggregateList();
                // The emptiness test comes first because front() on an empty vector is undefined.
                // The local list is changed, not the one offered in the aggregate column.
                if (!aggregates.empty() && aggregates.front().empty()) aggregates.erase(aggregates.begin());
                items.insert(items.end(), aggregates.begin(), aggregates.end());
            }
            break;
        case slcConditionsType: items = {ForValues(), ForGroups()}; break;
        case slcAggregate:
            if (item) items = item->GetAggregateList();
            break;
        case slcConditions:
            // EditStyle answers PickList here only when the expression is itself a condition,
            // which can then be compared with true or false.
            if (EditStyle(col, row) == TvtEditStyle::PickList) items = {"= True", "= False"};
            break;
        default: break;
    }
    return items;
}

// Answers true only when the item was changed. The sequence is fixed: ask the host, compare, set,
// invalidate, report.
bool TvtSelectListGridModel::SetCellText(int col, int row, const std::string& text) {
    TvtSelectItem* item = ItemAt(row);
    if (!item) return false;
    // A copy is taken because the old text is still needed for OnCellChanged, after the cache has
    // been invalidated.
    const std::string oldText = CellText(col, row);
    std::string newText = text;
    if (OnCellChanging && !OnCellChanging(item, col, row, oldText, newText)) return false;
    // Compared after the handler has run, so the text that counts is the one left in newText at
    // that point.
    if (newText == oldText) return false;
    int criterion = -1;
    // A setter that throws leaves the method here, before the cache is invalidated or
    // OnCellChanged fires.
    switch (KindAt(col, &criterion)) {
        case slcExpression: item->SetExpressionText(newText); break;
        case slcAggregate: item->SetAggregateText(newText); break;
        case slcAlias: item->SetAliasText(newText); break;
        case slcSortType: item->SetSortTypeText(newText); break;
        case slcSortOrder: item->SetSortOrderText(newText); break;
        case slcGroupingType: item->SetMSGroupingText(newText); break;
        case slcConditions: item->SetCriterionText(criterion, newText); break;
        case slcConditionsType: {
            // Blank text changes nothing. "HAVING" or the localized group label, in any letter
            // case, selects groups, and any other text selects values.
            const std::string t = Utf8UpperCase(Trim(newText));
            if (t.empty()) return false;
            const bool having = t == "HAVING" || Utf8SameText(t, ForGroups());
            item->SetConditionsType(having ? TvtSelectItem::ctHaving : TvtSelectItem::ctWhere);
            break;
        }
        default: return false;
    }
    // Comes before the event, so a handler that reads CellText gets the new texts.
    Invalidate();
    if (OnCellChanged) OnCellChanged(item, col, row, oldText, newText);
    return true;
}

bool TvtSelectListGridModel::IsChecked(int col, int row) const {
    TvtSelectItem* item = ItemAt(row);
    if (!item) return false;
    switch (KindAt(col)) {
        case slcSelect: return item->IsSelected();
        case slcGrouping: return item->GetGrouping();
        default: return false;
    }
}

bool TvtSelectListGridModel::ToggleCheck(int col, int row) {
    TvtSelectItem* item = ItemAt(row);
    if (!item) return false;
    const int kind = KindAt(col);
    // Output needs an item that can be selected, grouping needs one with an expression, and any
    // other column kind is refused by the final true.
    if (kind == slcSelect ? !item->CanSelect() : kind == slcGrouping ? !item->GetExpression() : true) return false;
    const bool was = IsChecked(col, row);
    const std::string oldText = was ? "1" : "0";
    std::string newText = was ? "0" : "1";
    if (OnCellChanging && !OnCellChanging(item, col, row, oldText, newText)) return false;
    // Applies newText as it stands after the handler: "1" checks the box and anything else clears
    // it. Unlike SetCellText there is no comparison with the old value, so the setter and the
    // event run in either case.
    if (kind == slcSelect)
        item->SetSelectedByUser(newText == "1");
    else
        item->SetGrouping(newText == "1");
    Invalidate();
    if (OnCellChanged) OnCellChanged(item, col, row, oldText, newText);
    return true;
}

// Turns a grid row into a list index. With five items row 3 gives 2, while row 5 and the rows
// outside the list give 4. The empty list is handled first, since n - 1 would be -1.
int TvtSelectListGridModel::DropInsertIndex(int row) const {
    const int n = list_->GetCount();
    if (n == 0 || row == 1) return 0;
    if (row < 1 || row > n) return n - 1;  // before the empty last row
    return row - 1;
}

// ---- the cell editor

namespace {

// The editor's selection counts code points, while UTF-8 strings are indexed by bytes. Working on
// char32_t lets one position stand for one character, even for "é", which takes two bytes.
std::u32string U32(const std::string& s) {
    std::u32string out;
    for (size_t pos = 0; pos < s.size();) out.push_back(Utf8Next(s, pos));
    return out;
}

std::string U8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) Utf8Append(out, c);
    return out;
}

}  // namespace

// Completes typing from a list and answers whether the key was used up. With the items "Count" and
// "Sum", the text "S" and the key u give "Sum" with SelStart 2 and the "m" selected. Typing m next
// replaces that selection and leaves "Sum" with nothing selected.
bool CompleteKey(TvtEditState& edit, char32_t key, const std::vector<std::string>& items) {
    if (items.empty()) return false;
    std::u32string text = U32(edit.Text);
    const int len = static_cast<int>(text.size());
    // Clamped so that a selection left over from a longer text cannot reach outside this one.
    int start = std::clamp(edit.SelStart, 0, len);
    int count = std::clamp(edit.SelLength, 0, len - start);
    if (key == U'\b') {
        // After a completion the selection is the guessed ending, so the first backspace removes
        // the guess and the next one a typed character.
        if (count > 0) {
            text.erase(static_cast<size_t>(start), static_cast<size_t>(count));
        } else if (start > 0) {
            text.erase(static_cast<size_t>(start - 1), 1);
            --start;
        }
        edit = {U8(text), start, 0};
        return true;
    }
    if (key == 0x1B) return false;
    // Text from the selection's start on is treated as the previous guess and left out of the
    // search.
    std::u32string search = count > 0 ? text.substr(0, static_cast<size_t>(start)) : text;
    search.push_back(key);
    const std::string searchText = U8(search);
    for (const std::string& item : items) {
        const std::u32string candidate = U32(item);
        // Shorter items cannot start with the typed text, and skipping them keeps the comparison
        // between prefixes of equal length.
        if (candidate.size() < search.size()) continue;
        if (!Utf8SameText(U8(candidate.substr(0, search.size())), searchText)) continue;
        // The item's own spelling replaces what was typed, so "su" turns into "Sum". The first
        // match wins, which makes the order of the items matter.
        edit.Text = item;
        edit.SelStart = static_cast<int>(search.size());
        edit.SelLength = static_cast<int>(candidate.size() - search.size());
        return true;
    }
    return false;
}

// Replaces the selection with a subquery skeleton and selects it for further typing. Inside an
// existing pair of brackets no second pair is added: "Exists ()" with the caret at 8 becomes
// "Exists (Select From)" with 11 characters selected.
void InsertSubQueryText(TvtEditState& edit, bool criteriaColumn) {
    std::u32string text = U32(edit.Text);
    const int len = static_cast<int>(text.size());
    const int start = std::clamp(edit.SelStart, 0, len);
    const int count = std::clamp(edit.SelLength, 0, len - start);
    // The tests on start and on start + count guard the two index accesses at the ends of the
    // text.
    const bool bracketed = start > 0 && text[static_cast<size_t>(start - 1)] == U'(' && start + count < len &&
                           text[static_cast<size_t>(start + count)] == U')';
    const std::u32string insert = bracketed ? U"Select From" : criteriaColumn ? U"In (Select From)" : U"(Select From)";
    text.replace(static_cast<size_t>(start), static_cast<size_t>(count), insert);
    edit = {U8(text), start, static_cast<int>(insert.size())};
}

// ---- expression-builder parameters

TvtExpressionBuilderParams::TvtExpressionBuilderParams(std::string text, int left, int top, int width, int height,
                                                       int criterionIndex, TvtSelectItem* item)
    : text_(std::move(text)), left_(left), top_(top), width_(width), height_(height),
      criterionIndex_(criterionIndex), item_(item) {
    // item_ is a bare pointer that does not keep the row alive, so the row's life token is stored
    // beside it.
    if (item) life_ = item->LifeToken();
}

// Writes straight to the item, without SetCellText and its events. Validity is checked before
// item_ is used, and a std::exception from the setter becomes the error text. On success the error
// argument is left untouched.
bool TvtExpressionBuilderParams::SetExpressionText(const std::string& text, std::string& error) {
    if (!GetValid()) {
        error = "This TvtExpressionBuilderParams object is not valid.";
        return false;
    }
    try {
        // A negative index means the expression itself is being edited; 0 and above name one of
        // its criteria.
        if (criterionIndex_ < 0)
            item_->SetExpressionText(text);
        else
            item_->SetCriterionText(criterionIndex_, text);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace vtqbgrid
