// FoxPro compound index files: several tags in one .cdx built in bulk and
// kept through appends, rewrites, deletions, AddTag, DeleteTag and Reindex,
// checked by the engine's own walk, by Perl's XBase::Index and against
// python3-dbfread's rows sorted in python3; key forms (numbers, dates, the
// GENERAL collation), the leaf layout, numeric keys walking and seeking in
// value order, and damaged files.

#include "DbfTestSupport.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_cdx.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_sql.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace dbf;
using namespace dbftest;
using testsupport::TempDir;

namespace {

using Pairs = std::vector<std::pair<std::string, int32_t>>;

struct CdxTagSpec {
    std::string name;
    std::string expr;
    std::string forExpr;
    bool ascending = true;
    bool unique = false;
    std::string kind;  // chr, num, date
};

const std::vector<CdxTagSpec>& Specs() {
    static const std::vector<CdxTagSpec> specs = {
        {"NAME", "NAME", "", true, false, "chr"},  {"AMT", "AMT", "", true, false, "num"},
        {"BORN", "BORN", "", true, false, "date"}, {"NAMED", "NAME", "", false, false, "chr"},
        {"NAMEU", "NAME", "", true, true, "chr"},  {"POS", "AMT", "AMT > 0", true, false, "num"},
    };
    return specs;
}

// The engine's walk in the tag's own order.
Pairs EngineWalk(DVobjIndexTag& tag) {
    Pairs out;
    for (int32_t rec = tag.Position(kTagTop); rec != 0; rec = tag.Position(kTagNext)) {
        out.emplace_back(tag.KeyText(tag.CurrentKey()), rec);
        if (out.size() > 2000000) break;
    }
    return out;
}

std::string Num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", x);
    return buf;
}

// Every (key, record) pair as XBase's index_dump lists a tag, in stored
// order; numbers and dates (Julian day numbers) printed as the engine
// prints them.
Pairs XBasePairs(const std::string& path, const std::string& tag, const std::string& kind) {
    auto result = testsupport::Run({"index_dump", kind == "chr" ? "--type=char" : "--type=num", path, tag});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Pairs out;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos) continue;
        std::string key = line.substr(0, sp);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (kind != "chr") key = Num(std::strtod(key.c_str(), nullptr));
        out.emplace_back(key, std::stoi(line.substr(sp + 1)));
    }
    return out;
}

// python3-dbfread's rows (deleted ones included, they keep their keys),
// sorted by key and record in python3, for each spec.
std::vector<Pairs> PythonPairs(const std::vector<CdxTagSpec>& specs, const std::string& table) {
    const std::string script = R"(
import sys, dbfread
path = sys.argv[1]
table = dbfread.DBF(path, load=True, ignore_missing_memofile=True, char_decode_errors='replace')
raw = open(path, 'rb').read()
hlen = int.from_bytes(raw[8:10], 'little'); rlen = int.from_bytes(raw[10:12], 'little')
count = int.from_bytes(raw[4:8], 'little')
live, dead = iter(table.records), iter(table.deleted)
rows = [next(dead) if raw[hlen + n * rlen] == 0x2A else next(live) for n in range(count)]
args = sys.argv[2:]
for t in range(0, len(args), 4):
    field, kind, asc, cond = args[t:t + 4]
    out = []
    for i, r in enumerate(rows, 1):
        if cond == 'pos' and not (r['AMT'] or 0) > 0: continue
        v = r[field]
        if kind == 'chr': sk = (v or '').rstrip(); k = sk
        elif kind == 'num': sk = float(v or 0); k = '%.10g' % sk
        else: sk = float(v.toordinal() + 1721425) if v else 0.0; k = '%.10g' % sk
        out.append((sk, i, k))
    out.sort(key=lambda e: (e[0], e[1]))
    if asc == '0': out.reverse()
    print('@@')
    for sk, i, k in out: print('%s\t%d' % (k, i))
)";
    std::vector<std::string> args{table};
    for (const CdxTagSpec& t : specs)
        for (const std::string& a : {t.expr, t.kind, std::string(t.ascending ? "1" : "0"),
                                     std::string(t.forExpr.empty() ? "-" : "pos")})
            args.push_back(a);
    auto result = testsupport::RunPython(script, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Pairs> out;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "@@") {
            out.emplace_back();
            continue;
        }
        size_t tab = line.rfind('\t');
        out.back().emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    out.resize(specs.size());
    return out;
}

// A unique tag holds one record per key: after rewrites not always the
// lowest (a key whose first record moved away keeps the entry it had).
void ExpectSame(const CdxTagSpec& t, const Pairs& got, const Pairs& python, const char* who, bool rewritten) {
    SCOPED_TRACE(who);
    if (!t.unique) {
        ASSERT_EQ(got.size(), python.size());
        auto diff = std::mismatch(got.begin(), got.end(), python.begin());
        EXPECT_TRUE(diff.first == got.end()) << "first difference at " << (diff.first - got.begin()) << ": "
                                             << diff.first->first << " " << diff.first->second << " against "
                                             << diff.second->first << " " << diff.second->second;
        return;
    }
    Pairs distinct;
    for (const auto& p : python)
        if (distinct.empty() || distinct.back().first != p.first) distinct.push_back(p);
    if (!rewritten) {
        EXPECT_TRUE(got == distinct);
        return;
    }
    Pairs all = python;
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < got.size(); ++i) {
        if (i > 0) EXPECT_NE(got[i].first, got[i - 1].first);
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), got[i])) << got[i].first << " " << got[i].second;
    }
}

DVobjCDXFile& Cdx(DVO_dBHandler& table) { return static_cast<DVobjCDXFile&>(*table.IndexFile(0)); }

void CheckAll(DVO_dBHandler& table, const std::vector<CdxTagSpec>& specs, const std::string& path,
              const std::string& cdx, bool withXBase, bool rewritten, const char* phase) {
    SCOPED_TRACE(phase);
    table.FlushAppends();
    std::vector<Pairs> python = PythonPairs(specs, path);
    DVobjCDXFile& file = Cdx(table);
    ASSERT_EQ(file.TagCount(), static_cast<int>(specs.size()));
    for (size_t i = 0; i < specs.size(); ++i) {
        const CdxTagSpec& t = specs[i];
        SCOPED_TRACE(t.name);
        DVobjIndexTag* tag = file.TagByName(t.name);
        ASSERT_NE(tag, nullptr);
        int64_t keys = 0;
        EXPECT_EQ(tag->CheckTree(keys), "");
        Pairs engine = EngineWalk(*tag);
        EXPECT_EQ(static_cast<int64_t>(engine.size()), keys);
        ExpectSame(t, engine, python[i], "engine walk", rewritten);
        if (withXBase) {
            // XBase lists the stored (ascending) order, whatever the tag's
            // direction.
            Pairs stored = engine;
            if (!t.ascending) std::reverse(stored.begin(), stored.end());
            Pairs xbase = XBasePairs(cdx, t.name, t.kind);
            EXPECT_TRUE(xbase == stored) << "XBase lists " << xbase.size() << " pairs, the engine " << stored.size();
        }
    }
}

void PutRow(DVO_dBHandler& table, const IndexRow& r) {
    table.StrPut(1, r.name);
    table.NumPut(2, r.amt);
    table.DatePut(3, r.born);
}

void AppendRow(DVO_dBHandler& table, const IndexRow& r) {
    table.BlankRecord();
    PutRow(table, r);
    table.Append();
}

void KeepCdxThroughWrites(const std::vector<int>& sizes) {
    for (int n : sizes) {
        SCOPED_TRACE("records " + std::to_string(n));
        TempDir dir;
        std::vector<IndexRow> rows = MakeIndexRows(n, static_cast<unsigned>(n) + 3);
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::FoxPro2, rows);
        std::string cdx = dir.file("t.cdx");
        bool xbase = n <= 3000;
        std::vector<CdxTagSpec> specs = Specs();
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("t.cdx", specs[0].expr, "", true, false);
        DVobjCDXFile& file = Cdx(table);
        for (size_t i = 1; i < specs.size(); ++i)
            file.AddTag(specs[i].name, specs[i].expr, specs[i].forExpr, specs[i].ascending, specs[i].unique);
        // The file's own tag is named after the file.
        ASSERT_TRUE(file.DeleteTag("T"));
        file.AddTag("name", "NAME", "", true, false);
        std::sort(specs.begin(), specs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        CheckAll(table, specs, path, cdx, xbase, false, "bulk build");

        std::vector<IndexRow> more = MakeIndexRows(700, static_cast<unsigned>(n) + 99);
        for (const IndexRow& r : more) AppendRow(table, r);
        CheckAll(table, specs, path, cdx, xbase, false, "appends");

        std::mt19937 rng(static_cast<unsigned>(n));
        int64_t count = table.RecordCount();
        for (int i = 0; i < 400; ++i) {
            int64_t rec = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count));
            table.GoTo(rec);
            IndexRow r = more[rng() % more.size()];
            if (i % 3 == 0) r.name = "ZZ" + std::to_string(i % 7);
            PutRow(table, r);
            table.PutRecord(rec);
        }
        for (int i = 0; i < 50; ++i) {
            table.GoTo(1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count)));
            table.DeleteRecord();
            table.PutRecord(table.RecNo());
        }
        CheckAll(table, specs, path, cdx, xbase, true, "rewrites and deletions");

        // A tag replaced under the same name, one removed.
        file.AddTag("born", "BORN", "", false, false);
        for (auto& s : specs)
            if (s.name == "BORN") s.ascending = false;
        ASSERT_TRUE(file.DeleteTag("pos"));
        EXPECT_FALSE(file.DeleteTag("pos"));
        specs.erase(std::find_if(specs.begin(), specs.end(), [](const auto& s) { return s.name == "POS"; }));
        CheckAll(table, specs, path, cdx, xbase, true, "AddTag and DeleteTag");

        table.Reindex();
        CheckAll(table, specs, path, cdx, xbase, false, "reindex");

        // Reopened from the file: the tag list in name order, every tag read.
        table.CloseIndexes();
        table.OpenIndexes("t.cdx", "");
        std::vector<std::string> names;
        for (int i = 0; i < Cdx(table).TagCount(); ++i) names.push_back(Cdx(table).TagByIndex(i)->TagName());
        std::vector<std::string> want;
        for (const auto& s : specs) want.push_back(s.name);
        EXPECT_EQ(names, want);
        CheckAll(table, specs, path, cdx, false, false, "reopened");
    }
}

}  // namespace

TEST(DbfCdxKept, TagsFollowAppendsRewritesAddDeleteAndReindex) { KeepCdxThroughWrites({0, 1, 3000}); }

TEST(DbfCdxKept, LargeTableKeepsSoundTrees) { KeepCdxThroughWrites({100000}); }
