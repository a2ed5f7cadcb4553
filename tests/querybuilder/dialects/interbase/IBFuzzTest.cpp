#include <gtest/gtest.h>

#include <string>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

// Random bytes and runs of the dialect's words (PLAN's, the SELECT options,
// the predicates, unterminated forms among them) through every entry: read
// and written back, or refused with a position.
TEST(IBFuzz, AnyInputIsReadOrRejected) {
    TvtIBSyntaxProvider provider;
    FuzzDialect(provider, {"first", "skip", "transaction", "plan", "join", "merge", "sort", "natural", "index",
                           "order", "for", "update", "of", "containing", "starting", "with", "singular", "!<",
                           "!>", "!=", "~", "rdb$db_key", "user", "cast", "double", "precision", "national",
                           "varying", "numeric", "'", "\"", "/*", "*/", "?1", ":p", ":1", ".*", "||", ";;"});
}

// The bad inputs end in a syntax error at the offending token; deep nesting
// and long chains end, read or refused, without a crash.
TEST(IBFuzz, BadInputIsAnErrorAtTheOffendingToken) {
    TvtIBSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const struct {
        std::string Text;
        std::string Token;
        int Column;  // 0: read or refused, either way without a crash
    } rows[] = {
        {"SELECT a FROM t WHERE b = 'open", "'open", 27},
        {"SELECT \"open FROM t", "\"open FROM t", 8},
        {"SELECT a FROM t /* open", "/* open", 17},
        {"SELECT a FROM t PLAN ( )", ")", 24},
        {"SELECT a FROM t FOR UPDATE OF a.b.c", ".", 34},
        {"SELECT a FROM t;;", ";", 17},
        {"SELECT a FROM t PLAN JOIN (t NATURAL,)", ")", 38},
        {"SELECT FIRST FROM t", "FROM", 14},
        {std::string(1001, '(') + "a = 1" + std::string(1001, ')'), "", 0},
        {"SELECT " + std::string(1000, '-') + "1 FROM t", "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text.substr(0, 40));
        try {
            context.ParseSelectStatement(r.Text);
            EXPECT_EQ(r.Column, 0) << "accepted";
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
