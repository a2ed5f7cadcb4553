// Query parameters: reading them from a query, handing the value texts to the
// query with their conversions, and running the query on SQLite with them.

#include "engine/QueryParameters.h"

#include "platform/db/DbQuery.h"
#include "platform/db/MemDataSet.h"
#include "platform/db/OdbcConnection.h"
#include "support/SampleDatabase.h"

#include <gtest/gtest.h>

namespace {

TQueryParameter* AddParam(TQueryParameters& list, const char* name, const char* value)
{
    TQueryParameter* p = list.Add();
    p->Name = name;
    p->Value = value;
    return p;
}

TEST(QueryParameters, LoadReadsNamesAndTypesOfAQueryOnly)
{
    TDbQuery q(nullptr);
    q.SetParamCheck(true);
    q.SetSQL("select * from t where a = :first and b = :second or c = :first");
    q.Parameters().ParamByName("second").SetDataType(ftDate);
    TQueryParameters list;
    AddParam(list, "stale", "1");
    LoadQueryParameters(q, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->Name, "first");
    EXPECT_EQ(list.GetItem(0)->DataType, ftUnknown);
    EXPECT_EQ(list.GetItem(1)->Name, "second");
    EXPECT_EQ(list.GetItem(1)->DataType, ftDate);
    EXPECT_EQ(list.GetItem(1)->Value, "Null");

    TMemDataSet mem;
    LoadQueryParameters(mem, list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(QueryParameters, ValuesConvertByTheQueryParametersType)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = ",";
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = ".";
    struct Case {
        TFieldType type;
        const char* text;
        TDbValue expected;
    } cases[] = {
        {ftInteger, "-12", TDbValue::FromInteger(-12)},
        {ftSmallint, "$1F", TDbValue::FromInteger(31)},
        {ftLargeint, "9223372036854775807", TDbValue::FromInteger(INT64_MAX)},
        {ftLargeint, "-1099511627776", TDbValue::FromInteger(-(1LL << 40))},
        {ftFloat, "12,5", TDbValue::FromFloat(12.5)},
        {ftCurrency, "-0,0001", TDbValue::FromCurrency(-1)},
        {ftBCD, "1234,25", TDbValue::FromFloat(1234.25)},
        {ftDate, "29.02.2024", TDbValue::FromDateTime(EncodeDate(2024, 2, 29))},
        {ftTime, "13:45:30", TDbValue::FromDateTime(EncodeTime(13, 45, 30, 0))},
        {ftDateTime, "29.02.2024 13:45", TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 0, 0))},
        {ftWideString, "12,5", TDbValue::FromString("12,5")},
        {ftUnknown, "nULl", TDbValue()},
        {ftInteger, "NULL", TDbValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + c.text);
        TDbQuery q(nullptr);
        q.SetParamCheck(true);
        q.SetSQL("select :p");
        q.Parameters().ParamByName("p").SetDataType(c.type);
        q.Parameters().ParamByName("p").SetValue(TDbValue::FromString("prepared"));
        TQueryParameters list;
        // The stored type does not decide; the query's does.
        AddParam(list, "p", c.text)->DataType = ftString;
        AssignQueryParameters(list, q, fs);
        EXPECT_TRUE(q.Parameters().ParamByName("p").Value() == c.expected)
            << q.Parameters().ParamByName("p").Value().AsString();
    }
}

TEST(QueryParameters, ATextThatDoesNotConvertStopsTheHandOver)
{
    TDbQuery q(nullptr);
    q.SetParamCheck(true);
    q.SetSQL("select :a, :b, :c");
    q.Parameters().ParamByName("a").SetDataType(ftInteger);
    q.Parameters().ParamByName("b").SetDataType(ftInteger);
    q.Parameters().ParamByName("c").SetValue(TDbValue::FromString("prepared"));
    TQueryParameters list;
    AddParam(list, "missing", "1");   // no such parameter: skipped
    AddParam(list, "a", "2147483648");  // beyond 32 bits
    AddParam(list, "c", "late");
    try {
        AssignQueryParameters(list, q, TFormatSettings::Invariant());
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2147483648' is not a valid integer value");
    }
    EXPECT_EQ(q.Parameters().ParamByName("c").Value().AsString(), "prepared");
    EXPECT_TRUE(q.Parameters().ParamByName("b").Value().IsNull());  // no list entry: untouched
}

TEST(QueryParameters, CopyValuesNeedsTheSameNameAndType)
{
    TQueryParameters from, to;
    AddParam(from, "id", "5")->DataType = ftInteger;
    AddParam(from, "Name", "x")->DataType = ftString;
    AddParam(from, "day", "1.1.2024")->DataType = ftDate;
    AddParam(to, "id", "Null")->DataType = ftInteger;
    AddParam(to, "name", "Null")->DataType = ftString;
    AddParam(to, "day", "Null")->DataType = ftDateTime;
    CopyQueryParameterValues(from, to);
    EXPECT_EQ(to.GetItem(0)->Value, "5");
    EXPECT_EQ(to.GetItem(1)->Value, "Null");
    EXPECT_EQ(to.GetItem(2)->Value, "Null");
}

TEST(QueryParameters, SQLiteQueryRunsWithTheHandedValues)
{
    testsupport::TempDir dir;
    const testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection conn;
    conn.SetOdbcConnectionString(db.connectionString);
    conn.Open();
    TDbQuery q(&conn, qoParamCheck);
    q.SetSQL("select id from all_types where i_big = :big or s_char = :text order by id");
    TQueryParameters list;
    LoadQueryParameters(q, list);
    ASSERT_EQ(list.Count(), 2);
    q.Parameters().ParamByName("big").SetDataType(ftLargeint);
    list.FindByName("big")->Value = "9223372036854775807";
    list.FindByName("text")->Value = "ä";
    AssignQueryParameters(list, q, TFormatSettings::Invariant());
    q.Open();
    std::string ids;
    for (; !q.Eof(); q.Next()) ids += std::to_string(q.Fields(0).AsInteger()) + ";";
    EXPECT_EQ(ids, "1;2;");
}

}  // namespace
