#pragma once
// The Firebird parser: the grammar InterBase and Firebird share (IBGrammar.h)
// over Firebird's token kinds, with its version gates (CASE from 15, derived
// tables from 20, SIMILAR TO from 25; the provider sets VersionNumber),
// Firebird's own FOR UPDATE, CONTAINING and STARTING nodes, and its PLAN
// clause, kept as word lists:
//
//   PLAN PlanExpression
//   PlanExpression = '(' PlanItemList ')' | PlanSort | PlanJoin | PlanMerge | '(' PlanExpression ')'
//   PlanItemList   = PlanItem { ',' PlanItem }
//   PlanItem       = name ( NATURAL | IndexList | ORDER name [ IndexList ] )
//   IndexList      = INDEX '(' name { ',' name } ')'
//   PlanSort       = SORT '(' PlanSortBody ')'      PlanSortBody = PlanItemList | '(' PlanSortBody ')'
//   PlanJoin       = JOIN '(' PlanJoinBody ')'      PlanJoinBody = PlanItemList | '(' PlanMergeBody ')'
//   PlanMerge      = [ SORT ] MERGE '(' PlanMergeBody ')'
//   PlanMergeBody  = PlanSort ',' PlanSort | '(' PlanMergeBody ')'
//
// The items of a list are separated by commas, as the server requires.

#include "querybuilder/dialects/interbase/IBGrammar.h"

namespace firebird {

const interbase::TGrammarKinds& Kinds();
const interbase::TGrammarSets& Sets();

}  // namespace firebird

class FBParser : public TIBFamilyParser {
public:
    FBParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);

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
    void RPlanItemList(TvtWayPointsList& l);
    void RPlanItem(TvtWayPointsList& l);
    void RIndexList(TvtWayPointsList& l);
    void RPlanSort(TvtWayPointsList& l);
    void RPlanSortBody(TvtWayPointsList& l);
    void RPlanJoin(TvtWayPointsList& l);
    void RPlanMerge(TvtWayPointsList& l);
    void RPlanMergeBody(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPlanExpression();
    std::unique_ptr<TastNode> BPlanItemList();
    std::unique_ptr<TastNode> BPlanItem();
    std::unique_ptr<TastNode> BIndexList();
    std::unique_ptr<TastNode> BPlanSort();
    std::unique_ptr<TastNode> BPlanSortBody();
    std::unique_ptr<TastNode> BPlanJoin();
    std::unique_ptr<TastNode> BPlanMerge();
    std::unique_ptr<TastNode> BPlanMergeBody();
};
