// dBase III index files: bulk builds over character, numeric and date keys,
// read back by our own walk and by Perl's XBase::Index, seeks, and damaged
// files that give the engine's errors only.

#include "DbfTestSupport.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_ndx.h"
#include "dbf/dbe_shel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace dbf;
using namespace dbftest;
using testsupport::TempDir;

namespace {

using Row = IndexRow;

std::vector<Row> MakeRows(int n) { return MakeIndexRows(n, static_cast<unsigned>(n) + 11); }

std::string WriteTable(const TempDir& dir, const std::vector<Row>& rows) {
    return WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, rows);
}

// (key text, record) in index order: ties in record order; unique keeps the
// first record of a key. Numbers are printed with %.10g, dates as the
// Julian day, a missing date as 1e+100.
std::vector<std::pair<std::string, int32_t>> Expected(const std::vector<Row>& rows, char which, bool unique) {
    struct E {
        std::string text;
        double num;
        int32_t rec;
    };
    std::vector<E> es;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        double num = which == 'N' ? r.amt : (r.born == 0 ? 1e100 : r.born);
        es.push_back({r.name, num, static_cast<int32_t>(i + 1)});
    }
    std::stable_sort(es.begin(), es.end(), [&](const E& a, const E& b) {
        return which == 'C' ? a.text < b.text : a.num < b.num;
    });
    std::vector<std::pair<std::string, int32_t>> out;
    for (const E& e : es) {
        std::string key = which == 'C' ? e.text : testsupport::CFormat("%.10g", e.num);
        if (unique && !out.empty() && out.back().first == key) continue;
        out.emplace_back(key, e.rec);
    }
    return out;
}

// The current key as text: numbers with %.10g.
std::string KeyText(const DVobjNDXReader& ndx) {
    if (ndx.KeyType() == 'C') return ndx.Key().AsString();
    return testsupport::CFormat("%.10g", ndx.Key().AsFloat());
}

std::vector<std::pair<std::string, int32_t>> Walk(DVobjNDXReader& ndx) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (bool ok = ndx.First(); ok; ok = ndx.Next()) {
        out.emplace_back(KeyText(ndx), ndx.RecNo());
    }
    return out;
}

// Every (key, record) pair as Perl's XBase::Index fetches it.
std::vector<std::pair<std::string, int32_t>> PerlPairs(const std::string& path) {
    const std::string script = R"(
use XBase::Index;
my $idx = XBase::Index->new($ARGV[0], type => 'ndx') or die XBase::Index->errstr;
$idx->prepare_select;
while (my ($key, $rec) = $idx->fetch) {
    if ($key =~ /^-?[0-9.eE+]+$/ && $ARGV[1] eq 'num') { printf "%.10g\t%d\n", $key, $rec; }
    else { $key =~ s/ +$//; print "$key\t$rec\n"; }
}
)";
    auto result = testsupport::Run({"perl", "-e", script, path, path.find("_c") != std::string::npos ? "chr" : "num"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::pair<std::string, int32_t>> out;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.rfind('\t');
        out.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    return out;
}

}  // namespace

// Character, numeric and date tags over tables that fill no page, one leaf,
// two levels and three levels; unique tags keep the first record of a key.
TEST(DbfNdx, BulkBuildsReadBackInKeyOrderByOurWalkAndByXBase) {
    for (int n : {0, 1, 1250, 3000, 20000}) {
        TempDir dir;
        std::vector<Row> rows = MakeRows(n);
        std::string path = WriteTable(dir, rows);
        DVO_dBHandler table(path, "", false, false);
        struct Tag {
            const char* file;
            const char* expr;
            char which;
            bool unique;
            char type;
        };
        for (const Tag& t : {Tag{"n_c.ndx", "NAME", 'C', false, 'C'}, Tag{"n_cu.ndx", "NAME", 'C', true, 'C'},
                             Tag{"n_n.ndx", "AMT", 'N', false, 'N'}, Tag{"n_d.ndx", "BORN", 'D', false, 'N'}}) {
            SCOPED_TRACE(std::string(t.file) + " over " + std::to_string(n));
            std::string file = dir.file(t.file);
            auto want = Expected(rows, t.which, t.unique);
            EXPECT_EQ(DVobjNDXFile::Build(table, file, t.expr, t.unique), static_cast<int64_t>(want.size()));
            DVobjNDXReader ndx(file);
            EXPECT_EQ(ndx.KeyType(), t.type);
            EXPECT_EQ(ndx.KeyLength(), t.which == 'C' ? 10 : 8);
            EXPECT_EQ(ndx.EntrySize(), t.which == 'N' ? 20 : t.which == 'D' ? 16 : 20);
            EXPECT_EQ(ndx.KeyExpr(), t.expr);
            EXPECT_TRUE(Walk(ndx) == want);
            if (n <= 3000) {
                auto perl = PerlPairs(file);
                EXPECT_EQ(perl.size(), want.size());
                EXPECT_TRUE(perl == want);
            }
        }
    }
}

TEST(DbfNdx, LayoutOfAnEmptyAndASmallIndex) {
    TempDir dir;
    std::string path = WriteTable(dir, {});
    {
        DVO_dBHandler table(path, "", false, false);
        DVobjNDXFile::Build(table, dir.file("e.ndx"), "NAME", false);
    }
    std::string bytes = FileBytes(dir.file("e.ndx"));
    ASSERT_EQ(bytes.size(), 1024u);  // header and an all-zero root leaf
    EXPECT_EQ(LE32(bytes, 0), 1u);
    EXPECT_EQ(LE32(bytes, 4), 2u);
    EXPECT_EQ(LE16(bytes, 12), 10);
    EXPECT_EQ(LE16(bytes, 14), 504 / 20);
    EXPECT_EQ(bytes.substr(512), std::string(512, '\0'));

    path = WriteTable(dir, {{"ABC", 1.5, 2460375}});
    DVO_dBHandler table(path, "", false, false);
    DVobjNDXFile::Build(table, dir.file("c.ndx"), "NAME", false);
    bytes = FileBytes(dir.file("c.ndx"));
    EXPECT_EQ(bytes.substr(512 + 4 + 8, 10), "ABC       ");  // blank padded
    EXPECT_EQ(LE32(bytes, 512 + 4 + 4), 1u);
    DVobjNDXFile::Build(table, dir.file("n.ndx"), "AMT", false);
    bytes = FileBytes(dir.file("n.ndx"));
    EXPECT_EQ(LE16(bytes, 12), 8);   // numeric keys are stored as doubles
    EXPECT_EQ(LE16(bytes, 18), 20);  // in 20-byte entries
    EXPECT_EQ(LE16(bytes, 14), 25);
    EXPECT_EQ(LE16(bytes, 16), 1);
}

TEST(DbfNdx, FindPositionsOnTheFirstKeyNotBelow) {
    TempDir dir;
    std::vector<Row> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({std::string(1, static_cast<char>('A' + i % 20)) + std::to_string(i % 97), i * 0.5 - 300,
                        i % 5 ? 2450000 + i : 0});
    std::string path = WriteTable(dir, rows);
    DVO_dBHandler table(path, "", false, false);
    DVobjNDXFile::Build(table, dir.file("c.ndx"), "NAME", false);
    DVobjNDXFile::Build(table, dir.file("n.ndx"), "AMT", false);
    DVobjNDXFile::Build(table, dir.file("d.ndx"), "BORN", false);
    DVobjNDXReader c(dir.file("c.ndx"));
    auto text = [](const char* s) {
        TdvVariant v;
        v.SetString(s);
        return v;
    };
    auto num = [](double x) {
        TdvVariant v;
        v.SetFloat(x);
        return v;
    };
    struct Case {
        DVobjNDXReader* file;
        TdvVariant key;
        bool exact;
        int32_t found;       // record or 0
        std::string atKey;   // the key the file stands on after the seek
    };
    DVobjNDXReader n(dir.file("n.ndx"));
    DVobjNDXReader d(dir.file("d.ndx"));
    // "A0" is first held by record 1 (i = 0); "B1" by record 2; "A1" prefixes
    // "A1", "A10", ...; the first key above "T96" does not exist.
    const std::vector<Case> cases = {
        {&c, text("A0"), true, 1, "A0"},
        {&c, text("B1"), true, 2, "B1"},
        {&c, text("A"), false, 1, "A0"},
        {&c, text("A"), true, 0, "A0"},
        {&c, text("A00"), true, 0, "A1"},
        {&c, text("Z"), true, 0, ""},
        {&n, num(-300), true, 1, "-300"},
        {&n, num(-299.75), true, 0, "-299.5"},
        {&n, num(699.5), true, 2000, "699.5"},
        {&n, num(700), true, 0, ""},
        {&d, num(2450001), true, 2, "2450001"},
        {&d, num(1e100), true, 1, "1e+100"},  // records without a date come last
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key.AsString());
        EXPECT_EQ(k.file->Find(k.key, k.exact), k.found);
        if (k.atKey.empty()) {
            EXPECT_TRUE(k.file->Eof());
        } else {
            ASSERT_FALSE(k.file->Eof());
            EXPECT_EQ(KeyText(*k.file), k.atKey);
        }
    }
    // Equal keys run across leaves: after a seek every record of the key
    // follows in record order.
    ASSERT_EQ(c.Find(text("A0"), true), 1);
    std::vector<int32_t> recs;
    do recs.push_back(c.RecNo());
    while (c.Next() && c.Key().AsString() == "A0");
    std::vector<int32_t> want;
    for (int i = 0; i < 2000; ++i)
        if (i % 20 == 0 && i % 97 == 0) want.push_back(i + 1);
    EXPECT_EQ(recs, want);
}

// A key expression asking for a text of gigabytes, given for a new index
// or read from a file's header (then evaluated when a record is written), is
// refused with the expression's error before anything is allocated.
TEST(DbfNdxBadInput, AKeyOfGigabytesIsRefused) {
    TempDir dir;
    const std::string path = WriteTable(dir, MakeRows(3));
    DVO_dBHandler table(path, "", true, false);
    const std::string refused = "Argument for STRZERO must be 65535 or less";
    EXPECT_EQ(ErrorOf([&] { table.CreateIndex(dir.file("k.ndx"), "STRZERO(7, 8888888883)", "", true, false); }),
              refused);
    const std::string file = dir.file("w.ndx");
    testsupport::WriteFile(file, testsupport::ReadFile(TW_FIXTURES_DIR "/dbf/strzero-width.ndx"));
    table.OpenIndexes(file, "");
    EXPECT_EQ(ErrorOf([&] {
                  table.BlankRecord();
                  table.Append();
              }),
              refused);
}

// Damaged files give "Index file %s is corrupted" or "File %s could not be
// found", never a crash or an endless walk.
TEST(DbfNdxBadInput, DamagedFilesGiveTheEngineErrorsOnly) {
    TempDir dir;
    std::string path = WriteTable(dir, MakeRows(3000));
    {
        DVO_dBHandler table(path, "", false, false);
        DVobjNDXFile::Build(table, dir.file("good.ndx"), "NAME", false);
    }
    const std::string good = FileBytes(dir.file("good.ndx"));
    auto expectError = [&](const std::string& bytes, const char* what) {
        SCOPED_TRACE(what);
        std::string file = dir.file("bad.ndx");
        testsupport::WriteFile(file, bytes);
        try {
            DVobjNDXReader ndx(file);
            for (bool ok = ndx.First(); ok; ok = ndx.Next()) {}
            TdvVariant k;
            k.SetString("M");
            ndx.Find(k, false);
            ADD_FAILURE() << "no error";
        } catch (const EDravelError& e) {
            EXPECT_EQ(std::string(e.what()), "Index file " + file + " is corrupted");
        }
    };
    auto set32 = [](std::string b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return b;
    };
    uint32_t root = LE32(good, 0);
    expectError(good.substr(0, 700), "truncated");
    expectError(set32(good, 0, 100000), "root past the end");
    expectError(set32(good, 12, 241), "key length over 240");
    expectError(set32(good, 14, 0), "damaged header");
    // the root's first child points back at the root: a cycle
    expectError(set32(good, root * 512 + 4, root), "cycle");
    // 65535 keys of 65535 bytes: the page check's product passes an int.
    expectError(testsupport::ReadFile(TW_FIXTURES_DIR "/dbf/geometry-overflow.ndx"), "geometry past an int");
    try {
        DVobjNDXReader missing(dir.file("none.ndx"));
        FAIL();
    } catch (const EDravelError& e) {
        EXPECT_EQ(std::string(e.what()), "File " + dir.file("none.ndx") + " could not be found");
    }
    // Random damage: any outcome but a crash or a foreign error.
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        if (round % 10 == 0) bytes.resize(rng() % bytes.size());
        std::string file = dir.file("rnd.ndx");
        testsupport::WriteFile(file, bytes);
        try {
            DVobjNDXReader ndx(file);
            int64_t steps = 0;
            for (bool ok = ndx.First(); ok; ok = ndx.Next()) ASSERT_LT(++steps, 100000);
            TdvVariant k;
            k.SetString("M");
            ndx.Find(k, false);
        } catch (const EDravelError&) {
        }
    }
}

// A file written byte by byte from the published layout by a separate
// program (two levels, three leaves of 20 keys).
TEST(DbfIndexFromLayouts, HandBuiltNdxFileWalksAndSeeks) {
    TempDir dir;
    const std::string script = R"(
import struct, sys
keys = [("K%03d" % i, i + 1) for i in range(60)]
es, kl = 16, 6
def page(entries, interior):
    b = bytearray(512)
    struct.pack_into("<H", b, 0, len(entries) - (1 if interior else 0))
    for i, (child, rec, key) in enumerate(entries):
        struct.pack_into("<II", b, 4 + i * es, child, rec)
        b[4 + i * es + 8: 4 + i * es + 8 + kl] = key.ljust(kl).encode()
    return bytes(b)
leaves = [keys[0:20], keys[20:40], keys[40:60]]
pages = [page([(0, r, k) for k, r in leaf], False) for leaf in leaves]
root = page([(1, 0, leaves[0][-1][0]), (2, 0, leaves[1][-1][0]), (3, 0, "")], True)
head = bytearray(512)
struct.pack_into("<IIIHHHH", head, 0, 4, 5, 0, kl, 504 // es, 0, es)
head[24:28] = b"NAME"
open(sys.argv[1], "wb").write(bytes(head) + b"".join(pages) + root)
)";
    testsupport::RunPython(script, {dir.file("h.ndx")});
    DVobjNDXReader ndx(dir.file("h.ndx"));
    auto walk = Walk(ndx);
    ASSERT_EQ(walk.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "K%03d", i);
        EXPECT_EQ(walk[static_cast<size_t>(i)], std::make_pair(std::string(k), i + 1));
    }
    TdvVariant key;
    key.SetString("K019");  // the highest key of the first leaf
    EXPECT_EQ(ndx.Find(key, true), 20);
    key.SetString("K04");
    EXPECT_EQ(ndx.Find(key, false), 41);
    key.SetString("K0595");
    EXPECT_EQ(ndx.Find(key, true), 0);
    EXPECT_TRUE(ndx.Eof());
}
