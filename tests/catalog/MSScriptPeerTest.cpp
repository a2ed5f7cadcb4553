// The catalog's scripts read by a peer: python3-sqlglot (tsql) parses every
// statement it knows into the expected kind; for the statements it does not
// know (indexes, REFERENCES, GRANT/DENY, EXEC, NOCHECK, triggers) the golden
// scripts split into the expected batches, none empty and no stray GO.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/ScriptSqlScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

// Writes two lowercase digits per byte, high half first, so 'G' (0x47) becomes "47" and a line
// break "0a". A batch of many lines thus fits on one input line, with no blank that Python's split
// could cut at.
std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string r;
    // Unsigned, because a byte from 0x80 up would be negative in a signed char and index before
    // the digits.
    for (unsigned char c : s) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

}  // namespace

TEST(MSScriptPeer, SqlglotParsesTheStatementsItKnowsIntoTheirKind) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTable* table = s.Database->MSTables().Add();
    table->SetItemName("Stock");
    table->SetOwner("dbo");
    TMSField* id = table->Fields().Add();
    id->SetItemName("Id");
    id->SetIsNotNull(true);
    TMSField* code = table->Fields().Add();
    code->SetItemName("Code");
    code->SetFieldType(msftNVarChar);
    code->SetSize(10);
    TMSCheck* check = table->Checks().Add();
    check->SetItemName("CK_Stock_Id");
    check->SetCondition("[Id]>(0)");
    TMSView* view = s.Database->Views().Add();
    view->SetItemName("vStock");
    view->SetOwner("dbo");
    view->SetDef("CREATE VIEW dbo.vStock\r\nAS\r\nSELECT Id, Code FROM dbo.Stock");
    TMSProcedure* proc = s.Database->Procedures().Add();
    proc->SetItemName("usp_Stock");
    proc->SetOwner("dbo");
    proc->SetBody("SELECT Id FROM dbo.Stock WHERE Code = @Code AND Id > @Id");
    TMSSPArguments args;
    for (const char* name : {"@Id", "@Code"}) {
        args.push_back(std::make_unique<TMSSPArgument>(proc));
        args.back()->SetName(name);
    }
    // The loop added the names in order, so args[1] is @Code; @Id keeps the type it was
    // constructed with.
    args[1]->SetArgType(msftNVarChar);
    args[1]->SetUserType("nvarchar");
    args[1]->SetSize(20);
    proc->SetArguments(args);

    // kind, script: every batch of the script is expected of that kind.
    const std::vector<std::pair<std::string, std::string>> scripts = {
        {"Create", table->GetCreateSQL()},
        {"AlterTable", check->GetCreateSQL()},
        {"AlterTable", code->GetCreateSQL()},
        {"AlterTable", code->GetDropSQL("Code")},
        {"AlterTable", id->GetKeyConstraintSQL("Id", true)},
        {"Drop", table->GetDropSQL("Stock")},
        {"Drop", view->GetDropSQL("vStock")},
        {"Create", view->GetCreateSQL()},
        {"Create", proc->GetCreateSQL()},
        {"Drop", proc->GetDropSQL("usp_Stock")},
    };
    std::string input;
    int count = 0;
    // Each batch goes out on its own line under its script's kind, since parse_one takes one
    // statement. An empty batch would leave the kind alone on its line, and unpacking it into two
    // parts would end the Python run with an error.
    for (const auto& [kind, script] : scripts)
        for (const std::string& batch : Batches(script)) {
            input += kind + " " + Hex(batch) + "\n";
            ++count;
        }
    // Python judges only the lines it receives, so a script that gave no batch would pass
    // unnoticed without this count.
    ASSERT_EQ(count, 10);  // one statement per script
    // The kind is the class name of the parsed expression. A parse error turns into a text that
    // matches no kind, so the loop goes on and lists every mismatch before exiting with 1.
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys, sqlglot\n"
        "bad = 0\n"
        "for line in sys.stdin:\n"
        "    kind, text = line.split()\n"
        "    sql = bytes.fromhex(text).decode('utf-8')\n"
        "    try:\n"
        "        got = type(sqlglot.parse_one(sql, read='tsql')).__name__\n"
        "    except Exception as e:\n"
        "        got = 'error: %s' % e\n"
        "    if got != kind:\n"
        "        bad += 1\n"
        "        print('%s expected, %s: %r' % (kind, got, sql))\n"
        "sys.exit(1 if bad else 0)\n",
        {}, input);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(MSScriptPeer, GoldenScriptsSplitIntoTheirBatches) {
    for (const char* golden : {"ddl2008r2.sql", "ddl2000.sql", "proc2008r2.sql", "proc2000.sql"}) {
        SCOPED_TRACE(golden);
        std::ifstream in(FixturePath(std::string("golden/") + golden), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string script;
        int goLines = 0;
        std::string line;
        while (std::getline(text, line)) {
            // getline removes only the "\n" and the file is read in binary, so the count relies on
            // fixtures with plain "\n" line ends; "GO\r" would not match.
            if (line == "GO")
                ++goLines;
            // The splitter gets the "\r\n" line ends that the catalog writes.
            script += line + "\r\n";
        }
        const std::vector<std::string> batches = Batches(script);
        ASSERT_EQ(static_cast<int>(batches.size()), goLines);
        for (const std::string& b : batches) {
            EXPECT_FALSE(b.empty());
            EXPECT_EQ(b.find("\nGO"), std::string::npos) << b;
            // Each batch is one statement of the kinds the catalog writes,
            // after the object headers and comment prefixes.
            std::string body = b;
            while (body.rfind("--", 0) == 0 || body.rfind("/*", 0) == 0) {
                const size_t end = body.rfind("/*", 0) == 0 ? body.find("*/") + 2 : body.find('\n') + 1;
                body = body.substr(body.find_first_not_of(" \r\n", end));
            }
            // rfind with position 0 can match only at the start, so this is a prefix test.
            const bool known = body.rfind("CREATE ", 0) == 0 || body.rfind("ALTER TABLE ", 0) == 0 ||
                               body.rfind("EXEC sp_addextendedproperty ", 0) == 0 ||
                               body.rfind("DROP PROCEDURE ", 0) == 0;
            EXPECT_TRUE(known) << b;
        }
    }
}
