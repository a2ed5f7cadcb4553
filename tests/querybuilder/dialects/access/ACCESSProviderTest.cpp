// The Access provider's answers, its Jet versions, the server check over
// recorded conversations and its place in the program's list of dialects.

#include <gtest/gtest.h>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/access/vtACCESSNodes.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// The names come out in list order and in the list's own spelling, so comparing the result with a
// vector checks the content, order, case and number of entries at once.
std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

// Counts the provider's change notifications in `counter`.
void CountNotifications(TvtMSAccessSyntaxProvider& p, int& counter) {
    // The handler is a lambda without captures plus a plain pointer to the counter, so the counter
    // must live as long as the provider can notify. Nothing resets the counter: each test starts
    // it at 0 and then compares running totals.
    p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &counter});
}

TEST(ACCESSProvider, Answers) {
    TvtMSAccessSyntaxProvider p;
    // These first checks pin the values of a newly made provider, so they have to stand before any
    // setter is called on it.
    EXPECT_EQ(p.GetServerVersion(), svMSJET4);
    EXPECT_FALSE(p.LoadQueriesWithParameters);
    EXPECT_TRUE(p.LoadLinkedTables);
    EXPECT_FALSE(p.GetDenyIntoClause());
    EXPECT_EQ(p.GetDescription(), "MS Access");
    EXPECT_EQ(p.GetOpeningQuote(), "[");
    EXPECT_EQ(p.GetClosingQuote(), "]");
    // Jet never tells names apart by case, whatever the setting says.
    p.SetIdentCaseSens(icsSensitiveUpperCase);
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);

    // One list serves the three aggregate calls below without being emptied in between, so each
    // check also shows what a call does with the entries it finds.
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    TSQLQualifiedNamesList list(&context);
    p.GetCountLikeAggregates(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Count"}));
    // The list still holds Count from the call before. The expected result has it once and in
    // first place, so a call that simply appended all five names would fail with a second Count.
    p.GetExtraAggregates(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Count", "Avg", "Max", "Min", "Sum"}));
    // Five names are in the list before this call and none after it. The provider therefore has to
    // empty the list, not merely add nothing to it.
    p.GetAggregateFunctions(list);
    EXPECT_EQ(list.GetCount(), 0);
    std::vector<std::string> ops;
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<>", ">", ">=", "<", "<="}));

    // Every answer is taken while the table is built, from the provider in its default Jet 4
    // state. SupportsDerivedTables would answer false after a change to svMSJET3.
    const struct {
        const char* Name;
        bool Answer, Want;
    } capabilities[] = {
        {"NestedJoinGroups", p.NestedJoinGroups(), true},
        {"SupportsCrossJoin", p.SupportsCrossJoin(), false},
        {"AllowsPredicateColumns", p.AllowsPredicateColumns(), true},
        {"SupportsDerivedTables", p.SupportsDerivedTables(), true},
        {"SupportsDerivedTablesInSubQueries", p.SupportsDerivedTablesInSubQueries(), true},
        {"SupportsDatabases", p.SupportsDatabases(), false},
        {"SupportsSchemas", p.SupportsSchemas(), false},
        {"RequiresAsInExpressionAlias", p.RequiresAsInExpressionAlias(), true},
    };
    // EXPECT lets the loop go on after a wrong answer, and the streamed name tells which
    // capability it was, since the values alone would read just true and false.
    for (const auto& c : capabilities) EXPECT_EQ(c.Answer, c.Want) << c.Name;
    EXPECT_EQ(p.GetUpperFunctionName(), "UCase");
    // An empty field list becomes "*", and a given one is passed on as it is. The condition 0<>0
    // holds for no row, so the query yields the columns without data. The object name is not
    // quoted here: the second call passes its brackets itself.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "Orders"), "select top 1 * from Orders a where 0<>0");
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "[Order Details]"), "select top 1 a, b from [Order Details] a where 0<>0");

    // Without databases and schemas the base operations refuse.
    try {
        // The call has to throw. If it returns, ADD_FAILURE marks the test as failed but lets it
        // run on to the schema check.
        p.GetDefaultDatabaseName(context);
        ADD_FAILURE() << "answered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The server doesn't support queries with objects from different databases.");
    }
    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&context);
    try {
        // The collection is passed by reference, so a real one is made first although the call is
        // expected to refuse before giving any names.
        p.GetDefaultSchemaNames(context, *schemas);
        ADD_FAILURE() << "answered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The server doesn't support schemas.");
    }
}

// Access's five aggregates stand in the extra list; every caller merges it.
TEST(ACCESSProvider, TheFiveAggregatesActAsAggregates) {
    TvtMSAccessSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // The calls are typed in mixed case on purpose, while the second value is the spelling in the
    // provider's list. "AVG(x)" must give the name "Avg", so the lookup ignores case and the
    // listed spelling replaces the typed one.
    const std::pair<const char*, const char*> calls[] = {
        {"count(x)", "Count"}, {"AVG(x)", "Avg"}, {"MAX(x)", "Max"}, {"min(x)", "Min"}, {"sum(x)", "Sum"}};
    for (const auto& [call, listed] : calls) {
        auto tree = context.ParseExpression(call);
        auto* agg = dynamic_cast<TSQLExpressionAggregate*>(tree.get());
        // A call read as an ordinary function makes the cast give null, and the ASSERT then leaves
        // the test before the pointer is used.
        ASSERT_TRUE(agg) << call;
        EXPECT_EQ(agg->Name->GetText(), listed);
    }
    // StDev is not among the five listed names, so the same syntax gives a plain function node.
    EXPECT_TRUE(dynamic_cast<TSQLExpressionFunction*>(context.ParseExpression("StDev(x)").get()));
}

// A name holding '_' is written in brackets; any other plain name is not.
TEST(ACCESSProvider, NamesWithUnderscoresAreBracketed) {
    TvtMSAccessSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // Three different reasons meet here: the underscore makes a name need brackets, a reserved
    // word such as Select needs them too, and an aggregate name such as Sum does not.
    EXPECT_FALSE(context.IsPlainIdentifier("Order_Details"));
    EXPECT_TRUE(context.IsPlainIdentifier("Orders"));
    EXPECT_TRUE(context.IsPlainIdentifier("Sum"));
    EXPECT_FALSE(context.IsPlainIdentifier("Select"));
    EXPECT_EQ(TastTokenIdentifier::CreateWith(&context, false, "Order_Details")->QuotedText(icIfNeed),
              "[Order_Details]");
    // The underscore matters for the bare form alone: the same kind of name is accepted once it
    // already stands in brackets.
    EXPECT_TRUE(p.AcceptsPlainIdentifier("[a_b]"));
}

TEST(ACCESSProvider, JetVersionSetsTheParserAndDerivedTables) {
    TvtMSAccessSyntaxProvider p;
    int notified = 0;
    CountNotifications(p, notified);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // One scanner serves the parsers made before and after the version change, as the version
    // shows in the parser's VersionNumber.
    auto scanner = p.CreateScanner();
    EXPECT_EQ(p.CreateParser(*scanner, &context)->VersionNumber, 4);
    EXPECT_TRUE(context.ParseSelectStatement("SELECT * FROM (SELECT a FROM t) AS x"));

    // The context is not told about the change. The same SELECT that it parsed above must now be
    // refused, so the version has to be taken from the provider at each parse and not kept from
    // SetSyntaxProvider.
    p.SetServerVersion(svMSJET3);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(p.CreateParser(*scanner, &context)->VersionNumber, 3);
    EXPECT_FALSE(p.SupportsDerivedTables());
    EXPECT_THROW(context.ParseSelectStatement("SELECT * FROM (SELECT a FROM t) AS x"), EvtSQLError);
    // The setter notifies also when the value stays.
    p.SetServerVersion(svMSJET3);
    EXPECT_EQ(notified, 2);
}

TEST(ACCESSProvider, AssignCopiesVersionAndLoadFlags) {
    // Each setting given to the source below differs from the provider's default. A setting that
    // Assign forgot would otherwise look copied, because the target would hold the same default.
    TvtMSAccessSyntaxProvider source, target;
    source.SetServerVersion(svMSJET3);
    source.LoadQueriesWithParameters = true;
    source.LoadLinkedTables = false;
    source.SetDenyIntoClause(true);
    int notified = 0;
    CountNotifications(target, notified);
    // Through a base reference, as the query builder copies its provider.
    static_cast<TvtBaseSyntaxProvider&>(target).Assign(source);
    EXPECT_EQ(target.GetServerVersion(), svMSJET3);
    EXPECT_TRUE(target.LoadQueriesWithParameters);
    EXPECT_FALSE(target.LoadLinkedTables);
    EXPECT_TRUE(target.GetDenyIntoClause());
    // The version and the flags arrive with a single notification, not one for each setting.
    EXPECT_EQ(notified, 1);
    // From another dialect only the base's settings.
    TvtMSSQLSyntaxProvider other;
    // The target denies INTO at this point, so the false set here makes the copy of the base's
    // setting visible. The Jet version must survive, and the count staying at 1 shows that this
    // Assign does not notify.
    other.SetDenyIntoClause(false);
    target.Assign(other);
    EXPECT_EQ(target.GetServerVersion(), svMSJET3);
    EXPECT_FALSE(target.GetDenyIntoClause());
    EXPECT_EQ(notified, 1);
}

// "select #01/01/01# as AccessDate": a value is Access (2), an empty answer
// another product (1), a failure or no such field 0, no SQL 3.
TEST(ACCESSProvider, ServerCheckOverRecordedConversations) {
    // Every conversation opens with the same recorded query, and the cases differ in the reply
    // that follows it.
    const std::string query = "@@ query\nselect #01/01/01# as AccessDate\n";
    // The second and third cases are the two forms of an empty answer: a row holding \N, and the
    // right column with no row at all. Both give 1. The last case has a value but under another
    // column name, so it gives 0 and not 2.
    const struct {
        std::string Conversation;
        int Answer;
    } cases[] = {
        {query + "@@ columns\nAccessDate\tdatetime\n@@ rows\n2001-01-01 00:00:00\n", 2},
        {query + "@@ columns\nAccessDate\tdatetime\n@@ rows\n\\N\n", 1},
        {query + "@@ columns\nAccessDate\tdatetime\n@@ rows\n", 1},
        {query + "@@ error 37000 -3100 Syntax error in query expression '#01/01/01#'.\n", 0},
        {query + "@@ columns\nOtherName\tdatetime\n@@ rows\n2001-01-01 00:00:00\n", 0},
    };
    TvtMSAccessSyntaxProvider p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Conversation);
        // A new connection for each case keeps one conversation's replies away from the next. It
        // is declared before the metadata provider that points to it, and so is destroyed after
        // it.
        TScriptedConnection db;
        db.LoadText(c.Conversation, "test");
        TvtOdbcMetadataProvider metadata(&db);
        EXPECT_EQ(p.IsSupportConnectedServer(&metadata), c.Answer);
    }
    // With no connection there is nothing to send the query to, and the check must answer 3
    // without trying.
    TvtOdbcMetadataProvider noSql(nullptr);
    EXPECT_EQ(p.IsSupportConnectedServer(&noSql), 3);
}

// The dialog of a union part replaces the TOP part and the INTO target of the
// extender; the nodes it drops go with it, and the SELECT writes the new ones.
TEST(ACCESSProvider, ExtenderPartsAreReplacedAndWritten) {
    TvtMSAccessSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    auto tree = context.ParseSelectStatement("SELECT TOP 5 PERCENT a INTO x FROM t");
    auto* st = dynamic_cast<TSQLSelectStatement*>(tree.get());
    ASSERT_TRUE(st);
    auto* ext = dynamic_cast<TAccessSubQuerySelectExpressionExtender*>(st->GetMember(0)->GetExtender());
    ASSERT_TRUE(ext);
    // The part starts as the percent form, so the replacement below changes the node's type as
    // well as its number.
    ASSERT_TRUE(dynamic_cast<TSQLSubQueryTopPercent*>(ext->TopPart.Get()));
    auto top = TastNodeBase::New<TSQLSubQueryTopRows>(&context);
    top->Count.Set(context.ParseExpression("3"));
    // The move hands the new node over to the extender, so "top" must not be used after this line.
    ext->TopPart.Set(std::move(top));
    ext->IntoTarget.Set(context.StrToQualifiedName("db.y"));
    TSQLBuilderFast fast;
    EXPECT_EQ(BuildNodeSQL(*st, fast), "Select Top 3 a Into db.y From t");
    // Null removes a part together with its keyword. The same builder is used a second time, and
    // its result must not contain anything of the first text.
    ext->TopPart.Set(nullptr);
    ext->IntoTarget.Set(nullptr);
    EXPECT_EQ(BuildNodeSQL(*st, fast), "Select a From t");
}

// Access connections get this dialect with its defaults (the factory table
// of DialectFactoryTest holds the class for each server kind).
TEST(ACCESSProvider, ChosenForAccessConnectionsWithDefaults) {
    auto provider = CreateSyntaxProvider(TServerKind::Access);
    auto* access = dynamic_cast<TvtMSAccessSyntaxProvider*>(provider.get());
    ASSERT_TRUE(access);
    EXPECT_EQ(access->GetServerVersion(), svMSJET4);
    // The class keeps its server kind as a plain integer, so nothing but this check ties it to the
    // enum.
    EXPECT_EQ(TvtMSAccessSyntaxProvider::ServerKind, static_cast<int>(TServerKind::Access));
}

}  // namespace
