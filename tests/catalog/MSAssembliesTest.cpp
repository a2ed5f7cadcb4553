// CLR assemblies and aggregates loaded from recorded SQL Server 2008 R2 rows,
// in bulk and one by one, and their create, alter, drop and rename scripts.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cattest;

namespace {

// Checks how CLR assemblies and aggregates are read and scripted, using rows typed in below as the
// server's answers. A loader connects over the 2008 R2 conversation, asks the collection for its
// own query texts, records the rows as answers to them and then refreshes. The tests change the
// loaded objects in memory and compare their scripts with fixed texts. Queries are answered by
// their text, so an answer has to be loaded before the call that sends its query.
const char kAssemblyColumns[] = "id\tint\nname\tsysname\npermission_set\ttinyint\nis_visible\tbit\nclr_name\tnvarchar(4000)\n"
                                "create_date\tdatetime\nprincipal\tsysname\ncmt\tvarchar(8000)\n";
const char kFileColumns[] = "file_id\tint\nname\tnvarchar(260)\nassembly\tsysname\n";

// Permission 3 is scripted as UNSAFE, while 4 and 1 both come out as SAFE. Hidden has no principal
// and is not visible, so its script lacks the AUTHORIZATION line but gains an ALTER batch.
const std::vector<std::string> kAssemblies = {
    "65537\tBlob\t3\t1\tblob\t2010-01-02 03:04:05\tdbo\t\\N",
    "65538\tHidden\t4\t0\thidden\t2010-01-02 03:04:05\t\\N\t\\N",
    "65539\tTools\t1\t1\ttools\t2010-01-02 03:04:05\tdbo\tTools' assembly",
};
// Backslashes are escaped twice, once for C++ and once for the conversation format, so the model
// ends up with single ones. The last column ties a file to its assembly.
const std::vector<std::string> kFiles = {
    "1\tC:\\\\clr\\\\Blob.dll\tBlob",
    "1\tC:\\\\clr\\\\Hidden.dll\tHidden",
    "1\tC:\\\\clr\\\\Tools.dll\tTools",
    "2\tC:\\\\clr\\\\Tools.pdb\tTools",
};

// Records the bulk queries, where the name is left empty, and also a pair of queries for each
// assembly, so that RefreshSelf finds its answers later.
Server LoadAssemblies() {
    Server s = MakeServer({"sql2008r2.conv"});
    // Throws because the fatal gtest assertions return without a value and do not compile in a
    // function that returns a Server.
    if (!s.Database->Connect())
        throw std::runtime_error("no connection");
    TMSAssemblies& a = s.Database->Assemblies();
    std::string text = RecordedQuery(a.GetRefreshSQL({}, {}), kAssemblyColumns, kAssemblies) +
                       RecordedQuery(a.GetFilesSQL({}), kFileColumns, kFiles);
    for (size_t i = 0; i < kAssemblies.size(); ++i) {
        // The ids have five digits, so the name starts at offset 6, after the tab. For Blob the
        // next tab is at 10, which gives a length of 4. An id of another length would cut the name
        // in the wrong place.
        const std::string name = kAssemblies[i].substr(6, kAssemblies[i].find('\t', 6) - 6);
        std::vector<std::string> files;
        for (const std::string& f : kFiles)
            if (f.substr(f.rfind('\t') + 1) == name)
                files.push_back(f);
        text += RecordedQuery(a.GetRefreshSQL(name, {}), kAssemblyColumns, {kAssemblies[i]}) +
                RecordedQuery(a.GetFilesSQL(name), kFileColumns, files);
    }
    s.Connection->LoadText(text);
    a.Refresh();
    return s;
}

}  // namespace

// The same text is expected after the bulk load and after each object has reloaded itself, so both
// forms of the query must fill the same fields.
TEST(MSAssemblies, CreateScriptsFromFilesOneByOneAndInBulk) {
    Server s = LoadAssemblies();
    TMSAssemblies& a = s.Database->Assemblies();
    ASSERT_EQ(a.Count(), 3);
    const std::string expected =
        "CREATE ASSEMBLY [Blob]\r\n  AUTHORIZATION [dbo]\r\nFROM \r\n  'C:\\clr\\Blob.dll'\r\n"
        "WITH PERMISSION_SET = UNSAFE\r\nGO"
        "|CREATE ASSEMBLY [Hidden]\r\nFROM \r\n  'C:\\clr\\Hidden.dll'\r\nWITH PERMISSION_SET = SAFE\r\nGO\r\n\r\n"
        "ALTER ASSEMBLY [Hidden]\r\nWITH VISIBILITY = OFF\r\nGO"
        "|CREATE ASSEMBLY [Tools]\r\n  AUTHORIZATION [dbo]\r\nFROM \r\n  'C:\\clr\\Tools.dll',\r\n  'C:\\clr\\Tools.pdb'\r\n"
        "WITH PERMISSION_SET = SAFE\r\nGO\r\n\r\n"
        "EXEC sp_addextendedproperty 'MS_Description', N'Tools'' assembly', 'ASSEMBLY', 'Tools'\r\nGO|";
    // Builds the text anew on each call, so the second comparison sees the reloaded objects.
    auto all = [&] {
        std::string out;
        for (int i = 0; i < a.Count(); ++i)
            out += a.Items(i)->GetCreateSQL() + "|";
        return out;
    };
    EXPECT_EQ(all(), expected);
    for (int i = 0; i < a.Count(); ++i) {
        a.Items(i)->RefreshSelf();
        // Equal lists are the state with no file change pending, which a reload has to restore.
        EXPECT_EQ(a.Items(i)->OldFiles(), a.Items(i)->Files());
    }
    EXPECT_EQ(all(), expected);
    EXPECT_EQ(a.Items(0)->GetDropSQL("Blob"), "DROP ASSEMBLY [Blob]\r\nGO");
}

TEST(MSAssemblies, CreateFromServerContentWritesHexLiteralsThatDecodeToTheBytes) {
    Server s = LoadAssemblies();
    TMSAssembly& blob = *s.Database->Assemblies().Find("Blob");
    // Two files; the second holds every byte value once.
    std::string second;
    // The counter is an int because it must reach 256 to end the loop; an unsigned char would wrap
    // to 0 after 255.
    for (int b = 0; b < 256; ++b)
        second += static_cast<char>(b);
    std::string hex2;
    // Unsigned, because a negative char from 0x80 up would index before the start of the digits.
    // Byte 0xAB takes digits 10 and 11 and gives AB.
    for (unsigned char c : second) {
        static const char* digits = "0123456789ABCDEF";
        hex2 += digits[c >> 4];
        hex2 += digits[c & 15];
    }
    // This text must equal the query that BuildCreateSQL sends. Each of the two rows becomes a
    // literal of its own after FROM.
    s.Connection->LoadText(RecordedQuery("SELECT af.content FROM sys.assembly_files af JOIN sys.assemblies a ON af.assembly_id = "
                                 "a.assembly_id WHERE a.Name = N'Blob'",
                                 "content\tvarbinary(max)\n", {"0x4D5A9000", "0x" + hex2}));
    const std::string script = blob.BuildCreateSQL(true);
    EXPECT_EQ(script, "CREATE ASSEMBLY [Blob]\r\n  AUTHORIZATION [dbo]\r\nFROM 0x4D5A9000, \r\n0x" + hex2 +
                          "\r\nWITH PERMISSION_SET = UNSAFE\r\nGO");
    // python3 decodes each literal to the recorded bytes.
    const size_t from = script.find("FROM ") + 5, with = script.find("\r\nWITH");
    // The slice starts after the five characters of FROM and its space, and ends before the line
    // break ahead of WITH. It still holds the comma and line break between the literals, so Python
    // splits and strips before decoding.
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys\n"
        "parts = [p.strip() for p in sys.stdin.read().split(',')]\n"
        "data = [bytes.fromhex(p[2:]) for p in parts]\n"
        "ok = data == [bytes([0x4d, 0x5a, 0x90, 0]), bytes(range(256))] and all(p.startswith('0x') for p in parts)\n"
        "sys.exit(0 if ok else 1)\n",
        {}, script.substr(from, with - from));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(MSAssemblies, ATenMegabyteContentIsWrittenAsOneLiteral) {
    Server s = LoadAssemblies();
    TMSAssembly& blob = *s.Database->Assemblies().Find("Blob");
    std::string content(10 * 1024 * 1024, '\0');
    // The term i / 251 shifts the pattern as it goes on, so it does not simply repeat every 256
    // bytes. Index 1 gives 131; index 251 gives 32881 + 1, whose low byte is 114.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    // The recorded literal comes from the program's own BlobToHexLiteral, so the independent check
    // is Python's decoding against the raw bytes.
    s.Connection->LoadText(RecordedQuery("SELECT af.content FROM sys.assembly_files af JOIN sys.assemblies a ON "
                                         "af.assembly_id = a.assembly_id WHERE a.Name = N'Blob'",
                                         "content\tvarbinary(max)\n", {BlobToHexLiteral(content)}));
    const std::string script = blob.BuildCreateSQL(true);
    // Adding 5 moves to the 0 of 0x. A failed search would wrap round to 4, which is why the next
    // check compares with npos + 5.
    const size_t from = script.find("FROM 0x") + 5, with = script.find("\r\nWITH");
    ASSERT_NE(from, std::string::npos + 5);
    // Two characters for 0x and two for each byte: 10485760 bytes make 20971522 characters. A
    // break inside the literal would change the length.
    EXPECT_EQ(with - from, 2 + 2 * content.size());
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("content.bin"), content);
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys\n"
        "literal = sys.stdin.read()\n"
        "ok = literal.startswith('0x') and bytes.fromhex(literal[2:]) == open(sys.argv[1], 'rb').read()\n"
        "sys.exit(0 if ok else 1)\n",
        {dir.file("content.bin")}, script.substr(from, with - from));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(MSAssemblies, AlterScripts) {
    // Paths are matched without regard to case: tools.DLL keeps the loaded Tools.dll, so only the
    // pdb is dropped. The comment case updates the property because Tools was loaded with a
    // comment.
    struct Case {
        const char* What;
        const char* Assembly;
        std::function<void(TMSAssembly&)> Change;
        const char* Script;
    } cases[] = {
        {"every file removed", "Tools", [](TMSAssembly& a) { a.SetFiles({}); },
         "ALTER ASSEMBLY [Tools]\r\n  DROP FILE ALL\r\nGO"},
        {"one of two removed", "Tools", [](TMSAssembly& a) { a.SetFiles({{"C:\\clr\\tools.DLL", 1}}); },
         "ALTER ASSEMBLY [Tools]\r\n  DROP FILE \r\n    'C:\\clr\\Tools.pdb'\r\nGO"},
        {"one added, unchecked", "Hidden",
         [](TMSAssembly& a) {
             // The flag only qualifies another change, here an added file. Set alone, as in a
             // later case, it gives an empty script.
             a.UnCheckData = true;
             a.SetFiles({{"C:\\clr\\Hidden.dll", 1}, {"C:\\clr\\Hidden's.pdb", 0}});
         },
         "ALTER ASSEMBLY [Hidden]\r\n  WITH UNCHECKED DATA\r\n  ADD FILE FROM \r\n    'C:\\clr\\Hidden''s.pdb'\r\nGO"},
        {"options", "Hidden",
         [](TMSAssembly& a) {
             a.SetPermission(msapExternalAccess);
             a.SetVisible(true);
         },
         "ALTER ASSEMBLY [Hidden]\r\n  WITH\r\n    PERMISSION_SET = EXTERNAL_ACCESS,\r\n    VISIBILITY = ON\r\nGO"},
        {"only unchecked data", "Tools", [](TMSAssembly& a) { a.UnCheckData = true; }, ""},
        {"comment", "Tools", [](TMSAssembly& a) { a.SetComment("Tools"); },
         "EXEC sp_updateextendedproperty 'MS_Description', N'Tools', 'ASSEMBLY', 'Tools'\r\nGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Loaded anew for each case, so a pending change cannot leak into the next script.
        Server s = LoadAssemblies();
        TMSAssembly& a = *s.Database->Assemblies().Find(c.Assembly);
        c.Change(a);
        EXPECT_EQ(a.GetModifySQL(), c.Script);
    }
}

TEST(MSAssemblies, RenameIsRefused) {
    Server s = LoadAssemblies();
    TMSAssembly& a = *s.Database->Assemblies().Find("Tools");
    // The new name is discarded: once the script has been asked for, the object again carries the
    // name it has on the server.
    a.SetName("Utilities");
    EXPECT_EQ(a.GetModifySQL(), "");
    EXPECT_EQ(a.Name(), "Tools");
}

// CLR objects came with SQL Server 2005, so a refresh against 2000 has to leave both collections
// empty.
TEST(MSAssemblies, NoAssembliesBefore2005) {
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->Assemblies().Refresh();
    s.Database->Aggregates().Refresh();
    EXPECT_EQ(s.Database->Assemblies().Count(), 0);
    EXPECT_EQ(s.Database->Aggregates().Count(), 0);
}

namespace {

const char kAggregateColumns[] =
    "id\tint\nname\tsysname\nowner\tsysname\ncmt\tsql_variant\nassembly\tsysname\nassembly_class\tnvarchar(4000)\n"
    "param\tsysname\nptype\tsysname\nptypesch\tsysname\nplength\tsmallint\npprec\ttinyint\npscale\ttinyint\n"
    "rtype\tsysname\nrtypesch\tsysname\nrlength\tsmallint\nrprec\ttinyint\nrscale\ttinyint\n";

// Lengths are in bytes: 8000 for nvarchar is scripted as 4000 and -1 as max. The decimal uses
// precision and scale instead, and the user type Amount gets its schema but no size. The class
// name is written in one pair of brackets whether or not the row has them.
const std::vector<std::string> kAggregates = {
    "7001\tConcat\tdbo\tJoins texts\tTools\t[Ns.Concat]\t@value\tnvarchar\tsys\t8000\t0\t0\tnvarchar\tsys\t-1\t0\t0",
    "7002\tSumOf\tsales\t\\N\tTools\tNs.SumOf\t@v\tAmount\tsales\t9\t10\t2\tdecimal\tsys\t17\t38\t4",
};

Server LoadAggregates() {
    Server s = MakeServer({"sql2008r2.conv"});
    if (!s.Database->Connect())
        throw std::runtime_error("no connection");
    TMSAggregates& a = s.Database->Aggregates();
    // An aggregate belongs to a schema, so its single-object query takes the owner as well as the
    // name.
    s.Connection->LoadText(RecordedQuery(a.GetRefreshSQL({}, {}), kAggregateColumns, kAggregates) +
                           RecordedQuery(a.GetRefreshSQL("Concat", "dbo"), kAggregateColumns, {kAggregates[0]}) +
                           RecordedQuery(a.GetRefreshSQL("SumOf", "sales"), kAggregateColumns, {kAggregates[1]}));
    a.Refresh();
    return s;
}

}  // namespace

TEST(MSAggregates, LoadsAndScripts) {
    Server s = LoadAggregates();
    TMSAggregates& a = s.Database->Aggregates();
    ASSERT_EQ(a.Count(), 2);
    const std::string concat =
        "CREATE AGGREGATE [dbo].[Concat] (@value [nvarchar](4000))\r\nRETURNS [nvarchar](max)\r\n"
        "EXTERNAL NAME [Tools].[Ns.Concat]\r\nGO\r\n\r\n"
        "EXEC sp_addextendedproperty 'MS_Description', N'Joins texts', 'schema', 'dbo', 'aggregate', 'Concat'\r\nGO";
    const std::string sum = "CREATE AGGREGATE [sales].[SumOf] (@v [sales].[Amount])\r\nRETURNS [decimal](38, 4)\r\n"
                            "EXTERNAL NAME [Tools].[Ns.SumOf]\r\nGO";
    EXPECT_EQ(a.Items(0)->GetCreateSQL(), concat);
    EXPECT_EQ(a.Items(1)->GetCreateSQL(), sum);
    a.Items(0)->RefreshSelf();
    a.Items(1)->RefreshSelf();
    EXPECT_EQ(a.Items(0)->GetCreateSQL(), concat);
    EXPECT_EQ(a.Items(1)->GetCreateSQL(), sum);
    EXPECT_FALSE(a.Items(0)->IsSystem());
    // A user type of dbo keeps its schema.
    TMSAggregate::TTypeParts amount = a.Items(1)->Param();
    // The schema is part of the UserType text, and dbo must not be dropped from it as sys is for
    // built-in types.
    amount.UserType = "dbo.Amount";
    a.Items(1)->SetParam(amount);
    EXPECT_NE(a.Items(1)->GetCreateSQL().find("(@v [dbo].[Amount])"), std::string::npos);
    // Without an owner there is no schema prefix.
    TMSAggregate bare;
    // A copy outside the collection, so clearing the owner leaves the loaded item alone.
    bare.Assign(*a.Items(1));
    bare.SetOwner("");
    EXPECT_EQ(bare.GetCreateSQL().rfind("CREATE AGGREGATE [SumOf] (@v ", 0), 0u);
}

TEST(MSAggregates, AlterDropsAndCreatesOrChangesTheDescription) {
    {
        Server s = LoadAggregates();
        TMSAggregate& a = *s.Database->Aggregates().Find("Concat", "dbo");
        TMSAggregate::TTypeParts p = a.Param();
        // Set in characters, not in bytes as in the rows: 100 is scripted as nvarchar(100). A
        // changed parameter needs a rebuild, and as the drop takes the description with it, the
        // script adds that again.
        p.Size = 100;
        a.SetParam(p);
        EXPECT_EQ(a.GetModifySQL(), "DROP AGGREGATE [dbo].[Concat]\r\nGO\r\n\r\n"
                                    "CREATE AGGREGATE [dbo].[Concat] (@value [nvarchar](100))\r\nRETURNS [nvarchar](max)\r\n"
                                    "EXTERNAL NAME [Tools].[Ns.Concat]\r\nGO\r\n\r\n"
                                    "EXEC sp_addextendedproperty 'MS_Description', N'Joins texts', 'schema', 'dbo', "
                                    "'aggregate', 'Concat'\r\nGO");
    }
    {
        Server s = LoadAggregates();
        TMSAggregate& a = *s.Database->Aggregates().Find("Concat", "dbo");
        // The description alone changes, so the aggregate is not dropped.
        a.SetComment("Joins");
        EXPECT_EQ(a.GetModifySQL(), "EXEC sp_updateextendedproperty 'MS_Description', N'Joins', 'schema', 'dbo', "
                                    "'aggregate', 'Concat'\r\nGO");
    }
}

// sqlglot has no grammar for CREATE ASSEMBLY and CREATE AGGREGATE: the
// splitter and the golden texts above are the checks.
TEST(MSAssemblies, CreateScriptsSplitIntoTheirBatches) {
    Server assemblies = LoadAssemblies();
    Server aggregates = LoadAggregates();
    std::vector<std::string> scripts;
    for (int i = 0; i < assemblies.Database->Assemblies().Count(); ++i)
        scripts.push_back(assemblies.Database->Assemblies().Items(i)->GetCreateSQL());
    for (int i = 0; i < aggregates.Database->Aggregates().Count(); ++i)
        scripts.push_back(aggregates.Database->Aggregates().Items(i)->GetCreateSQL());
    // Batches are counted per GO line: Hidden gives two, its CREATE and its ALTER.
    ExpectBatchesOfUnparsedCreates(scripts);
}

// The dependency queries are T-SQL SELECTs with the names as N'' literals.
TEST(MSAssemblies, DependencyQueriesAreSelectsOfTheQuotedNames) {
    Server assemblies = LoadAssemblies();
    Server aggregates = LoadAggregates();
    TMSAssembly& tools = *assemblies.Database->Assemblies().Find("Tools");
    TMSAggregate& concat = *aggregates.Database->Aggregates().Find("Concat", "dbo");
    // Changes the name the query is built from, without needing rows for a quoted name.
    tools.SetItemName("O'Tools");
    concat.SetItemName("Con'cat");
    const std::string a = tools.GetOwnDependenciesSQL(), g = concat.GetOwnDependenciesSQL();
    EXPECT_NE(a.find("WHERE a.name = N'O''Tools'"), std::string::npos) << a;
    EXPECT_NE(g.find("u.name = N'dbo' AND o.name = N'Con''cat'"), std::string::npos) << g;
    EXPECT_EQ(SqlglotMismatches({{"Select", a}, {"Select", g}}), "");
}
