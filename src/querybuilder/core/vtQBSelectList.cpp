/*
 * Holds the rows of a designer grid, one per column of a SELECT, and turns them into the SELECT
 * list, WHERE, GROUP BY, HAVING and ORDER BY and back. Loading gives each select item a row; GROUP
 * BY, conditions and sorts then look for a row whose rendered server SQL matches theirs and add a
 * row when none does. Such rows start as ctNone, are claimed by the clause that uses them, and
 * SplitAggregates settles the rest. Edits to a row mostly run their refusals first and throw
 * before anything changes, or undo the change and throw. Row order gives output positions, while
 * sortOrder_ keeps the sort priority apart from it.
 */
#include "querybuilder/core/vtQBSelectList.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "platform/sys/FormatSettings.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBTypedValues.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// (SysUtils.h and vtQBMasks.h both name their replace flags alike, so the
// two small text helpers are kept here.)
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    // Text of blanks alone has no first non-blank character, so it gives an empty string here,
    // before a range is computed. Blanks are space, tab, carriage return and line feed; other
    // Unicode spaces stay in the text.
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Changes ASCII letters only and leaves the other bytes of UTF-8 text as they are, so length and
// byte positions stay the same. Names compared through it therefore ignore case for a to z but not
// for accented or non-Latin letters.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Covers both forms of a column set, the star alone and the star of one source. A nil node fails
// both casts, so a row without expression gives false and callers need no test of their own.
bool IsAllColumnsItem(const TastNode* node) {
    return dynamic_cast<const TSQLSelectItemAllColumns*>(node) ||
           dynamic_cast<const TSQLSelectItemAllTableColumns*>(node);
}

// Nil counts as no expression, and so does a column set, since that is a select item. Callers use
// this to tell a row that can be written inside a condition from one that can stand only in the
// SELECT list.
bool IsExpressionNode(const TastNode* node) { return node && !dynamic_cast<const TSQLSelectItem*>(node); }

// The name of the alias the text reads as after an expression (with AS, or
// where the dialect reads it so, without), when the default builder writes
// that name as the text; else nil.
std::unique_ptr<TastNode> ReadAliasName(TvtBaseSQLContext* c, const std::string& text) {
    for (const char* before : {"0 As ", "0 "}) {
        std::unique_ptr<TastNode> item;
        try {
            item = c->ParseSelectItem(before + text);
        } catch (const EvtSQLError&) {
            continue;
        }
        auto* e = dynamic_cast<TSQLSelectItemExpression*>(item.get());
        if (!e || !e->Alias || !e->Alias->Name) continue;
        // The name must render back to exactly the text that was typed, which rejects a text whose
        // beginning alone was read as an alias. Release takes the name out of the parsed item,
        // which is freed on return.
        if (BuildNodeSQL(*e->Alias->Name, c->SQLBuilderDefault()) == text) return e->Alias->Name.Release();
    }
    return nullptr;
}

// A call with its window (the words "Over (...)" after it, read as one
// list with the call first): it gives each row a value of its own and
// aggregates no rows.
bool IsWindowCall(const TastNode* node) {
    // Looks only at the direct entries of the list, so a window call deeper inside an entry is not
    // noticed here; HoldsWindowCall does the walk through the tree. The keyword is compared
    // without regard to case.
    auto* list = dynamic_cast<const TSQLExpressionNodesList*>(node);
    if (!list || !list->Nodes) return false;
    for (int i = 0; i < list->Nodes->GetCount(); ++i)
        if (auto* word = dynamic_cast<const TastTokenKeyword*>(list->Nodes->GetItem(i));
            word && Upper(word->GetText()) == "OVER")
            return true;
    return false;
}

// Whether the expression calls an aggregate (those of a statement nested in
// it, and a window's own call, do not count; the call's arguments and the
// window's terms do): no server groups by such an expression.
bool HoldsAggregateCall(const TastNode* node) {
    // The walk ends at a nested statement, because its aggregates work on its own rows. Children
    // that are no TastNode turn into nil in the cast and come back here as false.
    if (!node || dynamic_cast<const TSQLSubSelectStatement*>(node)) return false;
    // In a window call the aggregate itself is skipped and its argument looked at instead. Sum(x)
    // Over (Order By d) gives false, while Sum(Count(*)) Over () gives true through the inner
    // Count. A call without argument leaves a nil item, which gives false.
    if (IsWindowCall(node)) {
        const TastNodeWithList& items = *static_cast<const TSQLExpressionNodesList*>(node)->Nodes;
        for (int i = 0; i < items.GetCount(); ++i) {
            const TastNode* item = items.GetItem(i);
            if (auto* call = dynamic_cast<const TSQLExpressionAggregate*>(item))
                item = call->Argument.Get();
            if (HoldsAggregateCall(item)) return true;
        }
        return false;
    }
    if (dynamic_cast<const TSQLExpressionAggregate*>(node)) return true;
    TastNodeList children;
    node->GetChildNodes(children);
    for (TastNodeBase* child : children)
        if (HoldsAggregateCall(dynamic_cast<const TastNode*>(child))) return true;
    return false;
}

// Whether `is` holds for the expression or a node in it; the statements
// nested in it are passed over unless `intoStatements`.
template <class Is>
bool HoldsNode(const TastNode* node, const Is& is, bool intoStatements) {
    // Tests the node before its children and stops at the first match. The root is tested as well,
    // so a predicate that fits the whole expression answers true without looking deeper.
    if (!node || (!intoStatements && dynamic_cast<const TSQLSubSelectStatement*>(node))) return false;
    if (is(node)) return true;
    TastNodeList children;
    node->GetChildNodes(children);
    for (TastNodeBase* child : children)
        if (HoldsNode(dynamic_cast<const TastNode*>(child), is, intoStatements)) return true;
    return false;
}

// Whether the expression holds a window call (outside statements nested in
// it): no server groups by one either.
bool HoldsWindowCall(const TastNode* node) { return HoldsNode(node, IsWindowCall, false); }

// Whether the expression names a column anywhere (in statements nested in
// it too): one that names none has one value for every row, and GROUP BY
// reads a whole number alone as a column's position.
bool NamesAnyColumn(const TastNode* node) {
    // Passes true for nested statements, unlike the window and postfix tests. So 1 + 2 names no
    // column and gives false, while (Select Max(x) From t) gives true, as its value is taken from
    // a column.
    return HoldsNode(
        node, [](const TastNode* n) { return dynamic_cast<const TSQLObjectColumn*>(n) != nullptr; }, true);
}

// A literal for the rest of a criteria text: text already in apostrophes
// is taken as written (after a check that it reads back), anything else is
// quoted as the dialect reads a string back (of a national-character type
// when asked).
std::string QuoteLiteral(TvtBaseSQLContext* c, const std::string& rest, bool national = false) {
    // The size test keeps a lone apostrophe from counting as both its opening and its closing
    // quote. Text already quoted is dequoted and quoted again, and the national flag has no effect
    // on it; without a syntax provider plain quoting is used for the rest.
    if (rest.size() > 1 && rest.front() == '\'' && rest.back() == '\'') return WideQuotedStr(WideDequotedStr(rest));
    TvtBaseSyntaxProvider* p = c->GetSyntaxProvider();
    if (!p) return WideQuotedStr(rest);
    return national ? p->GetValueLiteral(TvtValueLiteral::NationalText, rest) : p->QuoteString(rest);
}

bool IsTextKind(TvtValueKind kind) { return kind == TvtValueKind::Text || kind == TvtValueKind::NationalText; }

std::unique_ptr<TSQLExpressionConstant> StringConstant(TvtBaseSQLContext* c, const std::string& literal) {
    auto k = TastNodeBase::New<TSQLExpressionConstant>(c);
    k->AddString(literal);
    return k;
}

// Builds the comparison with a nil left operand, which is the form a criteria cell keeps.
// BuildConditions puts the row's expression in its place, so a cell "= 5" on the row qty is
// written as qty = 5.
std::unique_ptr<TastNode> Comparison(TvtBaseSQLContext* c, const std::string& op, std::unique_ptr<TastNode> right) {
    return TSQLExpressionOperatorBinary::CreateWith(c, nullptr, TSQLOperator::CreateWithText(c, op), std::move(right));
}

std::unique_ptr<TastNode> LikeCriterion(TvtBaseSQLContext* c, const std::string& literal) {
    auto like = TastNodeBase::New<TSQLExpressionLikeTemplate>(c);
    like->Keyword = "Like";
    like->Pattern.Set(StringConstant(c, literal));
    return like;
}

// Blob and graphic fields count as text here too. It matters for a number typed into a cell whose
// value kind is unknown: for these field types the number becomes a string literal, for others a
// numeric constant.
bool IsTextField(const TvtMetadataField* f) {
    switch (f->FieldType) {
        case ftString:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftFixedChar:
        case ftWideString:
        case ftOraClob:
        case ftFixedWideChar:
        case ftWideMemo: return true;
        default: return false;
    }
}

// Whether the expression applies a postfix operator ("5%", "5!" read by
// PostgreSQL's grammar), which no server since PostgreSQL 14 reads: typed
// in a cell, it was meant as a value.
bool HoldsPostfixOperator(const TastNode* node) {
    return HoldsNode(
        node, [](const TastNode* n) { return dynamic_cast<const TSQLExpressionOperatorPostfix*>(n) != nullptr; },
        false);
}

std::string NodeText(const TastNode* node, TSQLBuilder& b) { return node ? BuildNodeSQL(*node, b) : std::string(); }

// The keyword of "= True" or "= False" upper-cased, with its left operand
// (`operand`) or without; else empty.
std::string TruthWord(const TastNode* e, bool operand = true) {
    // A nil node, another operator, or a right side of more than one token gives the empty string,
    // so callers can use the result as a test. The constant has to hold exactly one keyword token:
    // "x = True" qualifies, "x = True + 1" does not.
    auto* bin = dynamic_cast<const TSQLExpressionOperatorBinary*>(e);
    // The two negations turn the operand's presence into a truth value that must equal the flag.
    // With operand true, "x = True" gives TRUE and a cell "= True" gives nothing; with false it is
    // the other way round.
    if (!bin || bin->GetOperatorText() != "=" || !bin->Operand != !operand) return std::string();
    auto* constant = dynamic_cast<const TSQLExpressionConstant*>(bin->Right.Get());
    auto* token =
        constant && constant->GetCount() == 1 ? dynamic_cast<TastTokenKeyword*>(constant->GetItem(0)) : nullptr;
    if (!token) return std::string();
    const std::string word = Upper(token->GetText());
    return word == "TRUE" || word == "FALSE" ? word : std::string();
}

// "x = True" becomes x and "x = False" NOT x.
std::unique_ptr<TastNode> WithoutTruthComparison(std::unique_ptr<TastNode> e) {
    // Anything that is no such comparison passes through unchanged. Otherwise the left operand is
    // released from the tree first, as the comparison and its constant are freed when the
    // parameter goes.
    const std::string word = TruthWord(e.get());
    if (word.empty()) return e;
    TvtBaseSQLContext* c = e->GetContext();
    std::unique_ptr<TastNode> operand = static_cast<TSQLExpressionOperatorBinary*>(e.get())->Operand.Release();
    if (word == "TRUE") return operand;
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(c, std::move(operand));
}

// A Boolean column compared with True or False is written as the column or
// its NOT, as WHERE active was before it became the cell "= True".
std::unique_ptr<TastNode> BooleanColumnTest(std::unique_ptr<TastNode> e) {
    // A node that is no binary operator leaves bin nil, for which TruthWord gives an empty word,
    // so the line that reads bin->Operand runs only when both exist. Brackets round the column are
    // ignored. A column without known field, or of another type, keeps its comparison with True.
    auto* bin = dynamic_cast<TSQLExpressionOperatorBinary*>(e.get());
    if (TruthWord(bin).empty()) return e;
    auto* col = dynamic_cast<TSQLExpressionColumn*>(SkipExpressionBrackets(bin->Operand.Get()));
    if (!col || !col->Column || !col->Column->GetField() || col->Column->GetField()->FieldType != ftBoolean) return e;
    return WithoutTruthComparison(std::move(e));
}

// Splitting a condition for a cell splits its first predicate: the first
// operand of AND and OR chains, inside brackets and NOT.
const TastNode* FirstPredicate(const TastNode* n) {
    // Goes down until a node is neither chain, brackets nor NOT. For (a = 1 And b = 2) Or c = 3 it
    // takes the Or's first operand, then the brackets' content, then the And's first operand, and
    // returns a = 1. An empty chain is returned as it is.
    for (;;) {
        if (auto* chain = dynamic_cast<const TSQLExpressionLogicalCollection*>(n); chain && chain->GetCount() > 0)
            n = chain->GetItem(0);
        else if (auto* item = dynamic_cast<const TSQLExpressionExpressionItem*>(n);
                 item && (dynamic_cast<const TSQLExpressionBrackets*>(n) || dynamic_cast<const TSQLExpressionNot*>(n)))
            n = item->Operand.Get();
        else
            return n;
    }
}

// The condition with its first predicate replaced by what `make` answers for it.
template <class F>
std::unique_ptr<TastNode> MapFirstPredicate(std::unique_ptr<TastNode> n, F make) {
    // Takes the same path down as FirstPredicate, and the two must stay alike: one decides whether
    // the first predicate is a truth test and this one rewrites it. The operand is taken out at
    // index 0 and put back there, so the others keep their order.
    if (auto* chain = dynamic_cast<TSQLExpressionLogicalCollection*>(n.get()); chain && chain->GetCount() > 0) {
        chain->InsertItem(0, MapFirstPredicate(chain->ExtractItem(0), make));
        return n;
    }
    if (dynamic_cast<TSQLExpressionBrackets*>(n.get()) || dynamic_cast<TSQLExpressionNot*>(n.get())) {
        auto* item = static_cast<TSQLExpressionExpressionItem*>(n.get());
        item->Operand.Set(MapFirstPredicate(item->Operand.Release(), make));
        return n;
    }
    return make(std::move(n));
}

// The name of a column written alone, bound to no source (in ORDER BY: the
// name of an output column, when one has it); nil for any other node.
const TastTokenIdentifier* BareName(const TastNode* node) {
    // A column with a qualifier, a link name or a source it is bound to gives nil. So a name
    // counts as bare only while no source has claimed it, and the result changes once a node has
    // been bound.
    auto* e = dynamic_cast<const TSQLExpressionColumn*>(node);
    const TSQLObjectColumn* column = e ? e->Column.Get() : nullptr;
    if (!column || column->GetSource() || column->GetCount() != 1 || column->GetLinkName()) return nullptr;
    return dynamic_cast<const TastTokenIdentifier*>(column->GetToken(0));
}

// An output column named by its position, from 1.
std::unique_ptr<TastNode> PositionNode(TvtBaseSQLContext* c, int position) {
    auto k = TastNodeBase::New<TSQLExpressionConstant>(c);
    k->AddNumber(std::to_string(position));
    return k;
}

}  // namespace

// An alias already names the column, and a plain column goes by its own name, so neither needs the
// text. An expression that is already wrapped is refused as well, which keeps a second pass from
// wrapping it twice.
bool KeepsWrittenText(const TSQLSelectItemExpression& item) {
    TvtBaseSQLContext* c = item.GetContext();
    TvtBaseSyntaxProvider* p = c ? c->GetSyntaxProvider() : nullptr;
    return p && p->NamesExpressionColumnsByText() && !item.WrittenText.empty() && !item.Alias && item.Expression &&
           !dynamic_cast<const TSQLExpressionColumn*>(item.Expression.Get()) &&
           !dynamic_cast<const TSQLExpressionAsWritten*>(item.Expression.Get());
}

// Collects the items first and wraps them afterwards, so that the tree is not changed while it is
// being walked. Wrapping moves an expression into a new node without copying it, so pointers to
// items nested deeper in it still hold.
void WrapWrittenExpressions(TastNode& tree) {
    std::vector<TSQLSelectItemExpression*> items;
    ForEachDescendant(tree, [&](TastNodeBase& n) {
        if (auto* item = dynamic_cast<TSQLSelectItemExpression*>(&n); item && KeepsWrittenText(*item))
            items.push_back(item);
    });
    for (TSQLSelectItemExpression* item : items)
        item->Expression.Set(
            TSQLExpressionAsWritten::CreateWith(item->GetContext(), item->Expression.Release(), item->WrittenText));
}

// ===================================================================== list

TvtSelectList::TvtSelectList(TvtQueryBuilderControlOwner* part, TvtQueryBuilderHost* host)
    : TvtQueryBuilderControlOwner(part, part, host), unionSubQuery_(static_cast<TvtUnionSubQuery*>(part)) {
    // The list is never left without a row from here on: AddField takes items_.back() without
    // asking whether there is one, and Changed restores the empty last row after edits.
    AddEmptyRow();
}

int TvtSelectList::IndexOf(const TvtSelectItem* row) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == row) return static_cast<int>(i);
    return -1;
}

// The target index is the row's index after the move, not the gap it is dropped into. Moving 0 to
// 2 in A B C D first leaves B C D and then gives B C A D. An index out of range or equal to the
// source does nothing and marks nothing as modified.
void TvtSelectList::MoveItem(int from, int to) {
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to) return;
    TvtSelectItem* row = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, row);
    SetModified();
}

// items_ holds plain pointers; a row takes itself out of it in its Destroying. Controls are made
// here only when the list already has its own. The call marks nothing as modified, which lets
// Changed use it without starting another change.
TvtSelectItem* TvtSelectList::AddEmptyRow() {
    TvtSelectItem* row = Make<TvtSelectItem>(this, GetHost());
    items_.push_back(row);
    if (ControlsCreated() && row->NeedsControls()) row->CreateControls();
    return row;
}

// Appends the row and then moves it, so the usual checks of MoveItem apply. The index is clamped
// against the count with the new row in it: with three rows, index 10 becomes 3 and the new row
// stays last.
TvtSelectItem* TvtSelectList::InsertEmptyRow(int index) {
    TvtUpdateScope scope(this);
    TvtSelectItem* row = AddEmptyRow();
    MoveItem(GetCount() - 1, std::clamp(index, 0, GetCount() - 1));
    return row;
}

void TvtSelectList::DeleteLastRow() {
    if (!items_.empty()) Free(items_.back());
}

std::unique_ptr<IvtControl> TvtSelectList::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::SelectListGrid) : nullptr;
}

IvtSelectListControl* TvtSelectList::GetControlIntf() const {
    return dynamic_cast<IvtSelectListControl*>(GetControl(0));
}

// Runs on a list built by BuildAST, putting the text the query was read with round expressions
// that have not changed since. It works by position, so the rows must be chosen by the same test
// as BuildAST chooses them.
void TvtSelectList::KeepWrittenTexts(TSQLSelectItems& items) const {
    // The output rows' items close the list, one a row (BuildAST).
    std::vector<TvtSelectItem*> rows;
    for (TvtSelectItem* row : items_)
        if (row->IsSelected() && row->GetExpression()) rows.push_back(row);
    // Counts back from the end: with five items and three output rows, the rows' items are at 2, 3
    // and 4. Fewer items than rows means the list does not belong to these rows, and it is left
    // alone.
    const int first = items.GetCount() - static_cast<int>(rows.size());
    if (rows.empty() || first < 0) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text = rows[i]->GetWrittenText();
        auto* item = dynamic_cast<TSQLSelectItemExpression*>(items.GetItem(first + static_cast<int>(i)));
        if (text.empty() || !item || !item->Expression) continue;
        item->Expression.Set(
            TSQLExpressionAsWritten::CreateWith(GetContext(), item->Expression.Release(), std::move(text)));
    }
}

// Describes the sources of the union part as one text, a line for each with its object and alias.
// Two equal keys mean that a written expression still stands beside the same sources.
std::string TvtSelectList::GetSourcesKey() const {
    TSQLBuilder& b = GetContext()->SQLBuilderServer();
    std::vector<std::string> sources;
    for (TvtDatasource* ds : unionSubQuery_->GetDatasources())
        if (TSQLFromSource* s = ds->GetSourceNode())
            sources.push_back(s->GetObjectSQL(b) + " " +
                              (s->Alias && s->Alias->Name ? NodeText(s->Alias->Name.Get(), b) : std::string()));
    // Sorting makes the key independent of the order of the sources: orders o and items i give the
    // same key as items i and orders o, so rearranging them does not count as a change.
    std::sort(sources.begin(), sources.end());
    std::string key;
    for (const std::string& s : sources) key += s + "\n";
    return key;
}

// Compares with the alias cells only, not with the names of columns that have no alias, and
// ignores ASCII case. With Total and Total1 in use, the text Total gives Total2; a text nobody
// uses comes back as it is.
std::string TvtSelectList::MakeUniqueAlias(const std::string& text) const {
    auto used = [&](const std::string& candidate) {
        for (TvtSelectItem* row : items_)
            if (Upper(row->GetAliasText()) == Upper(candidate)) return true;
        return false;
    };
    if (!used(text)) return text;
    for (int n = 1;; ++n)
        if (!used(text + std::to_string(n))) return text + std::to_string(n);
}

void TvtSelectList::Changed() {
    // While the list is being destroyed its rows go one by one, and adding an empty row or
    // rebuilding the grid for them would work on a model that is half gone.
    if (IsDestroying()) return;
    // Restores the rule that the list ends in exactly one empty row. A filled last row gets an
    // empty one after it; then the last row is freed as long as the one before it is empty too, so
    // a, empty, empty becomes a, empty. Empty rows between filled ones stay. The loop ends because
    // a freed row removes itself from items_.
    if (items_.empty() || items_.back()->GetExpression()) AddEmptyRow();
    while (items_.size() > 1 && !items_[items_.size() - 2]->GetExpression()) Free(items_.back());
    if (IvtSelectListControl* grid = GetControlIntf()) {
        // While the grid rebuilds it may write its cells back into the model. The text setters
        // return at once when this flag is set, so a rebuild cannot edit the query. The small
        // guard clears the flag also when the rebuild throws.
        gridUpdating_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{gridUpdating_};
        grid->RebuildColumns();
    }
    unionSubQuery_->GetDatasourceGroup()->UpdateCheckedFields();
    TvtQueryBuilderControlOwner::Changed();
}

// ---- building

std::unique_ptr<TastNode> TvtSelectList::BuildAST() {
    // The template is the list the query was read with, emptied by LoadSelectItems. Cloning it
    // keeps what belongs to the list itself rather than to an item, and leaves the template for
    // the next build.
    std::unique_ptr<TSQLSelectItems> list = selectItemsTemplate_ ? selectItemsTemplate_->CloneAs<TSQLSelectItems>(GetContext())
                                                                 : TastNodeBase::New<TSQLSelectItems>(GetContext());
    for (TvtSelectItem* row : items_) {
        if (!row->IsSelected() || !row->GetExpression()) continue;
        std::unique_ptr<TastNode> item = row->GetASTCopy();
        // The cast relies on the row's BuildAST, which answers either a select item round the full
        // expression or a clone of a column set, which is a select item itself.
        if (item) list->Add(std::unique_ptr<TSQLSelectItem>(static_cast<TSQLSelectItem*>(item.release())));
    }
    // A query without output rows is written with the star, which is also how a lone star read
    // from a query comes back, since it gets no row. A query read with sources and no columns
    // keeps its empty list.
    if (list->GetCount() == 0 && !readWithoutColumns_)
        list->Add(TastNodeBase::New<TSQLSelectItemAllColumns>(GetContext()));
    return list;
}

// Trims each row before counting, so that empty cells at the end of a row do not make an extra Or
// column. The result is the longest row of that kind: rows with one and three cells give 3.
int TvtSelectList::GetCriteriaColumnCount(int kind) {
    int n = 0;
    for (TvtSelectItem* row : items_) {
        row->TrimCriteria();
        if (row->GetConditionsType() == kind) n = std::max(n, row->GetCriteriaCount());
    }
    return n;
}

// Reads the grid by columns: the cells of one column are joined by And and the columns by Or. With
// "= 1" and "= 2" on row a and "= 3" in the first cell of row b, the result is a = 1 And b = 3 Or
// a = 2. Rows of the other kind are left to the other clause.
std::unique_ptr<TastNode> TvtSelectList::BuildConditions(int kind) {
    TvtBaseSQLContext* c = GetContext();
    const int n = GetCriteriaColumnCount(kind);
    if (n == 0) return nullptr;
    auto orNode = TastNodeBase::New<TSQLExpressionOr>(c);
    for (int column = 0; column < n; ++column) {
        auto andNode = TastNodeBase::New<TSQLExpressionAnd>(c);
        for (TvtSelectItem* row : items_) {
            if (row->GetConditionsType() != kind || !row->GetCriterion(column)) continue;
            // Works on a clone, since the cell itself must stay without left operand and be built
            // again later. An Or inside a single cell is bracketed before it joins the And of its
            // column, which would otherwise bind tighter and change the condition.
            std::unique_ptr<TastNode> copy = row->GetCriterion(column)->Clone(c);
            if (dynamic_cast<TSQLExpressionOr*>(copy.get()))
                copy = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(copy));
            // Gives the cell back the operand it was stored without, with the aggregate included:
            // "> 5" on a row that sums qty becomes Sum(qty) > 5.
            if (auto* e = dynamic_cast<TSQLExpressionItem*>(copy.get())) {
                std::unique_ptr<TastNode> full = row->BuildFullExpression();
                e->RestoreOperand(full.get());
            }
            // Has to follow RestoreOperand, because a truth comparison is recognised only with its
            // left operand in place. The cell "= True" of an operand read bare first becomes x =
            // True and is then written as x again.
            if (row->IsReadBare(column))
                copy = MapFirstPredicate(std::move(copy), [](std::unique_ptr<TastNode> p) {
                    return WithoutTruthComparison(std::move(p));
                });
            andNode->Add(BooleanColumnTest(std::move(copy)));
        }
        // A column may hold cells of the other kind only. Its And would have no operands, so it is
        // left out, and when no column is left the clause is not written at all.
        if (andNode->GetCount() > 0) orNode->Add(std::move(andNode));
    }
    if (orNode->GetCount() == 0) return nullptr;
    return NormalizeCondition(RewriteBooleanComparisons(std::move(orNode)));
}

std::unique_ptr<TSQLGroupByList> TvtSelectList::BuildGroupBy() {
    // Like the select list, starts from a clone of the clause as read, so that what the clause
    // carries besides its expressions is written again.
    std::unique_ptr<TSQLGroupByList> list = groupByTemplate_ ? groupByTemplate_->CloneAs<TSQLGroupByList>(GetContext())
                                                             : TastNodeBase::New<TSQLGroupByList>(GetContext());
    // A position read stays one where the dialect (as the universal one
    // may change its server) still reads it.
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    // Where the dialect does not read output columns in GROUP BY, a row that was grouped by
    // position is written by its expression instead. Its flag stays set, so the position comes
    // back when the dialect changes again.
    const bool positions = p && p->GroupByNamesOutputColumns();
    // Each row's output position, counted as the rows go (GetOutputPosition's
    // count: none past a column set).
    int at = 0;
    bool counting = true;
    for (TvtSelectItem* row : items_) {
        // Zero means that the row has no known position. For the output rows a, t.*, b the row a
        // gets 1, counting stops at t.*, and b keeps 0, so a grouping of b read as a position is
        // written as the expression b.
        int own = 0;
        if (counting && row->IsSelected() && row->GetExpression()) {
            if (IsAllColumnsItem(row->GetExpression()) && !row->GetAggregate())
                counting = false;
            else
                own = ++at;
        }
        if (!row->GetGrouping()) continue;
        if (const int position = positions && row->groupedByPosition_ ? own : 0; position > 0)
            list->Add(PositionNode(GetContext(), position));
        else if (std::unique_ptr<TastNode> full = row->BuildFullExpression())
            list->Add(std::move(full));
    }
    if (list->GetCount() == 0) return nullptr;
    return list;
}

// Creates an empty template when the query was read without GROUP BY, so that callers always get a
// list to work on. BuildGroupBy clones this same list.
TSQLGroupByList& TvtSelectList::GetGroupByList() {
    if (!groupByTemplate_) groupByTemplate_ = TastNodeBase::New<TSQLGroupByList>(GetContext());
    return *groupByTemplate_;
}

std::unique_ptr<TSQLOrderByClause> TvtSelectList::BuildOrderBy() {
    // Goes through sortOrder_, which holds the rows by sort priority and not by their place in the
    // grid. An item that builds to nothing is skipped, and a clause without items is not written.
    if (sortOrder_.empty()) return nullptr;
    auto clause = TastNodeBase::New<TSQLOrderByClause>(GetContext());
    clause->Siblings = orderSiblings_;
    for (TvtSelectItem* row : sortOrder_)
        if (row->GetSortType() != TvtSelectItem::stNone)
            if (auto item = row->BuildOrderByItem()) clause->Add(std::move(item));
    if (clause->GetCount() == 0) return nullptr;
    return clause;
}

// ---- loading

void TvtSelectList::LoadSelectItems(std::unique_ptr<TSQLSelectItems> list, bool prepare) {
    // The items become the template and the rows take the expressions out of them. Datasources
    // must have been loaded before, since they decide whether an empty list was meant as one.
    TvtUpdateScope scope(this);
    if (!list) list = TastNodeBase::New<TSQLSelectItems>(GetContext());
    selectItemsTemplate_ = std::move(list);
    TSQLSelectItems& t = *selectItemsTemplate_;
    readWithoutColumns_ = t.GetCount() == 0 && !unionSubQuery_->GetDatasources().empty();
    // A star alone gets no row, because BuildAST writes it for a list without output. A star
    // beside other items gets a row like them, as it has a place among the output columns.
    const bool star = t.GetCount() == 1 && dynamic_cast<TSQLSelectItemAllColumns*>(t.GetItem(0));
    if (!star) {
        // Rows that are there already are filled from the top and more are added as needed. The
        // kind stays ctNone until a clause claims the row or SplitAggregates settles it. The
        // expression must be set before the row is selected, because SetSelected refuses a row
        // that CanSelect rejects.
        for (int i = 0; i < t.GetCount(); ++i) {
            while (GetCount() <= i) AddEmptyRow();
            TvtSelectItem* row = GetItem(i);
            row->conditionsType_ = TvtSelectItem::ctNone;
            row->SetExpressionNode(*t.GetItem(i), prepare);
            row->SetSelected(true);
        }
    }
    // SetExpressionNode has taken expressions and aliases out of the items, so what is left of
    // them is dropped. The emptied list stays as the template that BuildAST clones.
    t.Clear();
}

// Puts the rows back into the undecided state in which either condition clause may claim them.
// SplitAggregates gives a final kind to those that are still undecided later.
void TvtSelectList::ResetConditionsTypes() {
    for (TvtSelectItem* row : items_) row->conditionsType_ = TvtSelectItem::ctNone;
}

void TvtSelectList::LoadGroupBy(std::unique_ptr<TSQLGroupByList> list, bool prepare) {
    TvtUpdateScope scope(this);
    if (!list) list = TastNodeBase::New<TSQLGroupByList>(GetContext());
    groupByTemplate_ = std::move(list);
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    const bool namesOutput = p && p->GroupByNamesOutputColumns();
    // Takes the expressions off the front until the template is empty; the empty list is kept for
    // BuildGroupBy to clone.
    while (groupByTemplate_->GetCount() > 0) {
        std::unique_ptr<TastNode> e = groupByTemplate_->Extract(0);
        // A position or an output column's alias groups by that row, and
        // follows it however it moves or is renamed; one that names a row no
        // query groups by (an aggregate, a constant) stays as read.
        int binding = TvtSelectItem::sbExpression;
        TvtSelectItem* row = namesOutput ? FindOutputColumn(*e, true, binding) : nullptr;
        // With Group By 2 where the second output row is Count(*), the row is found but refused,
        // and the constant 2 gets a row of its own and is written as read. A row that already has
        // a kind keeps it; only an undecided one is claimed for HAVING.
        if (row && row->GroupingRefusal(row->GetExpression()).empty()) {
            if (row->conditionsType_ == TvtSelectItem::ctNone) row->conditionsType_ = TvtSelectItem::ctHaving;
            if (binding == TvtSelectItem::sbPosition) row->groupedByPosition_ = true;
        } else {
            row = FindOrAddRow(std::move(e), {TvtSelectItem::ctNone, TvtSelectItem::ctHaving},
                               TvtSelectItem::ctHaving, prepare);
        }
        // Sets the field directly. SetGrouping would refuse, remember its tick and group the other
        // output rows along, which is right for a user's tick but would add groupings the query
        // did not have.
        row->grouping_ = true;
    }
}

// Rows of kind 0 or the clause's kind whose expression is an expression
// node, by their expression's key, each list in row order; per key and
// criteria column, how many of its first rows have that cell filled (cells
// are only filled while a clause loads, so the count only grows, but for a
// row taken for the key before them). Rows are only added (appended, or an
// empty row filled) while a clause loads, so their indexes stay.
struct TvtSelectList::TConditionPlaces {
    struct TKeyRows {
        std::vector<size_t> Rows;
        std::unordered_map<int, size_t> Filled;
    };
    int Kind = TvtSelectItem::ctWhere;
    std::unordered_map<std::string, TKeyRows> ByKey;
    size_t FirstFree = 0;  // no row before it is without expression

    // The common case is a row appended after all the others, which goes to the end of its key's
    // list in constant time. The list has to stay in ascending order, as conditions go to the
    // first row that has room.
    void Add(size_t index, const std::string& key) {
        TKeyRows& rows = ByKey[key];
        if (rows.Rows.empty() || rows.Rows.back() < index) {
            rows.Rows.push_back(index);
            return;
        }
        // An empty row before the key's rows was taken: its cells are empty.
        const auto at = std::upper_bound(rows.Rows.begin(), rows.Rows.end(), index);
        // The counts say how many rows at the front are filled, so a row put among them cuts them
        // back. With rows 2 and 5 both filled in column 0, adding row 1 gives position 0 and
        // lowers the count from 2 to 0, and the next search starts at row 1.
        const auto position = static_cast<size_t>(at - rows.Rows.begin());
        rows.Rows.insert(at, index);
        for (auto& [column, filled] : rows.Filled) filled = std::min(filled, position);
    }
};

// Builds the lookup once for a clause, so that each condition finds its row by key instead of
// rendering and comparing every row. Rows that the other clause has claimed are left out and are
// not shared.
TvtSelectList::TConditionPlaces TvtSelectList::IndexConditionPlaces(int kind) {
    TConditionPlaces places;
    places.Kind = kind;
    for (size_t i = 0; i < items_.size(); ++i) {
        const TvtSelectItem* row = items_[i];
        const int t = row->GetConditionsType();
        if ((t == TvtSelectItem::ctNone || t == kind) && row->IsExpression()) places.Add(i, row->GetExpressionKey());
    }
    return places;
}

// Spreads a condition over the grid, the reverse of BuildConditions. Operands of the outer Or
// become criteria columns and the And factors of each become cells. A condition without Or fills
// the first column only.
void TvtSelectList::LoadConditions(std::unique_ptr<TastNode> condition, int kind, bool prepare) {
    if (!condition) return;
    TvtUpdateScope scope(this);
    TConditionPlaces places = IndexConditionPlaces(kind);
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    const bool havingNamesOutput = p && p->HavingNamesOutputColumns();
    condition = NormalizeConditionTree(std::move(condition));
    std::vector<std::vector<std::unique_ptr<TastNode>>> columns;
    // Answers the And factors of one Or operand, with outer brackets removed. For (a = 1 And b =
    // 2) Or a = 3 the columns come out as a = 1, b = 2 and as a = 3, which gives row a two cells
    // and row b one.
    auto factorsOf = [](std::unique_ptr<TastNode> operand) {
        std::vector<std::unique_ptr<TastNode>> factors;
        operand = UnwrapBrackets(std::move(operand));
        if (auto* a = dynamic_cast<TSQLExpressionAnd*>(operand.get())) {
            factors = TakeOperands(*a);
        } else {
            factors.push_back(std::move(operand));
        }
        return factors;
    };
    if (auto* o = dynamic_cast<TSQLExpressionOr*>(condition.get())) {
        for (std::unique_ptr<TastNode>& operand : TakeOperands(*o)) columns.push_back(factorsOf(std::move(operand)));
    } else {
        columns.push_back(factorsOf(std::move(condition)));
    }
    for (size_t column = 0; column < columns.size(); ++column) {
        for (auto& factor : columns[column]) {
            TastNode* operand = nullptr;
            factor = UnwrapBrackets(std::move(factor));
            // Has to be asked before the split, which gives a bare operand the comparison "=
            // True". Afterwards a test that was written out and one that was added can no longer
            // be told apart.
            const bool typed = !TruthWord(FirstPredicate(factor.get())).empty();
            std::unique_ptr<TastNode> c = TSQLExpressionItem::SplitCondition(std::move(factor), operand);
            // A condition about no operand (OVERLAPS of two pairs) has a row
            // of its own, as EXISTS has: a row without expression keeps no
            // criteria.
            if (c && !operand) {
                // The whole condition becomes the left operand of "= True". The pointer taken here
                // still holds after the move, since the node only changes its owner, and the row's
                // expression is cloned from it below.
                operand = c.get();
                TvtBaseSQLContext* ctx = GetContext();
                auto constant = TastNodeBase::New<TSQLExpressionConstant>(ctx);
                constant->AddKeyword("True");
                c = TSQLExpressionOperatorBinary::CreateWith(ctx, std::move(c), TSQLOperator::CreateWithText(ctx, "="),
                                                             std::move(constant));
            }
            // True when the truth comparison was added by the split or just above, and not written
            // in the query. The flag goes with the cell, so that BuildConditions can write the
            // operand bare again.
            const bool bare = !typed && !TruthWord(FirstPredicate(c.get())).empty();
            std::unique_ptr<TastNode> e = operand ? operand->Clone(GetContext()) : nullptr;
            // An output column's alias in HAVING, where the server reads one
            // there, stands for the column's expression.
            auto* item = dynamic_cast<TSQLExpressionItem*>(c.get());
            // With Sum(x) As total, HAVING total > 10 belongs to the row of Sum(x). The alias is
            // removed from the condition here because AddCriterion removes just the row's own
            // expression. This must run before SplitAggregates, which leaves only x in the aliased
            // row's expression.
            if (kind == TvtSelectItem::ctHaving && havingNamesOutput && item && BareName(operand)) {
                int binding = TvtSelectItem::sbExpression;
                TvtSelectItem* aliased = FindOutputColumn(*operand, true, binding);
                if (aliased && aliased->IsExpression()) {
                    item->RemoveOperand(operand);
                    e = aliased->GetExpression()->Clone(GetContext());
                }
            }
            PlaceCondition(places, static_cast<int>(column), std::move(e), std::move(c), prepare, bare);
        }
    }
    SetModified();
}

// The condition goes into the first row, of kind 0 or the clause's, whose
// expression renders as the condition's does and whose cell in the column is
// empty; else into a new row for its expression.
void TvtSelectList::PlaceCondition(TConditionPlaces& places, int column, std::unique_ptr<TastNode> expression,
                                   std::unique_ptr<TastNode> condition, bool prepare, bool readBare) {
    TvtSelectItem* target = nullptr;
    // Rows of the same expression are filled one after another. For a > 1 And a < 5, both in
    // column 0, the first condition takes a row of a, and the second finds its cell filled and
    // goes to the next row of a or to a new one.
    if (expression) {
        const std::string text = NodeText(expression.get(), GetContext()->SQLBuilderServer());
        if (const auto key = places.ByKey.find(text); key != places.ByKey.end()) {
            const std::vector<size_t>& rows = key->second.Rows;
            // A reference into the places, so the scan's progress is kept: the next condition of
            // this key and column starts where this one stopped and does not pass the filled rows
            // again.
            size_t& filled = key->second.Filled[column];
            while (filled < rows.size() && items_[rows[filled]]->GetCriterion(column)) ++filled;
            if (filled < rows.size()) {
                target = items_[rows[filled]];
                if (target->GetConditionsType() == TvtSelectItem::ctNone) target->conditionsType_ = places.Kind;
            }
        }
    }
    if (!target) {
        while (places.FirstFree < items_.size() && items_[places.FirstFree]->GetExpression()) ++places.FirstFree;
        // AddRowForExpression starts its own search at this index. It finds the empty row there
        // or, if the list has ended, appends one at exactly this index, so the index can be
        // entered under the new row's key either way.
        const size_t index = places.FirstFree;
        target = AddRowForExpression(std::move(expression), places.Kind, prepare, index);
        if (target->IsExpression()) places.Add(index, target->GetExpressionKey());
    }
    target->AddCriterion(column, std::move(condition), readBare);
}

// Compares by rendered server SQL, so two nodes match when they would be written alike, whatever
// trees they are. A column set has no key and does not match, and the first fitting row in grid
// order wins.
TvtSelectItem* TvtSelectList::FindRowByExpression(const TastNode* node, std::initializer_list<int> kinds) {
    if (!node) return nullptr;
    const std::string text = NodeText(node, GetContext()->SQLBuilderServer());
    for (TvtSelectItem* row : items_) {
        if (std::find(kinds.begin(), kinds.end(), row->GetConditionsType()) == kinds.end()) continue;
        if (row->IsExpression() && row->GetExpressionKey() == text) return row;
    }
    return nullptr;
}

TvtSelectItem* TvtSelectList::FindOrAddRow(std::unique_ptr<TastNode> node, std::initializer_list<int> kinds, int kind,
                                           bool prepare) {
    // A row found while still undecided is claimed for the caller's kind. A caller that asks with
    // ctNone, as a sort does, leaves the kind as it is.
    if (TvtSelectItem* row = FindRowByExpression(node.get(), kinds)) {
        if (row->conditionsType_ == TvtSelectItem::ctNone && kind != TvtSelectItem::ctNone) row->conditionsType_ = kind;
        return row;
    }
    return AddRowForExpression(std::move(node), kind, prepare);
}

TvtSelectItem* TvtSelectList::AddRowForExpression(std::unique_ptr<TastNode> node, int kind, bool prepare, size_t from) {
    TvtSelectItem* row = nullptr;
    // Fills the first row without expression before adding one, so the empty last row is used up
    // first and Changed appends another. Callers that know where the empty rows start pass a later
    // index to shorten the search.
    for (size_t i = from; i < items_.size(); ++i)
        if (!items_[i]->GetExpression()) {
            row = items_[i];
            break;
        }
    if (!row) row = AddEmptyRow();
    if (node) row->SetExpressionNode(*node, prepare);
    row->conditionsType_ = kind;
    return row;
}

void TvtSelectList::SplitAggregates() {
    for (TvtSelectItem* row : std::vector<TvtSelectItem*>(items_)) {
        // The split must come before the kind is settled: it takes an undecided row only without
        // criteria and refuses one of kind ctWhere, while the kind asks whether the row has an
        // aggregate now. Criteria of a row that aggregates or groups are for HAVING.
        row->SplitAggregate();
        if (row->conditionsType_ == TvtSelectItem::ctNone)
            row->conditionsType_ = row->AggregatesOrGroups() ? TvtSelectItem::ctHaving : TvtSelectItem::ctWhere;
    }
}

void TvtSelectList::LoadOrderBy(TSQLOrderByClause& clause, bool prepare, bool own, bool inLastPart) {
    TvtUpdateScope scope(this);
    orderSiblings_ = clause.Siblings;
    // Both flags are set before WritesUnionOrderBy is asked, as that answer depends on
    // ownOrderBy_. A union's ORDER BY may name output columns even where the dialect does not
    // allow it for a plain query.
    ownOrderBy_ = own;
    lastPartOrderBy_ = inLastPart;
    const bool unionColumns = WritesUnionOrderBy();
    while (clause.GetCount() > 0) {
        std::unique_ptr<TastNode> n = clause.Extract(0);
        auto* item = dynamic_cast<TSQLOrderByItem*>(n.get());
        if (!item || !item->Expression) continue;
        std::unique_ptr<TastNode> e = item->Expression.Release();
        int binding = TvtSelectItem::sbExpression;
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        TvtSelectItem* row =
            p ? FindOutputColumn(*e, unionColumns || p->OrderByNamesOutputColumns(), binding) : nullptr;
        if (!row) {
            // Bound to the part's sources (a statement's ORDER BY is read
            // before its FROM), it finds the row of the same expression;
            // a name that output columns share stays as read.
            const TastTokenIdentifier* bare = BareName(e.get());
            const bool shared = bare && p && p->OrderByNamesOutputColumns() && CountOutputNamed(*bare) > 0;
            if (prepare && !shared) PrepareNode(*e);
            row = FindOrAddRow(std::move(e), {TvtSelectItem::ctNone, TvtSelectItem::ctWhere, TvtSelectItem::ctHaving},
                               TvtSelectItem::ctNone, prepare);
            // A row that is not output was not meant as a result column, and the binding records
            // it. BuildOrderByExpression then writes the expression as it was read, even where a
            // new sort of this kind would be refused.
            if (!row->IsSelected()) binding = TvtSelectItem::sbHidden;
        }
        sortOrder_.push_back(row);
        // The item is the same object as n, so n has to give it up before the new owner takes it.
        // Its expression was released earlier and is kept in the row from here on.
        n.release();
        row->SetOrderByItem(std::unique_ptr<TSQLOrderByItem>(item), binding);
    }
    SetModified();
}

TvtSelectItem* TvtSelectList::FindOutputColumn(const TastNode& node, bool byName, int& binding) {
    // A position: a whole number alone.
    if (auto* k = dynamic_cast<const TSQLExpressionConstant*>(&node)) {
        // Only one to six digits pass, which leaves out 1.5 and signed numbers and keeps the
        // conversion to int from overflowing. A position beyond the last output column gives nil,
        // and the binding is then left unchanged.
        auto* number = k->GetCount() == 1 ? dynamic_cast<const TastTokenNumber*>(k->GetItem(0)) : nullptr;
        const std::string text = number ? number->GetText() : std::string();
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        TvtSelectItem* row = RowAtOutputPosition(std::stoi(text));
        if (row) binding = TvtSelectItem::sbPosition;
        return row;
    }
    // A name alone that no source's column took: the output column of that
    // name, when exactly one has it (a union's ORDER BY names nothing else).
    if (!byName) return nullptr;
    const TastTokenIdentifier* name = BareName(&node);
    // Two output columns of the same name give nil, since neither could be chosen. The caller then
    // treats the node as an expression. Names are compared by the rules of the dialect, not by
    // their spelling.
    if (!name || CountOutputNamed(*name) != 1) return nullptr;
    for (TvtSelectItem* row : items_)
        if (row->IsSelected() && row->GetExpression())
            if (auto* own = dynamic_cast<const TastTokenIdentifier*>(row->GetOutputName());
                own && GetContext()->CompareIdentifiers(*own, *name) == 0) {
                binding = TvtSelectItem::sbName;
                return row;
            }
    return nullptr;
}

// Rows that are not output, and output rows without a name of their own, are not counted. A token
// that is no identifier gives 0, so callers that test for exactly 1 treat it as no usable name.
int TvtSelectList::CountOutputNamed(const TastToken& name) const {
    auto* id = dynamic_cast<const TastTokenIdentifier*>(&name);
    int n = 0;
    for (TvtSelectItem* row : items_) {
        if (!row->IsSelected() || !row->GetExpression()) continue;
        auto* own = dynamic_cast<const TastTokenIdentifier*>(row->GetOutputName());
        if (id && own && GetContext()->CompareIdentifiers(*own, *id) == 0) ++n;
    }
    return n;
}

// Counts output rows only, starting at 1: with a output, b hidden and c output, position 2 is c.
// Zero and negative positions give nil, which lets callers pass an unknown position straight on.
TvtSelectItem* TvtSelectList::RowAtOutputPosition(int position) const {
    if (position <= 0) return nullptr;
    int at = 0;
    for (TvtSelectItem* r : items_) {
        if (!r->IsSelected() || !r->GetExpression()) continue;
        // Past a column set no column has a known position.
        if (IsAllColumnsItem(r->GetExpression()) && !r->GetAggregate()) return nullptr;
        if (++at == position) return r;
    }
    return nullptr;
}

// The reverse of RowAtOutputPosition. Zero stands for a row that is not output, for a column set,
// and for any row after one.
int TvtSelectList::GetOutputPosition(const TvtSelectItem* row) const {
    int position = 0;
    for (TvtSelectItem* r : items_) {
        if (!r->IsSelected() || !r->GetExpression()) {
            if (r == row) return 0;
            continue;
        }
        // A column set gives as many columns as its sources have.
        if (IsAllColumnsItem(r->GetExpression()) && !r->GetAggregate()) return 0;
        ++position;
        if (r == row) return position;
    }
    return 0;
}

// True when this list's sorts belong to a union as a whole. A part with an ORDER BY of its own
// writes it as a plain query does, although it stands in a union.
bool TvtSelectList::WritesUnionOrderBy() const {
    if (ownOrderBy_) return false;
    TvtSubQuery* sub = unionSubQuery_->GetSubQuery();
    return sub && sub->GetUnionSubQueries().size() > 1;
}

bool TvtSelectList::IsDistinct() const {
    const TSQLSubQuerySelectExpression* select = unionSubQuery_->GetSelectNode();
    const TastNode* mode = select ? select->SelectMode.Get() : nullptr;
    return dynamic_cast<const TSQLSubQuerySelectModeDistinct*>(mode) ||
           dynamic_cast<const TSQLSubQuerySelectModeUnique*>(mode);
}

// Decides how a sort is written: by position, by name or by expression. The writable flag reports
// whether the result sorts as the row says; an expression may still come back when it is false, so
// a caller that must not write a wrong sort has to look at the flag.
std::unique_ptr<TastNode> TvtSelectList::BuildOrderByExpression(const TvtSelectItem& row, bool& writable) const {
    TvtBaseSQLContext* c = GetContext();
    writable = true;
    const int binding = row.GetSortBinding();
    const bool output = row.IsSelected() && row.GetExpression();
    const int position = GetOutputPosition(&row);
    const TastToken* name = output ? row.GetOutputName() : nullptr;
    const bool named = name && CountOutputNamed(*name) == 1;
    auto byPosition = [&]() { return PositionNode(c, position); };
    auto byName = [&]() -> std::unique_ptr<TastNode> {
        auto column = TastNodeBase::New<TSQLObjectColumn>(c);
        column->AddPart(name->Clone(c));
        auto e = TastNodeBase::New<TSQLExpressionColumn>(c);
        e->Column.Set(std::move(column));
        return e;
    };
    // A sort read as a position stays one as long as the row has a position, before any other rule
    // is tried. When a column set has come before the row, the position is 0 and the rules below
    // apply.
    if (binding == TvtSelectItem::sbPosition && position > 0) return byPosition();
    if (WritesUnionOrderBy()) {
        // A union sorts by its own columns: by the name it was read by, else
        // by position (which every server reads there; Firebird no name);
        // a row that is not output only as it was read.
        if (binding == TvtSelectItem::sbName && named) return byName();
        if (position > 0) return byPosition();
        if (named) return byName();
        // Neither a name nor a position is left here. The expression counts as writable only for a
        // row that was read as a hidden sort; a sort set by the user on a row the union does not
        // output is reported as unwritable.
        writable = !output && binding == TvtSelectItem::sbHidden;
        return row.BuildFullExpression();
    }
    TvtBaseSyntaxProvider* p = c->GetSyntaxProvider();
    const bool namesOutput = p && p->OrderByNamesOutputColumns();
    // The row's own alias is required, because a plain column's name is also written by its
    // expression, which stays right when the dialect reads no output names.
    if (binding == TvtSelectItem::sbName && named && row.GetAlias() && namesOutput) return byName();
    // A DISTINCT query sorts only by what it outputs.
    if (!output && binding != TvtSelectItem::sbHidden && IsDistinct()) writable = false;
    std::unique_ptr<TastNode> full = row.BuildFullExpression();
    // A constant alone would be read as a position, or refused: the row's
    // column is named instead, by its alias or its position.
    if (dynamic_cast<const TSQLExpressionConstant*>(SkipExpressionBrackets(full.get())) &&
        binding != TvtSelectItem::sbHidden) {
        // The constant 5 with the alias five is sorted by five; without a usable alias it is
        // sorted by its position. With neither, it is reported as unwritable, because Order By 5
        // would mean the fifth column.
        if (named && row.GetAlias() && namesOutput) return byName();
        if (position > 0) return byPosition();
        writable = false;
        return full;
    }
    // A name alone that names another output column would sort by that one.
    const TastTokenIdentifier* bare = BareName(full.get());
    // Take the output rows a As b and an unbound b As c, sorted by the second. Order By b would
    // sort by the first row's column, so the alias c is written, or position 2 if c were not
    // unique. A row that is not output has neither and becomes unwritable.
    if (namesOutput && bare && binding != TvtSelectItem::sbHidden) {
        bool captured = false;
        for (TvtSelectItem* other : items_)
            if (other != &row && other->IsSelected() && other->GetExpression())
                if (auto* own = dynamic_cast<const TastTokenIdentifier*>(other->GetOutputName());
                    own && c->CompareIdentifiers(*own, *bare) == 0)
                    captured = true;
        if (captured) {
            if (named && row.GetAlias()) return byName();
            if (position > 0) return byPosition();
            writable = false;
        }
    }
    return full;
}

bool TvtSelectList::CanWriteOrderBy() const {
    // Only the first part of a union writes its sorts (the union's ORDER BY),
    // and a part its own ORDER BY.
    TvtSubQuery* sub = unionSubQuery_->GetSubQuery();
    // A list without a sub-query is treated as a plain query. In a union, a sort on a later part
    // without its own ORDER BY would not be written anywhere, so one such sort is enough for
    // false.
    const bool written = !sub || ownOrderBy_ || sub->GetFirstUnionSubQuery() == unionSubQuery_;
    for (TvtSelectItem* row : sortOrder_) {
        if (row->GetSortType() == TvtSelectItem::stNone) continue;
        if (!written) return false;
        bool writable = true;
        // Builds the expression for its flag and drops the node. Answering through the function
        // that writes the clause keeps the test and the written result in step.
        BuildOrderByExpression(*row, writable);
        if (!writable) return false;
    }
    return true;
}

std::string TvtSelectList::UnwritableSortMessage() {
    return vtQBLocalizedString("vtQBCantWriteSort",
                               "The query cannot sort so: a union sorts by its own columns, set in its first part, a "
                               "DISTINCT query only by the columns it outputs, and a query by a constant only through "
                               "the column that outputs it");
}

// Gives the message for the first sort on a row that is not output, or empty text when distinct
// rows can be taken. It does not look whether the query is DISTINCT now, so it can be asked before
// the mode is set.
std::string TvtSelectList::DistinctSortRefusal() const {
    for (TvtSelectItem* row : sortOrder_)
        if (row->GetSortType() != TvtSelectItem::stNone && !(row->IsSelected() && row->GetExpression())) {
            std::unique_ptr<TastNode> full = row->BuildFullExpression();
            return vtQBFormat(vtQBLocalizedString("vtQBDistinctSortsHidden",
                                                  "The query cannot take distinct rows: it sorts by %s, which it does "
                                                  "not output, and a query of distinct rows sorts only by the columns "
                                                  "it outputs. Output the column or clear its sort first."),
                              {full ? NodeText(full.get(), GetContext()->SQLBuilderDefault()) : row->GetExpressionText()});
        }
    return std::string();
}

std::string TvtSelectList::ClauseRefusingOrderBy() const {
    const TvtSubQuery* sub = unionSubQuery_->GetSubQuery();
    const TSQLSubQuerySelectExpression* select = unionSubQuery_->GetSelectNode();
    const TSQLSubSelectStatement* statement = sub ? sub->GetSubSelectStatement() : nullptr;
    // Asks the select, the statement and the GROUP BY template in this order, and the first clause
    // named wins. The casts give the list one element type. Nodes that are nil or have no extender
    // are passed over.
    for (const TastNode* node : {static_cast<const TastNode*>(select), static_cast<const TastNode*>(statement),
                                 static_cast<const TastNode*>(groupByTemplate_.get())})
        if (const TastExtender* extender = node ? node->GetExtender() : nullptr)
            if (std::string clause = extender->ClauseRefusingOrderBy(); !clause.empty()) return clause;
    return std::string();
}

std::string TvtSelectList::ClauseRefusingAliasOf(const TastToken& column) const {
    const TvtSubQuery* sub = unionSubQuery_->GetSubQuery();
    const TSQLSubSelectStatement* statement = sub ? sub->GetSubSelectStatement() : nullptr;
    const TastExtender* extender = statement ? statement->GetExtender() : nullptr;
    return extender ? extender->ClauseRefusingAliasOf(column) : std::string();
}

bool TvtSelectList::HasSorts() const {
    for (TvtSelectItem* row : sortOrder_)
        if (row->GetSortType() != TvtSelectItem::stNone) return true;
    return false;
}

// True also when there is nothing to move. Otherwise the other list must have no sorts and a known
// output column at each sorted row's position. A hidden row has position 0, for which no row is
// found.
bool TvtSelectList::CanMoveUnionSortsTo(const TvtSelectList& to) const {
    if (&to == this || ownOrderBy_ || !HasSorts()) return true;
    if (to.HasSorts()) return false;
    for (TvtSelectItem* row : sortOrder_) {
        if (row->GetSortType() == TvtSelectItem::stNone) continue;
        const int position = GetOutputPosition(row);
        if (!to.RowAtOutputPosition(position)) return false;
    }
    return true;
}

// Call it only after CanMoveUnionSortsTo has answered true, because the row found at each position
// is used without a test. Sorts change rows by output position, in the order of their priority.
void TvtSelectList::MoveUnionSortsTo(TvtSelectList& to) {
    if (&to == this || ownOrderBy_ || !HasSorts()) return;
    TvtUpdateScope scope(this);
    TvtUpdateScope other(&to);
    for (TvtSelectItem* row : sortOrder_) {
        if (row->sortType_ == TvtSelectItem::stNone) continue;
        const int position = GetOutputPosition(row);
        TvtSelectItem* target = to.RowAtOutputPosition(position);
        // A sort read by name keeps its name only where the target's column has the same one and
        // no other output column there shares it. Otherwise it is written by position, which means
        // the same column in both parts.
        const TastToken* name = row->sortBinding_ == TvtSelectItem::sbName ? row->GetOutputName() : nullptr;
        auto* id = dynamic_cast<const TastTokenIdentifier*>(name);
        auto* targetName = dynamic_cast<const TastTokenIdentifier*>(target->GetOutputName());
        const bool sameName = id && targetName && GetContext()->CompareIdentifiers(*id, *targetName) == 0 &&
                              to.CountOutputNamed(*targetName) == 1;
        target->sortType_ = row->sortType_;
        target->nullsOrdering_ = row->nullsOrdering_;
        target->orderByTemplate_ = std::move(row->orderByTemplate_);
        target->sortBinding_ = sameName ? TvtSelectItem::sbName : TvtSelectItem::sbPosition;
        to.sortOrder_.push_back(target);
        // The old row is reset to the state of an unsorted one, while sortOrder_ is cleared after
        // the loop, since it is still being walked here.
        row->sortType_ = TvtSelectItem::stNone;
        row->nullsOrdering_ = 0;
        row->sortBinding_ = TvtSelectItem::sbExpression;
        row->SetModified();
        target->SetModified();
    }
    sortOrder_.clear();
    // These two flags describe the clause and not a row, so they go along with the sorts, and this
    // list is left as if it had been read without ORDER BY.
    to.lastPartOrderBy_ = lastPartOrderBy_;
    to.orderSiblings_ = orderSiblings_;
    lastPartOrderBy_ = false;
    orderSiblings_ = false;
    SetModified();
    to.SetModified();
}

// A union's ORDER BY can name each sort by its position, so one sorted row without a known
// position, hidden or behind a column set, is enough to refuse. Ask this before SortAsUnion.
bool TvtSelectList::CanSortAsUnion() const {
    for (TvtSelectItem* row : sortOrder_)
        if (row->GetSortType() != TvtSelectItem::stNone && GetOutputPosition(row) == 0) return false;
    return true;
}

void TvtSelectList::SortAsUnion() {
    TvtUpdateScope scope(this);
    // The union's ORDER BY names the union's columns by position, which
    // every server reads there: the name of a column of the first part
    // (Firebird reads none) may not name the union's column.
    for (TvtSelectItem* row : sortOrder_)
        if (row->sortBinding_ == TvtSelectItem::sbName && GetOutputPosition(row) > 0)
            row->sortBinding_ = TvtSelectItem::sbPosition;
    // Once this is cleared, WritesUnionOrderBy turns true in a query of more than one part, and
    // the same sorts are written as the union's. The bindings were changed before, so that the
    // next build finds positions.
    ownOrderBy_ = false;
    SetModified();
}

bool TvtSelectList::LimitTakesTies() const {
    const TSQLSubQuerySelectExpression* select = unionSubQuery_->GetSelectNode();
    const TastExtender* extender = select ? select->GetExtender() : nullptr;
    return extender && extender->RowLimitTakesTies();
}

// Tells whether the query would still group without this row. An aggregate counts only when its
// row is output or has criteria; one that is neither puts no aggregate into the SELECT list or
// HAVING.
bool TvtSelectList::GroupsBesides(const TvtSelectItem* row) const {
    for (TvtSelectItem* other : items_) {
        if (other == row) continue;
        if (other->grouping_) return true;
        const bool aggregated = other->aggregate_ || HoldsAggregateCall(other->expression_.get());
        if (aggregated && (other->selected_ || other->GetCriteriaCount() > 0)) return true;
    }
    return false;
}

// ---- rows of datasource fields

bool TvtSelectList::AnyRowGroupedOrHaving() const {
    for (TvtSelectItem* row : items_)
        if (row->GetGrouping() || row->GetConditionsType() == TvtSelectItem::ctHaving) return true;
    return false;
}

void TvtSelectList::SetRowToField(TvtSelectItem* row, TvtDatasource* datasource, const std::string& fieldName) {
    TvtBaseSQLContext* c = GetContext();
    TvtUpdateScope scope(row);
    // Read before the row is filled, so that the answer is about the query as it was before this
    // field came in.
    const bool grouped = AnyRowGroupedOrHaving();
    // An empty field name stands for all columns of the source. Such a row is finished here: it
    // gets neither an alias nor a grouping, as a query cannot group by a set of columns.
    if (fieldName.empty()) {
        auto item = TastNodeBase::New<TSQLSelectItemAllTableColumns>(c);
        auto object = TastNodeBase::New<TSQLDatabaseObject>(c);
        object->SetSource(datasource->GetSourceNode());
        item->Object.Set(std::move(object));
        row->SetExpressionNode(*item, false);
        return;
    }
    auto column = TastNodeBase::New<TSQLObjectColumn>(c);
    column->AddPart(c->StrToIdentifier(fieldName));
    column->SetSource(datasource->GetSourceNode());
    std::string alias;
    if (TvtMetadataFieldsList* fields = datasource->GetFieldsList()) {
        // With a syntax provider the dialect decides which field the name means; without one the
        // plain name is looked up. A field that is not found leaves the column bound to its source
        // only, without alias.
        const int index = c->GetSyntaxProvider() ? c->GetSyntaxProvider()->FindFieldIndex(*c, *column, *fields)
                                                 : fields->IndexOfName(fieldName);
        if (index >= 0) {
            TvtMetadataField* field = fields->GetField(index);
            column->SetField(field);
            if (GetHost()->Options().CreateColumnAliasesFromAltNames && !field->AltName.empty())
                alias = MakeUniqueAlias(field->AltName);
        }
    }
    auto expression = TastNodeBase::New<TSQLExpressionColumn>(c);
    expression->Column.Set(std::move(column));
    auto item = TSQLSelectItemExpression::CreateWith(c, std::move(expression), alias, true);
    row->SetExpressionNode(*item, false);
    if (grouped) {
        // Set directly, since SetGrouping would record a tick and could change other rows. Here
        // only the new row joins groupings that are there already.
        row->grouping_ = true;
        row->conditionsType_ = TvtSelectItem::ctHaving;
    }
}

TvtSelectItem* TvtSelectList::AddField(TvtDatasource* datasource, const std::string& fieldName) {
    // The last row is normally the empty one and is used first; Changed then puts a new empty row
    // after it. Only if it already has text is a row added.
    TvtSelectItem* row = items_.back();
    if (!row->GetExpressionText().empty()) row = AddEmptyRow();
    SetRowToField(row, datasource, fieldName);
    return row;
}

TvtSelectItem* TvtSelectList::InsertField(int index, TvtDatasource* datasource, const std::string& fieldName) {
    TvtSelectItem* row = InsertEmptyRow(index);
    SetRowToField(row, datasource, fieldName);
    return row;
}

TvtSelectItem* TvtSelectList::OutputField(TvtDatasource* datasource, const std::string& fieldName, int index) {
    TvtUpdateScope scope(this);
    // A negative index means no particular place, and an existing row of the field is then used
    // again. With an index a new row is inserted even if the field has one, so the same column can
    // be output twice.
    TvtSelectItem* row = index < 0 ? FindField(datasource, fieldName) : nullptr;
    const bool added = !row;
    if (!row) row = index < 0 ? AddField(datasource, fieldName) : InsertField(index, datasource, fieldName);
    // The tick can be refused, for example when a query outside would then find two columns of one
    // name. The row made for it is then removed again, while a row that was there before stays as
    // it was.
    try {
        row->SetSelectedByUser(true);
    } catch (...) {
        if (added) row->Remove();
        throw;
    }
    return row;
}

TvtSelectItem* TvtSelectList::FindField(TvtDatasource* datasource, const std::string& fieldName) const {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = fieldName.empty() ? nullptr : c->StrToQualifiedName(fieldName);
    for (TvtSelectItem* row : items_) {
        // The source is compared first and then the name. A column set has a source and no column
        // name, which is what an empty field name looks for. An aggregated row has no column
        // source at all, so Sum(a) is not taken for the field a.
        if (row->GetColumnSource() != datasource->GetSourceNode()) continue;
        if (fieldName.empty() ? row->GetColumnName() == nullptr
                              : row->GetColumnName() && c->CompareNames(row->GetColumnName(), name.get()) == 0)
            return row;
    }
    return nullptr;
}

void TvtSelectList::RemoveField(TvtDatasource* datasource, const std::string& fieldName) {
    TvtUpdateScope scope(this);
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = fieldName.empty() ? nullptr : c->StrToQualifiedName(fieldName);
    std::vector<TvtSelectItem*> rows;
    for (TvtSelectItem* row : items_) {
        if (row->GetColumnSource() != datasource->GetSourceNode()) continue;
        if (fieldName.empty() ? row->GetColumnName() == nullptr
                              : row->GetColumnName() && c->CompareNames(row->GetColumnName(), name.get()) == 0) {
            // All rows are checked before one is changed. A refusal at the second row would
            // otherwise leave the first already hidden.
            row->RefuseLeavingOut();
            rows.push_back(row);
        }
    }
    std::vector<TvtSelectItem*> cleared;
    for (TvtSelectItem* row : rows) {
        row->SetSelected(false);
        // A row that still has criteria goes on filtering, only hidden. A row without any is of no
        // use and is emptied.
        if (row->GetCriteriaCount() == 0) {
            row->Clear();
            cleared.push_back(row);
        }
    }
    // Each emptied row is moved behind the last filled one. From a, emptied, b, empty this makes
    // a, b, emptied, empty, and Changed then frees the surplus at the end. They are collected
    // first because each move shifts the indexes.
    for (TvtSelectItem* row : cleared) {
        int target = GetCount() - 1;
        for (int i = GetCount() - 1; i >= 0; --i)
            if (GetItem(i)->GetExpression()) {
                target = i;
                break;
            }
        MoveItem(IndexOf(row), target);
    }
}

// ===================================================================== row

TvtSelectItem::TvtSelectItem(TvtQueryBuilderControlOwner* list, TvtQueryBuilderHost* host)
    : TvtQueryBuilderControlOwner(list, list, host), selectList_(static_cast<TvtSelectList*>(list)) {}

void TvtSelectItem::Destroying() {
    // The list and the sort order hold plain pointers to the row, so it takes itself out of both.
    // When the list is going too, its vectors are left alone.
    if (!selectList_->IsDestroying()) {
        TvtUpdateScope scope(selectList_);
        auto& items = selectList_->items_;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        auto& order = selectList_->sortOrder_;
        order.erase(std::remove(order.begin(), order.end(), this), order.end());
        selectList_->SetModified();
    }
    expression_.reset();
    alias_.reset();
    criteria_.clear();
    aggregate_.reset();
    orderByTemplate_.reset();
    retired_.clear();
}

// An index outside the cells and an empty cell inside them both give nil, so callers can go
// through more columns than the row has.
TastNode* TvtSelectItem::GetCriterion(int k) const {
    return k >= 0 && k < GetCriteriaCount() ? criteria_[static_cast<size_t>(k)].get() : nullptr;
}

bool TvtSelectItem::IsExpression() const { return IsExpressionNode(expression_.get()); }

// Sees the aggregate in its cell or a call that is the whole expression. Sum(x) + 1 is not noticed
// here; AggregatesOrGroups looks through the whole expression and counts the grouping too.
bool TvtSelectItem::HasAggregate() const {
    return aggregate_ || dynamic_cast<TSQLExpressionAggregate*>(expression_.get());
}

bool TvtSelectItem::HasCriteria() const {
    return std::any_of(criteria_.begin(), criteria_.end(), [](const auto& cell) { return cell != nullptr; });
}

bool TvtSelectItem::AggregatesOrGroups() const {
    return grouping_ || aggregate_ || HoldsAggregateCall(expression_.get());
}

// A column set can be output. A condition can be output only where the dialect allows predicates
// as columns, and a row without expression cannot.
bool TvtSelectItem::CanSelect() const {
    if (IsAllColumnsItem(expression_.get())) return true;
    if (!IsExpression()) return false;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    return !IsConditionNode(expression_.get()) || (p && p->AllowsPredicateColumns());
}

// A column set alone has no value to sort by, but under an aggregate it has one, as in Count(*).
// Aliases follow the same rule, because both need a single value.
bool TvtSelectItem::CanSort() const {
    if (IsAllColumnsItem(expression_.get())) return aggregate_ != nullptr;
    return CanSelect();
}

bool TvtSelectItem::CanHaveAlias() const { return CanSort(); }

bool TvtSelectItem::CanHaveCriteria() const {
    return IsExpression() || (IsAllColumnsItem(expression_.get()) && aggregate_);
}

// The empty row at the end keeps its place. With four rows, indexes 1 and 2 can move up and
// indexes 0 and 1 can move down: row 2 would have to change places with the empty one, which can
// be neither moved nor removed.
bool TvtSelectItem::CanMoveUp() const {
    const int i = GetIndex();
    return i > 0 && i < selectList_->GetCount() - 1;
}
bool TvtSelectItem::CanMoveDown() const { return GetIndex() < selectList_->GetCount() - 2; }
bool TvtSelectItem::CanRemove() const { return GetIndex() < selectList_->GetCount() - 1; }
bool TvtSelectItem::CanInsertEmpty() const { return GetIndex() < selectList_->GetCount() - 1; }

TvtDatasource* TvtSelectItem::GetDatasource() const {
    return columnSource_ ? dynamic_cast<TvtDatasource*>(columnSource_->GetModelLink()) : nullptr;
}

TvtMetadataField* TvtSelectItem::GetField() const {
    TvtDatasource* ds = GetDatasource();
    // Looks the field up by name on each call and keeps no pointer, so it follows a reloaded field
    // list. Column sets and aggregated rows have no column name and give nil.
    if (!ds || !columnName_ || !ds->GetFieldsList()) return nullptr;
    const int i = ds->GetFieldsList()->IndexOf(*columnName_);
    return i >= 0 ? ds->GetFieldsList()->GetField(i) : nullptr;
}

// ---- texts

std::string TvtSelectItem::GetExpressionText() const {
    return NodeText(expression_.get(), GetContext()->SQLBuilderDefault());
}

std::string TvtSelectItem::GetAliasText() const {
    return alias_ && alias_->Name ? NodeText(alias_->Name.Get(), GetContext()->SQLBuilderDefault()) : std::string();
}

// A cell without its left operand starts with the separator the operator asks for.
std::string TvtSelectItem::GetCriterionText(int k) const {
    return Trim(NodeText(GetCriterion(k), GetContext()->SQLBuilderDefault()));
}

// The words after the name are those SetAggregateText takes off again, so the text of a cell can
// be typed back as it stands, as in Count Distinct. Names are written without quotes in both
// places.
std::string TvtSelectItem::GetAggregateText() const {
    if (!aggregate_ || !aggregate_->Name) return std::string();
    std::string text = NodeText(aggregate_->Name.Get(), GetContext()->SQLBuilderNoQuotes());
    if (aggregate_->Mode == TSQLExpressionAggregate::amDistinct) text += " Distinct";
    if (aggregate_->Mode == TSQLExpressionAggregate::amUnique) text += " Unique";
    return text;
}

std::string TvtSelectItem::GetSortTypeText() const {
    std::string text;
    if (sortType_ == stAscending) text = vtQBLocalizedString("vtQBSortTypeAscending", "Ascending");
    if (sortType_ == stDescending) text = vtQBLocalizedString("vtQBSortTypeDescending", "Descending");
    // The placement of nulls is shown only beside a direction, as in Ascending Nulls Last. Here 1
    // means first and 2 last, the values SetSortTypeText sets.
    if (!text.empty() && nullsOrdering_ == 1) text += " Nulls First";
    if (!text.empty() && nullsOrdering_ == 2) text += " Nulls Last";
    return text;
}

std::string TvtSelectItem::GetSortOrderText() const {
    if (sortType_ == stNone) return std::string();
    const auto& order = selectList_->sortOrder_;
    const auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? std::string() : std::to_string(it - order.begin() + 1);
}

// Shows one word for the combination of aggregate, grouping and criteria kind. The tests exclude
// each other, so their order does not matter. A row whose kind is still ctNone shows nothing, as
// does one without expression.
std::string TvtSelectItem::GetMSGroupingText() const {
    if (!expression_) return std::string();
    if (!aggregate_ && !grouping_ && conditionsType_ == ctWhere) return "Where";
    // A grouped row whose criteria an OR keeps in WHERE groups all the same.
    if (!aggregate_ && grouping_ && conditionsType_ != ctNone) return "Group By";
    if (!aggregate_ && !grouping_ && conditionsType_ == ctHaving) return "Having";
    if (aggregate_ && !grouping_ && conditionsType_ == ctHaving) return GetAggregateText();
    return std::string();
}

void TvtSelectItem::GetAggregateNameLists(TSQLQualifiedNamesList* countLike, TSQLQualifiedNamesList* extra,
                                          TSQLQualifiedNamesList* standard) const {
    // Any of the three lists may be nil. They are cleared before the tests, so a row that allows
    // no aggregate hands back empty lists and not what they held before.
    for (TSQLQualifiedNamesList* l : {countLike, extra, standard})
        if (l) l->Clear();
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!expression_ || !p) return;
    // An expression takes the extra and the standard aggregates, including those the metadata
    // container adds, and a column set takes the count-like ones alone. SetExpressionText relies
    // on this to drop an aggregate that no longer fits.
    if (IsExpression()) {
        if (IsConditionNode(expression_.get()) && !p->AllowsPredicateColumns()) return;
        if (extra) p->GetExtraAggregates(*extra);
        if (standard) {
            p->GetAggregateFunctions(*standard);
            if (TvtMetadataContainer* c = GetContext()->GetMetadataContainer()) {
                const TSQLQualifiedNamesList& custom = c->CustomAggregateFunctions.Names();
                for (int i = 0; i < custom.GetCount(); ++i) standard->Add(custom.GetName(i)->Clone(GetContext()));
            }
        }
    } else if (countLike) {
        p->GetCountLikeAggregates(*countLike);
    }
}

std::vector<std::string> TvtSelectItem::GetAggregateList() const {
    TSQLQualifiedNamesList countLike(GetContext()), extra(GetContext()), standard(GetContext());
    GetAggregateNameLists(&countLike, &extra, &standard);
    // The empty entry stands for no aggregate and must stay first, so sorting and removing repeats
    // both start behind it. Only standard functions are offered with Distinct. Sorting ignores
    // ASCII case, but only entries spelled exactly alike are removed.
    std::vector<std::string> list{""};
    TSQLBuilder& b = GetContext()->SQLBuilderNoQuotes();
    for (auto* l : {&countLike, &extra, &standard}) {
        for (int i = l->GetCount() - 1; i >= 0; --i) {
            const std::string name = BuildNodeSQL(*l->GetName(i), b);
            list.push_back(name);
            if (l == &standard) list.push_back(name + " Distinct");
        }
    }
    std::sort(list.begin() + 1, list.end(), [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    list.erase(std::unique(list.begin() + 1, list.end()), list.end());
    return list;
}

// ---- expression

std::unique_ptr<TastNode> TvtSelectItem::BuildFullExpression() const {
    // Gives a new tree that the caller owns. Without an expression, or for a column set without
    // aggregate, it is nil. With an aggregate the expression becomes its only argument, and over a
    // column set the argument is nil, which stands for Count(*).
    if (!expression_) return nullptr;
    TvtBaseSQLContext* c = GetContext();
    if (!aggregate_) return IsExpression() ? expression_->Clone(c) : nullptr;
    auto agg = aggregate_->CloneAs<TSQLExpressionAggregate>(c);
    if (IsExpression()) {
        auto args = TastNodeBase::New<TSQLExpressionsList>(c);
        args->Add(expression_->Clone(c));
        agg->Argument.Set(std::move(args));
    } else {
        agg->Argument.Set(nullptr);
    }
    return agg;
}

const std::string& TvtSelectItem::GetExpressionKey() const {
    // The text is rendered again when the expression node, the aggregate node or its mode is
    // another one. Changes inside a node are not noticed, so code that changes one in place has to
    // clear key_.Valid. A column set has the empty key.
    const int mode = aggregate_ ? aggregate_->Mode : -1;
    if (!key_.Valid || key_.Expression != expression_.get() || key_.Aggregate != aggregate_.get() || key_.Mode != mode) {
        key_.Text.clear();
        if (IsExpression()) {
            std::unique_ptr<TastNode> full = BuildFullExpression();
            key_.Text = NodeText(full.get(), GetContext()->SQLBuilderServer());
        }
        key_ = {true, expression_.get(), aggregate_.get(), mode, std::move(key_.Text)};
    }
    return key_.Text;
}

bool TvtSelectItem::SameExpression(const TastNode* node) const {
    if (!IsExpression() || !node) return false;
    return GetExpressionKey() == NodeText(node, GetContext()->SQLBuilderServer());
}

std::string TvtSelectItem::GetWrittenText() const {
    // The text the query was written with is given out only while it still says the same: no alias
    // has come in, the dialect still names columns by their text, and the expression renders as it
    // did when it was read.
    if (writtenText_.empty() || alias_) return std::string();
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!p || !p->NamesExpressionColumnsByText()) return std::string();
    std::unique_ptr<TastNode> full = BuildFullExpression();
    if (!full || NodeText(full.get(), GetContext()->SQLBuilderServer()) != writtenKey_) return std::string();
    // The sources are compared as well, because another source or alias could make the old text
    // read differently although the expression itself renders the same.
    if (selectList_->GetSourcesKey() != writtenSources_) return std::string();
    return writtenText_;
}

std::unique_ptr<TastNode> TvtSelectItem::BuildAST() {
    if (!expression_) return nullptr;
    std::unique_ptr<TastNode> full = BuildFullExpression();
    // Nil with an expression present means a column set without aggregate, which is a select item
    // already and is cloned whole. Anything else is wrapped in an item together with its alias.
    if (!full) return expression_->Clone(GetContext());
    auto item = TastNodeBase::New<TSQLSelectItemExpression>(GetContext());
    item->Expression.Set(std::move(full));
    if (alias_) item->Alias.Set(alias_->CloneAs<TSQLAliasExpression>(GetContext()));
    return item;
}

void TvtSelectItem::TakeExpression(std::unique_ptr<TastNode> expression) {
    // What was remembered belongs to the old expression: its key, the text it was written with,
    // and that the query tested it bare.
    key_.Valid = false;
    writtenText_.clear();
    testedBare_ = false;
    // The old tree is kept until ApplyPendingChanges, because pointers into it are still in use
    // during the edit. SetExpressionText, for one, hands a token of the old name to NameColumn
    // after the new expression has been taken.
    if (expression_) retired_.push_back(std::move(expression_));
    expression_ = std::move(expression);
}

// Has to run after each change of the expression or the aggregate, since both pointers lead into
// the current tree. An aggregated row has no column, a column set has a source without name, and
// brackets round a column do not count.
void TvtSelectItem::UpdateColumnBinding() {
    columnSource_ = nullptr;
    columnName_ = nullptr;
    if (aggregate_) return;
    if (auto* all = dynamic_cast<TSQLSelectItemAllTableColumns*>(expression_.get())) {
        if (all->Object) columnSource_ = all->Object->GetSource();
        return;
    }
    if (auto* col = dynamic_cast<TSQLExpressionColumn*>(SkipExpressionBrackets(expression_.get()))) {
        if (col->Column && col->Column->GetSource()) {
            columnSource_ = col->Column->GetSource();
            columnName_ = col->Column.Get();
        }
    }
}

void TvtSelectItem::SetExpressionNode(const TastNode& node, bool prepare) {
    TvtUpdateScope scope(this);
    TvtBaseSQLContext* c = GetContext();
    std::string written;
    if (auto* item = dynamic_cast<const TSQLSelectItemExpression*>(&node)) {
        // Expression and alias are moved out of the caller's item although it comes in as const,
        // so the item is empty afterwards. LoadSelectItems counts on this and clears the list.
        auto& mutableItem = const_cast<TSQLSelectItemExpression&>(*item);
        if (KeepsWrittenText(*item)) written = item->WrittenText;
        TakeExpression(mutableItem.Expression.Release());
        alias_.reset();
        if (mutableItem.Alias) {
            if (auto* a = dynamic_cast<TSQLAliasExpressionAlias*>(mutableItem.Alias.Get())) {
                // The alias is released from the item and handed to the row as the same object.
                // Both releases are needed, or the item's slot or the temporary pointer would free
                // it as well.
                mutableItem.Alias.Release().release();
                alias_.reset(a);
            } else if (dynamic_cast<TSQLAliasEqualsExpression*>(mutableItem.Alias.Get())) {
                // "alias = expression" names the column as "expression As alias"
                // does, which every server that reads the first form reads.
                alias_ = TastNodeBase::New<TSQLAliasExpressionAlias>(c);
                alias_->Name.Set(mutableItem.Alias->Name.Release());
                alias_->AsWritten = 1;
            }
        }
    } else if (dynamic_cast<const TSQLSelectItem*>(&node)) {
        TakeExpression(node.Clone(c));
    } else {
        // A plain expression is copied and the caller keeps its node, unlike the select item
        // above. It is prepared only when the caller asks for it.
        std::unique_ptr<TastNode> copy = node.Clone(c);
        copy->DetachAll(true);
        if (prepare) PrepareNode(*copy);
        TakeExpression(std::move(copy));
    }
    UpdateColumnBinding();
    LoadSubQueries(expression_.get());
    if (!written.empty()) {
        // Recorded only now, since TakeExpression clears the written text, and rendered after the
        // sub-queries were loaded, so that GetWrittenText compares texts of the same form.
        std::unique_ptr<TastNode> full = BuildFullExpression();
        writtenKey_ = NodeText(full.get(), c->SQLBuilderServer());
        writtenSources_ = selectList_->GetSourcesKey();
        writtenText_ = std::move(written);
    }
    SetModified();
}

void TvtSelectItem::Clear() {
    TvtUpdateScope scope(this);
    // Also drops the key and the written text, through TakeExpression. The kind becomes ctWhere
    // and not ctNone, so a row used again takes criteria for values by default.
    TakeExpression(nullptr);
    alias_.reset();
    criteria_.clear();
    readBare_.clear();
    orderByTemplate_.reset();
    sortBinding_ = sbExpression;
    groupedByPosition_ = false;
    columnSource_ = nullptr;
    columnName_ = nullptr;
    conditionsType_ = ctWhere;
    sortType_ = stNone;
    grouping_ = false;
    auto& order = selectList_->sortOrder_;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    SetModified();
}

TvtDatasource* TvtSelectItem::FindDatasourceWithField(const std::string& name) const {
    const std::vector<TvtDatasource*> list = selectList_->GetUnionSubQuery()->GetDatasources();
    // Searches from the last source back, so if several have a field of this name, the one added
    // last wins. Sources without a field list are passed over.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (TvtMetadataFieldsList* fields = (*it)->GetFieldsList())
            if (fields->IndexOfName(name) >= 0) return *it;
    return nullptr;
}

std::unique_ptr<TastNode> TvtSelectItem::ParseCellExpression(const std::string& text, std::unique_ptr<TastNode>& alias) {
    TvtBaseSQLContext* c = GetContext();
    alias.reset();
    if (text.empty()) return nullptr;
    // A single word that is a field of a source becomes that column before any parsing. Words that
    // are no field go on to the parser.
    if (c->IsPlainIdentifier(text))
        if (TvtDatasource* ds = FindDatasourceWithField(text)) {
            auto column = TastNodeBase::New<TSQLObjectColumn>(c);
            column->AddPart(c->StrToIdentifier(text));
            column->SetSource(ds->GetSourceNode());
            auto e = TastNodeBase::New<TSQLExpressionColumn>(c);
            e->Column.Set(std::move(column));
            return e;
        }
    std::unique_ptr<TastNode> parsed;
    try {
        // Tried first as a select item, which also takes a typed alias and column sets: for a + b
        // As total the alias comes back through the parameter. Only text that reads as no item is
        // then tried as a condition.
        parsed = c->ParseSelectItem(text);
    } catch (const EvtSQLError&) {
        parsed.reset();
    }
    if (parsed) RefuseTreeTooDeepForTheDesigner(*parsed);
    if (auto* item = dynamic_cast<TSQLSelectItemExpression*>(parsed.get())) {
        if (item->Alias) alias = item->Alias.Release();
        return item->Expression.Release();
    }
    if (parsed) return parsed;
    std::unique_ptr<TastNode> e;
    try {
        e = c->ParseConditionExpression(text, true, 0);
    } catch (const EvtSQLError&) {
        e.reset();
    }
    // A parse that failed because the text nests too deeply is reported here. Otherwise it would
    // end below as a string constant holding the user's whole expression.
    if (!e) c->RefuseLastParseTooDeep();
    if (e) {
        RefuseTreeTooDeepForTheDesigner(*e);
        return e;
    }
    // What reads as neither item nor condition is taken as a text value and quoted by the dialect,
    // so typing into the cell always gives an expression.
    return StringConstant(c, c->GetSyntaxProvider()->QuoteString(text));
}

void TvtSelectItem::SetExpressionText(const std::string& raw) {
    TvtBaseSQLContext* c = GetContext();
    if (!c->GetSyntaxProvider())
        throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    const std::string text = Trim(raw);
    // The cell given back unchanged leaves the row alone, which keeps its written text and
    // sub-queries. Text that comes in during a grid rebuild is ignored as well.
    if (selectList_->IsGridUpdating() || text == GetExpressionText()) return;
    TvtUpdateScope scope(this);
    std::unique_ptr<TastNode> alias;
    std::unique_ptr<TastNode> e = ParseCellExpression(text, alias);
    if (!e) {
        // Both refusals must come before Clear, which removes the expression, sort and criteria at
        // once and has no way back.
        RefuseClearingLastSort();
        RefuseLeavingOut();
        Clear();
        return;
    }
    // Prepared first, since the checks below look at bound columns. From here to TakeExpression
    // nothing in the row changes, so a refusal leaves the cell as it was.
    PrepareNode(*e);
    RefuseExpressionOfConditionRow(*e);
    // A grouped row keeps its place in GROUP BY only with an expression a
    // query can group by. Taken out of it, the row would change the groups
    // every other row's values are of.
    if (grouping_)
        if (const std::string refusal = GroupingRefusal(e.get()); !refusal.empty())
            throw Exception(vtQBFormat(vtQBLocalizedString("vtQBGroupedRowRetyped",
                                                           "%s. The row is grouped by: untick its Group By first"),
                                       {refusal}));
    // A column without alias goes by its expression's name, which the query
    // outside a derived table or a WITH query may name it by.
    const TastToken* before = GetOutputName();
    // An alias node without a name counts as no typed alias. The new output name is then the typed
    // alias, or else the row's present alias, or else the name the new expression has by itself.
    auto* typedAlias = dynamic_cast<TSQLAliasExpression*>(alias.get());
    if (typedAlias && !typedAlias->Name) typedAlias = nullptr;
    RefuseRenamingOutside(before,
                          typedAlias ? dynamic_cast<const TastTokenIdentifier*>(typedAlias->Name.Get())
                                     : OutputNameWith(e.get(), aggregate_ != nullptr),
                          true);
    if (typedAlias || alias_) RefuseAliasOf(e.get(), true);
    // A row whose expression aggregates values has criteria for groups, as
    // the same expression read from a query has (the Group By tick takes it
    // for an aggregated row too); one whose expression no longer does has
    // criteria for values.
    int kind = conditionsType_;
    if (!grouping_ && !aggregate_ && conditionsType_ != ctNone &&
        HoldsAggregateCall(e.get()) != HoldsAggregateCall(expression_.get()))
        kind = HoldsAggregateCall(e.get()) ? ctHaving : ctWhere;
    if (kind != conditionsType_ && !selectList_->CriteriaMoveKeepsOr({this}, conditionsType_))
        throw Exception(vtQBLocalizedString(
            "vtQBExpressionSplitsOr",
            "The row's criteria are joined by Or with criteria of other rows: with this expression they would be "
            "for groups where the others are for values, or the other way round, and the Or would be split. Clear "
            "them first"));
    // All checks have passed by now. The new kind is set together with the expression because the
    // two were judged as a pair; a typed alias follows, as it belongs to the new expression.
    TakeExpression(std::move(e));
    conditionsType_ = kind;
    if (typedAlias) NameColumn(NodeText(typedAlias->Name.Get(), c->SQLBuilderDefault()), before);
    // The lists depend on the new expression, so this has to follow TakeExpression. An aggregate
    // found in none of them is dropped, and one that is not among the standard functions loses its
    // Distinct or Unique.
    if (aggregate_) {
        TSQLQualifiedNamesList countLike(c), extra(c), standard(c);
        GetAggregateNameLists(&countLike, &extra, &standard);
        const TSQLQualifiedName* name = aggregate_->Name.Get();
        const bool inStandard = name && standard.IndexOf(*name) >= 0;
        const bool inOthers = name && (countLike.IndexOf(*name) >= 0 || extra.IndexOf(*name) >= 0);
        if (!inStandard && !inOthers)
            aggregate_.reset();
        else if (!inStandard)
            aggregate_->Mode = TSQLExpressionAggregate::amNone;
    }
    UpdateColumnBinding();
    LoadSubQueries(expression_.get());
    SetModified();
}

// ---- aggregate

void TvtSelectItem::SetAggregate(const TSQLExpressionAggregate* aggregate) {
    if (aggregate == aggregate_.get()) return;
    // Without an alias, an aggregated column no longer goes by its column's name, so setting or
    // clearing an aggregate can rename the output. That is checked before anything changes.
    RefuseRenamingOutside(GetOutputName(), OutputNameWith(expression_.get(), aggregate != nullptr), true);
    TvtUpdateScope scope(this);
    if (!aggregate) {
        // The aggregate is held back until the check is done. With it gone, criteria for groups
        // may have nothing left to refer to, and the refusal then puts it back.
        std::unique_ptr<TSQLExpressionAggregate> was = std::move(aggregate_);
        RefuseUngroupedHaving([&] { aggregate_ = std::move(was); });
    } else {
        aggregate_ = aggregate->CloneAs<TSQLExpressionAggregate>(GetContext());
        // The argument is the row's own expression, so the stored call stays without one and
        // BuildFullExpression fills it in. A row either aggregates or groups, so the grouping
        // goes, and its criteria are for groups.
        aggregate_->Argument.Set(nullptr);
        grouping_ = false;
        conditionsType_ = ctHaving;
    }
    UpdateColumnBinding();
    SetModified();
}

void TvtSelectItem::SetAggregateMode(int mode) {
    if (!aggregate_ || aggregate_->Mode == mode) return;
    TvtUpdateScope scope(this);
    aggregate_->Mode = static_cast<unsigned char>(mode);
    SetModified();
}

void TvtSelectItem::SetAggregateText(const std::string& raw) {
    std::string text = Upper(Trim(raw));
    TvtUpdateScope scope(this);
    if (text.empty()) {
        SetAggregate(nullptr);
        return;
    }
    int mode = TSQLExpressionAggregate::amNone;
    // Takes a trailing word off and records the mode. The first length test needs something in
    // front of the word: COUNT DISTINCT becomes COUNT with amDistinct. Text without such a word
    // leaves the mode at amNone.
    auto strip = [&](const std::string& suffix, size_t longer, int m) {
        if (text.size() > longer && text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            text = Trim(text.substr(0, text.size() - suffix.size()));
            mode = m;
            return true;
        }
        return false;
    };
    if (!strip(" DISTINCT", 9, TSQLExpressionAggregate::amDistinct))
        if (!strip(" ALL", 4, TSQLExpressionAggregate::amNone)) strip(" UNIQUE", 7, TSQLExpressionAggregate::amUnique);
    TvtBaseSQLContext* c = GetContext();
    TSQLQualifiedNamesList countLike(c), extra(c), standard(c);
    GetAggregateNameLists(&countLike, &extra, &standard);
    TSQLBuilder& b = c->SQLBuilderNoQuotes();
    auto search = [&](const TSQLQualifiedNamesList& list) -> const TSQLQualifiedName* {
        for (int i = 0; i < list.GetCount(); ++i)
            if (Upper(BuildNodeSQL(*list.GetName(i), b)) == text) return list.GetName(i);
        return nullptr;
    };
    const TSQLQualifiedName* name = search(standard);
    bool fromStandard = name != nullptr;
    // The other functions are tried only without Distinct or Unique, as GetAggregateList offers
    // them. A name found in no list changes nothing, and the cell then shows the old aggregate
    // again.
    if (!name && mode == TSQLExpressionAggregate::amNone) {
        name = search(extra);
        if (!name) name = search(countLike);
    }
    if (!name) return;
    auto agg = TastNodeBase::New<TSQLExpressionAggregate>(c);
    agg->Name.Set(name->Clone(c));
    agg->Mode = static_cast<unsigned char>(fromStandard ? mode : TSQLExpressionAggregate::amNone);
    SetAggregate(agg.get());
}

bool TvtSelectItem::SplitAggregate() {
    auto* call = dynamic_cast<TSQLExpressionAggregate*>(expression_.get());
    if (!call || grouping_) return false;
    // A row of criteria for values keeps its call whole, and so does an undecided one that already
    // has criteria. Only a row for groups, or one without any criteria, is split.
    if (!(conditionsType_ == ctHaving || (conditionsType_ == ctNone && criteria_.empty()))) return false;
    auto* args = dynamic_cast<TastNodeWithList*>(call->Argument.Get());
    // The expression cell holds one argument, so a call with two, such as a string aggregate with
    // its separator, stays whole. A call without argument is read as one over all columns.
    if (call->Argument && (!args || args->GetCount() != 1)) return false;
    std::unique_ptr<TastNode> inner;
    if (args)
        inner = args->Extract(0);
    else
        inner = TastNodeBase::New<TSQLSelectItemAllColumns>(GetContext());
    // The parts change places without copying: the argument goes to the expression and the call to
    // the aggregate. Sum(qty) becomes Sum beside qty, and BuildFullExpression puts the same call
    // together again, so the row's key reads as before.
    std::unique_ptr<TastNode> callNode = std::move(expression_);
    aggregate_.reset(static_cast<TSQLExpressionAggregate*>(callNode.release()));
    aggregate_->Argument.Set(nullptr);
    expression_ = std::move(inner);
    UpdateColumnBinding();
    return true;
}

// ---- alias

namespace {

// Where the columns of a union part are named outside it: the part is the
// first of a derived table's or a WITH query's sub-query (which names the
// columns), and the query outside refers to them through the table's FROM
// source or through the WITH query.
class TOutsideNames {
public:
    explicit TOutsideNames(TvtUnionSubQuery& part) : part_(part) {
        TvtSubQuery* sub = part.GetSubQuery();
        // Later parts of a union do not name its columns, so for them nothing is set and all the
        // tests below answer that no name is in use outside.
        if (!sub || sub->GetFirstUnionSubQuery() != &part) return;
        if (auto* table = dynamic_cast<TvtDataSourceQuery*>(sub->GetParent())) {
            table_ = dynamic_cast<TSQLFromQuery*>(table->GetSourceNode());
            outside_ = table->GetUnionSubQuery();
            if (!outside_) table_ = nullptr;
            return;
        }
        TvtSubQuery* parent = sub->GetParentSubQuery();
        TSQLSubSelectStatement* statement = parent ? parent->GetSubSelectStatement() : nullptr;
        if (!statement || !statement->WithClause) return;
        // The WITH query is found through the proxy in the parent's clause that stands for this
        // very sub-query, so its name plays no part.
        for (int i = 0; i < statement->WithClause->GetCount(); ++i)
            if (auto* item = dynamic_cast<TSQLWithClauseItem*>(statement->WithClause->GetItem(i)))
                if (auto* proxy = dynamic_cast<TvtSubSelectStatementProxy*>(item->Statement.Get());
                    proxy && proxy->GetSubQuery() == sub)
                    cte_ = item;
    }

    // Whether the part's columns are named outside it at all.
    bool Named() const { return table_ || cte_; }
    bool InWith() const { return cte_ != nullptr; }
    // How many names listed after the table's alias or the WITH query's
    // name name its first columns outside, by their places (0: none).
    int Listed() const {
        const TastNodeWithList* list = table_ ? static_cast<const TastNodeWithList*>(table_->ColumnAliases.Get())
                                              : cte_ ? static_cast<const TastNodeWithList*>(cte_->ColumnAliases.Get())
                                                     : nullptr;
        return list ? list->GetCount() : 0;
    }
    // The first reference outside that names a column by `name` (as the
    // builder writes it), or empty.
    std::string ReferenceNaming(const TastNode* name) const {
        if (!name || !Named()) return std::string();
        TvtBaseSQLContext* c = part_.GetContext();
        std::string found;
        const auto visit = [&](TastNodeBase& reference, TSQLFromSource& source, const TvtSourceList&) {
            auto* column = dynamic_cast<TSQLObjectColumn*>(&reference);
            if (!found.empty() || !column || column->GetCount() == 0) return;
            auto* object = dynamic_cast<TSQLFromObject*>(&source);
            // A derived table is one source and is compared by address. A WITH query can stand in
            // many FROM clauses, so each source is asked whether it is bound to it. Token 0 is the
            // column's own name, the part compared.
            const bool ours = table_ ? &source == table_ : object && object->CteBinding == cte_;
            if (ours && c->CompareTokens(*column->GetToken(0), *name) == 0)
                found = BuildNodeSQL(*column, c->SQLBuilderDefault());
        };
        // The derived table is visible only from the part that holds it, so one walk is enough.
        // For a WITH query all parts of all sub-queries are walked.
        if (table_) {
            outside_->ForEachSourceReference(visit);
        } else {
            // A reference to the WITH query, in the main query, a sub-query
            // or another WITH query.
            for (TvtSubQuery* s : part_.GetHost()->GetSubQueries())
                for (TvtUnionSubQuery* p : s->GetUnionSubQueries()) p->ForEachSourceReference(visit);
        }
        return found;
    }

private:
    TvtUnionSubQuery& part_;
    TSQLFromQuery* table_ = nullptr;
    TvtUnionSubQuery* outside_ = nullptr;
    const TSQLWithClauseItem* cte_ = nullptr;
};

// The name a row without alias gives its column: a plain column's own.
const TastToken* ColumnOutputName(const TastNode* expression, bool aggregated) {
    // Nil means that the query text gives the column no name. The token returned belongs to the
    // expression and is valid only as long as that tree is.
    if (aggregated) return nullptr;
    auto* e = dynamic_cast<const TSQLExpressionColumn*>(expression);
    if (!e || !e->Column || e->Column->GetCount() == 0) return nullptr;
    return dynamic_cast<const TastTokenIdentifier*>(e->Column->GetToken(0));
}

}  // namespace

void TvtSelectList::RefuseOutputTwice(const TastToken* name, const TvtSelectItem* row) const {
    if (!name) return;
    const TOutsideNames outside(*unionSubQuery_);
    // Names listed after the table or WITH query name the columns by place, so the names in here
    // cannot clash. Otherwise two equal names matter only when something outside uses that name,
    // which is looked up before the rows are compared.
    if (outside.Listed() > 0) return;
    const std::string reference = outside.ReferenceNaming(name);
    if (reference.empty()) return;
    for (const TvtSelectItem* other : items_) {
        const TastToken* own = other != row && other->IsSelected() && other->GetExpression() ? other->GetOutputName()
                                                                                               : nullptr;
        if (own && GetContext()->CompareTokens(*own, *name) == 0)
            throw Exception(vtQBFormat(
                outside.InWith() ? vtQBLocalizedString("vtQBCteColumnTwice",
                                                       "The column cannot be output: %s outside the WITH query "
                                                       "names a column by \"%s\", which the WITH query would then "
                                                       "have twice. Type the column into the grid with an alias of "
                                                       "its own instead.")
                                 : vtQBLocalizedString("vtQBDerivedColumnTwice",
                                                       "The column cannot be output: %s outside the derived table "
                                                       "names a column by \"%s\", which the derived table would "
                                                       "then have twice. Type the column into the grid with an alias "
                                                       "of its own instead."),
                {reference, name->GetText()}));
    }
}

void TvtSelectItem::SetAliasText(const std::string& raw) { NameColumn(raw, GetOutputName()); }

// Takes the old name from the caller because the expression may have been replaced already; asking
// the row here would then give the new name and hide the change.
void TvtSelectItem::NameColumn(const std::string& raw, const TastToken* before) {
    if (selectList_->IsGridUpdating()) return;
    const std::string text = Trim(raw);
    if (text == GetAliasText()) return;
    TvtUpdateScope scope(this);
    std::unique_ptr<TastNode> name;
    // Empty text removes the alias, and so does any text for a row that cannot have one, as name
    // stays nil in both cases.
    if (!text.empty() && CanHaveAlias()) {
        // A text that reads as no name may read as the alias the dialect
        // writes in another form (a string: 'Label', N'Label'), as the grid
        // shows it; any other text is the name itself, in quotes (with its
        // closing quote doubled where even they do not read).
        name = GetContext()->ParseIdentifier(text);
        if (!name) name = ReadAliasName(GetContext(), text);
        if (!name) name = GetContext()->StrToIdentifier(text);
        if (!name) name = TastTokenIdentifier::CreateWith(GetContext(), true, text);
    }
    // Without an alias the column falls back to its own name, so removing an alias is checked as a
    // renaming too. The refusals run before alias_ is touched.
    const TastToken* to = name ? dynamic_cast<const TastTokenIdentifier*>(name.get())
                               : ColumnOutputName(expression_.get(), aggregate_ != nullptr);
    if (name) RefuseAliasOf(expression_.get(), false);
    RefuseRenamingOutside(before, to);
    if (name) {
        if (!alias_) {
            alias_ = TastNodeBase::New<TSQLAliasExpressionAlias>(GetContext());
            alias_->AsWritten = 1;
        }
        alias_->Name.Set(std::move(name));
    } else {
        alias_.reset();
    }
    SetModified();
}

void TvtSelectItem::RefuseAliasOf(const TastNode* expression, bool retyped) const {
    // Only a plain column can be named by the clause in question. For an aggregate or a computed
    // expression there is no such name and any alias is accepted.
    const TastToken* column = ColumnOutputName(expression, aggregate_ != nullptr);
    if (!column) return;
    const std::string clause = selectList_->ClauseRefusingAliasOf(*column);
    if (clause.empty()) return;
    throw Exception(vtQBFormat(
        retyped ? vtQBLocalizedString("vtQBClauseRefusesAliasedExpression",
                                      "The column cannot have this expression and an alias: its server reads no "
                                      "other name of a column its %s names. Type the expression without alias, "
                                      "with the row's Alias cell empty")
                : vtQBLocalizedString("vtQBClauseRefusesAlias", "The column cannot be named so: its server reads no "
                                                                "other name of a column its %s names"),
        {clause}));
}

void TvtSelectItem::RefuseRenamingOutside(const TastToken* from, const TastToken* to, bool retyped) const {
    // Nothing can break outside when the row is not output, has no expression, or keeps its name.
    // Two missing names count as unchanged.
    if (!IsSelected() || !expression_ || (!from && !to) || (from && to && GetContext()->CompareTokens(*from, *to) == 0))
        return;
    const TOutsideNames outside(*selectList_->GetUnionSubQuery());
    if (outside.Listed() > 0) return;
    // Both names matter. When a is renamed to b, a reference to a outside would lose its column,
    // and a reference to b, which meant another column, could now mean this one.
    for (const TastToken* name : {from, to})
        if (const std::string reference = outside.ReferenceNaming(name); !reference.empty())
            throw Exception(vtQBFormat(
                retyped && outside.InWith()
                    ? vtQBLocalizedString("vtQBCteColumnRetyped",
                                          "The column cannot take this expression: %s outside the WITH query "
                                          "names a column by \"%s\", and would then name another column or none. "
                                          "To keep its name, give the column that name as its alias first.")
                : retyped
                    ? vtQBLocalizedString("vtQBDerivedColumnRetyped",
                                          "The column cannot take this expression: %s outside the derived table "
                                          "names a column by \"%s\", and would then name another column or none. "
                                          "To keep its name, give the column that name as its alias first.")
                : outside.InWith()
                    ? vtQBLocalizedString("vtQBCteColumnNamedOutside",
                                          "The column cannot be named so: %s outside the WITH query names it by "
                                          "\"%s\", and would then name another column or none.")
                    : vtQBLocalizedString("vtQBDerivedColumnNamedOutside",
                                          "The column cannot be named so: %s outside the derived table names it by "
                                          "\"%s\", and would then name another column or none."),
                {reference, name->GetText()}));
}

void TvtSelectItem::RefuseLeavingOut() const {
    if (!IsSelected() || !expression_) return;
    const TOutsideNames outside(*selectList_->GetUnionSubQuery());
    if (!outside.Named()) return;
    // A column at a listed place would give its name to the next one; one
    // after them (as a column just output) may go.
    const int position = selectList_->GetOutputPosition(this);
    // With x (p, q) the first two columns are named by place, so removing column 1 or 2 would
    // shift the names, while column 3 can go. Position 0 here means the place is unknown, and that
    // is refused as well.
    if (outside.Listed() > 0 && (position == 0 || position <= outside.Listed()))
        throw Exception(outside.InWith()
                            ? vtQBLocalizedString("vtQBCteColumnsListed",
                                                  "The column cannot be left out of the WITH query: the names "
                                                  "listed after its name name its columns by their places.")
                            : vtQBLocalizedString("vtQBDerivedColumnsListed",
                                                  "The column cannot be left out of the derived table: the names "
                                                  "listed after its alias name its columns by their places."));
    if (outside.Listed() > 0) return;
    const TastToken* name = GetOutputName();
    if (const std::string reference = outside.ReferenceNaming(name); !reference.empty())
        throw Exception(vtQBFormat(
            outside.InWith() ? vtQBLocalizedString("vtQBCteColumnLeftOut",
                                                   "The column cannot be left out of the WITH query: %s outside "
                                                   "it names the column by \"%s\".")
                             : vtQBLocalizedString("vtQBDerivedColumnLeftOut",
                                                   "The column cannot be left out of the derived table: %s outside "
                                                   "it names the column by \"%s\"."),
            {reference, name->GetText()}));
}

// A virtual calculated field gets its field name as alias, unless the user has given one. Other
// fields go by their own name and are left alone.
void TvtSelectItem::SetAliasFromFieldName() {
    if (TvtMetadataField* f = GetField())
        if (f->IsVirtualCalculatedField() && GetAliasText().empty()) SetAliasText(f->GetNameStrNotQuoted());
}

// ---- sorting

void TvtSelectItem::SetSortType(int type) {
    if (type == sortType_) return;
    // Clearing and setting have different refusals. The clause check runs only for the first sort,
    // because a query that already has one has an ORDER BY already.
    if (type == stNone) RefuseClearingLastSort();
    if (type != stNone && !selectList_->HasSorts())
        if (const std::string clause = selectList_->ClauseRefusingOrderBy(); !clause.empty())
            throw Exception(vtQBFormat(vtQBLocalizedString("vtQBClauseRefusesSort",
                                                           "The query cannot be sorted: its server reads no ORDER BY "
                                                           "beside its %s"),
                                       {clause}));
    TvtUpdateScope scope(this);
    auto& order = selectList_->sortOrder_;
    const bool was = sortType_ != stNone;
    // Taken before the change, and only for a row that gets a new sort. A change of direction
    // cannot make a sort unwritable, so it needs no check.
    const bool couldWrite = !was && selectList_->CanWriteOrderBy();
    if (type > stNone) {
        // A row that is already sorted keeps its place when its direction changes. Its template is
        // replaced in any case, so whatever the item read from the query carried is not written
        // with the new direction.
        if (std::find(order.begin(), order.end(), this) == order.end()) order.push_back(this);
        orderByTemplate_ = TastNodeBase::New<TSQLOrderByItem>(GetContext());
        if (!was) sortBinding_ = sbExpression;
    } else {
        order.erase(std::remove(order.begin(), order.end(), this), order.end());
        orderByTemplate_.reset();
        sortBinding_ = sbExpression;
    }
    sortType_ = type;
    if (!was)
        RefuseUnwritableSort(couldWrite, [&] {
            order.erase(std::remove(order.begin(), order.end(), this), order.end());
            orderByTemplate_.reset();
            sortType_ = stNone;
        });
    SetModified();
}

void TvtSelectItem::SetNullsOrdering(int nulls) {
    if (nulls == nullsOrdering_) return;
    TvtUpdateScope scope(this);
    nullsOrdering_ = nulls;
    SetModified();
}

void TvtSelectItem::SetSortTypeText(const std::string& raw) {
    if (selectList_->IsGridUpdating()) return;
    const std::string text = Upper(Trim(raw));
    TvtUpdateScope scope(this);
    if (text.empty()) {
        SetSortType(stNone);
        SetNullsOrdering(0);
        return;
    }
    // The text may be shorter or longer than the word: "asc" is the start of ASCENDING, and
    // "ascending nulls last" begins with it and sets nulls to 2 below. Both compare against the
    // localized words that the cell shows.
    const std::string names[2] = {Upper(vtQBLocalizedString("vtQBSortTypeAscending", "Ascending")),
                                  Upper(vtQBLocalizedString("vtQBSortTypeDescending", "Descending"))};
    for (int i = 0; i < 2; ++i)
        if (names[i].rfind(text, 0) == 0 || text.rfind(names[i], 0) == 0) {
            SetSortType(i + 1);
            break;
        }
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (p && p->SupportsNullsOrdering())
        SetNullsOrdering(text.find("FIRST") != std::string::npos ? 1 : text.find("LAST") != std::string::npos ? 2 : 0);
}

void TvtSelectItem::SetSortOrderText(const std::string& raw) {
    if (selectList_->IsGridUpdating()) return;
    const std::string text = Trim(raw);
    TvtUpdateScope scope(this);
    if (text.empty()) {
        SetSortType(stNone);
        return;
    }
    // Typing a priority for an unsorted row sorts it, ascending. This happens before the number is
    // read, so text that is no number still turns the sort on and then changes no place.
    if (sortType_ == stNone) SetSortType(stAscending);
    if (text == GetSortOrderText()) return;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0') return;
    auto& order = selectList_->sortOrder_;
    // Places count from 1 and are held within the list. With a, b, c sorted in this order, typing
    // 1 for c gives c, a, b; 99 puts a row last, and 0 or less puts it first.
    const long limited = std::min<long>(n, static_cast<long>(order.size()));
    const size_t target = static_cast<size_t>(std::max<long>(limited - 1, 0));
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.insert(order.begin() + static_cast<long>(std::min(target, order.size())), this);
    SetModified();
}

// The way in from a loaded query: it takes over what was read without any refusals. The item is
// kept without its expression, which BuildOrderByItem writes anew from the row.
void TvtSelectItem::SetOrderByItem(std::unique_ptr<TSQLOrderByItem> item, int binding) {
    sortType_ = item->Descending ? stDescending : stAscending;
    nullsOrdering_ = item->Nulls;
    sortBinding_ = binding;
    item->Expression.Set(nullptr);
    orderByTemplate_ = std::move(item);
    SetModified();
}

void TvtSelectItem::RefuseClearingLastSort() const {
    // Matters only where the row limit takes ties along, as ties are defined by the sort. If
    // another row is sorted, this one can be cleared.
    if (sortType_ == stNone || !selectList_->LimitTakesTies()) return;
    for (TvtSelectItem* row : selectList_->sortOrder_)
        if (row != this && row->sortType_ != stNone) return;
    throw Exception(vtQBLocalizedString("vtQBTiesNeedSort",
                                        "The query takes its first rows with their ties, which needs a sort: its "
                                        "last sort cannot be cleared"));
}

void TvtSelectItem::RefuseUnwritableSort(bool couldWrite, const std::function<void()>& undo) {
    // Refuses only a change that made the sorts unwritable. If they were so before, the edit is
    // allowed, so that the user can still work on such a query. The undo runs before the throw.
    if (!couldWrite || selectList_->CanWriteOrderBy()) return;
    undo();
    throw Exception(TvtSelectList::UnwritableSortMessage());
}

// Answers for an expression the row does not have yet, so that a change can be checked beforehand.
// The alias comes first; one that is no identifier, such as a string, gives nil.
const TastToken* TvtSelectItem::OutputNameWith(const TastNode* expression, bool aggregated) const {
    if (alias_) return dynamic_cast<const TastTokenIdentifier*>(alias_->Name.Get());
    return ColumnOutputName(expression, aggregated);
}

const TastToken* TvtSelectItem::GetOutputName() const { return OutputNameWith(expression_.get(), aggregate_ != nullptr); }

std::unique_ptr<TSQLOrderByItem> TvtSelectItem::BuildOrderByItem() const {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLOrderByItem> item = orderByTemplate_ ? orderByTemplate_->CloneAs<TSQLOrderByItem>(c)
                                                             : TastNodeBase::New<TSQLOrderByItem>(c);
    // The flag is not used here: the item is written as well as it can be. Whether the sorts can
    // be written is asked through CanWriteOrderBy.
    bool writable = true;
    std::unique_ptr<TastNode> full = selectList_->BuildOrderByExpression(*this, writable);
    if (!full) return nullptr;
    item->Expression.Set(std::move(full));
    item->Descending = sortType_ == stDescending;
    item->Nulls = static_cast<unsigned char>(nullsOrdering_);
    return item;
}

// ---- output and grouping

void TvtSelectItem::SetSelected(bool flag) {
    if (flag == selected_) return;
    if (flag && !CanSelect())
        throw Exception(vtQBLocalizedString("vtQBCantSelectExpression", "This expression is not selectable"));
    if (!flag) RefuseLeavingOut();
    TvtUpdateScope scope(this);
    selected_ = flag;
    // Once a column has been output, an empty list no longer means that the query was read without
    // columns, and hiding all of them later writes the star again.
    if (flag) selectList_->readWithoutColumns_ = false;
    SetModified();
}

bool TvtSelectItem::AnyRowGrouped() const {
    for (int i = 0; i < selectList_->GetCount(); ++i)
        if (selectList_->GetItem(i)->grouping_) return true;
    return false;
}

std::string TvtSelectItem::GroupingRefusal(const TastNode* expression) const {
    // Empty text means there is no objection, which also goes for a row without expression;
    // GroupsAlong therefore tests for the expression itself. Expressions are checked for inner
    // aggregates, then window calls, then for naming any column.
    if (!expression) return std::string();
    if (!aggregate_ && !IsExpressionNode(expression))
        return vtQBLocalizedString("vtQBGroupColumnSet", "The row stands for a set of columns: a query cannot group "
                                                         "by it");
    if (aggregate_)
        return vtQBLocalizedString("vtQBGroupAggregatedRow",
                                   "The row aggregates its values: a query cannot group by them as well. Clear its "
                                   "aggregate to group by its expression");
    if (HoldsAggregateCall(expression))
        return vtQBLocalizedString("vtQBGroupAggregateExpression",
                                   "The row's expression aggregates values: a query cannot group by it");
    if (HoldsWindowCall(expression))
        return vtQBLocalizedString("vtQBGroupWindowRow",
                                   "The row's expression holds a window function, which gives each row a value of "
                                   "its own: a query cannot group by it");
    if (!NamesAnyColumn(expression))
        return vtQBLocalizedString("vtQBGroupConstantRow",
                                   "The row's expression names no column: it has the same value in every row, and a "
                                   "query cannot group by it");
    return std::string();
}

bool TvtSelectItem::GroupsAlong() const {
    return selected_ && expression_ && GroupingRefusal(expression_.get()).empty();
}

void TvtSelectItem::RefuseUngroupedHaving(const std::function<void()>& undo) {
    // Called after the change, to judge the state it has led to. Criteria for groups need a
    // grouping or an aggregate on the row; without any criteria there is nothing to refuse.
    if (conditionsType_ != ctHaving || grouping_ || aggregate_ || HoldsAggregateCall(expression_.get())) return;
    if (!HasCriteria()) return;
    undo();
    throw Exception(vtQBLocalizedString("vtQBUngroupedHaving",
                                        "The row's criteria are for groups: without an aggregate or a grouping they "
                                        "would compare a value no group has. Clear the criteria, or set them for "
                                        "values, first"));
}

bool TvtSelectList::CriteriaMoveKeepsOr(const std::vector<TvtSelectItem*>& moving, int from) const {
    std::vector<int> columns;
    bool moved = false, others = false;
    // WHERE and HAVING both have to hold, so an Or cannot reach across them. With "= 1" on row a
    // in column 0 and "= 2" on row b in column 1, moving only a would turn the Or into And, so the
    // answer is false. Both in one column are joined by And and can be parted.
    for (TvtSelectItem* row : items_) {
        if (row->conditionsType_ != TvtSelectItem::ctWhere && row->conditionsType_ != TvtSelectItem::ctHaving) continue;
        const bool moves = row->conditionsType_ == from && std::find(moving.begin(), moving.end(), row) != moving.end();
        for (int k = 0; k < row->GetCriteriaCount(); ++k) {
            if (!row->GetCriterion(k)) continue;
            (moves ? moved : others) = true;
            if (std::find(columns.begin(), columns.end(), k) == columns.end()) columns.push_back(k);
        }
    }
    return !moved || !others || columns.size() <= 1;
}

void TvtSelectItem::SetSelectedByUser(bool flag) {
    if (flag == selected_) return;
    if (!flag)
        RefuseLeavingOut();
    else if (expression_)
        selectList_->RefuseOutputTwice(GetOutputName(), this);
    TvtUpdateScope scope(this);
    // Hiding a row can take the output column away that a DISTINCT query or a union sorts by. The
    // state is taken beforehand, so only a sort that this tick spoils is refused.
    const bool couldWrite = !flag && selectList_->CanWriteOrderBy();
    selected_ = flag;
    if (!flag) RefuseUnwritableSort(couldWrite, [&] { selected_ = true; });
    // The last tick is remembered with the state before and after it. Output on a hidden row of a
    // grouped query groups the row and moves its criteria to HAVING; unticking at once restores
    // both. Any change in between, of expression, aggregate, kind or grouping, makes the memory
    // useless.
    const OutputToggle before = outputToggle_;
    outputToggle_.Valid = false;
    if (before.Valid && before.Selected != flag && grouping_ == before.GroupingAfter &&
        conditionsType_ == before.ConditionsTypeAfter && expression_.get() == before.Expression &&
        aggregate_.get() == before.Aggregate && AnyRowGrouped() == before.ListGrouped) {
        grouping_ = before.Grouping;
        conditionsType_ = before.ConditionsType;
        selectList_->readWithoutColumns_ = before.ReadWithoutColumns;
    } else {
        // The After fields start with the present values and are corrected below, once the
        // grouping has been decided.
        OutputToggle toggle{true,
                            flag,
                            grouping_,
                            grouping_,
                            conditionsType_,
                            conditionsType_,
                            expression_.get(),
                            aggregate_.get(),
                            selectList_->readWithoutColumns_,
                            AnyRowGrouped()};
        if (flag) selectList_->readWithoutColumns_ = false;
        // Output in a grouped query, the row is grouped along; its criteria
        // go to HAVING unless an OR joins them with criteria that stay in
        // WHERE (a grouped column's criteria select alike in either).
        if (flag && AnyRowGrouped() && GroupsAlong()) {
            grouping_ = true;
            if (conditionsType_ != ctWhere || selectList_->CriteriaMoveKeepsOr({this}, ctWhere))
                conditionsType_ = ctHaving;
        }
        toggle.GroupingAfter = grouping_;
        toggle.ConditionsTypeAfter = conditionsType_;
        outputToggle_ = toggle;
    }
    TvtSubQuery* sub = selectList_->GetUnionSubQuery()->GetSubQuery();
    // A nested query hands its columns on by name, so a calculated field gets an alias when it is
    // output there. In the main query no name is set.
    if (flag && sub && sub->IsNested()) SetAliasFromFieldName();
    SetModified();
}

void TvtSelectItem::SetGrouping(bool flag) {
    if (flag == grouping_) return;
    if (flag)
        if (const std::string refusal = GroupingRefusal(expression_.get()); !refusal.empty())
            throw Exception(refusal);
    // Unticking the row whose tick made the query group ungroups the rows
    // that tick grouped along, where they are still as it left them.
    std::vector<GroupingTick::Along> restored;
    if (!flag && groupingTick_.Valid)
        for (const GroupingTick::Along& along : groupingTick_.Rows) {
            // The life token is tested first, as the row may have been freed since the tick and
            // its pointer is worthless then. A row that the user has changed in the meantime is
            // left as it is.
            const TvtSelectItem* row = along.Row;
            if (!along.Life.expired() && row->grouping_ && !row->aggregate_ &&
                row->conditionsType_ == along.ConditionsTypeAfter && row->expression_.get() == along.Expression)
                restored.push_back(along);
        }
    // Unticked in a query that still groups, the row stops being output and
    // its criteria are for values: refused where an OR joins them with
    // criteria that stay for groups.
    bool hides = false;
    if (!flag && !aggregate_) {
        bool othersGrouped = false;
        for (int i = 0; i < selectList_->GetCount(); ++i) {
            const TvtSelectItem* row = selectList_->GetItem(i);
            if (row == this || !row->grouping_) continue;
            // Rows that this untick is about to ungroup do not count as grouped. Only if another
            // grouped row remains does the query go on grouping.
            othersGrouped = othersGrouped || std::none_of(restored.begin(), restored.end(), [row](const auto& along) {
                                                 return along.Row == row;
                                             });
        }
        // A row the query was grouped by with its tick gets back its
        // criteria kind and Output where the query then groups no more.
        hides = othersGrouped ||
                (!(groupingTick_.Valid && conditionsType_ == groupingTick_.ConditionsTypeAfter) &&
                 selectList_->GroupsBesides(this));
        if (hides && conditionsType_ == ctHaving && !selectList_->CriteriaMoveKeepsOr({this}, ctHaving))
            throw Exception(vtQBLocalizedString(
                "vtQBUngroupSplitsOr",
                "The row's criteria are joined by Or with criteria for groups: without its grouping they would be "
                "for values, in WHERE, and the Or would be split. Clear them first"));
        // Unticked, the row stops being output, or is hidden again as it
        // was before its tick.
        if (hides || (groupingTick_.Valid && !groupingTick_.Selected)) RefuseLeavingOut();
    }
    TvtUpdateScope scope(this);
    if (!flag) groupedByPosition_ = false;
    // Both memories serve once. They are taken out before anything changes, and the branches below
    // record new ones where these apply.
    GroupingTick tick = std::move(groupingTick_);
    groupingTick_ = {};
    GroupingUntick untick = std::move(groupingUntick_);
    groupingUntick_ = {};
    // Ticking again a row that was hidden by its unticking gives back its output and its criteria
    // kind, provided that neither the kind nor the expression has changed since.
    const bool givesBack = flag && untick.Valid && !selected_ && conditionsType_ == untick.ConditionsTypeAfter &&
                           expression_.get() == untick.Expression;
    const bool outputBefore = selected_;
    const int kindBefore = conditionsType_;
    // Asked before the row's own grouping changes. So for a tick it tells whether the query was
    // grouped already, and for an untick it is true because of this row itself.
    if (AnyRowGrouped()) {
        grouping_ = flag;
        if (flag) {
            if (conditionsType_ != ctWhere || selectList_->CriteriaMoveKeepsOr({this}, ctWhere))
                conditionsType_ = ctHaving;
        } else if (aggregate_) {
            conditionsType_ = ctHaving;
        } else {
            // Takes back what the tick did to the other rows: they are no longer grouped and their
            // criteria return to the kind they had.
            for (const GroupingTick::Along& along : restored) {
                TvtSelectItem* row = along.Row;
                row->grouping_ = false;
                row->conditionsType_ = along.ConditionsType;
                row->UpdateColumnBinding();
                row->SetModified();
            }
            // In a query that still groups, a column that is neither grouped nor aggregated cannot
            // be output, so the row is hidden and its criteria go to WHERE. Otherwise the row gets
            // back what it had before its tick.
            if (hides) {
                conditionsType_ = ctWhere;
                SetSelected(false);
            } else {
                conditionsType_ = tick.Valid ? tick.ConditionsType : ctWhere;
                if (tick.Valid && !tick.Selected) SetSelected(false);
            }
            if (outputBefore && !selected_)
                groupingUntick_ = {true, true, kindBefore, conditionsType_, expression_.get()};
        }
    } else {
        grouping_ = flag;
        if (flag) {
            // Saves the row's state from before the tick for the untick above. The kind after the
            // tick is added at the end, when it is settled.
            groupingTick_.Valid = true;
            groupingTick_.Selected = selected_;
            groupingTick_.ConditionsType = conditionsType_;
            // The first grouping groups every output row that can be
            // grouped; their criteria go to HAVING unless an OR joins them
            // with criteria that stay in WHERE.
            std::vector<TvtSelectItem*> rows = {this};
            for (int i = 0; i < selectList_->GetCount(); ++i) {
                TvtSelectItem* row = selectList_->GetItem(i);
                if (row != this && row->GroupsAlong()) rows.push_back(row);
            }
            // Decided once for all the rows before one of them changes. With a and b output beside
            // Count(*), ticking a groups a and b, while the aggregated row is refused by
            // GroupsAlong and stays as it is.
            const bool keepsOr = selectList_->CriteriaMoveKeepsOr(rows, ctWhere);
            for (TvtSelectItem* row : rows) {
                if (row != this) {
                    // Keeps each row's life token and expression beside the pointer, so that the
                    // untick can see whether the row still exists and is unchanged. The kind saved
                    // here is the one from before the tick.
                    groupingTick_.Rows.push_back({row, row->LifeToken(), row->expression_.get(), row->conditionsType_});
                    row->grouping_ = true;
                }
                if (keepsOr || row->conditionsType_ != ctWhere) row->conditionsType_ = ctHaving;
                if (row != this) {
                    groupingTick_.Rows.back().ConditionsTypeAfter = row->conditionsType_;
                    row->SetModified();
                }
            }
        } else {
            conditionsType_ = HasAggregate() ? ctHaving : ctWhere;
        }
    }
    if (givesBack) {
        selected_ = untick.Selected;
        conditionsType_ = untick.ConditionsType;
    }
    if (groupingTick_.Valid) groupingTick_.ConditionsTypeAfter = conditionsType_;
    UpdateColumnBinding();
    SetModified();
}

void TvtSelectItem::SetConditionsType(int kind) {
    if (kind == conditionsType_) return;
    if (kind == ctWhere && HoldsAggregateCall(expression_.get()))
        throw Exception(vtQBLocalizedString("vtQBAggregateRowWhere",
                                            "The row's expression aggregates values: its criteria are for groups "
                                            "(Having), as no server compares an aggregate in WHERE"));
    TvtUpdateScope scope(this);
    // The kind is changed first and then judged, because the check reads the row's state. The old
    // kind goes back if criteria for groups would have no group.
    const int before = conditionsType_;
    conditionsType_ = kind;
    RefuseUngroupedHaving([&] { conditionsType_ = before; });
    // WHERE is evaluated before rows are grouped, so no aggregate can stand in it. Choosing it
    // therefore drops the row's aggregate and keeps the criteria.
    if (kind == ctWhere) aggregate_.reset();
    UpdateColumnBinding();
    SetModified();
}

void TvtSelectItem::SetMSGroupingText(const std::string& raw) {
    const std::string text = Trim(raw);
    if (text.empty()) return;
    TvtUpdateScope scope(this);
    const std::string u = Upper(text);
    if (u == "WHERE") {
        // The kind goes first, which drops the aggregate as well and leaves no criteria for groups
        // that the next call could refuse. SetAggregate still has work to do when the kind was
        // ctWhere already, since SetConditionsType then returns at once.
        SetConditionsType(ctWhere);
        SetAggregate(nullptr);
        SetGrouping(false);
    } else if (u == "GROUP BY") {
        // The choice takes the place of the row's aggregate.
        std::unique_ptr<TSQLExpressionAggregate> aggregate = std::move(aggregate_);
        try {
            SetGrouping(true);
        } catch (const Exception&) {
            aggregate_ = std::move(aggregate);
            throw;
        }
        if (conditionsType_ != ctWhere || selectList_->CriteriaMoveKeepsOr({this}, ctWhere))
            SetConditionsType(ctHaving);
    } else if (u == "HAVING") {
        SetAggregate(nullptr);
        SetGrouping(false);
        SetConditionsType(ctHaving);
    } else {
        // An aggregate chosen takes the row out of GROUP BY with its criteria
        // for groups, as in the Aggregate cell; a text that names none
        // changes nothing there, nor here.
        SetAggregateText(text);
    }
}

// ---- criteria

void TvtSelectItem::TrimCriteria() {
    while (!criteria_.empty() && !criteria_.back()) criteria_.pop_back();
    // Only empty cells at the end go, since a cell's index is its Or column and a gap has to stay.
    // The flags are cut to the same length, or a cell added later could inherit an old one.
    if (readBare_.size() > criteria_.size()) readBare_.resize(criteria_.size());
}

void TvtSelectItem::SetCriterion(int k, std::unique_ptr<TastNode> condition) {
    if (k < 0) return;
    TvtUpdateScope scope(this);
    // A row a sort made has no criteria kind: a condition set for it filters
    // the rows (the groups, for a row that groups or aggregates), where it
    // would write nowhere.
    if (condition && conditionsType_ == ctNone) conditionsType_ = AggregatesOrGroups() ? ctHaving : ctWhere;
    // The row grows only for a condition. Clearing a cell past the end does nothing to the cells,
    // and an index below zero was turned away above.
    if (condition && k >= GetCriteriaCount()) criteria_.resize(static_cast<size_t>(k) + 1);
    if (k < GetCriteriaCount()) {
        // The old condition is kept until ApplyPendingChanges, like a replaced expression, because
        // nodes in it may still be referred to during the edit.
        if (criteria_[static_cast<size_t>(k)]) retired_.push_back(std::move(criteria_[static_cast<size_t>(k)]));
        criteria_[static_cast<size_t>(k)] = std::move(condition);
    }
    if (IsReadBare(k)) readBare_[static_cast<size_t>(k)] = false;
    if (!GetCriterion(k)) TrimCriteria();
    SetModified();
}

void TvtSelectItem::AddCriterion(int k, std::unique_ptr<TastNode> condition, bool readBare) {
    if (auto* e = dynamic_cast<TSQLExpressionItem*>(condition.get()); e && IsExpression()) {
        std::unique_ptr<TastNode> full = BuildFullExpression();
        // Cells are kept without the row's own expression as left operand: qty > 5 on the row qty
        // is stored as "> 5". BuildConditions restores it from the row, so the cell follows when
        // the expression is edited.
        e->RemoveOperand(full.get());
    }
    TastNode* raw = condition.get();
    if (k >= GetCriteriaCount()) criteria_.resize(static_cast<size_t>(k) + 1);
    std::unique_ptr<TastNode>& cell = criteria_[static_cast<size_t>(k)];
    if (readBare_.size() <= static_cast<size_t>(k)) readBare_.resize(static_cast<size_t>(k) + 1);
    // The mark is for a cell with a single condition. When a second one is joined to it with And,
    // it is cleared. testedBare_ stays set, since it says something about the column and not about
    // this cell.
    readBare_[static_cast<size_t>(k)] = !cell && readBare;
    testedBare_ = testedBare_ || readBare;
    if (!cell) {
        cell = std::move(condition);
    } else if (auto* chain = dynamic_cast<TSQLExpressionAnd*>(cell.get())) {
        chain->Add(std::move(condition));
    } else {
        auto andNode = TastNodeBase::New<TSQLExpressionAnd>(GetContext());
        andNode->Add(std::move(cell));
        andNode->Add(std::move(condition));
        cell = std::move(andNode);
    }
    // The pointer was taken before the condition was moved and still holds, because the node lives
    // on in the cell or in its And chain. Only what was added is searched for sub-queries.
    LoadSubQueries(raw);
    SetModified();
}

std::unique_ptr<TastNode> TvtSelectItem::MakeValueCriterion(const std::string& t, TvtValueKind kind) const {
    TvtBaseSQLContext* c = GetContext();
    const bool national = kind == TvtValueKind::NationalText;
    // A percent sign makes the text a pattern: A% becomes Like 'A%', while abc becomes = 'abc'.
    // Text already in apostrophes keeps them as they are in a pattern.
    if (t.find('%') == std::string::npos) return Comparison(c, "=", StringConstant(c, QuoteLiteral(c, t, national)));
    const bool quoted = t.size() > 1 && t.front() == '\'' && t.back() == '\'';
    return LikeCriterion(c, quoted ? t : QuoteLiteral(c, t, national));
}

TvtValueKind TvtSelectItem::ValueKind() const {
    TvtBaseSyntaxProvider* p = GetContext() ? GetContext()->GetSyntaxProvider() : nullptr;
    if (!p) return TvtValueKind::Unknown;
    // A condition is true or false.
    if (!aggregate_ && IsConditionNode(expression_.get())) return TvtValueKind::Boolean;
    // Count(*) counts rows: the argument of no aggregate is a column set.
    const TastNode* argument = IsExpression() ? expression_.get() : nullptr;
    const TvtValueKind kind =
        aggregate_ ? AggregateValueKind(*p, *aggregate_, argument) : ExpressionValueKind(*p, argument);
    // A column of no known type that the query tested bare is true or false,
    // also once a criterion typed for it compares it.
    return kind == TvtValueKind::Unknown && testedBare_ ? TvtValueKind::Boolean : kind;
}

bool TvtSelectItem::IsConditionRow() const {
    return (!aggregate_ && IsConditionNode(expression_.get())) ||
           std::find(readBare_.begin(), readBare_.end(), true) != readBare_.end();
}

void TvtSelectItem::RefuseExpressionOfConditionRow(const TastNode& expression) const {
    // Matters only while the row has criteria, as those compare it with True or False. Without
    // criteria any expression may replace the condition.
    if (!IsConditionRow() || !HasCriteria()) return;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (IsConditionNode(&expression) || (p && ExpressionValueKind(*p, &expression) == TvtValueKind::Boolean)) return;
    throw Exception(vtQBLocalizedString("vtQBConditionRowExpression",
                                        "The row is a condition of the query, its criteria compare it with True or "
                                        "False: its expression must be a condition too, or a true-or-false column."));
}

bool TvtSelectItem::ReadsWithExpression(const TastNode& condition) const {
    TvtBaseSQLContext* c = GetContext();
    // Writes the condition as BuildConditions would, with its operand back and Boolean comparisons
    // rewritten, and reads that text again. A parse error means that the dialect would not take
    // it, and the answer is false.
    std::unique_ptr<TastNode> written = condition.Clone(c);
    if (auto* e = dynamic_cast<TSQLExpressionItem*>(written.get())) {
        std::unique_ptr<TastNode> full = BuildFullExpression();
        e->RestoreOperand(full.get());
    }
    written = RewriteBooleanComparisons(std::move(written));
    try {
        return c->ParseConditionExpression(BuildNodeSQL(*written, c->SQLBuilderServer()), true, 0) != nullptr;
    } catch (const EvtSQLError&) {
        return false;
    }
}

void TvtSelectItem::RefuseCriterionOfConditionRow(const TastNode& condition) const {
    // Where a condition is no value (SQL Server), it is only taken as it is
    // or with NOT; where it is one, as the dialect's grammar reads it
    // compared (MySQL's reads EXISTS (...) compared with nothing).
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    // The cells "= True" and "= False" pass in every dialect, since they can be written as the
    // condition or its NOT. Anything else needs a dialect that treats a condition as a value and
    // reads the finished text.
    if (aggregate_ || !IsConditionNode(expression_.get()) || !p || !TruthWord(&condition, false).empty() ||
        (p->AllowsPredicateColumns() && ReadsWithExpression(condition)))
        return;
    throw Exception(vtQBLocalizedString("vtQBConditionRowCriterion",
                                        "The row is a condition, which is true or false and no value the query can "
                                        "compare: type True for the rows it holds for, or False for the others."));
}

std::unique_ptr<TastNode> TvtSelectItem::MakeTypedValue(TvtValueKind kind, const std::string& text) const {
    std::string sql;
    // ReadTypedValue reports its objection as text and leaves the SQL of the value in the last
    // parameter. The exception comes before the cell is changed, so it keeps what it held.
    if (const std::string reason = ReadTypedValue(GetContext(), kind, text, sql); !reason.empty())
        throw Exception(reason);
    // A condition, or a column the query tested bare, is compared with the
    // words True and False, which it stands for in every dialect (the
    // grammar of some reads them as names).
    if (kind == TvtValueKind::Boolean && (IsConditionNode(expression_.get()) || testedBare_)) {
        auto truth = TastNodeBase::New<TSQLExpressionConstant>(GetContext());
        truth->AddKeyword(sql == "TRUE" ? "True" : "False");
        return truth;
    }
    return GetContext()->ParseExpression(sql);
}

std::unique_ptr<TastNode> TvtSelectItem::TypeValues(std::unique_ptr<TastNode> condition, TvtValueKind kind) const {
    // A value of a number column stays the sum it reads as; True or False
    // are values of true-or-false columns only.
    auto typed = [&](const TastNode* v, TvtValueKind k) -> std::unique_ptr<TastNode> {
        // A value in brackets is the value: (2024-01-01) is a date too.
        v = SkipExpressionBrackets(v);
        bool numeric = false;
        // Nil from this helper means that the value stays as it was read. The flag tells bare
        // numbers and sums of them from words.
        const std::string text = BareValueText(v, numeric);
        if (k == TvtValueKind::Unknown) {
            // A date on a row whose type is not known is a date, not the
            // arithmetic its digits and dashes read as.
            const TvtValueKind date = numeric ? DateShapedKind(text) : TvtValueKind::Unknown;
            return date != TvtValueKind::Unknown ? MakeTypedValue(date, text) : nullptr;
        }
        // A number or a sum stays itself for a number column. Of the rest, only bare column-like
        // words are typed, except that for bit and Boolean columns other bare words are typed too.
        if (text.empty() || (numeric && k == TvtValueKind::Number)) return nullptr;
        if (!numeric && !dynamic_cast<const TSQLExpressionColumn*>(v) && k != TvtValueKind::Bit &&
            k != TvtValueKind::Boolean)
            return nullptr;
        return MakeTypedValue(k, text);
    };
    auto retype = [&](TastChild<TastNode>& slot, TvtValueKind k) {
        if (std::unique_ptr<TastNode> value = typed(slot.Get(), k)) slot.Set(std::move(value));
    };
    TastNode* n = condition.get();
    // Text that reads as a value and no condition is typed by itself; the caller puts the equals
    // sign in front of it.
    if (!IsConditionNode(n) && !dynamic_cast<TSQLExpressionCompWithSet*>(n)) {
        // A value alone, compared for equality.
        std::unique_ptr<TastNode> value = typed(n, kind);
        return value ? std::move(value) : std::move(condition);
    }
    if (auto* chain = dynamic_cast<TSQLExpressionLogicalCollection*>(n)) {
        // Each operand is taken out and put back at the same index, so the count and the loop stay
        // right. Operands that are no condition are left alone.
        for (int i = 0; i < chain->GetCount(); ++i)
            if (IsConditionNode(chain->GetItem(i))) chain->InsertItem(i, TypeValues(chain->ExtractItem(i), kind));
    } else if (auto* brackets = dynamic_cast<TSQLExpressionBrackets*>(n)) {
        brackets->Operand.Set(TypeValues(brackets->Operand.Release(), kind));
    } else if (auto* negation = dynamic_cast<TSQLExpressionNot*>(n)) {
        negation->Operand.Set(TypeValues(negation->Operand.Release(), kind));
    } else if (auto* binary = dynamic_cast<TSQLExpressionOperatorBinary*>(n); binary && !binary->Operand) {
        // Only conditions without left operand are about the row. On a date column "> 2024-01-01"
        // would read as a subtraction; the bare text is made a date instead. A condition with an
        // operand of its own compares something else and is not touched.
        retype(binary->Right, kind);
    } else if (auto* between = dynamic_cast<TSQLExpressionBetween*>(n); between && !between->Operand) {
        retype(between->Low, kind);
        retype(between->High, kind);
    } else if (auto* in = dynamic_cast<TSQLExpressionInSet*>(n); in && !in->Operand && in->Values) {
        TSQLExpressionsList& values = *in->Values;
        // The new value is built from the old one before that is deleted, and it goes to the same
        // index, so the order of the list stays.
        for (int i = 0; i < values.GetCount(); ++i)
            if (std::unique_ptr<TastNode> value = typed(values.GetItem(i), kind)) {
                values.Delete(i);
                values.Insert(i, std::move(value));
            }
    } else if (auto* like = dynamic_cast<TSQLExpressionLikeTemplate*>(n); like && !like->Operand) {
        // A pattern is a text.
        retype(like->Pattern, kind == TvtValueKind::NationalText ? kind : TvtValueKind::Text);
    } else if (auto* pattern = dynamic_cast<TSQLExpressionOperationExpression*>(n);
               pattern && !pattern->Operand && IsConditionNode(n)) {
        // A dialect's own pattern (Firebird's Containing, Starting With).
        retype(pattern->Expression, kind == TvtValueKind::NationalText ? kind : TvtValueKind::Text);
    }
    return condition;
}

// Nil means that the text does not read as what was meant, and SetCriterionText goes on to its
// other readings. Text that nests too deeply, or a value that is no truth value for a Boolean
// column, is refused with an exception instead.
std::unique_ptr<TastNode> TvtSelectItem::ParseCriterion(const std::string& text, TvtValueKind kind) {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TastNode> parsed;
    try {
        parsed = c->ParseConditionExpression(text, false, IsConditionNode(expression_.get()) ? 1 : 0);
    } catch (const EvtSQLError&) {
        return nullptr;
    }
    if (!parsed) {
        c->RefuseLastParseTooDeep();
        return nullptr;
    }
    RefuseTreeTooDeepForTheDesigner(*parsed);
    PrepareNode(*parsed);
    parsed = ReadNullItems(std::move(parsed));
    CompareBareValues(*parsed, text);
    if (kind == TvtValueKind::Boolean) RefuseValuesOfNoTruth(*parsed, text);
    parsed = TypeValues(std::move(parsed), kind);
    // Asked after TypeValues, since a word that has become a typed value is no longer an unbound
    // column. What is still unbound then was not meant as a column.
    return IsUnmeant(*parsed) || HoldsOperatorInValue(*parsed) ? nullptr : std::move(parsed);
}

// Relies on PrepareNode having bound the columns. A column that has found no source and is no
// allowed reference to something outside is most likely a word typed as text, so the reading is
// given up.
bool TvtSelectItem::IsUnmeant(TastNode& node) const {
    TastNodeList columns;
    CollectColumnRefsTree(node, columns);
    for (TastNodeBase* col : columns)
        if (auto* ref = dynamic_cast<TSQLObjectColumn*>(col);
            ref && !ref->GetSource() && !GetContext()->GetSyntaxProvider()->IsOutsideReference(*ref))
            return true;
    return HoldsPostfixOperator(&node);
}

bool TvtSelectItem::KeepsItem(const std::string& item, TvtValueKind kind) {
    std::unique_ptr<TastNode> e;
    try {
        e = GetContext()->ParseExpression(item);
    } catch (const EvtSQLTooDeep&) {
        throw;
    } catch (const EvtSQLError&) {
        return false;
    }
    if (!e) return false;
    RefuseTreeTooDeepForTheDesigner(*e);
    PrepareNode(*e);
    if (IsUnmeant(*e)) return false;
    // A number (or a sum of numbers) stays so for a number; True and False
    // are values of true-or-false columns only; for any other kind they are
    // typed values.
    bool numeric = false;
    const std::string bare = BareValueText(e.get(), numeric);
    // Empty text here means that the item is more than a bare value, an expression that reads as
    // it stands, and it is kept. Only bare values depend on the column's kind.
    if (bare.empty()) return true;
    if (numeric) return kind == TvtValueKind::Number || kind == TvtValueKind::Unknown;
    return kind != TvtValueKind::Bit && kind != TvtValueKind::Boolean;
}

void TvtSelectItem::SetCriterionText(int k, const std::string& raw) {
    if (selectList_->IsGridUpdating()) return;
    TvtBaseSQLContext* c = GetContext();
    const std::string text = CriteriaCellText(c, raw);
    const std::string s = Trim(text);
    // A cell read from a bare operand shows "= True" or "= False": that text
    // given back leaves the operand bare, as read (compared with True, a
    // number or a text other than 1 would no longer pass).
    if (IsReadBare(k) && s == GetCriterionText(k)) return;
    TvtUpdateScope scope(this);
    // An empty cell removes the criterion before any reading is tried. Cells after it keep their
    // columns, as only empty ones at the end are trimmed.
    if (s.empty()) {
        SetCriterion(k, nullptr);
        TrimCriteria();
        SetModified();
        return;
    }
    if (const std::string refusal = RefuseComment(c, s); !refusal.empty()) throw Exception(refusal);
    std::unique_ptr<TastNode> condition;
    const TvtMetadataField* field = GetField();
    // What is typed for a column of a known type is a value of that type; a
    // text that is none is refused (the cell keeps what it held).
    const TvtValueKind kind = ValueKind();
    // Text kinds do not count as typed, since any text is a value for them. This splits the
    // readings below: typed kinds turn away what does not fit, while text and unknown kinds fall
    // back to a quoted value.
    const bool typed = kind != TvtValueKind::Unknown && !IsTextKind(kind);
    if (IsNumberText(s) && typed) {
        condition = Comparison(c, "=", MakeTypedValue(kind, s));
    } else if (IsNumberText(s) && !IsTextKind(kind) && (!field || !IsTextField(field))) {
        auto k2 = TastNodeBase::New<TSQLExpressionConstant>(c);
        k2->AddNumber(s);
        condition = Comparison(c, "=", std::move(k2));
    } else if (IsNumberText(s)) {
        // A number typed for a text column is that text ("01234").
        condition = MakeValueCriterion(s, kind);
    } else if (c->IsPlainIdentifier(s)) {
        // A single word that is a field of some source compares the row with that column: price
        // typed on the row cost gives "= price". Only other words are values, typed by the
        // column's kind or quoted.
        if (TvtDatasource* ds = FindDatasourceWithField(s)) {
            auto column = TastNodeBase::New<TSQLObjectColumn>(c);
            column->AddPart(c->StrToIdentifier(s));
            column->SetSource(ds->GetSourceNode());
            auto e = TastNodeBase::New<TSQLExpressionColumn>(c);
            e->Column.Set(std::move(column));
            condition = Comparison(c, "=", std::move(e));
        } else if (typed) {
            condition = Comparison(c, "=", MakeTypedValue(kind, s));
        } else {
            condition = MakeValueCriterion(text, kind);
        }
    } else {
        if (const std::string refusal = RefuseDecimalCommas(kind, s); !refusal.empty()) throw Exception(refusal);
        if (const std::string refusal = RefuseDashedNumbers(kind, s); !refusal.empty()) throw Exception(refusal);
        // The main way for anything with an operator, quotes or several words. The attempts below
        // run only if this one gives nil, and each of them is parsed again by ParseCriterion, so
        // its checks apply to all.
        std::unique_ptr<TastNode> parsed = ParseCriterion(NullWordsText(s), kind);
        // A text that holds an operator is read item by item: what does not
        // read whole is never one value of the whole text.
        const TvtKeepItem keep = [this](const std::string& item, TvtValueKind k) { return KeepsItem(item, k); };
        const bool dateOfUnknown = kind == TvtValueKind::Unknown && DateShapedKind(s) != TvtValueKind::Unknown;
        std::string sql, reason;
        // Reads the text item by item and answers false when it holds no operator to split at. A
        // reason in the last parameter is thrown below, before the cell has been changed.
        bool read = !parsed && ReadCriteriaText(c, kind, s, keep, sql, reason);
        // A value without its operator is read as the same text after = is:
        // never one value holding quotes, brackets or an expression.
        if (!parsed && !read && (typed || dateOfUnknown)) {
            parsed = ParseCriterion("= " + s, kind);
        } else if (!parsed && !read) {
            reason = ReadBareCriteriaText(c, kind, s, keep, sql);
            read = true;
        }
        if (read) {
            if (!reason.empty()) throw Exception(reason);
            // The SQL put together from the items goes through the same parser as typed text. If
            // it does not read either, the user's own text is quoted in the message and not the
            // one made here.
            parsed = ParseCriterion(sql, kind);
            if (!parsed)
                throw Exception(vtQBFormat(
                    vtQBLocalizedString("vtQBCriterionUnreadable", "\"%s\" cannot be read as a condition."), {s}));
        }
        if (parsed) {
            parsed = NormalizeConditionTree(std::move(parsed));
            auto* binary = dynamic_cast<TSQLExpressionOperatorBinary*>(parsed.get());
            // A comparison with ANY, ALL or SOME is a condition too, about
            // the row's expression when it has no left operand of its own.
            auto* quantified = dynamic_cast<TSQLExpressionCompWithSet*>(parsed.get());
            // A plain value, or a comparison complete with its own left operand, is not about the
            // row yet, so it becomes the right side of an equals sign. Conditions without operand
            // are taken as they are.
            if ((!IsConditionNode(parsed.get()) && !quantified) || (binary && binary->Operand) ||
                (quantified && quantified->Operand))
                parsed = Comparison(c, "=", std::move(parsed));
            condition = std::move(parsed);
        } else if (typed) {
            condition = Comparison(c, "=", MakeTypedValue(kind, s));
        } else {
            // A date on a row whose type is not known is a date.
            condition = Comparison(c, "=", MakeTypedValue(DateShapedKind(s), s));
        }
    }
    PrepareNode(*condition);
    // If the user typed the row's expression in front of the operator, it is taken off, so that
    // the cell has the same form as one loaded from a query. The check for condition rows below
    // relies on the missing operand.
    if (auto* e = dynamic_cast<TSQLExpressionItem*>(condition.get()); e && IsExpression()) {
        std::unique_ptr<TastNode> full = BuildFullExpression();
        e->RemoveOperand(full.get());
    }
    RefuseCriterionOfConditionRow(*condition);
    // The pointer is taken before the condition moves into the cell. Sub-queries are loaded only
    // after all refusals, so a refused text leaves no nested query behind.
    TastNode* raw2 = condition.get();
    SetCriterion(k, std::move(condition));
    LoadSubQueries(raw2);
    TrimCriteria();
    SetModified();
}

// ---- apply, removal, menu

void TvtSelectItem::ApplyPendingChanges() {
    // The replaced trees are freed here, when the edit that still pointed into them is over.
    // TakeExpression, SetCriterion and DependsOn put them there.
    retired_.clear();
    // A renamed datasource writes the row's columns anew.
    key_.Valid = false;
    // Brings the row in line with its present expression: what it can no longer do, such as
    // output, alias, sort, grouping or criteria, is dropped without a refusal. A sort leaves
    // sortOrder_ as well, so no priority is left to a row that does not sort.
    if (!CanSelect()) selected_ = false;
    if (!CanHaveAlias()) alias_.reset();
    if (!CanSort()) {
        auto& order = selectList_->sortOrder_;
        order.erase(std::remove(order.begin(), order.end(), this), order.end());
        sortType_ = stNone;
        sortBinding_ = sbExpression;
        orderByTemplate_.reset();
    }
    if (!IsExpression()) grouping_ = false;
    if (!CanHaveCriteria()) {
        criteria_.clear();
        readBare_.clear();
    }
}

// True tells the caller that the whole row belongs to the source. When it answers false it may
// still have changed the row, because criteria that refer to the source are removed on the way.
bool TvtSelectItem::DependsOn(TvtDatasource* datasource) {
    TSQLFromSource* source = datasource->GetSourceNode();
    if (!source) return false;
    if (columnSource_ == source) return true;
    // A sub-query that refers to the source goes whole: what would be left
    // of it tests other rows.
    if (expression_ && RefersToSource(*expression_, source)) return true;
    TvtUpdateScope scope(this);
    bool changed = false;
    for (size_t k = 0; k < criteria_.size(); ++k) {
        std::unique_ptr<TastNode>& cell = criteria_[k];
        if (!cell) continue;
        if (RefersToSource(*cell, source)) {
            // Only the cell is emptied and its index stays, so the Or columns of the other rows
            // still line up. Empty cells at the end are trimmed after the loop.
            retired_.push_back(std::move(cell));
            if (k < readBare_.size()) readBare_[k] = false;
            changed = true;
        }
    }
    if (changed) {
        TrimCriteria();
        SetModified();
    }
    return false;
}

void TvtSelectItem::MoveUp() {
    const int i = GetIndex();
    if (i <= 0) return;
    IvtSelectListControl* grid = selectList_->GetControlIntf();
    const bool current = grid && grid->GetRow() == i;
    TvtUpdateScope scope(selectList_);
    // The order of rows sets output positions, so a move can spoil a sort, for example when a
    // column set comes to stand before a row that a union sorts by position. The row is then moved
    // back and the user told.
    const bool couldWrite = selectList_->CanWriteOrderBy();
    selectList_->MoveItem(i, i - 1);
    RefuseUnwritableSort(couldWrite, [&] { selectList_->MoveItem(i - 1, i); });
    // The grid's selection follows the row only if it was on it before the move, and not after a
    // refusal, which has thrown by then.
    if (current) grid->SetRow(i - 1);
}

void TvtSelectItem::MoveDown() {
    const int i = GetIndex();
    if (i >= selectList_->GetCount() - 1) return;
    IvtSelectListControl* grid = selectList_->GetControlIntf();
    const bool current = grid && grid->GetRow() == i;
    TvtUpdateScope scope(selectList_);
    const bool couldWrite = selectList_->CanWriteOrderBy();
    // The same check as in MoveUp, with the move back in the other direction. The test above keeps
    // the last row where it is.
    selectList_->MoveItem(i, i + 1);
    RefuseUnwritableSort(couldWrite, [&] { selectList_->MoveItem(i + 1, i); });
    if (current) grid->SetRow(i + 1);
}

void TvtSelectItem::Remove() {
    // Both refusals come before the row is freed, because afterwards nothing could be restored.
    // Free destroys this object, so no member may be used after it.
    RefuseClearingLastSort();
    RefuseLeavingOut();
    Free(this);
}

void TvtSelectItem::InsertEmptyItem() { selectList_->InsertEmptyRow(GetIndex()); }

TvtMenuModel* TvtSelectItem::GetPopupMenu(IvtControl* control) {
    // The menu belongs to the host and is shared, so it is cleared before it is filled, and the
    // pointer returned shows this row's items only until the next menu is built. The actions keep
    // a pointer to this row and must not be run after it has gone.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBMoveUp", "Move Up"), "Ctrl+Up", CanMoveUp(), false, false, this, [this] { MoveUp(); },
           {}});
    m.Add({vtQBLocalizedString("vtQBMoveDown", "Move Down"), "Ctrl+Down", CanMoveDown(), false, false, this,
           [this] { MoveDown(); }, {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemoveItem", "Remove Item"), "Ctrl+Delete", CanRemove(), false, false, this,
           [this] { Remove(); }, {}});
    m.Add({vtQBLocalizedString("vtQBInsertEmtyItem", "Insert Empty Item"), "Ctrl+Insert", CanInsertEmpty(), false,
           false, this, [this] { InsertEmptyItem(); }, {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}
