// Stored procedures loaded from recorded SQL Server 2000 and 2008 R2
// catalogs (proc2000.conv, proc2008r2.conv) in bulk and one by one, their
// scripts against golden texts, and the reading of parameter defaults from a
// procedure's header.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

// Each procedure's create and drop scripts, with a header line naming it.
std::string ScriptAll(TMSDatabase& db) {
    std::string out;
    for (int i = 0; i < db.Procedures().Count(); ++i) {
        TMSProcedure& p = *db.Procedures().Items(i);
        // The number goes into the header because members of one group share owner and name.
        // Without it, the blocks for usp_Group;1 and usp_Group;2 would have the same title in the
        // golden text.
        out += "-- procedure " + p.Owner() + "." + p.Name() + ";" + std::to_string(p.Number()) + "\r\n" +
               p.GetCreateSQL() + "\r\n" + p.GetDropSQL(p.Name()) + "\r\n";
    }
    return out;
}

// A model summary: what each procedure and parameter holds.
std::string Describe(TMSDatabase& db) {
    std::string out;
    for (int i = 0; i < db.Procedures().Count(); ++i) {
        TMSProcedure& p = *db.Procedures().Items(i);
        // Owner and execution context are not printed here, so a difference in them has to show up
        // in the scripts instead. Items are walked by index, so two databases give equal text only
        // if their procedures stand in the same order.
        out += p.Name() + ";" + std::to_string(p.Number()) + " enc=" + std::to_string(p.IsEncryption()) +
               " clr=" + std::to_string(p.IsCLR()) + " cmt=" + p.GetComment() + " body=" + p.Body() + "\n" +
               p.Def() + "\n";
        for (const auto& a : p.Arguments())
            out += "  " + a->Name() + " " + a->GetDeclaration() + " cmt=" + a->Comment() + "\n";
    }
    return out;
}

// Base and Conv are the recordings loaded together into one server. Golden names the expected
// script text, and Y2005 picks the expectations that differ between the two catalogs.
struct Family {
    const char* Base;
    const char* Conv;
    const char* Golden;
    bool Y2005;
};

const Family kFamilies[] = {
    {"sql2008r2.conv", "proc2008r2.conv", "proc2008r2.sql", true},
    {"sql2000.conv", "proc2000.conv", "proc2000.sql", false},
};

// Both recordings must give back exactly this text, CRLF line ends included. It holds traps for
// the header reader: an equals sign inside a line comment after the real default, and a comma
// inside a type's parentheses.
const char kLongDef[] =
    "CREATE PROCEDURE dbo.usp_Long (\r\n    @Id int = 5 OUTPUT, -- the default = 9\r\n"
    "    @Amount decimal(10, 2) = 1.5,\r\n    @Name varchar(10) = 'x')\r\n"
    "AS\r\nSET NOCOUNT ON\r\nSELECT @Id = COUNT(*) FROM dbo.Orders\r\nWHERE Name = @Name";

}  // namespace

// For each recorded server the procedures are loaded in bulk, checked field by field, then loaded
// one at a time into a second server. Both ways must end in the same model and scripts, so a
// change to one loading path has to be matched in the other.
TEST(MSProcedures, BulkAndSingleLoadsGiveTheSameModelAndGoldenScripts) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.Conv);
        Server bulk = MakeServer({f.Base, f.Conv});
        ASSERT_TRUE(bulk.Database->Connect());
        // Connecting may send statements of its own. Clearing the log here makes the count below
        // cover the bulk refresh alone.
        bulk.Connection->ClearLog();
        TMSProcedures& procs = bulk.Database->Procedures();
        procs.Refresh();
        // The list, (2000: the text rows from the third on,) the parameters.
        EXPECT_EQ(bulk.Connection->Statements().size(), f.Y2005 ? 2u : 3u);
        // Each member of a numbered group is an item of its own. On 2000 the four are usp_Long,
        // usp_Secret and two usp_Group members; 2008 R2 adds usp_Clr.
        ASSERT_EQ(procs.Count(), f.Y2005 ? 5 : 4);

        TMSProcedure& longProc = *procs.Find("usp_Long", "dbo");
        // Five syscomments rows on 2000, in colid order, nothing between them.
        EXPECT_EQ(longProc.Def(), kLongDef);
        EXPECT_EQ(longProc.GetComment(), "Long procedure");
        ASSERT_EQ(longProc.Arguments().size(), 3u);
        const TMSSPArgument& id = *longProc.Arguments()[0];
        EXPECT_TRUE(id.IsOutput());
        EXPECT_EQ(id.Comment(), "The key");
        EXPECT_EQ(id.OldComment(), "The key");
        // 2000 reads defaults from the header; 2005 trusts the catalog, which
        // has none for T-SQL parameters.
        EXPECT_EQ(id.DefaultValue(), f.Y2005 ? "" : "5");
        EXPECT_EQ(longProc.Arguments()[1]->GetTypeText(), "decimal(10, 2)");
        // The comma inside decimal(10, 2) does not end the parameter.
        EXPECT_EQ(longProc.Arguments()[1]->DefaultValue(), f.Y2005 ? "" : "1.5");
        EXPECT_EQ(longProc.Arguments()[2]->DefaultValue(), f.Y2005 ? "" : "'x'");
        // GetParamDefault reads the header text itself, so it gives 5 on both servers, even on
        // 2008 R2 where DefaultValue is empty. The "= 9" in the comment behind the parameter must
        // not be picked up.
        EXPECT_EQ(longProc.GetParamDefault("@Id"), "5");
        EXPECT_EQ(longProc.GetParamDefault("@Name"), "'x'");

        // The name and group number are passed as one text, and the empty owner does not restrict
        // the search. The cast is needed to reach the members specific to procedures.
        auto* group2 = dynamic_cast<TMSProcedure*>(procs.FindItem("usp_Group;2", "", false));
        ASSERT_NE(group2, nullptr);
        EXPECT_EQ(group2->Number(), 2);
        ASSERT_EQ(group2->Arguments().size(), 1u);
        // Unlike the defaults of usp_Long, this one is expected on both servers, so a numbered
        // member must get its default on 2008 R2 too.
        EXPECT_EQ(group2->Arguments()[0]->DefaultValue(), "7");
        // A name without a number means the first member of the group.
        EXPECT_EQ(dynamic_cast<TMSProcedure*>(procs.FindItem("usp_Group", "", false))->Number(), 1);

        TMSProcedure& secret = *procs.Find("usp_Secret", "dbo");
        EXPECT_TRUE(secret.IsEncryption());
        // The server gives no text for an encrypted procedure: Def stays empty, while Body carries
        // a placeholder comment.
        EXPECT_EQ(secret.Def(), "");
        EXPECT_EQ(secret.Body(), "/* encrypted */");
        if (f.Y2005) {
            TMSProcedure& clr = *procs.Find("usp_Clr", "dbo");
            EXPECT_TRUE(clr.IsCLR());
            EXPECT_EQ(clr.ExecContext(), msecUser);
            EXPECT_EQ(clr.Arguments()[0]->Size(), 20);  // 40 bytes of nvarchar
            // For a CLR parameter the default does come from the catalog, so DefaultValue is
            // filled here although it is empty for the T-SQL parameters of the same server.
            EXPECT_EQ(clr.Arguments()[0]->DefaultValue(), "'abc'");
            EXPECT_EQ(clr.Arguments()[1]->GetTypeText(), "nvarchar(max)");
        }
        // Filling an object from the catalog must not count as an edit, or a freshly loaded
        // procedure would look changed.
        EXPECT_FALSE(longProc.IsModified());
        const std::string bulkModel = Describe(*bulk.Database);
        const std::string bulkScript = ScriptAll(*bulk.Database);

        Server single = MakeServer({f.Base, f.Conv});
        ASSERT_TRUE(single.Database->Connect());
        // Only the identity is copied: name, owner and number. Everything else has to come from
        // the single refresh. The number is required because the two usp_Group members differ in
        // nothing else here, and keeping the order lets the texts be compared directly.
        for (int i = 0; i < procs.Count(); ++i) {
            auto* p = single.Database->Procedures().Add();
            p->SetItemName(procs.Items(i)->Name());
            p->SetOwner(procs.Items(i)->Owner());
            p->SetNumber(procs.Items(i)->Number());
        }
        for (int i = 0; i < single.Database->Procedures().Count(); ++i)
            single.Database->Procedures().Items(i)->RefreshSelf();
        EXPECT_EQ(Describe(*single.Database), bulkModel);
        // Since the single scripts equal the bulk ones, the golden comparison below holds for both
        // ways of loading.
        EXPECT_EQ(ScriptAll(*single.Database), bulkScript);
        WriteGolden(f.Golden, bulkScript);
        EXPECT_EQ(bulkScript, ReadGolden(f.Golden));
    }
}

TEST(MSProcedures, SingleRefreshOfAMissingProcedureRaisesENoItem) {
    Server s = MakeServer({"sql2000.conv", "proc2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // This records a reply with a column but no rows for the exact query the refresh will send.
    // The number is 1 because the procedure added below never sets one, and 1 is what it starts
    // with.
    s.Connection->LoadText("@@ query\n" + s.Database->Procedures().GetProceduresSQL("usp_None", "dbo", 1) +
                           "\n@@ columns\nid\tint\n@@ rows\n");
    auto* p = s.Database->Procedures().Add();
    p->SetItemName("usp_None");
    p->SetOwner("dbo");
    try {
        p->Refresh();
        // A refresh that returns quietly would otherwise let the test pass without reaching the
        // check of the message.
        FAIL() << "no error";
    } catch (const ENoItem& e) {
        EXPECT_EQ(e.Message(), "Item 'usp_None' is not found in collection.");
    }
}

TEST(MSProcedures, ParameterDefaultsFromTheHeader) {
    // Expected is empty when no default can be read. A value ends at a comma outside parentheses
    // and quotes, at the list's closing parenthesis, or at OUTPUT, WITH, FOR REPLICATION or AS.
    // Names match whole, so @a is not found in @ab. A line break inside a value becomes one space:
    // "1", CRLF and "  + 2" give "1   + 2", with three spaces. An unclosed quote leaves no
    // default, an unclosed bracket swallows the parameters after it, and an unclosed comment keeps
    // the value before it.
    struct Case {
        const char* Def;
        const char* Param;
        const char* Expected;
    } cases[] = {
        {"CREATE PROCEDURE p @a int = 5 OUTPUT, @b varchar(10) = 'x' AS SELECT 1", "@a", "5"},
        {"CREATE PROCEDURE p (@a int = 5 OUTPUT, @b varchar(10) = 'x')\r\nAS SELECT 1", "@b", "'x'"},
        {"CREATE PROCEDURE p @a int /* = 3 */, @b int AS SELECT 1", "@a", ""},
        // A comma inside a type's parentheses does not end the parameter.
        {"CREATE PROCEDURE p @a decimal(10, 2) = 1.5 AS SELECT 1", "@a", "1.5"},
        {"CREATE PROCEDURE p (@a decimal(10, 2) = 1.5, @b int = (2)) AS SELECT 1", "@b", "(2)"},
        {"CREATE PROCEDURE p @a int = 1\r\n  + 2 AS SELECT 1", "@a", "1   + 2"},
        {"CREATE PROCEDURE p @a varchar(5) = 'a,b' WITH RECOMPILE AS SELECT 1", "@a", "'a,b'"},
        {"CREATE PROCEDURE p @a int = NULL FOR REPLICATION AS SELECT 1", "@a", "NULL"},
        {"CREATE PROCEDURE p @ab int = 1, @a int = 2 AS SELECT 1", "@a", "2"},
        {"CREATE PROCEDURE p @a int = AS SELECT 1", "@a", ""},
        {"CREATE PROCEDURE p @a int = 'open AS SELECT 1", "@a", ""},
        {"CREATE PROCEDURE p @a int = [open, @b int = 1 AS SELECT 1", "@b", ""},
        {"CREATE PROCEDURE p @a int = 1 /* open AS SELECT 1", "@a", "1"},
        {"CREATE PROCEDURE p @a int AS SELECT 1", "@missing", ""},
        {"", "@a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Def);
        // No server is needed, as the default is worked out from Def alone. A new object per case
        // keeps one header from affecting the next.
        TMSProcedure p;
        p.SetDef(c.Def);
        EXPECT_EQ(p.GetParamDefault(c.Param), c.Expected);
    }
}

TEST(MSProcedures, CreateFromPartsAndAlterScripts) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSProcedure* p = s.Database->Procedures().Add();
    p->SetItemName("usp_New");
    p->SetOwner("dbo");
    // Blank lines around the body are dropped when the script is built, so SELECT 1 follows AS
    // directly and GO follows it directly.
    p->SetBody("\r\n  \r\nSELECT 1\r\n\r\n");
    p->SetIsRecompile(true);
    p->SetIsForReplication(true);
    EXPECT_EQ(p->FormatCreateProcedure(),
              "CREATE PROCEDURE [dbo].[usp_New]\r\nWITH RECOMPILE\r\nFOR REPLICATION\r\nAS\r\nSELECT 1\r\nGO");
    TMSSPArguments args;
    args.push_back(std::make_unique<TMSSPArgument>(p));
    args[0]->SetName("@a");
    args[0]->SetArgType(msftInt);
    args[0]->SetDefaultValue("5");
    args[0]->SetIsOutput(true);
    args.push_back(std::make_unique<TMSSPArgument>(p));
    args[1]->SetName("@b");
    args[1]->SetArgType(msftVarChar);
    args[1]->SetUserType("varchar");
    args[1]->SetSize(10);
    // With replication off, the FOR REPLICATION line must vanish, while the remaining options
    // share one WITH line, separated by a comma.
    p->SetIsForReplication(false);
    p->SetIsEncryption(true);
    p->SetArguments(args);
    const std::string create = p->FormatCreateProcedure();
    EXPECT_EQ(create,
              "CREATE PROCEDURE [dbo].[usp_New]\r\n    @a int = 5 OUTPUT,\r\n    @b varchar(10)\r\n"
              "WITH RECOMPILE, ENCRYPTION\r\nAS\r\nSELECT 1\r\nGO");
    // The alter script is the create script put through CreateToAlter, so both stay in step when
    // the formatting changes.
    EXPECT_EQ(p->GetAlterSQL("usp_New"), CreateToAlter(create));

    // The header of the rebuilt text gives the defaults back.
    TMSProcedure back;
    back.SetDef(create);
    EXPECT_EQ(back.GetParamDefault("@a"), "5");
    EXPECT_EQ(back.GetParamDefault("@b"), "");

    // A renamed parameter is a change of the list.
    TMSSPArguments renamed;
    for (const auto& a : p->Arguments()) {
        renamed.push_back(std::make_unique<TMSSPArgument>(p));
        // Assign fills separate objects, so renaming one below leaves the procedure's own list
        // alone.
        renamed.back()->Assign(*a);
    }
    // Equality is checked before the rename to show that the lists are compared by content, not by
    // object, and that the rename alone causes the difference afterwards.
    EXPECT_TRUE(SameArguments(renamed, p->Arguments()));
    renamed[1]->SetName("@c");
    EXPECT_FALSE(SameArguments(renamed, p->Arguments()));

    // CLR procedure: one GO at the end.
    TMSProcedure* clr = s.Database->Procedures().Add();
    clr->SetItemName("usp_C");
    clr->SetOwner("dbo");
    clr->SetClr("Tools", "Tools.Procs", "Run", msecOwner, "");
    // Called once name, owner and CLR parts are set, since the text contains them all. Each part
    // of the external name is bracketed as a whole, so the dot in Tools.Procs does not split it.
    clr->BuildClrDefinition();
    EXPECT_EQ(clr->GetCreateSQL(),
              "CREATE PROCEDURE [dbo].[usp_C]\r\n  WITH EXECUTE AS OWNER\r\nAS\r\nEXTERNAL NAME "
              "[Tools].[Tools.Procs].[Run]\r\nGO");
}

TEST(MSProcedures, CommentScriptsOfProcedureAndParameters) {
    Server s = MakeServer({"sql2000.conv", "proc2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->Procedures().Refresh();
    TMSProcedure& p = *s.Database->Procedures().Find("usp_Long", "dbo");
    // The three edits cover the three outcomes. Emptying an existing comment drops it, giving text
    // to a parameter without one adds it, and replacing existing text updates it. As nothing but
    // comments changed, no ALTER PROCEDURE appears, and the apostrophe is doubled in the script.
    p.Arguments()[0]->SetComment("");
    p.Arguments()[1]->SetComment("Amount's text");
    p.Arguments()[2]->SetComment("Other");
    EXPECT_EQ(p.GetAlterSQL("usp_Long"),
              "EXEC sp_dropextendedproperty 'MS_Description', 'user', 'dbo', 'procedure', 'usp_Long', 'parameter', "
              "'@Id'\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Amount''s text', 'user', 'dbo', 'procedure', "
              "'usp_Long', 'parameter', '@Amount'\r\nGO\r\n\r\n"
              "EXEC sp_updateextendedproperty 'MS_Description', N'Other', 'user', 'dbo', 'procedure', 'usp_Long', "
              "'parameter', '@Name'\r\nGO");
    // A numbered procedure's parameters carry no comments.
    auto* group2 = dynamic_cast<TMSProcedure*>(s.Database->Procedures().FindItem("usp_Group;2", "", false));
    group2->Arguments()[0]->SetComment("ignored");
    EXPECT_EQ(group2->Arguments()[0]->Comment(), "");
    // The ignored assignment must not leave a mark of change either.
    EXPECT_FALSE(group2->HasChangeBit(2));
}

TEST(MSProcedures, FindItemWithAGroupNumber) {
    Server s = MakeServer({"sql2000.conv", "proc2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSProcedures& procs = s.Database->Procedures();
    procs.Refresh();
    TMSProcedure* odd = procs.Add();  // a procedure whose name holds a semicolon
    odd->SetItemName("odd;x");
    odd->SetOwner("dbo");
    // An empty Owner matches whatever the owner is. Spaces around name and number are ignored, and
    // a number the group lacks, such as 3, does not fall back to member 1. When the part after the
    // semicolon is no number, the whole text is taken as a name: "odd;x" is found, "usp_Group;" is
    // not.
    struct Case {
        const char* Text;
        const char* Owner;
        bool IgnoreCase;
        const char* Name;  // nullptr: not found
        int Number;
    } cases[] = {
        {"usp_Group;2", "", false, "usp_Group", 2},
        {" usp_Group ; 2 ", "dbo", false, "usp_Group", 2},
        {"usp_Group", "", false, "usp_Group", 1},
        {"usp_Group;1", "", false, "usp_Group", 1},
        {"USP_GROUP;2", "", true, "usp_Group", 2},
        {"USP_GROUP;2", "", false, nullptr, 0},
        {"usp_Group;3", "", false, nullptr, 0},
        {"usp_Group;2", "sales", false, nullptr, 0},
        {"odd;x", "dbo", false, "odd;x", 1},
        {"usp_Group;", "", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto* p = dynamic_cast<TMSProcedure*>(procs.FindItem(c.Text, c.Owner, c.IgnoreCase));
        if (!c.Name) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Name(), c.Name);
        EXPECT_EQ(p->Number(), c.Number);
    }
    // Position hints: a row of the previous procedure's group and one of a
    // procedure not in the collection.
    EXPECT_EQ(procs.IndexOfProcedure("usp_Group", "dbo", 2, 0), 1);
    // The last argument is a hint, not an answer: a valid position must not be returned when the
    // procedure there is a different one.
    EXPECT_EQ(procs.IndexOfProcedure("usp_Gone", "dbo", 1, 1), -1);
}
