// The query builder's catalog: objects, fields, relations, the container's
// lookups and hash, the metadata filter (its SQL run by sqlite3 against
// Accepts) and the bindings that must not outlive what they point at.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "CatalogKit.h"
#include "querybuilder/core/TreeKit.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "support/TestSupport.h"

namespace {

using catalogkit::Catalog;

// Collects the text of each name in list order, so an expected candidate list can be written as
// plain strings. Order and duplicates both count in the comparison.
std::vector<std::string> Texts(const std::vector<std::unique_ptr<TSQLQualifiedName>>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n->GetText());
    return out;
}

TEST(MetadataContainer, FindObjectTriesTheWrittenNameThenEachDefaultSchemaInOrder) {
    Catalog c;
    c.SetDefaults("sales", {"dbo", "guest"});
    // The written name comes first, then one candidate per default schema, each completed with the
    // default database. With sales as database and dbo and guest as schemas, "orders" gives three
    // names.
    EXPECT_EQ(Texts(c.Container->CandidateNames(*c.Name("orders"))),
              (std::vector<std::string>{"orders", "sales.dbo.orders", "sales.guest.orders"}));
    // The name brings its own schema, so the default schemas are left out and only the database is
    // filled in.
    EXPECT_EQ(Texts(c.Container->CandidateNames(*c.Name("guest.orders"))),
              (std::vector<std::string>{"guest.orders", "sales.guest.orders"}));
    // Nothing is left to fill in, but the completed form is still listed after the written one, so
    // the same name appears twice.
    EXPECT_EQ(Texts(c.Container->CandidateNames(*c.Name("hr.guest.orders"))),
              (std::vector<std::string>{"hr.guest.orders", "hr.guest.orders"}));

    // The three objects are added in reverse order of precedence. Each lookup must move on to the
    // better candidate just added, which a search that returned the first object added would not
    // do.
    auto* guest = c.Add("sales", "guest", "orders");
    EXPECT_EQ(c.Container->FindTable(*c.Name("orders")), guest);
    auto* dbo = c.Add("sales", "dbo", "orders");
    EXPECT_EQ(c.Container->FindTable(*c.Name("orders")), dbo) << "dbo comes before guest";
    auto* bare = c.Add("", "", "orders");
    EXPECT_EQ(c.Container->FindTable(*c.Name("orders")), bare) << "the name as written wins";
    EXPECT_EQ(c.Container->FindTable(*c.Name("guest.orders")), guest);
    EXPECT_EQ(c.Container->FindView(*c.Name("orders")), nullptr) << "the class restricts the match";
    EXPECT_EQ(c.Container->FindTable(*c.Name("ORDERS")), bare) << "plain identifiers compare without case";
}

TEST(MetadataContainer, WithoutSchemasATwoPartNameIsDatabaseAndObject) {
    Catalog c;
    // With schemas off, "a.b" is already complete as database and object and is listed twice. "b"
    // takes the default database a, while the default schema dbo adds no candidate.
    c.Dialect.Schemas = false;
    c.SetDefaults("a", {"dbo"});
    EXPECT_EQ(Texts(c.Container->CandidateNames(*c.Name("a.b"))), (std::vector<std::string>{"a.b", "a.b"}));
    EXPECT_EQ(Texts(c.Container->CandidateNames(*c.Name("b"))), (std::vector<std::string>{"b", "a.b"}));
    auto* b = c.Add("a", "", "b");
    EXPECT_EQ(c.Container->FindObject(*c.Name("b")), b);
    // A written database is kept: x is not replaced by the default a, so the object b held under a
    // does not match.
    EXPECT_EQ(c.Container->FindObject(*c.Name("x.b")), nullptr);
}

TEST(MetadataContainer, ANameEndingInAnythingButAnIdentifierFindsNothing) {
    Catalog c;
    c.Add("", "", "orders");
    auto name = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
    // The text looks like the name of the object just added, but the part is a string token. A
    // name with no parts at all takes the same way out and gives null instead of failing.
    name->AddPart(TastToken::CreateWithText<TastTokenString>(&c.Context, "'orders'"));
    EXPECT_EQ(c.Container->FindObject(*name), nullptr);
    EXPECT_EQ(c.Container->FindObject(*TastNodeBase::New<TSQLQualifiedName>(&c.Context)), nullptr);
}

TEST(MetadataContainer, HashBucketsFollowNamesAndRenames) {
    Catalog c;
    EXPECT_EQ(c.Container->CalcUsedBuckets(), 0);
    // The three objects differ in schema and in letter case, yet fill one bucket: the hash is
    // taken from the object name alone and ignores case. The lookup therefore still has to compare
    // the full name within the bucket.
    c.Add("", "s1", "A");
    c.Add("", "s2", "a");
    auto* third = c.Add("", "s3", "A");
    EXPECT_EQ(c.Container->CalcUsedBuckets(), 1);
    EXPECT_EQ(c.Container->FindObject(*c.Name("s3.A")), third) << "same bucket, told apart by the full name";

    // An object added before it has a name lands in the last bucket, which stays counted.
    auto late = std::make_unique<TvtMetadataTable>(c.Container.get(), &c.Context);
    // AddObject takes ownership through the move and leaves `late` empty, so the raw pointer is
    // taken first. It stays valid as long as the container holds the object.
    auto* lateRaw = late.get();
    c.Container->AddObject(std::move(late));
    EXPECT_EQ(c.Container->CalcUsedBuckets(), 2);
    // The object is renamed while the container already holds it, so SetName has to move it to
    // another bucket or the lookup would search the wrong one. The count then goes from 2 to 3:
    // the bucket of A, the last bucket, and the one for "renamed".
    lateRaw->SetName(c.Id("renamed").get());
    EXPECT_EQ(c.Container->FindObject(*c.Name("renamed")), lateRaw) << "re-filed under its new name";
    EXPECT_EQ(c.Container->CalcUsedBuckets(), 3);

    // The lookup by alternative name follows changes as well: after the second SetAltName the old
    // name must find nothing and the new one the same object, both without regard to case.
    third->SetAltName("Bestellungen");
    EXPECT_EQ(c.Container->FindObjectByAltName("BESTELLUNGEN"), third);
    third->SetAltName("Orders2");
    EXPECT_EQ(c.Container->FindObjectByAltName("bestellungen"), nullptr);
    EXPECT_EQ(c.Container->FindObjectByAltName("orders2"), third);
}

TEST(MetadataContainer, ClearKeepsCustomAggregatesAndFiresDeletedLastFirst) {
    Catalog c;
    c.Container->CustomAggregateFunctions.Add(*c.Name("dbo.median"));
    c.SetDefaults("sales", {"dbo"});
    c.Add("", "", "a");
    c.Add("", "", "b");
    std::vector<std::string> deleted;
    // The handler copies the name into a string because Clear frees the object. Objects were added
    // as a, b, so deletion from the end reports b, a.
    c.Container->OnObjectDeleted = [&](TvtMetadataContainer&, TvtMetadataObject& o) {
        deleted.push_back(o.GetObjectName());
    };
    c.Container->Clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(c.Container->GetCount(), 0);
    EXPECT_FALSE(c.Container->HasMetadata);
    EXPECT_TRUE(IsQualifiedNameEmpty(&c.Container->GetDefaultDatabase()));
    EXPECT_EQ(c.Container->CustomAggregateFunctions.Count(), 1);
    EXPECT_EQ(c.Container->FindObject(*c.Name("a")), nullptr);
    // Custom aggregates are found by any candidate name.
    c.SetDefaults("", {"dbo"});
    // Clear has emptied the defaults, so dbo had to be set again. "median" then expands to the
    // candidate "dbo.median", which is the entry held, while no candidate of "mean" is in the
    // list.
    EXPECT_TRUE(c.Context.IsCustomAggregateFunction(*c.Name("median")));
    EXPECT_FALSE(c.Context.IsCustomAggregateFunction(*c.Name("mean")));
}

TEST(MetadataContainer, AssignCopiesObjectsAndDefaultsButNotCustomAggregates) {
    Catalog a;
    a.SetDefaults("sales", {"dbo"});
    a.Container->CustomAggregateFunctions.Add(*a.Name("median"));
    auto* t = a.Add("sales", "dbo", "orders", {"id", "total"});
    t->SetAltName("Bestellungen");
    Catalog b;
    b.Container->Assign(*a.Container);
    ASSERT_EQ(b.Container->GetCount(), 1);
    // No defaults were set on b, so the bare name reaches sales.dbo.orders only if Assign copied
    // the default database and schema too.
    TvtMetadataObject* copy = b.Container->FindObject(*b.Name("orders"));
    ASSERT_NE(copy, nullptr);
    // The copy has to be a separate object that points at its new container. Sharing the source's
    // object would leave two containers owning it. The index of alternative names must be filled
    // for the copy as well.
    EXPECT_NE(copy, t);
    EXPECT_EQ(copy->GetContainer(), b.Container.get());
    EXPECT_EQ(copy->GetFields().GetCount(), 2);
    EXPECT_EQ(b.Container->FindObjectByAltName("bestellungen"), copy);
    EXPECT_EQ(b.Container->CustomAggregateFunctions.Count(), 0);
}

TEST(MetadataObject, BuildQualifiedNameSkipsDefaultsByMode) {
    Catalog c;
    c.SetDefaults("sales", {"dbo"});
    auto* o = c.Add("sales", "dbo", "orders");
    auto* other = c.Add("hr", "dbo", "staff");
    auto* linked = c.Add("sales", "dbo", "remote");
    linked->SetLinkName(c.Id("srv").get());
    // A prefix is dropped only where the defaults would restore it. For staff the database hr is
    // not the default, so it is written, and dbo stays between it and the name although dbo is a
    // default schema. An object with a link keeps every prefix, whatever the mode.
    struct Case {
        TvtMetadataObject* object;
        TvtObjectPrefixSkipping mode;
        std::string expected;
    } cases[] = {
        {o, opsSkipAll, "orders"},
        {o, opsSkipDatabase, "dbo.orders"},
        {o, opsSkipNone, "sales.dbo.orders"},
        {other, opsSkipAll, "hr.dbo.staff"},
        {linked, opsSkipAll, "sales.dbo.remote"},
    };
    for (const auto& k : cases) {
        auto n = k.object->BuildQualifiedName(true, true, k.mode, true);
        EXPECT_EQ(n->GetPartsText(), k.expected) << k.object->GetNameStr() << " mode " << k.mode;
    }
    EXPECT_NE(linked->GetFullName().GetLinkName(), nullptr) << "the full name carries the link";
    // An object without a container has no defaults to consult, and its full name must still come
    // out.
    auto bare = std::make_unique<TvtMetadataTable>(nullptr, &c.Context);
    bare->SetName(c.Id("t").get());
    EXPECT_EQ(bare->GetFullName().GetText(), "t");
}

TEST(MetadataFields, NamesTypesAndLookups) {
    Catalog c;
    TvtMetadataFieldsList& f = c.Add("", "", "t")->GetFields();
    EXPECT_FALSE(f.Loaded);
    EXPECT_EQ(f.IndexOfName("ID"), -1);
    f.AddFieldByName("Id");
    EXPECT_TRUE(f.Loaded) << "AddFieldByName marks the list loaded";
    f.AddFieldByName("\"Mixed Case\"");
    EXPECT_EQ(f.IndexOfName("id"), 0) << "plain names compare without case";
    EXPECT_EQ(f.IndexOfName("\"Mixed Case\""), 1);
    EXPECT_EQ(f.IndexOfName("Mixed Case"), 1) << "retried inside the dialect's quotes";
    // A lone quote opens a quoted identifier that never ends, so it does not parse as a name and
    // is refused rather than added.
    EXPECT_THROW(f.AddFieldByName("\""), Exception);

    // Without a syntax provider only one-part names match, without case.
    TvtBaseSQLContext bare;
    TvtMetadataFieldsList g(nullptr, &bare);
    g.AddFieldByName("Amount");
    auto two = TastNodeBase::New<TSQLQualifiedName>(&bare);
    // The name is built from its end outwards: first the identifier x, then the qualifier t, which
    // gives t.x. Having two parts, it is not found by "x" below.
    two->AddIdentifierPart("x", false);
    two->AddQualifierText("t");
    g.AddFieldEx(*two, ftInteger, "", "", "", false, true, 0);
    EXPECT_EQ(g.IndexOfName("AMOUNT"), 0);
    EXPECT_EQ(g.IndexOfName("x"), -1);

    // A column description already holds the exact name, so the resulting identifier is marked
    // case-sensitive, unlike the plain names parsed from text above. Its nullable flag and type
    // carry over to the field.
    TColumnInfo required("qty", ftInteger, 0, 0);
    required.Nullable = false;
    TvtMetadataField* q = f.AddFieldFromColumn(required);
    EXPECT_FALSE(q->Nullable);
    EXPECT_EQ(q->FieldType, ftInteger);
    EXPECT_TRUE(q->GetName().GetToken(0) != nullptr);
    EXPECT_TRUE(static_cast<TastTokenIdentifier*>(q->GetName().GetToken(0))->GetCaseSensitive());
}

TEST(MetadataRelations, IndexOfRelationComparesFieldPairsInOrder) {
    Catalog c;
    auto* t = c.Add("", "dbo", "orders");
    TvtMetadataRelation* r = t->GetRelations().AddRelation();
    r->KeyFields.Add(*c.Name("a"));
    r->KeyFields.Add(*c.Name("b"));
    r->ChildFields.Add(*c.Name("x"));
    r->ChildFields.Add(*c.Name("y"));
    r->SetChildSchema(c.Id("dbo").get());
    r->SetChildName(c.Id("lines").get());
    EXPECT_EQ(r->GetChildFullName().GetText(), "dbo.lines");

    TSQLQualifiedNamesList key(&c.Context), child(&c.Context);
    key.Add(c.Name("a"));
    key.Add(c.Name("b"));
    child.Add(c.Name("x"));
    child.Add(c.Name("y"));
    // The key and child lists are matched position by position, here a with x and b with y. The
    // null database matches a relation that has none set, and LINES matches lines because plain
    // identifiers ignore case.
    EXPECT_EQ(t->GetRelations().IndexOfRelation(key, c.Id("dbo").get(), nullptr, child, c.Id("LINES").get()), 0);
    TSQLQualifiedNamesList swapped(&c.Context);
    // The same columns in another order pair b with x and a with y. That is a different join
    // condition, so the relation must not be found.
    swapped.Add(c.Name("b"));
    swapped.Add(c.Name("a"));
    EXPECT_EQ(t->GetRelations().IndexOfRelation(swapped, c.Id("dbo").get(), nullptr, child, c.Id("lines").get()), -1);
    // Surrounding blanks are ignored, and a text that is not known gives cardNone instead of an
    // exception.
    EXPECT_EQ(TextToCardinality(" * "), cardMany);
    EXPECT_EQ(TextToCardinality("n"), cardNone);
    EXPECT_EQ(CardinalityToText(cardOne), "1");
}

TEST(MetadataSynonym, ShowsTheReferencedObjectsFieldsOnceItExists) {
    Catalog c;
    auto* s = c.Add<TvtMetadataSynonym>("", "dbo", "o");
    s->SetRefSchema(c.Id("dbo").get());
    s->SetRefName(c.Id("orders").get());
    EXPECT_EQ(s->GetReferencedObject(), nullptr);
    EXPECT_EQ(s->GetFields().GetCount(), 0);
    auto* t = c.Add("", "dbo", "orders", {"id", "total"});
    // The synonym itself was not touched after the table was added, so the reference is resolved
    // when asked for. A null result from the earlier call must not be remembered.
    EXPECT_EQ(s->GetReferencedObject(), t);
    // The addresses are compared: the synonym hands out the table's own list, not a copy, so a
    // change made through one is seen through the other.
    EXPECT_EQ(&s->GetFields(), &t->GetFields());
    EXPECT_EQ(s->GetRefFullName().GetText(), "dbo.orders");
}

TEST(MetadataObject, VirtualObjectsNeedAFromExpressionThatParses) {
    Catalog c;
    auto* v = c.Add("", "", "v");
    // The text opens a subquery and breaks off. It has to be parsed before anything is stored,
    // since the object must still count as not virtual after the throw.
    EXPECT_THROW(v->SetExpression("select ( from"), Exception);
    EXPECT_FALSE(v->IsVirtual()) << "a failed expression leaves the old one";
    EXPECT_THROW(v->LoadFields(), Exception) << "no metadata provider";
}

// ---- bindings that must not dangle

TEST(Bindings, AFromSourceLetsGoOfAFreedCatalogObject) {
    Catalog c;
    auto* t = c.Add("", "", "orders", {"id"});
    auto source = CreateFromObjectNode(&c.Context, *t, nullptr);
    // Shows that the binding works before the object is freed. Without this check the null below
    // would prove nothing.
    EXPECT_EQ(source->GetMetadataObject(), t);
    c.Container->Clear();  // frees the object
    EXPECT_EQ(source->GetMetadataObject(), nullptr);
    // A new object at possibly the same address is not taken for the old one.
    auto* again = c.Add("", "", "orders", {"id"});
    EXPECT_EQ(source->GetMetadataObject(), nullptr) << "bound to " << again;
}

TEST(Bindings, AColumnLetsGoOfAFreedFromSource) {
    Catalog c;
    treekit::Kit k(&c.Context);
    auto source = TSQLFromObject::CreateNamed(&c.Context, "orders", "o");
    auto column = k.Bound(source.get(), "id");
    // The raw pointer leads into the tree owned by `column`, which lives to the end of the test.
    // Only the source is freed, so asking `col` about it afterwards is valid.
    auto* col = static_cast<TSQLExpressionColumn*>(column.get())->Column.Get();
    EXPECT_EQ(col->GetSource(), source.get());
    source.reset();
    EXPECT_EQ(col->GetSource(), nullptr);
    TSQLBuilderFast b;
    EXPECT_EQ(BuildNodeSQL(*column, b), "id") << "written unbound, not through freed memory";
}

// ---- the metadata filter

struct FilterCase {
    const char* name;
    std::vector<TvtMetadataFilterItem> rules;
};

// Builds one filter rule. `applyFor` is a set of mf flags joined with |, and the defaults give an
// including rule whose two masks compare with case.
TvtMetadataFilterItem Rule(unsigned applyFor, const std::string& schema, const std::string& object, bool exclude = false,
                           bool schemaCase = true, bool objectCase = true) {
    TvtMetadataFilterItem r;
    r.ApplyFor = applyFor;
    r.SchemaMask = schema;
    r.ObjectMask = object;
    r.Exclude = exclude;
    r.SchemaMaskCaseSensitive = schemaCase;
    r.ObjectMaskCaseSensitive = objectCase;
    return r;
}

// Runs each set of rules twice over the same objects, once as SQL in sqlite and once through
// AcceptsNames, for each kind from 0 to 3. Both ways produce lines of case, kind, schema and name,
// which must agree in content and order.
TEST(MetadataFilter, TheSQLConditionSelectsWhatAcceptsAccepts) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP() << "no python3";
    constexpr unsigned all = mfTables | mfViews | mfProcedures | mfSynonyms;
    const std::vector<FilterCase> cases = {
        {"empty", {}},
        {"one include", {Rule(all, "dbo", "ord%")}},
        {"include for views only", {Rule(mfViews, "%", "v_%")}},
        {"lifted by an all-include", {Rule(all, "%", "%"), Rule(all, "dbo", "x%")}},
        {"exclude wins", {Rule(all, "%", "ord%"), Rule(mfTables, "%", "orders", true)}},
        {"exclude needs both masks", {Rule(all, "guest", "ord%", true)}},
        {"case-insensitive", {Rule(all, "DBO", "ORD_RS", false, false, false)}},
        {"literal runs and quotes", {Rule(all, "%", "[ax]%"), Rule(all, "%", "o'%"), Rule(all, "%", "\"xzy\"")}},
        {"two includes", {Rule(mfTables, "dbo", "%"), Rule(mfTables, "%", "%s")}},
    };
    // The names are near misses for the masks. The mask [ax]% means the literal run "ax" and then
    // anything, so it takes axbc but not a_bc; the quoted "xzy" takes xzy but not x%y. The first
    // number is the kind, the value that k is compared with in the query.
    const std::vector<std::tuple<int, std::string, std::string>> objects = {
        {0, "dbo", "orders"},  {0, "guest", "orders"}, {0, "dbo", "ordxrs"},   {0, "hr", "staffs"},
        {1, "dbo", "v_sales"}, {1, "dbo", "vsales"},   {1, "guest", "order"},  {2, "dbo", "ORDERS"},
        {0, "dbo", "a_bc"},    {0, "dbo", "axbc"},     {0, "dbo", "o'brien"},  {3, "x", "x%y"},
        {3, "x", "xzy"},       {0, "DBO", "orders"},   {1, "guest", "v_one"},  {2, "", "ord"},
    };
    Catalog c;
    std::ostringstream script;
    script << "import sqlite3\ncon = sqlite3.connect(':memory:')\ncon.execute('PRAGMA case_sensitive_like=ON')\n"
              "con.execute('create table objs (k integer, s text, n text)')\n";
    for (const auto& [k, s, n] : objects) {
        std::string ns = n;
        // Doubles each single quote for the SQL literal, so o'brien becomes o''brien. The step of
        // 2 passes both quotes; a step of 1 would find the same quote again and never end.
        for (size_t p = 0; (p = ns.find('\'', p)) != std::string::npos; p += 2) ns.insert(p, "'");
        script << "con.execute(\"insert into objs values (" << k << ", '" << s << "', '" << ns << "')\")\n";
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        TvtMetadataFilter filter;
        filter.Items = cases[i].rules;
        for (int kind = 0; kind < 4; ++kind) {
            std::string cond = TvtMetadataFilter::BuildFilterSQL(&filter, &c.Context, "s", "n", kind);
            std::string quoted;
            // The condition is placed inside a double-quoted Python string, so backslashes and
            // double quotes need a backslash in front of them.
            for (char ch : cond) quoted += ch == '\\' ? std::string("\\\\") : ch == '"' ? std::string("\\\"") : std::string(1, ch);
            // An empty condition means no restriction, so the "and" is left out with it. Ordering
            // by rowid returns the rows as inserted, which is the order of the loop over `objects`
            // below.
            script << "for (s, n) in con.execute(\"select s, n from objs where k = " << kind
                   << (cond.empty() ? std::string() : " and (" + quoted + ")") << " order by rowid\"):\n"
                   << "    print('" << i << "|" << kind << "|' + s + '|' + n)\n";
            for (const auto& [k, s, n] : objects)
                if (k == kind && filter.AcceptsNames(kind, s, n))
                    expected.push_back(std::to_string(i) + "|" + std::to_string(kind) + "|" + s + "|" + n);
        }
    }
    auto r = testsupport::RunPython(script.str());
    std::vector<std::string> got;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // A script that stops early prints fewer lines, so its failure shows up here as a difference,
    // with the Python error as the message.
    EXPECT_EQ(got, expected) << r.err;
}

TEST(MetadataFilter, RulesAndTheirSQL) {
    Catalog c;
    TvtMetadataFilter f;
    f.Items = {Rule(mfViews, "%", "v%")};
    auto* table = c.Add("", "dbo", "orders");
    EXPECT_TRUE(f.Accepts(*table)) << "an include rule for views rejects no table";
    f.Items = {Rule(mfTables, "%", "%"), Rule(mfTables, "%", "ord%")};
    EXPECT_EQ(TvtMetadataFilter::BuildFilterSQL(&f, &c.Context, "S", "N", 0), "") << "the all-include lifts the restriction";
    // The include rule gives the schema and name terms joined by "and". The exclude rule's schema
    // mask % adds no term, and its name mask ignores case, so both sides of "not like" are wrapped
    // in upper.
    f.Items = {Rule(mfTables, "dbo", "o%"), Rule(mfTables, "%", "x", true, true, false)};
    EXPECT_EQ(TvtMetadataFilter::BuildFilterSQL(&f, &c.Context, "S", "N", 0),
              "(((S like 'dbo'))and((N like 'o%')))and((upper(N) not like upper('x')))");
    // Text in brackets or double quotes is copied as it is without its delimiters, so its % and _
    // stay. Outside them % becomes the first argument and _ the second, and a single quote is
    // doubled for SQL.
    EXPECT_EQ(MaskToLikePattern("[a%b]_\"c_\"%'", "*", "?"), "a%b?c_*''");
    f.Items = {Rule(mfTables, "%", "orders", true)};
    EXPECT_FALSE(f.Accepts(*table));
}

}  // namespace
