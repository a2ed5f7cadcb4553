// Damage and fuzz cases of the Access dialect: random bytes and random runs
// of Jet SQL words through every entry are read (and written back to a text
// that reads the same) or refused with a syntax error at a position inside
// the text; unclosed forms end in an error at their start.

#include <gtest/gtest.h>

#include <random>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

const std::vector<TvtParseEntry> kEntries = {TvtParseEntry::Expression,    TvtParseEntry::Condition,
                                             TvtParseEntry::Identifier,    TvtParseEntry::SelectStatement,
                                             TvtParseEntry::QualifiedName, TvtParseEntry::SelectItem,
                                             TvtParseEntry::FromSource};

TEST(ACCESSFuzz, AnyInputIsReadOrRejected) {
    for (const TvtQBServerVersionMSAccess version : {svMSJET4, svMSJET3}) {
        TvtMSAccessSyntaxProvider provider;
        provider.SetServerVersion(version);
        TvtBaseSQLContext context;
        context.VerifyReplay = true;
        context.SetSyntaxProvider(&provider);
        std::mt19937 rng(20260116u + version);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int i = 0; i < 400; ++i) {
            std::string text(static_cast<size_t>(pick(40)), '\0');
            for (char& c : text) c = static_cast<char>(pick(256));
            CheckReadOrRejected(context, text, kEntries, {TvtParseEntry::Identifier});
        }
        const char* vocabulary[] = {
            "a",     "t.c",      "Forms!f!c", "[x]]y]",  "\"q\"",  "'s'",    "'",       "\"",      "[",
            "#1/2/2003#", "#",   "##",        "0x1f",    "1.e5",   "1.",     "end-exec", "end-",   "?",
            ":p",    "@[a b]",   "(",         ")",       ",",      ".",      "!",       ".*",      "+",
            "-",     "&",        "*",         "/",       "\\",     "^",      "mod",     "=",       "<>",
            "<=",    "and",      "or",        "not",     "is",     "null",   "yes",     "no",      "true",
            "like",  "escape",   "between",   "in",      "exists", "count",  "sum",     "date",    "left",
            "right", "distinct", "all",       "distinctrow", "top", "percent", "into",  "as",      "select",
            "select", "from",    "from",      "where",   "group",  "by",     "having",  "order",   "desc",
            "union", "join",     "inner",     "outer",   "cross",  "on",     "/*",      "*/",      "--",
            "\r\n",  ";",        "%",         "$",       "_a",     "~"};
        const int words = static_cast<int>(sizeof(vocabulary) / sizeof(vocabulary[0]));
        for (int i = 0; i < 3000; ++i) {
            // Every other text starts like a statement, so the statement rules
            // get past their first token.
            std::string text = i % 2 ? "select " : "";
            for (int n = pick(14); n > 0; --n) {
                text += vocabulary[pick(words)];
                if (pick(3)) text += ' ';
            }
            CheckReadOrRejected(context, text, kEntries, {TvtParseEntry::Identifier});
        }
    }
}

// Unclosed forms and deep nesting end in a syntax error with a position.
TEST(ACCESSFuzz, UnterminatedFormsAndDeepNesting) {
    TvtMSAccessSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const std::string deep = std::string(1000, '(') + "a" + std::string(1000, ')');
    for (const std::string& text : {std::string("a + 'open"), std::string("a + \"open"), std::string("[open + 1"),
                                    std::string("#2001-01-01 + 1"), std::string("a /* open"),
                                    std::string("a\n + (b"), std::string("Forms!a!b!c!d!e"), deep}) {
        SCOPED_TRACE(text.substr(0, 20));
        try {
            context.ParseExpression(text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_GE(e.Line, 1);
            EXPECT_GE(e.Column, 1);
        }
    }
}

}  // namespace
