/*
 * Holds the decisions behind several dialogs as free functions without state of their own: which
 * join the two "all rows" boxes mean and when they may be used, how a typed link condition is
 * read, how an alias is applied or looked up, and how a procedure call is written and laid out.
 * Results go back as values, apart from the alias, which is written into the datasource, and a bad
 * condition, which is thrown.
 */
#include "querybuilder/designer/vtQBDialogLogic.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"

namespace vtqbdialogs {

// Both boxes have to be tested first, since each single test would also match when both are
// checked.
TvtJoinKindChoice JoinKindFromAllRows(bool allFromLeft, bool allFromRight) {
    if (allFromLeft && allFromRight) return TvtJoinKindChoice::Full;
    if (allFromLeft) return TvtJoinKindChoice::Left;
    if (allFromRight) return TvtJoinKindChoice::Right;
    return TvtJoinKindChoice::Inner;
}

bool AllRowsBoxesEnabled(int whereKind, bool oracleStyle, bool msStyle, const TastNode* condition) {
    if (whereKind == 0 || oracleStyle) return true;
    if (!msStyle) return false;
    // Outer brackets are peeled off, so ((a.x = b.y)) counts as its comparison. A condition joined
    // by AND, one using ">", or a null condition leaves the boxes disabled.
    const TastNode* node = condition;
    while (auto* brackets = dynamic_cast<const TSQLExpressionBrackets*>(node)) node = brackets->Operand.Get();
    auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(node);
    if (!binary) return false;
    const std::string op = binary->GetOperatorText();
    return op == "=" || op == "*=" || op == "=*";
}

std::unique_ptr<TastNode> ReadLinkCondition(TvtBaseSQLContext* context, const std::string& text) {
    std::unique_ptr<TastNode> parsed;
    try {
        parsed = context ? context->ParseConditionExpression(text, true, 0) : nullptr;
    } catch (const std::exception&) {
        parsed.reset();
    }
    // Runs before the general message is thrown, so an exception raised here reaches the user in
    // its place.
    if (!parsed && context) context->RefuseLastParseTooDeep();
    if (!parsed)
        throw Exception(
            vtQBFormat(vtQBLocalizedString("vtQBBadExpression", "\"%s\" is not valid expression"), {text}));
    // Must follow the null check, as it dereferences the tree.
    RefuseTreeTooDeepForTheDesigner(*parsed);
    return parsed;
}

// Only for whereKind 1 do the boxes exclude each other; unchecking one never touches the other.
void AllRowsBoxClicked(bool nowChecked, int whereKind, bool& otherChecked) {
    if (nowChecked && whereKind == 1) otherChecked = false;
}

// The right panel takes the odd pixel: a width of 101 gives 50 and 51.
TvtPanelWidths ObjectPanelWidths(int clientWidth) { return {clientWidth / 2, clientWidth - clientWidth / 2}; }

// Answers whether an alias was set. Clearing the alias of a query datasource gives it a generated
// one based on "Query"; other datasources accept the empty text.
bool ApplyDatasourceAlias(TvtDatasource* datasource, const std::string& typed) {
    if (!datasource || typed == datasource->GetAliasText()) return false;
    if (typed.empty() && dynamic_cast<TvtDataSourceQuery*>(datasource)) {
        TvtUnionSubQuery* part = datasource->GetUnionSubQuery();
        datasource->SetAliasText(part ? part->MakeUniqueAlias("Query") : std::string("Query"));
        return true;
    }
    datasource->SetAliasText(typed);
    return true;
}

TvtDatasource* DatasourceGoingBy(TvtDatasource* datasource, const std::string& name) {
    TvtUnionSubQuery* part = datasource ? datasource->GetUnionSubQuery() : nullptr;
    if (!part || name.empty()) return nullptr;
    TvtBaseSQLContext* c = datasource->GetContext();
    // The name is made an identifier so that the context decides equality, not a plain text
    // comparison.
    const std::unique_ptr<TastTokenIdentifier> wanted = TastTokenIdentifier::CreateWith(c, false, name);
    for (TvtDatasource* other : part->GetDatasources()) {
        TSQLFromSource* source = other->GetSourceNode();
        if (other == datasource || !source) continue;
        const TastTokenIdentifier* goesBy = source->GetExposedName();
        if (goesBy && c->SameIdentifiers(wanted.get(), goesBy)) return other;
    }
    return nullptr;
}

std::string ProcedureCallText(const std::string& name, const std::string& values) { return name + "(" + values + ")"; }

// Places the row from left to right: with nameWidth 50 and bracketWidth 6 the form is ProcNameLeft
// + ProcEditWidth + 84 wide.
TvtProcedureRowLayout ProcedureRowLayout(int nameWidth, int bracketWidth) {
    TvtProcedureRowLayout l;
    l.EditLeft = ProcNameLeft + nameWidth + 4;
    l.BracketLeft = l.EditLeft + ProcEditWidth + 4;
    l.FormWidth = l.BracketLeft + bracketWidth + 20;
    return l;
}

}  // namespace vtqbdialogs
