// The catalog object model: change-log rules, name lookups (case, owners,
// the "dbo" preference), position-reusing reloads, staleness, comment and
// change scripts of SQL Server items, and the text helpers.

#include "CatalogTestSupport.h"
#include "catalog/MSSQLObjects.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

using namespace cattest;

namespace {

class PlainItem : public TMetaItem {};

// A collection of plain items; case rule and owner use chosen by the test.
class TestCollection : public TMetaItemsCollection {
public:
    // Both flags are constructor arguments because lookups ask the virtual methods below, which
    // lets one test hold a case-sensitive and a case-insensitive collection side by side.
    TestCollection(TMetaObject* owner, bool caseSensitive, bool owners)
        : TMetaItemsCollection(owner, ItemsOf<PlainItem>()), caseSensitive_(caseSensitive), owners_(owners) {}
    bool IsCaseSensitive() const override { return caseSensitive_; }
    bool UsesOwners() const override { return owners_; }
    std::string GetQuoteFormat() const override { return "[%s]"; }
    int Refreshes = 0;

    TMetaNamedItem* AddNamed(const std::string& name, const std::string& owner = {}) {
        TMetaNamedItem* item = Add();
        item->SetItemName(name);
        item->SetOwner(owner);
        return item;
    }
    // Leaves the names where DoRefreshNames finds them, then starts the names refresh, so that
    // SyncItemAt runs inside it. The answers receive the item found or made for each position. The
    // pointer to them is kept after the call, so a later names refresh of the same collection
    // would write to the same vector.
    void RunNamesSync(const std::vector<std::string>& names, std::vector<TMetaNamedItem*>& answers) {
        namesToSync_ = names;
        answers_ = &answers;
        RefreshNames();
    }

protected:
    // Loads nothing and only counts, so a test can tell whether a refresh really took place.
    void DoRefresh() override { ++Refreshes; }
    void DoRefreshNames() override {
        for (size_t i = 0; i < namesToSync_.size(); ++i)
            answers_->push_back(SyncItemAt(static_cast<int>(i), namesToSync_[i], ""));
    }

private:
    bool caseSensitive_, owners_;
    std::vector<std::string> namesToSync_;
    std::vector<TMetaNamedItem*>* answers_ = nullptr;
};

// Scripts go nowhere, so these tests see changes only through the objects and their change logs.
class TestDatabase : public TMetaDatabase {
public:
    void ExecSQL(const std::string&) override {}
    void ExecScript(const std::string&) override {}
    std::string GetQuoteFormat() const override { return "[%s]"; }
    std::string GetPort() const override { return {}; }
    void SetPort(const std::string&) override {}
};

std::vector<std::string> Names(const TMetaNamedItemCollection& c) {
    std::vector<std::string> r;
    for (int i = 0; i < c.Count(); ++i)
        r.push_back(c.Items(i)->Name());
    return r;
}

// Turns a change log into plain pairs, so that a whole log, order included, is compared in one
// expectation.
std::vector<std::pair<int, std::string>> Log(const TModifyList& list) {
    std::vector<std::pair<int, std::string>> r;
    for (int i = 0; i < list.Count(); ++i)
        r.emplace_back(list.Items(i).Kind, list.Items(i).Text);
    return r;
}

}  // namespace

TEST(ChangeLog, AcceptanceRules) {
    struct Step {
        uint8_t Kind;
        const char* Text;
        bool Accepted;
    };
    struct Case {
        const char* Title;
        std::vector<Step> Steps;
        std::vector<std::pair<int, std::string>> Log;
    };
    // Each case lists the entries offered, whether each is taken, and the log left at the end. In
    // the last case the drop of B wipes the rename and the alter before it, and the alter that
    // follows is added behind the drop, which leaves two entries.
    const Case cases[] = {
        {"a drop replaces a pending creation",
         {{mkCreate, "", true}, {mkRename, "A", false}, {mkDrop, "A", true}},
         {{mkDrop, "A"}}},
        {"the same alter twice is one entry", {{mkAlter, "T", true}, {mkAlter, "T", false}}, {{mkAlter, "T"}}},
        {"nothing but drops and child scripts while a creation is pending",
         {{mkCreate, "", true}, {mkAlter, "T", false}, {mkChildSQL, "DROP INDEX x", true}, {mkOwnerChange, "T", false}},
         {{mkCreate, ""}, {mkChildSQL, "DROP INDEX x"}}},
        {"entries other than a creation need a text", {{mkAlter, "", false}, {mkRename, "", false}}, {}},
        {"refresh, apply and cancel forget everything and stay out",
         {{mkRename, "A", true}, {mkAlter, "B", true}, {mkRefresh, "B", false}},
         {}},
        {"kind 0 is refused", {{0, "x", false}}, {}},
        {"a drop after changes stands alone",
         {{mkRename, "A", true}, {mkAlter, "B", true}, {mkDrop, "B", true}, {mkAlter, "B", true}},
         {{mkDrop, "B"}, {mkAlter, "B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TModifyList list;
        // AddEntry answers with a negative number for a refused entry, so only the sign matters
        // here.
        for (const Step& s : c.Steps)
            EXPECT_EQ(list.AddEntry(s.Kind, s.Text) >= 0, s.Accepted) << int(s.Kind) << " " << s.Text;
        EXPECT_EQ(Log(list), c.Log);
    }
}

TEST(MetaObject, UserMadeObjectsAreCreatedAndLoadedOnesAreNot) {
    TestDatabase db;
    TestCollection c(&db, true, false);
    TMetaNamedItem* made = c.Add();
    EXPECT_TRUE(static_cast<TMetaObject*>(made)->ModifyList().HasKind(mkCreate));
    std::vector<TMetaNamedItem*> answers;
    // The same collection now makes an item through SyncItemAt during a names refresh; that item
    // stands for something the server already has, so no creation may be pending.
    c.RunNamesSync({"loaded"}, answers);
    EXPECT_FALSE(static_cast<TMetaObject*>(answers[0])->IsModified());
}

TEST(MetaObject, SetNameComparesBeforeTrimming) {
    TestDatabase db;
    TestCollection c(&db, true, false);
    auto* item = static_cast<TMetaObject*>(c.Add());
    item->SetItemName("T");
    // Add left a creation pending, and a rename is refused while one is, so the log must be empty
    // before the renames below can show up.
    item->ModifyList().Clear();
    // " T " differs from "T" as given, so a rename is logged although the trimmed name is the old
    // one.
    item->SetName(" T ");
    EXPECT_EQ(item->Name(), "T");
    EXPECT_EQ(Log(item->ModifyList()), (std::vector<std::pair<int, std::string>>{{mkRename, "T"}}));
    // The old name is the one from before the change, which the script needs to address the object
    // on the server.
    item->SetName("U");
    EXPECT_EQ(item->GetOldName(), "T");
    item->SetOwner("dbo");
    item->Refresh();  // forgets the pending owner change
    item->SetOwner("sales");
    item->SetOwner("hr");
    EXPECT_EQ(item->OldOwner(), "dbo");  // the owner before the first pending change
}

TEST(MetaObject, DeletingWithDropHandsTheScriptToTheOwner) {
    TestDatabase db;
    // Empties the owner's log first, so that the count at the end speaks only of the deletion.
    db.ModifyList().Clear();
    TestCollection c(&db, true, false);
    auto* item = static_cast<TMetaObject*>(c.Add());
    item->SetItemName("T");
    item->ModifyList().Clear();
    c.DeleteItem(0, true);
    EXPECT_EQ(c.Count(), 0);
    // Plain objects write no script, so the owner records nothing.
    EXPECT_EQ(db.ModifyList().Count(), 0);
}

TEST(NamedCollection, FindItemCaseRules) {
    TestDatabase db;
    TestCollection c(&db, false, false);
    c.AddNamed("ABC");
    c.AddNamed("Abc");
    EXPECT_EQ(c.FindItem("abc", "", true)->Name(), "Abc");  // the last case-insensitive match
    c.AddNamed("abc");
    c.AddNamed("aBc");
    // The items are now ABC, Abc, abc, aBc. Without an exact match the last one would win, here
    // index 3, but the exact match at index 2 goes first.
    EXPECT_EQ(c.FindItem("abc", "", true), c.Items(2));  // the exact one, wherever it stands
    TestCollection sensitive(&db, true, false);
    sensitive.AddNamed("ABC");
    EXPECT_EQ(sensitive.FindItem("abc", "", false), nullptr);
    // Passing true as the last argument lets even a case-sensitive collection fall back to a match
    // that ignores case.
    EXPECT_NE(sensitive.FindItem("abc", "", true), nullptr);
}

TEST(NamedCollection, QualifiedNamesAndFullNames) {
    TestDatabase db;
    TestCollection c(&db, true, true);
    TMetaNamedItem* dotted = c.AddNamed("z", "x.y");
    TMetaNamedItem* plain = c.AddNamed("T", "dbo");
    EXPECT_EQ(c.FindByQualifiedName("x.y.z"), dotted);  // owner x and name y.z first, then owner x.y
    EXPECT_EQ(c.FindByQualifiedName("dbo.T"), plain);
    EXPECT_EQ(c.FindByQualifiedName("sales.T"), nullptr);
    EXPECT_EQ(plain->GetFullName(true, false), "[dbo].[T]");
    EXPECT_EQ(plain->GetFullName(false, false), "dbo.T");
    // A closing bracket inside a name is doubled before the brackets go around it: s] becomes s]]
    // and then [s]]].
    EXPECT_EQ(c.AddNamed("a]b", "s]")->GetFullName(true, false), "[s]]].[a]]b]");
    // This item belongs to no collection and has no owner, so its full name is the bare name even
    // when quoting is asked for.
    PlainItem loose;
    loose.SetItemName("X");
    EXPECT_EQ(loose.GetFullName(true, false), "X");
    // The last argument is only a hint where to start: T stands at index 1 and is found from 0 as
    // well as from 99, which is past the end. A name that is not there gives -1.
    EXPECT_EQ(FindIndexNear(c, "T", "", 0), 1);
    EXPECT_EQ(FindIndexNear(c, "T", "", 99), 1);
    EXPECT_EQ(FindIndexNear(c, "none", "", 1), -1);
}

TEST(NamedCollection, SyncItemAtReusesItemsOnlyDuringNamesRefresh) {
    TestDatabase db;
    TestCollection c(&db, true, false);
    for (const char* n : {"a", "x", "b"})
        c.AddNamed(n);
    TMetaNamedItem* b = c.Items(2);
    std::vector<TMetaNamedItem*> answers;
    // The list a, x, b is synchronized with the single name b at position 0. The existing b object
    // moves up, so pointers to it stay good, and a and x are gone once the refresh ends.
    c.RunNamesSync({"b"}, answers);
    EXPECT_EQ(answers[0], b);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b"}));

    TestCollection d(&db, true, false);
    for (const char* n : {"a", "x", "b"})
        d.AddNamed(n);
    // Outside a names refresh the same call does not look for an existing b: it inserts a new item
    // at position 0 and leaves the others, so b is there twice.
    TMetaNamedItem* fresh = d.SyncItemAt(0, "b", "");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"b", "a", "x", "b"}));
    EXPECT_EQ(fresh, d.Items(0));
}

TEST(RefreshableCollection, RefreshIfStaleFollowsTheInterval) {
    TestDatabase db;
    TManualClock clock(10000);
    db.SetClock(clock);
    TestCollection c(&db, true, false);
    // Nothing has been loaded yet, so the first call refreshes whatever the clock says; the second
    // finds the data fresh.
    c.RefreshIfStale();
    EXPECT_EQ(c.Refreshes, 1);
    c.RefreshIfStale();
    EXPECT_EQ(c.Refreshes, 1);
    // The limit itself still counts as fresh: at an age of 900 nothing happens, and at 901 the
    // collection is loaded again.
    clock.Advance(900);
    c.RefreshIfStale();
    EXPECT_EQ(c.Refreshes, 1);
    clock.Advance(1);
    c.RefreshIfStale();
    EXPECT_EQ(c.Refreshes, 2);
    // With true the loaded state survives; with false both the items and the names count as not
    // loaded.
    c.Invalidate(true);
    EXPECT_TRUE(c.IsLoaded());
    c.Invalidate(false);
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_FALSE(c.IsNamesLoaded());
}

TEST(TextHelpers, TokensPartsAndTrims) {
    // The token moves to head and its delimiter is dropped, so "a," leaves an empty text. Without
    // a delimiter the whole text is the token, which lets a caller loop until the text is empty.
    std::string text = "a,", head;
    ExtractToken(text, ",", head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "");
    text = "a,b,c";
    ExtractToken(text, ",", head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b,c");
    text = "abc";
    ExtractToken(text, ";", head);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(text, "");

    // A dot inside parentheses belongs to an argument list and does not split: "a.b(c.d)" gives
    // b(c.d) and a. A name that ends in the dot is not split either, so its name part is never
    // empty.
    const std::tuple<const char*, const char*, const char*> parts[] = {
        {"dbo.T", "T", "dbo"}, {"T", "T", ""}, {"f(a.b)", "f(a.b)", ""}, {"dbo.", "dbo.", ""}, {"a.b(c.d)", "b(c.d)", "a"}};
    for (const auto& [in, name, qualifier] : parts) {
        EXPECT_EQ(NamePart(in, "."), name) << in;
        EXPECT_EQ(QualifierPart(in, "."), qualifier) << in;
    }
    EXPECT_EQ(JoinQualified("T", "dbo", "."), "dbo.T");
    EXPECT_EQ(JoinQualified("T", "", "."), "T");
    // Without a name there is nothing to qualify, so the owner is dropped too.
    EXPECT_EQ(JoinQualified("", "dbo", "."), "");
    EXPECT_EQ(PadNumber(7, 3, '0'), "007");
    // The width is a minimum: a longer number is never cut.
    EXPECT_EQ(PadNumber(12345, 3, '0'), "12345");
    // Positions count from 1 and 0 means not found: "ab" stands at 1 and 4 in "abcab". An empty
    // search text is never found.
    EXPECT_EQ(LastPos("ab", "abcab"), 4);
    EXPECT_EQ(LastPos("", "abc"), 0);
    EXPECT_EQ(TrimBlankLines(" \r\n\r\n x \r\n \r\n"), "x");
    EXPECT_EQ(TrimCRLFs("\r\n\r\nx\r\n"), "x");
    // Only whole blank lines at the front go here; the line ends within the remaining text stay as
    // they are.
    EXPECT_EQ(DeleteLeadingBlankLines("  \r\n\t\r\nx\r\ny"), "x\r\ny");
    EXPECT_EQ(TrimScriptText("\r\n  \r\nSELECT 1 \r\n\t"), "SELECT 1");
}

// ---- SQL Server items ----

namespace {

// A table whose extended-property target and alter script the test fixes.
class ScriptedTable : public TMSTable {
public:
    // The tail of an extended-property call. The database supplies the word for the owner level,
    // 'schema' for the server recorded here.
    std::string GetPropertyTarget(const std::string& name) override {
        return "'" + MSDatabase()->GetOwnerWord() + "', N'" + Owner() + "', 'table', N'" + name + "'";
    }
    std::string GetAlterSQL(const std::string& name) override { return "ALTER TABLE [" + name + "] -- changed\r\nGO"; }
};
using ScriptedTables = TMetaTypedCollection<TMSBaseObjCollection, ScriptedTable>;

// Tables keeps a pointer to the database in S, so S has to stay the first member: it is built
// before Tables and destroyed after it. The provider set is replaced only while the constructor
// runs, which covers the Connect call.
struct SqlServerFixture {
    Server S = MakeServer({"sql2008r2.conv"});
    ScriptedTables Tables{S.Database.get(), ItemsOf<ScriptedTable>()};
    SqlServerFixture() {
        ProviderScope providers(false, true);
        S.Database->Connect();
    }
    // Makes a table look as if it had been read from the server. The log is cleared after the
    // setters, so that nothing is pending, and AfterLoad comes last, when name, owner and comment
    // are in place.
    ScriptedTable* Loaded(const std::string& name, const std::string& owner, const std::string& comment = {}) {
        ScriptedTable* t = Tables.Add();
        t->SetItemName(name);
        t->SetOwner(owner);
        t->SetComment(comment);
        t->ModifyList().Clear();
        t->AfterLoad();
        return t;
    }
};

}  // namespace

TEST(MSItems, FindItemPrefersDboWhenNoOwnerIsGiven) {
    SqlServerFixture f;
    ScriptedTable* sales = f.Loaded("T", "sales");
    ScriptedTable* dbo = f.Loaded("T", "dbo");
    EXPECT_EQ(f.Tables.FindItem("T", "", false), dbo);
    EXPECT_EQ(f.Tables.FindItem("T", "sales", false), sales);
    EXPECT_EQ(f.Tables.FindItem("t", "", false), nullptr);
    EXPECT_EQ(f.Tables.FindItem("t", "", true), dbo);

    // The same two tables in the opposite order, to show that the choice of dbo does not depend on
    // which one stands last.
    SqlServerFixture g;
    ScriptedTable* first = g.Loaded("T", "dbo");
    g.Loaded("T", "sales");
    EXPECT_EQ(g.Tables.FindItem("T", "", false), first);
    EXPECT_EQ(g.Tables.FindItem("T", "sales", false)->Owner(), "sales");
}

TEST(MSItems, FindObjectByText) {
    SqlServerFixture f;
    ScriptedTable* sales = f.Loaded("T", "sales");
    ScriptedTable* dbo = f.Loaded("T", "dbo");
    ScriptedTable* dotted = f.Loaded("b.c", "a");
    // The owner may follow in parentheses or stand in front with a dot. An owner that is named but
    // unknown gives null and does not fall back to dbo, as "T (hr)" shows; a bare T does go to
    // dbo.
    const std::pair<const char*, TMetaNamedItem*> cases[] = {
        {"T (sales)", sales}, {"T (dbo)", dbo}, {"T", dbo}, {"sales.T", sales}, {"a.b.c", dotted},
        {"T (hr)", nullptr},  {"U", nullptr},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FindObjectByText(f.Tables, text), expected) << text;
}

TEST(MSItems, CommentStatements) {
    SqlServerFixture f;
    ScriptedTable* t = f.Loaded("Orders", "dbo", "Old text");
    ASSERT_TRUE(t->HadComment());
    // A comment of blanks counts as none. Since the table was loaded with one, the change becomes
    // a drop of the property.
    t->SetComment("   ");
    EXPECT_EQ(t->GetComment(), "");
    EXPECT_TRUE(t->HasChangeBit(0));
    EXPECT_EQ(t->GetCommentSQL("Orders", false),
              "EXEC sp_dropextendedproperty 'MS_Description', 'schema', N'dbo', 'table', N'Orders'\r\nGO");
    t->SetComment("Customer's orders");
    EXPECT_EQ(t->GetCommentSQL("Orders", false),
              "EXEC sp_updateextendedproperty 'MS_Description', N'Customer''s orders', 'schema', N'dbo', 'table', "
              "N'Orders'\r\nGO");
    // The loaded comment makes the statement an update; true as the second argument asks for an
    // add in spite of it, as an object made anew needs. Quotes within the text are doubled in
    // both.
    EXPECT_EQ(t->GetCommentSQL("Orders", true),
              "EXEC sp_addextendedproperty 'MS_Description', N'Customer''s orders', 'schema', N'dbo', 'table', "
              "N'Orders'\r\nGO");
    ScriptedTable* bare = f.Loaded("Lines", "dbo");
    // No comment before and none now, so there is no statement at all.
    EXPECT_EQ(bare->GetCommentSQL("Lines", false), "");
}

TEST(MSItems, ModifyScriptOfARenameAndAnAlter) {
    SqlServerFixture f;
    ScriptedTable* t = f.Loaded("Ord]ers", "dbo");
    t->SetName("Orders2");
    t->MarkChanged(3);
    t->SetOwner("sales");  // not tracked on SQL Server: adds nothing
    // The rename comes first and uses the old name, with its bracket doubled, because the ALTER
    // after it already calls the table Orders2. The new name is passed to sp_rename without
    // brackets, since there they would become part of the name.
    EXPECT_EQ(t->GetModifySQL(),
              "EXEC sp_rename '[sales].[Ord]]ers]', 'Orders2', 'OBJECT'\r\nGO\r\n\r\n"
              "ALTER TABLE [Orders2] -- changed\r\nGO");
}

TEST(MSItems, NamesOnlyReloadKeepsLoadedItemsAndDropsTheSurplus) {
    // Items that remember what their full load read.
    class DetailTable : public TMSTable {
    public:
        // Replaces the normal loading, so Detail changes only when an item is filled from a full
        // row.
        void LoadFromDataSet(TDataSet& ds) override { Detail = ds.FieldByName("detail").AsString(); }
        std::string Detail;
    };
    class DetailTables : public TMetaTypedCollection<TMSBaseObjCollection, DetailTable> {
    public:
        using TMetaTypedCollection::TMetaTypedCollection;
        std::string GetRefreshSQL(const std::string&, const std::string&) override {
            return "SELECT o.name AS Name, u.name AS owner, o.detail, o.status FROM objects o";
        }
    };
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    // Two recorded answers to the same statement, one for each refresh in turn. The second lacks b
    // and carries "changed" as the detail, so a names refresh that read details would be noticed.
    // The status of -1 marks c as a system object.
    s.Connection->LoadText(
        "@@ query\nSELECT o.name AS Name, u.name AS owner, o.detail, o.status FROM objects o\n"
        "@@ columns\nName\tsysname\nowner\tsysname\ndetail\tnvarchar(20)\nstatus\tint\n"
        "@@ rows\na\tdbo\tfirst\t0\nb\tdbo\tsecond\t0\nc\tdbo\tthird\t-1\n"
        "@@ query\nSELECT o.name AS Name, u.name AS owner, o.detail, o.status FROM objects o\n"
        "@@ columns\nName\tsysname\nowner\tsysname\ndetail\tnvarchar(20)\nstatus\tint\n"
        "@@ rows\na\tdbo\tchanged\t0\nc\tdbo\tchanged\t-1\n");
    ASSERT_TRUE(s.Database->Connect());
    DetailTables tables(s.Database.get(), ItemsOf<DetailTable>());
    tables.Refresh();
    ASSERT_EQ(tables.Count(), 3);
    EXPECT_TRUE(tables.Items(2)->IsSystem());
    DetailTable* a = tables.Items(0);
    DetailTable* c = tables.Items(2);
    // Removing b moves c from index 2 to 1, yet both survivors must be the same objects as before,
    // because others may hold pointers to them.
    tables.RefreshNames();
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_EQ(tables.Items(0), a);
    EXPECT_EQ(tables.Items(1), c);
    EXPECT_EQ(a->Detail, "first");  // names only: details stay as loaded
    EXPECT_FALSE(a->IsModified());
}

TEST(MSItems, ArgumentsAndDefinitions) {
    SqlServerFixture f;
    TMSProcedures& procs = f.S.Database->Procedures();
    TMSProcedure* p = procs.Add();
    p->SetItemName("GetOrders");
    p->ModifyList().Clear();
    p->SetDef("CREATE PROCEDURE GetOrders AS SELECT 'GetOrders' -- GetOrders");
    // Renaming rewrites the name in the CREATE header only; the same word in the string literal
    // and in the comment must stay.
    p->SetName("ListOrders");
    EXPECT_EQ(p->Def(), "CREATE PROCEDURE ListOrders AS SELECT 'GetOrders' -- GetOrders");
    EXPECT_EQ(p->GetAlterText(p->Def()), "ALTER PROCEDURE ListOrders AS SELECT 'GetOrders' -- GetOrders\r\nGO");

    auto arg = std::make_unique<TMSSPArgument>(p);
    arg->SetArgType(msftNVarChar);
    // A size of -1 stands for max in the type text.
    arg->SetSize(-1);
    EXPECT_EQ(arg->GetTypeText(), "nvarchar(max)");
    EXPECT_TRUE(arg->ModifiedFlag());
    // Blanks equal the empty comment the argument already has, so the procedure is not marked. A
    // real text sets bit 2 on the procedure, not just on the argument, because the procedure was
    // passed in as its owner.
    arg->SetComment("  ");
    EXPECT_FALSE(p->HasChangeBit(2));
    arg->SetComment("the key");
    EXPECT_TRUE(p->HasChangeBit(2));
    p->Arguments().push_back(std::move(arg));

    TMSProcedure* copy = procs.Add();
    // Assign has to bring over the arguments along with the definition, comments included.
    copy->Assign(*p);
    ASSERT_EQ(copy->Arguments().size(), 1u);
    EXPECT_EQ(copy->Arguments()[0]->Comment(), "the key");
    EXPECT_EQ(copy->Def(), p->Def());
}

namespace {
// Reports live in files, so the SQL methods do nothing; Online lets a test cut the connection and
// restore it.
class ReportDatabase : public TManagerDatabase {
public:
    bool Online = true;
    bool GetConnected() const override { return Online; }
    void ExecSQL(const std::string&) override {}
    void ExecScript(const std::string&) override {}
    std::string GetQuoteFormat() const override { return "[%s]"; }
    std::string GetPort() const override { return {}; }
    void SetPort(const std::string&) override {}
};
}  // namespace

TEST(Reports, FileBackedReportsFollowTheirChanges) {
    testsupport::TempDir tmp;
    ReportDatabase db;
    db.ReportDir = tmp.file("reports");
    TMetaReports& reports = *db.Reports();
    TMetaReport* r = reports.Add();
    // The kind decides the file extension: ' ' gives .frf, and '!' gives .frp at the end of this
    // test.
    r->ReportKind = ' ';
    r->SetItemName("R");
    r->ReportData = "first";
    r->Apply();  // a new report: written
    EXPECT_EQ(testsupport::ReadFile(db.ReportDir + "/R.frf"), "first");
    EXPECT_FALSE(r->IsModified());

    r->SetName("S");
    // Applying a rename moves the content to the new file name and leaves no file under the old
    // one.
    r->Apply();
    EXPECT_FALSE(std::filesystem::exists(db.ReportDir + "/R.frf"));
    EXPECT_EQ(testsupport::ReadFile(db.ReportDir + "/S.frf"), "first");

    // Not connected: nothing happens, the change stays pending.
    db.Online = false;
    // ReportData is a plain field, so writing to it logs nothing; Modified has to be called for
    // Apply to see a change.
    r->ReportData = "second";
    r->Modified(mkAlter);
    r->Apply();
    EXPECT_EQ(testsupport::ReadFile(db.ReportDir + "/S.frf"), "first");
    EXPECT_TRUE(r->IsModified());
    db.Online = true;
    r->Apply();
    EXPECT_EQ(testsupport::ReadFile(db.ReportDir + "/S.frf"), "second");

    // Emptied first, so that the text seen after Refresh can only come from the file.
    r->ReportData.clear();
    r->Refresh();
    EXPECT_EQ(r->ReportData, "second");
    EXPECT_EQ(FindReportOfKind(reports, "s", ' '), nullptr);  // names compare with case
    EXPECT_EQ(FindReportOfKind(reports, "S", ' '), r);
    EXPECT_EQ(FindReportOfKind(reports, "S", '!'), nullptr);

    // Deleting with the drop flag takes the file away as well.
    reports.DeleteItem(0, true);
    EXPECT_FALSE(std::filesystem::exists(db.ReportDir + "/S.frf"));

    // This report is never applied, so it has no file, and Refresh must raise an error that names
    // the full path.
    TMetaReport* missing = reports.Add();
    missing->ReportKind = '!';
    missing->SetItemName("Gone");
    try {
        missing->Refresh();
        FAIL() << "no error";
    } catch (const EFileReport& e) {
        EXPECT_EQ(e.Message(), "Report file \"" + db.ReportDir + "/Gone.frp\" doesn't exist.");
    }
}

TEST(SingletonRegister, SharedAndCountedAcrossThreads) {
    // This reference is held throughout, so the 400 pairs of NewInstance and FreeInstance in the
    // threads never bring the count to 0, and the address must stay the same. The count is read
    // only after all threads are joined.
    TSingletonRegister& first = TSingletonRegister::NewInstance();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&first] {
            for (int k = 0; k < 100; ++k) {
                TSingletonRegister& r = TSingletonRegister::NewInstance();
                EXPECT_EQ(&r, &first);
                TSingletonRegister::FreeInstance();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(TSingletonRegister::RefCount(), 1);
    TSingletonRegister::FreeInstance();
    EXPECT_EQ(TSingletonRegister::RefCount(), 0);
}
