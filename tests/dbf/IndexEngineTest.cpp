// Index files kept by the table: NDX and NTX tags built in bulk, then kept
// through appends, rewrites that change keys, deleted records and a reindex;
// checked after every phase by the tree walker, by Perl's XBase::Index and
// against python3-dbfread's rows sorted in python3. Seeks, ranges and tag
// order through the table handler; foreign files built from the layouts;
// damaged files; shared appends from two processes; encrypted tables.

#include "DbfTestSupport.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_ndx.h"
#include "dbf/dbe_ntx.h"
#include "dbf/dbe_shel.h"
#include "platform/sys/FormatSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace dbf;
using namespace dbftest;
using testsupport::TempDir;

namespace {

using Pairs = std::vector<std::pair<std::string, int32_t>>;

// A tag under test: file name, key, condition, direction, uniqueness and
// how its keys print ("chr", "num" or "date").
struct TagSpec {
    // The extension decides which format is created and how keys are compared, and the name
    // without it becomes the tag name.
    std::string file;
    std::string expr;
    // An empty text means that the tag has no condition and covers the whole table.
    std::string forExpr;
    bool ascending = true;
    bool unique = false;
    // Chooses the branch in Canon and the switches passed to the outside readers, so it has to fit
    // the type of the key expression.
    std::string kind;
};

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Compares the extension in lower case as written, so the specs have to use ".ntx" and not ".NTX".
bool IsNtx(const TagSpec& t) { return t.file.size() > 4 && t.file.substr(t.file.size() - 4) == ".ntx"; }

// The engine's own walk in tag order through the tag.
Pairs EngineWalk(DVobjIndexTag& tag) {
    Pairs out;
    // Ends the walk after about a million entries, so that a tree whose links run in a circle
    // fails the test instead of hanging it.
    int guard = 0;
    // Position returns the record number of the entry it reaches, and 0 once there is none. The
    // key is read in the loop body while the tag still stands on that entry.
    for (int32_t rec = tag.Position(kTagTop); rec != 0; rec = tag.Position(kTagNext)) {
        std::string key = tag.KeyText(tag.CurrentKey());
        out.emplace_back(key, rec);
        if (++guard > 1000000) break;
    }
    return out;
}

// Keys as the comparison prints them: NDX numbers and dates with %.10g; NTX
// numbers with two decimals, dates as yyyymmdd.
std::string Canon(const TagSpec& t, const std::string& key) {
    if (t.kind == "chr") {
        std::string k = key;
        while (!k.empty() && k.back() == ' ') k.pop_back();
        return k;
    }
    // These keys are already text in the form yyyymmdd and need no conversion.
    if (IsNtx(t) && t.kind == "date") return key;
    double x = StrToDoubleC(key.c_str());
    if (IsNtx(t) && t.kind == "num") {
        // Stored form: negative digits inverted.
        std::string k = key;
        // In a negative number the digits are stored as the characters 92 - c, so '0' (48) becomes
        // ',' (44) and '9' (57) becomes '#' (35). Any one of them marks the key as negative. For
        // example "+*.'," turns back into "12.50" and is then given its minus sign.
        bool negative = k.find_first_of(",+*)('&%$#") != std::string::npos;
        if (negative)
            for (char& c : k)
                if (c != '.') c = static_cast<char>(92 - c);
        x = StrToDoubleC(k.c_str()) * (negative ? -1 : 1);
        // Two decimals, so the stored width and leading padding play no part in the comparison.
        return testsupport::CFormat("%.2f", x);
    }
    return testsupport::CFormat("%.10g", x);
}

Pairs Canonical(const TagSpec& t, const Pairs& p) {
    Pairs out;
    for (const auto& [k, r] : p) out.emplace_back(Canon(t, k), r);
    return out;
}

// Every (key, record) pair as Perl's XBase::Index lists it.
Pairs XBasePairs(const TagSpec& t, const std::string& path) {
    Pairs out;
    if (IsNtx(t)) {
        // NTX dates are read with the character type, since their keys are text. The exit code is
        // checked without stopping, so a failed run also shows up as a difference in the pairs.
        auto result = testsupport::Run({"index_dump", t.kind == "num" ? "-type=num" : "-type=char", path, "x"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::istringstream in(result.out);
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the last space, because the key itself may contain spaces or end in
            // padding.
            size_t sp = line.rfind(' ');
            std::string key = line.substr(0, sp);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            if (t.kind == "num") key = testsupport::CFormat("%.2f", StrToDoubleC(key.c_str()));
            out.emplace_back(key, std::stoi(line.substr(sp + 1)));
        }
        return out;
    }
    // NDX holds numbers and dates as numeric keys, so both are printed with %.10g, just as Canon
    // prints the engine's keys. Character keys lose their trailing spaces, and a tab separates the
    // key from the record number.
    const std::string script = R"(
use XBase::Index;
my $idx = XBase::Index->new($ARGV[0], type => 'ndx') or die XBase::Index->errstr;
$idx->prepare_select;
while (my ($key, $rec) = $idx->fetch) {
    if ($ARGV[1] ne 'chr') { printf "%.10g\t%d\n", $key, $rec; }
    else { $key =~ s/ +$//; print "$key\t$rec\n"; }
}
)";
    auto result = testsupport::Run({"perl", "-e", script, path, t.kind});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.rfind('\t');
        out.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    return out;
}

// What python3 makes of the table read by python3-dbfread: every (key,
// record) pair of each tag in key order, printed as Canon prints them. Ties
// are left to the comparison (a rewritten record joins its equal keys at
// their end), so records are listed in record order within a key.
std::vector<Pairs> PythonPairs(const std::vector<TagSpec>& specs, const std::string& table) {
    // Keeps the order of specs, so entry i of the result belongs to specs[i]. For a condition just
    // the fact that there is one is handed on, not its text, so a spec with a new condition needs
    // a look at the helper too.
    std::vector<dbftest::DbfreadTag> tags;
    for (const TagSpec& t : specs)
        tags.push_back({t.expr, t.kind, t.ascending, !t.forExpr.empty(), IsNtx(t) ? "ntx" : "ndx"});
    return dbftest::DbfreadKeyPairs(tags, table);
}

// Same keys in the same order, and the same (key, record) pairs; a unique
// tag holds one record of each key, which must carry that key.
// After rewrites a unique tag may hold fewer keys: a key whose first record
// moved away keeps no entry for the later records that share it.
void ExpectSameTag(const TagSpec& t, const Pairs& got, const Pairs& python, const char* who, bool rewritten) {
    SCOPED_TRACE(who);
    if (t.unique) {
        // The Python pairs are sorted by key, so comparing neighbours is enough to reduce them to
        // one pair per key.
        Pairs distinct;
        for (const auto& p : python)
            if (distinct.empty() || distinct.back().first != p.first) distinct.push_back(p);
        // A failed ASSERT returns from this function, so the loop below can index distinct by the
        // positions of got as long as the tag was not rewritten.
        if (!rewritten) { ASSERT_EQ(got.size(), distinct.size()); }
        std::vector<std::pair<std::string, int32_t>> all(python.begin(), python.end());
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i < got.size(); ++i) {
            if (!rewritten) { EXPECT_EQ(got[i].first, distinct[i].first) << i; }
            if (i > 0) { EXPECT_NE(got[i].first, got[i - 1].first); }
            // Looks the pair up in the full list, not in distinct: the tag may have kept another
            // record of the same key. The list was sorted above because binary_search depends on
            // it.
            EXPECT_TRUE(std::binary_search(all.begin(), all.end(), got[i])) << got[i].first << " " << got[i].second;
        }
        return;
    }
    ASSERT_EQ(got.size(), python.size());
    // Counted first and checked once, so that one shifted entry gives a single failure and not
    // thousands.
    size_t keyMismatches = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].first != python[i].first) ++keyMismatches;
    EXPECT_EQ(keyMismatches, 0u);
    // Equal keys may stand in a different record order on the two sides. Engine pairs (A,5), (A,2)
    // and Python pairs (A,2), (A,5) have the same key sequence and become equal after sorting,
    // while a wrong or missing record still shows.
    Pairs a = got, b = python;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b);
}

void CheckTag(DVobjIndexTag& tag, const TagSpec& t, const Pairs& python, const std::string& indexPath,
              bool withXBase, bool rewritten = false) {
    // CheckTree returns an empty text for a sound tree and reports the number of keys it counted
    // here. The walk must then deliver exactly that many entries.
    int64_t keys = 0;
    EXPECT_EQ(tag.CheckTree(keys), "");
    Pairs engine = Canonical(t, EngineWalk(tag));
    EXPECT_EQ(static_cast<int64_t>(engine.size()), keys);
    ExpectSameTag(t, engine, python, "engine walk", rewritten);
    if (withXBase && t.forExpr.empty()) {  // XBase reads no FOR tags
        Pairs xbase = XBasePairs(t, indexPath);
        // Stricter than the comparison with Python: both readers follow the same tree, so even
        // records with equal keys must come in the same order.
        EXPECT_TRUE(xbase == engine) << "XBase lists " << xbase.size() << " pairs, the engine " << engine.size();
    }
}

// Fills the record buffer with name, amount and date. Nothing is stored until the caller uses
// Append or PutRecord.
void PutRow(DVO_dBHandler& table, const IndexRow& r) {
    table.StrPut(1, r.name);
    table.NumPut(2, r.amt);
    table.DatePut(3, r.born);
}

// BlankRecord comes first so that no value of the record the table stood on is carried into the
// new one.
void AppendRow(DVO_dBHandler& table, const IndexRow& r) {
    table.BlankRecord();
    PutRow(table, r);
    table.Append();
}

// One tag per key type. Tests create the files in this order, so the position in the list is also
// the slot number passed to IndexFile.
const std::vector<TagSpec>& NdxTags() {
    static const std::vector<TagSpec> tags = {
        {"c.ndx", "NAME", "", true, false, "chr"},
        {"n.ndx", "AMT", "", true, false, "num"},
        {"d.ndx", "BORN", "", true, false, "date"},
    };
    return tags;
}

// Adds to the three key types a descending tag, a unique tag and one with a condition, which the
// NDX list does not have.
const std::vector<TagSpec>& NtxTags() {
    static const std::vector<TagSpec> tags = {
        {"c.ntx", "NAME", "", true, false, "chr"},   {"n.ntx", "AMT", "", true, false, "num"},
        {"d.ntx", "BORN", "", true, false, "date"},  {"cd.ntx", "NAME", "", false, false, "chr"},
        {"cu.ntx", "NAME", "", true, true, "chr"},   {"nf.ntx", "AMT", "AMT > 0", true, false, "num"},
    };
    return tags;
}

// Bulk build over n records, then appends, rewrites that change keys,
// deleted records and a reindex; every tag is checked after each phase.
void KeepTagsThroughWrites(TdvDBFTypes type, const std::vector<TagSpec>& specs, const std::vector<int>& sizes) {
    for (int n : sizes) {
        SCOPED_TRACE("records " + std::to_string(n));
        TempDir dir;
        // The seed is derived from the size, so a run can be repeated exactly: 1250 records use
        // seed 1257, and the appended rows below use 1349.
        std::vector<IndexRow> rows = MakeIndexRows(n, static_cast<unsigned>(n) + 7);
        std::string path = WriteIndexTable(dir.file("t.dbf"), type, rows);
        // Goes by the starting size; later phases add 700 records and still use XBase.
        bool xbase = n <= 3000;
        auto checkAll = [&](DVO_dBHandler& table, const char* phase, bool rewritten = false) {
            SCOPED_TRACE(phase);
            // Python reads the file from disk, so appended records still held by the handler have
            // to be written first.
            table.FlushAppends();
            // Worked out anew in each phase, since the phases change the rows.
            std::vector<Pairs> python = PythonPairs(specs, path);
            for (size_t i = 0; i < specs.size(); ++i) {
                SCOPED_TRACE(specs[i].file);
                // Relies on the files being created in the order of specs, so that slot i holds
                // the tag of specs[i].
                CheckTag(*table.IndexFile(static_cast<int>(i))->TagByIndex(0), specs[i], python[i],
                         dir.file(specs[i].file), xbase, rewritten);
            }
        };
        DVO_dBHandler table(path, "", true, false);
        for (const TagSpec& t : specs) table.CreateIndex(dir.file(t.file), t.expr, t.forExpr, t.ascending, t.unique);
        checkAll(table, "bulk build");

        // These rows also supply the values for the rewrites below, so many rewritten keys equal
        // keys that are already in the tree.
        std::vector<IndexRow> more = MakeIndexRows(700, static_cast<unsigned>(n) + 99);
        for (const IndexRow& r : more) AppendRow(table, r);
        checkAll(table, "appends");

        std::mt19937 rng(static_cast<unsigned>(n));
        // Taken after the appends, so it is at least 700 even when the table started empty and the
        // modulo below has no zero divisor.
        int64_t count = table.RecordCount();
        for (int i = 0; i < 400; ++i) {
            int64_t rec = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count));
            table.GoTo(rec);
            IndexRow r = more[rng() % more.size()];
            // Every third rewrite takes one of seven names from ZZ0 to ZZ6. They are meant to
            // crowd long runs of equal keys together, while the other rewrites take their names
            // from the appended rows.
            if (i % 3 == 0) r.name = "ZZ" + std::to_string(i % 7);
            PutRow(table, r);
            table.PutRecord(rec);
        }
        for (int i = 0; i < 50; ++i) {
            // The deletion mark is set in the current record and stored by PutRecord, so it takes
            // the same path as other rewrites.
            table.GoTo(1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count)));
            table.DeleteRecord();
            table.PutRecord(table.RecNo());
        }
        // From here on a unique tag may lack keys whose first record has moved away, so the flag
        // relaxes its comparison.
        checkAll(table, "rewrites and deletions", true);

        table.Reindex();
        // The rebuild reads the whole table again, which restores such missing keys, so the strict
        // comparison applies once more.
        checkAll(table, "reindex");
    }
}

}  // namespace

TEST(DbfIndexKept, NdxTagsFollowAppendsRewritesAndReindex) {
    // Size 0 grows the tree from an empty file by appends alone, while 1250 starts from a
    // bulk-built tree that the appends then have to split.
    KeepTagsThroughWrites(TdvDBFTypes::DBaseIII, NdxTags(), {0, 1250});
}

TEST(DbfIndexKept, NtxTagsFollowAppendsRewritesAndReindex) {
    KeepTagsThroughWrites(TdvDBFTypes::Clipper, NtxTags(), {0, 1250});
}

TEST(DbfIndexKept, MoreSizesFollowAppendsRewritesAndReindex) {
    // A single record is the smallest tree with a key in it, and 3000 is the largest starting size
    // that is still checked with XBase.
    KeepTagsThroughWrites(TdvDBFTypes::DBaseIII, NdxTags(), {1, 3000});
    KeepTagsThroughWrites(TdvDBFTypes::Clipper, NtxTags(), {1, 3000});
}

// Keys added and removed at random straight on the tag, against a model:
// leaves empty out, interior items of the true B-tree take keys from below,
// separators follow, the whole tree empties and fills again.
TEST(DbfIndexKept, RandomAddsAndDeletesKeepTheTreeSound) {
    for (const char* ext : {".ndx", ".ntx"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        // The table stays empty. Keys go straight into the tag with made-up record numbers, so the
        // tree is exercised without table writes.
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, {});
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(std::string("r") + ext, "NAME", "", true, false);
        DVobjIndexTag& tag = *table.IndexFile(0)->TagByIndex(0);
        std::vector<std::pair<std::string, int32_t>> model;
        std::mt19937 rng(21);
        // Pads to the 10 characters of the key, so that the text handed to KeyAdd and KeyDelete
        // has the stored length.
        auto key = [](int k) {
            std::string s = "K" + std::to_string(k);
            s.resize(10, ' ');
            return s;
        };
        // Compares content and order separately. The sorted pairs must equal the model, which has
        // no useful order of its own, and the walk must not step to a smaller key. Records that
        // share a key may come in either order.
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            int64_t keys = 0;
            ASSERT_EQ(tag.CheckTree(keys), "");
            ASSERT_EQ(keys, static_cast<int64_t>(model.size()));
            Pairs walk = EngineWalk(tag);
            Pairs want;
            for (const auto& [k, r] : model) want.emplace_back(Trimmed(k), r);
            std::sort(want.begin(), want.end());
            Pairs sorted = walk;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_TRUE(sorted == want);
            for (size_t i = 1; i < walk.size(); ++i) ASSERT_LE(walk[i - 1].first, walk[i].first);
        };
        int32_t next = 1;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3000; ++i) {
                // Adds about twice as often as it deletes, so 3000 steps leave roughly 1000 keys.
                // They are drawn from 500 different texts, which makes duplicates common.
                if (model.empty() || rng() % 3 != 0) {
                    std::string k = key(static_cast<int>(rng() % 500));
                    ASSERT_TRUE(tag.KeyAdd(k, next));
                    model.emplace_back(k, next++);
                } else {
                    size_t at = rng() % model.size();
                    // Needs the record number as well as the key, because the same text is usually
                    // stored for several records.
                    ASSERT_TRUE(tag.KeyDelete(model[at].first, model[at].second));
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                if (i % 500 == 0) check("mixed");
            }
            check("after the mixed run");
            // Delete down to a tenth, then to nothing.
            while (model.size() > 300) {
                size_t at = rng() % model.size();
                ASSERT_TRUE(tag.KeyDelete(model[at].first, model[at].second));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            check("thinned");
            // Compared with XBase in the first round, when the thinned tree holds 300 keys.
            if (round == 0) {
                TagSpec t{std::string("r") + ext, "NAME", "", true, false, "chr"};
                Pairs xbase = XBasePairs(t, dir.file(t.file)), engine = EngineWalk(tag);
                // Finds the first differing pair, so that the failure message names a position as
                // well as the two sizes.
                auto diff = std::mismatch(xbase.begin(), xbase.end(), engine.begin(), engine.end());
                EXPECT_TRUE(diff.first == xbase.end() && diff.second == engine.end())
                    << "XBase " << xbase.size() << " pairs, engine " << engine.size() << ", first difference at "
                    << (diff.second - engine.begin());
            }
            // Empties the tree from the end of the model. The next round then has to fill it again
            // from nothing.
            while (!model.empty()) {
                ASSERT_TRUE(tag.KeyDelete(model.back().first, model.back().second));
                model.pop_back();
            }
            check("emptied");
            // Deleting from an empty tree has to report that nothing was found.
            EXPECT_FALSE(tag.KeyDelete(key(1), 1));
        }
    }
}

// Large trees: four levels of NDX, deep NTX; our walker and python only.
TEST(DbfIndexKept, LargeTablesKeepSoundTrees) {
    // Puts an NTX and an NDX on the same table. At this size the XBase comparison is skipped,
    // which leaves CheckTree, the engine's walk and Python.
    KeepTagsThroughWrites(TdvDBFTypes::Clipper, {{"c.ntx", "NAME", "", true, false, "chr"},
                                                 {"c.ndx", "NAME", "", true, false, "chr"}},
                          {100000});
}

// The NTX bulk build keeps the last key when the key count is a multiple of
// the page fill plus one.
TEST(DbfIndexKept, NtxBulkBuildKeepsTheLastKeyAtEveryFillBoundary) {
    // The formula in the layout script further down gives 50 items per NTX page for 10-character
    // keys. So 51 and 52 lie just past one page, and 1275 is 25 times 51.
    for (int n : {1250, 1275, 1300, 51, 52, 2551}) {
        SCOPED_TRACE(n);
        TempDir dir;
        std::vector<IndexRow> rows = MakeIndexRows(n, static_cast<unsigned>(n));
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, rows);
        DVO_dBHandler table(path, "", true, false);
        TagSpec t{"c.ntx", "NAME", "", true, false, "chr"};
        table.CreateIndex(dir.file(t.file), t.expr, "", true, false);
        // The lost key would be the last one, so it shows as a walk one entry shorter than the
        // list from Python.
        CheckTag(*table.IndexFile(0)->TagByIndex(0), t, PythonPairs({t}, path)[0], dir.file(t.file), true);
    }
}

// Seeks, tag order, ranges and skips through the table handler.
TEST(DbfIndexHandler, SeekSkipRangeAndTagOrder) {
    TempDir dir;
    std::vector<IndexRow> rows;
    // The amount and date depend on how many rows exist before the new one is added. Record 1 gets
    // -3.5, record 6 gets 1.5 and record 7 gets 2.5, so the order by AMT is the record order.
    for (const char* name : {"DELTA", "ALPHA", "CHARLIE", "BRAVO", "ALPHA", "ECHO", "ABLE"})
        rows.push_back({name, static_cast<double>(rows.size()) - 3.5, 2450000 + static_cast<int32_t>(rows.size())});
    for (auto type : {TdvDBFTypes::DBaseIII, TdvDBFTypes::Clipper}) {
        std::string ext = type == TdvDBFTypes::Clipper ? ".ntx" : ".ndx";
        SCOPED_TRACE(ext);
        std::string path = WriteIndexTable(dir.file("s" + ext + ".dbf"), type, rows);
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("names" + ext, "NAME", "", true, false);  // in the table's folder
        table.CreateIndex("amts" + ext, "AMT", "", true, false);
        EXPECT_TRUE(table.IndexesOpen());
        EXPECT_EQ(table.OpenIndex("NAMES" + ext), -1);  // already open, any case
        table.SelectTag("names", false);
        std::vector<int64_t> order;
        for (table.GoTo(kGoFirst); !table.Eof(); table.GoTo(kGoNext)) order.push_back(table.RecNo());
        // In key order: ABLE, ALPHA (record 2), ALPHA (record 5), BRAVO, CHARLIE, DELTA, ECHO. The
        // backward walk must give the exact reverse, including the two equal keys.
        EXPECT_EQ(order, (std::vector<int64_t>{7, 2, 5, 4, 3, 1, 6}));
        std::vector<int64_t> back;
        for (table.GoTo(kGoLast); !table.Bof(); table.GoTo(kGoPrevious)) back.push_back(table.RecNo());
        EXPECT_EQ(back, (std::vector<int64_t>{6, 1, 3, 4, 5, 2, 7}));

        struct Seek {
            const char* key;
            bool exact;
            bool found;
            int64_t rec;
        };
        // Without exact matching a key may be the beginning of a stored one, so CH finds CHARLIE,
        // and with it CH finds nothing. ZULU lies past the last key, and AC falls between ABLE and
        // ALPHA, so a key that merely follows must not count as found.
        for (const Seek& s : {Seek{"ALPHA", false, true, 2}, Seek{"CH", false, true, 3}, Seek{"CH", true, false, 0},
                              Seek{"BRAVO", true, true, 4}, Seek{"ZULU", false, false, 0}, Seek{"AC", false, false, 0}}) {
            SCOPED_TRACE(s.key);
            table.SetExactMatch(s.exact);
            EXPECT_EQ(table.Seek(s.key), s.found);
            if (s.found) EXPECT_EQ(table.RecNo(), s.rec);
            else EXPECT_TRUE(table.Eof());
        }
        table.SetExactMatch(false);
        // Looks in the named tag while "names" stays the current one. The result is a record
        // number, or -1 for a missing key as well as for an unknown tag.
        EXPECT_EQ(table.SeekInTag("AMTS", "1.5"), 6);
        EXPECT_EQ(table.SeekInTag("AMTS", "1.25"), -1);
        EXPECT_EQ(table.SeekInTag("NOPE", "1"), -1);

        table.Seek("BRAVO");
        table.Skip(2);
        EXPECT_EQ(table.RecNo(), 1);  // BRAVO, CHARLIE, DELTA
        table.Skip(-10);
        // Skipping further than there are records ends at Bof or Eof and raises no error.
        EXPECT_TRUE(table.Bof());
        table.GoTo(kGoFirst);
        table.Skip(10);
        EXPECT_TRUE(table.Eof());

        // Sets the range and places the table on its first record, so the loop below starts
        // without a move. The upper bound works as a prefix: DELTA begins with D and is still
        // inside, which gives records 4, 3 and 1.
        table.SetRange("B", "D");
        order.clear();
        for (; !table.Eof(); table.GoTo(kGoNext)) order.push_back(table.RecNo());
        EXPECT_EQ(order, (std::vector<int64_t>{4, 3, 1}));
        table.SetRange("X", "Z");
        // A range that holds no key is at its end at once.
        EXPECT_TRUE(table.Eof());
        table.ClearRange();

        // Keep the position when the tag changes.
        table.Seek("ECHO");
        // With true the table stays on ECHO, record 6, with amount 1.5. The next step follows the
        // new tag and reaches amount 2.5 in record 7.
        table.SelectTag("AMTS", true);
        EXPECT_EQ(table.RecNo(), 6);
        table.GoTo(kGoNext);
        EXPECT_EQ(table.RecNo(), 7);
        EXPECT_THROW(table.SelectTag("NONE", false), EDravelError);
        try {
            table.SelectTag(" none ", false);
        } catch (const EDravelError& e) {
            // The name is trimmed and put in upper case before it is looked up, and the message
            // shows that form.
            EXPECT_STREQ(e.what(), "Cannot find index tag NONE");
        }
        EXPECT_EQ(table.TagByNumber(2)->TagName(), "AMTS" + std::string(ext == ".ndx" ? "" : ""));
        // Tags are numbered from 1, so with two files open number 3 does not exist and gives a
        // null pointer.
        EXPECT_EQ(table.TagByNumber(3), nullptr);
        EXPECT_EQ(table.TagByExpression("amt", false, false), table.TagByNumber(2));

        // Locate through the tag and by scanning.
        EXPECT_TRUE(table.Locate("NAME", {"CHAR"}, 0, true, false));
        // CHAR matches the beginning of CHARLIE because partial matching is switched on in this
        // call. The calls below find "echo" when case is ignored and miss it when case counts.
        EXPECT_EQ(table.RecNo(), 3);
        EXPECT_TRUE(table.Locate("NAME", {"echo"}, 0, false, true));
        EXPECT_EQ(table.RecNo(), 6);
        EXPECT_FALSE(table.Locate("NAME", {"echo"}, 0, false, false));
        EXPECT_TRUE(table.Locate("NAME", {"ALPHA"}, 2, false, false));
        // With 2 as the third argument the hit is the later ALPHA in record 5, not the one in
        // record 2.
        EXPECT_EQ(table.RecNo(), 5);

        // A rewrite moves the record in tag order; the position follows.
        table.SelectTag("NAMES", false);
        table.Seek("ABLE");
        // ABLE was the first key and FOXTROT becomes the last. So the next step reaches the end,
        // and the first record in tag order is now ALPHA, record 2.
        table.StrPut(1, "FOXTROT");
        table.PutRecord(table.RecNo());
        EXPECT_EQ(table.RecNo(), 7);
        table.GoTo(kGoNext);
        EXPECT_TRUE(table.Eof());
        table.GoTo(kGoFirst);
        EXPECT_EQ(table.RecNo(), 2);
        // An empty tag name returns to the order of the records in the file and, with false, goes
        // to the first of them.
        table.SelectTag("", false);
        EXPECT_EQ(table.RecNo(), 1);

        table.CloseIndexes();
        EXPECT_FALSE(table.IndexesOpen());
        // The list may mix commas, semicolons, blanks and quotation marks. The second argument
        // names the tag to select once the files are open.
        table.OpenIndexes("names" + ext + ", \"amts" + ext + "\";", "AMTS");
        EXPECT_EQ(table.IndexFileCount(), 2);
        ASSERT_TRUE(table.CurrentTag());
        EXPECT_EQ(table.CurrentTag()->TagName(), "AMTS");
    }
}

TEST(DbfIndexHandler, OpeningByNameAndItsErrors) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, MakeIndexRows(30, 1));
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("k", "NAME", "", true, false);  // k.ndx beside the table
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("k.ndx")));
    // This file exists but has an extension the engine does not open as an index, so below it is
    // reported as not found.
    testsupport::WriteFile(dir.file("x.idx"), "whatever");
    // Two blocks of 0xFF bytes stand in the place of a header and a page, so opening has to end in
    // the corruption error.
    testsupport::WriteFile(dir.file("bad.ndx"), std::string(1024, '\xff'));
    DVO_dBHandler table(path, "", true, false);
    struct Case {
        std::string name;
        std::string error;
    };
    for (const Case& c : {Case{"none.ndx", "File none.ndx could not be found"},
                          Case{"x.idx", "File x.idx could not be found"},
                          Case{"bad.ndx", "Index file " + dir.file("bad.ndx") + "->BAD is corrupted"}}) {
        try {
            table.OpenIndex(c.name);
            // Reached when OpenIndex succeeds, which would otherwise pass without notice.
            ADD_FAILURE() << c.name;
        } catch (const EDravelError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // The result is the slot number. Slot 0 shows that the three failed attempts left no slot
    // occupied.
    EXPECT_EQ(table.OpenIndex("k"), 0);
    EXPECT_EQ(table.OpenIndex("K.NDX"), -1);  // open already: names compare without case
    EXPECT_EQ(table.IndexFileName("k"), dir.file("k.ndx"));
    EXPECT_EQ(table.FindIndexFile("K.ndx"), 0);
    EXPECT_EQ(table.FindIndexFile("j.ndx"), -1);

    // 63 slots: the 64th file is refused, naming it, instead of being left
    // open and unmaintained.
    for (int i = 1; i < DVO_dBHandler::kMaxIndexFiles; ++i)
        table.CreateIndex("i" + std::to_string(i) + ".ndx", "AMT", "", true, false);
    // The file k already holds slot 0, so the loop starts at 1 and adds 62 files, which fills the
    // table's 63 slots.
    EXPECT_EQ(table.IndexFileCount(), 63);
    try {
        table.CreateIndex("last.ndx", "AMT", "", true, false);
        ADD_FAILURE();
    } catch (const EDravelError& e) {
        EXPECT_NE(std::string(e.what()).find("last.ndx"), std::string::npos) << e.what();
    }
}

// Files written byte by byte from the published layouts by python3: the
// engine seeks and walks them, and keeps them through appends.
TEST(DbfIndexFromLayouts, HandBuiltFilesServeTheTable) {
    TempDir dir;
    std::vector<IndexRow> rows;
    // Has to give the same keys as the script: K100 to K159, with record i + 1 holding key i.
    // Otherwise the indexes would point at records with other names.
    for (int i = 0; i < 60; ++i) rows.push_back({"K" + std::to_string(100 + i), 0, 0});
    // Both files hold the same 60 keys but place them differently. In the NDX the three leaves
    // hold 20 keys each, and the root repeats the highest key of each leaf. In the NTX the keys
    // K120 and K140 stand in the root alone, so the leaves hold 20, 19 and 19. Each NTX page keeps
    // a table of item offsets in front: for 10-character keys 50 items fit, and the first one
    // starts at 2 * 50 + 4 = 104.
    const std::string script = R"(
import struct, sys
folder = sys.argv[1]
keys = [("K%03d" % (100 + i), i + 1) for i in range(60)]
# NDX: two levels, three leaves of 20 keys, key length 10
es, kl = 20, 10
def page(entries, interior):
    b = bytearray(512)
    struct.pack_into("<H", b, 0, len(entries) - (1 if interior else 0))
    for i, (child, rec, key) in enumerate(entries):
        struct.pack_into("<II", b, 4 + i * es, child, rec)
        b[4 + i * es + 8: 4 + i * es + 8 + kl] = key.ljust(kl).encode()
    return bytes(b)
leaves = [keys[0:20], keys[20:40], keys[40:60]]
pages = [page([(0, r, k) for k, r in leaf], False) for leaf in leaves]
root = page([(1, 0, leaves[0][-1][0]), (2, 0, leaves[1][-1][0]), (3, 0, leaves[2][-1][0])], True)
head = bytearray(512)
struct.pack_into("<IIIHHHH", head, 0, 4, 5, 0, kl, 504 // es, 0, es)
head[24:28] = b"NAME"
open(folder + "/h.ndx", "wb").write(bytes(head) + b"".join(pages) + root)
# NTX: a true B-tree, root with two items over three leaves
mk = 2 * ((1020 // (kl + 10) - 1) // 2)
ies = kl + 8
def npage(items, pointer):
    b = bytearray(1024)
    struct.pack_into("<H", b, 0, len(items))
    for j in range(mk + 1):
        struct.pack_into("<H", b, 2 + 2 * j, 2 * mk + 4 + j * ies)
    allitems = items + ([(pointer, 0, "")] if pointer else [])
    for j, (child, rec, key) in enumerate(allitems):
        at = 2 * mk + 4 + j * ies
        struct.pack_into("<II", b, at, child, rec)
        b[at + 8: at + 8 + kl] = key.ljust(kl).encode()
    return bytes(b)
l1 = npage([(0, r, k) for k, r in keys[0:20]], 0)
l2 = npage([(0, r, k) for k, r in keys[21:40]], 0)
l3 = npage([(0, r, k) for k, r in keys[41:60]], 0)
rootp = npage([(1024, keys[20][1], keys[20][0]), (2048, keys[40][1], keys[40][0])], 3072)
h = bytearray(1024)
struct.pack_into("<HHIIHHHHH", h, 0, 6, 1, 4096, 0, ies, kl, 0, mk, 1)
h[22:26] = b"NAME"
open(folder + "/h.ntx", "wb").write(bytes(h) + l1 + l2 + l3 + rootp)
)";
    for (auto type : {TdvDBFTypes::DBaseIII, TdvDBFTypes::Clipper}) {
        std::string ext = type == TdvDBFTypes::Clipper ? ".ntx" : ".ndx";
        SCOPED_TRACE(ext);
        std::string path = WriteIndexTable(dir.file("t" + ext + ".dbf"), type, rows);
        // Writes both files anew in each pass, so the second format does not depend on what the
        // first pass did in the folder.
        auto run = testsupport::RunPython(script, {dir.path().string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        DVO_dBHandler table(path, "", true, false);
        table.OpenIndexes(dir.file("h" + ext), "H");
        std::vector<int64_t> order;
        for (table.GoTo(kGoFirst); !table.Eof(); table.GoTo(kGoNext)) order.push_back(table.RecNo());
        ASSERT_EQ(order.size(), 60u);
        for (int i = 0; i < 60; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i + 1);
        table.SetExactMatch(true);
        // Picks the edges of the hand-made pages: the last key of the first leaf (19), the two
        // keys that stand in the NTX root (20 and 40), a first key after a separator (21) and both
        // ends.
        for (int i : {0, 19, 20, 21, 40, 59}) {
            EXPECT_TRUE(table.Seek("K" + std::to_string(100 + i))) << i;
            EXPECT_EQ(table.RecNo(), i + 1);
        }
        // Longer than the last key K159 and sorted after it, so an exact search must run off the
        // end without a match.
        EXPECT_FALSE(table.Seek("K1595"));
        // Appends go into the foreign tree and split its pages.
        for (int i = 0; i < 200; ++i) AppendRow(table, {"K" + std::to_string(100 + (i * 37) % 60) + "A", 0, 0});
        table.FlushAppends();
        int64_t keys = 0;
        EXPECT_EQ(table.CurrentTag()->CheckTree(keys), "");
        // The 60 original keys plus 200 appended ones. Since 37 and 60 have no common factor, i *
        // 37 % 60 runs through all 60 numbers, and the new keys with their A suffix are spread
        // over the whole tree, each stored three or four times.
        EXPECT_EQ(keys, 260);
        TagSpec t{"h" + ext, "NAME", "", true, false, "chr"};
        CheckTag(*table.CurrentTag(), t, PythonPairs({t}, path)[0], dir.file("h" + ext), true);
    }
}

// An encrypted table's index pages are scrambled in 512-byte pieces and
// read back through the engine.
TEST(DbfIndexHandler, EncryptedTableIndexRoundTrips) {
    TempDir dir;
    std::vector<IndexRow> rows = MakeIndexRows(2000, 77);
    for (auto type : {TdvDBFTypes::DBaseIII, TdvDBFTypes::Clipper}) {
        std::string ext = type == TdvDBFTypes::Clipper ? ".ntx" : ".ndx";
        SCOPED_TRACE(ext);
        std::string plainPath = WriteIndexTable(dir.file("p" + ext + ".dbf"), type, rows);
        // Starts empty, so the password can be set before any row is written. The rows are then
        // stored under the password from the start.
        std::string path = WriteIndexTable(dir.file("e" + ext + ".dbf"), type, {});
        {
            DVO_dBHandler plain(plainPath, "", true, false);
            plain.CreateIndex(dir.file("p" + ext), "NAME", "", true, false);
        }
        {
            // An encrypted copy of the same rows, its index made while it fills.
            DVO_dBHandler table(path, "", true, false);
            table.SetPassword("secret");
        }
        {
            // Opened again with the password, which a handler needs from now on to read the table
            // and its index.
            DVO_dBHandler table(path, "secret", true, false);
            table.CreateIndex(dir.file("e" + ext), "NAME", "", true, false);
            for (const IndexRow& r : rows) AppendRow(table, r);
            // Appending key by key fills pages differently from a bulk build. The rebuild gives
            // the file the same structure as the plain one, so the sizes can be compared.
            table.Reindex();
        }
        std::string plainBytes = FileBytes(dir.file("p" + ext));
        std::string bytes = FileBytes(dir.file("e" + ext));
        ASSERT_EQ(bytes.size(), plainBytes.size());
        // The same length but different bytes: scrambling changes the contents of a block and not
        // its size.
        EXPECT_NE(bytes.substr(512, 512), plainBytes.substr(512, 512));
        DVO_dBHandler table(path, "secret", true, false);
        table.OpenIndexes("e" + ext, "E");
        int64_t keys = 0;
        EXPECT_EQ(table.CurrentTag()->CheckTree(keys), "");
        EXPECT_EQ(keys, 2000);
        DVO_dBHandler plain(plainPath, "", true, false);
        plain.OpenIndexes("p" + ext, "P");
        // Read through the engine, the two files must list the same keys and records in the same
        // order.
        EXPECT_TRUE(EngineWalk(*table.CurrentTag()) == EngineWalk(*plain.CurrentTag()));
        EXPECT_TRUE(table.Seek(rows[1234].name));
        // Compares the name and not the record number, since a generated name may occur more than
        // once.
        EXPECT_EQ(Trimmed(table.RawGet(1)), rows[1234].name);
    }
}

// Two processes append to one shared table with its NDX and NTX, under each
// lock protocol; both indexes hold every key afterwards.
TEST(DbfIndexShared, TwoProcessesAppendUnderEachLockProtocol) {
    for (TdvLockProtocol protocol : {TdvLockProtocol::Default, TdvLockProtocol::DB4Lock, TdvLockProtocol::ClipLock}) {
        SCOPED_TRACE(static_cast<int>(protocol));
        TempDir dir;
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, MakeIndexRows(100, 3));
        {
            // Closed again before the fork, so neither process inherits an open table or index.
            DVO_dBHandler table(path, "", true, false);
            table.CreateIndex("s.ndx", "NAME", "", true, false);
            table.CreateIndex("s.ntx", "NAME", "", true, false);
        }
        const int perProcess = 150;
        auto work = [&](int who) {
            // Runs in both processes and opens its own handler after the fork. Both choose the
            // same lock protocol before they open the indexes, because locks taken in different
            // places would not keep the two apart.
            DVO_dBHandler table(path, "", true, true);
            table.SetLockProtocol(protocol);
            table.OpenIndexes("s.ndx;s.ntx", "");
            for (int i = 0; i < perProcess; ++i) {
                table.BlankRecord();
                // The prefix P or Q keeps the keys of the two processes apart, so a lost append
                // can be traced to its writer.
                table.StrPut(1, (who == 0 ? "P" : "Q") + std::to_string(1000 + i));
                table.Append();
            }
        };
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                work(1);
            } catch (...) {
                // Carries an exception in the child over to the parent, which otherwise sees
                // nothing but the exit code.
                code = 3;
            }
            // The child must not return into the test, where its copy of the temporary directory
            // object would be destroyed and the remaining tests would run a second time.
            _exit(code);
        }
        work(0);
        int status = 0;
        // The parent waits for the child before it opens the table for checking, so the writes of
        // both are finished.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        DVO_dBHandler table(path, "", true, false);
        table.OpenIndexes("s.ndx;s.ntx", "");
        // 100 original records plus 150 from each process makes 400. A record number used twice
        // would show here as a smaller count.
        EXPECT_EQ(table.RecordCount(), 100 + 2 * perProcess);
        for (int slot = 0; slot < 2; ++slot) {
            TagSpec t{slot == 0 ? "s.ndx" : "s.ntx", "NAME", "", true, false, "chr"};
            CheckTag(*table.IndexFile(slot)->TagByIndex(0), t, PythonPairs({t}, path)[0], dir.file(t.file), true);
        }
    }
}

// A reader of a shared NTX file sees another writer's keys: the update
// counter in the header tells it to reload.
TEST(DbfIndexShared, NtxReaderReloadsOnTheUpdateCounter) {
    TempDir dir;
    std::vector<IndexRow> rows;
    for (const char* n : {"B", "D", "F"}) rows.push_back({n, 1, 0});
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, rows);
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("u.ntx", "NAME", "", true, false);
    }
    // Two handlers in one process stand in for two users. Both open the file as shared and hold
    // their own view of its pages.
    DVO_dBHandler reader(path, "", true, true);
    reader.OpenIndexes("u.ntx", "U");
    DVO_dBHandler writer(path, "", true, true);
    writer.OpenIndexes("u.ntx", "");
    // Slot 0 was opened from a file with the extension .ntx, which is what makes this cast valid.
    auto* ntx = static_cast<DVobjNTXFile*>(writer.IndexFile(0));
    uint16_t before = ntx->UpdateCounter();
    reader.GoTo(kGoFirst);
    // Reads the page before the writer changes it, so the reader holds an old copy when C is
    // added.
    EXPECT_EQ(Trimmed(reader.RawGet(1)), "B");
    AppendRow(writer, {"C", 1, 0});
    EXPECT_EQ(ntx->UpdateCounter(), before + 1);
    reader.GoTo(kGoNext);
    // C lies between B and D, so without a reload the reader would step from B straight to D.
    EXPECT_EQ(Trimmed(reader.RawGet(1)), "C");
    reader.GoTo(kGoNext);
    EXPECT_EQ(Trimmed(reader.RawGet(1)), "D");
    // The counter runs 1 … 32767 and starts again at 1.
    ntx->SetUpdateCounter(32767);
    AppendRow(writer, {"E", 1, 0});
    EXPECT_EQ(ntx->UpdateCounter(), 1);
    // Reads the counter from the file itself, two bytes at offset 2 with the low byte first, so
    // the restart is shown on disk and not just in memory.
    EXPECT_EQ(LE16(FileBytes(dir.file("u.ntx")), 2), 1);
}

// A new index over an empty key expression: found by fuzzing, the MDX tag
// evaluated a key it never compiled. Every format refuses it with the
// engine's error and leaves the table usable.
TEST(DbfIndexBadInput, AnEmptyKeyExpressionIsRefused) {
    const std::pair<TdvDBFTypes, const char*> formats[] = {{TdvDBFTypes::DBaseIII, "e.ndx"},
                                                           {TdvDBFTypes::Clipper, "e.ntx"},
                                                           {TdvDBFTypes::DBaseIV, "e.mdx"},
                                                           {TdvDBFTypes::FoxPro2, "e.cdx"}};
    for (const auto& [type, file] : formats) {
        SCOPED_TRACE(file);
        TempDir dir;
        DVO_dBHandler table(WriteIndexTable(dir.file("t.dbf"), type, MakeIndexRows(5, 3)), "", true, false);
        // The message has two spaces in a row because the empty expression is printed between
        // them.
        EXPECT_EQ(ErrorOf([&] { table.CreateIndex(dir.file(file), "", "", true, false); }),
                  "Index expression  cannot be evaluated");
        table.GoTo(kGoFirst);
        EXPECT_EQ(table.RecNo(), 1);
    }
}

// Damaged files opened through the table give the engine's errors only.
TEST(DbfIndexBadInput, AHeaderWhoseGeometryPassesAnIntIsRefused) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, MakeIndexRows(50, 3));
    // The prepared file is copied beside the table, so it can be opened by its bare name.
    testsupport::WriteFile(dir.file("o.ndx"), testsupport::ReadFile(TW_FIXTURES_DIR "/dbf/geometry-overflow.ndx"));
    DVO_dBHandler table(path, "", true, false);
    try {
        // The damage may be noticed on opening or on the first move, so both calls stand inside
        // the try block.
        table.OpenIndexes("o.ndx", "O");
        table.GoTo(kGoFirst);
        ADD_FAILURE() << "no error";
    } catch (const EDravelError& e) {
        EXPECT_NE(std::string(e.what()).find("is corrupted"), std::string::npos) << e.what();
    }
}

TEST(DbfIndexBadInput, DamagedFilesThroughTheTable) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, MakeIndexRows(3000, 9));
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("g.ndx", "NAME", "", true, false);
        table.CreateIndex("g.ntx", "NAME", "", true, false);
    }
    for (const char* ext : {".ndx", ".ntx"}) {
        SCOPED_TRACE(ext);
        // Read after the handler above has been closed. The damaged copies go to a separate file
        // named r, so this text stays the starting point for all 300 rounds.
        const std::string good = FileBytes(dir.file(std::string("g") + ext));
        // A fixed seed, so a round that fails can be repeated with the same damage.
        std::mt19937 rng(11);
        for (int round = 0; round < 300; ++round) {
            std::string bytes = good;
            int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k) {
                // Mostly in the header and the first pages, where the
                // structure lives.
                size_t at = round % 2 ? rng() % std::min<size_t>(bytes.size(), 4096) : rng() % bytes.size();
                // Odd rounds change bytes within the first 4096, even rounds anywhere in the file.
                // The new byte is random and may happen to equal the old one.
                bytes[at] = static_cast<char>(rng());
            }
            // Every tenth round also cuts the file to a random shorter length, possibly to
            // nothing.
            if (round % 10 == 0) bytes.resize(rng() % bytes.size());
            std::string name = std::string("r") + ext;
            testsupport::WriteFile(dir.file(name), bytes);
            try {
                // An EDravelError is an accepted outcome and so is a run without an error. An
                // exception of another type, a crash or a hang fails the test.
                WorkIndexes(path, name);
            } catch (const EDravelError&) {
            }
        }
    }
}

// The update lock's region by protocol, and emptying a file to one root.
TEST(DbfIndexHandler, LockRegionsExtensionsAndResetFile) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, MakeIndexRows(500, 4));
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex("up.NTX", "NAME", "", true, false);  // the extension in any case
    table.CreateIndex("up.Ndx", "AMT", "", true, false);
    struct Case {
        TdvLockProtocol protocol;
        int64_t offset, length;
    };
    // The region belongs to the protocol and not to the index format, so the NTX in slot 0 and the
    // NDX in slot 1 must report the same values after each change.
    for (const Case& c : {Case{TdvLockProtocol::Default, 0x7FFFFFFE, 1}, Case{TdvLockProtocol::FoxLock, 0x7FFFFFFE, 1},
                          Case{TdvLockProtocol::DB4Lock, 0xEFFFFFFELL, 2},
                          Case{TdvLockProtocol::ClipLock, 1000000000, 1}}) {
        table.SetLockProtocol(c.protocol);
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(table.IndexFile(slot)->LockOffset(), c.offset);
            EXPECT_EQ(table.IndexFile(slot)->LockLength(), c.length);
        }
    }
    table.CloseIndexes();
    table.OpenIndexes("up.NTX;up.Ndx", "UP");
    EXPECT_EQ(table.IndexFile(0)->TagByIndex(0)->FormatName(), "NTX");
    EXPECT_EQ(table.IndexFile(1)->TagByIndex(0)->FormatName(), "NDX");
    for (int slot = 0; slot < 2; ++slot) {
        DVobjIndexFile& file = *table.IndexFile(slot);
        file.ResetFile();
        // What remains is a header and one empty root page: 1024 + 1024 bytes for the NTX and 512
        // + 512 for the NDX.
        EXPECT_EQ(file.FileSize(), slot == 0 ? 2048 : 1024);
        // Starts at -1 so that the 0 expected below has to come from CheckTree and is not left
        // over from the declaration.
        int64_t keys = -1;
        EXPECT_EQ(file.TagByIndex(0)->CheckTree(keys), "");
        EXPECT_EQ(keys, 0);
        EXPECT_EQ(file.TagByIndex(0)->Position(kTagTop), 0);
        file.Reindex();
        EXPECT_EQ(file.TagByIndex(0)->CheckTree(keys), "");
        // The table still has its 500 records, so a reindex brings all the keys back into the
        // emptied file.
        EXPECT_EQ(keys, 500);
    }
}

// A password change takes the open index files along: every whole 512-byte
// block reads back identical through the new key, and back without a key
// XBase reads the tags as before.
TEST(DbfIndexHandler, PasswordChangeKeepsIndexesReadable) {
    TempDir dir;
    std::vector<IndexRow> rows = MakeIndexRows(1500, 31);
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, rows);
    std::vector<TagSpec> specs = {{"pw.ndx", "NAME", "", true, false, "chr"},
                                  {"pw.ntx", "AMT", "", true, false, "num"}};
    std::vector<std::string> plainBytes;
    {
        DVO_dBHandler table(path, "", true, false);
        for (const TagSpec& t : specs) table.CreateIndex(t.file, t.expr, "", true, false);
        // Taken before the first password is set. Every later state of the files is measured
        // against these bytes.
        for (const TagSpec& t : specs) plainBytes.push_back(FileBytes(dir.file(t.file)));
        table.SetPassword("first");
    }
    // Undoes the scrambling outside the engine, block by block with the given key, and returns the
    // plain bytes. The buffer is changed in place, since source and target are the same. A rest
    // shorter than 512 bytes at the end of a file stays as it is.
    auto plainThrough = [&](const std::string& file, const std::string& key) {
        std::string bytes = FileBytes(file);
        for (size_t at = 0; at + 512 <= bytes.size(); at += 512) {
            auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
            ScrambleBuffer(key, p, p, 512, 0);
        }
        return bytes;
    };
    for (size_t i = 0; i < specs.size(); ++i) {
        std::string file = dir.file(specs[i].file);
        // Both checks are needed: the first shows that the file was changed at all, the second
        // that the given key leads back to the original.
        EXPECT_NE(FileBytes(file), plainBytes[i]);
        EXPECT_EQ(plainThrough(file, "first"), plainBytes[i]);
    }
    {
        DVO_dBHandler table(path, "first", true, false);
        table.OpenIndexes("pw.ndx;pw.ntx", "");
        // Must replace the first key and not scramble on top of it. The check below applies the
        // second key alone and would otherwise not arrive at the plain bytes.
        table.SetPassword("second");
        for (size_t i = 0; i < specs.size(); ++i)
            EXPECT_EQ(plainThrough(dir.file(specs[i].file), "second"), plainBytes[i]);
        table.SelectTag("PW", false);
        // The index must still work through the handler that changed the password, without being
        // opened again.
        EXPECT_TRUE(table.Seek(rows[700].name));
        table.SetPassword("");
    }
    std::vector<Pairs> python = PythonPairs(specs, path);
    DVO_dBHandler table(path, "", true, false);
    table.OpenIndexes("pw.ndx;pw.ntx", "");
    for (size_t i = 0; i < specs.size(); ++i) {
        // The files have gone through two keys and back, and must now be byte for byte what they
        // were before the first password.
        EXPECT_EQ(FileBytes(dir.file(specs[i].file)), plainBytes[i]);
        CheckTag(*table.IndexFile(static_cast<int>(i))->TagByIndex(0), specs[i], python[i], dir.file(specs[i].file),
                 true);
    }
}
