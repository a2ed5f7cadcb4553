/*
 * Writes the PostgreSQL-only parts of a query tree back as SQL text. The node classes register
 * their child nodes in their constructors and write keywords, symbols and children to the builder
 * in the order the syntax needs. The two extenders instead take over the writing of the generic
 * node they are given: they call its clause writers one after another and put their own children,
 * INTO or LIMIT and OFFSET, between or after them. Plain values such as a flag or a number are not
 * registered, so Assign copies them by hand.
 */
#include "querybuilder/dialects/postgresql/vtPGSQLNodes.h"

#include <string>

#include "querybuilder/core/vtSQLBuilder.h"

namespace {

// An optional child that is not set writes nothing, so callers need no test of their own.
void WriteChild(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (node) node->WriteSQL(b, f);
}

}  // namespace

TW_AST_CLASS_IMPL(TPgSQLSelectIntoClause, TastNode)

TPgSQLSelectIntoClause::TPgSQLSelectIntoClause(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(TableName, StaticClass());
}

void TPgSQLSelectIntoClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    // A source of another class has no such flag, and the current value then stays.
    if (const auto* s = dynamic_cast<const TPgSQLSelectIntoClause*>(&source)) Temporary = s->Temporary;
}

void TPgSQLSelectIntoClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Into");
    b.PushIndent(f.GetIndentInPart());
    // The indent pushed above covers all that follows the first keyword and must be popped again
    // at the end, or the rest of the query would shift. With Temporary set and a table t the words
    // are INTO TEMPORARY TABLE t.
    b.NewLineOrSpace(f.GetNewLineAfterPartKeywords(), 1);
    if (Temporary) {
        b.WriteKeyword("Temporary");
        b.RequestSpace(3);
    }
    b.WriteKeyword("Table");
    b.RequestSpace(3);
    WriteChild(TableName.Get(), b, f);
    b.PopIndent();
}

TW_AST_CLASS_IMPL(TPGSQLOperator, TSQLOperator)

TPGSQLOperator::TPGSQLOperator(TastNew key, TvtBaseSQLContext* context) : TSQLOperator(key, context) {
    RegisterField(Schema, StaticClass());
}

void TPGSQLOperator::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A postfix operator follows its operand at once: the word must not run
    // into a name (a Operator(===), not aOperator(===)).
    b.RequestSpace(3);
    b.WriteKeyword("Operator");
    b.WriteSymbol("(");
    // The dot belongs to the schema: pg_catalog with the operator + gives OPERATOR(pg_catalog.+),
    // no schema gives OPERATOR(+).
    if (Schema) {
        Schema->WriteSQL(b, f);
        b.WriteSymbol(".");
    }
    TSQLOperator::WriteOwnSQL(b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TPGSQLPositionalParam, TSQLExpressionItem)

void TPGSQLPositionalParam::Assign(const TastNodeBase& source) {
    TSQLExpressionItem::Assign(source);
    if (const auto* s = dynamic_cast<const TPGSQLPositionalParam*>(&source)) Number = s->Number;
}

// "$ 1": written together, "$1" would read back as a name.
void TPGSQLPositionalParam::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    b.WriteSymbol("$");
    b.RequestSpace(2);
    b.WriteNumber(std::to_string(Number));
}

TW_AST_CLASS_IMPL(TPGSQLExpressionArraySelection, TSQLExpressionExpressionItem)

TPGSQLExpressionArraySelection::TPGSQLExpressionArraySelection(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionExpressionItem(key, context) {
    RegisterField(Subscript, StaticClass());
    RegisterField(UpperBound, StaticClass());
}

void TPGSQLExpressionArraySelection::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // The base writes the array expression first, so that the brackets land behind it.
    TSQLExpressionExpressionItem::WriteOwnSQL(b, f);
    b.WriteSymbol("[");
    WriteChild(Subscript.Get(), b, f);
    // The colon depends on the upper bound alone: subscript 2 gives a[2], with upper bound 5
    // a[2:5], and an upper bound without a subscript a[:5].
    if (UpperBound) {
        b.WriteSymbol(":");
        UpperBound->WriteSQL(b, f);
    }
    b.WriteSymbol("]");
}

TW_AST_CLASS_IMPL(TPgSQLSubQuerySelectExpressionExtender, TastExtender)

TPgSQLSubQuerySelectExpressionExtender::TPgSQLSubQuerySelectExpressionExtender(TastNew key,
                                                                               TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Into, StaticClass());
}

void TPgSQLSubQuerySelectExpressionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                         TSQLBuilderSelectFormat& f) const {
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(&node);
    // Only a SELECT has the clause writers used below; another node is left to the base extender.
    if (!select) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    select->WriteSelectClause(b, f);
    if (Into) {
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        Into->WriteSQL(b, f);
    }
    // These calls replace the SELECT's own writing, so a clause dropped here would vanish from the
    // SQL, and their order is the one the grammar demands.
    select->WriteFromClause(b, f);
    select->WriteWhereClause(b, f);
    select->WriteGroupByClause(b, f);
    select->WriteHavingClause(b, f);
    select->WriteOrderByClause(b, f);
}

TW_AST_CLASS_IMPL(TPgSQLSubSelectStatementExtender, TastExtender)

TPgSQLSubSelectStatementExtender::TPgSQLSubSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Limit, StaticClass());
    RegisterField(Offset, StaticClass());
}

void TPgSQLSubSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                   TSQLBuilderSelectFormat& f) const {
    const auto* statement = dynamic_cast<const TSQLSubSelectStatement*>(&node);
    if (!statement) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    // The statement's parts at its own indentation, LIMIT and OFFSET among them.
    b.PushIndent(f.GetIndentGlobal());
    statement->WriteWithClause(b, f);
    statement->WriteUnionChain(b, f);
    // Written after the whole union chain, because there ORDER BY, LIMIT and OFFSET apply to the
    // combined rows and not to the last SELECT.
    statement->WriteOrderByClause(b, f);
    WriteChild(Limit.Get(), b, f);
    WriteChild(Offset.Get(), b, f);
    b.PopIndent();
}
