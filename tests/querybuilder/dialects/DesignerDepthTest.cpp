// No text typed into the query designer ends the program. Every entry that
// takes a text (a criteria cell, a row's Expression, the filter builder, a
// link's condition, the Top box, a whole query, a query loaded into the main
// query, an object added by its expression) refuses a text deeper than the
// designer's walks take before any walk goes down it, and that bound is what
// the stack of the thread holds: on a thread made with a 1 MB stack, and on
// the main thread under `ulimit -s 1024`, the texts that ended the program
// are refused with the reason and the query stays as it was, while a text
// as deep as the bound lets through is loaded, edited and written within
// that stack. The fuzz types random texts of the dialects' predicate words,
// with chains of random depth, into the entries on a 1 MB stack.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/core/OnStack.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtFilterCriteria.h"
#include "querybuilder/designer/vtQBDialogLogic.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DesignerFixture.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"
#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"

namespace {

constexpr size_t kSmallStack = 1 << 20;
const char* const kMSSQL = "TvtMSSQLSyntaxProvider";

std::string Chain(const std::string& term, int terms, const std::string& op = " + ") {
    std::string e = term;
    e.reserve(static_cast<size_t>(terms) * (term.size() + op.size()));
    for (int i = 1; i < terms; ++i) e += op + term;
    return e;
}

// The designer over a dialect, with the tables typed as the query dialog
// passes them.
struct TDesigner : TDesignerOver {
    explicit TDesigner(const std::string& dialect)
        : TDesignerOver(dialect, {{"orders",
                                   {{"order_id", ftInteger, "int"},
                                    {"customer_id", ftInteger, "int"},
                                    {"status", ftString, "varchar"},
                                    {"total", ftBCD, "numeric"}}},
                                  {"customers", {{"customer_id", ftInteger, "int"}, {"name", ftString, "varchar"}}}}) {}
};

// The query the entries are tried on: a number, a text and an expression
// row, a join whose condition is a link, and a row that is itself a
// condition (EXISTS).
const char* const kQuery =
    "SELECT o.order_id, o.status, o.total * 2 AS dbl FROM orders o JOIN customers c ON c.customer_id = "
    "o.customer_id WHERE EXISTS (SELECT 1 FROM customers c2 WHERE c2.customer_id = o.customer_id)";

// The entries that take a text, each given the designer loaded with kQuery
// and the text; each is refused (an exception) or taken. Around: the text
// the entry takes around an expression (a criterion, a condition, a count).
struct TEntry {
    const char* Name;
    std::function<void(TDesigner&, const std::string&)> Take;
    std::string (*Around)(const std::string& expression);
    std::vector<std::string> Dialects{};  // empty: every dialect
};

std::string Criterion(const std::string& e) { return "> " + e; }
std::string Itself(const std::string& e) { return e; }

// The Top box of the dialect's Query Properties dialog (the model of its
// rules): SQL Server's and Access's TOP, Firebird's FIRST.
void TypeTop(TDesigner& d, const std::string& text) {
    TvtBaseSQLContext* c = &d.Qb.GetSQLContext();
    if (d.Dialect == kMSSQL) {
        TvtQueryPropsMSModel model(c, &d.Part());
        TvtQueryPropsMSValues values = model.Load();
        values.Top = true;
        values.TopText = text;
        model.Apply(values);
    } else if (d.Dialect == "TvtMSAccessSyntaxProvider") {
        TvtQueryPropsAcModel model(c, &d.Part());
        TvtQueryPropsAcValues values = model.Load();
        values.Top = true;
        values.TopText = text;
        model.Apply(values);
    } else {
        TvtQueryPropsIbModel model(c, &d.Part());
        TvtQueryPropsIbValues values = model.Load();
        values.First = true;
        values.FirstText = text;
        model.Apply(values);
    }
    d.Part().SetModified();
}

void TypeLinkCondition(TDesigner& d, const std::string& text) {
    TvtLink& link = *d.Part().GetDatasourceGroup()->GetLink(0);
    std::unique_ptr<TastNode> condition = vtqbdialogs::ReadLinkCondition(&d.Qb.GetSQLContext(), text);
    link.PrepareNode(*condition, true);
    link.SetJoinExpression(std::move(condition));
}

void TypeFilter(TDesigner& d, const std::string& text) {
    TFilterCriteria criteria;
    ParseFilterIntoCriteria(d.Qb.GetSQLContext(), "orders", text, criteria);
    // The filter written back from the criteria, as the dialog does.
    (void)criteria.FilterText();
}

const std::vector<TEntry>& Entries() {
    static const std::vector<TEntry> entries = {
        {"a criteria cell of a number row", [](TDesigner& d, const std::string& t) { d.Row(0).SetCriterionText(0, t); },
         Criterion},
        {"a criteria cell of a text row", [](TDesigner& d, const std::string& t) { d.Row(1).SetCriterionText(0, t); },
         Criterion},
        {"a criteria cell of an expression row",
         [](TDesigner& d, const std::string& t) { d.Row(2).SetCriterionText(0, t); }, Criterion},
        {"a criteria cell of a condition's row",
         [](TDesigner& d, const std::string& t) { d.Row(3).SetCriterionText(0, t); }, Criterion},
        {"a row's Expression", [](TDesigner& d, const std::string& t) { d.Row(2).SetExpressionText(t); }, Itself},
        {"the filter builder", TypeFilter, [](const std::string& e) { return "total > " + e; }},
        {"a link's condition", TypeLinkCondition, [](const std::string& e) { return "c.customer_id = " + e; }},
        {"the Top box", TypeTop, Itself,
         {kMSSQL, "TvtMSAccessSyntaxProvider", "TvtFirebirdSyntaxProvider", "TvtIBSyntaxProvider"}},
    };
    return entries;
}

bool EntryOf(const TEntry& e, const std::string& dialect) {
    return e.Dialects.empty() || std::find(e.Dialects.begin(), e.Dialects.end(), dialect) != e.Dialects.end();
}

bool TooDeep(const std::string& refusal) { return refusal.find("too long a chain of operators") != std::string::npos; }

// The bound is what the thread's stack holds, the designer's 10,000 levels
// at most: a thread with 1 MB holds fewer than one with 2 MB, which holds
// fewer than the bound, and one with 64 MB holds the bound.
TEST(DesignerDepth, TheBoundIsWhatTheThreadsStackHolds) {
    std::vector<size_t> bounds;
    for (const size_t stack : {kSmallStack, 2 * kSmallStack, 64 * kSmallStack})
        RunOnStack(stack, [&] { bounds.push_back(DesignerTreeDepthBound()); });
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_GT(bounds[0], 100u) << "a 1 MB stack holds the depth of any query written by hand";
    EXPECT_LT(bounds[0], bounds[1]);
    EXPECT_LT(bounds[1], kMaxDesignerTreeDepth);
    EXPECT_EQ(bounds[2], kMaxDesignerTreeDepth);
}

// The texts that ended the program on a 1 MB stack (and past 10,000 levels
// on any): at each entry they are refused with the reason, and the query
// stays as it was. An item of a text that begins with an operator is
// refused before it is read as a value.
TEST(DesignerDepth, TheTextsThatEndedTheProgramAreRefusedOnASmallStack) {
    const std::vector<std::string> cells = {
        "In (" + Chain("1", 30000) + ", x y)", "In (" + Chain("a", 35000) + ", O'Brien-2)",
        "In (" + Chain("a", 5000) + ", O'Brien-2)", "> " + Chain("1", 4000)};
    // The Top box's 60,000 and 30,000 terms, and every other entry's 4,000.
    const std::vector<std::string> chains = {Chain("1", 60000), Chain("1", 30000), Chain("o.total", 4000)};
    RunOnStack(kSmallStack, [&] {
        for (const char* dialect : {kMSSQL, "TvtPGSQLSyntaxProvider", "TvtMYSQLSyntaxProvider"}) {
            SCOPED_TRACE(dialect);
            TDesigner d(dialect);
            d.Qb.SetSQL(kQuery);
            ASSERT_FALSE(d.Qb.IsAsleep());
            const std::string loaded = d.Qb.GetSQL();
            for (const TEntry& entry : Entries()) {
                if (!EntryOf(entry, dialect)) continue;
                std::vector<std::string> texts;
                for (const std::string& chain : chains) texts.push_back(entry.Around(chain));
                if (entry.Around == Criterion) texts.insert(texts.end(), cells.begin(), cells.end());
                for (const std::string& text : texts) {
                    SCOPED_TRACE(std::string(entry.Name) + ": " + text.substr(0, 20));
                    const std::string refusal = RefusalOf([&] { entry.Take(d, text); });
                    EXPECT_TRUE(TooDeep(refusal)) << refusal.substr(0, 300);
                    EXPECT_TRUE(d.Qb.GetSQL() == loaded) << "the query changed";
                }
            }
            // A whole query, a query loaded into the main query and an object
            // by its expression.
            const std::string deep = "SELECT order_id, " + Chain("total", 4000) + " FROM orders";
            for (const auto& take : std::vector<std::function<void()>>{
                     [&] { d.Qb.GetQuery().LoadFromSQL(deep); },
                     [&] { d.Part().AddObjectByExpression("(" + deep + ") q", "", 0, 0); }}) {
                const std::string refusal = RefusalOf(take);
                EXPECT_TRUE(TooDeep(refusal)) << refusal.substr(0, 300);
                EXPECT_TRUE(d.Qb.GetSQL() == loaded) << "the query changed";
            }
            EXPECT_TRUE(TooDeep(RefusalOf([&] { d.Qb.SetSQL(deep); })));
            EXPECT_TRUE(d.Qb.IsAsleep()) << "the text refused is kept as typed";
        }
    });
}

// A text as deep as the bound lets through, at each entry, is taken or
// refused for what it says (never for its depth), and the query it makes is
// written, its part copied and the text loaded again, all within the 1 MB
// stack.
TEST(DesignerDepth, ATextTheBoundLetsThroughIsWalkedOnASmallStack) {
    RunOnStack(kSmallStack, [&] {
        // A few levels under the bound: the entry's own brackets and the
        // comparison the cell makes.
        const int terms = static_cast<int>(DesignerTreeDepthBound()) - 8;
        ASSERT_GT(terms, 50);
        for (const char* dialect : {kMSSQL, "TvtPGSQLSyntaxProvider", "TvtFirebirdSyntaxProvider"}) {
            SCOPED_TRACE(dialect);
            for (const TEntry& entry : Entries()) {
                if (!EntryOf(entry, dialect)) continue;
                SCOPED_TRACE(entry.Name);
                TDesigner d(dialect);
                d.Qb.SetSQL(kQuery);
                const std::string refusal = RefusalOf([&] { entry.Take(d, entry.Around(Chain("1", terms))); });
                EXPECT_FALSE(TooDeep(refusal)) << refusal;
                const std::string written = d.Qb.GetSQL();
                d.Part().CopyToNewUnionSubQuery();
                (void)d.Qb.GetSQL();
                TDesigner again(dialect);
                again.Qb.SetSQL(written);
            }
        }
    });
}

// A text nested past the parser's own bound (brackets, sub-queries) is
// refused at every entry as too deep, not at the token where the parser
// stopped ("Unexpected token") nor with the hint to quote it as a value; the
// query stays as it was.
TEST(DesignerDepth, ATextPastTheParsersNestingIsRefusedAsTooDeep) {
    const auto brackets = [](const std::string& inner, int levels) {
        return std::string(static_cast<size_t>(levels), '(') + inner + std::string(static_cast<size_t>(levels), ')');
    };
    std::string queries = "1";
    for (int i = 0; i < 1100; ++i) queries = "(SELECT " + queries + ")";
    for (const char* dialect : {kMSSQL, "TvtPGSQLSyntaxProvider", "TvtMYSQLSyntaxProvider", "TvtFirebirdSyntaxProvider"}) {
        SCOPED_TRACE(dialect);
        TDesigner d(dialect);
        d.Qb.SetSQL(kQuery);
        ASSERT_FALSE(d.Qb.IsAsleep());
        const std::string loaded = d.Qb.GetSQL();
        for (const TEntry& entry : Entries()) {
            if (!EntryOf(entry, dialect)) continue;
            for (const std::string& deep : {brackets("1", 1100), brackets("o.total", 1500), queries}) {
                SCOPED_TRACE(std::string(entry.Name) + ": " + deep.substr(0, 12));
                const std::string refusal = RefusalOf([&] { entry.Take(d, entry.Around(deep)); });
                EXPECT_NE(refusal.find("nested too deeply to be read"), std::string::npos) << refusal.substr(0, 300);
                EXPECT_EQ(refusal.find("Unexpected token"), std::string::npos) << refusal.substr(0, 300);
                EXPECT_EQ(refusal.find("apostrophes"), std::string::npos) << refusal.substr(0, 300);
                EXPECT_TRUE(d.Qb.GetSQL() == loaded) << "the query changed";
            }
        }
    }
}

// The main thread's stack is what `ulimit -s` gave it: under 1 MB, a query
// of 4,000 terms (which ended the program on load and in a criteria cell)
// is refused, while one of 200 is loaded and takes a criterion. Run in a
// process of its own, whose stack limit is lowered before it loads
// anything; answers its exit code.
int LoadUnderASmallStackLimit() {
    const rlimit limit{kSmallStack, kSmallStack};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) return 2;
    TDesigner d(kMSSQL);
    const bool loadRefused =
        TooDeep(RefusalOf([&] { d.Qb.SetSQL("SELECT order_id, " + Chain("total", 4000) + " FROM orders"); }));
    d.Qb.SetSQL("SELECT order_id, " + Chain("total", 200) + " FROM orders");
    const bool shallowLoaded = !d.Qb.IsAsleep();
    const bool cellRefused = TooDeep(RefusalOf([&] { d.Row(1).SetCriterionText(0, "> " + Chain("1", 4000)); }));
    const bool cellTaken = RefusalOf([&] { d.Row(1).SetCriterionText(0, "> " + Chain("1", 100)); }).empty();
    (void)d.Qb.GetSQL();
    return loadRefused && shallowLoaded && cellRefused && cellTaken ? 0 : 1;
}

TEST(DesignerDepthDeathTest, TheMainThreadUnderASmallStackLimitRefusesDeepTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LoadUnderASmallStackLimit()), testing::ExitedWithCode(0), "");
}

// ---- the fuzz

// The words that begin or join a predicate in the dialects, with the
// dialect's own comparison operators.
std::vector<std::string> PredicateWords(const TvtBaseSyntaxProvider& provider) {
    std::vector<std::string> words = {"=",      "<>",       "Like",    "Not Like", "In",       "Not In",
                                      "Between", "Not",     "Is Null", "Is Not",   "Exists",   "Ilike",
                                      "Similar To", "Starting With", "Containing", "Regexp", "Rlike", "Sounds Like",
                                      "Is Distinct From", "Escape", "Any", "All", "Some", "And", "Or", "Null"};
    provider.GetComparisonOperators(words);
    return words;
}

template <class T>
const T& Pick(std::mt19937_64& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
}

// A chain of terms of every shape (numbers, names, texts in apostrophes,
// O'Brien-2, blanks inside, calls, sub-queries) joined by one binary
// operator, in brackets or not, its length drawn from 1 to 30,000 with
// short ones most often.
std::string RandomChain(std::mt19937_64& rng) {
    static const std::vector<std::string> terms = {"1",     "2.5",    "total", "o.total", "a",    "'x'",
                                                   "O'Brien-2", "x y", "N'ü'",  "-3",      "(1)",  "f(1)",
                                                   "Null",  "True",   "2024-01-01", "status", "(Select 1)"};
    static const std::vector<std::string> numbers = {"1", "2.5", "o.total", "(1)", "-3"};
    static const std::vector<std::string> operators = {" + ", " - ", " * ", " || ", " And ", " Or ", " = ", "+"};
    const int length = static_cast<int>(std::exp(std::uniform_real_distribution<double>(0, std::log(30000.0))(rng)));
    // Most chains are arithmetic of numbers, which reads; the others mix.
    const bool arithmetic = std::uniform_int_distribution<int>(0, 2)(rng) > 0;
    const std::string op = arithmetic ? Pick(rng, std::vector<std::string>{" + ", " - ", " * "}) : Pick(rng, operators);
    const int brackets = std::uniform_int_distribution<int>(0, 3)(rng);
    std::string chain(static_cast<size_t>(brackets), '(');
    for (int t = 0; t < length; ++t) chain += (t ? op : std::string()) + Pick(rng, arithmetic ? numbers : terms);
    return chain + std::string(static_cast<size_t>(brackets), ')');
}

// A random criteria text of the dialect's predicate words: an operator and
// a chain, a list or a range of chains, a chain alone, or words and chains
// in any order.
std::string RandomText(std::mt19937_64& rng, const std::vector<std::string>& words) {
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0: return Pick(rng, words) + " " + RandomChain(rng);
        case 1: return Pick(rng, words) + " (" + RandomChain(rng) + ", " + RandomChain(rng) + ")";
        case 2: return Pick(rng, words) + " " + RandomChain(rng) + " And " + RandomChain(rng);
        case 3: return RandomChain(rng);
        default: {
            std::string text;
            for (int i = std::uniform_int_distribution<int>(1, 4)(rng); i > 0; --i)
                text += Pick(rng, words) + " " + (i % 2 ? RandomChain(rng) : std::string()) + " ";
            return text;
        }
    }
}

// Random texts into every entry, in every dialect, on a 1 MB stack: each is
// taken or refused with a reason, the query stays as it was when refused,
// and the query it makes is written; never a crash. TW_DEPTH_FUZZ_SEED
// reproduces a run.
TEST(DesignerDepthFuzz, RandomPredicateTextsIntoEveryEntryOnASmallStack) {
    const int rounds = FuzzTexts(8);
    const char* seeded = std::getenv("TW_DEPTH_FUZZ_SEED");
    const uint64_t seed = seeded && *seeded ? std::strtoull(seeded, nullptr, 10) : 20240603;
    int taken = 0, tooDeep = 0, refused = 0;
    RunOnStack(kSmallStack, [&] {
        for (const char* dialect : kDialectClasses) {
            SCOPED_TRACE(std::string(dialect) + ", TW_DEPTH_FUZZ_SEED=" + std::to_string(seed));
            std::mt19937_64 rng(seed ^ std::hash<std::string>()(dialect));
            TDesigner d(dialect);
            const std::vector<std::string> words = PredicateWords(*d.Provider);
            d.Qb.SetSQL(kQuery);
            if (d.Qb.IsAsleep()) continue;  // a dialect that reads no JOIN ... ON
            for (int n = 0; n < rounds; ++n)
                for (const TEntry& entry : Entries()) {
                    if (!EntryOf(entry, dialect)) continue;
                    // A criteria text into a cell; into the other entries their
                    // own shape of text, or any.
                    const bool own = entry.Around != Criterion && std::uniform_int_distribution<int>(0, 1)(rng);
                    const std::string text = own ? entry.Around(RandomChain(rng)) : RandomText(rng, words);
                    SCOPED_TRACE(std::string(entry.Name) + ": " + text.substr(0, 80));
                    const std::string before = d.Qb.GetSQL();
                    const std::string refusal = RefusalOf([&] { entry.Take(d, text); });
                    const std::string after = d.Qb.GetSQL();
                    if (!refusal.empty()) {
                        ++(TooDeep(refusal) ? tooDeep : refused);
                        EXPECT_TRUE(after == before) << "refused (" << refusal.substr(0, 200) << ") but changed";
                        continue;
                    }
                    ++taken;
                    if (after == before) continue;
                    // What was written loads again, or is refused with a reason.
                    TDesigner again(dialect);
                    RefusalOf([&] { again.Qb.SetSQL(after); });
                    d.Qb.SetSQL(before);  // the next text goes into the query as loaded
                }
        }
    });
    std::cout << "[ depth fuzz ] " << taken + tooDeep + refused << " texts: " << taken << " taken, " << tooDeep
              << " refused as too deep, " << refused << " refused otherwise" << std::endl;
}

}  // namespace
