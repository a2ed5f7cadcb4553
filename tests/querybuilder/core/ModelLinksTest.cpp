// Links of the query model: read from ON and WHERE conditions, drawn and
// removed, the FROM regrouped from them, the joins moved into WHERE when
// the dialect has no join syntax.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ModelKit.h"
#include "querybuilder/core/vtSQLExpressions.h"

namespace {

using namespace modelkit;

// "c.id* - o.customer_id @o": the ends with their columns, a star for all
// rows of that side, the attach target; a link that is not simple shows
// only the datasources; WHERE-kind links end in " where".
std::string Describe(TvtLink* l) {
    auto end = [&](TvtDatasource* d, const TSQLQualifiedName* field, bool outer) {
        std::string s = AliasOf(d);
        if (field) s += "." + field->GetText();
        return s + (outer ? "*" : "");
    };
    std::string s = end(l->GetLeftDatasource(), l->GetLeftField(), l->GetLeftOuter()) + " - " +
                    end(l->GetRightDatasource(), l->GetRightField(), l->GetRightOuter());
    auto* target = dynamic_cast<TvtDatasource*>(l->GetAttachTarget());
    s += " @" + (target ? AliasOf(target) : std::string(l->GetAttachTarget() ? "group" : "none"));
    if (!l->IsSimple()) s += " complex";
    if (l->IsWhereKind()) s += " where";
    return s;
}

std::string DescribeAll(TvtUnionSubQuery* part) {
    std::string s;
    for (TvtLink* l : Links(part)) s += (s.empty() ? "" : "; ") + Describe(l);
    return s;
}

TEST(ModelLinks, ReadFromJoinConditionsWithTheirEndsAndFlags) {
    struct Case {
        const char* Sql;
        const char* Links;
    } cases[] = {
        {"select c.id from customers c join orders o on c.id = o.customer_id", "c.id - o.customer_id @o"},
        // The later datasource written first: the ends are exchanged.
        {"select c.id from customers c join orders o on o.customer_id = c.id", "c.id - o.customer_id @o"},
        {"select c.id from customers c left join orders o on o.customer_id = c.id", "c.id* - o.customer_id @o"},
        {"select c.id from customers c right outer join orders o on o.customer_id = c.id", "c.id - o.customer_id* @o"},
        {"select c.id from customers c full join orders o on o.customer_id = c.id", "c.id* - o.customer_id* @o"},
        // Three datasources: not simple; the ends are the latest other member and the target.
        {"select c.id from customers c join orders o on o.customer_id = c.id join order_lines l on l.order_id = o.id + "
         "c.id",
         "c.id - o.customer_id @o; o - l @l complex"},
        // A filter in ON is a link of its own, attached to o, from the member before it.
        {"select c.id from customers c join orders o on o.customer_id = c.id and o.total > 1",
         "c.id - o.customer_id @o; c - o @o complex"},
        {"select c.id from customers c join (orders o join order_lines l on l.order_id = o.id) on o.customer_id = c.id",
         "o.id - l.order_id @l; c.id - o.customer_id @group"},
        {"select c.id from customers c, orders o where o.customer_id = c.id and o.total > 1",
         "c.id - o.customer_id @o where"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Sql);
        SampleModel m;
        m.Query->LoadFromSQL(k.Sql);
        EXPECT_EQ(DescribeAll(m.Part()), k.Links);
        // The statement is written back as it was read.
        const std::string text = m.Text();
        m.Query->LoadFromSQL(text);
        EXPECT_EQ(m.Text(), text);
    }
}

TEST(ModelLinks, CardinalitiesComeFromTheCatalogsRelations) {
    SampleModel m;
    TvtMetadataObject* customers = m.Container->FindTable(*m.Context.ParseQualifiedName("customers"));
    TvtMetadataRelation* r = customers->GetRelations().AddRelation();
    r->KeyFields.Add(*m.Context.ParseQualifiedName("id"));
    r->ChildFields.Add(*m.Context.ParseQualifiedName("customer_id"));
    r->SetChildName(m.Context.StrToIdentifier("orders").get());
    m.Query->LoadFromSQL("select c.id from customers c join orders o on o.customer_id = c.id "
                         "join order_lines l on l.order_id = o.id");
    std::vector<TvtLink*> links = Links(m.Part());
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->GetLeftCardinality(), cardOne);
    EXPECT_EQ(links[0]->GetRightCardinality(), cardMany);
    EXPECT_EQ(links[1]->GetLeftCardinality(), cardNone) << "no relation between orders and order_lines";
    EXPECT_EQ(links[1]->GetRightCardinality(), cardNone);
    // The other way round: the key table on the right.
    m.Query->LoadFromSQL("select c.id from orders o join customers c on c.id = o.customer_id");
    links = Links(m.Part());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->GetLeftCardinality(), cardMany);
    EXPECT_EQ(links[0]->GetRightCardinality(), cardOne);
}

TEST(ModelLinks, FlagsChangeTheJoinAndRemovingADatasourceTakesItsLinks) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c join orders o on o.customer_id = c.id "
                         "join order_lines l on l.order_id = o.id");
    std::vector<TvtLink*> links = Links(m.Part());
    ASSERT_EQ(links.size(), 2u);
    links[0]->SetLeftOuter(true);
    EXPECT_EQ(m.Text(), "Select c.id From customers c Left Join orders o On o.customer_id = c.id Inner Join "
                        "order_lines l On l.order_id = o.id");
    links[0]->SetRightOuter(true);
    EXPECT_TRUE(links[0]->GetLeftOuter() && links[0]->GetRightOuter());
    EXPECT_NE(m.Text().find("Full Join orders o"), std::string::npos) << m.Text();
    links[0]->SetLeftOuter(false);
    EXPECT_NE(m.Text().find("Right Join orders o"), std::string::npos) << m.Text();
    links[0]->SetRightOuter(false);
    EXPECT_NE(m.Text().find("Inner Join orders o"), std::string::npos) << m.Text();

    // Reversal keeps the meaning: the right end's rows stay with the right end.
    links[1]->SetLeftOuter(true);
    links[1]->SwapSides();
    EXPECT_EQ(Describe(links[1]), "l.order_id - o.id* @o") << "the attach target moves to the new right end";

    // The menu of the line: Remove, both all-rows items between separators,
    // Properties as the default.
    TvtMenuModel* menu = links[0]->GetPopupMenu(nullptr);
    std::string captions;
    for (const TvtMenuItem& item : menu->GetItems()) captions += item.Caption + "|";
    EXPECT_EQ(captions, "Remove|-|Select all rows from c (customers)|Select all rows from o (orders)|-|Properties...|");
    EXPECT_TRUE(menu->GetItems().back().Default);

    // Deleting a datasource the condition does not name keeps the link.
    m.Query->LoadFromSQL("select c.id from customers c join orders o on o.customer_id = c.id "
                         "join order_lines l on l.order_id = o.id");
    ASSERT_TRUE(m.Part()->GetDatasources().at(2)->Remove());
    EXPECT_EQ(DescribeAll(m.Part()), "c.id - o.customer_id @o");
    EXPECT_EQ(m.Text(), "Select c.id From customers c Inner Join orders o On o.customer_id = c.id");
    // Deleting one of the two members of the group deletes the link.
    ASSERT_TRUE(m.Part()->GetDatasources().at(1)->Remove());
    EXPECT_EQ(Links(m.Part()).size(), 0u);
    EXPECT_EQ(m.Text(), "Select c.id From customers c");
}

struct RegroupCase {
    const char* Name;
    const char* Sql;
    std::vector<const char*> Draw;  // conditions drawn in order
    const char* Expected;
    bool Cross = true;
    bool Nested = false;
};

void RunRegroupCases(const std::vector<RegroupCase>& cases) {
    for (const RegroupCase& k : cases) {
        SCOPED_TRACE(k.Name);
        SampleModel m;
        m.Dialect.CrossJoin = k.Cross;
        m.Dialect.NestedJoins = k.Nested;
        m.Query->LoadFromSQL(k.Sql);
        for (const char* d : k.Draw) {
            TvtDatasourceGroup* g = m.Part()->GetDatasourceGroup();
            ASSERT_NE(g->CreateLink(nullptr, BoundCondition(m.Part(), d), true, false), nullptr);
        }
        EXPECT_EQ(m.Text(), k.Expected);
        // The regrouped text reads back to the same text.
        const std::string text = m.Text();
        m.Query->LoadFromSQL(text);
        EXPECT_EQ(m.Text(), text);
    }
}

TEST(ModelRegroup, DrawnLinksOrderTheSourcesAndChooseTheJoins) {
    RunRegroupCases({
        {"chain A-B, B-C", "select c.id from customers c, orders o, order_lines l",
         {"o.customer_id = c.id", "l.order_id = o.id"},
         "Select c.id From customers c Inner Join orders o On o.customer_id = c.id Inner Join order_lines l On "
         "l.order_id = o.id"},
        {"A-C and B-C give A, C, B", "select c.id from customers c, orders o, order_lines l",
         {"c.id = l.order_id", "o.id = l.order_id"},
         "Select c.id From customers c Inner Join order_lines l On c.id = l.order_id Inner Join orders o On o.id = "
         "l.order_id"},
        {"the reversed link keeps all rows of A with RIGHT",
         "select c.id from orders o, customers c left join order_lines l on c.id = l.order_id",
         {"o.id = l.order_id"},
         "Select c.id From orders o Inner Join order_lines l On o.id = l.order_id Right Join customers c On c.id = "
         "l.order_id"},
        {"a condition over three sources: CROSS before it", "select c.id from customers c, orders o, order_lines l",
         {"l.order_id = o.id + c.id"},
         "Select c.id From customers c Cross Join orders o Inner Join order_lines l On l.order_id = o.id + c.id"},
        {"a condition over three sources: a comma without CROSS JOIN",
         "select c.id from customers c, orders o, order_lines l",
         {"l.order_id = o.id + c.id"},
         "Select c.id From customers c, orders o Inner Join order_lines l On l.order_id = o.id + c.id",
         false},
        {"sources without links follow after a comma", "select c.id from customers c cross join orders o, order_lines l",
         {"l.order_id = o.id"},
         "Select c.id From customers c, orders o Inner Join order_lines l On l.order_id = o.id"},
        {"a condition on one source joins it to the member before it",
         "select c.id from customers c, orders o, order_lines l",
         {"l.order_id = l.line_no"},
         "Select c.id From customers c, orders o Inner Join order_lines l On l.order_id = l.line_no"},
        {"nested pairwise", "select c.id from customers c, orders o, order_lines l, customer_totals t",
         {"o.customer_id = c.id", "l.order_id = o.id", "t.customer_id = c.id"},
         "Select c.id From ((customers c Inner Join orders o On o.customer_id = c.id) Inner Join order_lines l On "
         "l.order_id = o.id) Inner Join customer_totals t On t.customer_id = c.id",
         true, true},
        {"a second link on a joined pair joins the same ON",
         "select c.id from customers c left join orders o on o.customer_id = c.id",
         {"o.total > c.credit"},
         "Select c.id From customers c Left Join orders o On o.customer_id = c.id And o.total > c.credit"},
    });
}

// Regrouping may reorder inner joins only: with an outer join the sources
// keep their order and join kinds when the links would change them (a LEFT
// JOIN whose condition names two earlier sources, anything across a RIGHT
// JOIN, an INNER JOIN that needs a LEFT JOIN's rows), also after every part
// was marked changed again.
TEST(ModelRegroup, OuterJoinsKeepTheFromAsRead) {
    const char* const kept[] = {
        "Select c.id From customers c Cross Join orders o Left Join order_lines l On l.order_id = o.id And "
        "l.line_no = c.id",
        "Select c.id From customers c Cross Join orders o Right Join order_lines l On l.order_id = c.id",
        "Select c.id From orders o Cross Join customers c Left Join order_lines l On l.order_id = o.id Inner Join "
        "customer_totals t On t.customer_id = c.id And t.total = l.price",
        "Select c.id From customers c Cross Join orders o Full Join order_lines l On l.order_id = o.id",
    };
    for (const char* text : kept) {
        SCOPED_TRACE(text);
        SampleModel m;
        m.Query->LoadFromSQL(text);
        EXPECT_EQ(m.Text(), text);
        m.Part()->GetDatasourceGroup()->MarkRegroup();
        EXPECT_EQ(m.Text(), text);
    }
    // A source that lost its condition with the datasource it named is no
    // longer joined with ON.
    SampleModel m;
    m.Query->LoadFromSQL("select o.id from customers c cross join orders o right join order_lines l on "
                         "l.order_id = c.id");
    ASSERT_TRUE(m.Part()->GetDatasources().at(0)->Remove());
    EXPECT_EQ(m.Text(), "Select o.id From orders o Cross Join order_lines l");
}

TEST(ModelRegroup, NestedGroupsDissolveAndReleaseWhatIsNotLinked) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c join (orders o join order_lines l on l.order_id = o.id) on "
                         "o.customer_id = c.id");
    std::vector<TvtLink*> links = Links(m.Part());
    ASSERT_EQ(links.size(), 2u);
    // Without the link to c the bracket group stands alone and is dissolved.
    TvtQueryBuilderControlOwner::Free(links[1]);
    EXPECT_EQ(m.Text(), "Select c.id From customers c, orders o Inner Join order_lines l On l.order_id = o.id");

    m.Query->LoadFromSQL("select c.id from customers c join (orders o join order_lines l on l.order_id = o.id) on "
                         "o.customer_id = c.id");
    links = Links(m.Part());
    // Inside the group, l is no longer linked: it moves out after the group.
    TvtQueryBuilderControlOwner::Free(links[0]);
    EXPECT_EQ(m.Text(), "Select c.id From customers c Inner Join orders o On o.customer_id = c.id, order_lines l");
    EXPECT_EQ(DescribeAll(m.Part()), "c.id - o.customer_id @o");
}

TEST(ModelRegroup, WithoutReorderingANewLinkTakesTheJoinOfTheOldOne) {
    for (const char* join : {"left", "full"}) {
        SCOPED_TRACE(join);
        SampleModel m;
        m.Host.Options().CanReorderDatasources = false;
        m.Query->LoadFromSQL(std::string("select c.id from customers c ") + join +
                             " join orders o on o.customer_id = c.id");
        TvtLink* l = m.Part()->CreateLink(m.Part()->GetDatasources().at(0), *m.Context.ParseQualifiedName("name"),
                                          *m.Context.ParseQualifiedName("note"), m.Part()->GetDatasources().at(1));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetLeftOuter(), true);
        EXPECT_EQ(l->GetRightOuter(), std::string(join) == "full");
    }
}

TEST(ModelLinks, JoinConditionsComeOutOfWhereAndOrsStay) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c, orders o, order_lines l where o.customer_id = c.id and "
                         "o.total > 5 and (l.order_id = o.id or l.order_id is null)");
    EXPECT_EQ(DescribeAll(m.Part()), "c.id - o.customer_id @o where");
    EXPECT_EQ(m.Text(), "Select c.id From customers c, orders o, order_lines l Where o.customer_id = c.id And "
                        "o.total > 5 And (l.order_id = o.id Or l.order_id Is Null)");

    m.Query->LoadFromSQL("select c.id from customers c, orders o where o.customer_id = c.id");
    EXPECT_EQ(DescribeAll(m.Part()), "c.id - o.customer_id @o where");
    EXPECT_EQ(m.List()->BuildConditions(TvtSelectItem::ctWhere), nullptr) << "the WHERE clause is gone into the link";
    EXPECT_EQ(m.Text(), "Select c.id From customers c, orders o Where o.customer_id = c.id");

    m.Host.Options().LoadJoinsFromWhereClause = false;
    m.Query->LoadFromSQL("select c.id from customers c, orders o where o.customer_id = c.id");
    EXPECT_TRUE(Links(m.Part()).empty());
}

TEST(ModelLinks, ADialectWithoutJoinSyntaxGetsTheJoinsInWhere) {
    struct Case {
        const char* Name;
        bool Oracle, MS;
        const char* Expected;
    } cases[] = {
        {"no outer joins", false, false,
         "Select c.id From customers c, orders o, order_lines l Where o.customer_id = c.id And l.order_id = o.id And "
         "l.qty > 1 And c.id < 9"},
        {"(+)", true, false,
         "Select c.id From customers c, orders o, order_lines l Where o.customer_id(+) = c.id And l.order_id = o.id "
         "And l.qty > 1 And c.id < 9"},
        {"*=", false, true,
         "Select c.id From customers c, orders o, order_lines l Where o.customer_id =* c.id And l.order_id = o.id And "
         "l.qty > 1 And c.id < 9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        SampleModel m;
        m.Query->LoadFromSQL("select c.id from customers c left join orders o on o.customer_id = c.id "
                             "join order_lines l on l.order_id = o.id and l.qty > 1 where c.id < 9");
        m.Dialect.JoinSyntax = false;
        m.Dialect.OracleOuter = k.Oracle;
        m.Dialect.MSOuter = k.MS;
        m.Dialect.NotifyChanged();
        EXPECT_EQ(m.Text(), k.Expected);
        for (TvtLink* l : Links(m.Part())) EXPECT_TRUE(l->IsWhereKind());
        // A WHERE link offers the all-rows items only where the dialect can
        // write the outer join there.
        EXPECT_EQ(Links(m.Part()).at(0)->GetPopupMenu(nullptr)->GetItems().size(), k.Oracle || k.MS ? 6u : 3u);
        if (k.Oracle || k.MS) {
            TvtLink* first = Links(m.Part()).at(0);
            EXPECT_TRUE(first->GetLeftOuter()) << Describe(first);
            // Clearing the flag takes the marker away again.
            first->SetLeftOuter(false);
            EXPECT_NE(m.Text().find("Where o.customer_id = c.id And"), std::string::npos) << m.Text();
            first->SetLeftOuter(true);
            EXPECT_EQ(m.Text(), k.Expected);
        }
    }
}

}  // namespace

namespace {

using namespace modelkit;

// Bad input gives a valid statement that keeps every source, or a refused action.
TEST(ModelLinks, BadInputKeepsEverySourceAndAValidStatement) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c, orders o, order_lines l");
    TvtDatasourceGroup* g = m.Part()->GetDatasourceGroup();
    // A condition naming no datasource is refused.
    EXPECT_EQ(g->CreateLink(nullptr, BoundCondition(m.Part(), "1 = 1"), true, false), nullptr);
    EXPECT_EQ(g->CreateLink(nullptr, nullptr, true, false), nullptr);
    // A cycle: the third link joins the ON of the last source.
    for (const char* c : {"o.customer_id = c.id", "l.order_id = o.id", "l.qty = c.id"})
        ASSERT_NE(g->CreateLink(nullptr, BoundCondition(m.Part(), c), true, false), nullptr);
    EXPECT_EQ(m.Text(), "Select c.id From customers c Inner Join orders o On o.customer_id = c.id Inner Join "
                        "order_lines l On l.order_id = o.id And l.qty = c.id");
    // Two links on one pair: both are written in the one ON, and a flag set
    // on either is the join's, so they never disagree.
    m.Query->LoadFromSQL("select c.id from customers c, orders o");
    g = m.Part()->GetDatasourceGroup();
    TvtLink* a = g->CreateLink(nullptr, BoundCondition(m.Part(), "o.customer_id = c.id"), true, false);
    a->SetLeftOuter(true);
    TvtLink* b = g->CreateLink(nullptr, BoundCondition(m.Part(), "o.total > c.credit"), true, false);
    b->SetRightOuter(true);
    EXPECT_EQ(m.Text(), "Select c.id From customers c Full Join orders o On o.customer_id = c.id And o.total > "
                        "c.credit");
    EXPECT_TRUE(a->GetLeftOuter() && a->GetRightOuter());
    g->MarkRegroup();
    EXPECT_EQ(m.Text(), "Select c.id From customers c Full Join orders o On o.customer_id = c.id And o.total > "
                        "c.credit");
    // The link's datasource goes: the link goes with it; the other source stays.
    ASSERT_TRUE(m.Part()->GetDatasources().at(0)->Remove());
    EXPECT_TRUE(Links(m.Part()).empty());
    EXPECT_EQ(m.Text(), "Select * From orders o");
}

}  // namespace

namespace {

using namespace modelkit;

std::string Dump(TvtDatasourceGroup* g) {
    std::string s = "[";
    for (int i = 0; i < g->GetDatasourceCount(); ++i) {
        TvtDatasourceBase* m = g->GetDatasource(i);
        if (auto* n = dynamic_cast<TvtDatasourceGroup*>(m))
            s += Dump(n);
        else
            s += AliasOf(dynamic_cast<TvtDatasource*>(m));
        s += " ";
    }
    s += "|";
    for (int k = 0; k < g->GetLinkCount(); ++k) {
        TvtLink* l = g->GetLink(k);
        s += " " + AliasOf(l->GetLeftDatasource()) + "-" + AliasOf(l->GetRightDatasource()) + "@" +
             (dynamic_cast<TvtDatasource*>(l->GetAttachTarget()) ? AliasOf(dynamic_cast<TvtDatasource*>(l->GetAttachTarget())) : "G") + "{" + std::to_string(l->GetReferencedMembers().size()) + "}";
    }
    return s + "]";
}

// Every ON condition names only sources written before it (or its own).
void CheckWritable(TvtDatasourceGroup* g, std::vector<TvtDatasource*>& seen, std::string& problems) {
    for (int i = 0; i < g->GetDatasourceCount(); ++i) {
        TvtDatasourceBase* m = g->GetDatasource(i);
        if (auto* nested = dynamic_cast<TvtDatasourceGroup*>(m))
            CheckWritable(nested, seen, problems);
        else if (auto* d = dynamic_cast<TvtDatasource*>(m))
            seen.push_back(d);
        for (int k = 0; k < g->GetLinkCount(); ++k) {
            TvtLink* l = g->GetLink(k);
            if (l->GetAttachTarget() != m || l->IsWhereKind()) continue;
            for (TvtDatasource* r : l->GetReferencedDatasources())
                if (std::find(seen.begin(), seen.end(), r) == seen.end())
                    problems += " " + AliasOf(r) + " before it is joined (link at " + std::to_string(i) + ")";
        }
    }
}

// Links drawn one by one over random graphs: after each, every source is
// in the FROM once and every condition stands after the sources it names.
TEST(ModelRegroup, RandomGraphsDrawnLinkByLinkStayWritable) {
    std::mt19937 random(7);
    for (bool nested : {false, true})
        for (int graph = 0; graph < 40; ++graph) {
            SampleModel m;
            m.Dialect.NestedJoins = nested;
            const int n = 3 + graph % 6;
            std::string from;
            for (int i = 0; i < n; ++i) from += (i ? ", orders o" : "orders o") + std::to_string(i);
            m.Query->LoadFromSQL("select o0.id from " + from);
            const std::vector<TvtDatasource*> ds = m.Part()->GetDatasources();
            // Chains with links to the second neighbour after them, then random graphs.
            std::vector<std::pair<size_t, size_t>> edges;
            if (graph < 6) {
                for (int i = 1; i < n; ++i) edges.emplace_back(i - 1, i);
                for (int i = 2; i < n; ++i) edges.emplace_back(i - 2, i);
            } else {
                for (int e = 0; e < n + 2; ++e)
                    edges.emplace_back(random() % static_cast<size_t>(n), random() % static_cast<size_t>(n));
            }
            size_t drawn = 0;
            for (const auto& [a, b] : edges) {
                if (a == b) continue;
                ++drawn;
                m.Part()->CreateLink(ds[a], *m.Context.ParseQualifiedName("id"),
                                     *m.Context.ParseQualifiedName("customer_id"), ds[b]);
                if (random() % 3 == 0) Links(m.Part()).back()->SetLeftOuter(true);
                const std::string text = m.Text();
                if (getenv("TW_SHOW_STEPS"))
                    printf("%s %zu-%zu: %s\n  %s\n", nested ? "nested" : "flat", a, b, text.c_str(),
                           Dump(m.Part()->GetDatasourceGroup()).c_str());
                SCOPED_TRACE(text);
                std::vector<TvtDatasource*> seen;
                std::string problems;
                CheckWritable(m.Part()->GetDatasourceGroup(), seen, problems);
                EXPECT_EQ(problems, "");
                EXPECT_EQ(seen.size(), static_cast<size_t>(n));
                EXPECT_EQ(Links(m.Part()).size(), drawn) << "no link is lost";
                EXPECT_NO_THROW(m.Context.ParseSelectStatement(text)) << (nested ? "nested " : "flat ") << text;
                if (HasFailure()) return;
            }
        }
}

}  // namespace

namespace {

using namespace modelkit;

// Outer joins written in WHERE are read back from the condition: "*=" and
// "=*" name the side whose rows all stay, "(+)" the other side.
TEST(ModelLinks, OuterMarkersInWhereGiveTheAllRowsFlags) {
    struct Case {
        const char* Name;
        bool MS;
        const char* Operator;  // the comparison's operator, or nil for "(+)" on o's column
        bool Left, Right;
        const char* Where;
    } cases[] = {
        {"=* on the left side's column", true, "=*", true, false, "Where o.customer_id =* c.id"},
        {"*= on the right side's column", true, "*=", false, true, "Where o.customer_id *= c.id"},
        {"plain =", true, "=", false, false, "Where o.customer_id = c.id"},
        {"(+) on the right side", false, nullptr, true, false, "Where o.customer_id(+) = c.id"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        SampleModel m;
        m.Dialect.MSOuter = k.MS;
        m.Dialect.OracleOuter = !k.MS;
        m.Query->LoadFromSQL("select c.id from customers c, orders o where o.customer_id = c.id");
        EXPECT_FALSE(m.Part()->GetJoinSyntax()) << "joins found in WHERE stay there";
        TvtLink* l = Links(m.Part()).at(0);
        std::unique_ptr<TastNode> condition = l->GetJoinExpression()->Clone(&m.Context);
        auto* cmp = dynamic_cast<TSQLExpressionOperatorBinary*>(condition.get());
        ASSERT_NE(cmp, nullptr);
        if (k.Operator) {
            cmp->Operator->Text = k.Operator;
        } else {
            auto* column = dynamic_cast<TSQLExpressionColumn*>(cmp->Operand.Get());
            ASSERT_NE(column, nullptr);
            column->Column->OuterJoin = true;
        }
        l->SetJoinExpression(std::move(condition));
        EXPECT_EQ(l->GetLeftOuter(), k.Left) << Describe(l);
        EXPECT_EQ(l->GetRightOuter(), k.Right) << Describe(l);
        EXPECT_EQ(m.Text(), std::string("Select c.id From customers c, orders o ") + k.Where);
    }
}

}  // namespace
