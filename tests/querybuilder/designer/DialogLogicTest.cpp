// The link, datasource and procedure dialogs' rules, and the filter
// builder's field names through the connection's dialect: join kinds from the
// all-rows boxes, when the boxes are enabled, the panels' widths, the alias
// a cleared derived table gets, the procedure call text and row layout.

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/ModelKit.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/designer/vtFilterCriteria.h"
#include "querybuilder/designer/vtQBDialogLogic.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

using namespace vtqbdialogs;

// The filter builder writes a field as the connection's dialect needs it
// and reads it back however the user quoted it: a keyword or a name with a
// blank goes in brackets for SQL Server, which refuses them bare.
TEST(FilterCriteriaNames, WrittenAndReadThroughTheConnectionsDialect) {
    TvtMSSQLSyntaxProvider mssql;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&mssql);
    TFilterCriteria criteria;
    criteria.SetContext(&context);
    criteria.SetFields({"Order", "id", "Unit Price", "Größe", "a]b"});
    const std::pair<const char*, const char*> names[] = {
        {"Order", "[Order]"}, {"id", "id"}, {"Unit Price", "[Unit Price]"}, {"Größe", "Größe"}, {"a]b", "[a]]b]"}};
    for (const auto& [field, written] : names) {
        EXPECT_EQ(criteria.FieldSQL(field), written);
        EXPECT_EQ(criteria.FindField(written), field);
    }
    EXPECT_EQ(criteria.FindField("[ORDER]"), "Order") << "SQL Server names ignore case";
    EXPECT_EQ(criteria.FindField("price"), "");

    TFilterCriteriaItem& item = criteria.Root().AddItem();
    item.Field = "Order";
    item.Value = "5";
    const std::string text = criteria.FilterText();
    EXPECT_EQ(text, "[Order] = 5");
    EXPECT_NO_THROW(context.ParseSelectStatement("select * from t where " + text));
    EXPECT_THROW(context.ParseSelectStatement("select * from t where Order = 5"), EvtSQLError);

    // Typed in the SQL view: shown in the design view whatever the quoting.
    for (const char* filter : {"[Order] = 5", "[order] = 5", "5 = [ORDER]", "\"Order\" = 5"}) {
        SCOPED_TRACE(filter);
        TFilterCriteria back;
        back.SetFields(criteria.Fields());
        ParseFilterIntoCriteria(context, "t", filter, back);
        EXPECT_EQ(back.Outline(), "AND[Order = 5]");
        EXPECT_EQ(back.FilterText(), "[Order] = 5");
    }
}

// A filter's text without blanks, upper-cased: how a dialect spells its
// keywords and spaces a sign does not count.
std::string Folded(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return UpperCase(out);
}

// A value typed for a condition is a value of its field's type, written as
// SQL Server writes that type's literal; what is no such value is refused
// with the reason. A quoted text, a parameter and a field stay as typed.
// A field of each kind of value, over SQL Server's dialect.
struct TTypedFields {
    TTypedFields() {
        using K = TvtValueKind;
        const std::pair<const char*, K> fields[] = {
            {"name", K::Text},   {"title", K::NationalText}, {"qty", K::Number},     {"flag", K::Bit},
            {"day", K::Date},    {"at", K::Time},            {"stamp", K::DateTime}, {"uid", K::Guid},
            {"data", K::Binary}, {"other", K::Unknown},      {"yes", K::Boolean}};
        for (const auto& [name, kind] : fields)
            names.push_back(name), kinds.push_back(kind);
        context.SetSyntaxProvider(&mssql);
        criteria.SetContext(&context);
        criteria.SetFields(names, kinds);
    }

    TvtMSSQLSyntaxProvider mssql;
    TvtBaseSQLContext context;
    std::vector<std::string> names;
    std::vector<TvtValueKind> kinds;
    TFilterCriteria criteria;
};

TEST(FilterTypedValues, TakenAsValuesOfTheFieldsTypeInSqlServersSql) {
    TTypedFields typed;
    TvtBaseSQLContext& context = typed.context;
    TFilterCriteria& criteria = typed.criteria;
    const std::vector<std::string>& names = typed.names;
    const std::vector<TvtValueKind>& kinds = typed.kinds;
    const struct {
        const char* Field;
        TFilterOperator Op;
        const char* Typed;
        const char* Sql;      // empty: refused
        const char* Refusal;  // a part of the reason
    } cases[] = {
        {"name", TFilterOperator::Equal, "row 1", "'row 1'", ""},
        {"name", TFilterOperator::Like, "row 1%", "'row 1%'", ""},
        {"name", TFilterOperator::Equal, "O'Brien", "'O''Brien'", ""},
        {"name", TFilterOperator::Equal, "01234", "'01234'", ""},
        {"name", TFilterOperator::Equal, "2024-01-06", "'2024-01-06'", ""},
        {"name", TFilterOperator::Equal, "  padded  ", "'padded'", ""},
        {"title", TFilterOperator::Equal, "Zoë 日本", "N'Zoë 日本'", ""},
        {"qty", TFilterOperator::Less, "01234", "01234", ""},
        {"qty", TFilterOperator::Greater, "-12.5e3", "-12.5e3", ""},
        {"qty", TFilterOperator::Equal, "12 5", "", "\"12 5\" is not a number."},
        {"qty", TFilterOperator::Equal, "1+1", "", "is not a number"},
        {"qty", TFilterOperator::Equal, ".5", ".5", ""},
        {"qty", TFilterOperator::Equal, "+7.E-2", "+7.E-2", ""},
        {"qty", TFilterOperator::Equal, "1e", "", "is not a number"},
        {"qty", TFilterOperator::Equal, "-", "", "is not a number"},
        {"qty", TFilterOperator::Like, "1%", "'1%'", ""},  // LIKE compares texts
        {"flag", TFilterOperator::Equal, "True", "1", ""},
        {"flag", TFilterOperator::Equal, "0", "0", ""},
        {"flag", TFilterOperator::Equal, "2", "", "neither true nor false"},
        {"day", TFilterOperator::Less, "2024-01-06", "'2024-01-06'", ""},
        {"day", TFilterOperator::Less, "2024-1-6", "'2024-01-06'", ""},
        {"day", TFilterOperator::Equal, "2024-02-29", "'2024-02-29'", ""},
        {"day", TFilterOperator::Equal, "2023-02-29", "", "is not a date: type it as yyyy-mm-dd"},
        {"day", TFilterOperator::Equal, "06.01.2024", "", "is not a date"},
        {"day", TFilterOperator::Equal, "2024-01-06 10:00", "", "is not a date"},
        {"day", TFilterOperator::Equal, "20240-01-06", "", "is not a date"},
        {"day", TFilterOperator::Equal, "2024-001-06", "", "is not a date"},
        {"day", TFilterOperator::Equal, "2024-01-006", "", "is not a date"},
        {"at", TFilterOperator::GreaterOrEqual, "9:05", "'09:05:00'", ""},
        {"at", TFilterOperator::Equal, "23:59:59.9999999", "'23:59:59.9999999'", ""},
        {"at", TFilterOperator::Equal, "24:00", "", "is not a time"},
        {"at", TFilterOperator::Equal, "10:00:", "", "is not a time"},
        {"at", TFilterOperator::Equal, "10:00:00.", "", "is not a time"},
        {"at", TFilterOperator::Equal, "10:00:00.12345678", "", "is not a time"},
        {"at", TFilterOperator::Equal, "10:5", "", "is not a time"},
        {"stamp", TFilterOperator::Less, "2024-01-06", "'2024-01-06T00:00:00'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06 10:00:30.123", "'2024-01-06T10:00:30.123'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06T10:00", "'2024-01-06T10:00:00'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06 10:00 +01:00", "'2024-01-06T10:00:00+01:00'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06-05:00", "'2024-01-06T00:00:00-05:00'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06 -05:00", "'2024-01-06T00:00:00-05:00'", ""},
        {"stamp", TFilterOperator::Less, "2024-01-06 10:00-05:00", "'2024-01-06T10:00:00-05:00'", ""},
        {"stamp", TFilterOperator::Less, "yesterday", "", "is not a date and time"},
        {"stamp", TFilterOperator::Less, "2024-01-06 10:00 +1:00", "", "is not a date and time"},
        {"stamp", TFilterOperator::Less, "2024-01-06 10:00 +01:00:00", "", "is not a date and time"},
        {"uid", TFilterOperator::Equal, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
         "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", ""},
        {"uid", TFilterOperator::Equal, "6f9619ff-8b86-d011-b42d-00c04fc964ff",
         "'6f9619ff-8b86-d011-b42d-00c04fc964ff'", ""},
        {"uid", TFilterOperator::Equal, "6F9619FF", "", "is not a GUID"},
        {"uid", TFilterOperator::Equal, "{6F9619FF-8B86-D011-B42D-00C04FC964FF", "", "is not a GUID"},
        {"uid", TFilterOperator::Equal, "6F9619FF-8B86-D011-B42D-00C04FC964FG", "", "is not a GUID"},
        {"uid", TFilterOperator::Equal, "6F9619FF-8B86-D011-B42D00C04FC964FF0", "", "is not a GUID"},
        {"data", TFilterOperator::Equal, "0x00FF", "0x00FF", ""},
        {"data", TFilterOperator::Equal, "00FF", "", "is not a binary value"},
        {"other", TFilterOperator::Equal, "12", "12", ""},
        {"other", TFilterOperator::Equal, "abc", "'abc'", ""},
        {"yes", TFilterOperator::Equal, "false", "FALSE", ""},
        // A quoted text, a parameter and a field stay as typed.
        {"qty", TFilterOperator::Equal, "'12'", "'12'", ""},
        {"day", TFilterOperator::Equal, "N'2024-01-06'", "N'2024-01-06'", ""},
        {"name", TFilterOperator::Equal, "title", "title", ""},
        {"name", TFilterOperator::Equal, "Title", "Title", ""},
        {"qty", TFilterOperator::Equal, ":limit", ":limit", ""},
        // Nothing typed.
        {"name", TFilterOperator::Equal, " ", "", "Type the value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + FilterOperatorText(c.Op) + " [" + c.Typed + "]");
        std::string sql = "untouched";
        const std::string refusal = criteria.TypedValueSQL(c.Field, c.Op, c.Typed, sql);
        if (*c.Sql) {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(sql, c.Sql);
            // The condition reads back into the same tree.
            TFilterCriteria one;
            one.SetContext(&context);
            one.SetFields(names, kinds);
            TFilterCriteriaItem& item = one.Root().AddItem();
            item.Field = c.Field;
            item.Operator = c.Op;
            item.Value = sql;
            TFilterCriteria back;
            back.SetFields(names, kinds);
            ASSERT_NO_THROW(ParseFilterIntoCriteria(context, "t", one.FilterText(), back)) << one.FilterText();
            EXPECT_EQ(Folded(back.FilterText()), Folded(one.FilterText()));
        } else {
            EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
            EXPECT_EQ(sql, "untouched");
        }
    }
}

// A date or time typed in a dialect's own literal form is read when that
// form is the whole text; with anything around it (arithmetic, a format
// that reads the digits otherwise, a cast to another type) it is no value
// of the type, as GETDATE() is none, and is refused.
TEST(FilterTypedValues, ALiteralFormIsTakenOnlyAsTheWholeText) {
    TTypedFields typed;
    const struct {
        const char* Field;
        const char* Typed;
        const char* Sql;  // empty: refused
    } cases[] = {
        {"day", "DATE '2024-01-31'", "'2024-01-31'"},
        {"day", "cast ( '2024-01-31' as Date )", "'2024-01-31'"},
        {"day", "TO_DATE('2024-01-31', 'YYYY-MM-DD')", "'2024-01-31'"},
        {"day", "#2024-01-31#", "'2024-01-31'"},
        {"stamp", "TO_TIMESTAMP('2024-01-06 10:00:30', 'YYYY-MM-DD HH24:MI:SS')", "'2024-01-06T10:00:30'"},
        {"stamp", "CAST('2024-01-06 10:00' AS datetime2(7))", "'2024-01-06T10:00:00'"},
        {"at", "TIME '12:00'", "'12:00:00'"},
        {"day", "'2024-01-31' + 1", ""},
        {"day", "CAST('2024-01-31' AS date) + 1", ""},
        {"day", "DATE '2024-01-31' - 30", ""},
        {"day", "TO_DATE('2024-02-01','YYYY-DD-MM')", ""},
        {"day", "TO_DATE('2024-02-01')", ""},
        {"day", "CAST('2024-01-31' AS varchar(10))", ""},
        {"day", "GETDATE()", ""},
        {"at", "'12:00' junk", ""},
        {"stamp", "TIMESTAMP '2024-01-06 10:00' + INTERVAL '1' DAY", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " [" + c.Typed + "]");
        std::string sql = "untouched";
        const std::string refusal = typed.criteria.TypedValueSQL(c.Field, TFilterOperator::Equal, c.Typed, sql);
        if (*c.Sql) {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(sql, c.Sql);
        } else {
            EXPECT_NE(refusal.find("is not a"), std::string::npos) << refusal;
            EXPECT_EQ(sql, "untouched");
        }
    }
}

// A value pasted into the box may be of any length: it is taken or refused
// as a short one is, without exhausting the stack on the way.
TEST(FilterTypedValues, AValueOfAnyLengthIsTakenOrRefused) {
    TTypedFields typed;
    const std::string digits(1'000'000, '7');
    const struct {
        const char* Field;
        std::string Typed;
        bool Taken;  // written as typed; else refused
    } cases[] = {
        {"qty", digits, true},
        {"qty", "-" + digits + ".5e" + digits, true},
        {"other", digits, true},
        {"qty", digits + "x", false},
        {"day", digits, false},
        {"day", "2024-01-" + digits, false},
        {"at", "10:" + digits, false},
        {"stamp", digits, false},
        {"stamp", "2024-01-06 " + digits, false},
        {"stamp", std::string(1'000'000, '-'), false},
        {"uid", digits, false},
        {"data", digits, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " [" + c.Typed.substr(0, 20) + "...]");
        std::string sql;
        const std::string refusal = typed.criteria.TypedValueSQL(c.Field, TFilterOperator::Equal, c.Typed, sql);
        EXPECT_EQ(refusal.empty(), c.Taken) << refusal.substr(0, 60);
        if (c.Taken) {
            EXPECT_EQ(sql, c.Typed);
        }
    }
}

// Every dialect writes the date, time and text literals so that it reads
// them back: the filter with one condition of each kind shows in the
// design view again and writes the same text.
TEST(FilterTypedValues, EveryDialectReadsBackTheLiteralsItWrites) {
    using K = TvtValueKind;
    const std::vector<std::string> names = {"d", "t", "ts", "s", "n"};
    const std::vector<K> kinds = {K::Date, K::Time, K::DateTime, K::Text, K::NationalText};
    const std::vector<std::string> typed = {"2024-01-06", "10:30", "2024-01-06 10:30:15.5", "it's", "Zoë"};
    for (const TServerKind kind :
         {TServerKind::SQLServer, TServerKind::Access, TServerKind::Oracle, TServerKind::InterBase, TServerKind::MySQL,
          TServerKind::PostgreSQL, TServerKind::NoViews7, TServerKind::DB2, TServerKind::Firebird}) {
        const std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(kind);
        SCOPED_TRACE(provider->GetClassName());
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        TFilterCriteria criteria;
        criteria.SetContext(&context);
        criteria.SetFields(names, kinds);
        for (size_t i = 0; i < names.size(); ++i) {
            TFilterCriteriaItem& item = criteria.Root().AddItem();
            item.Field = names[i];
            item.Operator = TFilterOperator::GreaterOrEqual;
            EXPECT_EQ(criteria.TypedValueSQL(item.Field, item.Operator, typed[i], item.Value), "") << names[i];
        }
        const std::string text = criteria.FilterText();
        TFilterCriteria back;
        back.SetFields(names, kinds);
        try {
            ParseFilterIntoCriteria(context, "t", text, back);
            EXPECT_EQ(Folded(back.FilterText()), Folded(text));
        } catch (const Exception& e) {
            ADD_FAILURE() << text << "\n" << e.Message();
        }
    }
}

// A text is quoted as the dialect reads it back: MySQL reads a backslash in
// a string as an escape, so the text C:\dir keeps its backslash doubled.
TEST(FilterTypedValues, ATextIsQuotedAsTheDialectReadsItBack) {
    const struct {
        TServerKind Server;
        const char* Sql;
    } cases[] = {{TServerKind::MySQL, R"('C:\\dir ''x''')"}, {TServerKind::PostgreSQL, R"('C:\dir ''x''')"}};
    for (const auto& c : cases) {
        const std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(c.Server);
        SCOPED_TRACE(provider->GetClassName());
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        TFilterCriteria criteria;
        criteria.SetContext(&context);
        criteria.SetFields({"path"}, {TvtValueKind::Text});
        std::string sql;
        EXPECT_EQ(criteria.TypedValueSQL("path", TFilterOperator::Equal, R"(C:\dir 'x')", sql), "");
        EXPECT_EQ(sql, c.Sql);
    }
}

// Under a Turkish locale, where the C library upper-cases i to i, a LIKE and
// a time typed in a dialect's literal form are read as in any other.
TEST(FilterTypedValues, ReadAlikeUnderATurkishLocale) {
    const std::string was = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8")) GTEST_SKIP() << "no tr_TR.UTF-8 locale";
    TFilterOperator op = TFilterOperator::Equal;
    const bool like = FilterOperatorOf("like", false, op);
    TvtMSSQLSyntaxProvider mssql;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&mssql);
    TFilterCriteria criteria;
    criteria.SetContext(&context);
    criteria.SetFields({"at"}, {TvtValueKind::Time});
    std::string sql;
    const std::string refusal = criteria.TypedValueSQL("at", TFilterOperator::Equal, "time '10:30'", sql);
    std::setlocale(LC_ALL, was.c_str());
    EXPECT_TRUE(like);
    EXPECT_EQ(op, TFilterOperator::Like);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(sql, "'10:30:00'");
}

TEST(LinkDialogRules, JoinKindsAndBoxes) {
    EXPECT_EQ(JoinKindFromAllRows(false, false), TvtJoinKindChoice::Inner);
    EXPECT_EQ(JoinKindFromAllRows(true, false), TvtJoinKindChoice::Left);
    EXPECT_EQ(JoinKindFromAllRows(false, true), TvtJoinKindChoice::Right);
    EXPECT_EQ(JoinKindFromAllRows(true, true), TvtJoinKindChoice::Full);

    modelkit::SampleModel m;
    struct Case {
        const char* condition;
        int whereKind;
        bool oracle, ms, enabled;
    };
    const Case cases[] = {
        {"a.x = b.y", 0, false, false, true},   // ON links always
        {"a.x = b.y", 1, false, false, false},  // WHERE without outer-join markers
        {"a.x < b.y", 1, true, false, true},    // Oracle style takes any condition
        {"a.x = b.y", 1, false, true, true},
        {"((a.x = b.y))", 1, false, true, true},
        {"a.x < b.y", 1, false, true, false},
        {"a.x = b.y and a.z = b.z", 1, false, true, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TastNode> node = m.Context.ParseConditionExpression(c.condition, true, 0);
        EXPECT_EQ(AllRowsBoxesEnabled(c.whereKind, c.oracle, c.ms, node.get()), c.enabled) << c.condition;
    }
    EXPECT_FALSE(AllRowsBoxesEnabled(1, false, true, nullptr));

    // On a WHERE link ticking one box clears the other; on an ON link both stay.
    bool other = true;
    AllRowsBoxClicked(true, 1, other);
    EXPECT_FALSE(other);
    other = true;
    AllRowsBoxClicked(true, 0, other);
    EXPECT_TRUE(other);
    AllRowsBoxClicked(false, 1, other);
    EXPECT_TRUE(other);

    EXPECT_EQ(ObjectPanelWidths(352).Left, 176);
    EXPECT_EQ(ObjectPanelWidths(352).Right, 176);
    EXPECT_EQ(ObjectPanelWidths(353).Left, 176);
    EXPECT_EQ(ObjectPanelWidths(353).Right, 177) << "the odd pixel goes right";
}

TEST(DatasourceDialogRules, AliasApplied) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL(
        "SELECT c.id FROM customers c, (SELECT id FROM orders) Query1, (SELECT order_id FROM order_lines) q2");
    std::vector<TvtDatasource*> ds = m.Part()->GetDatasources();
    ASSERT_EQ(ds.size(), 3u);
    TvtDatasource* customers = ds[0];
    TvtDatasource* derived = ds[2];

    // The same text changes nothing; only the letter case changed is applied.
    EXPECT_FALSE(ApplyDatasourceAlias(customers, "c"));
    EXPECT_TRUE(ApplyDatasourceAlias(customers, "C"));
    EXPECT_EQ(customers->GetAliasText(), "C");
    // Clearing a table's alias removes it.
    EXPECT_TRUE(ApplyDatasourceAlias(customers, ""));
    EXPECT_EQ(customers->GetAliasText(), "");

    // Clearing a derived table's alias: a unique one, never the "Query1"
    // the other derived table holds.
    EXPECT_TRUE(ApplyDatasourceAlias(derived, ""));
    EXPECT_EQ(derived->GetAliasText(), "Query");
    EXPECT_EQ(m.Text(),
              "Select customers.id From customers, (Select orders.id From orders) Query1, "
              "(Select order_lines.order_id From order_lines) Query");
    EXPECT_FALSE(ApplyDatasourceAlias(nullptr, "x"));
}

TEST(ProcedureDialogRules, CallTextAndRow) {
    EXPECT_EQ(ProcedureCallText("dbo.orders_of", "42, 'O''Brien'"), "dbo.orders_of(42, 'O''Brien')");
    EXPECT_EQ(ProcedureCallText("p", "  1 ,2  "), "p(  1 ,2  )") << "values as typed";
    EXPECT_EQ(ProcedureCallText("p", ""), "p()");
    const TvtProcedureRowLayout l = ProcedureRowLayout(300, 6);
    EXPECT_EQ(l.EditLeft, 9 + 300 + 4);
    EXPECT_EQ(l.BracketLeft, l.EditLeft + 209 + 4);
    EXPECT_EQ(l.FormWidth, l.BracketLeft + 6 + 20);
}

}  // namespace
