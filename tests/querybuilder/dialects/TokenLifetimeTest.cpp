// A token's text is a view into its scanner. What outlives the scanner or
// its next text keeps a text of its own: the token a text is rejected at and
// the texts of a tree. (The sanitizer build reads a view left dangling as a
// use after free; the other builds compare the texts.)

#include <gtest/gtest.h>

#include <string>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

// A select list so long that the context lets its scanner go with the
// parse instead of keeping it for the next one: the error is read after the
// scanner is gone.
std::string LongSelect(const std::string& last) {
    std::string s = "select ";
    for (int i = 0; i < 33000; ++i) s += "1, ";
    return s + last;
}

struct Rejected {
    const char* Name;
    TvtParseEntry Entry;
    std::string Text;
    std::string Token;
};

std::string RejectedAt(TvtBaseSQLContext& context, const Rejected& c) {
    try {
        if (c.Entry == TvtParseEntry::Expression)
            context.ParseExpression(c.Text);
        else
            context.ParseSelectStatement(c.Text);
    } catch (const EvtSQLError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + e.TokenText + "\" at line 1"), std::string::npos) << e.what();
        return e.TokenText;
    }
    ADD_FAILURE() << "read";
    return std::string();
}

void CheckRejected(TvtBaseSQLContext& context, const std::vector<Rejected>& cases) {
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RejectedAt(context, c), c.Token);
        // The same context reads on: the scanner it keeps, or a new one.
        EXPECT_TRUE(context.ParseSelectStatement("select a from t"));
    }
}

TEST(TokenLifetime, TheRejectedTokenKeepsItsText) {
    ForEachDialect([](TvtBaseSyntaxProvider&, TvtBaseSQLContext& context) {
        CheckRejected(context, {
                                   {"long select list", TvtParseEntry::SelectStatement, LongSelect(") from t"), ")"},
                                   {"expression", TvtParseEntry::Expression, "1 + )", ")"},
                                   {"comment never closed", TvtParseEntry::SelectStatement,
                                    LongSelect("1 /* from t"), "/* from t"},
                                   {"short text", TvtParseEntry::SelectStatement, "select a from t where a =", "EOF"},
                               });
    });
}

// Token texts the dialect's scanner makes or cuts itself.
TEST(TokenLifetime, DialectTokenTextsKeepTheirText) {
    TvtPGSQLSyntaxProvider postgres;
    TvtBaseSQLContext pg;
    pg.SetSyntaxProvider(&postgres);
    CheckRejected(pg, {
                          {"string of two parts", TvtParseEntry::SelectStatement, LongSelect("1 'a'\n  'b'"),
                           "'a'\n'b'"},
                          {"string never closed", TvtParseEntry::SelectStatement, LongSelect("1 'a'\n  'b"),
                           "'a'\n'b"},
                          {"dollar string", TvtParseEntry::SelectStatement, LongSelect("1 $q$a$q$"), "$q$a$q$"},
                          {"operator", TvtParseEntry::SelectStatement, LongSelect("1 from t ~~ x"), "~~"},
                      });
    TvtMYSQLSyntaxProvider mysqlProvider;
    TvtBaseSQLContext mysql;
    mysql.SetSyntaxProvider(&mysqlProvider);
    CheckRejected(mysql, {
                             {"server comment never closed", TvtParseEntry::SelectStatement,
                              LongSelect("1 /*!50001 from t"), "/*!50001 from t"},
                         });
}

// A tree's texts are its own: written again after the scanner that read
// them scanned other texts, they are the same.
TEST(TokenLifetime, TreeTextsOutliveTheScan) {
    ForEachDialect([](TvtBaseSyntaxProvider&, TvtBaseSQLContext& context) {
        std::unique_ptr<TastNode> tree = context.ParseSelectStatement("select a.b, 'x''y', 12.5 from t a where a.c = 7");
        const std::string written = BuildNodeSQL(*tree, context.SQLBuilderDefault());
        EXPECT_NE(written.find("'x''y'"), std::string::npos) << written;
        context.ParseSelectStatement("select other_column, 'another string' from other_table");
        EXPECT_EQ(BuildNodeSQL(*tree, context.SQLBuilderDefault()), written);
    });
}

// The byte offset of a token, asked of its scanner, also for texts the
// scanner made (PostgreSQL joins the parts of a string).
TEST(TokenLifetime, BytePositions) {
    TvtPGSQLSyntaxProvider postgres;
    std::unique_ptr<TvtBaseScanner> s = postgres.CreateScanner();
    const std::string text = "select 'a'\n 'b', \xC3\xA9, x";
    s->ScanText(text);
    const struct {
        const char* Text;
        size_t BytePos;
    } cases[] = {{"select", 0}, {"'a'\n'b'", 7}, {",", 15}, {"\xC3\xA9", 17}, {",", 19}, {"x", 21}, {"EOF", 22}};
    ASSERT_EQ(s->GetTokenCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < s->GetTokenCount(); ++i) {
        EXPECT_EQ(s->GetToken(i).Text, cases[i].Text) << i;
        EXPECT_EQ(s->GetBytePos(s->GetToken(i)), cases[i].BytePos) << i;
    }
}

}  // namespace
