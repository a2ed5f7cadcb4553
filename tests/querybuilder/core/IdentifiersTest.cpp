#include <gtest/gtest.h>

#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "support/TestSupport.h"

namespace {

class IdentifiersTest : public ::testing::Test {
protected:
    IdentifiersTest() { context.SetSyntaxProvider(&provider); }
    std::string Written(const TastNode& node, TvtIdentQuotation q) {
        TSQLBuilderFast b;
        b.SetQuoteIdentifiers(q);
        return BuildNodeSQL(node, b);
    }
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
};

struct QuoteCase {
    TvtIdentCaseSensitivity rule;
    bool brackets;
    std::string text;
    bool caseSensitive;
    std::string none, ifNeed, all;
};

TEST_F(IdentifiersTest, QuotingModes) {
    const QuoteCase cases[] = {
        {icsSensitiveUpperCase, false, "Orders", false, "Orders", "Orders", "\"ORDERS\""},
        {icsSensitiveUpperCase, false, "ABC", true, "ABC", "ABC", "\"ABC\""},
        {icsSensitiveUpperCase, false, "Abc", true, "Abc", "\"Abc\"", "\"Abc\""},
        {icsSensitiveUpperCase, false, "abc", false, "abc", "abc", "\"ABC\""},
        {icsSensitiveLowerCase, false, "abc", true, "abc", "abc", "\"abc\""},
        {icsSensitiveLowerCase, false, "Abc", false, "Abc", "Abc", "\"abc\""},
        {icsNonSensitive, false, "Abc", true, "Abc", "Abc", "\"Abc\""},
        {icsSensitiveUpperCase, false, "select", false, "select", "\"SELECT\"", "\"SELECT\""},
        {icsSensitiveUpperCase, false, "Order Details", true, "Order Details", "\"Order Details\"",
         "\"Order Details\""},
        {icsSensitiveUpperCase, false, "a\"b", true, "a\"b", "\"a\"\"b\"", "\"a\"\"b\""},
        {icsSensitiveUpperCase, true, "x]y", true, "x]y", "[x]]y]", "[x]]y]"},
        {icsSensitiveUpperCase, true, "a\"b", true, "a\"b", "[a\"b]", "[a\"b]"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.text);
        provider.SetIdentCaseSens(c.rule);
        provider.SetBracketQuotes(c.brackets);
        auto id = TastTokenIdentifier::CreateWith(&context, c.caseSensitive, c.text);
        EXPECT_EQ(Written(*id, icNone), c.none);
        EXPECT_EQ(Written(*id, icIfNeed), c.ifNeed);
        EXPECT_EQ(Written(*id, icAll), c.all);
    }
}

TEST_F(IdentifiersTest, PlainFlagFollowsTheProvider) {
    auto id = TastTokenIdentifier::CreateWith(&context, false, "x");
    EXPECT_TRUE(id->IsPlain());
    context.SetSyntaxProvider(nullptr);
    EXPECT_FALSE(id->IsPlain());
    EXPECT_EQ(Written(*id, icAll), "x") << "without a dialect names are written as they are";
    context.SetSyntaxProvider(&provider);
    EXPECT_TRUE(id->IsPlain());
}

TEST_F(IdentifiersTest, QualifiedNameParts) {
    auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
    name->AddPartText("Orders");
    name->AddQualifierText("dbo");
    EXPECT_EQ(name->GetText(), "dbo.Orders");
    auto dbo = TastNodeBase::New<TSQLQualifiedName>(&context);
    dbo->AddPartText("DBO");
    EXPECT_TRUE(name->StartsWith(*dbo));
    auto orders = TastNodeBase::New<TSQLQualifiedName>(&context);
    orders->AddPartText("Orders");
    EXPECT_FALSE(name->StartsWith(*orders));
    dbo->AppendName(*orders);
    EXPECT_EQ(dbo->GetText(), "DBO.Orders");
    auto part = name->ExtractNamePart();
    EXPECT_EQ(name->GetText(), "dbo");
    name->SetLinkName(TastTokenIdentifier::CreateWith(&context, false, "remote"));
    EXPECT_EQ(name->GetText(), "dbo@remote");
    EXPECT_FALSE(IsQualifiedNameEmpty(name.get()));
    name->Clear();
    EXPECT_TRUE(IsQualifiedNameEmpty(name.get()));
}

TEST_F(IdentifiersTest, ComparisonsFollowTheCaseRule) {
    auto plainOrders = context.ParseIdentifier("Orders");
    auto plainUpper = context.ParseIdentifier("ORDERS");
    auto quotedOrders = context.ParseIdentifier("\"Orders\"");
    auto plainLower = context.ParseIdentifier("orders");
    EXPECT_EQ(context.CompareIdentifiers(*plainOrders, *plainUpper), 0);
    EXPECT_NE(context.CompareIdentifiers(*quotedOrders, *plainLower), 0);
    provider.SetIdentCaseSens(icsNonSensitive);
    EXPECT_EQ(context.CompareIdentifiers(*quotedOrders, *plainLower), 0);

    auto longer = context.ParseQualifiedName("db.dbo.t");
    auto shorter = context.ParseQualifiedName("zz.zz");
    EXPECT_LT(context.CompareNames(shorter.get(), longer.get()), 0) << "fewer parts sort first";
    EXPECT_TRUE(context.SameNames(nullptr, TastNodeBase::New<TSQLQualifiedName>(&context).get()));
}

TEST_F(IdentifiersTest, TextsThatAreNotOneIdentifierAreReadQuoted) {
    auto name = context.StrToQualifiedName("Order Details");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetCount(), 1);
    EXPECT_EQ(name->GetText(), "\"Order Details\"");
    auto id = context.StrToIdentifier("a b");
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->GetCaseSensitive());
    EXPECT_EQ(context.StrToIdentifier("a\"b"), nullptr) << "no doubling on the quoted retry";
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    EXPECT_THROW(list->AddIdentifier("a\"b"), EConvertError);
}

TEST(UnquoteIdentifierText, Cases) {
    EXPECT_EQ(UnquoteIdentifierText("[a]]b]", "[", "]"), "a]b");
    EXPECT_EQ(UnquoteIdentifierText("ab", "[", "]"), "ab");
    EXPECT_EQ(UnquoteIdentifierText("\"a\"\"b\"", "\"", "\""), "a\"b");
}

// The independent check: SQLite reads every name the way our quoting writes it.
TEST_F(IdentifiersTest, SqliteReadsOurQuotedNames) {
    testsupport::TempDir dir;
    const std::string db = dir.file("names.db");
    const std::vector<std::string> names = {"Order Details", "a\"b", "select", "it's", "x]y", "Orders", "from where"};
    // Python's own quoting makes the tables; names travel as hex.
    std::vector<std::string> args = {db};
    for (const std::string& n : names) {
        std::string hex;
        for (unsigned char ch : n) {
            static const char* digits = "0123456789abcdef";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        args.push_back(hex);
    }
    testsupport::RunPython(
        "import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n"
        "for i, h in enumerate(sys.argv[2:]):\n"
        "    q = '\"' + bytes.fromhex(h).decode().replace('\"', '\"\"') + '\"'\n"
        "    con.execute('create table ' + q + ' (v int)')\n"
        "    con.execute('insert into ' + q + ' values (?)', (i,))\n"
        "con.commit()\n",
        args);

    const std::string query =
        "import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if line:\n"
        "        print(con.execute('select v from ' + line).fetchone()[0])\n";
    for (bool brackets : {false, true}) {
        provider.SetBracketQuotes(brackets);
        for (TvtIdentQuotation q : {icIfNeed, icAll}) {
            std::string statements, expected;
            for (size_t i = 0; i < names.size(); ++i) {
                // SQLite's [ ] quoting has no escape for "]".
                if (brackets && names[i].find(']') != std::string::npos) continue;
                auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
                name->AddIdentifierPart(names[i], true);
                statements += Written(*name, q) + "\n";
                expected += std::to_string(i) + "\n";
            }
            SCOPED_TRACE(statements);
            auto r = testsupport::RunPython(query, {db}, statements);
            EXPECT_EQ(r.out, expected) << r.err;
        }
    }
}

}  // namespace
