// The join corpus over the sample database, checked by python3's sqlite3:
// each statement is loaded, its links are taken away and drawn again (in
// the same model, and over the sources added in every order: all orders up
// to four sources, a fixed random sample beyond), the all-rows flags set
// again, and every regenerated statement must return the original's rows,
// also with nested join groups switched on. The inner joins moved into
// WHERE by a dialect without join syntax return the same rows too, and the
// links made from the sample database's foreign keys (as sqlite3 lists
// them) give the rows of the hand-written key join.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "ModelKit.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

using namespace modelkit;

// One query with its FROM in two forms. The aliases in Sources must be those in From, because
// conditions recorded from the joined statement name their columns by alias and are bound again
// over a plain list of Sources. Items may use the same aliases only.
struct JoinCase {
    const char* Name;
    const char* Items;                  // the select list
    const char* From;                   // the FROM as written, with its joins
    std::vector<const char*> Sources;   // the same sources, one by one
    const char* Where = nullptr;        // criteria that are no join
    // False where From holds an outer join. The model's dialect starts with both outer markers
    // off, so such a join would turn into a plain comparison in WHERE and lose its unmatched rows.
    bool InnerOnly = false;             // also checked in WHERE style
};

// The original statement of a case must return at least one row on the sample database: the
// checker counts an empty result as bad, since two empty results would agree whatever the joins
// do. The length of Sources sets the cost: three sources give 2 + 2 * 6 = 14 comparisons, and
// InnerOnly adds one more.
const JoinCase kJoins[] = {
    {"inner chain", "c.name, o.id, l.line_no",
     "customers c join orders o on o.customer_id = c.id join order_lines l on l.order_id = o.id",
     {"customers c", "orders o", "order_lines l"}, nullptr, true},
    {"left chain", "c.name, o.id, l.line_no",
     "customers c left join orders o on o.customer_id = c.id left outer join order_lines l on l.order_id = o.id",
     {"customers c", "orders o", "order_lines l"}},
    {"right join", "c.name, o.id", "orders o right join customers c on o.customer_id = c.id",
     {"orders o", "customers c"}},
    {"full join", "c.id, o.id", "customers c full outer join orders o on o.customer_id = c.id and o.total > 100",
     {"customers c", "orders o"}},
    {"inner star", "c.name, o.id, t.order_count",
     "customers c join orders o on o.customer_id = c.id join customer_totals t on t.customer_id = c.id",
     {"customers c", "orders o", "customer_totals t"}, nullptr, true},
    {"left star", "c.name, o.id, t.order_count",
     "customers c left join orders o on o.customer_id = c.id left join customer_totals t on t.customer_id = c.id",
     {"customers c", "orders o", "customer_totals t"}},
    {"left then inner from the first", "c.name, o.id, t.total",
     "customers c left join orders o on o.customer_id = c.id join customer_totals t on t.customer_id = c.id",
     {"customers c", "orders o", "customer_totals t"}},
    {"group in brackets", "c.name, l.product",
     "customers c join (orders o join order_lines l on l.order_id = o.id) on o.customer_id = c.id",
     {"customers c", "orders o", "order_lines l"}, nullptr, true},
    {"condition over three sources", "c.id, o.id, l.line_no",
     "customers c join orders o on o.customer_id = c.id join order_lines l on l.order_id = o.id and "
     "l.qty + c.id > 2",
     {"customers c", "orders o", "order_lines l"}, nullptr, true},
    {"four in a chain and a star", "c.name, o.id, l.product, t.order_count",
     "customers c join orders o on o.customer_id = c.id left join order_lines l on l.order_id = o.id "
     "join customer_totals t on t.customer_id = c.id",
     {"customers c", "orders o", "order_lines l", "customer_totals t"}},
    {"five with a second customers", "c.name, o.id, l.product, t.order_count, c2.city",
     "customers c join orders o on o.customer_id = c.id join order_lines l on l.order_id = o.id "
     "join customer_totals t on t.customer_id = c.id join customers c2 on c2.id = t.customer_id",
     {"customers c", "orders o", "order_lines l", "customer_totals t", "customers c2"}, nullptr, true},
    {"where style", "c.name, o.id", "customers c, orders o", {"customers c", "orders o"},
     "o.customer_id = c.id and o.total > 1", true},
};

std::string Statement(const JoinCase& k, const std::string& from) {
    std::string s = std::string("select ") + k.Items + " from " + from;
    if (k.Where) s += std::string(" where ") + k.Where;
    return s;
}

// A link kept as text and aliases, without pointers into the model, so it stays usable after the
// link is freed and can be drawn in another model. The two flags belong to the ends named by Left
// and Right, not to a position in the FROM.
struct LinkRecord {
    std::string Condition;
    std::string Left, Right;
    bool LeftOuter = false, RightOuter = false;
};

std::vector<LinkRecord> Record(SampleModel& m) {
    std::vector<LinkRecord> out;
    for (TvtLink* l : Links(m.Part())) {
        LinkRecord r;
        // The condition is written with the builder that also writes the statement for the server,
        // so it can be parsed again when the link is drawn.
        r.Condition = BuildNodeSQL(*l->GetJoinExpression(), m.Context.SQLBuilderServer());
        r.Left = AliasOf(l->GetLeftDatasource());
        r.Right = AliasOf(l->GetRightDatasource());
        r.LeftOuter = l->GetLeftOuter();
        r.RightOuter = l->GetRightOuter();
        out.push_back(r);
    }
    return out;
}

// Draws the recorded links in the given order, then sets their flags.
void Draw(SampleModel& m, const std::vector<LinkRecord>& links, const std::vector<size_t>& order) {
    // Pairs the new link with its record, as the drawing order may differ from the order of the
    // records. The flags wait for a second pass, when every source has its final links; the record
    // pointers stay valid because the caller's vector is not changed meanwhile.
    std::vector<std::pair<TvtLink*, const LinkRecord*>> drawn;
    for (size_t i : order) {
        // The last argument follows the part: it is true when the part keeps its joins in WHERE,
        // as it does after reading the "where style" case.
        TvtLink* l = m.Part()->GetDatasourceGroup()->CreateLink(nullptr, BoundCondition(m.Part(), links[i].Condition),
                                                                true, !m.Part()->GetJoinSyntax());
        // A failure here leaves only Draw, not the test that called it, so the caller goes on with
        // the links drawn so far and with no flags set.
        ASSERT_NE(l, nullptr) << links[i].Condition;
        drawn.emplace_back(l, &links[i]);
    }
    for (auto& [l, r] : drawn) {
        // A record without flags is skipped instead of being set to inner: two links on one pair
        // share a single join, and resetting one would clear what the other has set.
        if (!r->LeftOuter && !r->RightOuter) continue;
        // The ends of a drawn link can be exchanged when the sources stand in another order. Take
        // the record c left, o right, LeftOuter: with o first the link runs from o to c, same is
        // false, left becomes false and right true, and the Right join still keeps all rows of c.
        const bool same = AliasOf(l->GetLeftDatasource()) == r->Left;
        const bool left = same ? r->LeftOuter : r->RightOuter;
        const bool right = same ? r->RightOuter : r->LeftOuter;
        // Right needs no test of its own: a record with no flag was skipped above, and exchanging
        // the ends never clears both.
        l->SetJoinKind(left && right ? TvtJoinType::Full
                       : left        ? TvtJoinType::Left
                                     : TvtJoinType::Right);
    }
}

// Orders to add n sources in, as index lists. Three sources give 6 and four give 24; five give 31
// of the 120 possible, the written order first and then 30 shuffles, among which repeats are
// possible.
std::vector<std::vector<size_t>> Orders(size_t n) {
    std::vector<size_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = i;
    std::vector<std::vector<size_t>> out;
    if (n <= 4) {
        // The indexes start ascending, which next_permutation needs to reach every order before it
        // returns false. The body runs before the first step, so the written order is included.
        do out.push_back(p);
        while (std::next_permutation(p.begin(), p.end()));
    } else {
        // The constant seed repeats the same sample on every run with the same standard library,
        // so a failing order can be run again.
        std::mt19937 random(41);
        out.push_back(p);
        for (int i = 0; i < 30; ++i) {
            std::shuffle(p.begin(), p.end(), random);
            out.push_back(p);
        }
    }
    return out;
}

// Compares the rows as sorted lists, so duplicates count but row order does not; repr is the sort
// key because Python cannot order None against numbers or text. A rebuilt statement that fails is
// counted and the loop goes on, while a failing original ends the script before the "checked"
// line, which fails both expectations in Run.
const char* kRowsChecker = R"(
import json, sqlite3, sys
cases = json.load(open(sys.argv[1]))
db = sqlite3.connect(sys.argv[2])
def rows(sql):
    return sorted([tuple(x) for x in db.execute(sql).fetchall()], key=repr)
bad = 0
for c in cases:
    want = rows(c['original'])
    if not want:
        print('EMPTY', c['name']); bad += 1
    try:
        got = rows(c['rebuilt'])
    except Exception as e:
        print('ERROR', c['name'], e, repr(c['rebuilt'])); bad += 1; continue
    if got != want:
        print('DIFF', c['name'], repr(c['rebuilt'])); bad += 1
print('checked', len(cases), 'bad', bad)
)";

// Collects the pairs of statements as one JSON array, so Python and the sample database are
// started once for the whole corpus. Json stays without its closing bracket until Run writes the
// file, so Add must come before Run.
struct Checks {
    std::string Json = "[";
    int Count = 0;
    void Add(const std::string& name, const std::string& original, const std::string& rebuilt) {
        if (getenv("TW_SHOW_CORPUS")) printf("%s\n  %s\n", name.c_str(), rebuilt.c_str());
        // The count is tested before it is raised: the first entry gets no comma and the later
        // ones do.
        Json += std::string(Count++ ? ",\n" : "\n") + "{\"name\":" + JsonString(name) +
                ",\"original\":" + JsonString(original) + ",\"rebuilt\":" + JsonString(rebuilt) + "}";
    }
    void Run() {
        testsupport::TempDir dir;
        auto sample = testsupport::BuildSampleDatabase(dir);
        testsupport::WriteFile(dir.file("cases.json"), Json + "\n]");
        const auto r = testsupport::RunPython(kRowsChecker, {dir.file("cases.json"), sample.path});
        // "bad 0" cannot match a larger number, as none is printed with a leading zero. The next
        // check compares the number of cases, so a list that was cut short does not pass.
        EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("checked " + std::to_string(Count)), std::string::npos) << r.out << r.err;
    }
};

TEST(ModelJoinCorpus, LinksDrawnAgainInEveryOrderGiveTheSameRows) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    Checks checks;
    for (const JoinCase& k : kJoins) {
        SCOPED_TRACE(k.Name);
        const std::string original = Statement(k, k.From);
        // Declared outside the block because the records outlive the model they were read from and
        // are drawn in the models below.
        std::vector<LinkRecord> links;
        {
            SampleModel a;
            a.Query->LoadFromSQL(original);
            checks.Add(std::string(k.Name) + " loaded", original, a.Text());
            links = Record(a);
            // Without links the redrawn statements would test nothing. This assertion leaves the
            // whole test, so the pairs collected so far are not run either.
            ASSERT_FALSE(links.empty());
            // Removed and drawn again in the same model.
            for (TvtLink* l : Links(a.Part())) TvtQueryBuilderControlOwner::Free(l);
            // The loop above may free links while it walks, because Links returns its own vector
            // and not the group's list.
            EXPECT_TRUE(Links(a.Part()).empty());
            std::vector<size_t> same(links.size());
            for (size_t i = 0; i < same.size(); ++i) same[i] = i;
            Draw(a, links, same);
            checks.Add(std::string(k.Name) + " drawn again", original, a.Text());
        }
        for (bool nested : {false, true}) {
            for (const std::vector<size_t>& order : Orders(k.Sources.size())) {
                std::string from;
                // The sources are joined by commas only, so the FROM itself brings no join and the
                // joins must come from the drawn links.
                for (size_t i : order) from += (from.empty() ? "" : ", ") + std::string(k.Sources[i]);
                SampleModel b;
                b.Dialect.NestedJoins = nested;
                b.Query->LoadFromSQL(std::string("select ") + k.Items + " from " + from +
                                     (k.Where ? std::string(" where ") + k.Where : std::string()));
                // The links in reverse order of reading, so no order of drawing is favoured.
                std::vector<size_t> drawOrder;
                // Counts down without letting the unsigned index wrap: with two links i is 2 at
                // the first test, the body sees 1 and then 0, and the next test ends the loop.
                for (size_t i = links.size(); i-- > 0;) drawOrder.push_back(i);
                Draw(b, links, drawOrder);
                const std::string rebuilt = b.Text();
                // The rebuilt text is compared with the joined original, not with the comma list
                // just loaded, which would return the cross product.
                checks.Add(std::string(k.Name) + (nested ? " nested " : " ") + from, original, rebuilt);
                // Every source is still there.
                EXPECT_EQ(b.Part()->GetDatasources().size(), k.Sources.size()) << rebuilt;
            }
        }
        if (k.InnerOnly) {
            SampleModel w;
            w.Query->LoadFromSQL(original);
            // The switch is made after loading, so the model has read real JOINs and must move
            // them. NotifyChanged has to follow it and precede Text, as a plain field gives the
            // model no sign that it changed.
            w.Dialect.JoinSyntax = false;
            w.Dialect.NotifyChanged();
            const std::string where = w.Text();
            // The builder writes its keywords capitalized, as in "Inner Join", so this finds a
            // join that was left in the FROM.
            EXPECT_EQ(where.find(" Join "), std::string::npos) << where;
            checks.Add(std::string(k.Name) + " in WHERE", original, where);
        }
    }
    checks.Run();
}

// The foreign keys sqlite3 lists become the catalog's relations; adding the
// tables one by one with links from the relations gives the key join.
TEST(ModelJoinCorpus, LinksFromForeignKeysGiveTheKeyJoin) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    // A small fixture beside it: a key of two columns.
    const auto keys = testsupport::RunPython(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript('''
CREATE TABLE pair_keys (a INTEGER, b INTEGER, label TEXT, PRIMARY KEY (a, b));
CREATE TABLE pair_refs (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, FOREIGN KEY (a, b) REFERENCES pair_keys (a, b));
INSERT INTO pair_keys VALUES (1, 1, 'one'), (1, 2, 'two'), (2, 1, 'three');
INSERT INTO pair_refs VALUES (10, 1, 1), (11, 1, 2), (12, 1, 2), (13, 2, 2);
''')
db.commit()
for t in ('customers', 'orders', 'order_lines', 'pair_keys', 'pair_refs'):
    for row in db.execute('pragma foreign_key_list(%s)' % t):
        # id, seq, parent table, child column, parent column
        print(t, row[0], row[1], row[2], row[3], row[4])
)",
                                             {sample.path});
    ASSERT_FALSE(keys.out.empty()) << keys.err;

    // The catalog gets the two fixture tables before the relations are read, because FindTable
    // must find pair_keys as a parent.
    SampleModel m;
    m.AddTable("pair_keys", {"a", "b", "label"}, {ftInteger, ftInteger, ftString});
    m.AddTable("pair_refs", {"id", "a", "b"}, {ftInteger, ftInteger, ftInteger});
    // One relation per foreign key id, kept on its key (parent) table.
    std::map<std::string, TvtMetadataRelation*> relations;
    // The key is child table and foreign key id, since sqlite3 numbers the ids anew for each
    // table. The two columns of pair_refs come as two lines with the same id and so end in one
    // relation.
    std::istringstream lines(keys.out);
    for (std::string child, id, seq, parent, from, to; lines >> child >> id >> seq >> parent >> from >> to;) {
        // A reference into the map: a new key starts as null, and the block below fills the entry
        // itself, so the next line with this key finds the relation.
        TvtMetadataRelation*& r = relations[child + "/" + id];
        if (!r) {
            TvtMetadataObject* key = m.Container->FindTable(*m.Context.ParseQualifiedName(parent));
            ASSERT_NE(key, nullptr) << parent;
            r = key->GetRelations().AddRelation();
            r->SetChildName(m.Context.StrToIdentifier(child).get());
        }
        // The two lists are matched by position, so each line must add to both: the parent's
        // column to the key fields and the child's to the child fields.
        r->KeyFields.Add(*m.Context.ParseQualifiedName(to));
        r->ChildFields.Add(*m.Context.ParseQualifiedName(from));
    }
    ASSERT_EQ(relations.size(), 3u);

    // Starts from a query without sources. Its item 1 stays in the select list, which is why the
    // statements compared below begin with "select 1".
    m.Query->LoadFromSQL("select 1");
    TvtUnionSubQuery* part = m.Part();
    int made = 0;
    // customers comes second although no relation ties it to order_lines, so it is added without a
    // link. orders comes last and has to be linked to both at once, as the child of one relation
    // and the parent of the other.
    for (const char* table : {"order_lines", "customers", "orders"}) {
        TvtDatasource* d = part->AddObject(*m.Context.ParseQualifiedName(table));
        ASSERT_NE(d, nullptr);
        made += part->CreateLinksFromRelations(d);
    }
    // The expected number fits a count of relations plus column pairs: 2 + 2 = 4 here, and 1 + 2 =
    // 3 for the two-column key below. The links themselves are one per column pair.
    EXPECT_EQ(made, 4) << "two relations of one column pair each";
    EXPECT_EQ(Links(part).size(), 2u);
    // order_lines was added first, so checking its fields gives the l.* of the hand-written
    // statement.
    TvtDatasource* first = part->GetDatasources().at(0);
    first->CheckAll();
    const std::string keyJoin = m.Text();

    SampleModel pairs;
    pairs.AddTable("pair_keys", {"a", "b", "label"}, {ftInteger, ftInteger, ftString});
    pairs.AddTable("pair_refs", {"id", "a", "b"}, {ftInteger, ftInteger, ftInteger});
    TvtMetadataObject* key = pairs.Container->FindTable(*pairs.Context.ParseQualifiedName("pair_keys"));
    TvtMetadataRelation* r = key->GetRelations().AddRelation();
    r->SetChildName(pairs.Context.StrToIdentifier("pair_refs").get());
    // The key columns have the same names on both sides, so one loop fills both lists.
    for (const char* c : {"a", "b"}) {
        r->KeyFields.Add(*pairs.Context.ParseQualifiedName(c));
        r->ChildFields.Add(*pairs.Context.ParseQualifiedName(c));
    }
    pairs.Query->LoadFromSQL("select 1");
    pairs.Part()->AddObject(*pairs.Context.ParseQualifiedName("pair_keys"));
    TvtDatasource* refs = pairs.Part()->AddObject(*pairs.Context.ParseQualifiedName("pair_refs"));
    EXPECT_EQ(pairs.Part()->CreateLinksFromRelations(refs), 3) << "one relation, two column pairs";
    EXPECT_EQ(Links(pairs.Part()).size(), 2u);
    // Index 1 is pair_refs, the second table added; its columns follow the 1 in the order r.id,
    // r.a, r.b that the hand-written statement uses.
    pairs.Part()->GetDatasources().at(1)->CheckAll();
    const std::string pairJoin = pairs.Text();

    // A second process opens the same file and finds the pair tables, because the first script
    // committed them.
    const auto r2 = testsupport::RunPython(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
def rows(sql): return sorted(db.execute(sql).fetchall(), key=repr)
a = rows(sys.argv[2]); b = rows(sys.argv[3])
c = rows(sys.argv[4]); d = rows('select 1, r.id, r.a, r.b from pair_refs r join pair_keys k on k.a = r.a and k.b = r.b')
print(len(a), a == b, len(c), c == d)
)",
                                           {sample.path, keyJoin,
                                            "select 1, l.* from order_lines l join orders o on l.order_id = o.id "
                                            "join customers c on o.customer_id = c.id",
                                            pairJoin});
    // Only the first comparison is followed by a space; the second ends the line.
    EXPECT_NE(r2.out.find(" True "), std::string::npos) << keyJoin << "\n" << r2.out << r2.err;
    // Refs 10, 11 and 12 find their key, while 13 points to (2, 2), which pair_keys lacks, so the
    // join has 3 rows. Joining on one of the two columns alone would give more.
    EXPECT_NE(r2.out.find("3 True"), std::string::npos) << pairJoin << "\n" << r2.out << r2.err;
}

}  // namespace
