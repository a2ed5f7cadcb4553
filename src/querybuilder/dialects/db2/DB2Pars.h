#pragma once
// The DB2 grammar: SELECT statements with WITH, set operators (UNION,
// EXCEPT, INTERSECT [ALL]), ORDER BY, FETCH FIRST inside a SELECT, the
// statement tail (FOR UPDATE OF / FOR READ ONLY / FOR FETCH ONLY, OPTIMIZE
// FOR, WITH an isolation level and its lock clause); select items of four
// forms, names of up to four (objects) and five (columns) parts, joins
// nested with or without brackets, derived tables with LATERAL or TABLE and
// the federated RETURN clause, VALUES as a source, TABLE functions, ONLY ( )
// and OUTER ( ), TABLESAMPLE; conditions, '||' and CONCAT, labeled
// durations (3 DAYS), special registers (CURRENT DATE, USER, ...), function
// calls with OVER, CASE, CAST and SUBSTRING ( ... FROM ... FOR ... ), and the
// data types. Each rule is a recogniser (R...) and the tree builder (B...)
// that replays its decisions; the rules DB2 shares with the other standard
// dialects are TvtStandardParser's.
//
// Only 53 keywords are reserved: every other one (484) may stand as a name.
// Readings that keep a keyword as a name where another reading of the same
// tokens always wins are never followed (a NULL or USER that is a column, a
// CURRENT DATE that is a column with an alias, a type word alone read as a
// standard type, a row of one value in brackets, CAST ( and SUBSTRING ( as
// plain calls); each would double the readings at every occurrence. So
// every accepted text reads as the full grammar reads it, in time linear in
// its length.
//
// Where this grammar reads otherwise than DB2's own description:
//   - SELECT DISTINCT a and SELECT ALL a read DISTINCT or ALL as the select
//     mode; a column of one of those names needs quotes there;
//   - DISTINCT and ALL before the arguments of any call are kept (the core's
//     call builder), and empty brackets of an aggregate stay empty.

#include <memory>

#include "querybuilder/core/vtStandardGrammar.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TastNode;
class TastNodeWithList;
class TastAliasExpressionsList;
class TSQLDatabaseObject;
class TSQLFromSource;
class TSQLSubQueryExpression;
class TSQLOrderByClause;
class TSQLWithClause;

namespace db2 {

// The lookahead sets of the grammar, built once from its productions.
struct GrammarSets {
    TvtKindSet NonReserved;        // the keywords that may stand as names (484)
    TvtKindSet IdentifierStart;    // identifiers, quoted ones and the non-reserved keywords
    TvtKindSet Duration;           // the labeled-duration words (14)
    TvtKindSet DateTimeFunction;   // the reserved words that name functions (8)
    TvtKindSet ConstantWord;       // one-word constants: NULL, USER, CURRENT_DATE, ... (12)
    TvtKindSet OneWordRegister;    // the registers named by one word after CURRENT
    TvtKindSet ConstantStart;
    TvtKindSet PrimaryStart;
    TvtKindSet ValueStart;         // the Expression start set
    TvtKindSet FunctionStart;      // an identifier start or a date-time function word
    TvtKindSet SelectItemStart;    // a value start or '*'
    TvtKindSet StandardTypeStart;  // the words a standard type starts with (14)
    TvtKindSet TableSourceStart;
    TvtKindSet NoModeWord;         // every kind but ALL and DISTINCT
    GrammarSets();
};
const GrammarSets& Sets();
// The kinds of the productions shared with the other standard dialects.
const TvtStandardKinds& Kinds();

}  // namespace db2

class DB2Parser : public TvtStandardParser {
public:
    DB2Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);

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

protected:
    void RValue(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BValue() override;
    void RQuerySpecification(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() override;
    void ROrderByClause(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLOrderByClause> BOrderByClause() override;
    void RTableSource(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLFromSource> BTableSource() override;

private:
    // statement
    void RSelectStatement(TvtWayPointsList& l);
    void RStatementTail(TvtWayPointsList& l);
    void RWithClause(TvtWayPointsList& l);
    void RCommonTableExpression(TvtWayPointsList& l);
    void RColumnNameList(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RFetchFirst(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectStatement();
    void BStatementTail(TastNode& statement);
    std::unique_ptr<TSQLWithClause> BWithClause();
    std::unique_ptr<TastAliasExpressionsList> BColumnNameList();
    std::unique_ptr<TastNode> BFetchFirst();
    // select list and names
    void RSelectList(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RNameParts(TvtWayPointsList& l, int parts);
    void RObjectName(TvtWayPointsList& l);
    void RColumnName(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectList();
    std::unique_ptr<TastNode> BSelectItem();
    void BNamePartsInto(TSQLQualifiedName& name, int parts);
    std::unique_ptr<TSQLDatabaseObject> BObjectName();
    std::unique_ptr<TSQLObjectColumn> BColumnName();
    std::unique_ptr<TSQLQualifiedName> BQualifiedName();
    // FROM sources
    void RDerivedTable(TvtWayPointsList& l);
    void RCorrelation(TvtWayPointsList& l);
    void RFederatedClause(TvtWayPointsList& l);
    void RTableSample(TvtWayPointsList& l);
    void RValuesClause(TvtWayPointsList& l);
    std::unique_ptr<TSQLFromSource> BDerivedTable();
    std::unique_ptr<TastAliasExpressionsList> BCorrelation(TSQLFromSource& source);
    std::unique_ptr<TastNodeWithList> BFederatedClause();
    std::unique_ptr<TastNodeWithList> BTableSample();
    std::unique_ptr<TastNodeWithList> BValuesClause();
    // values
    void RMultiplicative(TvtWayPointsList& l);
    void RPrefix(TvtWayPointsList& l);
    void RLabeledDuration(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RConstant(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BPrefix();
    std::unique_ptr<TastNode> BLabeledDuration();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BConstant();
    // calls and data types
    void RFunctionCall(TvtWayPointsList& l);
    void RCallTail(TvtWayPointsList& l, int special);
    void RArguments(TvtWayPointsList& l);
    void ROver(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    void RInterval(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BCallTail(std::unique_ptr<TSQLQualifiedName> name, int special);
    std::unique_ptr<TSQLExpressionsList> BArguments();
    std::unique_ptr<TastNode> BOver(std::unique_ptr<TastNode> call);
    std::unique_ptr<TSQLType> BDataType();
    void BIntervalInto(TastNodeWithList& tokens);
};
