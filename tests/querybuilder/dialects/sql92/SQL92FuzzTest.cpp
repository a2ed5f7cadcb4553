#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

// Random bytes and runs of the dialect's words, the END-EXEC fragments,
// interval qualifiers and unterminated forms among them, through every
// entry (the kit's fuzz): read and written back, or refused with a position.
TEST(SQL92Fuzz, AnyInputIsReadOrRejected) {
    TvtSQL92SyntaxProvider provider;
    FuzzDialect(provider, {"\"q\"\"x\"", "'", "\"", "{ts", "1.e5", "1e", "?1", ":p", ":1", ":", ".*", "~", "||", "|",
                           "!<", "!", "true", "false", "some", "any", "end-exec", "end-", "end-x", "end--x", "double",
                           "precision", "national", "char", "varying", "decimal", "timestamp", "with", "time",
                           "zone", "interval", "year", "month", "day", "hour", "minute", "second", "to", "extract",
                           "substring", "for", "upper", "current_timestamp", "current_time", "except",
                           "intersect", "cross", "full", ";;"});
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
        {std::string(1001, '(') + "SELECT 1" + std::string(1001, ')'), "", 0},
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
