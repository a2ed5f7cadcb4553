// The data layer against a real SQLite database through unixODBC and SQLite's
// ODBC driver, checked against python3's sqlite3 module reading the same file.

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"

#include "platform/sys/FormatSettings.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using testsupport::RunPython;

// One value as python's sqlite3 module reads it: its kind and its text.
struct PyValue {
    std::string kind;  // null, int, float, str, bytes
    // Bytes are lower-case hex and a float is python's repr; null leaves it empty.
    std::string text;
};
using PyRows = std::vector<std::vector<PyValue>>;

// Prints one line per value, kind, tab and text, and "--" after each row. Line breaks and tabs are
// escaped so that a value stays on its line. The backslash has to be replaced first, or the
// backslashes put in for the other escapes would be doubled. A text that is itself "--" cannot be
// taken for the end of a row, because its line starts with its kind.
const char* const kDumpScript = R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
for row in con.execute(sys.argv[2]):
    for v in row:
        if v is None: print("null\t")
        elif isinstance(v, int): print("int\t%d" % v)
        elif isinstance(v, float): print("float\t" + repr(v))
        elif isinstance(v, str): print("str\t" + esc(v))
        else: print("bytes\t" + bytes(v).hex())
    print("--")
)";

// Undoes the script's escapes in one pass from left to right. Replacing one escape after another
// would go wrong: a backslash followed by n in the data is dumped as two backslashes and n, and
// the second backslash with the n would turn into a line break. A lone backslash at the end is
// kept.
std::string Unescape(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            r += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            r += s[i];
        }
    }
    return r;
}

PyRows PythonRead(const std::string& db, const std::string& sql) {
    testsupport::CommandResult r = RunPython(kDumpScript, {db, sql});
    // One row is open from the start, and each "--" closes it and opens the next. The row still
    // open at the end is dropped, so two rows of output go through three entries and an empty
    // result gives an empty vector.
    PyRows rows(1);
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "--") {
            rows.emplace_back();
            continue;
        }
        // Tabs in the text are escaped, so the first tab is the separator.
        size_t tab = line.find('\t');
        rows.back().push_back({line.substr(0, tab), Unescape(line.substr(tab + 1))});
    }
    rows.pop_back();
    return rows;
}

// A column without a declared type (an expression of a view) reaches the
// driver as text, which SQLite renders with 15 significant digits.
std::string Digits15(double v) { return testsupport::CFormat("%.14e", v); }

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string r;
    // The bytes are taken as unsigned, since a negative char would index in front of the digit
    // table. 0xff gives "ff".
    for (unsigned char c : bytes) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

// Compares by the kind python reports, so a column whose declared type differs from what SQLite
// stored is still checked against the stored value.
void ExpectSameValue(const TField& f, const PyValue& py, const std::string& where) {
    SCOPED_TRACE(where + " column " + f.FieldName());
    if (py.kind == "null") {
        EXPECT_TRUE(f.IsNull());
        return;
    }
    // ASSERT leaves only this helper; the caller goes on with the next column.
    ASSERT_FALSE(f.IsNull());
    // Integers are compared as digits and not through a double, which would hide a difference in
    // values above 2^53.
    if (py.kind == "int")
        EXPECT_EQ(std::to_string(f.AsLargeInt()), py.text);
    else if (py.kind == "float" && f.DataType() != ftFloat)
        EXPECT_EQ(Digits15(f.AsFloat()), Digits15(StrToDoubleC(py.text.c_str())));
    else if (py.kind == "float")
        EXPECT_EQ(f.AsFloat(), StrToDoubleC(py.text.c_str()));  // repr gives the double back exactly
    else if (py.kind == "str")
        EXPECT_EQ(f.AsString(), py.text);
    else
        EXPECT_EQ(Hex(f.BlobData()), py.text);
}

// The sample database is built once for the suite and shared, while each test opens a connection
// of its own. A test that changes data has to work on WritableCopy, or the tests after it would
// see the change.
class SQLite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        db_ = new testsupport::SampleDatabase(testsupport::BuildSampleDatabase(*dir_));
    }
    static void TearDownTestSuite() {
        // Goes before the directory it was built in, the reverse of the set-up.
        delete db_;
        delete dir_;
    }
    void SetUp() override {
        conn_.SetOdbcConnectionString(db_->connectionString);
        conn_.Open();
    }

    // A private copy of the sample database for tests that write.
    testsupport::SampleDatabase WritableCopy(const testsupport::TempDir& dir) {
        // Builds the sample afresh under another name in the caller's directory, so the file
        // shared by the suite is not touched.
        testsupport::SampleDatabase copy = testsupport::BuildSampleDatabase(dir, "writable.db");
        return copy;
    }

    static testsupport::TempDir* dir_;
    static testsupport::SampleDatabase* db_;
    TOdbcConnection conn_;
};

testsupport::TempDir* SQLite::dir_ = nullptr;
testsupport::SampleDatabase* SQLite::db_ = nullptr;

TEST_F(SQLite, EveryTableReadsAsPythonReadsIt) {
    // The last entry has fixed-size columns only, so it is read by block fetch.
    const char* const tables[] = {"all_types", "customers", "orders", "order_lines", "\"order 'details\"\"\"",
                                  "customer_totals", "long_texts",
                                  "(select id, i_big, f_double, d_dec, b_bool, t_date, t_time, t_datetime from all_types)"};
    // Every fetch path gives the same values: bound blocks, one bound row per
    // fetch (a driver that refuses row arrays) and value by value.
    const std::pair<TOdbcFetchMode, const char*> modes[] = {
        {TOdbcFetchMode::Blocks, " blocks"}, {TOdbcFetchMode::Rows, " rows"}, {TOdbcFetchMode::Values, " values"}};
    for (const char* table : tables) {
        // A fixed order is needed because rows are matched by position between python's result and
        // the query's.
        std::string sql = std::string("select * from ") + table + " order by 1, 2";
        PyRows expected = PythonRead(db_->path, sql);
        ASSERT_FALSE(expected.empty()) << table;
        // Three fetch modes with two kinds of cursor give six reads of each table, all held
        // against the same expected rows.
        for (const auto& [mode, modeName] : modes)
        for (bool forwardOnly : {true, false}) {
            conn_.SetFetchMode(mode);
            TDbQuery q(&conn_);
            q.SetForwardOnly(forwardOnly);
            q.SetSQL(sql);
            q.Open();
            size_t row = 0;
            for (; !q.Eof(); q.Next(), ++row) {
                // Stops before indexing past the expected rows; the check after the loop catches a
                // read that ends too early.
                ASSERT_LT(row, expected.size()) << table;
                ASSERT_EQ(static_cast<size_t>(q.FieldCount()), expected[row].size()) << table;
                for (int i = 0; i < q.FieldCount(); ++i)
                    ExpectSameValue(q.Fields(i), expected[row][static_cast<size_t>(i)],
                                    std::string(table) + modeName + (forwardOnly ? " forward" : " buffered") +
                                        " row " + std::to_string(row + 1));
            }
            EXPECT_EQ(row, expected.size()) << table;
            // A forward-only query does not hold its rows and so reports -1 for their number.
            EXPECT_EQ(q.RecordCount(), forwardOnly ? -1 : static_cast<int64_t>(expected.size()));
        }
    }
}

TEST_F(SQLite, ColumnsMapToFieldTypesByDeclaredType) {
    TDbQuery q(&conn_, qoForwardOnly);
    q.SetSQL("select * from all_types");
    q.Open();
    // Matched by position, so the order has to be that of the table's columns. The integer columns
    // are all ftLargeint whatever their declared width, because SQLite stores up to 64 bits in any
    // of them.
    const std::pair<const char*, TFieldType> expected[] = {
        {"id", ftLargeint},        {"i_small", ftLargeint}, {"i_int", ftLargeint},    {"i_big", ftLargeint},
        {"f_real", ftFloat},       {"f_double", ftFloat},   {"d_dec", ftBCD},         {"d_num", ftBCD},
        {"b_bool", ftBoolean},     {"t_date", ftDate},      {"t_time", ftTime},       {"t_datetime", ftDateTime},
        {"s_varchar", ftWideString}, {"s_char", ftWideString}, {"s_text", ftWideMemo}, {"bin", ftBlob},
    };
    ASSERT_EQ(q.FieldCount(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(q.Fields(i).FieldName(), expected[i].first);
        EXPECT_EQ(FieldTypeName(q.Fields(i).DataType()), FieldTypeName(expected[i].second)) << expected[i].first;
    }
    // The size comes from the declared type, and the lookup of BIN shows that field names ignore
    // case.
    EXPECT_EQ(q.FieldByName("s_varchar").Size(), 50);
    EXPECT_TRUE(q.FieldByName("BIN").IsBlob());
}

TEST_F(SQLite, ExactValuesOfTheHardKinds) {
    TDbQuery q(&conn_);
    q.SetSQL("select i_big, d_dec, b_bool, t_datetime, s_varchar, bin from all_types order by id");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsLargeInt(), INT64_MAX);
    EXPECT_EQ(BcdToStr(q.Fields(1).AsBCD()), "1234567890.1234");
    EXPECT_TRUE(q.Fields(2).AsBoolean());
    EXPECT_DOUBLE_EQ(q.Fields(3).AsDateTime(), EncodeDateTime(2024, 2, 29, 13, 45, 30, 123));
    q.Next();
    EXPECT_EQ(q.Fields(0).AsLargeInt(), INT64_MIN);
    // One unit below zero, so the stored decimal is -0.0001.
    EXPECT_EQ(q.Fields(1).AsCurrency(), -1);
    EXPECT_EQ(q.Fields(4).AsString(), "Zoë 日本語 😀");
    EXPECT_EQ(q.Fields(5).BlobSize(), 0);
    // An empty blob and NULL have to stay apart: the size is 0, yet the field is not null.
    EXPECT_FALSE(q.Fields(5).IsNull());
    q.Next();
    // Passing through a double on the way would turn this into 9007199254740992.
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 9007199254740993LL);  // 2^53 + 1
    EXPECT_EQ(q.Fields(5).BlobSize(), 200000);
    // The value is not 0, so the conditional goes on to AsInteger, which cannot hold 2^53 + 1 and
    // has to raise.
    EXPECT_THROW(q.Fields(0).AsFloat() == 0 ? 0 : q.Fields(0).AsInteger(), EConvertError);
}

// The end of a period in its last half millisecond: the program keeps
// milliseconds, and a finer fraction is cut, so no value moves into the next
// second, day or month.
TEST_F(SQLite, FractionsFinerThanTheMillisecondAreCutNeverRounded) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = WritableCopy(dir);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    // The declared types matter: they make the driver's texts arrive as date-time and time fields.
    c.Execute("create table bounds (n integer, t_datetime datetime, t_time time)");
    c.Execute("insert into bounds values (1, '2024-06-30 23:59:59.9996', '12:00:00.9996'), "
              "(2, '2024-12-31 23:59:59.9999999', '23:59:59.9999999'), (3, '2024-01-31 10:00:00.1239', '00:00:00.0005')");
    // The first two rows would move into the next day if rounded, and the second into the next
    // year as well. In the third, .1239 becomes 123 milliseconds and .0005 becomes none.
    const TDateTime expected[][2] = {
        {EncodeDateTime(2024, 6, 30, 23, 59, 59, 999), EncodeTime(12, 0, 0, 999)},
        {EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), EncodeTime(23, 59, 59, 999)},
        {EncodeDateTime(2024, 1, 31, 10, 0, 0, 123), 0},
    };
    TDbQuery q(&c);
    q.SetSQL("select t_datetime, t_time from bounds order by n");
    q.Open();
    for (const auto& row : expected) {
        ASSERT_FALSE(q.Eof());
        // Compared exactly: the fetched value has to be the double that EncodeDateTime makes.
        EXPECT_EQ(q.Fields(0).AsDateTime(), row[0]) << q.Fields(0).AsString();
        EXPECT_EQ(q.Fields(1).AsDateTime(), row[1]) << q.Fields(1).AsString();
        q.Next();
    }
}

TEST_F(SQLite, ForwardOnlyCursorCannotGoBack) {
    TDbQuery q(&conn_, qoForwardOnly);
    q.SetSQL("select id from customers order by id");
    q.Open();
    q.First();  // still on the first row: allowed
    q.Next();
    // Once the cursor has moved, the first row is gone and cannot be fetched again. The buffered
    // query below may run to its end and still return.
    EXPECT_THROW(q.First(), EDatabaseError);
    TDbQuery b(&conn_);
    b.SetSQL("select id from customers order by id");
    b.Open();
    while (!b.Eof())
        b.Next();
    b.First();
    EXPECT_EQ(b.Fields(0).AsInteger(), 1);
}

// A query's calculated fields follow its columns, computed for each row
// fetched, on both kinds of cursor.
TEST_F(SQLite, CalculatedFieldsOfAQueryFollowEachRow) {
    // 0 stands for the buffered cursor.
    for (unsigned options : {0u, unsigned(qoForwardOnly)}) {
        SCOPED_TRACE(options);
        TDbQuery q(&conn_, options);
        q.SetSQL("select id, name from customers order by id");
        // Added before Open, which places it after the two columns of the query; hence three
        // fields.
        q.AddCalcField({"Label", ftWideString, 40});
        // The callback reads its row from the data set it is handed, so it sees the row being
        // computed even when that is not the query's current one.
        q.OnCalcFields = [](TDataSet& d) {
            d.SetFieldValue("Label", TDbValue::FromString(d.FieldByName("id").AsString() + ". " +
                                                          d.FieldByName("name").AsString()));
        };
        q.Open();
        ASSERT_EQ(q.FieldCount(), 3);
        std::string seen;
        for (; !q.Eof(); q.Next()) seen += q.FieldByName("Label").AsString() + ";";
        // The expected labels come from a second query without calculated fields, so a label left
        // over from a neighbouring row would show.
        TDbQuery plain(&conn_);
        plain.SetSQL("select id, name from customers order by id");
        plain.Open();
        std::string expected;
        for (; !plain.Eof(); plain.Next()) expected += plain.Fields(0).AsString() + ". " + plain.Fields(1).AsString() + ";";
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(SQLite, NestedQueriesWhileAQueryIsOpen) {
    TDbQuery outer(&conn_);
    outer.SetSQL("select id from customers order by id");
    outer.Open();
    std::string seen;
    // qoParamCheck makes SetSQL pick :id out of the text. The query is then closed and opened
    // again for each customer, with a new value set before each Open, while the outer query stays
    // open on the same connection.
    TDbQuery inner(&conn_, qoParamCheck);
    inner.SetSQL("select count(*) from orders where customer_id = :id");
    for (; !outer.Eof(); outer.Next()) {
        inner.Parameters().ParamByName("id").SetValue(outer.Fields(0).Value());
        inner.Open();
        seen += std::to_string(inner.Fields(0).AsInteger());
        inner.Close();
    }
    // One digit per customer in id order: two orders, one, one and none.
    EXPECT_EQ(seen, "2110");
}

TEST_F(SQLite, EveryOccurrenceOfAParameterIsBound) {
    TDbQuery q(&conn_, qoParamCheck);
    // Names are matched without regard to case, so :b and :B are one parameter. Those inside
    // quotes or after the comment dashes are plain text, which leaves a and b. The two markers of
    // a give 21 + 21 = 42, and the second column joins x, the literal :b and x.
    q.SetSQL("select :a + :a, :b || ':b' || :B, ':a' -- :a\n");
    ASSERT_EQ(q.Parameters().Count(), 2);
    q.Parameters().ParamByName("a").SetValue(TDbValue::FromInteger(21));
    q.Parameters().ParamByName("b").SetValue(TDbValue::FromString("x"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 42);
    EXPECT_EQ(q.Fields(1).AsString(), "x:bx");
    EXPECT_EQ(q.Fields(2).AsString(), ":a");
}

TEST_F(SQLite, ParametersOfEveryTypeBind) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = WritableCopy(dir);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    // Column v has no declared type, so SQLite keeps a value in the form it was bound in, and the
    // kind python reports shows how the parameter was sent.
    c.Execute("create table p (k text, v)");
    std::string big(5000, 'w');
    // The length is given because the first byte is NUL, where a plain C string would end.
    std::string bytes("\0\x01\xff\x7f", 4);
    // Money and decimals are expected as text, which keeps their digits: 123456789012345678.25 has
    // 20 of them, more than a double can hold. Where the type is ftUnknown, the kind of the value
    // decides how it is bound; ftDate makes a date-time go out as a date alone.
    struct Case {
        const char* key;
        TDbValue value;
        TFieldType type;
        PyValue expected;
    } cases[] = {
        {"null", TDbValue(), ftInteger, {"null", ""}},
        {"true", TDbValue::FromBoolean(true), ftUnknown, {"int", "1"}},
        {"int64", TDbValue::FromInteger(INT64_MIN), ftUnknown, {"int", "-9223372036854775808"}},
        {"float", TDbValue::FromFloat(0.1), ftUnknown, {"float", "0.1"}},
        {"currency", TDbValue::FromCurrency(-125000), ftUnknown, {"str", "-12.5"}},
        {"bcd", TDbValue::FromBcd(TDbValue::FromString("123456789012345678.25").AsBcd()), ftUnknown,
         {"str", "123456789012345678.25"}},
        {"datetime", TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 123)), ftUnknown,
         {"str", "2024-02-29 13:45:30.123"}},
        {"date", TDbValue::FromDateTime(EncodeDate(1999, 12, 31)), ftDate, {"str", "1999-12-31"}},
        {"text", TDbValue::FromString("Zoë 😀 'q' \"qq\""), ftUnknown, {"str", "Zoë 😀 'q' \"qq\""}},
        {"long text", TDbValue::FromString(big), ftUnknown, {"str", big}},
        {"bytes", TDbValue::FromBytes(bytes), ftUnknown, {"bytes", "0001ff7f"}},
    };
    TDbQuery ins(&c, qoParamCheck);
    ins.SetSQL("insert into p values (:k, :v)");
    for (const Case& cs : cases) {
        ins.Parameters().ParamByName("k").SetValue(TDbValue::FromString(cs.key));
        ins.Parameters().ParamByName("v").SetDataType(cs.type);
        ins.Parameters().ParamByName("v").SetValue(cs.value);
        // ExecSQL returns the number of rows affected. The same query object is used for the whole
        // table, so a type or value left from the previous round must not leak into this one.
        EXPECT_EQ(ins.ExecSQL(), 1) << cs.key;
    }
    // Closed first, so that python reads a file nobody else holds open.
    c.Close();
    // The rowid follows the order of insertion, which lets rows and cases be matched by index.
    PyRows rows = PythonRead(db.path, "select k, v from p order by rowid");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].text, cases[i].key);
        EXPECT_EQ(rows[i][1].kind, cases[i].expected.kind) << cases[i].key;
        EXPECT_EQ(rows[i][1].text, cases[i].expected.text) << cases[i].key;
    }
}

// Gives the whole database as SQL text, schema and rows, through the sqlite3 tool. Comparing two
// dumps compares contents, whatever the layout of the file's pages.
std::string Dump(const std::string& path) {
    testsupport::CommandResult r = testsupport::Run({"sqlite3", path, ".dump"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST_F(SQLite, RollbackLeavesTheFileAsItWasAndCommitKeepsTheChange) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = WritableCopy(dir);
    std::string before = Dump(db.path);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    c.StartTransaction();
    EXPECT_TRUE(c.InTransaction());
    // A second start raises and must leave the first transaction open, as the changes that follow
    // are to be undone by its rollback.
    EXPECT_THROW(c.StartTransaction(), EDatabaseError);
    EXPECT_EQ(c.Execute("update customers set city = 'Paris'"), 4);
    EXPECT_EQ(c.Execute("delete from order_lines"), 4);
    c.Rollback();
    EXPECT_FALSE(c.InTransaction());
    // The dump is made by another process, so it sees what is in the file and not the connection's
    // own view.
    EXPECT_EQ(Dump(db.path), before);

    c.StartTransaction();
    c.Execute("update customers set city = 'Paris' where id = 4");
    c.Commit();
    // The transaction ended with the first Commit; another one without a start raises.
    EXPECT_THROW(c.Commit(), EDatabaseError);
    PyRows rows = PythonRead(db.path, "select city from customers where id = 4");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].text, "Paris");
}

TEST_F(SQLite, TableNamesIncludeOddNamesAndViewsWhenAsked) {
    std::vector<std::string> tables = conn_.GetTableNames();
    auto has = [](const std::vector<std::string>& v, const std::string& n) {
        return std::find(v.begin(), v.end(), n) != v.end();
    };
    // The name comes back as it is stored. In SQL the same table has to be quoted, with its double
    // quote doubled, as in the list of tables read at the top.
    EXPECT_TRUE(has(tables, "order 'details\""));
    EXPECT_TRUE(has(tables, "all_types"));
    // Views are left out unless the argument asks for them.
    EXPECT_FALSE(has(tables, "customer_totals"));
    EXPECT_TRUE(has(conn_.GetTableNames(true), "customer_totals"));
}

TEST_F(SQLite, QueryErrorsCarryTheDriversMessageAndState) {
    TDbQuery q(&conn_);
    q.SetSQL("select * from no_such_table");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("no such table"), std::string::npos) << e.Message();
        // An SQLSTATE has five characters.
        EXPECT_EQ(e.SqlState().size(), 5u);
        EXPECT_FALSE(e.IsConnectionLost());
    }
    // A failed Open must not leave the query active.
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(conn_.Execute("create table customers (x)"), EDatabaseError);
    // A valid statement that returns no rows set at all, which Open has to report. The condition
    // matches no row, so the shared database stays as it is.
    q.SetSQL("update customers set city = city where 1 = 0");
    EXPECT_THROW(q.Open(), EDatabaseError);  // no result set
    // Errors in a statement do not cost the connection.
    EXPECT_TRUE(conn_.Connected());
}

TEST_F(SQLite, ClosedConnectionIsReportedAsLost) {
    // Opening a query afterwards must not quietly reconnect; the error has to say that the
    // connection is gone.
    conn_.Close();
    EXPECT_FALSE(conn_.Connected());
    TDbQuery q(&conn_);
    q.SetSQL("select 1");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.IsConnectionLost());
    }
}

TEST(OdbcConnect, UnknownDriverAndUnreachableServerGiveClearErrors) {
    TOdbcConnection c;
    c.SetOdbcConnectionString("Driver={No Such Driver 9};Server={x}");
    try {
        c.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState().size(), 5u);
        EXPECT_NE(e.Message().find("No Such Driver"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(c.Connected());

    // FreeTDS against a port where nothing listens: refused at once.
    TOdbcConnection tds;
    tds.SetOdbcConnectionString("Driver={FreeTDS};Server={127.0.0.1};Port=1;TDS_Version=7.4;ClientCharset=UTF-8");
    // Bounds the wait in case the attempt is not refused at once.
    tds.SetConnectionTimeout(2);
    try {
        tds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // A server that cannot be reached counts as a lost connection too, which separates it from
        // an error in a statement.
        EXPECT_TRUE(e.IsConnectionLost()) << e.SqlState() << " " << e.Message();
    }
}

}  // namespace

namespace {

TEST(SQLitePrepare, ParameterTypesComeFromTheDriverAndKeepExplicitOnes) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    TDbQuery q(&c, qoParamCheck);
    q.SetSQL("select * from customers where id = :id and name = :name");
    // Set before Prepare, which fills in types from the driver but has to leave this one alone.
    q.Parameters().ParamByName("name").SetDataType(ftFixedChar);
    q.Prepare();
    // SQLite's driver describes every marker as text.
    EXPECT_TRUE(IsStringFieldType(q.Parameters().ParamByName("id").DataType()) ||
                IsMemoFieldType(q.Parameters().ParamByName("id").DataType()))
        << FieldTypeName(q.Parameters().ParamByName("id").DataType());
    EXPECT_EQ(q.Parameters().ParamByName("name").DataType(), ftFixedChar);
    // The id goes out as text and still has to find its row after the Prepare.
    q.Parameters().ParamByName("id").SetValue(TDbValue::FromString("2"));
    q.Parameters().ParamByName("name").SetValue(TDbValue::FromString("Zoë's Café \"Ünïcødé\""));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

}  // namespace

namespace {

TEST(SQLiteLifetime, QueryOutlivingItsConnectionRaisesInsteadOfCrashing) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    // Held by pointer so that the connection can be destroyed while the query is still alive.
    auto c = std::make_unique<TOdbcConnection>();
    c->SetOdbcConnectionString(db.connectionString);
    c->Open();
    TDbQuery q(c.get(), qoForwardOnly);
    q.SetSQL("select id from customers order by id");
    q.Open();
    c->Close();
    // The row set went with the connection, so moving on has to raise instead of using a closed
    // statement.
    EXPECT_THROW(q.Next(), EDatabaseError);
    c.reset();
    // The connection object no longer exists here; Close has to finish without reaching for it.
    q.Close();
    EXPECT_FALSE(q.Active());
}

}  // namespace

namespace {

// SQLite's driver hands a REAL over as text of 15 digits; the doubles must
// still arrive bit for bit as python's sqlite3 reads them, the extremes too.
TEST(SQLiteReals, DoublesArriveBitForBit) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    // The script prints the eight bytes of each double as python reads it back from the table, not
    // as listed, so whatever SQLite does to a value such as -0.0 applies to both sides. The second
    // column's name holds a semicolon and a question mark, which must not be taken for the end of
    // a statement or a parameter.
    testsupport::CommandResult made = RunPython(R"PY(
import sqlite3, sys, struct
con = sqlite3.connect(sys.argv[1])
con.execute('create table reals (k integer, v real, "odd; name?" double)')
values = [0.42857142857142855, 1.7976931348623157e308, -1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
          0.1, 1 / 3, 123456789.12345679, -0.0, 2.0 ** 53 + 2]
con.executemany("insert into reals values (?, ?, ?)", [(i, v, v) for i, v in enumerate(values)])
con.commit()
for (v,) in con.execute("select v from reals order by k"): print(struct.pack("<d", v).hex())
)PY", {db.path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    // Both cursors have to deliver the same bits.
    for (bool forwardOnly : {true, false}) {
        TDbQuery q(&c, forwardOnly ? qoForwardOnly : 0);
        // A statement of its own kind: a comment on its last line and a ';'.
        q.SetSQL("select k, v, \"odd; name?\" from reals order by k -- the reals;\n;");
        q.Open();
        std::string hex;
        for (; !q.Eof(); q.Next()) {
            const double v = q.Fields(1).AsFloat();
            // Takes the bytes in memory order, which matches the script's "<d" on a little-endian
            // machine. The line break stands for the one python's print adds, so the texts can be
            // compared whole.
            hex += Hex(std::string_view(reinterpret_cast<const char*>(&v), 8)) + "\n";
            EXPECT_EQ(q.Fields(2).AsFloat(), v);
        }
        EXPECT_EQ(hex, made.out);
        EXPECT_EQ(q.Fields(2).FieldName(), "odd; name?");
    }
}

// SQLite stores any value in any column; a value that does not fit the
// column's declared kind must raise, naming its row and column, not turn into
// NULL or lose its fraction.
TEST(SQLiteMisfits, ValuesThatDoNotFitTheDeclaredTypeRaise) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    c.Execute("create table misfits (k text, i integer, r real, b boolean, d date, t datetime)");
    // Inserted first, so in rowid order the good row is row 1 and the misfit row 2, the number the
    // message has to give.
    c.Execute("insert into misfits values ('ok', 7, 2.5, 1, '2024-01-31', '2024-01-31 10:00:00')");
    // Two misfits share this key. The read stops at 1.5, which must raise rather than become 1.
    c.Execute("insert into misfits values ('i', 1.5, null, null, null, null)");
    c.Execute("insert into misfits values ('i', 'abc', null, null, null, null)");
    c.Execute("insert into misfits values ('r', null, 'xyz', null, null, null)");
    c.Execute("insert into misfits values ('b', null, null, 'maybe', null, null)");
    c.Execute("insert into misfits values ('d', null, null, null, 'notadate', null)");
    c.Execute("insert into misfits values ('t', null, null, null, null, '2024-13-45 10:00')");
    struct Case {
        const char* column;
        const char* key;
    } cases[] = {{"i", "i"}, {"r", "r"}, {"b", "b"}, {"d", "d"}, {"t", "t"}};
    for (const Case& cs : cases) {
        for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Rows, TOdbcFetchMode::Values})
        for (bool forwardOnly : {true, false}) {
            c.SetFetchMode(mode);
            TDbQuery q(&c, forwardOnly ? qoForwardOnly : 0);
            // Selects the one column under test, so no other value can be the cause of the error.
            q.SetSQL(std::string("select ") + cs.column + " from misfits where k in ('ok', '" + cs.key + "') order by rowid");
            // A block or a buffer fetches ahead, so the error may come from Open as well as from a
            // later Next; both belong inside the try.
            try {
                q.Open();
                while (!q.Eof())
                    q.Next();
                ADD_FAILURE() << cs.column << " read without an error";
            } catch (const EDatabaseError& e) {
                // 22018 is the SQLSTATE for a character value that cannot be converted to the type
                // asked for.
                EXPECT_EQ(e.SqlState(), "22018") << e.Message();
                // The row and the column of the value.
                const std::string named = std::string("The value of column '") + cs.column + "' in row 2 cannot be read: ";
                EXPECT_EQ(e.Message().rfind(named, 0), 0u) << e.Message();
            }
        }
    }
    // The good row still reads whole afterwards, in value-by-value mode, the last one the loop
    // set.
    TDbQuery ok(&c);
    ok.SetSQL("select i, r, b, d, t from misfits where k = 'ok'");
    ok.Open();
    EXPECT_EQ(ok.Fields(0).AsInteger(), 7);
    EXPECT_EQ(ok.Fields(1).AsFloat(), 2.5);
    EXPECT_TRUE(ok.Fields(2).AsBoolean());
    EXPECT_EQ(ok.Fields(3).AsString(), "2024-01-31");
    EXPECT_EQ(ok.Fields(4).AsString(), "2024-01-31 10:00:00");
}

}  // namespace

namespace {

// Texts around the size of the bound buffer (1,024 characters), with
// characters of two, three and four UTF-8 bytes where the buffer ends, in a
// column declared shorter than its values; bytes between texts (read with
// SQLGetData among bound columns).
TEST(SQLiteFetchModes, TextsLongerThanTheirBufferAreReadWhole) {
    testsupport::TempDir dir;
    testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection c;
    c.SetOdbcConnectionString(db.connectionString);
    c.Open();
    // The column n stands after the long text, so a text that is cut or read twice would show
    // there as well. The declared length of 4 must not limit what is read from code.
    c.Execute("create table sizes (id integer, code varchar(4), data blob, body text, n integer)");
    std::vector<std::string> bodies;
    for (size_t length : {0u, 1u, 1023u, 1024u, 1025u, 3000u}) {
        // The length counts bytes, and a character is never split, so a body may run past it. Ten
        // bytes make one round of four characters: 1024 is reached with 102 rounds, 1020 bytes,
        // then one, two and three more, giving 1026.
        std::string body;
        for (size_t i = 0; body.size() < length; ++i)
            body += i % 4 == 0 ? "a" : i % 4 == 1 ? "\xC3\xA9" : i % 4 == 2 ? "\xE6\x97\xA5" : "\xF0\x9F\x98\x80";
        bodies.push_back(body);
    }
    // Exactly the buffer's 1,024 UTF-16 units, one more, and a character of
    // two units across its end.
    bodies.push_back(std::string(1024, 'b'));
    bodies.push_back(std::string(1025, 'c'));
    // The four-byte character takes two UTF-16 units, the 1,024th and the 1,025th, so the buffer
    // ends between its halves. The e behind it shows whether reading goes on at the right place.
    bodies.push_back(std::string(1023, 'd') + "\xF0\x9F\x98\x80" + "e");
    TDbQuery ins(&c, qoParamCheck);
    ins.SetSQL("insert into sizes values (:id, 'code longer than four', :data, :body, :n)");
    for (size_t i = 0; i < bodies.size(); ++i) {
        ins.Parameters().ParamByName("id").SetValue(TDbValue::FromInteger(static_cast<int64_t>(i)));
        // The last byte is the digit of the row, so row 3 holds 00 ff 33 and the expected hex is
        // "00ff3" and the row number. The scheme needs row numbers of one digit; there are nine
        // rows here.
        ins.Parameters().ParamByName("data").SetValue(TDbValue::FromBytes(std::string("\0\xff", 2) + char('0' + i)));
        ins.Parameters().ParamByName("body").SetValue(TDbValue::FromString(bodies[i]));
        ins.Parameters().ParamByName("n").SetValue(TDbValue::FromInteger(static_cast<int64_t>(i * 7)));
        ASSERT_EQ(ins.ExecSQL(), 1);
    }
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Rows, TOdbcFetchMode::Values}) {
        // Set before the query opens, so that the whole read goes through one path.
        c.SetFetchMode(mode);
        TDbQuery q(&c, qoForwardOnly);
        q.SetSQL("select id, code, data, body, n from sizes order by id");
        q.Open();
        size_t row = 0;
        for (; !q.Eof(); q.Next(), ++row) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " row " + std::to_string(row));
            ASSERT_LT(row, bodies.size());
            EXPECT_EQ(q.Fields(0).AsLargeInt(), static_cast<int64_t>(row));
            EXPECT_EQ(q.Fields(1).AsString(), "code longer than four");
            EXPECT_EQ(Hex(q.Fields(2).BlobData()), "00ff3" + std::to_string(row));
            EXPECT_EQ(q.Fields(3).AsString(), bodies[row]);
            EXPECT_EQ(q.Fields(4).AsLargeInt(), static_cast<int64_t>(row * 7));
        }
        // Catches a fetch that ends early, which the checks inside the loop cannot see.
        EXPECT_EQ(row, bodies.size());
    }
}

}  // namespace
