// The prepare-and-fixup pass over trees as a dialect's tree builder makes
// them: FROM objects bound to the catalog or to common table expressions,
// columns and t.* bound to their sources with scope rules, result fields,
// parameters described by the column they are compared with, and virtual
// fields written as their expression (run by sqlite3).

#include <gtest/gtest.h>

#include "CatalogKit.h"
#include "querybuilder/core/TreeKit.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

using catalogkit::Catalog;
using treekit::Node;

class Fixup : public ::testing::Test {
protected:
    Fixup() : k(&c.Context) {
        c.Dialect.SetIdentCaseSens(icsNonSensitive);
        c.Add("", "", "orders", {"id", "customer_id", "total", "note"});
        c.Add("", "", "customers", {"id", "name", "city"});
        c.Add("", "dbo", "Orders", {"Amount", "id"});
        c.Add("", "", "order_lines", {"order_id", "line_no", "product", "qty", "price"});
    }

    TSQLObjectColumn* ColumnIn(Node& expression) {
        return static_cast<TSQLExpressionColumn*>(expression.get())->Column.Get();
    }
    Node Param(const std::string& name) {
        auto p = TSQLExpressionParameter::Create(&c.Context);
        p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(&c.Context, ":"));
        p->Name.Set(TastTokenIdentifier::CreateWith(&c.Context, false, name));
        return p;
    }
    std::string Sql(const TastNode& n) { return BuildNodeSQL(n, c.Context.SQLBuilderDefault()); }

    Catalog c;
    treekit::Kit k;
};

TEST_F(Fixup, AnAliasedColumnBindsLosesItsQualifierAndTakesTheField) {
    auto select = k.Select();
    auto* from = select->EnsureFrom().AddJoined(k.Table("orders", "o"), nullptr, nullptr);
    Node amount = k.Col("o.TOTAL");
    TSQLObjectColumn* col = ColumnIn(amount);
    select->EnsureSelectList().Add(k.Item(std::move(amount)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    EXPECT_EQ(col->GetSource(), from);
    EXPECT_EQ(col->GetCount(), 1);
    EXPECT_EQ(col->GetPartsText(), "total") << "the field's own name";
    ASSERT_NE(col->GetField(), nullptr);
    EXPECT_EQ(from->GetMetadataObject(), c.Container->FindTable(*c.Name("orders")));
    EXPECT_EQ(Sql(*st), "Select o.total From orders o");
    // Renaming the alias renames every reference.
    from->SetAliasText("x");
    EXPECT_EQ(Sql(*st), "Select x.total From orders x");
}

// A bound column keeps a copy of its catalog field; the copies of the node
// (the model's trees are copies of each other) share it rather than hold one
// each, and binding one of them again gives it a copy of its own.
TEST_F(Fixup, CopiesOfABoundColumnShareItsFieldUntilOneIsBoundAgain) {
    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("orders", "o"), nullptr, nullptr);
    Node total = k.Col("o.total");
    TSQLObjectColumn* col = ColumnIn(total);
    select->EnsureSelectList().Add(k.Item(std::move(total)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    ASSERT_NE(col->GetField(), nullptr);
    TvtMetadataObject* orders = c.Container->FindTable(*c.Name("orders"));
    TvtMetadataField* catalogField = orders->GetFields().GetField(orders->GetFields().IndexOfName("total"));
    EXPECT_NE(col->GetField(), catalogField) << "a copy";

    auto copy = st->CloneAs<TSQLSubSelectStatement>(&c.Context);
    TSQLObjectColumn* copied = nullptr;
    ForEachDescendant(*copy, [&](TastNodeBase& n) {
        if (auto* oc = dynamic_cast<TSQLObjectColumn*>(&n)) copied = oc;
    });
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetField(), col->GetField());

    catalogField->AltName = "Amount";
    copy->DetachAll(true);
    RunPrepareAndFixup(*copy);
    ASSERT_NE(copied->GetField(), nullptr);
    EXPECT_NE(copied->GetField(), col->GetField());
    EXPECT_EQ(copied->GetField()->AltName, "Amount");
    EXPECT_EQ(col->GetField()->AltName, "") << "the other copies keep the field as they bound it";
}

TEST_F(Fixup, QualifiersSpellingTheObjectAreRemoved) {
    auto select = k.Select();
    auto* from = select->EnsureFrom().AddJoined(k.Table("dbo.Orders"), nullptr, nullptr);
    Node amount = k.Col("dbo.Orders.Amount");
    TSQLObjectColumn* col = ColumnIn(amount);
    Node unknown = k.Col("zz.nothing");
    TSQLObjectColumn* stray = ColumnIn(unknown);
    select->EnsureSelectList().Add(k.Item(std::move(amount)));
    select->EnsureSelectList().Add(k.Item(std::move(unknown)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    EXPECT_EQ(col->GetSource(), from);
    EXPECT_EQ(col->GetPartsText(), "Amount");
    EXPECT_EQ(stray->GetSource(), nullptr);
    EXPECT_EQ(stray->GetPartsText(), "zz.nothing") << "an unresolved column keeps its text";
    EXPECT_EQ(Sql(*st), "Select dbo.Orders.Amount, zz.nothing From dbo.Orders");
    RunPrepareAndFixup(*st);  // a second pass resolves the same way
    EXPECT_EQ(col->GetSource(), from);
    EXPECT_EQ(Sql(*st), "Select dbo.Orders.Amount, zz.nothing From dbo.Orders");
}

TEST_F(Fixup, CommonTableExpressionsAndDerivedTablesAndCorrelation) {
    // WITH x AS (SELECT id AS a FROM orders) SELECT * FROM x
    auto inner = k.Select();
    inner->EnsureFrom().AddJoined(k.Table("orders"), nullptr, nullptr);
    inner->EnsureSelectList().Add(k.Item(k.Col("id"), "a"));
    auto with = TastNodeBase::New<TSQLWithClause>(&c.Context);
    auto item = TastNodeBase::New<TSQLWithClauseItem>(&c.Context);
    item->Name.Set(TastTokenIdentifier::CreateWith(&c.Context, false, "x"));
    item->Statement.Set(k.Sub(std::move(inner)));
    auto* cte = item.get();
    with->Add(std::move(item));
    auto outer = k.Select();
    auto* fromX = outer->EnsureFrom().AddJoined(k.Table("x"), nullptr, nullptr);
    outer->EnsureSelectList().Add(k.Star());
    auto* outerRaw = outer.get();
    auto st = k.Statement(std::move(outer));
    st->WithClause.Set(std::move(with));
    RunPrepareAndFixup(*st);
    EXPECT_EQ(static_cast<TSQLFromObject*>(fromX)->CteBinding, cte);
    ASSERT_EQ(fromX->GetFields().GetCount(), 1);
    EXPECT_EQ(fromX->GetFields().GetField(0)->GetNameStr(), "a");
    ASSERT_EQ(outerRaw->ResultFields().GetCount(), 1);
    EXPECT_EQ(outerRaw->ResultFields().GetField(0)->GetNameStr(), "a");

    // SELECT c.name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id)
    //   and the derived table (SELECT c.id FROM orders) d cannot see c.
    auto sub = k.Select();
    auto* subFrom = sub->EnsureFrom().AddJoined(k.Table("orders", "o"), nullptr, nullptr);
    Node correlated = k.Col("c.id");
    TSQLObjectColumn* correlatedCol = ColumnIn(correlated);
    sub->Where.Set(k.Bin(k.Col("o.customer_id"), "=", std::move(correlated)));
    sub->EnsureSelectList().Add(k.Item(k.Num("1")));
    auto derived = k.Select();
    derived->EnsureFrom().AddJoined(k.Table("orders"), nullptr, nullptr);
    Node blind = k.Col("c.city");
    TSQLObjectColumn* blindCol = ColumnIn(blind);
    derived->EnsureSelectList().Add(k.Item(std::move(blind)));
    derived->EnsureSelectList().Add(k.Item(k.Num("2")));  // no alias: no field
    auto fromQuery = TastNodeBase::New<TSQLFromQuery>(&c.Context);
    fromQuery->Statement.Set(k.Sub(std::move(derived)));
    fromQuery->SetAliasText("d");
    auto* d = fromQuery.get();
    auto main = k.Select();
    auto* customers = main->EnsureFrom().AddJoined(k.Table("customers", "c"), nullptr, nullptr);
    main->EnsureFrom().AddJoined(std::move(fromQuery), nullptr, nullptr);
    main->EnsureSelectList().Add(k.Item(k.Col("c.name")));
    main->Where.Set(k.Exists(k.Sub(std::move(sub))));
    auto st2 = k.Statement(std::move(main));
    RunPrepareAndFixup(*st2);
    EXPECT_EQ(correlatedCol->GetSource(), customers) << "a WHERE sub-query sees the outer sources";
    EXPECT_NE(subFrom, nullptr);
    EXPECT_EQ(blindCol->GetSource(), nullptr) << "a derived table does not";
    EXPECT_EQ(d->GetFields().GetCount(), 1) << "the unaliased expression item gives no field";
}

TEST_F(Fixup, AColumnInAJoinConditionBindsToAnEarlierSource) {
    auto select = k.Select();
    auto* a = select->EnsureFrom().AddJoined(k.Table("orders", "a"), nullptr, nullptr);
    Node left = k.Col("a.customer_id");
    TSQLObjectColumn* leftCol = ColumnIn(left);
    auto* b = select->EnsureFrom().AddJoined(k.Table("customers", "b"), k.Join<TSQLJoinKindInner>(),
                                             k.Bin(std::move(left), "=", k.Col("b.id")));
    select->EnsureSelectList().Add(k.Item(k.Col("b.name"), "cname"));
    TastNodeBase* all = TastNodeBase::New<TSQLSelectItemAllTableColumns>(&c.Context).release();
    auto allItem = std::unique_ptr<TSQLSelectItemAllTableColumns>(static_cast<TSQLSelectItemAllTableColumns*>(all));
    auto ref = TastNodeBase::New<TSQLDatabaseObject>(&c.Context);
    ref->AddIdentifierPart("a", false);
    allItem->Object.Set(std::move(ref));
    auto* allRaw = allItem.get();
    select->EnsureSelectList().Add(std::move(allItem));
    auto* selectRaw = select.get();
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    EXPECT_EQ(leftCol->GetSource(), a);
    EXPECT_EQ(allRaw->Object->GetSource(), a);
    EXPECT_EQ(allRaw->Object->GetCount(), 0) << "written from the source from now on";
    const TvtMetadataFieldsList& r = selectRaw->ResultFields();
    ASSERT_EQ(r.GetCount(), 5);
    EXPECT_EQ(r.GetField(0)->GetNameStr(), "cname");
    EXPECT_EQ(r.GetField(1)->GetNameStr(), "id");
    EXPECT_EQ(r.GetField(4)->GetNameStr(), "note");
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(Sql(*st), "Select b.name As cname, a.* From orders a Inner Join customers b On a.customer_id = b.id");
}

TEST_F(Fixup, ParametersAreDescribedByTheColumnTheyAreComparedWith) {
    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("order_lines", "l"), nullptr, nullptr);
    select->EnsureSelectList().Add(k.Star());
    std::vector<TSQLExpressionParameter*> p;
    auto param = [&](const std::string& name) {
        Node n = Param(name);
        p.push_back(static_cast<TSQLExpressionParameter*>(n.get()));
        return n;
    };
    // One statement each: the order in which arguments are evaluated is not fixed.
    Node c0 = k.Bin(param("p0"), ">", k.Col("price"));
    Node c1 = k.Bin(k.Col("l.price"), "=", k.Br(param("p1")));
    Node c2 = k.Like(k.Col("product"), param("p2"), true);
    Node low = param("p3");
    Node high = param("p4");
    Node c3 = k.Between(k.Col("qty"), std::move(low), std::move(high), true);
    Node c4 = k.In(k.Col("line_no"), treekit::Vec(param("p5"), k.Num("3")));
    Node c5 = k.Bin(param("p6"), "<=", k.Col("nowhere"));
    Node c6 = k.Bin(param("p7"), "+", k.Col("qty"));
    select->Where.Set(k.And(std::move(c0), std::move(c1), std::move(c2), std::move(c3), std::move(c4), std::move(c5),
                            std::move(c6)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    struct Want {
        std::string op, field, object;
    } want[] = {{"<", "price", "l"},         {"=", "price", "l"},  {"Not Like", "product", "l"},
                {"<", "qty", "l"},           {">", "qty", "l"},    {"In", "line_no", "l"},
                {">=", "nowhere", ""},       {"", "", ""}};
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i]->CompareOperator, want[i].op) << i;
        EXPECT_EQ(p[i]->FieldName, want[i].field) << i;
        EXPECT_EQ(p[i]->ObjectName, want[i].object) << i;
    }
    EXPECT_EQ(p[0]->MetadataObject, c.Container->FindTable(*c.Name("order_lines")));
    EXPECT_NE(p[0]->MetadataField, nullptr);
    EXPECT_EQ(p[6]->MetadataObject, nullptr);
}

TEST_F(Fixup, AVirtualFieldIsWrittenAsItsExpressionAndRunsInSqlite) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    TvtMetadataObject* lines = c.Container->FindTable(*c.Name("order_lines"));
    TvtMetadataField* amount = lines->GetFields().AddFieldByName("amount");
    amount->SetExpression("price * qty");
    EXPECT_TRUE(amount->IsVirtualCalculatedField());

    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("order_lines", "ol"), nullptr, nullptr);
    select->EnsureSelectList().Add(k.Item(k.Col("ol.line_no")));
    select->EnsureSelectList().Add(k.Item(k.Col("ol.amount"), "amount"));
    select->OrderBy.Set(k.OrderBy(treekit::Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("ol.order_id")),
                                                                                 k.By(k.Col("ol.line_no")))));
    auto* selectRaw = select.get();
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    EXPECT_EQ(selectRaw->ResultFields().GetCount(), 2);
    EXPECT_FALSE(selectRaw->ResultFields().GetField(1)->IsVirtualCalculatedField());

    TSQLBuilderFast b;
    b.SetExpandVirtualFields(true);
    const std::string expanded = BuildNodeSQL(*st, b);
    EXPECT_EQ(expanded, "Select ol.line_no, price * qty As amount From order_lines ol Order By ol.order_id, ol.line_no");
    TSQLBuilderFast plain;
    EXPECT_EQ(BuildNodeSQL(*st, plain), "Select ol.line_no, ol.amount As amount From order_lines ol Order By ol.order_id, ol.line_no");

    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    auto r = testsupport::RunPython(R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
a = con.execute(sys.argv[2]).fetchall()
b = con.execute("select line_no, price * qty from order_lines order by order_id, line_no").fetchall()
print(len(a), a == b)
)",
                                    {sample.path, expanded});
    EXPECT_EQ(r.out, "4 True\n") << r.err;
}

}  // namespace
