// The SQL-92 dialect's catalog operations against recorded conversations:
// the scripted connection refuses any text it was not given, so every probe
// and query the dialect sends is checked byte for byte. The expected field
// query is written here piece by piece, apart from the code that builds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SQL92CatalogKit.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/dialects/RecordedCatalog.h"

namespace {

// P: "" or the database as written with a dot; D, S, O: the literals' texts
// (apostrophes doubled).
std::string FieldsText(const std::string& P, const std::string& D, const std::string& S, const std::string& O) {
    const std::vector<std::string> pieces{
        "select c.TABLE_CATALOG, c.TABLE_SCHEMA, c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, "
        "c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, c.IS_NULLABLE, c.COLUMN_DEFAULT, ccu.COLUMN_NAME as "
        "PRIMARY_KEY from ",
        P, "INFORMATION_SCHEMA.COLUMNS c left join ", "(", P, "INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc inner join ",
        " ", P, "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE ccu on ",
        "\tccu.CONSTRAINT_NAME=tc.CONSTRAINT_NAME and ccu.CONSTRAINT_SCHEMA=tc.CONSTRAINT_SCHEMA and ",
        "\tccu.CONSTRAINT_CATALOG=tc.CONSTRAINT_CATALOG and tc.CONSTRAINT_TYPE='PRIMARY KEY') on ",
        "c.TABLE_NAME=tc.TABLE_NAME and c.TABLE_SCHEMA=tc.TABLE_SCHEMA and ",
        "c.TABLE_CATALOG=tc.TABLE_CATALOG and c.COLUMN_NAME=ccu.COLUMN_NAME ", "where ",
        P.empty() ? "" : "c.TABLE_CATALOG='" + D + "' and ", "c.TABLE_SCHEMA='", S, "' and ", "c.TABLE_NAME='", O,
        "' ", "order by c.ORDINAL_POSITION"};
    std::string out;
    for (const std::string& s : pieces) out += s;
    return out;
}

const char* const kFieldRows =
    "@@ columns\nTABLE_CATALOG\tnvarchar(128)\nTABLE_SCHEMA\tnvarchar(128)\nTABLE_NAME\tnvarchar(128)\n"
    "COLUMN_NAME\tnvarchar(128)\nDATA_TYPE\tnvarchar(128)\nCHARACTER_MAXIMUM_LENGTH\tint\nNUMERIC_PRECISION\tint\n"
    "IS_NULLABLE\tvarchar(3)\nCOLUMN_DEFAULT\tnvarchar(4000)\nPRIMARY_KEY\tnvarchar(128)\n@@ rows\n"
    "D\tS\tT\tid\tinteger\t\\N\t32\tNO\t\\N\tid\n"
    "D\tS\tT\tname\tcharacter varying\t40\t\\N\tNO\t\\N\t\\N\n"
    "D\tS\tT\tcredit\tnumeric\t\\N\t12\tYES\t0\t\\N\n";
const std::vector<std::string> kFields{"id integer 0 32 pk", "name character varying 40 0",
                                       "credit numeric 0 12 null"};

const std::vector<std::string> kViews{"INFORMATION_SCHEMA.COLUMNS", "INFORMATION_SCHEMA.TABLE_CONSTRAINTS",
                                      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE"};

using Conv = TvtConversation;

struct Session : TSQL92Session<TScriptedConnection> {
    explicit Session(const Conv& conv) {
        Db.LoadText(conv.Text, "test");
        Db.Open();
    }
};

// The views the server accepts decide the query: the database's own views
// (probed in order, stopping at the first refusal), else the unqualified
// ones, else none at all.
TEST(SQL92Catalog, FieldQueryByTheViewsTheServerAccepts) {
    const struct {
        const char* Case;
        const char* Database;
        int QualifiedRefusedAt;    // index into kViews, -1 none; probed only with a database
        int UnqualifiedRefusedAt;  // probed only when the qualified ones were refused
        bool Qualified;
        bool Loaded;
    } rows[] = {
        {"the database's views", "D1", -1, -1, true, true},
        {"its COLUMNS refused: the unqualified views", "D1", 0, -1, false, true},
        {"its CONSTRAINT_COLUMN_USAGE refused: the unqualified views", "D1", 2, -1, false, true},
        {"no database part: the unqualified views", "", -1, -1, false, true},
        {"both refused: nothing", "D1", 0, 0, false, false},
        {"no database, TABLE_CONSTRAINTS refused: nothing", "", -1, 1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Conv c;
        std::vector<std::string> expected;
        const bool hasDatabase = *row.Database;
        bool qualified = hasDatabase;
        if (hasDatabase)
            for (int i = 0; i < static_cast<int>(kViews.size()) && qualified; ++i) {
                qualified = i != row.QualifiedRefusedAt;
                c.Selectable(std::string(row.Database) + "." + kViews[i], qualified);
                expected.push_back(SelectProbe(std::string(row.Database) + "." + kViews[i]));
            }
        bool unqualified = !qualified;
        if (!qualified)
            for (int i = 0; i < static_cast<int>(kViews.size()) && unqualified; ++i) {
                unqualified = i != row.UnqualifiedRefusedAt;
                c.Selectable(kViews[i], unqualified);
                expected.push_back(SelectProbe(kViews[i]));
            }
        const std::string prefix = row.Qualified ? std::string(row.Database) + "." : "";
        const std::string query = FieldsText(prefix, row.Database, "S1", "T1");
        if (row.Loaded) {
            c.Query(query, kFieldRows);
            expected.push_back(query);
        }
        Session s(c);
        TvtMetadataTable* t = AddTable(*s.Container, row.Database, "S1", "T1");
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        EXPECT_EQ(s.Db.Statements(), expected);
        EXPECT_EQ(FieldLines(*t), row.Loaded ? kFields : std::vector<std::string>{});
    }
}

// Names are literals with their apostrophes doubled, so no name changes what
// the query does; the catalog is compared with the database's real name,
// while the views are named with it quoted.
TEST(SQL92Catalog, NamesWithApostrophesAndQuotesStayLiterals) {
    const std::string prefix = "\"My 'Db\".";
    Conv c;
    for (const std::string& v : kViews) c.Selectable(prefix + v, true);
    const std::string query = FieldsText(prefix, "My ''Db", "o''k", "it''s");
    c.Query(query, kFieldRows);
    Session s(c);
    TvtMetadataTable* t = AddTable(*s.Container, "My 'Db", "o'k", "it's");
    s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
    ASSERT_FALSE(s.Db.Statements().empty());
    EXPECT_EQ(s.Db.Statements().back(), query);
    EXPECT_EQ(FieldLines(*t), kFields);
}

TEST(SQL92Catalog, SettingOffSendsNothing) {
    Session s{Conv()};
    s.Dialect.UseInformationSchema = false;
    TvtMetadataTable* t = AddTable(*s.Container, "D1", "S1", "T1");
    s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
    EXPECT_TRUE(s.Db.Statements().empty());
    EXPECT_EQ(t->GetFields().GetCount(), 0);
}

}  // namespace
