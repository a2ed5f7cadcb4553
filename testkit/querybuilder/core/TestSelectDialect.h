#pragma once
// A generic SELECT grammar over the test dialect's quoting that builds the
// core's real nodes, so that the binding pass and the query model read text
// before any server dialect is complete. It covers a plain SQL-92 SELECT:
//
//   [WITH name [(cols)] AS (statement), ...]
//   query { UNION|EXCEPT|INTERSECT [ALL] query }   query: SELECT ... | ( chain )
//   [ORDER BY expr [ASC|DESC], ...]
//   SELECT [DISTINCT|ALL] *, t.*, expr [[AS] alias]
//   FROM source [[INNER|LEFT|RIGHT|FULL [OUTER]] JOIN source ON cond | CROSS JOIN source], ...
//        source: name [[AS] alias] | (statement) [AS] alias | (joined sources)
//   WHERE / GROUP BY / HAVING
//   expressions: + - * / % ||, unary -, numbers, 'strings', NULL, TRUE, FALSE,
//   :name parameters, columns, calls (aggregates with DISTINCT or UNIQUE, COUNT(*)),
//   CASE, CAST(x AS type), (sub-query), EXISTS (sub-query)
//   conditions: AND, OR, NOT, comparisons, IS [NOT] NULL, [NOT] LIKE [ESCAPE],
//   [NOT] BETWEEN, [NOT] IN (list | sub-query)
//
// With the condition entry's FullExpressions off, a predicate may lack its
// left operand ("> 5", "Like 'a%'", "Is Null", "In (1, 2)"): a criteria cell.
// The ORDER BY of a lone SELECT is read as that SELECT's (it sees the
// SELECT's sources); after a set operation it belongs to the statement.

#include <memory>
#include <string>

#include "querybuilder/core/TestDialect.h"

enum TestSelectKind {
    tsEOF = 0,
    tsIdent,
    tsQuoted,
    tsBracket,
    tsNumber,
    tsString,
    tsParam,
    tsDot,
    tsComma,
    tsLParen,
    tsRParen,
    tsStar,
    tsPlus,
    tsMinus,
    tsSlash,
    tsPercent,
    tsConcat,
    tsEq,
    tsNe,
    tsLt,
    tsLe,
    tsGt,
    tsGe,
    tsSelect,
    tsDistinct,
    tsAll,
    tsFrom,
    tsWhere,
    tsAs,
    tsAnd,
    tsOr,
    tsNot,
    tsNull,
    tsIs,
    tsOrder,
    tsBy,
    tsAsc,
    tsDesc,
    tsGroup,
    tsHaving,
    tsJoin,
    tsInner,
    tsLeft,
    tsRight,
    tsFull,
    tsOuter,
    tsCross,
    tsOn,
    tsUnion,
    tsExcept,
    tsIntersect,
    tsCase,
    tsWhen,
    tsThen,
    tsElse,
    tsEnd,
    tsIn,
    tsLike,
    tsBetween,
    tsExists,
    tsWith,
    tsTrue,
    tsFalse,
    tsCast,
    tsEscape,
    tsUnique,
    tsNoSymbol
};

class TestSelectScanner : public TvtBaseScanner {
protected:
    void InitStartTable() override;
};

class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLFromGroup;
class TSQLFromSource;

class TestSelectParser : public TvtBaseParser {
public:
    TestSelectParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) : TvtBaseParser(scanner, context) {
        SetBrackets({tsLParen}, {tsRParen});
    }
    using L = TvtWayPointsList;
    using Node = std::unique_ptr<TastNode>;

    void RecognizeSelectStatement(L& l) override;
    Node BuildSelectStatement() override;
    void RecognizeQualifiedName(L& l) override;
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName() override;
    void RecognizeExpression(L& l) override { RExpr(l); }
    Node BuildExpression() override { return BExpr(); }
    void RecognizeSelectItem(L& l) override { RSelectItem(l); }
    Node BuildSelectItem() override;
    void RecognizeCondition(L& l) override { RCond(l); }
    Node BuildCondition() override { return BCond(); }
    void RecognizeFromSource(L& l) override { RPrimarySource(l); }
    Node BuildFromSource() override;
    void RecognizeIdentifier(L& l) override;
    std::unique_ptr<TastTokenIdentifier> BuildIdentifier() override;

private:
    void RStatement(L& l);
    void BStatementInto(TSQLSubSelectStatement& st);
    std::unique_ptr<TSQLSubSelectStatement> BSubStatement();
    void RChain(L& l);
    void BChainInto(TSQLSubQueryExpressions& chain);
    void RQueryTerm(L& l);
    std::unique_ptr<TastNode> BQueryTerm();
    void RSelectCore(L& l);
    Node BSelectCore();
    void RSelectItem(L& l);
    void RAlias(L& l);
    std::unique_ptr<TastTokenIdentifier> BAlias(bool& asWritten);
    void ROrderBy(L& l);
    Node BOrderBy();
    void RTableRef(L& l);
    void BTableRefInto(TSQLFromGroup& group);
    void RPrimarySource(L& l);
    std::unique_ptr<TSQLFromSource> BPrimarySource();
    void RJoin(L& l);
    void RExprList(L& l);
    Node BExprList();

    void RCond(L& l);
    Node BCond();
    void RAnd(L& l);
    Node BAnd();
    void RNot(L& l);
    Node BNot();
    void RPredicate(L& l);
    Node BPredicate();
    void RTail(L& l);
    Node BTail(Node left);
    void RExpr(L& l);
    Node BExpr();
    void RTerm(L& l);
    Node BTerm();
    void RUnary(L& l);
    Node BUnary();
    void RPrimary(L& l);
    Node BPrimary();
};

class TestSelectSyntaxProvider : public TestSyntaxProvider {
public:
    const char* GetClassName() const override { return "TestSelectSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    std::string GetDescription() const override { return "Test SELECT dialect"; }
};
