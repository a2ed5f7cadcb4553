// User-defined data types loaded from recorded rows of SQL Server 2008 R2,
// 2000 and 7, their create, drop, rename and alter scripts, and the objects
// that use them.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cattest;

namespace {

// The rows below have 17 tab-separated fields in this order, with \N for null. A field added here
// must be added to each row as well.
const char kColumns2005[] =
    "xusertype\tint\nname\tsysname\nbasename\tsysname\nlength\tsmallint\nprec\ttinyint\nscale\ttinyint\n"
    "owner\tsysname\nallownulls\tbit\ndefname\tsysname\ndown\tsysname\nrulename\tsysname\nrown\tsysname\n"
    "cmt\tvarchar(8000)\ncollation\tsysname\nassembly\tsysname\nassembly_class\tsysname\nis_binary_ordered\tbit\n";
// These are the first 14 columns of the newer set, without the assembly ones. The comment and
// collation must stay last, because the SQL Server 7 case cuts both off the end.
const char kColumns2000[] =
    "xusertype\tint\nname\tsysname\nbasename\tsysname\nlength\tsmallint\nprec\tsmallint\nscale\ttinyint\n"
    "owner\tsysname\nallownulls\tbit\ndefname\tsysname\ndown\tsysname\nrulename\tsysname\nrown\tsysname\n"
    "cmt\tvarchar(8000)\ncollation\tsysname\n";

// Types of the 2008 R2 recording: an nvarchar(50) alias with a bound default
// and rule and a description, an nvarchar(max) one, a CLR type with a bound
// default, decimal and sysname.
const std::vector<std::string> kRows2005 = {
    "257\tAmount\tdecimal\t9\t10\t2\tdbo\t0\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
    "258\tName50\tnvarchar\t100\t0\t0\tsales\t1\td_Name\tdbo\tr_Name\tsales\tA person's name\tLatin1_General_CI_AS\t"
    "\\N\t\\N\t\\N",
    "259\tNote\tnvarchar\t-1\t0\t0\tdbo\t1\t\\N\t\\N\t\\N\t\\N\t\\N\tLatin1_General_CI_AS\t\\N\t\\N\t\\N",
    "260\tPoint\tvarbinary\t-1\t0\t0\tdbo\t1\td_Zero\tdbo\t\\N\t\\N\t\\N\t\\N\tGeometry\tGeometry.Point\t1",
    "256\tsysname\tnvarchar\t256\t0\t0\tsys\t0\t\\N\t\\N\t\\N\t\\N\t\\N\tLatin1_General_CI_AS\t\\N\t\\N\t\\N",
};

// Here the precision of an nvarchar type is already in characters, 50 beside a length of 100
// bytes, whereas the newer rows give 0. The rows name an owner although the loaded types must show
// none.
const std::vector<std::string> kRows2000 = {
    "257\tAmount\tdecimal\t9\t10\t2\tdbo\t0\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
    "258\tName50\tnvarchar\t100\t50\t0\tdbo\t1\td_Name\tdbo\tr_Name\tdbo\tA person's name\tLatin1_General_CI_AS",
    "261\tSysName\tnvarchar\t256\t128\t0\tdbo\t0\t\\N\t\\N\t\\N\t\\N\t\\N\tLatin1_General_CI_AS",
};

// Joins the scripts in collection order, so a comparison with one string also checks the order of
// the types and the system flag, printed as 0 or 1.
std::string ScriptAll(TMSDomains& types) {
    std::string out;
    for (int i = 0; i < types.Count(); ++i) {
        TMSDomain& t = *types.Items(i);
        out += "-- " + t.Owner() + "." + t.Name() + " system=" + std::to_string(t.IsSystem()) + "\r\n" +
               t.GetCreateSQL() + "\r\n" + t.GetDropSQL(t.Name()) + "\r\n";
    }
    return out;
}

}  // namespace

TEST(MSDomains, TypesOf2008R2) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDomains& types = s.Database->Domains();
    // The recorded query is built by the collection itself, so this test checks how rows are read
    // and scripted, not the wording of the query.
    s.Connection->LoadText(RecordedQuery(types.GetRefreshSQL({}, {}), kColumns2005, kRows2005));
    types.Refresh();
    ASSERT_EQ(types.Count(), 5);
    // Within a type the order is create, default, rule, description, since the later batches refer
    // to the type. Lengths come from bytes: 100 gives nvarchar(50), 256 gives nvarchar(128) and -1
    // gives max, while decimal takes precision and scale.
    EXPECT_EQ(ScriptAll(types),
              "-- dbo.Amount system=0\r\nCREATE TYPE [dbo].[Amount]\r\nFROM decimal(10, 2) NOT NULL\r\nGO\r\n"
              "EXEC sp_droptype 'Amount'\r\nGO\r\n"
              "-- sales.Name50 system=0\r\nCREATE TYPE [sales].[Name50]\r\nFROM nvarchar(50) NULL\r\nGO\r\n\r\n"
              "EXEC sp_bindefault 'dbo.d_Name', 'sales.Name50'\r\nGO\r\n\r\n"
              "EXEC sp_bindrule 'sales.r_Name', 'sales.Name50'\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'A person''s name', 'schema', 'sales', 'type', "
              "'Name50'\r\nGO\r\nEXEC sp_droptype 'Name50'\r\nGO\r\n"
              "-- dbo.Note system=0\r\nCREATE TYPE [dbo].[Note]\r\nFROM nvarchar(max) NULL\r\nGO\r\n"
              "EXEC sp_droptype 'Note'\r\nGO\r\n"
              // A CLR type: no bindings written, though a default is bound.
              "-- dbo.Point system=0\r\nCREATE TYPE [dbo].[Point]\r\nEXTERNAL NAME [Geometry].[Geometry.Point]\r\nGO\r\n"
              "EXEC sp_droptype 'Point'\r\nGO\r\n"
              "-- sys.sysname system=1\r\nCREATE TYPE [sys].[sysname]\r\nFROM nvarchar(128) NOT NULL\r\nGO\r\n"
              "EXEC sp_droptype 'sysname'\r\nGO\r\n");
    TMSDomain& name = *types.Find("Name50", "sales");
    // The recorded precision is 0, so 50 can only come from halving the 100 bytes of the nvarchar
    // length.
    EXPECT_EQ(name.Precision(), 50);
    // Owner and name arrive in two columns, down and defname, and are joined with a dot.
    EXPECT_EQ(name.DefObject(), "dbo.d_Name");
    // A length of -1 means max and must pass through unhalved.
    EXPECT_EQ(types.Find("Note", "dbo")->Precision(), -1);

    // One type reloaded alone gives the same.
    s.Connection->LoadText(RecordedQuery(types.GetRefreshSQL("Name50", "sales"), kColumns2005, {kRows2005[1]}));
    // The script is taken before the reload, because RefreshSelf fills the same object that the
    // reference points to.
    const std::string before = name.GetCreateSQL();
    name.RefreshSelf();
    EXPECT_EQ(name.GetCreateSQL(), before);
    // A recorded answer without rows plays a type that is no longer on the server. The single
    // reload must then raise ENoItem and not leave a half-filled type.
    s.Connection->LoadText(RecordedQuery(types.GetRefreshSQL("Gone", "dbo"), kColumns2005, {}));
    TMSDomain* gone = types.Add();
    gone->SetItemName("Gone");
    gone->SetOwner("dbo");
    EXPECT_THROW(gone->RefreshSelf(), ENoItem);
}

// Both older versions share the expected scripts apart from the description, which only version 8
// writes because SQL Server 7 has no extended properties.
TEST(MSDomains, TypesOf2000And7HaveNoOwner) {
    for (int major : {8, 7}) {
        SCOPED_TRACE(major);
        Server s = MakeServer({major == 8 ? "sql2000.conv" : "sql7.conv"});
        ASSERT_TRUE(s.Database->Connect());
        TMSDomains& types = s.Database->Domains();
        std::string columns = kColumns2000;
        std::vector<std::string> rows = kRows2000;
        // For version 7 the header is cut where the cmt line starts. Each row is cut at its
        // second-last tab, which drops the same two fields and leaves 12.
        if (major == 7) {
            columns.resize(columns.find("cmt\t"));
            for (std::string& r : rows)
                r.resize(r.rfind('\t', r.rfind('\t') - 1));
        }
        s.Connection->LoadText(RecordedQuery(types.GetRefreshSQL({}, {}), columns, rows));
        types.Refresh();
        ASSERT_EQ(types.Count(), 3);
        // The rows say dbo, but the owner must come out empty, which is why Find below is called
        // with the name alone.
        for (int i = 0; i < types.Count(); ++i)
            EXPECT_EQ(types.Items(i)->Owner(), "");
        TMSDomain& name = *types.Find("Name50");
        // The older form passes the base type and nullability to sp_addtype as strings. Without an
        // owner, the bindings use the bare name and the description path starts at 'type'.
        EXPECT_EQ(name.GetCreateSQL(),
                  "EXEC sp_addtype 'Name50', 'nvarchar(50)', 'NULL'\r\nGO\r\n\r\n"
                  "EXEC sp_bindefault 'dbo.d_Name', 'Name50'\r\nGO\r\n\r\n"
                  "EXEC sp_bindrule 'dbo.r_Name', 'Name50'\r\nGO" +
                      std::string(major == 8 ? "\r\n\r\nEXEC sp_addextendedproperty 'MS_Description', "
                                               "N'A person''s name', 'type', 'Name50'\r\nGO"
                                             : ""));
        // Only "sysname" itself is the system type.
        EXPECT_FALSE(types.Find("SysName")->IsSystem());
    }
}

// Each case changes a freshly loaded type and expects a script for just that change, so an
// unchanged binding or description must not show up in it.
TEST(MSDomains, AlterRenameAndDropScripts) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDomains& types = s.Database->Domains();
    // Loaded once for all cases: the same recorded answer serves the refresh at the start of every
    // case.
    s.Connection->LoadText(RecordedQuery(types.GetRefreshSQL({}, {}), kColumns2005, kRows2005));
    // A blank comment counts as none, so setting two spaces drops the property, while other text
    // updates the one that was loaded.
    struct Case {
        const char* What;
        std::function<void(TMSDomain&)> Change;
        const char* Script;
    } cases[] = {
        {"comment only", [](TMSDomain& t) { t.SetComment("Names"); },
         "EXEC sp_updateextendedproperty 'MS_Description', N'Names', 'schema', 'sales', 'type', 'Name50'\r\nGO"},
        {"comment dropped", [](TMSDomain& t) { t.SetComment("  "); },
         "EXEC sp_dropextendedproperty 'MS_Description', 'schema', 'sales', 'type', 'Name50'\r\nGO"},
        {"default cleared, future only",
         [](TMSDomain& t) {
             // An emptied default object becomes an unbind call, and the flag adds 'futureonly' as
             // its last argument.
             t.DefFutureOnly = true;
             t.SetDefObject("");
         },
         "EXEC sp_unbindefault 'Name50', 'futureonly'\r\nGO"},
        {"rule replaced",
         [](TMSDomain& t) { t.SetRuleObject("dbo.r_Other"); },
         "EXEC sp_bindrule 'dbo.r_Other', 'Name50'\r\nGO"},
        {"both, future only",
         [](TMSDomain& t) {
             // Each flag affects only its own statement, and the default's batch comes before the
             // rule's even when one binds and the other unbinds.
             t.DefFutureOnly = t.RuleFutureOnly = true;
             t.SetDefObject("dbo.d_Other");
             t.SetRuleObject("");
         },
         "EXEC sp_bindefault 'dbo.d_Other', 'Name50', 'futureonly'\r\nGO\r\n\r\n"
         "EXEC sp_unbindrule 'Name50', 'futureonly'\r\nGO"},
        {"renamed", [](TMSDomain& t) { t.SetName("Name60"); },
         "EXEC sp_rename '[Name50]', 'Name60', 'USERDATATYPE'\r\nGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The refresh throws away the changes of the previous case. The type is looked up again
        // afterwards so that no reference from before the refresh is used.
        types.Refresh();
        TMSDomain& t = *types.Find("Name50", "sales");
        c.Change(t);
        EXPECT_EQ(t.GetModifySQL(), c.Script);
    }
}

// A type is linked in both directions: it uses its bound default and rule, and table columns use
// it. One query returns both kinds and the loader has to sort them.
TEST(MSDomains, DependenciesOfAType) {
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // The type is added by hand and not loaded, because the name alone is enough to build both
    // queries.
    TMSDomain* t = s.Database->Domains().Add();
    t->SetItemName("Name50");
    const std::string columns = "name\tsysname\ntype\tchar(2)\nusrname\tsysname\nonobj\tbit\ncolname\tsysname\n";
    // The first query answers with no rows, so both links come from the second. Its onobj field
    // decides the direction: 0 for d_Name means used by the type, 1 for Customers means using it.
    // The empty last field of d_Name is its missing column name.
    s.Connection->LoadText(RecordedQuery(t->GetDependenciesSQL(), "name\tsysname\nusrname\tsysname\ntype\tchar(2)\n", {}) +
                           RecordedQuery(t->GetOwnDependenciesSQL(), columns,
                                 {"d_Name\tD \tdbo\t0\t", "Customers\tU \tdbo\t1\tName"}));
    TMSDependencyList usedBy, uses;
    t->LoadDependencies(usedBy, uses);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].Name, "d_Name");
    ASSERT_EQ(usedBy.size(), 1u);
    EXPECT_EQ(usedBy[0].Name, "Customers");
    EXPECT_EQ(usedBy[0].ColumnName, "Name");
    // The three parts of the union find the default through tdefault, the rule through domain and
    // the columns through xusertype. They filter by name only, as types of this version carry no
    // owner here.
    EXPECT_EQ(t->GetOwnDependenciesSQL(),
              "SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS colname "
              "FROM systypes t INNER JOIN sysobjects do ON do.id = t.tdefault INNER JOIN sysusers du ON du.uid = do.uid "
              "WHERE t.name = N'Name50' UNION SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, "
              "CAST('' AS sysname) AS colname FROM systypes t INNER JOIN sysobjects do ON do.id = t.domain INNER JOIN "
              "sysusers du ON du.uid = do.uid WHERE t.name = N'Name50' UNION SELECT do.name, do.type, du.name AS "
              "usrname, CAST(1 AS bit) AS onobj, c.name AS colname FROM systypes t INNER JOIN syscolumns c ON "
              "t.xusertype = c.xusertype INNER JOIN sysobjects do ON do.id = c.id INNER JOIN sysusers du ON du.uid = "
              "do.uid WHERE t.name = N'Name50'");
}
