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
#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/FormatSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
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

std::string Num(double x) { return testsupport::CFormat("%.10g", x); }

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
        if (kind != "chr") key = Num(StrToDoubleC(key.c_str()));
        out.emplace_back(key, std::stoi(line.substr(sp + 1)));
    }
    return out;
}

// python3-dbfread's rows (deleted ones included, they keep their keys),
// sorted by key and record in python3, for each spec.
std::vector<Pairs> PythonPairs(const std::vector<CdxTagSpec>& specs, const std::string& table) {
    std::vector<dbftest::DbfreadTag> tags;
    for (const CdxTagSpec& t : specs) tags.push_back({t.expr, t.kind, t.ascending, !t.forExpr.empty(), "cdx"});
    return dbftest::DbfreadKeyPairs(tags, table);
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
        if (i > 0) {
            EXPECT_NE(got[i].first, got[i - 1].first);
        }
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

namespace {

// The file's form of a number key: trailing zero bytes are not stored.
std::string FileForm(std::string key) {
    while (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
}

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// Table of the given rows, NAME C(10), AMT N(12,2), BORN D.
std::string RowsTable(TempDir& dir, const std::vector<IndexRow>& rows) {
    return WriteIndexTable(dir.file("e.dbf"), TdvDBFTypes::FoxPro2, rows);
}

std::string Node(const std::string& bytes, int64_t at) { return bytes.substr(static_cast<size_t>(at), 512); }

}  // namespace

TEST(DbfCdxKeys, NumberKeysAreOrderPreservingBytes) {
    struct Case {
        double value;
        std::string file;  // hex of the stored bytes
    } cases[] = {
        {1.0, "BFF0"},
        {0.0, "80"},
        {-0.0, "80"},
        {2.0, "C0"},
        {-1.0, "400FFFFFFFFFFFFF"},
        // Inverted negative keys keep their 0xFF bytes: -2.0 shortened to
        // 0x3F would sort below -2.5.
        {-2.0, "3FFFFFFFFFFFFFFF"},
        {-2.5, "3FFBFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string key = CdxNumberKey(c.value);
        EXPECT_EQ(Hex(FileForm(key)), c.file);
        EXPECT_EQ(CdxNumberFromKey(FileForm(key)), c.value);
    }
    // Byte order (a proper prefix first) is value order, file forms too.
    std::vector<double> values = {-1e6, -1234.5, -2.5, -2.0, -1.0, -0.5, -1e-9, 0, 1e-9, 0.5, 1, 2, 2.5, 1e6};
    for (size_t i = 1; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_LT(CdxNumberKey(values[i - 1]), CdxNumberKey(values[i]));
        EXPECT_LT(FileForm(CdxNumberKey(values[i - 1])), FileForm(CdxNumberKey(values[i])));
    }
}

TEST(DbfCdxKeys, GeneralCollationWeightsAndMarks) {
    // Code page 1252: Ä 0xC4, É 0xC9.
    const std::string arger = "Arger", aerger = "\xC4rger", cafe = "CAFE", cafeAcute = "CAF\xC9";
    std::string a = CdxGeneralKey(arger), ae = CdxGeneralKey(aerger);
    EXPECT_EQ(Hex(a), "6075686675");  // weights only: every mark is plain
    EXPECT_EQ(a, ae.substr(0, 5));
    EXPECT_EQ(Hex(ae.substr(5)), "F4");
    EXPECT_LT(a, ae);
    std::string c = CdxGeneralKey(cafe), ca = CdxGeneralKey(cafeAcute);
    EXPECT_EQ(c.size(), 4u);
    EXPECT_EQ(Hex(ca.substr(4)), "F0F0F1");
    EXPECT_LT(c, ca);
    // Upper and lower case weigh the same; digits below letters.
    EXPECT_EQ(CdxGeneralKey("abc"), CdxGeneralKey("ABC"));
    EXPECT_LT(CdxGeneralKey("9"), CdxGeneralKey("A"));
    // Expansions: Æ as A and E.
    EXPECT_EQ(CdxGeneralKey("\xC6").substr(0, 2), CdxGeneralKey("AE").substr(0, 2));
}

// A tag of the GENERAL collation: keys twice the expression's length, marks
// stored as their low four bits and read back, accented names after plain.
TEST(DbfCdxKeys, GeneralTagKeepsAccentsAfterPlainLetters) {
    TempDir dir;
    std::vector<IndexRow> rows = {{"\xC4rger", 1, 0}, {"CAF\xC9", 2, 0}, {"Arger", 3, 0}, {"cafe", 4, 0},
                                  {"Zebra", 5, 0},    {"arger", 6, 0}};
    std::string path = RowsTable(dir, rows);
    DVO_dBHandler table(path, "", true, false);
    Pairs want = {{"", 3}, {"", 6}, {"", 1}, {"", 4}, {"", 2}, {"", 5}};
    auto records = [](const Pairs& p) {
        std::vector<int32_t> r;
        for (const auto& e : p) r.push_back(e.second);
        return r;
    };
    {
        DVobjCDXFile file(&table, true, true, false, true, dir.file("g.cdx"));
        file.SetDefaultCollation(2);
        ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
        DVobjIndexTag& tag = *file.TagByName("NAME");
        EXPECT_EQ(tag.KeyLength(), 20);
        EXPECT_EQ(records(EngineWalk(tag)), records(want));
        std::string bytes = FileBytes(dir.file("g.cdx"));
        int64_t header = static_cast<DVobjCDXTag&>(tag).HeaderOffset();
        EXPECT_EQ(bytes.substr(static_cast<size_t>(header) + 494, 7), "GENERAL");
        EXPECT_EQ(bytes[static_cast<size_t>(header) + 15], 2);
    }
    // A new key after reopening: the marks read back and are compared as
    // the engine made them.
    DVobjCDXFile again(&table, false, false, false, true, dir.file("g.cdx"));
    ASSERT_TRUE(again.Opened());
    DVobjCDXTag& t2 = static_cast<DVobjCDXTag&>(*again.TagByName("NAME"));
    EXPECT_EQ(t2.Collation(), 2);
    EXPECT_EQ(records(EngineWalk(t2)), records(want));
    TdvExpValue v;
    v.SetText("\xC0rger");  // À: grave accent, mark 0xF2, before Ä's 0xF4
    ASSERT_TRUE(t2.KeyAdd(t2.StoredKey(v), 7));
    EXPECT_EQ(records(EngineWalk(t2)), (std::vector<int32_t>{3, 6, 7, 1, 4, 2, 5}));
    int64_t keys = 0;
    EXPECT_EQ(t2.CheckTree(keys), "");
    EXPECT_EQ(keys, 7);
    // A partial seek by weights finds the first of the letters.
    EXPECT_EQ(t2.Find(t2.SearchKey("arg"), false), 3);
}

TEST(DbfCdxLayout, NewFileStructureTagAndLeafEntries) {
    TempDir dir;
    std::string path = RowsTable(dir, {{"AB", 1, 0}, {"ABC", 2, 0}, {"AB", 3, 0}});
    DVO_dBHandler table(path, "", true, false);
    {
        // A new file: the structure tag's header and its empty root leaf.
        DVobjCDXFile file(&table, true, true, false, true, dir.file("n.cdx"));
        ASSERT_TRUE(file.Opened());
        EXPECT_EQ(file.FileSize(), 1536);
        EXPECT_EQ(file.AllocPage(), 1536);
        std::string bytes = FileBytes(dir.file("n.cdx"));
        EXPECT_EQ(LE32(bytes, 0), 1024u);
        EXPECT_EQ(static_cast<uint8_t>(bytes[14]), 0xE0);
        EXPECT_EQ(bytes[12], 10);
        std::string root = Node(bytes, 1024);
        EXPECT_EQ(root[0], 3);
        EXPECT_EQ(root[2], 0);
        EXPECT_EQ(LE32(root, 4), 0xFFFFFFFFu);
        EXPECT_EQ(LE32(root, 8), 0xFFFFFFFFu);
        EXPECT_EQ(LE32(root, 12) & 0xFFFF, 488u);
        EXPECT_EQ(root[23], 3);
    }
    DVobjCDXFile file(&table, true, true, false, true, dir.file("n.cdx"));
    ASSERT_TRUE(file.AddTag("cust", "NAME", "", true, false));
    ASSERT_TRUE(file.AddTag("uniq", "NAME", "", true, true));
    // The name is stored upper-cased in the structure tag.
    DVobjCDXTag& s = file.StructureTag();
    std::vector<std::string> names;
    for (int32_t r = s.Position(kTagTop); r != 0; r = s.Position(kTagNext)) names.push_back(s.KeyText(s.CurrentKey()));
    EXPECT_EQ(names, (std::vector<std::string>{"CUST", "UNIQ"}));
    // Leaf of "AB" (records 1 and 3) and "ABC": the second "AB" shares two
    // bytes and lacks eight; "ABC" shares two and lacks seven, one new byte.
    std::string bytes = FileBytes(dir.file("n.cdx"));
    auto& cust = static_cast<DVobjCDXTag&>(*file.TagByName("CUST"));
    std::string leaf = Node(bytes, cust.Root());
    ASSERT_EQ(leaf[0], 3);
    ASSERT_EQ(leaf[2], 3);
    int n = leaf[23], recBits = leaf[20], dupBits = leaf[21];
    EXPECT_EQ(n, 3);
    EXPECT_EQ(dupBits, 4);
    struct Want {
        uint32_t rec;
        int dup, trail;
    } want[] = {{1, 0, 8}, {3, 2, 8}, {2, 2, 7}};
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        for (int j = 0; j < n; ++j) v |= uint32_t{static_cast<uint8_t>(leaf[static_cast<size_t>(24 + i * n + j)])} << (8 * j);
        EXPECT_EQ(v & ((1u << recBits) - 1), want[i].rec) << i;
        EXPECT_EQ(static_cast<int>((v >> recBits) & 15), want[i].dup) << i;
        EXPECT_EQ(static_cast<int>((v >> (recBits + 4)) & 15), want[i].trail) << i;
    }
    EXPECT_EQ(leaf.substr(509), "CAB");
    // The unique tag keeps the lower record of the equal keys.
    EXPECT_EQ(EngineWalk(*file.TagByName("UNIQ")), (Pairs{{"AB", 1}, {"ABC", 2}}));
    // Every tag deleted: the file is rebuilt with the structure tag alone.
    EXPECT_TRUE(file.DeleteTag("cust"));
    EXPECT_TRUE(file.DeleteTag("UNIQ"));
    EXPECT_EQ(file.FileSize(), 1536);
    EXPECT_EQ(file.TagCount(), 0);
}

// Leaves written by record writes start from two bytes per entry info and
// grow with the table's record count; the bulk build starts from three.
TEST(DbfCdxLayout, EntryInfoBytesFollowTheRecordCount) {
    for (int records : {40, 300}) {
        SCOPED_TRACE(records);
        TempDir dir;
        std::vector<IndexRow> rows;
        for (int i = 1; i <= records; ++i) rows.push_back({"K" + std::to_string(i % 40), i <= 40 ? 1.0 : -1.0, 0});
        std::string path = RowsTable(dir, rows);
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("f.cdx", "NAME", "AMT > 0", true, false);
        auto& tag = static_cast<DVobjCDXTag&>(*Cdx(table).TagByIndex(0));
        std::string leaf = Node(FileBytes(dir.file("f.cdx")), tag.Root());
        ASSERT_EQ(leaf[0], 3);
        EXPECT_EQ(leaf[23], 3);
        EXPECT_EQ(leaf[2], 40);
        table.GoTo(1);
        table.StrPut(1, "K0a");
        table.PutRecord(1);
        leaf = Node(FileBytes(dir.file("f.cdx")), tag.Root());
        EXPECT_EQ(leaf[23], records <= 255 ? 2 : 3);
        int64_t keys = 0;
        EXPECT_EQ(tag.CheckTree(keys), "");
        EXPECT_EQ(keys, 40);
        EXPECT_EQ(XBasePairs(dir.file("f.cdx"), tag.TagName(), "chr"), EngineWalk(tag));
    }
}

TEST(DbfCdxLayout, EmptyTableGivesEmptyRootLeaf) {
    TempDir dir;
    std::string path = RowsTable(dir, {{"A", -1, 0}});
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex("z.cdx", "NAME", "AMT > 0", true, false);
    auto& tag = static_cast<DVobjCDXTag&>(*Cdx(table).TagByIndex(0));
    std::string leaf = Node(FileBytes(dir.file("z.cdx")), tag.Root());
    EXPECT_EQ(leaf[0], 3);
    EXPECT_EQ(leaf[2], 0);
    EXPECT_EQ(tag.Position(kTagTop), 0);
    EXPECT_TRUE(tag.Eof());
}

// Numbers from -1e6 to 1e6 with the small negatives that a shortened
// inverted key would misplace: walked and sought in value order, ascending
// and descending (stored ascending, walked backwards).
TEST(DbfCdxKeys, NumericTagsWalkAndSeekInValueOrder) {
    TempDir dir;
    std::vector<IndexRow> rows;
    std::mt19937 rng(5);
    for (double special : {-2.5, -2.0, -1.0, -0.5, 0.0}) rows.push_back({"S", special, 0});
    for (int i = 0; i < 3000; ++i) rows.push_back({"R", static_cast<double>(static_cast<int>(rng() % 200000001) - 100000000) / 100.0, 0});
    std::string path = RowsTable(dir, rows);
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex("v.cdx", "AMT", "", true, false);
    DVobjCDXFile& file = Cdx(table);
    file.AddTag("AMTD", "AMT", "", false, false);
    // Appends of the specials again go through single inserts.
    for (double special : {-2.0, -0.5, -2.5, 0.0, -1.0}) AppendRow(table, {"T", special, 0});
    std::vector<std::pair<double, int32_t>> sorted;
    for (size_t i = 0; i < rows.size(); ++i) sorted.emplace_back(rows[i].amt, static_cast<int32_t>(i + 1));
    int32_t next = static_cast<int32_t>(rows.size());
    for (double special : {-2.0, -0.5, -2.5, 0.0, -1.0}) sorted.emplace_back(special, ++next);
    std::sort(sorted.begin(), sorted.end());
    Pairs want;
    for (const auto& [v, r] : sorted) want.emplace_back(Num(v), r);
    DVobjIndexTag& up = *file.TagByName("V");
    DVobjIndexTag& down = *file.TagByName("AMTD");
    EXPECT_TRUE(EngineWalk(up) == want);
    Pairs reversed(want.rbegin(), want.rend());
    EXPECT_TRUE(EngineWalk(down) == reversed);
    EXPECT_FALSE(down.Ascending());
    EXPECT_TRUE(XBasePairs(dir.file("v.cdx"), "AMTD", "num") == want);
    EXPECT_TRUE(XBasePairs(dir.file("v.cdx"), "V", "num") == want);
    // Seeks: each special finds its first record in the tag's direction; a
    // value between keys stops on the next one in that direction.
    struct Seek {
        std::string text;
        int32_t upRec, downRec;  // first record found, 0 when not found
        std::string upNext, downNext;
    } seeks[] = {
        {"-2.5", 1, 3008, "-2.5", "-2.5"}, {"-2", 2, 3006, "-2", "-2"}, {"-1", 3, 3010, "-1", "-1"},
        {"-0.5", 4, 3007, "-0.5", "-0.5"}, {"0", 5, 3009, "0", "0"},    {"-1.5", 0, 0, "-1", "-2"},
        {"-0.25", 0, 0, "0", "-0.5"},
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(up.Find(up.SearchKey(s.text), true), s.upRec);
        EXPECT_EQ(up.KeyText(up.CurrentKey()), s.upNext);
        EXPECT_EQ(down.Find(down.SearchKey(s.text), true), s.downRec);
        EXPECT_EQ(down.KeyText(down.CurrentKey()), s.downNext);
    }
    // Through the table: the descending tag in order, and a seek.
    table.SelectTag("AMTD", false);
    table.GoTo(kGoFirst);
    EXPECT_EQ(table.RecNo(), reversed.front().second);
    table.GoTo(kGoNext);
    EXPECT_EQ(table.RecNo(), reversed[1].second);
    EXPECT_TRUE(table.Seek("-2"));
    EXPECT_EQ(table.RecNo(), 3006);
    table.GoTo(kGoNext);
    EXPECT_EQ(table.RecNo(), 2);
    table.GoTo(kGoNext);
    EXPECT_EQ(table.RecNo(), 3008);
    table.GoTo(kGoLast);
    EXPECT_EQ(table.RecNo(), want.front().second);
}

namespace {

// A .cdx with three tags over 3000 records (two-level trees) beside its
// table; answers the file's bytes.
std::string DamageFixture(TempDir& dir, std::string& table) {
    table = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::FoxPro2, MakeIndexRows(3000, 9));
    DVO_dBHandler t(table, "", true, false);
    t.CreateIndex("g.cdx", "NAME", "", true, false);
    Cdx(t).AddTag("AMT", "AMT", "", false, false);
    Cdx(t).AddTag("BORN", "BORN", "BORN > {01/01/1990}", true, false);
    return FileBytes(dir.file("g.cdx"));
}

void Put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

std::string CorruptMessage(const std::string& table, const std::string& name) {
    try {
        DVO_dBHandler t(table, "", true, false);
        t.OpenIndexes(name, "");
        for (int i = 0; i < Cdx(t).TagCount(); ++i) EngineWalk(*Cdx(t).TagByIndex(i));
    } catch (const EDravelError& e) {
        return e.what();
    }
    return "opened";
}

}  // namespace

TEST(DbfCdxBadInput, DamagedHeadersAndNodes) {
    TempDir dir;
    std::string table;
    const std::string good = DamageFixture(dir, table);
    // The first tag's header, from the structure tag's leaf (its root).
    uint32_t structRoot = LE32(good, 0);
    ASSERT_EQ(structRoot % 512, 0u);
    std::string sleaf = Node(good, structRoot);
    uint32_t firstHeader = 0;
    {
        int n = sleaf[23], recBits = sleaf[20];
        for (int j = 0; j < n; ++j)
            firstHeader |= uint32_t{static_cast<uint8_t>(sleaf[static_cast<size_t>(24 + j)])} << (8 * j);
        firstHeader &= (1u << recBits) - 1;
    }
    ASSERT_GT(firstHeader, 0u);
    ASSERT_EQ(firstHeader % 512, 0u);
    uint32_t tagRoot = LE32(good, firstHeader);
    // A leaf of the first tag: first children down from its root.
    std::string root = Node(good, tagRoot);
    ASSERT_EQ(root[0] & 2, 0);  // an interior root
    int kl = static_cast<uint8_t>(good[firstHeader + 12]);
    uint32_t leafAt = tagRoot;
    for (int depth = 0; depth < 5 && (Node(good, leafAt)[0] & 2) == 0; ++depth) {
        std::string node = Node(good, leafAt);
        leafAt = 0;
        for (int j = 0; j < 4; ++j) leafAt = (leafAt << 8) | static_cast<uint8_t>(node[static_cast<size_t>(12 + kl + 4 + j)]);
    }
    ASSERT_NE(Node(good, leafAt)[0] & 2, 0);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"structure root 0", [](std::string& b) { Put32(b, 0, 0); }},
        {"structure root misaligned", [](std::string& b) { Put32(b, 0, 1030); }},
        {"structure root past the end", [](std::string& b) { Put32(b, 0, static_cast<uint32_t>(b.size())); }},
        {"structure key length 241", [](std::string& b) { Put32(b, 12, 241); }},
        {"tag root 0", [&](std::string& b) { Put32(b, firstHeader, 0); }},
        {"tag root misaligned", [&](std::string& b) { Put32(b, firstHeader, tagRoot + 8); }},
        {"tag root past the end", [&](std::string& b) { Put32(b, firstHeader, static_cast<uint32_t>(b.size() + 512)); }},
        {"tag key length 241", [&](std::string& b) { b[firstHeader + 12] = static_cast<char>(241); }},
        {"interior count over the node", [&](std::string& b) { b[tagRoot + 2] = static_cast<char>(200); }},
        {"child past the end", [&](std::string& b) { Put32(b, tagRoot + 12 + static_cast<uint32_t>(kl) + 4, 0x7FFFFE00); }},
        {"leaf count over the node", [&](std::string& b) { b[leafAt + 2] = static_cast<char>(250); }},
        {"leaf bit widths over the info", [&](std::string& b) { b[leafAt + 21] = 12; b[leafAt + 22] = 12; }},
        {"leaf info bytes 0", [&](std::string& b) { b[leafAt + 23] = 0; }},
        {"leaf keys over the infos", [&](std::string& b) {
             b[leafAt + 21] = 0;  // no shared bytes: every key whole
             b[leafAt + 22] = 0;
         }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        testsupport::WriteFile(dir.file("r.cdx"), bytes);
        std::string message = CorruptMessage(table, "r.cdx");
        EXPECT_NE(message.find("Index file"), std::string::npos) << message;
        EXPECT_NE(message.find("is corrupted"), std::string::npos) << message;
    }
    testsupport::WriteFile(dir.file("r.cdx"), good);
    EXPECT_EQ(CorruptMessage(table, "r.cdx"), "opened");
}

// Random damage: the engine's own errors only, no crash and no endless walk.
TEST(DbfCdxBadInput, RandomDamageGivesOnlyEngineErrors) {
    TempDir dir;
    std::string table;
    const std::string good = DamageFixture(dir, table);
    std::mt19937 rng(17);
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) {
            size_t at = round % 2 ? rng() % std::min<size_t>(bytes.size(), 6144) : rng() % bytes.size();
            bytes[at] = static_cast<char>(rng());
        }
        if (round % 10 == 0) bytes.resize(rng() % bytes.size());
        testsupport::WriteFile(dir.file("r.cdx"), bytes);
        try {
            DVO_dBHandler t(table, "", true, false);
            t.OpenIndexes("r.cdx", "");
            DVobjCDXFile& file = Cdx(t);
            for (int i = 0; i < file.TagCount(); ++i) {
                DVobjIndexTag& tag = *file.TagByIndex(i);
                int64_t steps = 0;
                for (int32_t r = tag.Position(kTagTop); r != 0 && steps < 100000; r = tag.Position(kTagNext)) ++steps;
                ASSERT_LT(steps, 100000);
                tag.Find(tag.KeyType() == 'C' ? tag.SearchKey("M") : CdxNumberKey(1), false);
                int64_t keys = 0;
                tag.CheckTree(keys);
            }
            if (file.TagCount() > 0) t.SelectTag(file.TagByIndex(0)->TagName(), false);
            AppendRow(t, {"MMM", 1, 2450000});
            t.GoTo(5);
            t.StrPut(1, "AAAA");
            t.PutRecord(5);
            file.AddTag("NEW", "NAME", "", true, false);
            file.DeleteTag("AMT");
        } catch (const EDravelError&) {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

// A reader of a shared .cdx sees another writer's keys: the version counter
// in the structure tag's header tells it to reload.
TEST(DbfCdxShared, ReaderReloadsOnTheVersionCounter) {
    TempDir dir;
    std::string path = RowsTable(dir, {{"B", 1, 0}, {"D", 1, 0}, {"F", 1, 0}});
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("u.cdx", "NAME", "", true, false);
    }
    DVO_dBHandler reader(path, "", true, true);
    reader.OpenIndexes("u.cdx", "U");
    DVO_dBHandler writer(path, "", true, true);
    writer.OpenIndexes("u.cdx", "");
    auto version = [&] {
        std::string b = FileBytes(dir.file("u.cdx"));
        return (uint32_t{static_cast<uint8_t>(b[8])} << 24) | (uint32_t{static_cast<uint8_t>(b[9])} << 16) |
               (uint32_t{static_cast<uint8_t>(b[10])} << 8) | static_cast<uint8_t>(b[11]);
    };
    uint32_t before = version();
    reader.GoTo(kGoFirst);
    EXPECT_EQ(reader.RawGet(1).substr(0, 1), "B");
    AppendRow(writer, {"C", 1, 0});
    EXPECT_EQ(version(), before + 1);
    reader.GoTo(kGoNext);
    EXPECT_EQ(reader.RawGet(1).substr(0, 1), "C");
    reader.GoTo(kGoNext);
    EXPECT_EQ(reader.RawGet(1).substr(0, 1), "D");
}

// Two processes append to one shared table with its .cdx of two tags.
TEST(DbfCdxShared, TwoProcessesAppend) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::FoxPro2, MakeIndexRows(100, 3));
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("s.cdx", "NAME", "", true, false);
        Cdx(table).AddTag("AMT", "AMT", "", true, false);
    }
    const int perProcess = 150;
    auto work = [&](int who) {
        DVO_dBHandler table(path, "", true, true);
        table.OpenIndexes("s.cdx", "");
        for (int i = 0; i < perProcess; ++i) {
            table.BlankRecord();
            table.StrPut(1, (who == 0 ? "P" : "Q") + std::to_string(1000 + i));
            table.NumPut(2, who * 1000 + i);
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
            code = 3;
        }
        _exit(code);
    }
    work(0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    DVO_dBHandler table(path, "", true, false);
    table.OpenIndexes("s.cdx", "");
    EXPECT_EQ(table.RecordCount(), 100 + 2 * perProcess);
    CheckAll(table, {{"AMT", "AMT", "", true, false, "num"}, {"S", "NAME", "", true, false, "chr"}}, path,
             dir.file("s.cdx"), true, false, "after both");
}

// A password change takes the .cdx along: every whole 512-byte block reads
// back identical through the new key, and without a key XBase reads the
// tags as before.
TEST(DbfCdxShared, PasswordChangeKeepsTheFileReadable) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::FoxPro2, MakeIndexRows(1500, 31));
    std::string cdx = dir.file("pw.cdx");
    std::string plain;
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("pw.cdx", "NAME", "", true, false);
        Cdx(table).AddTag("AMT", "AMT", "", false, false);
        plain = FileBytes(cdx);
        table.SetPassword("first");
    }
    auto through = [&](const std::string& key) {
        std::string bytes = FileBytes(cdx);
        for (size_t at = 0; at + 512 <= bytes.size(); at += 512) {
            auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
            ScrambleBuffer(key, p, p, 512, 0);
        }
        return bytes;
    };
    EXPECT_NE(FileBytes(cdx), plain);
    EXPECT_EQ(through("first"), plain);
    {
        DVO_dBHandler table(path, "first", true, false);
        table.OpenIndexes("pw.cdx", "");
        table.SetPassword("second");
        EXPECT_EQ(through("second"), plain);
        table.SelectTag("PW", false);
        table.GoTo(kGoFirst);
        EXPECT_FALSE(table.Eof());
        table.SetPassword("");
    }
    EXPECT_EQ(FileBytes(cdx), plain);
    DVO_dBHandler table(path, "", true, false);
    table.OpenIndexes("pw.cdx", "");
    CheckAll(table, {{"AMT", "AMT", "", false, false, "num"}, {"PW", "NAME", "", true, false, "chr"}}, path, cdx,
             true, false, "without a key again");
}

// Many tags: the structure tag splits like any other and lists them all in
// name order; a tag replaced while it is the table's current tag stays
// usable, and a tag that cannot be built is not listed.
TEST(DbfCdxLayout, ManyTagsAndReplacedCurrentTag) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::FoxPro2, MakeIndexRows(50, 4));
    std::vector<std::string> want;
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("m.cdx", "NAME", "", true, false);
        want.push_back("M");
        for (int i = 59; i >= 0; --i) {
            char name[16];
            std::snprintf(name, sizeof name, "TAG%02d", i);
            Cdx(table).AddTag(name, i % 2 ? "NAME" : "AMT", "", true, false);
            want.push_back(name);
        }
        table.SelectTag("TAG07", false);
        Cdx(table).AddTag("tag07", "AMT", "", false, false);
        table.GoTo(kGoFirst);
        EXPECT_FALSE(table.Eof());
        EXPECT_THROW(Cdx(table).AddTag("BAD", "NOSUCHFIELD", "", true, false), Exception);
        EXPECT_EQ(Cdx(table).TagByName("BAD"), nullptr);
    }
    std::sort(want.begin(), want.end());
    DVO_dBHandler table(path, "", true, false);
    table.OpenIndexes("m.cdx", "");
    std::vector<std::string> names;
    for (int i = 0; i < Cdx(table).TagCount(); ++i) names.push_back(Cdx(table).TagByIndex(i)->TagName());
    EXPECT_EQ(names, want);
    int64_t keys = 0;
    EXPECT_EQ(Cdx(table).StructureTag().CheckTree(keys), "");
    EXPECT_EQ(keys, 61);
    EXPECT_FALSE(Cdx(table).TagByName("TAG07")->Ascending());
    EXPECT_EQ(EngineWalk(*Cdx(table).TagByName("TAG07")).size(), 50u);
}

// A leaf filled while the table had few records holds two info bytes per
// entry; once the table has grown, removing one of its keys must still
// write it (with the info bytes its record numbers need).
TEST(DbfCdxLayout, LeafFilledWhenTheTableWasSmallTakesDeletions) {
    TempDir dir;
    std::string path = RowsTable(dir, {});
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex("l.cdx", "NAME", "AMT > 0", true, false);
    auto& tag = static_cast<DVobjCDXTag&>(*Cdx(table).TagByIndex(0));
    std::mt19937 rng(3);
    int appended = 0;
    for (;;) {
        std::string name;
        for (int k = 0; k < 10; ++k) name += static_cast<char>('A' + rng() % 26);
        AppendRow(table, {name, 1, 0});
        ++appended;
        std::string root = Node(FileBytes(dir.file("l.cdx")), tag.Root());
        ASSERT_EQ(root[0], 3) << "the leaf split before it was nearly full";
        ASSERT_EQ(root[23], 2);
        int count = static_cast<uint8_t>(root[2]), freeBytes = static_cast<uint8_t>(root[12]) | (root[13] << 8);
        if (freeBytes + 14 < count) break;  // a third info byte each would not fit, one key fewer either
    }
    for (int i = 0; i < 300; ++i) AppendRow(table, {"OUT", -1, 0});
    table.GoTo(1);
    table.NumPut(2, -1);
    table.PutRecord(1);
    int64_t keys = 0;
    EXPECT_EQ(tag.CheckTree(keys), "");
    EXPECT_EQ(keys, appended - 1);
    EXPECT_EQ(XBasePairs(dir.file("l.cdx"), "L", "chr"), EngineWalk(tag));
}

// A .cdx named after its table is the table's production index: the header
// flag is set, and a new table object opens it with the table.
TEST(DbfCdxLayout, ProductionIndexOpensWithItsTable) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("p.dbf"), TdvDBFTypes::FoxPro2, MakeIndexRows(200, 8));
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex("other.cdx", "NAME", "", true, false);
        EXPECT_EQ(table.TableFlags() & 1, 0);
        int slot = table.CreateIndex("p.cdx", "NAME", "", true, false);
        table.IndexFile(slot)->AddTag("AMT", "AMT", "", true, false);
        EXPECT_EQ(table.TableFlags() & 1, 1);
    }
    DVO_dBHandler again(path, "", true, false);
    again.OpenProductionIndex();
    ASSERT_EQ(again.IndexFileCount(), 1);
    ASSERT_EQ(Cdx(again).TagCount(), 2);
    EXPECT_EQ(EngineWalk(*Cdx(again).TagByName("AMT")).size(), 200u);
    again.OpenProductionIndex();  // already open: once
    EXPECT_EQ(again.IndexFileCount(), 1);
}
