// The SELECT corpus over the sample database: each statement is parsed,
// bound, loaded into the query model and built back. The rebuilt text is
// a fixed point (building its own load gives the same text), and python3's
// sqlite3 returns the same rows for the original and the rebuilt text over
// the sample database (as multisets; in order where there is an ORDER BY).

#include <gtest/gtest.h>

#include "ModelCorpus.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtTreeDump.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

using namespace modelkit;

namespace {

TEST(ModelCorpus, RebuiltStatementsAreFixedPointsAndReturnTheSameRows) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    std::string json = "[";
    int n = 0;
    for (const CorpusCase& k : kCorpus) {
        SCOPED_TRACE(k.Name);
        SampleModel m;
        std::string rebuilt, again;
        try {
            m.Query->LoadFromSQL(k.Text);
            rebuilt = m.Text();
            m.Query->LoadFromSQL(rebuilt);
            again = m.Text();
        } catch (const std::exception& e) {
            ADD_FAILURE() << k.Name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(again, rebuilt);
        if (getenv("TW_SHOW_CORPUS")) printf("%s\n  %s\n", k.Text, rebuilt.c_str());
        EXPECT_EQ(DumpTree(*m.Context.ParseSelectStatement(again)), DumpTree(*m.Context.ParseSelectStatement(rebuilt)));
        json += std::string(n++ ? ",\n" : "\n") + "{\"name\":" + JsonString(k.Name) +
                ",\"original\":" + JsonString(ForSqlite(m.Context, k.Text)) +
                ",\"rebuilt\":" + JsonString(ForSqlite(m.Context, rebuilt)) +
                ",\"ordered\":" + (k.Ordered ? "true" : "false") + ",\"params\":" + k.Params + "}";
    }
    json += "\n]";
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto r = testsupport::RunPython(kChecker, {dir.file("cases.json"), sample.path});
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
}

}  // namespace

namespace {

// A virtual object and a virtual field of the catalog, read through the
// SELECT grammar, expand to SQL that sqlite3 runs with the rows of the
// hand-written query.
TEST(ModelCorpus, VirtualObjectsAndFieldsExpandToRunnableSQL) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    SampleModel m;
    auto* big = m.AddTable("big_orders", {"id", "customer_id", "total"}, {ftInteger, ftInteger, ftFloat});
    big->SetExpression("(select id, customer_id, total from orders where total > 100)");
    ASSERT_TRUE(big->IsVirtual());
    TvtMetadataObject* customers = m.Container->FindTable(*m.Context.ParseQualifiedName("customers"));
    TvtMetadataField* label = customers->GetFields().AddFieldByName("label");
    label->SetExpression("name || '/' || city");
    ASSERT_TRUE(label->IsVirtualCalculatedField());

    m.Query->LoadFromSQL("select b.id, c.label from big_orders b join customers c on c.id = b.customer_id");
    TSQLBuilderFast expand;
    expand.Assign(m.Context.SQLBuilderServer());
    expand.SetExpandVirtualObjects(true);
    expand.SetExpandVirtualFields(true);
    const std::string expanded = m.Query->GetSQLText(expand);
    EXPECT_EQ(expanded, "Select b.id, c.name || '/' || c.city From (Select id, customer_id, total From orders Where "
                        "total > 100) b Inner Join customers c On c.id = b.customer_id");
    EXPECT_EQ(m.Text(), expanded) << "the server's text expands them";
    EXPECT_EQ(m.Query->GetSQLText(m.Context.SQLBuilderDefault()),
              "Select b.id, c.label From big_orders b Inner Join customers c On c.id = b.customer_id")
        << "the user's text does not";

    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    const auto r = testsupport::RunPython(R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
a = sorted(con.execute(sys.argv[2]).fetchall(), key=repr)
b = sorted(con.execute("select o.id, c.name || '/' || c.city from orders o join customers c on c.id = o.customer_id "
                       "where o.total > 100").fetchall(), key=repr)
print(len(a), a == b)
)",
                                          {sample.path, expanded});
    EXPECT_EQ(r.out, "2 True\n") << expanded << "\n" << r.err;
}

}  // namespace
