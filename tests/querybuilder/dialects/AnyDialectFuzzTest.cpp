// Every dialect the program registers takes any input: random bytes and
// random runs of SQL words are either read through each entry (and written
// back to a text that reads the same) or refused with a syntax error at a
// position inside the text; never a crash, a hang or a half-built tree. A
// dialect added to RegisterAllDialects is fuzzed here without a line of its
// own.

#include <gtest/gtest.h>

#include <random>

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"
#include "support/TestSupport.h"

namespace {

const std::vector<TvtParseEntry> kEntries = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                             TvtParseEntry::Condition,       TvtParseEntry::SelectItem,
                                             TvtParseEntry::FromSource,      TvtParseEntry::QualifiedName,
                                             TvtParseEntry::Identifier};
const std::vector<TvtParseEntry> kOnlyRead = {TvtParseEntry::Identifier, TvtParseEntry::QualifiedName};

// Words most dialects share, and the quoting and escapes some of them have.
const char* const kVocabulary[] = {
    "select", "distinct", "top", "10", "*", "from", "where", "group", "by", "having", "order", "asc", "desc",
    "union", "all", "join", "inner", "left", "outer", "on", "as", "and", "or", "not", "in", "is", "null",
    "between", "like", "escape", "exists", "case", "when", "then", "else", "end", "cast", "count", "sum",
    "(", ")", ",", ".", ";", "+", "-", "/", "%", "=", "<>", "<=", "!=", "||", "?", ":p", "@p", "@@x",
    "'s'", "'", "N'n'", "\"q\"", "`b`", "[x]", "[", "]", "{d '2001-01-01'}", "{", "}", "0x1f", "1.5e3",
    "t.c", "dbo.t", "a", "/*", "*/", "--", "\n", "\r\n", "\t", "\xc3\xa9", "\xff"};

TEST(AnyDialectFuzz, EveryRegisteredDialectReadsOrRefusesAnything) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    ASSERT_GT(list.GetCount(), 0);
    const int words = static_cast<int>(sizeof(kVocabulary) / sizeof(kVocabulary[0]));
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        TvtBaseSQLContext context;
        context.VerifyReplay = true;
        context.SetSyntaxProvider(provider.get());
        std::mt19937 rng(20261214u + static_cast<unsigned>(d));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int i = 0; i < 400; ++i) {
            std::string text(static_cast<size_t>(pick(48)), '\0');
            for (char& c : text) c = static_cast<char>(pick(256));
            CheckReadOrRejected(context, text, kEntries, kOnlyRead);
        }
        for (int i = 0; i < 1200; ++i) {
            std::string text;
            for (int n = pick(18); n > 0; --n) {
                text += kVocabulary[pick(words)];
                if (pick(3)) text += ' ';
            }
            CheckReadOrRejected(context, text, kEntries, kOnlyRead);
        }
        // Deep nesting ends in a refusal (the expression entry's names its
        // position), not in a stack overflow.
        const std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
        try {
            context.ParseExpression(deep);
            ADD_FAILURE() << "5,000 nested brackets accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_GE(e.Line, 1);
            EXPECT_GE(e.Column, 1);
        }
        EXPECT_FALSE(context.ParseConditionExpression(deep, true, 0));
    }
}

// A statement found by fuzzing: nested brackets that SQL Server's grammar
// can open as conditions, expressions and queries, several ways at each
// level, so its readings multiply with its length (without the bound on the
// parser's work, 240 bytes kept the SQL Server dialect busy for a minute).
// Every dialect refuses it, and its condition, within that bound.
TEST(AnyDialectFuzz, AmbiguousBracketsAreRefusedWithinTheWorkBound) {
    RegisterAllDialects();
    const std::string statement = Trim(testsupport::ReadFile(TW_FIXTURES_DIR "/querybuilder/ambiguous-brackets.sql"));
    const std::string condition = statement.substr(statement.find("WHERE ") + 6);
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        for (const auto& [entry, text] : {std::pair{TvtParseEntry::SelectStatement, statement},
                                         std::pair{TvtParseEntry::Condition, condition}}) {
            std::unique_ptr<TvtBaseScanner> scanner = provider->CreateScanner();
            scanner->ScanText(text);
            std::unique_ptr<TvtBaseParser> parser = provider->CreateParser(*scanner, &context);
            EXPECT_FALSE(parser->Parse(entry));
            EXPECT_LE(parser->GetWorkSpent(), parser->MaxWorkPerToken * (scanner->GetTokenCount() + 1));
        }
        EXPECT_THROW(context.ParseSelectStatement(statement), EvtSQLError);
    }
}

}  // namespace
