// The Oracle nodes and extenders: the fields the tree builder fills, what
// each node writes where the text alone does not show it (absent parts,
// kinds set in code, the formatted builder's lines), copies that keep every
// field, and the query model, which keeps the Oracle clauses of a SELECT it
// loads and copies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/oracle/vtOracleNodes.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

// Parses Oracle SELECTs in a context bound to the Oracle dialect, then reads the fields of the
// resulting nodes or writes the nodes back as text. Clauses that only Oracle has sit on extenders:
// FOR UPDATE on the statement's, CONNECT BY and MODEL on the sub-query's, PARTITION and SAMPLE on
// those of the FROM items. The tests reach them through Extender and FirstSelect and compare texts
// through Fast, the formatted builder or the query model. The context is given the dialect's
// address, so the dialect is declared first and outlives it.
struct Oracle {
    TvtOracleSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    Oracle() { Context.SetSyntaxProvider(&Dialect); }

    // The release hands the tree over to the typed pointer. The tests dereference the result at
    // once, so the SQL passed in has to parse to a TSQLSelectStatement; another kind of node gives
    // null.
    std::unique_ptr<TSQLSelectStatement> Parse(const std::string& sql) {
        std::unique_ptr<TastNode> tree = Context.ParseSelectStatement(sql);
        return std::unique_ptr<TSQLSelectStatement>(dynamic_cast<TSQLSelectStatement*>(tree.release()));
    }
    // A new builder for each call keeps one node's text from running into the next. The result is
    // the one-line form, which the tests compare letter for letter.
    std::string Fast(const TastNode& node) {
        TSQLBuilderFast b;
        return BuildNodeSQL(node, b);
    }
};

// A dynamic_cast of null is null, so a node without an extender and one with an extender of
// another type both end in the throw. The test then fails with a message instead of going through
// a null reference. The result refers into the tree, so the tree has to stay alive while it is
// used.
template <class T>
T& Extender(const TastNode& node) {
    auto* ext = dynamic_cast<T*>(node.GetExtender());
    if (!ext) throw std::runtime_error("no extender");
    return *ext;
}

// The clauses of a single SELECT, such as FROM, CONNECT BY and MODEL, are looked up from here,
// while FOR UPDATE is looked up on the statement itself. The pointer is not checked, so the
// statement must have a first select.
const TSQLSubQuerySelectExpression& FirstSelect(const TSQLSelectStatement& st) {
    return *st.FirstSelect();
}

TEST(ORACLENodes, ForUpdateHoldsItsColumnsAndWait) {
    Oracle o;
    auto st = o.Parse("SELECT a FROM t FOR UPDATE OF t.a, b NOWAIT");
    const ToraSQLForUpdateClause& nowait = *Extender<ToraSQLSelectStatementExtender>(*st).ForUpdatePart;
    ASSERT_EQ(nowait.GetCount(), 2);
    const auto& first = dynamic_cast<const TSQLObjectColumn&>(*nowait.GetItem(0));
    // A qualified column is one item of the clause with a part for each name: "t.a" counts 2 here,
    // while the clause counts t.a and b as its own 2 items.
    EXPECT_EQ(first.GetCount(), 2);
    EXPECT_EQ(first.GetPartsText(), "t.a");
    EXPECT_EQ(nowait.WaitMode, ToraSQLForUpdateClause::wmNoWait);

    // Assigning to st destroys the first tree, so nowait and first must not be used from here on.
    // The wait of 2147483647 is the largest value of a signed 32-bit integer and has to arrive
    // unchanged.
    st = o.Parse("SELECT a FROM t FOR UPDATE WAIT 2147483647");
    const ToraSQLForUpdateClause& wait = *Extender<ToraSQLSelectStatementExtender>(*st).ForUpdatePart;
    EXPECT_EQ(wait.WaitMode, ToraSQLForUpdateClause::wmWait);
    EXPECT_EQ(wait.WaitSeconds, 2147483647);
}

TEST(ORACLENodes, SourcePartsAndHierarchicalClause) {
    Oracle o;
    // The two sources carry different parts, so a clause attached to the wrong one shows. CONNECT
    // BY stands before START WITH here, and each must still land in its own field.
    auto st = o.Parse("SELECT a FROM t PARTITION (p) SAMPLE BLOCK (10.5) SEED (7), u SUBPARTITION (sp) "
                      "CONNECT BY PRIOR id = parent START WITH id = 1");
    const TSQLFromClause& from = *FirstSelect(*st).From;
    const auto& t = Extender<ToraSQLFromObjectExtender>(*from.GetItem(0));
    EXPECT_EQ(t.PartitionPart->PartitionKind, ToraSQLPartitionClause::pkPartition);
    EXPECT_TRUE(t.SamplePart->Block);
    // Percent and seed are compared as strings: the node keeps the digits as they were written, so
    // 10.5 goes through no rounding.
    EXPECT_EQ(t.SamplePart->Percent, "10.5");
    EXPECT_EQ(t.SamplePart->Seed, "7");
    const auto& u = Extender<ToraSQLFromObjectExtender>(*from.GetItem(1));
    EXPECT_EQ(u.PartitionPart->PartitionKind, ToraSQLPartitionClause::pkSubPartition);
    // A clause that is absent leaves its pointer empty, so code that reads SamplePart has to test
    // it first.
    EXPECT_FALSE(u.SamplePart);

    const ToraSQLHierarchicalQueryClause& h = *Extender<ToraSQLSubQueryExtender>(FirstSelect(*st)).HierarchicalPart;
    EXPECT_EQ(o.Fast(*h.StartWith), "id = 1");
    // The keyword comes back in the builder's own case, PRIOR as "Prior", while the names id and
    // parent stay as typed.
    EXPECT_EQ(o.Fast(*h.ConnectBy), "Prior id = parent");
    EXPECT_FALSE(h.NoCycle);
}

TEST(ORACLENodes, ModelClauseParts) {
    Oracle o;
    auto st = o.Parse(
        "SELECT c FROM s MODEL IGNORE NAV RETURN UPDATED ROWS REFERENCE r ON (SELECT 1 a, 2 b FROM dual) "
        "DIMENSION BY (a) MEASURES (b) UNIQUE DIMENSION MAIN m PARTITION BY c x DIMENSION BY (p) MEASURES (v) "
        "RULES UPSERT ALL SEQUENTAL ORDER ITERATE (3) UNTIL (p > 5) (UPDATE v[1] ORDER BY p = 2, UPSERT v[2] = 3)");
    const ToraSQLModelClause& model = *Extender<ToraSQLSubQueryExtender>(FirstSelect(*st)).ModelPart;
    // Cell options belong to the level at which they stand. IGNORE NAV comes right after MODEL and
    // goes to the whole clause; UNIQUE DIMENSION follows the measures of r and goes to that
    // reference alone.
    EXPECT_EQ(model.CellOptions->NavMode, ToraSQLModelCellReferenceOptions::nmIgnoreNav);
    EXPECT_EQ(model.ReturnRows->ReturnKind, ToraSQLModelReturnRowsClause::rrUpdated);
    // The items of the clause are its reference models only. The main model m is held apart in
    // MainModel, so the count is 1 although the text names two models.
    ASSERT_EQ(model.GetCount(), 1);
    const auto& reference = dynamic_cast<const ToraSQLModelReference&>(*model.GetItem(0));
    EXPECT_EQ(reference.ModelName->GetText(), "r");
    EXPECT_EQ(reference.CellOptions->UniqueMode, ToraSQLModelCellReferenceOptions::umDimension);
    const ToraSQLModelMain& main = *model.MainModel;
    EXPECT_EQ(main.ModelName->GetText(), "m");
    // In "PARTITION BY c x" the column is c and x its alias, given without AS.
    EXPECT_EQ(main.ColumnClauses->PartitionAlias->GetText(), "x");
    const ToraSQLModelRulesClause& rules = *main.Rules;
    // UPSERT ALL is the kind of the rules clause as a whole. Each rule also has a RuleKind,
    // checked below, which comes from the word before the rule: UPDATE for v[1], UPSERT for v[2].
    EXPECT_EQ(rules.RulesKind, rkUpsertAll);
    EXPECT_EQ(rules.OrderKind, ToraSQLModelRulesClause::okSequential);
    EXPECT_EQ(rules.IterateCount->GetText(), "3");
    ASSERT_EQ(rules.GetCount(), 2);
    EXPECT_EQ(dynamic_cast<const ToraSQLModelRuleItem&>(*rules.GetItem(0)).RuleKind, rkUpdate);
    EXPECT_EQ(dynamic_cast<const ToraSQLModelRuleItem&>(*rules.GetItem(1)).RuleKind, rkUpsert);
}

// Parts set in code, and absent ones, write what the text would say.
TEST(ORACLENodes, NodesWriteTheirKinds) {
    Oracle o;
    TvtBaseSQLContext* c = &o.Context;
    // Nodes made without any text show what the fields hold at first. A fresh FOR UPDATE writes no
    // wait part; once the mode is wmWait the seconds are written even when nobody set them, as
    // "Wait 0".
    auto forUpdate = TastNodeBase::New<ToraSQLForUpdateClause>(c);
    EXPECT_EQ(o.Fast(*forUpdate), "For Update");
    forUpdate->WaitMode = ToraSQLForUpdateClause::wmWait;
    EXPECT_EQ(o.Fast(*forUpdate), "For Update Wait 0");

    // The clause has no empty state: a fresh one already writes "With Read Only", so whoever
    // creates it for a check option has to set the kind.
    auto restriction = TastNodeBase::New<ToraSQLSubQueryRestrictionClause>(c);
    EXPECT_EQ(o.Fast(*restriction), "With Read Only");
    restriction->RestrictionKind = ToraSQLSubQueryRestrictionClause::rkCheckOption;
    EXPECT_EQ(o.Fast(*restriction), "With Check Option");

    // With neither mode set the node writes nothing at all. The unique mode is set before the nav
    // mode here, yet the text puts Nav first: the order is the node's, not that of the
    // assignments.
    auto options = TastNodeBase::New<ToraSQLModelCellReferenceOptions>(c);
    EXPECT_EQ(o.Fast(*options), "");
    options->UniqueMode = ToraSQLModelCellReferenceOptions::umSingleReference;
    EXPECT_EQ(o.Fast(*options), "Unique Single Reference");
    options->NavMode = ToraSQLModelCellReferenceOptions::nmKeepNav;
    EXPECT_EQ(o.Fast(*options), "Keep Nav Unique Single Reference");

    // StartWith is left unset, so the text begins straight at "Connect By", with NoCycle between
    // the keywords and the condition.
    auto hierarchical = TastNodeBase::New<ToraSQLHierarchicalQueryClause>(c);
    hierarchical->NoCycle = true;
    hierarchical->ConnectBy.Set(c->ParseConditionExpression("a = PRIOR b", true, 0));
    EXPECT_EQ(o.Fast(*hierarchical), "Connect By NoCycle a = Prior b");

    auto only = TastNodeBase::New<ToraSQLFromObjectOnly>(c);
    // The static_cast checks nothing at run time, so the text given to StrToQualifiedName must
    // yield a TSQLDatabaseObject. Ownership passes from the released pointer to the new unique_ptr
    // and on to the node.
    only->SetName(std::unique_ptr<TSQLDatabaseObject>(
        static_cast<TSQLDatabaseObject*>(c->StrToQualifiedName("s.v").release())));
    only->SetAliasText("v");
    EXPECT_EQ(o.Fast(*only), "Only(s.v) v");
}

// With MainPartsFromNewLine each clause starts a line: CONNECT BY after
// WHERE, GROUP BY, HAVING, then MODEL with its parts as the clause's body.
TEST(ORACLENodes, FormattedClausesStartLines) {
    Oracle o;
    auto st = o.Parse(
        "SELECT a, count(*) FROM t WHERE b = 1 CONNECT BY PRIOR a = b GROUP BY a HAVING count(*) > 0 "
        "MODEL DIMENSION BY (a) MEASURES (count(*) n) RULES (n[1] = 0) ORDER BY a FOR UPDATE WITH READ ONLY");
    // A plain TSQLBuilder with its settings untouched breaks the lines, where the TSQLBuilderFast
    // behind Fast keeps all on one.
    TSQLBuilder b;
    std::string text = BuildNodeSQL(*st, b);
    // Taking out each carriage return lets the expected text use plain \n, whichever line ending
    // the builder writes.
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r')) text.erase(at, 1);
    EXPECT_EQ(text,
              "Select a, count(*)\n"
              "From t\n"
              "Where b = 1\n"
              "Connect By Prior a = b\n"
              "Group By a\n"
              "Having count(*) > 0\n"
              "Model Dimension By (a) Measures (count(*) n) Rules (n[1] = 0)\n"
              "Order By a\n"
              "For Update\n"
              "With Read Only");
}

// A copy of a tree writes what the tree writes: every plain field of the
// Oracle nodes comes along with the children.
TEST(ORACLENodes, CopiesKeepEveryField) {
    Oracle o;
    // The text is spelled just as the fast builder writes it, down to case and spaces, so it
    // serves as both input and expected output. The whole model, its reference and its main model
    // carry different cell options, so a copy that mixed up the levels would show.
    const std::string sql =
        "Select c From s Partition(p) Sample Block (10.5) Seed (7) x, Only(v) SubPartition(q) "
        "Connect By NoCycle Prior a = b Model Keep Nav Unique Dimension Return Updated Rows "
        "Reference r On (Select 1 a, 2 b From dual) Dimension By (a) Measures (b) Ignore Nav "
        "Main m Dimension By (p) Measures (v) Unique Single Reference Rules Upsert All Sequential Order "
        "Iterate(3) Until(p > 5) (Update v[1] Order By p = 2) For Update Of c NoWait With Check Option";
    auto st = o.Parse(sql);
    // This has to hold before anything is copied; otherwise a difference further down could come
    // from the parser or the builder and not from the copy.
    ASSERT_EQ(o.Fast(*st), sql);
    // The clone is made for a second context that shares only the dialect, so it may not lean on
    // the context of the original.
    TvtBaseSQLContext other;
    other.SetSyntaxProvider(&o.Dialect);
    std::unique_ptr<TastNode> copy = st->Clone(&other);
    EXPECT_EQ(o.Fast(*copy), sql);
    // Assign is the other way to copy: it fills a node that already exists, here an empty one in
    // the same context.
    auto assigned = TastNodeBase::New<TSQLSelectStatement>(&o.Context);
    assigned->Assign(*st);
    EXPECT_EQ(o.Fast(*assigned), sql);
}

// The query model keeps the Oracle clauses with the SELECT it loads, and a
// union part copied from a MODEL SELECT writes the original's text.
TEST(ORACLENodes, QueryModelKeepsAndCopiesOracleClauses) {
    Oracle o;
    TvtQueryBuilderHost host(&o.Context);
    TvtQuery query(&host);
    const std::string select =
        "Select c From s Where c > 0 Connect By Prior c = d Model Reference r On (Select 1 a, 2 b From dual) "
        "Dimension By (a) Measures (b) Dimension By (c) Measures (d) Rules Sequential Order (d[1] = 2)";
    query.LoadFromSQL(select);
    EXPECT_EQ(query.GetSQLText(o.Context.SQLBuilderServer()), select);
    // The copy joins the query by itself, with Union as the operator, so the whole text becomes
    // the select, " Union " and the select again.
    TvtUnionSubQuery* copy = query.GetUnionSubQueries().at(0)->CopyToNewUnionSubQuery();
    ASSERT_TRUE(copy);
    EXPECT_EQ(query.GetSQLText(o.Context.SQLBuilderServer()), select + " Union " + select);

    // Sorting the tree's siblings is no plain ORDER BY.
    for (const std::string& sql : {std::string("Select a From t Connect By Prior a = b Order Siblings By a Desc"),
                                   std::string("Select a From t For Update Of a NoWait With Read Only")}) {
        // The same query object is loaded again, so the two union parts left from above must be
        // gone from its text.
        query.LoadFromSQL(sql);
        EXPECT_EQ(query.GetSQLText(o.Context.SQLBuilderServer()), sql);
    }
}

}  // namespace
