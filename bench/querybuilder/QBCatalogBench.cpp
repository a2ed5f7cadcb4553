// Speed of the query builder's catalog: a catalog of 10,000 objects with 20
// fields each saved and loaded as XML, 100,000 FindObject calls completing
// one-part names with the default schemas, and the prepare-and-fixup pass
// over a join of 40 sources. With --xml FILE the saved catalog is also
// written to FILE, so that xmllint and python3's xml.etree can read the
// same file for comparison.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The fastest of a few runs.
template <class F>
double Best(int runs, F&& run) {
    // Higher than any real timing, so the first run replaces it. What `run` writes to captured
    // variables is left from the last run, not from the fastest.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, Seconds(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const char* xmlPath = nullptr;
    // Stops one short of the end so that argv[i + 1] is a real argument; a closing --xml without a
    // path is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--xml") == 0) xmlPath = argv[i + 1];

    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TvtMetadataContainer catalog(&context);
    catalog.SetOffline(true);
    // The order matters for the lookups below: the tables are put in guest, the second default
    // schema, so a one-part name is not found under dbo first.
    catalog.DefaultSchemas().AddIdentifierText("dbo");
    catalog.DefaultSchemas().AddIdentifierText("guest");

    constexpr int kObjects = 10000, kFields = 20;
    const auto fillStart = Clock::now();
    auto guest = context.StrToIdentifier("guest");
    for (int i = 0; i < kObjects; ++i) {
        auto t = std::make_unique<TvtMetadataTable>(&catalog, &context);
        t->SetSchema(guest.get());
        t->SetName(context.StrToIdentifier("table_" + std::to_string(i)).get());
        for (int f = 0; f < kFields; ++f) {
            TvtMetadataField* field = t->GetFields().AddFieldByName("column_" + std::to_string(f));
            // Even columns are strings of size 40 and odd ones integers of size 0. So column_0,
            // the primary key, is a string, and column_1, which the join below compares, is an
            // integer.
            field->FieldType = f % 2 ? ftInteger : ftString;
            field->Size = f % 2 ? 0 : 40;
            field->PrimaryKey = f == 0;
        }
        // The catalog takes over the table, so `t` is empty from here on.
        catalog.AddObject(std::move(t));
    }
    const double fill = Seconds(fillStart);

    std::string xml;
    const double save = Best(3, [&] { xml = catalog.SaveToXMLText(); });
    // Written after the timing, so disk speed does not count. Binary mode keeps the file byte for
    // byte equal to the text that is loaded below.
    if (xmlPath) std::ofstream(xmlPath, std::ios::binary) << xml;
    TvtBaseSQLContext loadContext;
    loadContext.SetSyntaxProvider(&provider);
    TvtMetadataContainer loaded(&loadContext);
    // All three loads go into the same container, so the count of 10,000 checked at the end also
    // requires that a repeated load leaves no second copies.
    const double load = Best(3, [&] { loaded.LoadFromXMLText(xml); });

    // One-part names: each tries the name, dbo.name, then guest.name.
    std::vector<std::unique_ptr<TSQLQualifiedName>> names;
    // The step of 7 spreads the names over the catalog: i = 3 gives table_21 and i = 999 gives
    // table_6993, so no name repeats. They are parsed here to keep that work out of the lookup
    // time.
    for (int i = 0; i < 1000; ++i) names.push_back(context.ParseQualifiedName("table_" + std::to_string(i * 7 % kObjects)));
    int found = 0;
    const double find = Best(3, [&] {
        // Best calls this three times. Without the reset the count would reach 300,000 and the
        // exit check would fail.
        found = 0;
        // 100 rounds over 1,000 names make the 100,000 calls that the printed line and the exit
        // check have as fixed numbers; change them together.
        for (int round = 0; round < 100; ++round)
            for (const auto& n : names) found += catalog.FindObject(*n) != nullptr;
    });

    // SELECT * FROM table_0 t0 JOIN table_1 t1 ON t1.column_1 = t0.column_1 ... (40 sources)
    auto select = TSQLSubQuerySelectExpression::Create(&context);
    select->EnsureSelectList().Add(TastNodeBase::New<TSQLSelectItemAllColumns>(&context));
    for (int i = 0; i < 40; ++i) {
        auto source = TSQLFromObject::CreateNamed(&context, "table_" + std::to_string(i), "t" + std::to_string(i));
        std::unique_ptr<TastNode> condition;
        if (i > 0) {
            // Builds a new t<t>.column_1 node on each call, because every condition takes
            // ownership of its two operands.
            auto col = [&](int t) {
                auto c = TastNodeBase::New<TSQLObjectColumn>(&context);
                c->AddPart(context.StrToIdentifier("column_1"));
                c->AddQualifier(context.StrToIdentifier("t" + std::to_string(t)));
                auto e = TastNodeBase::New<TSQLExpressionColumn>(&context);
                e->Column.Set(std::move(c));
                return e;
            };
            // Links each source to the one before it: i = 2 gives t2.column_1 = t1.column_1.
            condition = TSQLExpressionOperatorBinary::CreateWith(&context, col(i), TSQLOperator::CreateWithText(&context, "="),
                                                                 col(i - 1));
        }
        // The first source has nothing to join to, so it goes in with a null join kind and a null
        // condition.
        select->EnsureFrom().AddJoined(std::move(source),
                                       i > 0 ? std::unique_ptr<TSQLJoinKind>(TSQLJoinKindInner::Create(&context)) : nullptr,
                                       std::move(condition));
    }
    auto statement = TastNodeBase::New<TSQLSelectStatement>(&context);
    statement->AddMember(std::move(select));
    // The statement is built once, outside the timing, and all five runs work on that same tree.
    const double fixup = Best(5, [&] { RunPrepareAndFixup(*statement); });

    std::printf("catalog: %d objects x %d fields (filled in %.3f s)\n", kObjects, kFields, fill);
    std::printf("XML save: %.3f s, %.1f MB (%.1f MB/s)\n", save, xml.size() / 1e6, xml.size() / 1e6 / save);
    std::printf("XML load: %.3f s (%.1f MB/s), %d objects\n", load, xml.size() / 1e6 / load, loaded.GetCount());
    std::printf("FindObject: 100,000 calls in %.3f s (%.2f us per call, %d found)\n", find, find * 1e6 / 100000,
                found);
    std::printf("prepare-and-fixup of a 40-source join: %.3f ms\n", fixup * 1e3);
    // The exit code makes the benchmark a check too: it is 1 if any lookup missed or the loaded
    // catalog has a different number of objects.
    return found == 100000 && loaded.GetCount() == kObjects ? 0 : 1;
}
