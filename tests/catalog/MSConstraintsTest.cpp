// Checks, foreign keys and triggers one by one (loading rules, definition
// splitting, alter scripts), object dependencies and object grants, on
// recorded SQL Server 2008 R2, 2000 and 7 answers.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace cattest;

namespace {

// Writes one recorded exchange in the form LoadText takes. Only sql gets a line break here, so
// columns and rows must each end in their own; an empty rows string gives a result set that has
// columns but no rows. Where a test takes sql from the method under test, the recording follows
// the query text by itself.
std::string Answer(const std::string& sql, const std::string& columns, const std::string& rows) {
    return "@@ query\n" + sql + "\n@@ columns\n" + columns + "@@ rows\n" + rows;
}

// A connected database with one loaded table dbo.Orders (columns Id, Code).
struct Fixture {
    // Declared before S because members are built in this order and destroyed in reverse: the
    // scope is in place when MakeServer runs and outlasts the server.
    ProviderScope Providers{false, true};
    Server S;
    // Points to the item added to the database's table collection; the fixture never deletes it.
    TMSTable* Table = nullptr;
    // EXPECT is used because an ASSERT macro returns from its function and cannot stand in a
    // constructor. A failed connection is reported, but the setup below still runs.
    explicit Fixture(const char* file) : S(MakeServer({file})) {
        EXPECT_TRUE(S.Database->Connect());
        Table = S.Database->MSTables().Add();
        Table->SetItemName("Orders");
        Table->SetOwner("dbo");
        // Drops what setting the name and owner may have logged, so the table starts with an empty
        // change log, as a loaded one would.
        Table->ModifyList().Clear();
        S.Database->MSTables().SetLoadedCount(1);
    }
    // Sets the name only. Owner, definition and state are left to the test, and changes are not
    // cleared: a test that wants an alter script for one change alone calls Settle afterwards.
    template <class Item, class Collection>
    Item* Loaded(Collection& c, const std::string& name) {
        Item* item = c.Add();
        item->SetItemName(name);
        return item;
    }
    // Clears the change bits and log of an item as a load would.
    static void Settle(TMSBaseItem& item) {
        item.AfterLoad();
        item.ModifyList().Clear();
    }
};

}  // namespace

// ---- Triggers ----

TEST(MSTrigger, DefinitionsSplitIntoPrefixAndBody) {
    // Prefix is the text kept in front of CREATE, Body the text after the AS that ends the header.
    struct Case {
        const char* Server;
        const char* Definition;
        const char* Prefix;
        const char* Body;
    };
    // In the first case the AS after EXECUTE is passed over, the second AS ends the header, and
    // the line break behind it goes. In the second, "execute\r\n  as" still counts in lower case
    // and across a line break; the two blanks before SELECT 2 stay because they share its line,
    // while the trailing line breaks are cut.
    const Case cases[] = {
        // EXECUTE AS: the body starts after the second whole word AS.
        {"sql2008r2.conv", "CREATE TRIGGER t ON x WITH EXECUTE AS OWNER FOR INSERT AS\r\nSELECT 1", "", "SELECT 1"},
        {"sql2008r2.conv", "CREATE TRIGGER t ON x WITH execute\r\n  as 'u' FOR INSERT AS  SELECT 2\r\n\r\n", "",
         "  SELECT 2"},
        // Before 2005 there is no EXECUTE AS: the first AS is taken. Only
        // whole blank lines before the body go.
        {"sql2000.conv", "CREATE TRIGGER t ON x FOR INSERT AS SELECT 3", "", " SELECT 3"},
        // Comments and quoted text before CREATE or AS do not count.
        {"sql2008r2.conv", "\r\n  \r\n-- as made by CREATE\r\nCREATE TRIGGER [as] ON x FOR INSERT /* AS */ AS\r\nSELECT 'AS'",
         "-- as made by CREATE\r\n", "SELECT 'AS'"},
        // No whole word AS: no body.
        {"sql2008r2.conv", "CREATE TRIGGER t ON x FOR INSERT ASK", "", ""},
        // No CREATE at all: no prefix.
        {"sql2008r2.conv", "TRIGGER t AS SELECT 4", "", " SELECT 4"},
    };
    // The server decides which AS is taken, so each case connects to its own recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Definition);
        Fixture f(c.Server);
        TMSTrigger* t = f.Loaded<TMSTrigger>(f.Table->Triggers(), "t");
        t->SetDefinition(c.Definition);
        // Prefix and SQL are read off the definition here, so this call has to follow
        // SetDefinition.
        t->ParseDefinition();
        EXPECT_EQ(t->Prefix(), c.Prefix);
        EXPECT_EQ(t->SQL(), c.Body);
    }
}

// Runs one trigger through three server families with a common tail, which shows that the create
// and alter scripts differ only in their verb. The part after the loop covers changes that need no
// ALTER TRIGGER.
TEST(MSTrigger, ScriptsByFamilyAndChange) {
    struct Case {
        const char* Server;
        bool InsteadOf;
        const char* Clause;
    };
    // INSTEAD OF where the server has it; version 7 writes FOR.
    const Case cases[] = {
        {"sql2008r2.conv", true, "WITH EXECUTE AS CALLER\r\nINSTEAD OF INSERT, DELETE"},
        {"sql2000.conv", true, "INSTEAD OF INSERT, DELETE"},
        {"sql7.conv", true, "FOR INSERT, DELETE"},
        {"sql2000.conv", false, "FOR INSERT, DELETE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Server);
        Fixture f(c.Server);
        TMSTrigger* t = f.Loaded<TMSTrigger>(f.Table->Triggers(), "trg");
        t->SetOwner("dbo");
        // The header names INSERT only, yet the scripts below list INSERT and DELETE. The event
        // list is written from SetEvents and not copied from the definition, which supplies the
        // prefix and the body.
        t->SetDefinition("-- kept\r\nCREATE TRIGGER trg ON Orders FOR INSERT AS\r\nSELECT 1");
        t->ParseDefinition();
        // Events are bit flags joined with OR; the scripts list them as INSERT, DELETE.
        t->SetEvents(msteInsert | msteDelete);
        t->SetTrigType(c.InsteadOf ? msttInsteadOf : msttAfter);
        const std::string tail = std::string("\r\n") + c.Clause + "\r\nAS\r\nSELECT 1\r\nGO";
        EXPECT_EQ(t->GetCreateSQL(), "-- kept\r\nCREATE TRIGGER [dbo].[trg] ON [dbo].[Orders]" + tail);
        // The definition changed: ALTER with the prefix in front.
        EXPECT_EQ(t->GetAlterSQL("trg"), "-- kept\r\nALTER TRIGGER [dbo].[trg] ON [dbo].[Orders]" + tail);
        // The drop text carries the trigger's own name, not the argument. The alter for the
        // enabled state further down does use the name it is given.
        EXPECT_EQ(t->GetDropSQL("old"), "DROP TRIGGER [dbo].[trg]\r\nGO");
    }
    // Enabled state alone: ALTER TABLE with the name handed in.
    Fixture f("sql2008r2.conv");
    TMSTrigger* t = f.Loaded<TMSTrigger>(f.Table->Triggers(), "trg");
    // Without this the name and other values set so far could count as changes. Once settled,
    // SetDisabled is the only one, and the alter shrinks to a single ALTER TABLE.
    Fixture::Settle(*t);
    t->SetDisabled(true);
    EXPECT_EQ(t->GetAlterSQL("trg_old"), "ALTER TABLE [dbo].[Orders]\r\nDISABLE TRIGGER [trg_old]\r\nGO");
    // This statement follows a create, when the trigger already bears its own name, so it says trg
    // where the alter above says trg_old.
    EXPECT_EQ(t->GetPostCreateSQL(), "ALTER TABLE [dbo].[Orders]\r\nDISABLE TRIGGER [trg]\r\nGO");
    // Makes the disabled state the starting point; only then is SetDisabled(false) a change that
    // yields ENABLE TRIGGER. The comment set with it comes as a batch of its own after the state.
    Fixture::Settle(*t);
    t->SetDisabled(false);
    t->SetComment("Why");
    EXPECT_EQ(t->GetAlterSQL("trg"),
              "ALTER TABLE [dbo].[Orders]\r\nENABLE TRIGGER [trg]\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
              "'MS_Description', N'Why', 'schema', 'dbo', 'table', 'Orders', 'trigger', 'trg'\r\nGO");
}

// ---- Checks ----

TEST(MSCheck, LoadingAndScripts) {
    Fixture f("sql2008r2.conv");
    TMSChecks& checks = f.Table->Checks();
    // With both arguments empty the query filters on table, owner and object type alone, so it
    // returns all checks of the table.
    const std::string sql = checks.GetRefreshSQL({}, {});
    // The outer join to the extended properties keeps checks that have no description. They arrive
    // with a null cmt, as the first row below does; an inner join would lose them.
    EXPECT_EQ(sql,
              "SELECT o.id, o.name, c.text, ObjectProperty(o.id, 'CnstIsDisabled') AS dsbl, ObjectProperty(o.id, "
              "'CnstIsNotRepl') AS nrepl, CAST(p.[value] AS varchar(8000)) AS cmt FROM sysobjects o INNER JOIN "
              "syscomments c ON o.id = c.id INNER JOIN sys.objects t ON t.object_id = o.parent_obj INNER JOIN "
              "sys.schemas u ON u.schema_id = t.schema_id LEFT OUTER JOIN sys.extended_properties p ON p.major_id = "
              "o.id AND p.name = 'MS_Description' WHERE t.name = N'Orders' AND u.name = N'dbo' AND o.xtype = 'C' "
              "OPTION (ROBUST PLAN)");
    // One pair of outer parentheses goes; "()" alone stays.
    f.S.Connection->LoadText(Answer(sql, "id\tint\nname\tsysname\ntext\tnvarchar(4000)\ndsbl\tint\nnrepl\tint\ncmt\tvarchar(8000)\n",
                                    "1\tCK__Orders__Id__12\t(([Id]>(0)))   \t0\t0\t\\N\n"
                                    "2\tCK_Empty\t()\t1\t1\tKept\n"));
    // The answer must be loaded before this call, which runs the query and fills the collection
    // from the two rows.
    checks.Refresh();
    // Stops the test if a row was lost, since the references below index both items.
    ASSERT_EQ(checks.Count(), 2);
    TMSCheck& sys = *checks.Items(0);
    TMSCheck& named = *checks.Items(1);
    // Traced: "(([Id]>(0)))   " loses its trailing blanks, then one outer pair, and "([Id]>(0))"
    // is left. The create script puts its own pair around this, which gives back the text the
    // server stored.
    EXPECT_EQ(sys.Condition(), "([Id]>(0))");
    // Taking the pair away here would leave no condition at all. The script wraps this text like
    // the others, so it shows up below as "(())".
    EXPECT_EQ(named.Condition(), "()");
    EXPECT_TRUE(named.Disabled() && named.NotForRepl());
    EXPECT_TRUE(sys.IsSystemNamed());
    // A system name is left to the server unless a comment or the disable
    // statement needs it.
    EXPECT_EQ(sys.GetCreateSQL(), "ALTER TABLE [dbo].[Orders]\r\nADD CHECK (([Id]>(0)))\r\nGO");
    // The extended property finds the constraint by name, so the ADD has to give that name as
    // well. Otherwise the server would pick another and the second batch would miss its target.
    sys.SetComment("Positive");
    EXPECT_EQ(sys.GetCreateSQL(),
              "ALTER TABLE [dbo].[Orders]\r\nADD CONSTRAINT [CK__Orders__Id__12] CHECK (([Id]>(0)))\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Positive', 'schema', 'dbo', 'table', 'Orders', "
              "'constraint', 'CK__Orders__Id__12'\r\nGO");
    // Two separate settings meet here. WITH NOCHECK on the ADD leaves existing rows untested,
    // while the disabled state needs its own NOCHECK CONSTRAINT statement once the constraint
    // exists.
    named.SetWithCheck(false);
    // The order matters: the disable and comment batches both address the constraint by name and
    // so can only run after the ADD.
    const std::string namedCreate =
        "ALTER TABLE [dbo].[Orders]\r\nWITH NOCHECK ADD CONSTRAINT [CK_Empty] CHECK NOT FOR REPLICATION (())\r\nGO"
        "\r\n\r\nALTER TABLE [dbo].[Orders]\r\nNOCHECK CONSTRAINT [CK_Empty]\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
        "'MS_Description', N'Kept', 'schema', 'dbo', 'table', 'Orders', 'constraint', 'CK_Empty'\r\nGO";
    EXPECT_EQ(named.GetCreateSQL(), namedCreate);
    // Enabled state alone, then a new condition: drop and add again.
    named.SetDisabled(false);
    EXPECT_EQ(named.GetAlterSQL("CK_Empty"), "ALTER TABLE [dbo].[Orders]\r\nCHECK CONSTRAINT [CK_Empty]\r\nGO");
    // Puts the disabled state back so that the script below has to restore it after the constraint
    // is added again.
    named.SetDisabled(true);
    named.SetCondition("[Id]<>(5)");
    // The drop takes the name passed in and the ADD the current one, so a new name and a new
    // condition fit in one script. Dropping also loses the disabled state and the description,
    // which is why both are written again.
    EXPECT_EQ(named.GetAlterSQL("CK_Old"),
              "ALTER TABLE [dbo].[Orders]\r\nDROP CONSTRAINT [CK_Old]\r\nGO\r\n\r\nALTER TABLE [dbo].[Orders]\r\n"
              "WITH NOCHECK ADD CONSTRAINT [CK_Empty] CHECK NOT FOR REPLICATION ([Id]<>(5))\r\nGO\r\n\r\nALTER TABLE "
              "[dbo].[Orders]\r\nNOCHECK CONSTRAINT [CK_Empty]\r\nGO\r\n\r\nEXEC sp_addextendedproperty "
              "'MS_Description', N'Kept', 'schema', 'dbo', 'table', 'Orders', 'constraint', 'CK_Empty'\r\nGO");
    // The old name is qualified and bracketed, the new one bare: sp_rename takes its second
    // argument literally, and brackets would become part of the name.
    EXPECT_EQ(named.GetRenameSQL("CK_Old"), "EXEC sp_rename '[dbo].[CK_Old]', 'CK_Empty', 'OBJECT'\r\nGO");
}

// ---- Foreign keys ----

namespace {

// A row of the foreign-key query: the named values, 0 or NULL elsewhere.
std::string KeyRow(const std::vector<std::string>& columns, const std::map<std::string, std::string>& values) {
    std::string row;
    for (const std::string& c : columns) {
        // Runs over the query's columns, not over the map. A value whose name the query does not
        // select is left out silently, so the map may hold names that only some server families
        // know.
        auto it = values.find(c);
        // An empty row marks the first column, so the first value must not be an empty string or
        // the tab after it would be missing.
        row += (row.empty() ? "" : "\t") + (it != values.end() ? it->second : c == "cmt" ? "\\N" : "0");
    }
    return row + "\n";
}

// Reads the column names out of a query's select list. The 7 is the length of "SELECT ", and the
// list ends at the first " FROM ", so it must not hold a subquery. For "o.id, ObjectProperty(o.id,
// 'CnstIsDisabled') AS dsbl" the result is id and dsbl: the comma inside the parentheses does not
// split.
std::vector<std::string> SelectedColumns(const std::string& sql) {
    std::vector<std::string> names;
    const std::string list = sql.substr(7, sql.find(" FROM ") - 7);
    size_t start = 0;
    int depth = 0;
    // Runs one step past the end so that the last item, which has no comma behind it, is stored
    // too. The bounds tests keep that step from reading a character.
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] == '(')
            ++depth;
        if (i < list.size() && list[i] == ')')
            --depth;
        if (i == list.size() || (list[i] == ',' && depth == 0)) {
            std::string item = list.substr(start, i - start);
            // The last AS is the alias. In "CAST(p.[value] AS varchar(8000)) AS cmt" the first one
            // belongs to the cast, and searching from the front would give a type instead of cmt.
            const size_t as = item.rfind(" AS ") != std::string::npos ? item.rfind(" AS ") : item.rfind(" as ");
            // Without an alias the text after the last dot is the name. With no dot either, npos +
            // 1 wraps to 0 and the item is taken whole.
            item = as != std::string::npos ? item.substr(as + 4) : item.substr(item.rfind('.') + 1);
            names.push_back(item);
            start = i + 1;
        }
    }
    return names;
}

}  // namespace

TEST(MSForeignKey, ActionsByFamily) {
    // Values holds the action columns of the server family; Delete and Update are the actions they
    // must load as, and Actions is the text that ends the constraint clause.
    struct Case {
        const char* Server;
        std::map<std::string, std::string> Values;
        TMSFKAction Delete, Update;
        const char* Actions;
    };
    // 2005 codes outside 0 to 3 are left at NO ACTION; 2000 reads cascades
    // only; version 7 reads and writes no action.
    const Case cases[] = {
        {"sql2008r2.conv", {{"delete_referential_action", "2"}, {"update_referential_action", "7"}}, msfkaSetNull,
         msfkaNo, "\r\n    ON UPDATE NO ACTION\r\n    ON DELETE SET NULL"},
        {"sql2000.conv", {{"dcsc", "1"}, {"ucsc", "0"}}, msfkaCascade, msfkaNo,
         "\r\n    ON UPDATE NO ACTION\r\n    ON DELETE CASCADE"},
        {"sql7.conv", {{"dcsc", "1"}}, msfkaNo, msfkaNo, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Server);
        Fixture f(c.Server);
        // The key row gives its columns by id only, so the referenced table has to exist with
        // loaded columns before a name such as Key can be written.
        TMSTable* customers = f.S.Database->MSTables().Add();
        customers->SetItemName("Customers");
        customers->SetOwner("dbo");
        // Loaded columns answer by column id, whatever their position.
        for (auto [table, name, id] : {std::tuple{f.Table, "Code", 3}, std::tuple{customers, "Key", 1}}) {
            TMSField* field = table->Fields().Add();
            field->SetItemName(name);
            table->Fields().SetFullRefreshTick(1);
            f.S.Connection->LoadText(Answer(table->Fields().GetRefreshSQL({}, {}), "name\tsysname\ncolid\tint\n",
                                            std::string(name) + "\t" + std::to_string(id) + "\n"));
            // The refresh of the columns is given a second answer, for the key status query. It
            // has no rows but still declares its columns.
            f.S.Connection->LoadText(Answer(table->Fields().GetKeyStatusSQL(-1), "status\tint\ncolid\tint\n", ""));
            table->Fields().Refresh();
        }
        TMSForeignKeys& keys = f.Table->ForeignKeys();
        const std::string sql = keys.GetRefreshSQL({}, {});
        std::map<std::string, std::string> values = c.Values;
        // insert leaves entries that are already there untouched, so a value from the case wins
        // over these defaults. The ids 3 in fkey1 and 1 in rkey1 are what must turn into Code and
        // Key.
        values.insert({{"id", "1"}, {"name", "FK__Orders__Cust__1"}, {"ftname", "Customers"}, {"rtown", "dbo"},
                       {"keycnt", "1"}, {"fkey1", "3"}, {"rkey1", "1"}});
        std::string columns;
        // The query differs by family, so the column list is built from its text. Names containing
        // "name" and rtown are strings, the rest int; that includes cmt, which KeyRow fills with
        // NULL.
        for (const std::string& name : SelectedColumns(sql))
            columns += name + (name.find("name") != std::string::npos || name == "rtown" ? "\tsysname\n" : "\tint\n");
        f.S.Connection->LoadText(Answer(sql, columns, KeyRow(SelectedColumns(sql), values)));
        keys.Refresh();
        ASSERT_EQ(keys.Count(), 1);
        TMSForeignKey& fk = *keys.Items(0);
        EXPECT_EQ(fk.DeleteAction(), c.Delete);
        EXPECT_EQ(fk.UpdateAction(), c.Update);
        // System-named and enabled: written without its name.
        EXPECT_EQ(fk.GetTableConstraintClause(),
                  std::string("FOREIGN KEY ([Code]) \r\n    REFERENCES [dbo].[Customers] ([Key]) ") + c.Actions);
        // Disabled, the same key keeps its name and adds its NOCHECK.
        fk.SetDisabled(true);
        // rfind with position 0 can match only at the start, so this tests how the clause begins.
        // The name is needed because the NOCHECK statement below refers to it.
        EXPECT_EQ(fk.GetTableConstraintClause().rfind("CONSTRAINT [FK__Orders__Cust__1] FOREIGN KEY", 0), 0u);
        EXPECT_EQ(fk.GetPostCreateSQL(), "ALTER TABLE [dbo].[Orders]\r\nNOCHECK CONSTRAINT [FK__Orders__Cust__1]\r\nGO");
    }
}

TEST(MSForeignKey, CommentAfterOneLineBreakAndAlterScripts) {
    Fixture f("sql2008r2.conv");
    TMSForeignKey* fk = f.Loaded<TMSForeignKey>(f.Table->ForeignKeys(), "FK_Orders_Customers");
    // Pairs of column name and id, given directly, so this key needs no loaded columns in either
    // table.
    fk->SetTableFields({{"CustId", 3}, {"Region", 4}});
    fk->SetForeignTable("Customers");
    // An owner other than dbo shows that REFERENCES uses the foreign table's owner and not that of
    // Orders.
    fk->SetForeignTableOwner("sales");
    fk->SetForeignTableFields({{"Id", 1}, {"Region", 2}});
    fk->SetComment("Who ordered");
    // The comment batch follows GO after a single line break, while the scripts of checks and
    // triggers leave a blank line there.
    const std::string create =
        "ALTER TABLE [dbo].[Orders]\r\n    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustId], [Region]) "
        "\r\n    REFERENCES [sales].[Customers] ([Id], [Region]) \r\n    ON UPDATE NO ACTION\r\n    ON DELETE NO "
        "ACTION\r\nGO\r\nEXEC sp_addextendedproperty 'MS_Description', N'Who ordered', 'schema', 'dbo', 'table', "
        "'Orders', 'constraint', 'FK_Orders_Customers'\r\nGO";
    EXPECT_EQ(fk->GetCreateSQL(), create);
    Fixture::Settle(*fk);
    // The same names in another case are no change.
    fk->SetTableFields({{"custid", 3}, {"REGION", 4}});
    EXPECT_EQ(fk->ChangeBits(), 0);
    fk->SetDisabled(true);
    EXPECT_EQ(fk->GetAlterSQL("FK_Orders_Customers"),
              "ALTER TABLE [dbo].[Orders]\r\nNOCHECK CONSTRAINT [FK_Orders_Customers]\r\nGO");
    // The key is still marked as disabled from above, but an action cannot be altered in place.
    // The script therefore turns from one NOCHECK into a drop under the old name and a new ADD.
    fk->SetDeleteAction(msfkaCascade);
    EXPECT_EQ(fk->GetAlterSQL("FK_Old").rfind("ALTER TABLE [dbo].[Orders]\r\nDROP CONSTRAINT [FK_Old]\r\nGO\r\n\r\n"
                                              "ALTER TABLE [dbo].[Orders]\r\n    ADD CONSTRAINT [FK_Orders_Customers]",
                                              0),
              0u);
}

// ---- Dependencies ----

TEST(MSDependencies, RowsGoToTheirSide) {
    for (const char* server : {"sql2000.conv", "sql2008r2.conv"}) {
        SCOPED_TRACE(server);
        Fixture f(server);
        const bool y2005 = std::string(server) == "sql2008r2.conv";
        // Set before the query is built, since the name goes into its text. The quote must come
        // out doubled in each of the literals checked below.
        f.Table->SetItemName("Or'ders");
        const std::string sql = f.Table->GetDependenciesSQL();
        // Names are doubled inside literals; rows of the table's triggers and
        // constraints come in through their parent.
        EXPECT_NE(sql.find(y2005 ? "WHERE (os.name = N'dbo' AND (o.name = N'Or''ders' OR po.name = 'Or''ders')) "
                                   "OR (ros.name = N'dbo' AND (ro.name = N'Or''ders' OR pod.name = 'Or''ders')) "
                                 : "WHERE (u.name = N'dbo' AND (o.name = N'Or''ders' OR po.name = 'Or''ders')) OR "
                                   "(ud.name = N'dbo' AND (od.name = N'Or''ders' OR pod.name = 'Or''ders'))"),
                  std::string::npos);
        const std::string prefix = y2005 ? "" : "0\t0\t";
        // The first branch of a UNION names the columns of the whole result, so for 2005 the query
        // is cut there before its select list is read.
        std::string columns;
        for (const std::string& name : SelectedColumns(y2005 ? sql.substr(0, sql.find(" UNION ALL ")) : sql))
            columns += name + (name == "number" || name == "depnumber" || name == "selall" || name == "resultobj" ||
                                       name == "readobj"
                                   ? "\tint\n"
                                   : "\tsysname\n");
        // The view reads the table (used by); the table's trigger updates
        // Stock (uses: the referenced object is no child of the table).
        f.S.Connection->LoadText(Answer(
            sql, columns,
            y2005 ? "vOrders\tdbo\tV \tOr'ders\tdbo\tU \t\\N\t\\N\t\\N\t\\N\tId\tCode\t1\t0\t0\n"
                    "trg_Orders\tdbo\tTR\tStock\tdbo\tU \tOr'ders\tU \t\\N\t\\N\t\\N\tQty\t0\t1\t0\n"
                  : "0\t0\t0\t0\t1\tvOrders\tV \tdbo\t\\N\t\\N\tOr'ders\tU \tdbo\t\\N\t\\N\tId\tCode\n"
                    "0\t0\t0\t1\t0\ttrg_Orders\tTR\tdbo\tOr'ders\tU \tStock\tU \tdbo\t\\N\t\\N\t\\N\tQty\n"));
        // The table's own rows state their side: a foreign key of Lines
        // references it (used by), it has a user type (uses).
        f.S.Connection->LoadText(Answer(f.Table->GetOwnDependenciesSQL(),
                                        "name\tsysname\ntype\tchar(2)\nusrname\tsysname\ndepcolname\tsysname\n"
                                        "onobj\tbit\nparname\tsysname\ncolname\tsysname\n",
                                        "FK_Lines\tF \tdbo\tId\t1\tLines\t\\e\nMoney2\tT \tdbo\tTotal\t0\t\\e\t\\e\n"));
        TMSDependencyList usedBy, uses;
        f.Table->LoadDependencies(usedBy, uses);
        ASSERT_EQ(usedBy.size(), 2u);
        EXPECT_EQ(usedBy[0].Name, "vOrders");
        // The type arrives as "V ", padded to two characters, and is stored trimmed.
        EXPECT_EQ(usedBy[0].ObjectType, "V");
        EXPECT_EQ(usedBy[0].ColumnName, "Id");  // the view's column
        EXPECT_EQ(usedBy[0].RefColumnName, "Code");
        EXPECT_EQ(usedBy[0].Flags, 4);  // read
        // Rows of the table's own query are added behind those of the dependency query, here and
        // in the other list.
        EXPECT_EQ(usedBy[1].Name, "FK_Lines");
        EXPECT_EQ(usedBy[1].ParentName, "Lines");
        ASSERT_EQ(uses.size(), 2u);
        // The row names trg_Orders as the dependent object, but the entry is Stock, the far end as
        // seen from the table. ColumnName is the far object's column too: Qty here, Id for the
        // view above.
        EXPECT_EQ(uses[0].Name, "Stock");
        EXPECT_EQ(uses[0].ColumnName, "Qty");
        EXPECT_EQ(uses[0].Flags, 2);  // updated
        EXPECT_EQ(uses[1].Name, "Money2");
        EXPECT_EQ(uses[1].ObjectType, "T");

        // A failing query leaves both lists empty.
        f.S.Connection->LoadText("@@ query\n" + f.Table->GetOwnDependenciesSQL() +
                                 "\n@@ error 42S02 208 Invalid object name 'sysforeignkeys'.\n");
        // Both lists still hold two entries from the call before, so this shows that a failure
        // clears them and does not merely leave them unfilled.
        EXPECT_THROW(f.Table->LoadDependencies(usedBy, uses), EDatabaseError);
        EXPECT_TRUE(usedBy.empty() && uses.empty());
    }
}

TEST(MSDependencies, AProcedureGroupMatchesItsNumberBefore2005) {
    Fixture f("sql2000.conv");
    TMSProcedure* p = f.S.Database->Procedures().Add();
    p->SetItemName("pr");
    p->SetOwner("dbo");
    // Before 2005 several procedures could share one name and differ by number. Without the number
    // in the filter, rows of the rest of the group would be mixed in.
    p->SetNumber(2);
    const std::string sql = p->GetDependenciesSQL();
    // The number is tested on both sides, as the dependent object here and as the referenced one
    // in the next check.
    EXPECT_NE(sql.find("(o.name = N'pr' AND d.number = 2))"), std::string::npos);
    EXPECT_NE(sql.find("(od.name = N'pr' AND d.depnumber = 2))"), std::string::npos);
}

// ---- Grants ----

TEST(MSGrants, StatementsPerGranteeAndStateWithColumnsById) {
    Fixture f("sql2000.conv");
    // The grants query finds the table by this id, which appears in it as p.id = 77.
    f.Table->SetOid(77);
    // Column 2 was dropped: Total has id 3 although it is the second column.
    for (auto [name, id] : {std::pair{"Id", 1}, std::pair{"Total", 3}}) {
        TMSField* field = f.Table->Fields().Add();
        field->SetItemName(name);
        (void)id;
    }
    f.S.Connection->LoadText(Answer(f.Table->Fields().GetRefreshSQL({}, {}), "name\tsysname\ncolid\tint\n",
                                    "Id\t1\nTotal\t3\n"));
    f.S.Connection->LoadText(Answer(f.Table->Fields().GetKeyStatusSQL(-1), "status\tint\ncolid\tint\n", ""));
    f.Table->Fields().Refresh();
    // Written out in full, so it also pins the text the grants send. colnum is the highest column
    // id, 3 here, although the table has only two columns.
    const std::string sql =
        "SELECT p.action, p.protecttype, p.columns, p.grantor, MAX(c.colid) AS colnum, u.name FROM sysprotects p "
        "INNER JOIN sysusers u ON u.uid = p.uid LEFT OUTER JOIN syscolumns c ON c.id = p.id WHERE p.id = 77 GROUP BY "
        "p.id, p.action, p.protecttype, p.columns, p.grantor, u.name";
    // SELECT and INSERT to public, DELETE denied to public, UPDATE of the
    // column with id 3 (bit 3) to clerk with the grant option, a bitmap
    // whose bit 0 means the whole object, and an action that is no object
    // permission.
    f.S.Connection->LoadText(Answer(sql,
                                    "action\tint\nprotecttype\tint\ncolumns\tvarbinary(8)\ngrantor\tint\n"
                                    "colnum\tint\nname\tsysname\n",
                                    "193\t205\t\\N\t1\t3\tpublic  \n"
                                    "195\t205\t\\N\t1\t3\tpublic\n"
                                    "196\t206\t\\N\t1\t3\tpublic\n"
                                    "197\t204\t0x08\t1\t3\tclerk\n"
                                    "26\t205\t0x0F\t1\t3\tclerk\n"
                                    "198\t205\t\\N\t1\t3\tclerk\n"));
    // "public  " and "public" merge into one statement, so names are trimmed before grouping. 0x08
    // is binary 1000, bit 3 alone, hence (Total); 0x0F has bit 0 set, so REFERENCES gets no column
    // list. The last row adds nothing. The statements stand in alphabetical order, not in row
    // order.
    EXPECT_EQ(f.Table->Grants().GetGrantsSQL(),
              "DENY DELETE\r\nON [dbo].[Orders]\r\nTO [public]\r\nGO\r\n\r\n"
              "GRANT REFERENCES\r\nON [dbo].[Orders]\r\nTO [clerk]\r\nGO\r\n\r\n"
              "GRANT SELECT, INSERT\r\nON [dbo].[Orders]\r\nTO [public]\r\nGO\r\n\r\n"
              "GRANT UPDATE\r\nON [dbo].[Orders] (Total)\r\nTO [clerk] WITH GRANT OPTION\r\nGO");
    // No permissions: no text.
    f.Table->SetOid(78);
    std::string none = sql;
    // The 9 is the length of "p.id = 77". If that text were gone from the query, replace would
    // throw on npos.
    none.replace(none.find("p.id = 77"), 9, "p.id = 78");
    f.S.Connection->LoadText(Answer(none, "action\tint\nprotecttype\tint\ncolumns\tvarbinary(8)\ngrantor\tint\n"
                                          "colnum\tint\nname\tsysname\n", ""));
    // The new id brings an empty result, so nothing of the permissions read for 77 is left over.
    EXPECT_EQ(f.Table->Grants().GetGrantsSQL(), "");
}
