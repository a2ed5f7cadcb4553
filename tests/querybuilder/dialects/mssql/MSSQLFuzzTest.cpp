#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// Random bytes and runs of T-SQL's words through every entry (the kit's
// fuzz): read and written back, or refused with a position.
TEST(MSSQLFuzz, AnyInputIsReadOrRejected) {
    TvtMSSQLSyntaxProvider provider;
    FuzzDialect(provider, {"[x]]y]", "{ts", "1.e5", "12end", "@@", "rowcount", "~", "&", "|", "^", "!<", "!",
                           "true", "int", "varchar", "convert", "dateadd", "day", "over", "partition", "collate",
                           "contains", "except", "with", "percent", "ties", "into", "cross", "hash", "nolock",
                           "index", "compute", "for", "xml", "auto", "option", "fast", "go", ".*", "containstable",
                           "openquery", "@@fn", "select", "from"});
}

// Unclosed forms end in a syntax error with a position.
TEST(MSSQLFuzz, UnterminatedForms) {
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    for (const std::string& text : {std::string("a + 'open"), std::string("[open + 1"), std::string("\"open"),
                                    std::string("{ts '2001"), std::string("a /* open"), std::string("a\n + (b")}) {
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
