// Every dialect the program registers takes any input: random bytes and
// random runs of SQL words are either read through each entry (and written
// back to a text that reads the same) or refused with a syntax error at a
// position inside the text; never a crash, a hang or a half-built tree. A
// dialect added to RegisterAllDialects is fuzzed here without a line of its
// own (its own words are fuzzed in its test program). The same goes through
// the query builder component: random SELECTs over four sources (every join
// kind, derived tables, bare and negated conditions, unions in brackets) and
// random runs of words are kept asleep as written or given back meaning what
// the dialect read.

#include <gtest/gtest.h>

#include <functional>

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "support/TestSupport.h"

namespace {

TEST(AnyDialectFuzz, EveryRegisteredDialectReadsOrRefusesAnything) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    ASSERT_GT(list.GetCount(), 0);
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        FuzzDialect(*provider, {}, 1200);
    }
}

TEST(AnyDialectFuzz, TheComponentKeepsOrGivesBackAnyStatement) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        FuzzComponent(*provider, {}, 300);
    }
}

// A statement found by fuzzing: nested brackets that SQL Server's grammar
// can open as conditions, expressions and queries, several ways at each
// level, so its readings multiply with its length (without the bound on the
// parser's work, 240 bytes kept the SQL Server dialect busy for a minute).
// Every dialect refuses it, and its condition, within that bound.
TEST(AnyDialectFuzz, AmbiguousBracketsAreRefusedWithinTheWorkBound) {
    const std::string statement = Trim(testsupport::ReadFile(TW_FIXTURES_DIR "/querybuilder/ambiguous-brackets.sql"));
    const std::string condition = statement.substr(statement.find("WHERE ") + 6);
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        for (const auto& [entry, text] : {std::pair{TvtParseEntry::SelectStatement, statement},
                                         std::pair{TvtParseEntry::Condition, condition}}) {
            std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
            scanner->ScanText(text);
            std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
            EXPECT_FALSE(parser->Parse(entry));
            EXPECT_LE(parser->GetWorkSpent(), parser->MaxWorkPerToken * (scanner->GetTokenCount() + 1));
        }
        EXPECT_THROW(context.ParseSelectStatement(statement), EvtSQLError);
    });
}

// Brackets that may each open a condition, a value or a query are read once
// per token: a query nested 24 deep round a condition in 30 brackets, and
// values in 30 brackets, cost every dialect about what a plain statement
// costs per token (10 to 25 units), not a multiple growing with the depth.
TEST(AnyDialectFuzz, NestedBracketsAreReadOnceAToken) {
    const std::string open(30, '('), close(30, ')');
    std::string queries = "SELECT a, b FROM t WHERE " + open + "a = 1 OR b IN (SELECT c FROM u WHERE (d < 2))" + close;
    for (int i = 0; i < 24; ++i) queries = "SELECT * FROM (" + queries + ") q" + std::to_string(i);
    const std::string values = "SELECT " + open + "a + 1" + close + " AS v, " + open + "(SELECT MAX(b) FROM u)" +
                               close + " AS w FROM t WHERE " + open + "a" + close + " = " + open + "2" + close +
                               " AND " + open + "b = 1" + close;
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        for (const std::string& text : {queries, values}) {
            std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
            scanner->ScanText(text);
            std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
            parser->Recognize(TvtParseEntry::SelectStatement);
            EXPECT_FALSE(parser->WorkExhausted());
            EXPECT_LE(parser->GetWorkSpent(), 60 * (scanner->GetTokenCount() + 1)) << text.substr(0, 60);
        }
    });
}

}  // namespace
