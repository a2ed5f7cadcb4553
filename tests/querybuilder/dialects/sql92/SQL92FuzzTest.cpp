#include <gtest/gtest.h>

#include <random>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

const std::vector<TvtParseEntry> kEntries = {TvtParseEntry::Expression,    TvtParseEntry::Condition,
                                             TvtParseEntry::Identifier,    TvtParseEntry::SelectStatement,
                                             TvtParseEntry::QualifiedName, TvtParseEntry::SelectItem,
                                             TvtParseEntry::FromSource};

// Random bytes and random runs of the dialect's words, the END-EXEC
// fragments, interval qualifiers and unterminated forms among them: each
// text is read through every entry (and written back to a text that reads
// the same) or refused with a syntax error at a position.
TEST(SQL92Fuzz, AnyInputIsReadOrRejected) {
    TvtSQL92SyntaxProvider provider;
    TvtBaseSQLContext context;
    context.VerifyReplay = true;
    context.SetSyntaxProvider(&provider);
    std::mt19937 rng(20261221);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 800; ++i) {
        std::string text(static_cast<size_t>(pick(40)), '\0');
        for (char& c : text) c = static_cast<char>(pick(256));
        CheckReadOrRejected(context, text, kEntries, {TvtParseEntry::Identifier});
    }
    const char* vocabulary[] = {
        "a",        "t.c",       "\"q\"\"x\"", "'s'",      "'",         "\"",        "{d '2001-01-01'}", "{ts",
        "0x1f",     "1.e5",      "1e",         "?",        "?1",        ":p",        ":1",        ":",
        "(",        ")",         ",",          ".",        ".*",        "+",         "-",         "~",
        "*",        "/",         "%",          "||",       "|",         "=",         "<>",        "!<",
        "!",        "and",       "or",         "not",      "is",        "null",      "true",      "false",
        "like",     "escape",    "between",    "in",       "exists",    "all",       "some",      "any",
        "case",     "when",      "then",       "else",     "end",       "end-exec",  "end-",      "end-x",
        "end--x",   "cast",      "as",         "int",      "double",    "precision", "national",  "char",
        "varying",  "decimal",   "timestamp",  "with",     "time",      "zone",      "interval",  "year",
        "month",    "day",       "hour",       "minute",   "second",    "to",        "extract",   "substring",
        "for",      "from",      "count",      "distinct", "upper",     "current_timestamp", "current_time",
        "select",   "select",    "from",       "where",    "group",     "by",        "having",    "order",
        "desc",     "union",     "except",     "intersect", "join",     "left",      "outer",     "cross",
        "inner",    "on",        "/*",         "*/",       "--",        "\r\n",      ";",         ";;"};
    const int words = static_cast<int>(sizeof(vocabulary) / sizeof(vocabulary[0]));
    for (int i = 0; i < 4000; ++i) {
        std::string text = i % 2 ? "select " : "";
        for (int n = pick(14); n > 0; --n) {
            text += vocabulary[pick(words)];
            if (pick(3)) text += ' ';
        }
        CheckReadOrRejected(context, text, kEntries, {TvtParseEntry::Identifier});
    }
}

// The bad inputs of the dialect end in a syntax error at the offending token.
TEST(SQL92Fuzz, BadInputIsAnErrorAtTheOffendingToken) {
    TvtSQL92SyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const struct {
        std::string Text;
        std::string Token;
        int Column;
    } rows[] = {
        {"SELECT a FROM t end-x", "end-", 17},
        {"SELECT a FROM t end--x", "end-", 17},
        {"SELECT a FROM t WHERE b = 'open", "'open", 27},
        {"SELECT a FROM t /* open", "/* open", 17},
        {"SELECT CAST(a AS INTERVAL SECOND TO MINUTE) FROM t", "TO", 34},
        {"SELECT CAST(a AS INTERVAL MONTH TO DAY) FROM t", "TO", 33},
        {"SELECT a FROM t;;", ";", 17},
        {std::string(1000, '(') + "SELECT 1" + std::string(1000, ')'), "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text.substr(0, 40));
        try {
            context.ParseSelectStatement(r.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_GE(e.Line, 1);
            EXPECT_GE(e.Column, 1);
            if (r.Column) {
                EXPECT_EQ(e.TokenText, r.Token);
                EXPECT_EQ(e.Column, r.Column);
            }
        }
    }
}

}  // namespace
