#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

// Random bytes and runs of the dialect's words, the three quotes and their
// unterminated forms, '||', parameters, calls with conditions and nested
// brackets among them, through every entry (the kit's fuzz): read and
// written back, or refused with a position.
TEST(UniversalFuzz, AnyInputIsReadOrRejected) {
    TvtUniversalSyntaxProvider provider;
    FuzzDialect(provider, {"[a]]b]", "`a``b`", "\"a\"\"b\"", "[", "`", "\"", "'", "{ts", "1e", "0x", "?1", ":p", "@p",
                           "@", "@@", "||", "|", "&", "$", "#t", "~", ".*", "!<", "true", "false", "= true", "some",
                           "any", "f(", "f((", "((", "))", "a = 1", "not", "exists", "left", "right", "year",
                           "microsecond", "substring", "for", "cast", "interval", "to", "second", "except",
                           "intersect", "cross", "full", "/*", "*/", "--", ";;"});
}

// The bad inputs of the dialect end in a syntax error at the offending
// token, whatever the server the provider stands for.
TEST(UniversalFuzz, BadInputIsAnErrorAtTheOffendingToken) {
    for (TvtUniversalSyntaxServerType server : {ustMSSQL, ustMySQL, ustUnknown}) {
        SCOPED_TRACE(server);
        TvtUniversalSyntaxProvider provider;
        TvtBaseSQLContext context;
        provider.AutoDetectServer = false;
        provider.SetPreferredServer(server);
        provider.ChooseCurrentDescriptor(context);
        context.SetSyntaxProvider(&provider);
        const struct {
            std::string Text;
            std::string Token;
            int Column;
        } rows[] = {
            {"SELECT a FROM t WHERE b = 'open", "'open", 27},
            {"SELECT [open FROM t", "[open FROM t", 8},
            {"SELECT \"open FROM t", "\"open FROM t", 8},
            {"SELECT `open FROM t", "`open FROM t", 8},
            {"SELECT a FROM t /* open", "/* open", 17},
            {"SELECT a | b FROM t", "|", 10},
            {"SELECT @@x FROM t", "@", 9},
            {"SELECT f(b, a = 1) FROM t", "=", 15},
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
}

}  // namespace
