/*
 * Moves the select mode, LIMIT, OFFSET and INTO of one union part between the query tree and plain
 * values that a dialog can edit. The constructor looks up the select node and two PostgreSQL
 * extenders once; any of these pointers may stay null, and the methods test them before use. Apply
 * runs Validate first, and both parse the texts with the same helpers, so a typing error throws
 * before the tree is touched.
 */
#include "querybuilder/dialects/postgresql/vtQueryPropsPgModel.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLNodes.h"

namespace {

// LIMIT or OFFSET: a node that is there keeps its place and takes the new
// count; unchecked, it goes.
template <class Node>
void ApplyCount(TvtBaseSQLContext* context, TastChild<Node>& node, uint64_t Node::* count, bool on,
                const std::string& text) {
    if (!on) {
        node.Set(nullptr);
        return;
    }
    if (!node) node.Set(TastNodeBase::New<Node>(context));
    // The node is in place before the text is parsed, so a text refused here would leave a new
    // node behind. Apply prevents that by validating the same text against the same maximum
    // beforehand.
    node.Get()->*count = UnsignedEntry(text, TvtQueryPropsPgModel::kMaxRows);
}

}  // namespace

TvtQueryPropsPgModel::TvtQueryPropsPgModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject), select_(context ? UnionPartSelect(modelObject) : nullptr) {
    // Past this line the model object is known to be a union part, which the unchecked cast to
    // TvtUnionSubQuery below relies on.
    if (!select_) return;
    selectExtender_ = dynamic_cast<TPgSQLSubQuerySelectExpressionExtender*>(select_->GetExtender());
    const TvtSubQuery* subQuery = static_cast<TvtUnionSubQuery*>(modelObject)->GetSubQuery();
    if (TSQLSubSelectStatement* statement = subQuery ? subQuery->GetSubSelectStatement() : nullptr)
        statementExtender_ = dynamic_cast<TPgSQLSubSelectStatementExtender*>(statement->GetExtender());
}

TvtQueryPropsPgValues TvtQueryPropsPgModel::Load() const {
    TvtQueryPropsPgValues v;
    const TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    // A context without a syntax provider counts as one that allows INTO.
    v.IntoShown = !(provider && provider->GetDenyIntoClause());
    if (select_) {
        v.SelectMode = LoadSelectMode(*select_);
        // Load reports one of three modes; a mode another dialect may have put in the tree comes
        // out as Default.
        if (v.SelectMode != TvtSelectMode::Distinct && v.SelectMode != TvtSelectMode::All)
            v.SelectMode = TvtSelectMode::Default;
    }
    if (statementExtender_) {
        if (const TSQLLimit* limit = statementExtender_->Limit.Get()) {
            v.Limit = true;
            v.LimitText = std::to_string(limit->Count);
        }
        if (const TSQLOffset* offset = statementExtender_->Offset.Get()) {
            v.Offset = true;
            v.OffsetText = std::to_string(offset->Offset);
        }
    }
    if (v.IntoShown && selectExtender_ && selectExtender_->Into) {
        const TPgSQLSelectIntoClause& into = *selectExtender_->Into;
        v.Into = true;
        v.Temporary = into.Temporary;
        // context_ needs no test here: selectExtender_ is set only when select_ was found, and
        // select_ is looked up only with a context.
        if (into.TableName) v.TableName = BuildNodeSQL(*into.TableName, context_->SQLBuilderDefault());
    }
    return v;
}

std::unique_ptr<TSQLQualifiedName> TvtQueryPropsPgModel::TableName(const std::string& text) const {
    std::unique_ptr<TSQLQualifiedName> name = context_->StrToQualifiedName(text);
    // The second try is made only for a text with a double quote in it: a"b is no name as written,
    // so it is read again as "a""b", one identifier holding the quote.
    if (!name && text.find('"') != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        name = context_->StrToQualifiedName(quoted + "\"");
    }
    // The object-name reading takes empty parts (".t", "a..t"); INTO's does not, nor does the server.
    for (int i = 0; name && i < name->GetCount(); ++i)
        if (const auto* part = dynamic_cast<const TastToken*>(name->GetToken(i)); !part || part->GetText().empty())
            name.reset();
    if (!name) throw Exception("INTO TABLE: " + vtQBLocalizedString("vtQBBadObjectName", "Invalid object name"));
    // A part the server reserves (user) names the table only in quotes, as
    // the server folds it.
    for (int i = 0; i < name->GetCount(); ++i) {
        auto* part = dynamic_cast<TastTokenIdentifier*>(name->GetToken(i));
        if (!part || part->GetCaseSensitive() || !context_->GetSyntaxProvider()->IsServerKeyword(part->GetText()))
            continue;
        // Typed as User, the part becomes the quoted name "user". Quotes around the capital U
        // would name another table, since PostgreSQL folds unquoted names to lower case.
        part->SetCaseSensitive(true);
        part->SetText(Utf8LowerCase(part->GetText()));
    }
    return name;
}

void TvtQueryPropsPgModel::Validate(const TvtQueryPropsPgValues& values) const {
    RefuseDistinctSort(modelObject_, values.SelectMode);
    const bool into = values.IntoShown && values.Into;
    // Only options that are switched on are refused, so a part without extenders still passes with
    // them all off and its select mode can be applied.
    if ((!statementExtender_ && (values.Limit || values.Offset)) || (!selectExtender_ && into))
        throw Exception("This query was not read by the PostgreSQL dialect: it holds no LIMIT, OFFSET or INTO.");
    if (values.Limit) UnsignedEntry(values.LimitText, kMaxRows);
    if (values.Offset) UnsignedEntry(values.OffsetText, kMaxRows);
    // The name built here is thrown away; the call is made for the exception it raises on a bad
    // name.
    if (into) TableName(values.TableName);
}

void TvtQueryPropsPgModel::Apply(const TvtQueryPropsPgValues& values) {
    Validate(values);
    if (statementExtender_) {
        ApplyCount(context_, statementExtender_->Limit, &TSQLLimit::Count, values.Limit, values.LimitText);
        ApplyCount(context_, statementExtender_->Offset, &TSQLOffset::Offset, values.Offset, values.OffsetText);
    }
    if (select_) ApplySelectMode(*context_, *select_, values.SelectMode);
    if (!selectExtender_) return;
    if (values.IntoShown && values.Into) {
        auto into = TastNodeBase::New<TPgSQLSelectIntoClause>(context_);
        into->Temporary = values.Temporary;
        // The clause is filled before it is attached, so an exception from TableName would leave
        // the old INTO where it was.
        into->TableName.Set(TableName(values.TableName));
        selectExtender_->Into.Set(std::move(into));
    } else {
        selectExtender_->Into.Set(nullptr);
    }
}
