// SQL Server's types through FreeTDS into the data layer: every type of the
// stand-in's fixture read back as the fixture holds it (checked by python3
// against tests/fixtures/tds/wire_db.py), the same in the bound block fetch,
// one row per fetch and the per-value path, and the field type each one maps
// to as FreeTDS describes it.

#include "platform/db/MemDataSet.h"
#include "platform/db/OdbcConnection.h"
#include "support/TestSupport.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using testsupport::OpenWireConnection;
using testsupport::WireServer;

// Queries are read in a chosen fetch mode into a TResult, which holds copies that outlive the
// cursor. ExpectFixtureValues hands the block fetch's result to a Python script that compares it
// with the fixture, and ExpectSameValues then holds the other modes to that checked result, so the
// script runs once per query. WithBaseType rewrites a column list so that a variant's base type is
// selected just before it; the data layer uses that column up and does not show it. The remaining
// tests look at single values, large values, and the column types of a result without rows.
struct TResult {
    std::vector<TColumnInfo> Columns;
    std::vector<std::vector<TDbValue>> Rows;
};

// The mode is set before the cursor is opened, so the whole result is read in it. The slots point
// into row, which therefore keeps its size.
TResult Read(TOdbcConnection& c, const std::string& sql, TOdbcFetchMode mode) {
    c.SetFetchMode(mode);
    TStatement st;
    st.Sql = st.DriverSql = sql;
    std::unique_ptr<TDbCursor> cursor = c.OpenCursor(st);
    TResult r;
    r.Columns = cursor->Columns();
    std::vector<TDbValue> row(r.Columns.size());
    std::vector<TDbValue*> slots;
    for (TDbValue& v : row)
        slots.push_back(&v);
    // push_back copies the row, since the next Fetch writes into the same slots.
    while (cursor->Fetch(slots.data()))
        r.Rows.push_back(row);
    return r;
}

// These words go into the dump that check_values.py reads, so a change here has to be matched
// there. With no default branch, a compiler that warns about unhandled enumerators will point out
// a new kind.
const char* KindName(TDbValueKind k) {
    switch (k) {
    case TDbValueKind::Null: return "null";
    case TDbValueKind::Boolean: return "boolean";
    case TDbValueKind::Integer: return "integer";
    case TDbValueKind::Float: return "float";
    case TDbValueKind::Currency: return "currency";
    case TDbValueKind::Bcd: return "bcd";
    case TDbValueKind::DateTime: return "datetime";
    case TDbValueKind::String: return "string";
    case TDbValueKind::Bytes: return "bytes";
    }
    return "?";
}

// Gives two digits per byte, so 0x0a becomes "0a". The loop variable is unsigned because a
// negative char would be widened to ffffff80 and the like, and the three-byte buffer would keep
// only its leading "ff".
std::string Hex(const std::string& bytes) {
    std::string h;
    for (unsigned char c : bytes) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        h += b;
    }
    return h;
}

// Every value, checked by check_values.py against the fixture.
void ExpectFixtureValues(const TResult& r, const std::string& table) {
    // The directory has to exist until the script has run, so it belongs to the whole function.
    testsupport::TempDir dir;
    std::ofstream dump(dir.file("values.txt"), std::ios::binary);
    std::vector<std::string> argv{testsupport::Python(), TW_SOURCE_DIR "/tests/tds/check_values.py",
                                  dir.file("values.txt"), table};
    // The column names follow the table name in the order of the result.
    for (const TColumnInfo& c : r.Columns)
        argv.push_back(c.Name);
    for (const auto& row : r.Rows)
        for (size_t i = 0; i < row.size(); ++i) {
            const TDbValue& v = row[i];
            std::string text;
            if (v.Kind() == TDbValueKind::Float) {
                char b[40];
                // 17 significant digits are enough to get the same double back: 0.1 is written as
                // 0.10000000000000001.
                std::snprintf(b, sizeof b, "%.17g", v.RawFloat());
                text = b;
            } else if (v.Kind() == TDbValueKind::Bytes) {
                text = Hex(v.RawText());
            } else {
                // Text is written in hex as well, so a tab or line break inside a value cannot
                // split the dump's lines.
                text = Hex(v.AsString());
            }
            // One line per value, row after row: an id of 1 becomes "id", "integer" and "31",
            // separated by tabs.
            dump << r.Columns[i].Name << '\t' << KindName(v.Kind()) << '\t' << text << '\n';
        }
    // Closing flushes the stream; without it the script could read a file that lacks its last
    // lines.
    dump.close();
    testsupport::CommandResult check = testsupport::Run(argv);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

void ExpectSameValues(const TResult& a, const TResult& b, const std::string& what) {
    // The row counts must agree first, because the loops index b by the rows of a. The values are
    // compared as TDbValue; their text serves only the message.
    ASSERT_EQ(a.Rows.size(), b.Rows.size()) << what;
    for (size_t r = 0; r < a.Rows.size(); ++r)
        for (size_t c = 0; c < a.Columns.size(); ++c)
            EXPECT_TRUE(a.Rows[r][c] == b.Rows[r][c])
                << what << ": row " << r + 1 << " " << a.Columns[c].Name << ": " << a.Rows[r][c].AsString() << " vs "
                << b.Rows[r][c].AsString();
}

// A sql_variant column with its base type before it, as the export selects
// it: the values come as the types they hold.
std::string WithBaseType(const std::string& list) {
    // SQL_VARIANT_PROPERTY itself returns a sql_variant, so the cast makes it plain text. The
    // alias built from the column's name ties the base type to its variant.
    const std::string typed = "cast(SQL_VARIANT_PROPERTY(c_variant, 'BaseType') as nvarchar(128)) as [" +
                              SqlVariantBaseTypeAlias("c_variant") + "], c_variant";
    std::string out = list;
    // Replaces the first "c_variant", nine characters long: "id, c_variant" becomes "id, cast(...)
    // as [...], c_variant". The list must contain the name, as replace throws out_of_range when
    // find returns npos.
    out.replace(out.find("c_variant"), 9, typed);
    return out;
}

// The order is free for the checks, since names travel with the values, but c_variant has to be in
// the list for WithBaseType.
std::string AllColumns() {
    std::string list;
    for (const char* name : {"id", "c_tinyint", "c_smallint", "c_int", "c_bigint", "c_bit", "c_dec38", "c_dec38s",
                             "c_numeric", "c_money", "c_smallmoney", "c_real", "c_float", "c_datetime", "c_smalldt",
                             "c_date", "c_time", "c_dt2", "c_dto", "c_char", "c_varchar", "c_cyrillic", "c_nchar",
                             "c_nvarchar", "c_nvarmax", "c_text", "c_ntext", "c_image", "c_binary", "c_varbin",
                             "c_varbinmax", "c_guid", "c_xml", "c_variant", "c_rowver"})
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

TEST(WireTypes, EveryTypeReadsBackAsTheFixtureHoldsItInEveryFetchMode) {
    auto c = OpenWireConnection(WireServer());
    // Sorting by id lets the results of separate runs be compared row by row.
    const std::string sql = "select " + WithBaseType(AllColumns()) + " from [dbo].[types] order by id";
    TResult blocks = Read(*c, sql, TOdbcFetchMode::Blocks);
    ExpectFixtureValues(blocks, "types");
    ExpectSameValues(blocks, Read(*c, sql, TOdbcFetchMode::Rows), "rows");
    ExpectSameValues(blocks, Read(*c, sql, TOdbcFetchMode::Values), "values");
}

TEST(WireTypes, BlocksOfBoundRowsAndAPlpColumnInTheMiddleGiveTheSameValues) {
    auto c = OpenWireConnection(WireServer());
    // Only bound columns: rows come in arrays. A PLP column in the middle:
    // the columns after it take the per-value path in the same row.
    for (const std::string& list :
         {std::string("id, c_int, c_dec38s, c_money, c_float, c_dt2, c_dto, c_cyrillic, c_nchar, c_guid, c_binary"),
          std::string("id, c_nvarchar, c_nvarmax, c_dt2, c_varbinmax, c_variant, c_xml, c_date")}) {
        SCOPED_TRACE(list);
        // The second list has a variant and the first has none, which WithBaseType could not take.
        const std::string sql = "select " + (list.find("c_variant") == std::string::npos ? list : WithBaseType(list)) +
                                " from types order by id";
        TResult blocks = Read(*c, sql, TOdbcFetchMode::Blocks);
        ExpectFixtureValues(blocks, "types");
        ExpectSameValues(blocks, Read(*c, sql, TOdbcFetchMode::Values), "values");
    }
}

TEST(WireTypes, LargeValuesArriveWhole) {
    auto c = OpenWireConnection(WireServer());
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Values}) {
        TResult r = Read(*c, "select id, body, data from big order by id", mode);
        ASSERT_EQ(r.Rows.size(), 2u);
        testsupport::TempDir dir;
        // The values go through files byte for byte. The script decodes body as UTF-8 and compares
        // data as raw bytes.
        testsupport::WriteFile(dir.file("body"), r.Rows[0][1].RawText());
        testsupport::WriteFile(dir.file("data"), r.Rows[0][2].RawText());
        // A failed assert ends Python with a nonzero exit code, and its message gives lengths
        // instead of the large values themselves.
        testsupport::CommandResult check = testsupport::RunPython(R"(
import os, sys
sys.path.insert(0, os.path.join(os.environ['TW_FIXTURES_DIR'], 'tds'))
import wire_db
body = open(sys.argv[1], 'rb').read().decode('utf-8')
data = open(sys.argv[2], 'rb').read()
assert body == wire_db.BIG_TEXT, 'body: %d characters of %d' % (len(body), len(wire_db.BIG_TEXT))
assert data == wire_db.BIG_BYTES, 'data: %d bytes of %d' % (len(data), len(wire_db.BIG_BYTES))
)",
                                                                 {dir.file("body"), dir.file("data")});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        // The second row is NULL in both columns. Read reuses its slots, so data left over from
        // the large first row would show up here.
        EXPECT_TRUE(r.Rows[1][1].IsNull());
        EXPECT_TRUE(r.Rows[1][2].IsNull());
    }
}

// A float 0.1, a date 0001-01-01 and a decimal -12.50 held by a sql_variant
// reach the program as those values, where the driver's text was
// "0.10000000000000001" and "1-01-01"; the base type's column is not shown.
TEST(WireTypes, ASqlVariantWithItsBaseTypeReadsAsTheValueItHolds) {
    auto c = OpenWireConnection(WireServer());
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Rows, TOdbcFetchMode::Values}) {
        const TResult r = Read(*c, "select " + WithBaseType("id, c_variant") + " from types order by id", mode);
        // Three columns are selected and two arrive: the base type's column has been taken out.
        ASSERT_EQ(r.Columns.size(), 2u);
        EXPECT_EQ(r.Columns[1].Name, "c_variant");
        EXPECT_EQ(r.Columns[1].DataType, ftVariant);
        ASSERT_EQ(r.Rows.size(), 4u);
        const TDbValue& f = r.Rows[0][1];
        ASSERT_EQ(f.Kind(), TDbValueKind::Float);
        // Exact equality is meant: the value must be the very double that the literal 0.1 gives.
        EXPECT_EQ(f.RawFloat(), 0.1);
        const TDbValue& d = r.Rows[1][1];
        ASSERT_EQ(d.Kind(), TDbValueKind::DateTime);
        EXPECT_EQ(d.RawDateTime(), EncodeDate(1, 1, 1));
        // A moment at midnight would have the same RawDateTime, so the part is what shows that
        // this is a date alone.
        EXPECT_EQ(d.DateTimePart(), TDateTimePart::Date);
        ASSERT_EQ(r.Rows[2][1].Kind(), TDbValueKind::Bcd);
        // The scale is kept: "-12.50", not "-12.5".
        EXPECT_EQ(BcdToStr(r.Rows[2][1].RawBcd()), "-12.50");
        EXPECT_TRUE(r.Rows[3][1].IsNull());
    }
}

// A sql_variant holding varbinary reaches the program as its bytes, and is
// written as a varbinary column of its type (ftVarBytes), not as text.
TEST(WireTypes, ASqlVariantHoldingVarbinaryReadsAsItsBytes) {
    auto c = OpenWireConnection(WireServer());
    c->Execute("create temp table held (c_variant \"sql_variant\"); "
               "insert into held values ('varbinary(6):' || x'0181ff1a6162')");
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Rows, TOdbcFetchMode::Values}) {
        const TResult r = Read(*c, "select " + WithBaseType("c_variant") + " from held", mode);
        ASSERT_EQ(r.Columns.size(), 1u);
        EXPECT_EQ(r.Columns[0].DataType, ftVariant);
        ASSERT_EQ(r.Rows.size(), 1u);
        const TDbValue& v = r.Rows[0][0];
        ASSERT_EQ(v.Kind(), TDbValueKind::Bytes) << KindName(v.Kind());
        EXPECT_EQ(Hex(v.RawText()), "0181ff1a6162");
        // The column itself stays ftVariant, as checked above; the data set's ValueType has to
        // come from the value held in the row.
        TMemDataSet ds;
        ds.AddColumn(r.Columns[0]);
        ds.AppendRow({v});
        ds.Open();
        EXPECT_EQ(ds.Fields(0).ValueType(), ftVarBytes);
    }
}

// A real comes as a 4-byte float through FreeTDS: its column says so and its
// values are singles, shown as the server shows them; a float is a double.
TEST(WireTypes, ARealReadsAsASingle) {
    auto c = OpenWireConnection(WireServer());
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Values}) {
        const TResult r = Read(*c, "select c_real, c_float from types order by id", mode);
        ASSERT_EQ(r.Columns.size(), 2u);
        // Both columns map to ftFloat, so the precision is what marks the first as a single.
        EXPECT_EQ(r.Columns[0].Precision, kSingleFloatPrecision);
        EXPECT_EQ(r.Columns[1].Precision, 0);
        ASSERT_EQ(r.Rows.size(), 4u);
        EXPECT_TRUE(r.Rows[1][0].IsSingle());
        // Singles near 1048576 (2 to the 20th) lie 0.125 apart, so the one nearest to -1048576.2
        // is -1048576.25; shown as a double it would end in .25.
        EXPECT_EQ(r.Rows[1][0].AsString(), "-1048576.2");
        EXPECT_FALSE(r.Rows[1][1].IsSingle());
        EXPECT_EQ(r.Rows[1][1].AsString(), "-1.5e+300");
    }
}

TEST(WireTypes, EachTypeMapsToItsFieldTypeAsFreeTdsDescribesIt) {
    auto c = OpenWireConnection(WireServer());
    // The condition is never true, so no rows come and the types rest on the column description
    // alone. The star also fixes the order of the table's columns.
    const TResult r = Read(*c, "select * from types where 1 = 2", TOdbcFetchMode::Blocks);
    // Neighbouring types can differ: c_numeric is ftBCD while c_dec38 is ftFMTBcd, and c_dto
    // arrives as ftWideString although c_dt2 is ftDateTime.
    const std::vector<std::pair<std::string, TFieldType>> expected = {
        {"id", ftInteger}, {"c_tinyint", ftWord}, {"c_smallint", ftSmallint}, {"c_int", ftInteger},
        {"c_bigint", ftLargeint}, {"c_bit", ftBoolean}, {"c_dec38", ftFMTBcd}, {"c_dec38s", ftFMTBcd},
        {"c_numeric", ftBCD}, {"c_money", ftCurrency}, {"c_smallmoney", ftCurrency}, {"c_real", ftFloat},
        {"c_float", ftFloat}, {"c_datetime", ftDateTime}, {"c_smalldt", ftDateTime}, {"c_date", ftDate},
        {"c_time", ftTime}, {"c_dt2", ftDateTime}, {"c_dto", ftWideString}, {"c_char", ftFixedChar},
        {"c_varchar", ftString}, {"c_cyrillic", ftString}, {"c_nchar", ftFixedWideChar},
        {"c_nvarchar", ftWideString}, {"c_nvarmax", ftWideMemo}, {"c_text", ftMemo}, {"c_ntext", ftWideMemo},
        {"c_image", ftBlob}, {"c_binary", ftBytes}, {"c_varbin", ftVarBytes}, {"c_varbinmax", ftBlob},
        {"c_guid", ftGuid}, {"c_xml", ftWideMemo}, {"c_variant", ftVariant}, {"c_rowver", ftBytes},
    };
    // Stops here on a different count, since the loop indexes both lists by the expected one.
    ASSERT_EQ(r.Columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Columns[i].Name, expected[i].first);
        // Comparing the names instead of the enum values makes a failure print readable types.
        EXPECT_EQ(FieldTypeName(r.Columns[i].DataType), FieldTypeName(expected[i].second)) << expected[i].first;
    }
}

}  // namespace
