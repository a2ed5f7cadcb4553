// Damaged and random module texts: reading parameter defaults from a
// function's or a procedure's header, a DDL trigger's body and prefix, the
// value of a default and the kind of a result-table constraint end without a
// crash and within the text, for every cut of real definitions and for
// texts made of random SQL pieces (unbalanced quotes, brackets, comments
// and parentheses).

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void ReadAll(const std::string& text) {
    TMSUDF f;
    f.SetDef(text);
    TMSProcedure p;
    p.SetDef(text);
    for (const char* name : {"@a", "@b", "@A", "@", "a"}) {
        const std::string fd = f.GetParamDefault(name);
        const std::string pd = p.GetParamDefault(name);
        EXPECT_LE(fd.size(), text.size());
        EXPECT_LE(pd.size(), text.size());
    }
    TMSDDLTrigger t;
    t.SetDefinition(text);
    EXPECT_LE(t.SQL().size(), text.size());
    EXPECT_LE(t.Prefix().size(), text.size());
    EXPECT_LE(TMSDefaultOrRule::ParseValue(text).size(), text.size());
    (void)TMSUDFConstraint::KindOf(text);
}

}  // namespace

TEST(CatalogTextFuzz, EveryCutOfRealDefinitions) {
    const char* texts[] = {
        ("CREATE FUNCTION dbo.f (@a decimal(10, 2) = 1.5, /* x, */ @b varchar(10) = 'a,''b') RETURNS int AS BEGIN "
         "RETURN 1 END"),
        "CREATE PROCEDURE [p]] x] @a int = [d], @b nvarchar(5) = N'x' OUTPUT -- c\r\nWITH RECOMPILE AS SELECT 1",
        "-- prefix\r\nCREATE TRIGGER t ON DATABASE WITH EXECUTE AS 'u' FOR DROP_TABLE AS\r\nPRINT \"AS\"",
        "CREATE DEFAULT d AS /* AS */ 'AS'",
    };
    for (const char* text : texts) {
        const std::string t = text;
        for (size_t cut = 0; cut <= t.size(); ++cut)
            ReadAll(t.substr(0, cut));
    }
}

TEST(CatalogTextFuzz, RandomPieces) {
    const char* pieces[] = {"CREATE ", "FUNCTION ", "PROCEDURE ", "TRIGGER ", " AS ", "AS", " EXECUTE ", "WITH ",
                            "@a", "@b", " = ", "=", ",", "(", ")", "'", "''", "\"", "[", "]", "]]", "/*", "*/",
                            "--", "\r\n", "\n", "\t", " ", "int", "1", "N'x'", "OUTPUT", "PRIMARY KEY", "UNIQUE",
                            "CHECK"};
    std::mt19937 random(36);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        ReadAll(text);
    }
}
