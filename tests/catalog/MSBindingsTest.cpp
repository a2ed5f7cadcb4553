// The bindings of a stand-alone default: read from recorded rows of the
// bound-object and bound-column queries, written back around a rebuild in
// their order, applied through the script runner, and read once within two
// seconds.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

// Checks that rebuilding a stand-alone default or rule keeps what it is bound to. Dropping one
// requires its bindings to be removed first, so the expected script unbinds, drops, creates and
// binds again. The tests record answers to the two binding queries, set a pending change on an
// object added by hand, and compare the script and the statements sent. A manual clock decides
// whether the bindings are read again or reused.
const char kUnbindSales[] = "EXEC sp_unbindefault '[sales].[Stock].[Qty]'";
const char kUnbindOrders[] = "EXEC sp_unbindefault '[dbo].[Orders].[Qty]'";
// A user type is addressed by its name alone, a column by owner, table and column.
const char kUnbindType[] = "EXEC sp_unbindefault '[Quantity]'";
const char kDrop[] = "DROP DEFAULT [dbo].[d_Zero]";
const char kCreate[] = "CREATE DEFAULT [dbo].[d_Zero] AS 1";
const char kBindSales[] = "EXEC sp_bindefault 'd_Zero', '[sales].[Stock].[Qty]'";
const char kBindOrders[] = "EXEC sp_bindefault 'd_Zero', '[dbo].[Orders].[Qty]'";
const char kBindType[] = "EXEC sp_bindefault 'd_Zero', '[Quantity]'";
// Binding a default to a type also gives it to existing columns of that type. Lines.Qty had no
// default before, so it is unbound again at the end, after the type is bound.
const char kUnbindLines[] = "EXEC sp_unbindefault '[dbo].[Lines].[Qty]'";

// Agrees to the commit, so that Apply can run to its end in a test.
class Yes : public TScriptConfirmation {
public:
    bool ConfirmCommit(const std::string&) override { return true; }
};

// Pairs a base conversation with the major version its queries are built for: 10 for 2008 R2 and 8
// for 2000.
struct Family {
    const char* Base;
    int Major;
};

}  // namespace

TEST(MSBindings, RebindScriptUnbindsDropsCreatesBindsAndUnbindsInheritingColumns) {
    for (const Family& f : {Family{"sql2008r2.conv", 10}, Family{"sql2000.conv", 8}}) {
        SCOPED_TRACE(f.Base);
        Server s = MakeServer({f.Base});
        ASSERT_TRUE(s.Database->Connect());
        TManualClock clock(10000);
        s.Database->SetClock(clock);
        const std::string objects = BoundObjectsSQL(f.Major, false, "d_Zero", "dbo");
        const std::string columns = BoundColumnsSQL(f.Major, false, "d_Zero", "dbo");
        // A default bound to two columns of tables of two owners and to a
        // user type, one of whose columns has no default.
        s.Connection->LoadText(
            RecordedQuery(objects, "name\tsysname\ntype\tchar(2)\nusrname\tsysname\ncolname\tsysname\nonobj\tbit\n",
                  {"Orders\tU \tdbo\tQty\t1", "Stock\tU \tsales\tQty\t1", "Quantity\tT \tdbo\t\t1"}) +
            RecordedQuery(columns, "name\tsysname\nusrname\tsysname\ncolname\tsysname\n", {"Lines\tdbo\tQty"}));
        // Apply sends these one by one, so each needs a recorded answer.
        for (const char* sql : {kUnbindSales, kUnbindOrders, kUnbindType, kDrop, kCreate, kBindSales, kBindOrders,
                                kBindType, kUnbindLines})
            s.Connection->LoadText(RecordedExec(sql));

        TMSDefault* d = s.Database->Defaults().Add();
        d->SetItemName("d_Zero");
        d->SetOwner("dbo");
        // Cleared after the name and owner are set, so that nothing from this preparation counts
        // as a change. The value set below is then the one that calls for the rebuild.
        d->ModifyList().Clear();
        s.Database->Defaults().SetLoadedCount(1);
        d->SetValue("1");
        // Marks where the connect statements end, so that the later checks see only what the
        // default sends.
        const size_t mark = s.Connection->Statements().size();
        const std::string script = d->GetModifySQL();
        std::string expected;
        for (const char* sql : {kUnbindSales, kUnbindOrders, kUnbindType, kDrop, kCreate, kBindSales, kBindOrders,
                                kBindType, kUnbindLines})
            expected += std::string(sql) + "\r\nGO\r\n\r\n";
        // Cuts the four characters of the last blank line, since the script ends with GO.
        expected.resize(expected.size() - 4);
        EXPECT_EQ(script, expected);
        ASSERT_EQ(d->Bindings.size(), 4u);
        // The fourth entry comes from the column query. Its -1 goes with the column that is only
        // unbound, while the three before it are also bound again.
        EXPECT_EQ(d->Bindings[3], (std::pair<std::string, int>{"[dbo].[Lines].[Qty]", -1}));

        // Within two whole seconds the bindings are not read again.
        clock.Advance(1999);
        // The clock stands at 11999 against a first reading at 10000. The next advance takes it to
        // 12999, past the two seconds.
        EXPECT_EQ(d->GetModifySQL(), expected);
        // Copies the statements from the mark on at each call, so later calls include what was
        // sent since.
        auto sent = [&] {
            return std::vector<std::string>(s.Connection->Statements().begin() + static_cast<std::ptrdiff_t>(mark),
                                            s.Connection->Statements().end());
        };
        EXPECT_EQ(sent(), (std::vector<std::string>{objects, columns}));

        // Applied through the runner: the statements in that order, the
        // bindings read again once the two seconds are over.
        clock.Advance(1000);
        s.Database->SetScriptConfirmation(std::make_shared<Yes>());
        d->Apply();
        std::vector<std::string> statements;
        for (const std::string& sql : sent())
            if (sql != "BEGIN TRANSACTION" && sql != "COMMIT TRANSACTION")
                statements.push_back(sql);
        // The first pair of queries belongs to the first GetModifySQL and the second to Apply; the
        // call in between added none.
        EXPECT_EQ(statements, (std::vector<std::string>{objects, columns, objects, columns, kUnbindSales,
                                                        kUnbindOrders, kUnbindType, kDrop, kCreate, kBindSales,
                                                        kBindOrders, kBindType, kUnbindLines}));
    }
}

TEST(MSBindings, RenameIsLeftToAPendingRebuild) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSRule* r = s.Database->Rules().Add();
    r->SetItemName("r_Old");
    r->SetOwner("dbo");
    // Makes r_Old the name on the server, so that the SetName below is the only pending change.
    r->ModifyList().Clear();
    s.Database->Rules().SetLoadedCount(1);
    r->SetName("r_New");
    // A rename alone is a plain object rename.
    EXPECT_EQ(r->GetModifySQL(), "EXEC sp_rename '[dbo].[r_Old]', 'r_New', 'OBJECT'\r\nGO");
    // With a rebuild pending the rebuild creates the new name; the drop takes
    // the name on the server.
    s.Connection->LoadText(RecordedQuery(BoundObjectsSQL(10, true, "r_Old", "dbo"),
                                 "name\tsysname\ntype\tchar(2)\nusrname\tsysname\ncolname\tsysname\nonobj\tbit\n",
                                 {"Orders\tU \tdbo\tQty\t1"}) +
                           RecordedQuery(BoundColumnsSQL(10, true, "r_Old", "dbo"),
                                 "name\tsysname\nusrname\tsysname\ncolname\tsysname\n", {}));
    r->SetValue("@v > 0");
    // The new name appears in the create and the bind, so no sp_rename is written.
    EXPECT_EQ(r->GetModifySQL(),
              "EXEC sp_unbindrule '[dbo].[Orders].[Qty]'\r\nGO\r\n\r\nDROP RULE [dbo].[r_Old]\r\nGO\r\n\r\n"
              "CREATE RULE [dbo].[r_New]\r\nAS\r\n@v > 0\r\nGO\r\n\r\n"
              "EXEC sp_bindrule 'r_New', '[dbo].[Orders].[Qty]'\r\nGO");
}

TEST(MSBindings, BoundObjectsAreUsersInTheDependencyLists) {
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDefault* d = s.Database->Defaults().Add();
    d->SetItemName("d_Zero");
    d->SetOwner("dbo");
    const std::string columns = "name\tsysname\ntype\tchar(2)\nusrname\tsysname\ncolname\tsysname\nonobj\tbit\n";
    // The ordinary dependency query is answered without rows, so both entries found below must
    // come from the bound objects.
    s.Connection->LoadText(RecordedQuery(d->GetDependenciesSQL(), "name\tsysname\nusrname\tsysname\ntype\tchar(2)\n", {}) +
                           RecordedQuery(BoundObjectsSQL(8, false, "d_Zero", "dbo"), columns,
                                 {"Orders\tU \tdbo\tQty\t1", "Quantity\tT \tdbo\t\t1"}));
    TMSDependencyList usedBy, uses;
    d->LoadDependencies(usedBy, uses);
    ASSERT_EQ(usedBy.size(), 2u);
    EXPECT_TRUE(uses.empty());
    EXPECT_EQ(usedBy[0].Name, "Orders");
    EXPECT_EQ(usedBy[0].ColumnName, "Qty");
    // The type column is char(2), so the padding blank has to be gone from T.
    EXPECT_EQ(usedBy[1].ObjectType, "T");
}

TEST(MSBindings, BoundObjectQueriesByFamily) {
    // False selects defaults and true selects rules. The condition cdefault = 0 picks the columns
    // of a bound type that have no default themselves.
    EXPECT_EQ(BoundColumnsSQL(8, false, "d'x", "dbo"),
              "SELECT tb.name, tbu.name AS usrname, c.name AS colname FROM systypes t INNER JOIN sysobjects o ON o.id = "
              "t.tdefault INNER JOIN sysusers u ON u.uid = o.uid INNER JOIN syscolumns c ON t.xusertype = c.xusertype "
              "INNER JOIN sysobjects tb ON tb.id = c.id INNER JOIN sysusers tbu ON tbu.uid = tb.uid WHERE c.cdefault = 0 "
              "AND tb.type = 'U' AND u.name = N'dbo' AND o.name = N'd''x' OPTION (ROBUST PLAN)");
    // The second half of the UNION returns bound user types as T with an empty column name, which
    // is how they are told from columns.
    EXPECT_EQ(BoundObjectsSQL(10, true, "r", "dbo"),
              "SELECT do.name, do.type, du.name AS usrname, c.name AS colname, CAST(1 AS bit) AS onobj FROM syscolumns c "
              "INNER JOIN sys.objects o ON o.object_id = c.domain INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
              "INNER JOIN sys.objects do ON do.object_id = c.id INNER JOIN sys.schemas du ON du.schema_id = do.schema_id "
              "WHERE u.name = N'dbo' AND o.name = N'r' UNION SELECT t.name, CAST('T' AS char(2)) AS type, tu.name AS "
              "usrname, CAST('' AS sysname) AS colname, CAST(1 AS bit) AS onobj FROM sys.types t INNER JOIN sys.schemas "
              "tu ON t.schema_id = tu.schema_id INNER JOIN sys.objects o ON o.object_id = t.rule_object_id INNER JOIN "
              "sys.schemas u ON u.schema_id = o.schema_id WHERE u.name = N'dbo' AND o.name = N'r'");
}
