#pragma once
// A tiny SQL dialect that exercises the query-builder base before any real
// dialect exists, and shows how a dialect is written on it: identifiers with
// "x" and [x] quoting, dotted names, numbers, strings, simple expressions and
// conditions, and a SELECT skeleton. Its trees are built from the generic
// nodes and tokens plus three small clause classes of its own.

#include <memory>
#include <string>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

enum TestTokenKind {
    tkEOF = 0,
    tkIdent,
    tkQuoted,
    tkBracket,
    tkNumber,
    tkString,
    tkDot,
    tkComma,
    tkLParen,
    tkRParen,
    tkStar,
    tkPlus,
    tkMinus,
    tkSlash,
    tkEq,
    tkNe,
    tkLt,
    tkLe,
    tkGt,
    tkGe,
    tkSelect,
    tkDistinct,
    tkFrom,
    tkWhere,
    tkAs,
    tkAnd,
    tkOr,
    tkNot,
    tkNull,
    tkIs,
    tkOrder,
    tkBy,
    tkAsc,
    tkDesc,
    tkNoSymbol
};

class TestScanner : public TvtBaseScanner {
protected:
    void InitStartTable() override;
};

class TestParser : public TvtBaseParser {
public:
    TestParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) : TvtBaseParser(scanner, context) {
        SetBrackets({tkLParen}, {tkRParen});
    }

    void RecognizeSelectStatement(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectStatement() override;
    void RecognizeQualifiedName(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName() override;
    void RecognizeExpression(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildExpression() override;
    void RecognizeSelectItem(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectItem() override;
    void RecognizeCondition(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildCondition() override;
    void RecognizeFromSource(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildFromSource() override;
    void RecognizeIdentifier(TvtWayPointsList& l) override;
    std::unique_ptr<TastTokenIdentifier> BuildIdentifier() override;

private:
    void RecTerm(TvtWayPointsList& l);
    void RecFactor(TvtWayPointsList& l);
    void RecAnd(TvtWayPointsList& l);
    void RecNot(TvtWayPointsList& l);
    void RecPredicate(TvtWayPointsList& l);
    void RecComparison(TvtWayPointsList& l);
    void RecAlias(TvtWayPointsList& l);
    void RecOrderItem(TvtWayPointsList& l);
    void BuildExpressionInto(TastNodeWithList& to);
    void BuildTermInto(TastNodeWithList& to);
    void BuildFactorInto(TastNodeWithList& to);
    void BuildConditionInto(TastNodeWithList& to);
    void BuildAndInto(TastNodeWithList& to);
    void BuildNotInto(TastNodeWithList& to);
    void BuildPredicateInto(TastNodeWithList& to);
    void BuildComparisonInto(TastNodeWithList& to);
    void BuildAliasInto(TastNodeWithList& to);
};

// Writes its items after a clause break: a new line when the format puts
// main parts on new lines, else a kind-0 separator.
class TTestClause : public TastNodeWithList {
    TW_AST_CLASS(TTestClause)
public:
    using TastNodeWithList::TastNodeWithList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A SELECT statement: its items are clauses.
class TTestSelect : public TastNodeWithList {
    TW_AST_CLASS(TTestSelect)
public:
    using TastNodeWithList::TastNodeWithList;
};

// An expression, condition, select item or FROM source kept as a token list.
class TTestExpression : public TastNodeWithList {
    TW_AST_CLASS(TTestExpression)
public:
    using TastNodeWithList::TastNodeWithList;
};

class TestSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    const char* GetClassName() const override { return "TestSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    std::string GetOpeningQuote() const override { return brackets_ ? "[" : "\""; }
    std::string GetClosingQuote() const override { return brackets_ ? "]" : "\""; }
    // Quote with [ ] instead of " ".
    void SetBracketQuotes(bool value);
    std::string GetDescription() const override { return "Test dialect"; }

private:
    bool brackets_ = false;
};
