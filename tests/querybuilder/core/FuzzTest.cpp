#include <gtest/gtest.h>

#include <random>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

// Any input is either parsed (and then writes a text that parses to itself)
// or rejected with a syntax error at a position inside the text.
void CheckInput(TvtBaseSQLContext& context, const std::string& text) {
    const TvtParseEntry entries[] = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                     TvtParseEntry::Condition, TvtParseEntry::QualifiedName,
                                     TvtParseEntry::Identifier, TvtParseEntry::FromSource};
    const int length = static_cast<int>(Utf8Length(text));
    for (TvtParseEntry entry : entries) {
        try {
            auto tree = ParseWithEntry(context, entry, text);
            TSQLBuilderFast b;
            const std::string written = BuildNodeSQL(*tree, b);
            auto again = ParseWithEntry(context, entry, written);
            EXPECT_EQ(BuildNodeSQL(*again, b), written) << "input: " << text;
        } catch (const EvtSQLError& e) {
            if (e.Position >= 0) {
                EXPECT_LE(e.Position, length) << "input: " << text;
                EXPECT_GE(e.Line, 1);
                EXPECT_GE(e.Column, 1);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "input: " << text << " raised " << e.what();
        }
    }
}

TEST(Fuzz, ScannerAndParserTakeAnyInput) {
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.VerifyReplay = true;
    context.SetSyntaxProvider(&provider);
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    for (int i = 0; i < 1000; ++i) {
        std::string text(static_cast<size_t>(pick(48)), '\0');
        for (char& c : text) c = static_cast<char>(pick(256));
        CheckInput(context, text);
    }
    const char* vocabulary[] = {"select", "from",  "where", "order", "by",    "a",     "b.c",  "\"x\"\"y\"",
                                "[z]",    "'s'",   "'",     "\"",    "[",     "(",     ")",    ",",
                                ".",      "+",     "-",     "*",     "/",     "=",     "<>",   "<=",
                                "and",    "or",    "not",   "is",    "null",  "as",    "/*",   "*/",
                                "--",     "\n",    "\r",    "1",     "2.5",   "é",     "desc", "distinct"};
    const int words = static_cast<int>(sizeof(vocabulary) / sizeof(vocabulary[0]));
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        for (int n = pick(14); n > 0; --n) {
            text += vocabulary[pick(words)];
            if (pick(3)) text += ' ';
        }
        CheckInput(context, text);
    }
    const std::string valid = "select distinct a.b x, f(1, 'q') from dbo.[Order Details] od, \"t\" where not a = 1 "
                              "or b is not null and (c + 2) * 3 <> -d order by a desc, 2";
    for (int i = 0; i < 800; ++i) {
        std::string text = valid;
        for (int n = 1 + pick(3); n > 0; --n) {
            const size_t at = static_cast<size_t>(pick(static_cast<int>(text.size()) + 1));
            switch (pick(3)) {
                case 0: text.erase(at, static_cast<size_t>(pick(6))); break;
                case 1: text.insert(at, vocabulary[pick(words)]); break;
                default: text.insert(at, 1, static_cast<char>(pick(128))); break;
            }
        }
        CheckInput(context, text);
    }
}

}  // namespace
