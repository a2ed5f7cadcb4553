#include <gtest/gtest.h>

#include <random>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

const std::vector<TvtParseEntry> kEntries = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                             TvtParseEntry::Condition,       TvtParseEntry::QualifiedName,
                                             TvtParseEntry::Identifier,      TvtParseEntry::FromSource};

TEST(Fuzz, ScannerAndParserTakeAnyInput) {
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.VerifyReplay = true;
    context.SetSyntaxProvider(&provider);
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    for (int i = 0; i < 1000; ++i) {
        std::string text(static_cast<size_t>(pick(48)), '\0');
        for (char& c : text) c = static_cast<char>(pick(256));
        CheckReadOrRejected(context, text, kEntries);
    }
    const char* vocabulary[] = {"select", "from",  "where", "order", "by",    "a",     "b.c",  "\"x\"\"y\"",
                                "[z]",    "'s'",   "'",     "\"",    "[",     "(",     ")",    ",",
                                ".",      "+",     "-",     "*",     "/",     "=",     "<>",   "<=",
                                "and",    "or",    "not",   "is",    "null",  "as",    "/*",   "*/",
                                "--",     "\n",    "\r",    "1",     "2.5",   "é",     "desc", "distinct"};
    const int words = static_cast<int>(sizeof(vocabulary) / sizeof(vocabulary[0]));
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        for (int n = pick(14); n > 0; --n) {
            text += vocabulary[pick(words)];
            if (pick(3)) text += ' ';
        }
        CheckReadOrRejected(context, text, kEntries);
    }
    const std::string valid = "select distinct a.b x, f(1, 'q') from dbo.[Order Details] od, \"t\" where not a = 1 "
                              "or b is not null and (c + 2) * 3 <> -d order by a desc, 2";
    for (int i = 0; i < 800; ++i) {
        std::string text = valid;
        for (int n = 1 + pick(3); n > 0; --n) {
            const size_t at = static_cast<size_t>(pick(static_cast<int>(text.size()) + 1));
            switch (pick(3)) {
                case 0: text.erase(at, static_cast<size_t>(pick(6))); break;
                case 1: text.insert(at, vocabulary[pick(words)]); break;
                default: text.insert(at, 1, static_cast<char>(pick(128))); break;
            }
        }
        CheckReadOrRejected(context, text, kEntries);
    }
}

}  // namespace
