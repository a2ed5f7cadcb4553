#include <gtest/gtest.h>

#include <random>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// Identifiers are only read: they write no text of their own.
const std::vector<TvtParseEntry> kEntries = {TvtParseEntry::Expression,    TvtParseEntry::Condition,
                                             TvtParseEntry::Identifier,    TvtParseEntry::SelectStatement,
                                             TvtParseEntry::QualifiedName, TvtParseEntry::SelectItem,
                                             TvtParseEntry::FromSource};

TEST(MSSQLFuzz, AnyInputIsReadOrRejected) {
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.VerifyReplay = true;
    context.SetSyntaxProvider(&provider);
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    for (int i = 0; i < 800; ++i) {
        std::string text(static_cast<size_t>(pick(40)), '\0');
        for (char& c : text) c = static_cast<char>(pick(256));
        CheckReadOrRejected(context, text, kEntries, {TvtParseEntry::Identifier});
    }
    const char* vocabulary[] = {
        "a",     "t.c",   "[x]]y]", "\"q\"",  "N'n'",   "'s'",    "'",      "[",       "{d '2001-01-01'}", "{ts",
        "0x1f",  "1.e5",  "12end",  "@p",     "@@",     "rowcount", "?",    ":p",      "(",      ")",
        ",",     ".",     "+",      "-",      "~",      "*",      "/",      "%",       "&",      "|",
        "^",     "=",     "<>",     "!<",     "!",      "and",    "or",     "not",     "is",     "null",
        "true",  "like",  "escape", "between", "in",    "case",   "when",   "then",    "else",   "end",
        "cast",  "as",    "int",    "varchar", "convert", "dateadd", "day",  "count",   "distinct", "all",
        "over",  "partition", "by", "order",  "collate", "contains", "/*",  "*/",      "--",     "\r\n",
        "select", "select", "from", "from",   "where",  "group",  "having", "union",   "except", "with",
        "top",   "percent", "ties", "into",   "join",   "left",   "outer",  "cross",   "on",     "hash",
        "nolock", "index", "compute", "for",  "xml",    "auto",   "option", "fast",    "go",     ";",
        ".*",    "exists", "containstable", "openquery", "@@fn"};
    const int words = static_cast<int>(sizeof(vocabulary) / sizeof(vocabulary[0]));
    for (int i = 0; i < 4000; ++i) {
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

// Unclosed forms and deep nesting end in a syntax error with a position.
TEST(MSSQLFuzz, UnterminatedFormsAndDeepNesting) {
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const std::string deep = std::string(1000, '(') + "a" + std::string(1000, ')');
    for (const std::string& text : {std::string("a + 'open"), std::string("[open + 1"), std::string("\"open"),
                                    std::string("{ts '2001"), std::string("a /* open"), std::string("a\n + (b"),
                                    deep}) {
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
