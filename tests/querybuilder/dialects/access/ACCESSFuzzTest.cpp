#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

// Random bytes and runs of Jet SQL's words through every entry (the kit's
// fuzz), at Jet 4 and Jet 3: read and written back, or refused with a
// position.
TEST(ACCESSFuzz, AnyInputIsReadOrRejected) {
    for (const TvtQBServerVersionMSAccess version : {svMSJET4, svMSJET3}) {
        SCOPED_TRACE(version == svMSJET4 ? "Jet 4" : "Jet 3");
        TvtMSAccessSyntaxProvider provider;
        provider.SetServerVersion(version);
        FuzzDialect(provider, {"Forms!f!c", "!", "[x]]y]", "\"q\"", "\"", "#1/2/2003#", "#", "##", "1.", "end-exec",
                               "end-", "&", "\\", "^", "mod", "yes", "no", "true", "date", "left", "right",
                               "distinctrow", "percent", "into", "cross", "full", "_a", "~", "$", "bnot", "first",
                               "last", "int", "value", "parameters", "transform", "pivot", "owneraccess"});
    }
}

// Unclosed forms and too many name parts end in a syntax error with a
// position.
TEST(ACCESSFuzz, UnterminatedForms) {
    TvtMSAccessSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    for (const std::string& text : {std::string("a + 'open"), std::string("a + \"open"), std::string("[open + 1"),
                                    std::string("#2001-01-01 + 1"), std::string("a /* open"),
                                    std::string("a\n + (b"), std::string("Forms!a!b!c!d!e")}) {
        SCOPED_TRACE(text);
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
