#pragma once
// The InterBase parser: the grammar InterBase and Firebird share (IBGrammar.h)
// over InterBase's token kinds, with InterBase's PLAN clause
//
//   PLAN [ JOIN | MERGE | SORT [ MERGE ] ] '(' ( PlanItem | PlanExpression ) { ',' ... } ')'
//   PlanItem = name ( NATURAL | INDEX '(' name { ',' name } ')' | ORDER name )
//
// built as TIBSQLPlanExpression and TIBSQLPlanItem nodes, and InterBase's own
// FOR UPDATE, CONTAINING and STARTING nodes. It has no version gates.

#include "querybuilder/dialects/interbase/IBGrammar.h"

namespace interbase {

const TGrammarKinds& Kinds();
const TGrammarSets& Sets();

}  // namespace interbase

class IBParser : public TIBFamilyParser {
public:
    IBParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);

protected:
    void RPlan(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BPlan() override;
    void SetSelectParts(TSQLSubQuerySelectExpression& select, std::unique_ptr<TastNode> transaction,
                        std::unique_ptr<TSQLSubQueryFirstSkipClause> firstSkip,
                        std::unique_ptr<TastNode> plan) override;
    std::unique_ptr<TastNodeWithList> NewForUpdateClause() override;
    void SetForUpdate(TSQLSelectStatement& statement, std::unique_ptr<TastNodeWithList> clause) override;
    std::unique_ptr<TastNode> NewContaining(std::unique_ptr<TastNode> value, bool isNot,
                                            std::unique_ptr<TastNode> pattern) override;
    std::unique_ptr<TastNode> NewStarting(std::unique_ptr<TastNode> value, bool isNot, bool with,
                                          std::unique_ptr<TastNode> prefix) override;

private:
    void RPlanExpression(TvtWayPointsList& l);
    void RPlanEntry(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPlanExpression();
    std::unique_ptr<TastNode> BPlanEntry();
};
