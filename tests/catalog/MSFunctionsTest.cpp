// User-defined functions loaded from recorded SQL Server 2008 R2 and 2000
// catalog rows, in bulk and one by one, their scripts against golden texts,
// result-table constraints and the reading of parameter defaults from a
// function's header.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/ScriptSqlScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

// The text column is null for both a CLR and an encrypted function; the assembly columns are what
// set the two apart in the rows below.
const char kFunctionColumns2005[] =
    "id\tint\nname\tsysname\ntype\tnvarchar(2)\ntext\tnvarchar(max)\nowner\tsysname\ncmt\tvarchar(8000)\n"
    "principal\tsysname\nassembly\tsysname\nassembly_class\tsysname\nassembly_method\tsysname\n"
    "null_on_null_input\tbit\nexecute_as_principal_id\tint\nexecas\tsysname\n";
// A row with an empty name and colid 0 describes the return value of a scalar function, not a
// parameter.
const char kParamColumns2005[] =
    "name\tsysname\ncolid\tint\nid\tint\ntypename\tsysname\nlength\tsmallint\nprec\ttinyint\nscale\ttinyint\n"
    "cmt\tvarchar(8000)\ndefault_value\tsql_variant\nhas_default_value\tbit\n";
// The recorded answer holds only nine of the many columns the query selects, so loading has to
// cope without the others, such as the default and identity columns.
const char kColumnColumns2005[] =
    "name\tsysname\ncolid\tint\nid\tint\ntypename\tsysname\nsystpname\tsysname\nlength\tsmallint\nprec\ttinyint\n"
    "scale\ttinyint\nis_nullable\tbit\n";
// The xtype field is two characters wide, so a check arrives as C followed by a space. Only checks
// and defaults have a text; a key's is null.
const char kConstraintColumns[] = "id\tint\nname\tsysname\nxtype\tchar(2)\ntext\tnvarchar(4000)\ncmt\tvarchar(8000)\n";
// A key has one row per column, and the order of the rows is the order of the columns in the key.
const char kConstraintKeyColumns[] = "name\tsysname\ncolname\tsysname\n";

// The column query of all table functions (the collection's bulk form).
const char kBulkColumnsSQL2005[] =
    "SELECT c.name, c.column_id AS colid, c.object_id AS id, t.name AS typename, st.name AS systpname, c.max_length AS length, c.precision AS prec, c.scale, d.name AS defname, du.name AS defowner, cm.definition AS defdef, fr.is_persisted, c.is_ansi_padded, c.is_nullable, c.is_identity, c.is_xml_document, c.is_computed, ident_seed(QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)) AS iseed, ident_incr(QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)) AS iincr, ColumnProperty(c.object_id, c.name, 'IsIDNotForRepl') AS nforrep, fr.definition AS formula, r.name AS rulename, ru.name AS ruleowner, c.is_rowguidcol, d.parent_object_id AS parent_obj, tu.name AS typeschema, CAST(p.[value] AS varchar(8000)) AS cmt, c.collation_name AS collation, xc.name AS xmlcolname, xu.name AS xmlcolsch, pr.default_value, pr.has_default_value, tb.name AS tblname, u.name AS uname FROM sys.columns c INNER JOIN sys.types t ON c.user_type_id = t.user_type_id INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id INNER JOIN sys.types st ON c.system_type_id = st.user_type_id INNER JOIN sys.objects tb ON tb.object_id = c.object_id INNER JOIN sys.schemas u ON u.schema_id = tb.schema_id LEFT OUTER JOIN sys.objects d ON d.object_id = c.default_object_id LEFT OUTER JOIN sys.schemas du ON du.schema_id = d.schema_id LEFT OUTER JOIN sys.default_constraints cm ON cm.object_id = d.object_id LEFT OUTER JOIN sys.computed_columns fr ON fr.object_id = c.object_id AND fr.column_id = c.column_id LEFT OUTER JOIN sys.objects r ON r.object_id = c.rule_object_id LEFT OUTER JOIN sys.schemas ru ON ru.schema_id = r.schema_id LEFT OUTER JOIN sys.xml_schema_collections xc ON xc.xml_collection_id = c.xml_collection_id LEFT OUTER JOIN sys.schemas xu ON xu.schema_id = xc.schema_id LEFT OUTER JOIN sys.extended_properties p ON p.major_id = c.object_id AND p.minor_id = c.column_id AND p.class = 1 AND p.name = 'MS_Description'  LEFT OUTER JOIN sys.parameters pr ON pr.object_id = c.object_id AND c.column_id = pr.parameter_id AND pr.name = c.name WHERE tb.type IN ('IF', 'TF', 'FT') ORDER BY tb.name, u.name, c.column_id";

// Rows are kept without the function's name and owner, so that the same strings serve the single
// answers as they are and the bulk answers after those two fields are added.
struct Function2005 {
    std::string Row;                       // the function row (kFunctionColumns2005)
    std::vector<std::string> Params;       // parameter rows (kParamColumns2005 without the names)
    std::vector<std::string> Columns;      // result column rows
    std::vector<std::string> Constraints;  // constraint rows
    std::vector<std::string> Keys;         // constraint column rows
};

// SQL Server 2008 R2: a scalar function with a commented parameter and an
// nvarchar(50) return, an inline one, a table function with a two-column
// primary key and a check in its result table, a CLR table function
// (EXECUTE AS OWNER) and an encrypted scalar one.
std::vector<std::pair<std::string, Function2005>> Functions2005() {
    // The functions are listed by name, as the bulk queries sort them. The text of fn_Scalar
    // starts with a line break before CREATE, and fn_Table has a default constraint that the model
    // must leave out.
    return {
        {"fn_Clr",
         {"5004\tfn_Clr\tFT\t\\N\tdbo\t\\N\t\\N\tTools\tTools.Funcs\tRows\t1\t-2\t\\N",
          {"@Pattern\t1\t5004\tnvarchar\t8000\t0\t0\t\\N\t\\N\t0"},
          {"X\t1\t5004\tint\tint\t4\t10\t0\t1"},
          {},
          {}}},
        {"fn_Inline",
         {"5002\tfn_Inline\tIF\tCREATE FUNCTION dbo.fn_Inline (@Id int)\\r\\nRETURNS TABLE\\r\\nAS\\r\\nRETURN (SELECT "
          "@Id AS Id)\tdbo\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
          {"@Id\t1\t5002\tint\t4\t10\t0\t\\N\t\\N\t0"},
          {"Id\t1\t5002\tint\tint\t4\t10\t0\t1"},
          {},
          {}}},
        {"fn_Scalar",
         {"5001\tfn_Scalar\tFN\t\\r\\nCREATE FUNCTION dbo.fn_Scalar (@Count int, @Name nvarchar(50))\\r\\nRETURNS "
          "nvarchar(50)\\r\\nAS\\r\\nBEGIN\\r\\n  RETURN REPLICATE(@Name, @Count)\\r\\nEND\tdbo\tRepeats a "
          "name\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
          {"\t0\t5001\tnvarchar\t100\t0\t0\t\\N\t\\N\t0", "@Count\t1\t5001\tint\t4\t10\t0\tHow many\t\\N\t0",
           "@Name\t2\t5001\tnvarchar\t100\t0\t0\t\\N\t\\N\t0"},
          {},
          {},
          {}}},
        {"fn_Secret", {"5005\tfn_Secret\tFN\t\\N\tdbo\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N", {"\t0\t5005\tint\t4\t10\t0\t\\N\t\\N\t0"}, {}, {}, {}}},
        {"fn_Table",
         {"5003\tfn_Table\tTF\tCREATE FUNCTION dbo.fn_Table (@N int)\\r\\nRETURNS @t TABLE (A int NOT NULL, B "
          "nvarchar(10) NOT NULL, PRIMARY KEY (B, A), CHECK (A > 0))\\r\\nAS\\r\\nBEGIN\\r\\n  INSERT @t VALUES (@N, "
          "N'x')\\r\\n  RETURN\\r\\nEND\tdbo\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N",
          {"@N\t1\t5003\tint\t4\t10\t0\t\\N\t\\N\t0"},
          {"A\t1\t5003\tint\tint\t4\t10\t0\t0", "B\t2\t5003\tnvarchar\tnvarchar\t20\t0\t0\t0"},
          {"5010\tCK__fn_Table__A\tC \t([A]>(0))\t\\N", "5011\tPK__fn_Table\tPK\t\\N\t\\N",
           "5012\tDF__fn_Table__B\tD \t(N'x')\t\\N"},
          {"CK__fn_Table__A\t\\N", "PK__fn_Table\tB", "PK__fn_Table\tA"}}},
    };
}

// Records the bulk queries and each function's own queries.
std::string Conversation2005(TMSDatabase& db) {
    auto functions = Functions2005();
    TMSUDFs& udfs = db.UDFs();
    std::string text;
    // The bulk form: the collection is refreshing while these run, so the
    // texts are taken from a scratch function of a refreshing collection.
    std::vector<std::string> rows, params, columns, constraints, keys;
    // One bulk answer covers all functions, so each detail row gets the name and owner appended;
    // the loader needs them to find the function a row belongs to.
    for (auto& [name, f] : functions) {
        rows.push_back(f.Row);
        for (auto& p : f.Params)
            params.push_back(p + "\t" + name + "\tdbo");
        for (auto& c : f.Columns)
            columns.push_back(c + "\t" + name + "\tdbo");
        for (auto& c : f.Constraints)
            constraints.push_back(c + "\t" + name + "\tdbo");
        for (auto& k : f.Keys)
            keys.push_back(k + "\t" + name + "\tdbo");
    }
    // The two added fields are called tblname and uname for parameters and columns, but fnname and
    // uname for constraints and their keys.
    const std::string bulkNames = "tblname\tsysname\nuname\tsysname\n";
    text += RecordedQuery(udfs.GetFunctionsSQL({}, {}), kFunctionColumns2005, rows);
    text += RecordedQuery(udfs.GetFuncParamsSQL({}, {}), kParamColumns2005 + bulkNames, params);
    // This text is a constant because the column list belongs to one function and, outside a
    // refresh, gives that function's query even for empty arguments, as the probe below relies on.
    text += RecordedQuery(kBulkColumnsSQL2005, kColumnColumns2005 + bulkNames, columns);
    text += RecordedQuery(udfs.GetFuncConstraintsSQL({}, {}), kConstraintColumns + std::string("fnname\tsysname\nuname\tsysname\n"),
                   constraints);
    text += RecordedQuery(udfs.GetFuncConstraintColumnsSQL({}, {}),
                   kConstraintKeyColumns + std::string("fnname\tsysname\nuname\tsysname\n"), keys);
    // From here on come the answers for reloading one function, which repeat the same rows without
    // the appended name and owner.
    for (auto& [name, f] : functions) {
        text += RecordedQuery(udfs.GetFunctionsSQL(name, "dbo"), kFunctionColumns2005, {f.Row});
        text += RecordedQuery(udfs.GetFuncParamsSQL(name, "dbo"), kParamColumns2005, f.Params);
        // Functions without result columns get no recorded column query, so a scalar function has
        // to reload without asking for one.
        if (!f.Columns.empty()) {
            // The column query depends on the name and owner of the function that holds the
            // columns, so a temporary function is added just to build the text.
            TMSUDF* probe = udfs.Add();
            probe->SetItemName(name);
            probe->SetOwner("dbo");
            text += RecordedQuery(probe->RetFields().GetRefreshSQL({}, {}), kColumnColumns2005, f.Columns);
            // Add put the probe last, so the last index removes it and the collection is left as
            // it was found.
            udfs.DeleteItem(udfs.Count() - 1, false);
        }
        // Constraint queries are recorded for every function, scalar ones too, where the answer
        // simply has no rows.
        text += RecordedQuery(udfs.GetFuncConstraintsSQL(name, "dbo"), kConstraintColumns, f.Constraints);
        text += RecordedQuery(udfs.GetFuncConstraintColumnsSQL(name, "dbo"), kConstraintKeyColumns, f.Keys);
    }
    return text;
}

}  // namespace


namespace {

// A model summary: what each function, parameter, column and constraint holds.
std::string Describe(TMSUDFs& udfs) {
    // The whole model becomes one string, so two loads can be compared at once and a difference in
    // any printed part fails the test.
    std::string out;
    for (int i = 0; i < udfs.Count(); ++i) {
        TMSUDF& f = *udfs.Items(i);
        out += f.Name() + " kind=" + std::to_string(f.Kind()) + " enc=" + std::to_string(f.IsEncryption()) +
               " clr=" + std::to_string(f.IsCLR()) + " ret=" + f.RetUserType() + "(" + std::to_string(f.RetSize()) +
               ") cmt=" + f.GetComment() + " body=" + f.Body() + "\n" + f.Def() + "\n";
        // The declaration holds type, size and default together, so an error in any of them shows
        // up in this line.
        for (const auto& a : f.Arguments())
            out += "  " + a->Name() + " " + a->GetDeclaration() + " cmt=" + a->Comment() + "\n";
        for (int k = 0; k < f.RetFields().Count(); ++k)
            out += "  column " + f.RetFields().Items(k)->GetDefinition(true, true, true) + "\n";
        // Name, kind and definition are printed in list order, so constraints that come back in
        // another order count as a difference.
        for (const auto& c : f.RetConstraints())
            out += "  constraint " + c->Name + " " + std::to_string(c->Kind()) + " " + c->Def() + "\n";
    }
    return out;
}

// Create and drop scripts are joined in collection order under a heading for each function, which
// makes the place of a mismatch easy to find.
std::string ScriptAll(TMSUDFs& udfs) {
    std::string out;
    for (int i = 0; i < udfs.Count(); ++i) {
        TMSUDF& f = *udfs.Items(i);
        out += "-- function " + f.Owner() + "." + f.Name() + "\r\n" + f.GetCreateSQL() + "\r\n" +
               f.GetDropSQL(f.Name()) + "\r\n";
    }
    return out;
}

}  // namespace

// Loads all functions with the bulk queries, keeps the model and scripts as text, then reloads
// every function alone and expects the same text again.
TEST(MSFunctions, BulkAndSingleLoadsGiveTheSameModelAndScripts2008R2) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // Building the conversation needs a live collection, because the query texts come from it. It
    // must be complete before the refresh, which looks up its answers there.
    s.Connection->LoadText(Conversation2005(*s.Database));
    TMSUDFs& udfs = s.Database->UDFs();
    udfs.Refresh();
    ASSERT_EQ(udfs.Count(), 5);
    // Both texts are taken now because the single reloads at the end overwrite the same objects.
    const std::string bulk = Describe(udfs);
    const std::string scripts = ScriptAll(udfs);
    WriteGolden("func2008r2.sql", scripts);
    EXPECT_EQ(scripts, ReadGolden("func2008r2.sql"));

    TMSUDF& scalar = *udfs.Find("fn_Scalar", "dbo");
    // Kind is 0 for a scalar function, 1 for an inline one and 2 for one that declares a result
    // table.
    EXPECT_EQ(scalar.Kind(), 0);
    // nvarchar(50) returns nvarchar(50): the byte length halved, as for parameters.
    EXPECT_EQ(scalar.RetSize(), 50);
    // Three parameter rows were recorded, but the one with colid 0 supplies the return type, which
    // leaves two arguments.
    EXPECT_EQ(scalar.Arguments().size(), 2u);
    EXPECT_EQ(scalar.Arguments()[0]->Comment(), "How many");
    // The row gives 100 bytes, which is 50 characters. No default follows, because the header of
    // this function has none.
    EXPECT_EQ(scalar.Arguments()[1]->GetDeclaration(), "nvarchar(50)");
    TMSUDF& table = *udfs.Find("fn_Table", "dbo");
    ASSERT_EQ(table.RetFields().Count(), 2);
    // The default row is skipped; the key names both columns in key order.
    ASSERT_EQ(table.RetConstraints().size(), 2u);
    // The catalog stores only the bracketed condition, and the word CHECK is put in front of it.
    EXPECT_EQ(table.RetConstraints()[0]->Def(), "CHECK ([A]>(0))");
    EXPECT_EQ(table.RetConstraints()[0]->Kind(), 3);
    // The result table declares A before B, so the order B, A proves that the key rows decide and
    // not the column order.
    EXPECT_EQ(table.RetConstraints()[1]->Def(), "PRIMARY KEY (B, A)");
    EXPECT_EQ(table.RetConstraints()[1]->Kind(), 1);
    TMSUDF& clr = *udfs.Find("fn_Clr", "dbo");
    EXPECT_TRUE(clr.IsCLR());
    ASSERT_EQ(clr.Arguments().size(), 1u);  // read in bulk too
    // The result columns of a CLR function have to come from the catalog, as there is no stored
    // text they could be read from.
    EXPECT_EQ(clr.RetFields().Count(), 1);
    TMSUDF& secret = *udfs.Find("fn_Secret", "dbo");
    // A null text without an assembly name makes the function encrypted. The definition stays
    // empty, and the body becomes a comment that scripts can put after AS.
    EXPECT_TRUE(secret.IsEncryption());
    EXPECT_EQ(secret.Body(), "/* encrypted */");
    EXPECT_EQ(secret.Def(), "");

    // Each function reloaded alone gives the same model.
    for (int i = 0; i < udfs.Count(); ++i)
        udfs.Items(i)->RefreshSelf();
    // A reload must replace arguments, columns and constraints. If it added to the lists already
    // there, they would appear twice here.
    EXPECT_EQ(Describe(udfs), bulk);
    EXPECT_EQ(ScriptAll(udfs), scripts);
}

// A function can vanish from the server between listing and reloading, and the caller must then
// get an error that names it.
TEST(MSFunctions, ASingleRefreshOfAGoneFunctionRaisesNoItem) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // The query is answered with columns but no rows, which is what the server sends when nothing
    // matches.
    s.Connection->LoadText(RecordedQuery(s.Database->UDFs().GetFunctionsSQL("fn_Gone", "dbo"), kFunctionColumns2005, {}));
    TMSUDF* f = s.Database->UDFs().Add();
    f->SetItemName("fn_Gone");
    f->SetOwner("dbo");
    // The error is caught by hand because its text is checked as well as its type. FAIL is reached
    // only if no exception was thrown.
    try {
        f->RefreshSelf();
        FAIL() << "no error";
    } catch (const ENoItem& e) {
        EXPECT_EQ(std::string(e.Message()), "Item 'fn_Gone' is not found in collection.");
    }
}

// Nothing is loaded here, so the create script has to be put together from the separate
// properties; the second half then checks how changes to them are altered.
TEST(MSFunctions, ScriptsFromParts) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSUDF* f = s.Database->UDFs().Add();
    f->SetItemName("fn_Sum");
    f->SetOwner("dbo");
    // Kind 2 selects the form with a declared result table, and the name set next is printed right
    // after RETURNS.
    f->SetKind(2);
    f->SetRetTableName("@r");
    // No type is set on these columns, and the expected script shows that a new field counts as
    // int.
    for (const char* name : {"A", "B"}) {
        TMSField* c = f->RetFields().Add();
        c->SetItemName(name);
        c->SetIsNotNull(true);
    }
    TMSUDFConstraints constraints;
    for (const char* def : {"primary key(A, B)", "CHECK (A > 0)"}) {
        constraints.push_back(std::make_unique<TMSUDFConstraint>());
        // The definition is kept as typed, so the first one is printed in lower case. The kind is
        // derived from the text and not stored apart: "primary key(A, B)" gives 1.
        constraints.back()->SetDef(def);
    }
    f->SetRetConstraints(constraints);
    EXPECT_EQ(f->RetConstraints()[0]->Kind(), 1);
    TMSUDFArguments args;
    for (const char* name : {"@From", "@To"}) {
        // An argument is created for its function and, like a column, is an int until a type is
        // set.
        args.push_back(std::make_unique<TMSUDFArgument>(f));
        args.back()->SetName(name);
    }
    // Only @To gets a default, so the script must write "= 10" after its type and nothing after
    // that of @From.
    args[1]->SetDefaultValue("10");
    f->SetArguments(args);
    f->SetBody("BEGIN\r\n  RETURN\r\nEND");
    f->SetIsSchemaBinding(true);
    // Columns and constraints share one comma-separated list with the columns first, so the comma
    // after the last column depends on whether constraints follow.
    EXPECT_EQ(f->GetCreateSQL(),
              "CREATE FUNCTION [dbo].[fn_Sum]\r\n  ( @From int,\r\n    @To int = 10 )\r\nRETURNS @r TABLE (\r\n"
              "  [A] int NOT NULL,\r\n  [B] int NOT NULL,\r\n  primary key(A, B),\r\n  CHECK (A > 0)\r\n)\r\n"
              "WITH SCHEMABINDING\r\nAS\r\nBEGIN\r\n  RETURN\r\nEND\r\nGO");
    EXPECT_EQ(f->GetDropSQL("fn_Sum"), "DROP FUNCTION [dbo].[fn_Sum]\r\nGO");
    // A changed definition is altered; a changed parameter comment follows.
    f->AfterLoad();
    // AfterLoad takes the present state as the one on the server, so only what is set after it
    // counts as a change.
    f->Arguments()[0]->SetComment("Start");
    f->SetIsEncryption(true);
    const std::string alter = f->GetAlterSQL("fn_Sum");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // script begins with ALTER; the script is printed if it does not.
    EXPECT_EQ(alter.rfind("ALTER FUNCTION [dbo].[fn_Sum]", 0), 0u) << alter;
    // ENCRYPTION comes first although it was set last: the order of the options is fixed and does
    // not follow the order of the calls.
    EXPECT_NE(alter.find("WITH ENCRYPTION, SCHEMABINDING\r\nAS"), std::string::npos) << alter;
    // The parameter had no comment when the state was taken, so the property is added and not
    // updated. It needs its own batch after the function has been altered.
    EXPECT_NE(alter.find("\r\nGO\r\n\r\nEXEC sp_addextendedproperty 'MS_Description', N'Start', 'schema', 'dbo', "
                         "'function', 'fn_Sum', 'parameter', '@From'\r\nGO"),
              std::string::npos)
        << alter;
}

// The kind comes from the leading words: 1 for a primary key, 2 for unique, 3 for a check and 0
// for everything else. Case and the kind of white space do not matter, but the word must end
// there, so UNIQUELY gives 0.
TEST(MSFunctions, ConstraintKinds) {
    struct Case {
        const char* Def;
        int Kind;
    } cases[] = {
        {"PRIMARY KEY (A)", 1},     {"primary\tkey(A)", 1},   {"  Primary  Key\r\n(A, B)", 1},
        {"UNIQUE(A)", 2},           {"unique (A)", 2},         {"CHECK(A > 0)", 3},
        {"check  ([A]>(0))", 3},    {"PRIMARYKEY (A)", 0},     {"UNIQUELY (A)", 0},
        {"", 0},                    {"FOREIGN KEY (A)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Def);
        EXPECT_EQ(TMSUDFConstraint::KindOf(c.Def), c.Kind);
    }
}

// The search covers only the parameter list and respects strings, brackets, comments and nested
// parentheses. In "@a decimal(10, 2) = 1.5" the comma lies one level deeper, so the parameter goes
// on to its default 1.5. Names match whole, so @a is not found in @ab.
TEST(MSFunctions, ParameterDefaultsFromTheHeader) {
    struct Case {
        const char* Def;
        const char* Parameter;
        const char* Default;
    } cases[] = {
        {"CREATE FUNCTION f (@a int = 5, @b int) RETURNS int", "@a", "5"},
        {"CREATE FUNCTION f (@a int = 5, @b int) RETURNS int", "@b", ""},
        // The last default does not take the closing parenthesis along.
        {"CREATE FUNCTION f (@a int, @b int = 7) RETURNS int", "@b", "7"},
        // A comma inside a type's parentheses does not end the parameter.
        {"CREATE FUNCTION f (@a decimal(10, 2) = 1.5) RETURNS int", "@a", "1.5"},
        {"CREATE FUNCTION f(@s varchar(10) = 'a,b', @t int = (1)) RETURNS int", "@s", "'a,b'"},
        {"CREATE FUNCTION f(@s varchar(10) = 'a,b', @t int = (1)) RETURNS int", "@t", "(1)"},
        {"CREATE FUNCTION f (@a int /* = 3 */, @b int = 4) RETURNS int", "@a", ""},
        {"CREATE FUNCTION f (\r\n  @a int = -- one\r\n  1\r\n) RETURNS int", "@a", "1"},
        // Not in the header: a name in the body is not read.
        {"CREATE FUNCTION f () RETURNS int AS BEGIN DECLARE @a int = 3 RETURN @a END", "@a", ""},
        // Unbalanced texts: no default, no crash.
        {"CREATE FUNCTION f (@a int = 'x", "@a", ""},
        {"CREATE FUNCTION f (@a int = [x", "@a", ""},
        {"CREATE FUNCTION f (@a int = /* x", "@a", ""},
        {"CREATE FUNCTION f (@a varchar(2) = ']') RETURNS int", "@a", "']'"},
        {"", "@a", ""},
        {"CREATE FUNCTION f (@ab int = 1, @a int = 2) RETURNS int", "@a", "2"},
    };
    for (const Case& c : cases) {
        // Several cases share a definition, so the trace needs the parameter name as well to tell
        // them apart.
        SCOPED_TRACE(std::string(c.Def) + " / " + c.Parameter);
        // A function without a collection is enough, because the default is read from the
        // definition text alone.
        TMSUDF f;
        f.SetDef(c.Def);
        EXPECT_EQ(f.GetParamDefault(c.Parameter), c.Default);
    }
}

// Writes a function from its parts and reads the defaults back from the text, so the writer and
// the header reader have to agree on quotes, commas and parentheses.
TEST(MSFunctions, DefaultsSurviveARebuildFromParts) {
    TMSUDF f;
    f.SetItemName("fn_Round");
    f.SetOwner("dbo");
    TMSUDFArguments args;
    // An empty string means no default, which is different from the default NULL. The comma in 'a,
    // b' and the parentheses of (1 + 2) would end the value early if they were taken as part of
    // the list.
    const char* defaults[] = {"", "'a, b'", "(1 + 2)", "NULL"};
    const char* names[] = {"@A", "@B", "@C", "@D"};
    for (int i = 0; i < 4; ++i) {
        args.push_back(std::make_unique<TMSUDFArgument>(&f));
        args.back()->SetName(names[i]);
        args.back()->SetDefaultValue(defaults[i]);
    }
    // Only @B becomes a varchar(10), to fit its string default; the others stay int.
    args[1]->SetArgType(msftVarChar);
    args[1]->SetUserType("varchar");
    args[1]->SetSize(10);
    f.SetArguments(args);
    f.SetBody("BEGIN RETURN 1 END");
    const std::string text = f.FormatCreateFunction();
    TMSUDF loaded;
    // The script ends with a line break and GO, four characters in all. They are cut off because a
    // stored definition does not contain the batch separator.
    loaded.SetDef(text.substr(0, text.size() - 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.GetParamDefault(names[i]), defaults[i]) << names[i];
    // The conversion changes the leading CREATE and leaves the qualified name behind it as it is.
    EXPECT_EQ(CreateToAlter(text).rfind("ALTER FUNCTION [dbo].[fn_Round]", 0), 0u);
}

namespace {

// The function row itself carries the first two pieces of the stored text, and a separate query
// delivers the rest. Encryption has its own flag here and is not told by a null text.
const char kFunctionColumns2000[] =
    "id\tint\nname\tsysname\nencrypted\tbit\ntext\tntext\ntext2\tntext\nowner\tsysname\nstatus\tint\ntype\tchar(2)\n"
    "cmt\tvarchar(8000)\n";
// One set holds return values, parameters and result columns. There are no fields for parameter
// defaults, so these have to come from the header text.
const char kColumnColumns2000[] =
    "name\tsysname\ncolid\tsmallint\nid\tint\ntypename\tsysname\nsystpname\tsysname\nlength\tsmallint\n"
    "prec\tsmallint\nscale\tint\nstatus\ttinyint\ncmt\tvarchar(8000)\n";

// There is no separate list of parameters as in the newer struct, because they arrive among the
// column rows.
struct Function2000 {
    std::string Row;
    std::vector<std::string> Chunks;  // stored text rows from the third on
    std::vector<std::string> Columns;
    std::vector<std::string> Constraints;
    std::vector<std::string> Keys;
};

// SQL Server 2000: a scalar function whose text spans four rows, with
// header defaults (one holding a comma), schema-bound; a table function with
// a two-column key and a check; an encrypted one.
std::vector<std::pair<std::string, Function2000>> Functions2000() {
    // The text of fn_Long is split between its two parameters, so the default of @b can be read
    // only after the pieces are joined. fn_Enc has an unreadable text beside its flag, and the
    // flag must win.
    return {
        {"fn_Enc", {"6003\tfn_Enc\t1\t????\t\\N\tdbo\t0\tFN\t\\N", {}, {"\t0\t6003\tint\tint\t4\t10\t0\t0\t\\N"}, {}, {}}},
        {"fn_Long",
         {"6001\tfn_Long\t0\tCREATE FUNCTION dbo.fn_Long (@a int = 5,\\r\\n\t  @b varchar(10) = 'x, "
          "y')\\r\\nRETURNS int\\r\\n\tdbo\t67108864\tFN\tLong one",
          {"WITH SCHEMABINDING\\r\\nAS\\r\\nBEGIN\\r\\n", "  RETURN @a\\r\\nEND"},
          {"\t0\t6001\tint\tint\t4\t10\t0\t0\t\\N", "@a\t1\t6001\tint\tint\t4\t10\t0\t0\tFirst",
           "@b\t2\t6001\tvarchar\tvarchar\t10\t10\t0\t0\t\\N"},
          {},
          {}}},
        {"fn_Tab",
         {"6002\tfn_Tab\t0\tCREATE FUNCTION dbo.fn_Tab (@n int)\\r\\nRETURNS @t TABLE (A int NOT NULL, B int NOT "
          "NULL, PRIMARY KEY (A, B), CHECK (A > 0))\\r\\nAS\\r\\nBEGIN RETURN END\t\\N\tdbo\t0\tTF\t\\N",
          {},
          {"@n\t1\t6002\tint\tint\t4\t10\t0\t0\t\\N", "A\t2\t6002\tint\tint\t4\t10\t0\t0\t\\N",
           "B\t3\t6002\tint\tint\t4\t10\t0\t0\t\\N"},
          {"6010\tCK__fn_Tab\tC \t([A] > 0)\t\\N", "6011\tPK__fn_Tab\tPK\t\\N\t\\N"},
          {"PK__fn_Tab\tA", "PK__fn_Tab\tB"}}},
    };
}

// Builds the bulk answers first and the single ones after them, as for the newer version. The bulk
// column query comes from the caller, since the collection gives only the single form outside a
// refresh.
std::string Conversation2000(TMSDatabase& db, const std::string& bulkColumnsSQL) {
    auto functions = Functions2000();
    TMSUDFs& udfs = db.UDFs();
    std::string text;
    std::vector<std::string> rows, chunks, columns, constraints, keys;
    for (auto& [name, f] : functions) {
        rows.push_back(f.Row);
        // Pieces of one function stay in their stored order, which is the order in which the
        // loader has to join them.
        for (auto& c : f.Chunks)
            chunks.push_back(c + "\t" + name + "\tdbo");
        for (auto& c : f.Columns)
            columns.push_back(c + "\t" + name + "\tdbo");
        for (auto& c : f.Constraints)
            constraints.push_back(c + "\t" + name + "\tdbo");
        for (auto& k : f.Keys)
            keys.push_back(k + "\t" + name + "\tdbo");
    }
    const std::string bulkNames = "tblname\tsysname\nuname\tsysname\n";
    const std::string fnNames = "fnname\tsysname\nuname\tsysname\n";
    text += RecordedQuery(udfs.GetFunctionsSQL({}, {}), kFunctionColumns2000, rows);
    // The text query calls the two added fields name and owner, unlike the column and constraint
    // queries.
    text += RecordedQuery(udfs.GetFuncTextSQL({}, {}), "text\tnvarchar(4000)\nname\tsysname\nowner\tsysname\n", chunks);
    text += RecordedQuery(bulkColumnsSQL, kColumnColumns2000 + bulkNames, columns);
    text += RecordedQuery(udfs.GetFuncConstraintsSQL({}, {}), kConstraintColumns + fnNames, constraints);
    text += RecordedQuery(udfs.GetFuncConstraintColumnsSQL({}, {}), kConstraintKeyColumns + fnNames, keys);
    for (auto& [name, f] : functions) {
        text += RecordedQuery(udfs.GetFunctionsSQL(name, "dbo"), kFunctionColumns2000, {f.Row});
        text += RecordedQuery(udfs.GetFuncTextSQL(name, "dbo"), "text\tnvarchar(4000)\n", f.Chunks);
        // The probe is needed for every function here, scalar ones included, because their
        // parameters and return type come from the column query.
        TMSUDF* probe = udfs.Add();
        probe->SetItemName(name);
        probe->SetOwner("dbo");
        text += RecordedQuery(probe->RetFields().GetRefreshSQL({}, {}), kColumnColumns2000, f.Columns);
        // Removes the probe before the next function is handled, so the collection is empty again
        // when the test starts its refresh.
        udfs.DeleteItem(udfs.Count() - 1, false);
        text += RecordedQuery(udfs.GetFuncConstraintsSQL(name, "dbo"), kConstraintColumns, f.Constraints);
        text += RecordedQuery(udfs.GetFuncConstraintColumnsSQL(name, "dbo"), kConstraintKeyColumns, f.Keys);
    }
    return text;
}

}  // namespace

// The same comparison as for the newer version, with the added work of joining split texts and of
// sorting parameters from result columns.
TEST(MSFunctions, BulkAndSingleLoadsGiveTheSameModelAndScripts2000) {
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // The column query of all functions: parameters, return values and
    // result columns, scalar functions included.
    s.Connection->LoadText(Conversation2000(*s.Database, "SELECT c.name, c.colid, c.id, t.name AS typename, st.name AS systpname, c.length, c.prec, c.scale, d.name AS defname, du.name AS defowner, cm.text AS defdef, c.offset, c.status, c.iscomputed, ident_seed(QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)) AS iseed, ident_incr(QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)) AS iincr, ColumnProperty(c.id, c.name, 'IsIDNotForRepl') AS nforrep, fr.text AS formula, r.name AS rulename, ColumnProperty(c.id, c.name, 'IsRowGuidCol') AS rowguid, ru.name AS ruleowner, fr.colid AS frorder, d.parent_obj, CAST(p.[value] AS varchar(8000)) AS cmt, c.collation, tb.name AS tblname, u.name AS uname FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype INNER JOIN systypes st ON c.xtype = st.xusertype LEFT OUTER JOIN sysobjects d ON d.id = c.cdefault LEFT OUTER JOIN sysusers du ON du.uid = d.uid LEFT OUTER JOIN syscomments cm ON c.cdefault = cm.id LEFT OUTER JOIN syscomments fr ON fr.id = c.id AND fr.number = c.colid LEFT OUTER JOIN sysobjects r ON r.id = c.domain LEFT OUTER JOIN sysusers ru ON ru.uid = r.uid INNER JOIN sysobjects tb ON tb.id = c.id INNER JOIN sysusers u ON u.uid = tb.uid LEFT OUTER JOIN sysproperties p ON p.id = c.id AND p.smallid = c.colid AND p.type = 5 AND p.name = 'MS_Description' WHERE tb.type IN ('FN', 'IF', 'TF') ORDER BY tb.name, u.name, c.colid OPTION (ROBUST PLAN)"));
    TMSUDFs& udfs = s.Database->UDFs();
    udfs.Refresh();
    ASSERT_EQ(udfs.Count(), 3);
    const std::string bulk = Describe(udfs);
    const std::string scripts = ScriptAll(udfs);
    WriteGolden("func2000.sql", scripts);
    EXPECT_EQ(scripts, ReadGolden("func2000.sql"));
    TMSUDF& longer = *udfs.Find("fn_Long", "dbo");
    EXPECT_TRUE(longer.IsSchemaBinding());
    // The four pieces are joined with nothing between them; a separator or a lost line break would
    // show in this text.
    EXPECT_EQ(longer.Def(), "CREATE FUNCTION dbo.fn_Long (@a int = 5,\r\n  @b varchar(10) = 'x, y')\r\nRETURNS int\r\n"
                            "WITH SCHEMABINDING\r\nAS\r\nBEGIN\r\n  RETURN @a\r\nEND");
    ASSERT_EQ(longer.Arguments().size(), 2u);
    // The recorded columns hold no defaults, so 5 was read from the joined header. The comma in
    // 'x, y' below must not end the value.
    EXPECT_EQ(longer.Arguments()[0]->DefaultValue(), "5");
    EXPECT_EQ(longer.Arguments()[1]->DefaultValue(), "'x, y'");
    // A declaration includes the default, so it can be written into a parameter list as it is.
    EXPECT_EQ(longer.Arguments()[1]->GetDeclaration(), "varchar(10) = 'x, y'");
    TMSUDF& table = *udfs.Find("fn_Tab", "dbo");
    // The rows of fn_Tab are @n, A and B with the same type and status. The one whose name starts
    // with @ becomes an argument and the other two become result columns.
    EXPECT_EQ(table.Arguments().size(), 1u);
    EXPECT_EQ(table.RetFields().Count(), 2);
    ASSERT_EQ(table.RetConstraints().size(), 2u);
    // The stored key has no text, so its definition is put together from the two key rows.
    EXPECT_EQ(table.RetConstraints()[1]->Def(), "PRIMARY KEY (A, B)");
    TMSUDF& enc = *udfs.Find("fn_Enc", "dbo");
    // The row has four question marks as text, yet the definition is empty because the encrypted
    // flag is set.
    EXPECT_EQ(enc.Def(), "");
    EXPECT_EQ(enc.Body(), "/* encrypted */");

    for (int i = 0; i < udfs.Count(); ++i)
        udfs.Items(i)->RefreshSelf();
    // Joining the text again on a single reload must start from nothing, or the definitions would
    // grow and differ here.
    EXPECT_EQ(Describe(udfs), bulk);
    EXPECT_EQ(ScriptAll(udfs), scripts);
    // The encrypted function's text rows were never asked for.
    for (const std::string& sql : s.Connection->Statements())
        EXPECT_EQ(sql.find("o.name = 'fn_Enc'"), std::string::npos) << sql;
}

namespace {

}  // namespace

// Functions built from parts without defaults or options parse with
// python3-sqlglot (tsql) into CREATE and DROP statements; their ALTER forms
// split into the same number of batches.
TEST(MSFunctions, SqlglotParsesFunctionsBuiltFromParts) {
    // No recorded functions are needed, as these are built by hand; the server only supplies the
    // version the scripts are written for.
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // Gives each function the parameters @A, an int by default, and @B, an nvarchar(50), so that
    // only the kind, the body and the result differ between them.
    auto make = [&](const char* name, uint8_t kind, const char* body) {
        TMSUDF* f = s.Database->UDFs().Add();
        f->SetItemName(name);
        f->SetOwner("dbo");
        f->SetKind(kind);
        TMSUDFArguments args;
        for (const char* arg : {"@A", "@B"}) {
            args.push_back(std::make_unique<TMSUDFArgument>(f));
            args.back()->SetName(arg);
        }
        // Type code, type name and size are set together, because the declaration is made from all
        // three.
        args[1]->SetArgType(msftNVarChar);
        args[1]->SetUserType("nvarchar");
        args[1]->SetSize(50);
        f->SetArguments(args);
        f->SetBody(body);
        return f;
    };
    TMSUDF* scalar = make("fn_S", 0, "BEGIN\r\n  RETURN @A\r\nEND");
    // The return type is set by its code alone, without a type name as for the argument. The body
    // returns an int, which does not matter because the script is only parsed.
    scalar->SetRetType(msftNVarChar);
    scalar->SetRetSize(50);
    TMSUDF* inlined = make("fn_I", 1, "RETURN (SELECT @A AS A, @B AS B)");
    TMSUDF* table = make("fn_T", 2, "BEGIN\r\n  RETURN\r\nEND");
    // Only this kind declares a result table, so the name, the columns and the constraints are set
    // here and not in the shared helper.
    table->SetRetTableName("@r");
    for (const char* name : {"A", "B"}) {
        TMSField* c = table->RetFields().Add();
        c->SetItemName(name);
        c->SetIsNotNull(true);
    }
    TMSUDFConstraints constraints;
    for (const char* def : {"PRIMARY KEY (A, B)", "CHECK (A > 0)"}) {
        constraints.push_back(std::make_unique<TMSUDFConstraint>());
        constraints.back()->SetDef(def);
    }
    table->SetRetConstraints(constraints);
    std::vector<std::pair<std::string, std::string>> statements;
    for (TMSUDF* f : {scalar, inlined, table}) {
        // Each batch is stored with the kind of statement it should parse to, so a batch that
        // parses into something else is reported too.
        for (const auto& [kind, script] : {std::pair<std::string, std::string>{"Create", f->GetCreateSQL()},
                                          {"Drop", f->GetDropSQL(f->Name())}})
            for (const std::string& batch : Batches(script))
                statements.emplace_back(kind, batch);
        // Turning CREATE into ALTER must not add or lose a batch separator: each of these scripts
        // has one batch and stays at one.
        EXPECT_EQ(Batches(CreateToAlter(f->GetCreateSQL())).size(), 1u);
        EXPECT_EQ(CreateToAlter(f->GetCreateSQL()).rfind("ALTER FUNCTION [dbo].", 0), 0u);
    }
    // Three functions with one create and one drop batch each make six. A wrong count stops the
    // test before the parser is run.
    ASSERT_EQ(statements.size(), 6u);
    // The helper returns a text of differences, so an empty string means that all six batches
    // parsed as expected.
    EXPECT_EQ(SqlglotMismatches(statements), "");
}

// Renaming a loaded procedure or function renames it on the server and
// alters its definition, whose header now names it.
TEST(MSFunctions, RenameOfProceduresAndFunctions) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Connection->LoadText(Conversation2005(*s.Database));
    s.Database->UDFs().Refresh();
    TMSUDF& f = *s.Database->UDFs().Find("fn_Inline", "dbo");
    // Setting the name marks a rename; the loaded name is still needed to address the function on
    // the server.
    f.SetName("fn_Rows");
    // The rename has to come first, because the ALTER already uses the new name. In the stored
    // text only the name changes, so the owner stays without brackets as it was written.
    EXPECT_EQ(f.GetModifySQL(),
              "EXEC sp_rename '[dbo].[fn_Inline]', 'fn_Rows', 'OBJECT'\r\nGO\r\n\r\n"
              "ALTER FUNCTION dbo.fn_Rows (@Id int)\r\nRETURNS TABLE\r\nAS\r\nRETURN (SELECT @Id AS Id)\r\nGO");
    // A function rebuilt from parts (encrypted) is altered from its parts.
    TMSUDF& secret = *s.Database->UDFs().Find("fn_Secret", "dbo");
    // There is no stored text in which the name could be replaced. The changed return type must
    // therefore appear in a script made from the parts, with an empty parameter list and the
    // option ENCRYPTION.
    secret.SetName("fn_Hidden");
    secret.SetRetType(msftBigInt);
    EXPECT_EQ(secret.GetModifySQL(),
              "EXEC sp_rename '[dbo].[fn_Secret]', 'fn_Hidden', 'OBJECT'\r\nGO\r\n\r\n"
              "ALTER FUNCTION [dbo].[fn_Hidden]\r\n  (  )\r\nRETURNS bigint\r\nWITH ENCRYPTION\r\nAS\r\n"
              "/* encrypted */\r\nGO");

    TMSProcedure* p = s.Database->Procedures().Add();
    p->SetItemName("usp_Old");
    p->SetOwner("dbo");
    // The name appears twice, in the header and in a string, so a plain replacement of the whole
    // text would change what the procedure returns.
    p->SetDef("CREATE PROCEDURE [dbo].[usp_Old] AS SELECT 'usp_Old'");
    // The procedure is made by hand, so its list of changes is emptied, it is counted as loaded
    // and its state is taken by AfterLoad. Only then does the new name count as a rename of an
    // existing object.
    p->ModifyList().Clear();
    s.Database->Procedures().SetLoadedCount(s.Database->Procedures().Count());
    p->AfterLoad();
    p->SetName("usp_New");
    // Only the name in the header changes; the string keeps its text.
    EXPECT_EQ(p->GetModifySQL(), "EXEC sp_rename '[dbo].[usp_Old]', 'usp_New', 'OBJECT'\r\nGO\r\n\r\n"
                                 "ALTER PROCEDURE [dbo].[usp_New] AS SELECT 'usp_Old'\r\nGO");
}
