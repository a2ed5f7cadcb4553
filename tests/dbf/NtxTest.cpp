// Clipper index files: the key forms, bulk builds (ascending, descending,
// unique and with a FOR condition) read back by our own walk and by Perl's
// XBase, the key counts that close a leaf with the last key, seeks, and
// damaged files.

#include "DbfTestSupport.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_ntx.h"
#include "dbf/dbe_shel.h"
#include "platform/sys/FormatSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<Row> MakeRows(int n) { return MakeIndexRows(n, static_cast<unsigned>(n) + 3); }

std::string WriteTable(const TempDir& dir, const std::vector<Row>& rows) {
    return WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::Clipper, rows);
}

using Pairs = std::vector<std::pair<std::string, int32_t>>;

// (stored key, record) in tag order. Equal keys: record order ascending,
// reverse record order descending; unique keeps the first of each key.
Pairs Expected(const std::vector<Row>& rows, char which, bool ascending, bool unique, bool withFor) {
    Pairs all;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (withFor && !(r.amt > 0)) continue;
        std::string key = which == 'C' ? r.name
                        : which == 'N' ? DVobjNTXFile::NumberKey(r.amt, 12, 2)
                                       : DVobjNTXFile::DateKey(r.born);
        all.emplace_back(key, static_cast<int32_t>(i + 1));
    }
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return ascending ? a.first < b.first : a.first > b.first;
        return ascending ? a.second < b.second : a.second > b.second;
    });
    if (unique) all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                          all.end());
    return all;
}

Pairs Walk(DVobjNTXReader& ntx) {
    Pairs out;
    for (bool ok = ntx.First(); ok; ok = ntx.Next()) out.emplace_back(ntx.Key(), ntx.RecNo());
    return out;
}

// Every (key, record) pair as Perl's XBase::Index fetches it, keys as stored
// text (XBase decodes numeric keys: those are compared as numbers).
Pairs PerlPairs(const std::string& path, bool numeric) {
    auto result = testsupport::Run({"index_dump", numeric ? "-type=num" : "-type=char", path, "x"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Pairs out;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.rfind(' ');
        std::string key = line.substr(0, tab);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (numeric) {
            char* end = nullptr;
            double x = StrToDoubleC(key.c_str(), &end);
            if (key.empty() || *end) {
                ADD_FAILURE() << "not a number from XBase: " << line;
                break;
            }
            key = DVobjNTXFile::NumberKey(x, 12, 2);
        }
        out.emplace_back(key, std::stoi(line.substr(tab + 1)));
    }
    return out;
}

}  // namespace

TEST(DbfNtx, KeyForms) {
    struct Case {
        double value;
        int length, decimals;
        const char* key;
    };
    for (const Case& c : std::vector<Case>{{-5.25, 6, 2, ",,'.*'"},
                                           {5.25, 6, 2, "005.25"},
                                           {-0.0, 6, 2, "000.00"},
                                           {123, 5, 0, "00123"},
                                           {-123, 5, 0, ",,+*)"}})
        EXPECT_EQ(DVobjNTXFile::NumberKey(c.value, c.length, c.decimals), c.key) << c.value;
    // negative keys sort below positive ones, in reverse order of magnitude
    EXPECT_LT(DVobjNTXFile::NumberKey(-10, 6, 2), DVobjNTXFile::NumberKey(-9, 6, 2));
    EXPECT_LT(DVobjNTXFile::NumberKey(-0.01, 6, 2), DVobjNTXFile::NumberKey(0, 6, 2));
    EXPECT_EQ(DVobjNTXFile::DateKey(0), "00000000");
    EXPECT_EQ(DVobjNTXFile::DateKey(2460375), "20240305");
    EXPECT_EQ(DVobjNTXFile::MaxKeysFor(10), 50);
    EXPECT_EQ(DVobjNTXFile::MaxKeysFor(8), 2 * ((1020 / 18 - 1) / 2));
}

// Character, numeric and date tags, descending, unique and FOR tags over
// tables of several sizes; 1,250, 1,275 and 1,300 keys in a 10-character tag
// close a leaf with the very last key, which must still be there.
TEST(DbfNtx, BulkBuildsReadBackInTagOrderByOurWalkAndByXBase) {
    for (int n : {0, 1, 1250, 1275, 1300, 3000, 20000}) {
        TempDir dir;
        std::vector<Row> rows = MakeRows(n);
        std::string path = WriteTable(dir, rows);
        DVO_dBHandler table(path, "", false, false);
        struct Tag {
            const char* file;
            const char* expr;
            char which;
            bool ascending, unique;
            const char* forExpr;
        };
        for (const Tag& t : {Tag{"c.ntx", "NAME", 'C', true, false, ""}, Tag{"cd.ntx", "NAME", 'C', false, false, ""},
                             Tag{"cu.ntx", "NAME", 'C', true, true, ""}, Tag{"n.ntx", "AMT", 'N', true, false, ""},
                             Tag{"d.ntx", "BORN", 'D', true, false, ""}, Tag{"f.ntx", "NAME", 'C', true, false, "AMT > 0"}}) {
            SCOPED_TRACE(std::string(t.file) + " over " + std::to_string(n));
            std::string file = dir.file(t.file);
            Pairs want = Expected(rows, t.which, t.ascending, t.unique, *t.forExpr != 0);
            DVobjNTXFile::Definition def{t.expr, t.forExpr, t.ascending, t.unique};
            EXPECT_EQ(DVobjNTXFile::Build(table, file, def), static_cast<int64_t>(want.size()));
            DVobjNTXReader ntx(file);
            EXPECT_EQ(ntx.KeyLength(), t.which == 'N' ? 12 : t.which == 'D' ? 8 : 10);
            EXPECT_EQ(ntx.Decimals(), t.which == 'N' ? 2 : 0);
            EXPECT_EQ(ntx.Descending(), !t.ascending);
            EXPECT_EQ(ntx.Unique(), t.unique);
            EXPECT_EQ(ntx.ForExpr(), t.forExpr);
            Pairs got = Walk(ntx);
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
            if (n <= 3000 && t.ascending && !*t.forExpr) {  // XBase reads no FOR tags
                Pairs perl = PerlPairs(file, t.which == 'N');
                EXPECT_EQ(perl.size(), want.size());
                auto diff = std::mismatch(perl.begin(), perl.end(), want.begin(), want.end());
                EXPECT_TRUE(diff.first == perl.end() && diff.second == want.end())
                    << "first difference at " << (diff.second - want.begin()) << ": "
                    << (diff.second != want.end() ? diff.second->first + " " + std::to_string(diff.second->second) : "");
            }
        }
    }
}

TEST(DbfNtx, FindInAscendingAndDescendingTags) {
    TempDir dir;
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({std::string(1, static_cast<char>('A' + i % 20)) + std::to_string(i % 97), i * 0.25 - 300, 0});
    std::string path = WriteTable(dir, rows);
    DVO_dBHandler table(path, "", false, false);
    DVobjNTXFile::Build(table, dir.file("a.ntx"), {"NAME", "", true, false});
    DVobjNTXFile::Build(table, dir.file("d.ntx"), {"NAME", "", false, false});
    DVobjNTXFile::Build(table, dir.file("n.ntx"), {"AMT", "", true, false});
    DVobjNTXReader a(dir.file("a.ntx")), d(dir.file("d.ntx")), n(dir.file("n.ntx"));
    struct Case {
        DVobjNTXReader* file;
        std::string key;
        bool exact;
        int32_t found;
        std::string atKey;  // empty: end of file
    };
    const std::vector<Case> cases = {
        {&a, "A0", true, 1, "A0"},  {&a, "A", false, 1, "A0"},   {&a, "A", true, 0, "A0"},
        {&a, "A00", true, 0, "A1"}, {&a, "Z", true, 0, ""},      {&d, "A97", true, 0, "A96"},
        {&d, "T95", true, 1260, "T95"},
        {&d, "0", true, 0, ""},
        {&n, DVobjNTXFile::NumberKey(-300, 12, 2), true, 1, DVobjNTXFile::NumberKey(-300, 12, 2)},
        {&n, DVobjNTXFile::NumberKey(449.75, 12, 2), true, 3000, DVobjNTXFile::NumberKey(449.75, 12, 2)},
        {&n, DVobjNTXFile::NumberKey(-0.1, 12, 2), true, 0, DVobjNTXFile::NumberKey(0, 12, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.file->Find(c.key, c.exact), c.found);
        if (c.atKey.empty()) EXPECT_TRUE(c.file->Eof());
        else EXPECT_EQ(c.file->Key(), c.atKey);
    }
    // a run of equal keys crosses pages and interior items
    ASSERT_EQ(a.Find("A0", true), 1);
    std::vector<int32_t> recs;
    do recs.push_back(a.RecNo());
    while (a.Next() && a.Key() == "A0");
    std::vector<int32_t> want;
    for (int i = 0; i < 3000; ++i)
        if (i % 20 == 0 && i % 97 == 0) want.push_back(i + 1);
    EXPECT_EQ(recs, want);
}

TEST(DbfNtxBadInput, DamagedFilesGiveTheEngineErrorsOnly) {
    TempDir dir;
    std::string path = WriteTable(dir, MakeRows(3000));
    {
        DVO_dBHandler table(path, "", false, false);
        DVobjNTXFile::Build(table, dir.file("good.ntx"), {"NAME", "", true, false});
    }
    const std::string good = FileBytes(dir.file("good.ntx"));
    auto set32 = [](std::string b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return b;
    };
    auto set16 = [](std::string b, size_t at, uint16_t v) {
        b[at] = static_cast<char>(v);
        b[at + 1] = static_cast<char>(v >> 8);
        return b;
    };
    uint32_t root = LE32(good, 4);
    uint32_t firstSlot = LE16(good, root + 2);
    struct Case {
        std::string bytes;
        const char* what;
    };
    const std::vector<Case> cases = {
        {good.substr(0, 1500), "truncated"},
        {set32(good, 4, 100000000), "root past the end"},
        {set16(good, 14, 241), "key length over 240"},
        {set16(good, 18, 0), "damaged header"},
        {set32(good, root + firstSlot, root), "cycle"},
        {set16(good, root, 5000), "item count over the page"},
    };
    std::string file = dir.file("bad.ntx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(file, c.bytes);
        try {
            DVobjNTXReader ntx(file);
            for (bool ok = ntx.First(); ok; ok = ntx.Next()) {}
            ntx.Find("M", false);
            ADD_FAILURE() << "no error";
        } catch (const EDravelError& e) {
            EXPECT_EQ(std::string(e.what()), "Index file " + file + " is corrupted");
        }
    }
    try {
        DVobjNTXReader missing(dir.file("none.ntx"));
        FAIL();
    } catch (const EDravelError& e) {
        EXPECT_EQ(std::string(e.what()), "File " + dir.file("none.ntx") + " could not be found");
    }
    std::mt19937 rng(9);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        if (round % 10 == 0) bytes.resize(rng() % bytes.size());
        testsupport::WriteFile(file, bytes);
        try {
            DVobjNTXReader ntx(file);
            int64_t steps = 0;
            for (bool ok = ntx.First(); ok; ok = ntx.Next()) ASSERT_LT(++steps, 100000);
            ntx.Find("M", false);
        } catch (const EDravelError&) {
        }
    }
}

// A file written byte by byte from the published layout by a separate
// program, with leaf slots in another order than the offset table lists them.
TEST(DbfIndexFromLayouts, HandBuiltNtxFileWalksAndSeeks) {
    TempDir dir;
    const std::string script = R"(
import struct, sys
ntx = sys.argv[1]
keys = [("K%03d" % i, i + 1) for i in range(60)]
# NTX: key length 6, items of 14 bytes, 62 per page; leaves K000-K019, K021-K040,
# K042-K059 and a root with items K020, K041 and the pointer item.
mk = 2 * ((1020 // 16 - 1) // 2)
def ntx_page(items, reverse):
    b = bytearray(1024)
    struct.pack_into("<H", b, 0, len(items) - (1 if items and items[0][0] else 0))
    order = list(range(mk + 1))
    if reverse:
        order = order[:len(items)][::-1] + order[len(items):]
    for j in range(mk + 1):
        struct.pack_into("<H", b, 2 + 2 * j, 2 * mk + 4 + order[j] * 14)
    for j, (child, rec, key) in enumerate(items):
        at = 2 * mk + 4 + order[j] * 14
        struct.pack_into("<II", b, at, child, rec)
        b[at + 8: at + 14] = key.ljust(6).encode()
    return bytes(b)
l0 = ntx_page([(0, r, k) for k, r in keys[0:20]], True)
l1 = ntx_page([(0, r, k) for k, r in keys[21:41]], True)
l2 = ntx_page([(0, r, k) for k, r in keys[42:60]], False)
rt = ntx_page([(1024, keys[20][1], keys[20][0]), (2048, keys[41][1], keys[41][0]), (3072, 0, "")], False)
head = bytearray(1024)
struct.pack_into("<HHIIHHHHH", head, 0, 6, 1, 4096, 0, 14, 6, 0, mk, 1)
head[22:26] = b"NAME"
open(ntx, "wb").write(bytes(head) + l0 + l1 + l2 + rt)
)";
    testsupport::RunPython(script, {dir.file("h.ntx")});
    std::vector<std::pair<std::string, int32_t>> want;
    for (int i = 0; i < 60; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "K%03d", i);
        want.emplace_back(k, i + 1);
    }
    DVobjNTXReader ntx(dir.file("h.ntx"));
    EXPECT_EQ(Walk(ntx), want);
    EXPECT_EQ(ntx.Find("K020", true), 21);  // an interior item
    EXPECT_EQ(ntx.Find("K03", false), 31);
    EXPECT_EQ(ntx.Find("K0595", true), 0);
    EXPECT_TRUE(ntx.Eof());
}
