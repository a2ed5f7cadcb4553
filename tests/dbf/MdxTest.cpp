// dBase IV multiple index files: tags of every key type built in bulk, kept
// through appends, rewrites, deletions, AddTag, DeleteTag and a reindex;
// checked after every phase by the tree walker, by Perl's XBase::Index
// (index_dump and XBase::Index->new with tag and type 'mdx') and against
// python3-dbfread's rows sorted in python3. The decimal key form, the tag
// table, tree depth, numeric order, the production index, renames,
// password changes and damaged files.

#include "DbfTestSupport.h"

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_mdx.h"
#include "dbf/dbe_shel.h"
#include "platform/sys/FormatSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbf;
using namespace dbftest;
using testsupport::TempDir;

namespace {

using Pairs = std::vector<std::pair<std::string, int32_t>>;

// A tag under test: name, key, condition, direction, uniqueness and how its
// keys print ("chr", "num" or "date").
struct TagSpec {
    std::string name;
    std::string expr;
    std::string forExpr;
    bool ascending = true;
    bool unique = false;
    std::string kind;
};

const std::vector<TagSpec>& MdxTags() {
    static const std::vector<TagSpec> tags = {
        {"NAME", "NAME", "", true, false, "chr"},       {"AMT", "AMT", "", true, false, "num"},
        {"BORN", "BORN", "", true, false, "date"},      {"NAMED", "NAME", "", false, false, "chr"},
        {"NAMEU", "NAME", "", true, true, "chr"},       {"AMTPOS", "AMT", "AMT > 0", true, false, "num"},
        {"AMTD", "AMT", "", false, false, "num"},
    };
    return tags;
}

std::string Canon(const TagSpec& t, const std::string& key) {
    if (t.kind == "chr") {
        std::string k = key;
        while (!k.empty() && k.back() == ' ') k.pop_back();
        return k;
    }
    return testsupport::CFormat("%.10g", StrToDoubleC(key.c_str()));
}

Pairs EngineWalk(DVobjIndexTag& tag, const TagSpec* t = nullptr) {
    Pairs out;
    int guard = 0;
    for (int32_t rec = tag.Position(kTagTop); rec != 0; rec = tag.Position(kTagNext)) {
        std::string key = tag.KeyText(tag.CurrentKey());
        out.emplace_back(t ? Canon(*t, key) : key, rec);
        if (++guard > 2000000) break;
    }
    return out;
}

// The tag names as index_dump lists them.
std::vector<std::string> XBaseTagNames(const std::string& path) {
    auto result = testsupport::Run({"index_dump", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> names;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

// Every (key, record) pair of each named tag as Perl's XBase::Index lists
// it, one run for all tags. It gives numeric and date keys as their stored
// bytes: the script decodes the 12-byte decimal form and the double itself.
std::vector<Pairs> XBaseAllPairs(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags) {
    const std::string script = R"(
use XBase::Index;
my $file = shift @ARGV;
while (my ($tag, $kind) = splice(@ARGV, 0, 2)) {
    my $idx = XBase::Index->new($file, tag => $tag, type => 'mdx') or die XBase::Index->errstr;
    print "@@\n";
    $idx->prepare_select;
    while (my ($key, $rec) = $idx->fetch) {
        if ($kind eq 'chr') { $key =~ s/ +$//; print "$key\t$rec\n"; next; }
        my $x;
        if ($kind eq 'date') { $x = unpack('d<', $key); }
        else {
            my @b = unpack('C*', $key);
            my $exp = $b[0] - 52; my $n = ($b[1] >> 2) & 31; my $digits = '';
            for my $i (0 .. $n - 1) { my $byte = $b[2 + int($i / 2)]; $digits .= ($i % 2 == 0) ? ($byte >> 4) : ($byte & 15); }
            $x = $n ? ('0.' . $digits) * (10 ** $exp) : 0;
            $x = -$x if $b[1] & 0x80;
        }
        printf "%.10g\t%d\n", $x, $rec;
    }
}
)";
    std::vector<std::string> argv{"perl", "-e", script, path};
    for (const auto& [tag, kind] : tags) {
        argv.push_back(tag);
        argv.push_back(kind);
    }
    auto result = testsupport::Run(argv);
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
        if (tab == std::string::npos || out.empty()) continue;
        out.back().emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    out.resize(tags.size());
    return out;
}

Pairs XBasePairs(const std::string& path, const std::string& tag, const std::string& kind) {
    return XBaseAllPairs(path, {{tag, kind}})[0];
}

// What python3 makes of the table read by python3-dbfread: every (key,
// record) pair of each tag in key order; deleted records keep their keys.
std::vector<Pairs> PythonPairs(const std::vector<TagSpec>& specs, const std::string& table) {
    std::vector<dbftest::DbfreadTag> tags;
    for (const TagSpec& t : specs) tags.push_back({t.expr, t.kind, t.ascending, !t.forExpr.empty(), "mdx"});
    return dbftest::DbfreadKeyPairs(tags, table);
}

// Same keys in the same order and the same (key, record) pairs; a unique
// tag holds one record of each key, which must carry that key.
void ExpectSameTag(const TagSpec& t, const Pairs& got, const Pairs& python, const char* who, bool rewritten) {
    SCOPED_TRACE(who);
    if (t.unique) {
        Pairs distinct;
        for (const auto& p : python)
            if (distinct.empty() || distinct.back().first != p.first) distinct.push_back(p);
        if (!rewritten) { ASSERT_EQ(got.size(), distinct.size()); }
        Pairs all = python;
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i < got.size(); ++i) {
            if (!rewritten) { EXPECT_EQ(got[i].first, distinct[i].first) << i; }
            if (i > 0) { EXPECT_NE(got[i].first, got[i - 1].first); }
            EXPECT_TRUE(std::binary_search(all.begin(), all.end(), got[i])) << got[i].first << " " << got[i].second;
        }
        return;
    }
    ASSERT_EQ(got.size(), python.size());
    size_t keyMismatches = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].first != python[i].first) ++keyMismatches;
    EXPECT_EQ(keyMismatches, 0u);
    Pairs a = got, b = python;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b);
}

// The tree walker, the engine's walk against python3's, and (xbase not
// null) XBase's pairs against the engine's.
void CheckTagWith(DVobjIndexTag& tag, const TagSpec& t, const Pairs& python, const Pairs* xbasePairs, bool rewritten) {
    SCOPED_TRACE(t.name);
    int64_t keys = 0;
    EXPECT_EQ(tag.CheckTree(keys), "");
    Pairs engine = EngineWalk(tag, &t);
    EXPECT_EQ(static_cast<int64_t>(engine.size()), keys);
    ExpectSameTag(t, engine, python, "engine walk", rewritten);
    if (xbasePairs) {
        const Pairs& xbase = *xbasePairs;
        auto diff = std::mismatch(xbase.begin(), xbase.end(), engine.begin(), engine.end());
        EXPECT_TRUE(diff.first == xbase.end() && diff.second == engine.end())
            << "XBase lists " << xbase.size() << " pairs, the engine " << engine.size() << ", first difference at "
            << (diff.second - engine.begin());
    }
}

void CheckTag(DVobjIndexTag& tag, const TagSpec& t, const Pairs& python, const std::string& indexPath,
              bool withXBase, bool rewritten) {
    Pairs xbase;
    if (withXBase) xbase = XBasePairs(indexPath, t.name, t.kind);
    CheckTagWith(tag, t, python, withXBase ? &xbase : nullptr, rewritten);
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

DVobjMDXFile& Mdx(DVO_dBHandler& table, int slot = 0) {
    return dynamic_cast<DVobjMDXFile&>(*table.IndexFile(slot));
}

// Bulk build of every tag into one production file, then appends, rewrites
// and deletions, a tag added and one removed, and a reindex.
void KeepTagsThroughWrites(const std::vector<int>& sizes, bool withXBase) {
    for (int n : sizes) {
        SCOPED_TRACE("records " + std::to_string(n));
        TempDir dir;
        std::vector<IndexRow> rows = MakeIndexRows(n, static_cast<unsigned>(n) + 11);
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV, rows);
        std::string mdxPath = dir.file("t.mdx");
        std::vector<TagSpec> specs = MdxTags();
        auto checkAll = [&](DVO_dBHandler& table, const char* phase, bool rewritten, bool xbase = true) {
            SCOPED_TRACE(phase);
            table.FlushAppends();
            std::vector<Pairs> python = PythonPairs(specs, path);
            DVobjMDXFile& file = Mdx(table);
            ASSERT_EQ(file.TagCount(), static_cast<int>(specs.size()));
            xbase = xbase && withXBase;
            std::vector<Pairs> listed;
            if (xbase) {
                std::vector<std::string> names;
                std::vector<std::pair<std::string, std::string>> tags;
                for (const TagSpec& t : specs) {
                    names.push_back(t.name);
                    tags.emplace_back(t.name, t.kind);
                }
                std::sort(names.begin(), names.end());
                EXPECT_EQ(XBaseTagNames(mdxPath), names);
                listed = XBaseAllPairs(mdxPath, tags);
            }
            for (size_t i = 0; i < specs.size(); ++i) {
                DVobjIndexTag* tag = file.TagByName(specs[i].name);
                ASSERT_NE(tag, nullptr) << specs[i].name;
                CheckTagWith(*tag, specs[i], python[i], xbase ? &listed[i] : nullptr, rewritten);
            }
        };
        {
            DVO_dBHandler table(path, "", true, false);
            table.CreateIndex(mdxPath, specs[0].expr, "", true, false);
            DVobjMDXFile& file = Mdx(table);
            ASSERT_TRUE(file.DeleteTag("T"));
            for (const TagSpec& t : specs) ASSERT_TRUE(file.AddTag(t.name, t.expr, t.forExpr, t.ascending, t.unique));
            checkAll(table, "bulk build", false);

            std::vector<IndexRow> more = MakeIndexRows(700, static_cast<unsigned>(n) + 99);
            for (const IndexRow& r : more) AppendRow(table, r);
            // XBase reads these trees after the next phase, which leaves
            // them as they are.
            checkAll(table, "appends", false, false);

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
            checkAll(table, "rewrites and deletions", true, false);

            // A tag added over the written table, one removed.
            specs.push_back({"BORND", "BORN", "", false, false, "date"});
            ASSERT_TRUE(file.AddTag("bornd", "BORN", "", false, false));
            ASSERT_TRUE(file.DeleteTag("amtd"));
            specs.erase(std::find_if(specs.begin(), specs.end(), [](const TagSpec& t) { return t.name == "AMTD"; }));
            EXPECT_FALSE(file.DeleteTag("AMTD"));
            checkAll(table, "tag added and removed", true);

            table.Reindex();
            checkAll(table, "reindex", false);
        }
        // Read back by a new table object through its production index.
        DVO_dBHandler again(path, "", true, false);
        again.OpenProductionIndex();
        ASSERT_EQ(again.IndexFileCount(), 1);
        std::vector<Pairs> python = PythonPairs(specs, path);
        for (size_t i = 0; i < specs.size(); ++i)
            CheckTag(*Mdx(again).TagByName(specs[i].name), specs[i], python[i], mdxPath, false, false);
    }
}

}  // namespace

TEST(DbfMdxKept, TagsFollowWritesAddDeleteAndReindex) { KeepTagsThroughWrites({0, 1, 3000}, true); }

TEST(DbfMdxKept, LargeTableKeepsSoundTrees) { KeepTagsThroughWrites({100000}, false); }

namespace {

// Depth of a tag's tree in an unencrypted file, read from the raw bytes.
int TagDepth(const std::string& bytes, const std::string& name) {
    int count = LE16(bytes, 28);
    for (int i = 0; i < count; ++i) {
        size_t e = 544 + static_cast<size_t>(i) * 32;
        if (std::string(bytes.c_str() + e + 4) != name) continue;
        size_t header = size_t{LE32(bytes, e)} * 512;
        uint32_t page = LE32(bytes, header);
        int entry = LE16(bytes, header + 18);
        int depth = 1;
        for (;;) {
            size_t at = size_t{page} * 512;
            uint32_t n = LE32(bytes, at);
            if (LE32(bytes, at + 8 + n * static_cast<size_t>(entry)) == 0) return depth;
            page = LE32(bytes, at + 8);
            if (++depth > 10) return -1;
        }
    }
    return 0;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

}  // namespace

// The 12-byte decimal form: exponent byte, sign and even digit count, packed
// digits; at most fifteen significant digits; values beyond 10^15 saturate.
TEST(DbfMdxKeys, DecimalFormBytesAndRoundTrips) {
    struct Case {
        double value;
        std::string bytes;  // the leading bytes; the rest of the 12 are zero
    };
    const std::vector<Case> cases = {
        {123.45, "\x37\x19\x12\x34\x50"},
        {0.0, std::string("\x34\x01", 2)},
        {1.0, "\x35\x09\x10"},
        {-1.0, "\x35\x89\x10"},
        {-2.5, "\x35\x89\x25"},
        {0.5, std::string("\x34\x09\x50", 3)},
        {1000000.0, "\x3B\x09\x10"},
        {-0.001, "\x32\x89\x10"},
        {123456789012345.0, "\x43\x41\x12\x34\x56\x78\x90\x12\x34\x50"},
        {1e20, "\x43\x41\x99\x99\x99\x99\x99\x99\x99\x90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto bytes = MdxEncodeNumber(c.value);
        std::string want = c.bytes;
        want.resize(12, '\0');
        EXPECT_EQ(Hex(std::string(bytes.begin(), bytes.end())), Hex(want));
        if (c.value != 1e20) { EXPECT_EQ(MdxDecodeNumber(bytes.data()), c.value); }
    }
    // Sixteen significant digits keep fifteen; the form is stable.
    double rounded = MdxDecodeNumber(MdxEncodeNumber(1234567890.123456).data());
    EXPECT_DOUBLE_EQ(rounded, 1234567890.12346);
    EXPECT_EQ(MdxEncodeNumber(rounded), MdxEncodeNumber(1234567890.123456));
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        double x = (static_cast<double>(rng() % 2000001) - 1000000.0) / 100.0;
        ASSERT_EQ(MdxDecodeNumber(MdxEncodeNumber(x).data()), x) << x;
    }
}

// The tag table stays in name order with its next-tag numbers, whatever
// order tags are added in; a replaced tag leaves its blocks behind.
TEST(DbfMdxFile, TagTableInNameOrderAndReplacedTags) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV, MakeIndexRows(50, 3));
    std::string mdx = dir.file("t.mdx");
    int64_t sizeBefore = 0;
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(mdx, "NAME", "", true, false);
        DVobjMDXFile& file = Mdx(table);
        ASSERT_TRUE(file.DeleteTag("T"));
        EXPECT_EQ(file.TagCount(), 0);
        for (const char* name : {"ZIP", "CITY", "NAME"}) ASSERT_TRUE(file.AddTag(name, "NAME", "", true, false));
        sizeBefore = file.FileSize();
    }
    std::string bytes = FileBytes(mdx);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(std::string(bytes.c_str() + 4), "T");
    EXPECT_EQ(LE16(bytes, 20), 2);
    EXPECT_EQ(LE16(bytes, 22), 1024);
    EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 48);
    EXPECT_EQ(LE16(bytes, 26), 32);
    EXPECT_EQ(LE16(bytes, 28), 3);
    EXPECT_EQ(LE32(bytes, 32) * 512, bytes.size());
    EXPECT_EQ(bytes[512 + 17], 1);
    const char* names[] = {"CITY", "NAME", "ZIP"};
    const int next[] = {2, 3, 0};
    for (int i = 0; i < 3; ++i) {
        size_t e = 544 + static_cast<size_t>(i) * 32;
        EXPECT_EQ(std::string(bytes.c_str() + e + 4), names[i]);
        EXPECT_EQ(bytes[e + 17], next[i]) << names[i];
        EXPECT_EQ(bytes[e + 19], 2);
        EXPECT_EQ(bytes[e + 20], 'C');
    }
    EXPECT_EQ(XBaseTagNames(mdx), (std::vector<std::string>{"CITY", "NAME", "ZIP"}));

    // The same name again: one entry, the old blocks stay in the file.
    {
        DVO_dBHandler table(path, "", true, false);
        table.OpenProductionIndex();
        ASSERT_EQ(table.IndexFileCount(), 1);
        ASSERT_TRUE(Mdx(table).AddTag("name", "UPPER(NAME)", "", false, false));
        EXPECT_EQ(Mdx(table).TagCount(), 3);
        EXPECT_GT(Mdx(table).FileSize(), sizeBefore);
        EXPECT_EQ(Mdx(table).TagByName("NAME")->KeyExpr(), "UPPER(NAME)");
    }
    EXPECT_EQ(XBaseTagNames(mdx), (std::vector<std::string>{"CITY", "NAME", "ZIP"}));
}

// Trees of one, two and three levels by record count; XBase reads each.
TEST(DbfMdxFile, TreeDepthByRecordCount) {
    struct Case {
        int records;
        int depth;
    };
    // Ten-character keys: 62 to a block, 62 blocks under one interior block.
    for (Case c : std::vector<Case>{{1, 1}, {62, 1}, {63, 2}, {3000, 2}, {3844, 2}, {3845, 3}, {5000, 3}}) {
        SCOPED_TRACE(c.records);
        TempDir dir;
        std::vector<IndexRow> rows = MakeIndexRows(c.records, 77);
        std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV, rows);
        {
            DVO_dBHandler table(path, "", true, false);
            table.CreateIndex(dir.file("t.mdx"), "NAME", "", true, false);
            EXPECT_EQ(Mdx(table).TagByIndex(0)->MaxKeys(), 62);
        }
        EXPECT_EQ(TagDepth(FileBytes(dir.file("t.mdx")), "T"), c.depth);
        if (c.records == 5000 || c.records == 63) {
            TagSpec t{"T", "NAME", "", true, false, "chr"};
            DVO_dBHandler table(path, "", true, false);
            table.OpenProductionIndex();
            CheckTag(*Mdx(table).TagByIndex(0), t, PythonPairs({t}, path)[0], dir.file("t.mdx"), true, false);
        }
    }
}

// Numbers from -1e6 to 1e6, with -2.5, -2.0, -1.0, -0.5 and 0, walk and seek
// in value order in ascending and descending tags.
TEST(DbfMdxKeys, NumericTagsWalkAndSeekInValueOrder) {
    TempDir dir;
    std::vector<IndexRow> rows;
    std::mt19937 rng(17);
    const std::vector<double> special = {-2.5, -2.0, -1.0, -0.5, 0.0, -1e6, 1e6, 0.5, 2.0};
    for (int i = 0; i < 2500; ++i) {
        double amt = i < static_cast<int>(special.size()) ? special[static_cast<size_t>(i)]
                                                          : (static_cast<double>(rng() % 200000001) - 100000000.0) / 100.0;
        rows.push_back({"R" + std::to_string(i), amt, 0});
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    std::string path = WriteIndexTable(dir.file("n.dbf"), TdvDBFTypes::DBaseIV, rows);
    std::vector<TagSpec> specs = {{"AMT", "AMT", "", true, false, "num"}, {"AMTD", "AMT", "", false, false, "num"}};
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex(dir.file("n.mdx"), "AMT", "", true, false);
    Mdx(table).DeleteTag("N");
    for (const TagSpec& t : specs) Mdx(table).AddTag(t.name, t.expr, "", t.ascending, false);
    std::vector<Pairs> python = PythonPairs(specs, path);
    for (size_t i = 0; i < specs.size(); ++i)
        CheckTag(*Mdx(table).TagByName(specs[i].name), specs[i], python[i], dir.file("n.mdx"), true, false);

    // Walk values are in order; every special value is found by a seek.
    for (const TagSpec& t : specs) {
        SCOPED_TRACE(t.name);
        table.SelectTag(t.name, false);
        std::vector<double> seen;
        for (table.GoTo(kGoFirst); !table.Eof(); table.GoTo(kGoNext)) seen.push_back(table.NumGet(2));
        ASSERT_EQ(seen.size(), rows.size());
        if (t.ascending) EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        else EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
        for (double x : special) {
            const std::string text = testsupport::CFormat("%g", x);
            EXPECT_TRUE(table.Seek(text)) << text;
            EXPECT_EQ(table.NumGet(2), x) << text;
        }
    }
    // A value between keys lands on the next one in tag order.
    table.SelectTag("AMT", false);
    EXPECT_FALSE(table.Seek("-2.25"));
    EXPECT_EQ(table.CurrentTag()->KeyText(table.CurrentTag()->CurrentKey()), "-2");
    table.SetRange("-2.5", "0");
    std::vector<double> inRange;
    for (table.GoTo(kGoFirst); !table.Eof(); table.GoTo(kGoNext)) inRange.push_back(table.NumGet(2));
    EXPECT_EQ(inRange, (std::vector<double>{-2.5, -2.0, -1.0, -0.5, 0.0}));
}

// An MDX file named after its table is the table's production index: the
// table header says so, a data set opens it with the table, a missing one is
// reported, and it follows the table when the table is renamed.
TEST(DbfMdxProduction, FlagOpenMissingAndRename) {
    TempDir dir;
    std::vector<IndexRow> rows = MakeIndexRows(300, 8);
    std::string path = WriteIndexTable(dir.file("cust.dbf"), TdvDBFTypes::DBaseIV, rows);
    EXPECT_EQ(FileBytes(path)[28] & 1, 0);
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(dir.file("other.mdx"), "NAME", "", true, false);
    }
    EXPECT_EQ(FileBytes(path)[28] & 1, 0) << "an index of another name is no production index";
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(dir.file("cust.mdx"), "NAME", "", true, false);
        Mdx(table).AddTag("AMT", "AMT", "", false, false);
    }
    EXPECT_EQ(FileBytes(path)[28] & 1, 1);

    // A data set opens it without being told.
    {
        TDravelDataSet ds;
        ds.TableName = path;
        ds.SetIndexName("AMT");
        ds.Open();
        EXPECT_EQ(ds.TagCount(), 2);
        ASSERT_EQ(ds.IndexDefs().size(), 2u);
        EXPECT_EQ(ds.IndexDefs()[0].Name, "AMT");
        double last = 1e300;
        int n = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++n) {
            double amt = ds.FieldByName("AMT").AsFloat();
            EXPECT_LE(amt, last);
            last = amt;
        }
        EXPECT_EQ(n, 300);
        // A list changed while open names each file once and reports
        // files that cannot be read.
        std::filesystem::copy_file(dir.file("other.mdx"), dir.file("bad.mdx"));
        {
            std::fstream f(dir.file("bad.mdx"), std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(20);
            f.write("\x00\x00\x00\x00", 4);
        }
        struct Case {
            std::string list;
            std::string message;
        };
        for (const Case& c : std::vector<Case>{{"other.mdx;other.mdx", "Index file other.mdx already open"},
                                               {"bad.mdx", "Error getting bad.mdx"},
                                               {"none.mdx", "Cannot find file " + dir.file("none.mdx")}}) {
            try {
                ds.SetIndexFiles(c.list);
                ADD_FAILURE() << c.list;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        ds.Close();
    }

    // Renamed with the table, base name in its header included.
    {
        DVO_dBHandler table(path, "", true, false);
        table.OpenProductionIndex();
        table.CreateIndex(dir.file("other.ndx"), "NAME", "", true, false);
        table.Rename(dir.file("renamed.dbf"));
        EXPECT_EQ(Mdx(table).FileName(), "renamed.mdx");
        EXPECT_EQ(table.IndexFile(1)->FileName(), "other.ndx");
        table.SelectTag("AMT", false);
        EXPECT_TRUE(table.Seek(std::to_string(rows[5].amt)));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("cust.mdx")));
    std::string bytes = FileBytes(dir.file("renamed.mdx"));
    EXPECT_EQ(std::string(bytes.c_str() + 4), "RENAMED");
    EXPECT_EQ(XBaseTagNames(dir.file("renamed.mdx")), (std::vector<std::string>{"AMT", "CUST"}));
    {
        DVO_dBHandler table(dir.file("renamed.dbf"), "", true, false);
        table.OpenProductionIndex();
        EXPECT_EQ(table.TagTotal(), 2);
    }
    // Without its production index the table is refused by name.
    std::filesystem::remove(dir.file("renamed.mdx"));
    TDravelDataSet ds;
    ds.TableName = dir.file("renamed.dbf");
    try {
        ds.Open();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Error getting " + dir.file("renamed.mdx"));
    }
}

namespace {

// Every record of a table with its memo, read through the engine.
std::vector<std::string> EngineRows(DVO_dBHandler& table) {
    std::vector<std::string> out;
    for (int64_t n = 1; n <= table.RecordCount(); ++n) {
        table.DVO_dBaseDBF::GoTo(n);
        out.push_back(table.RawGet(1) + "|" + table.RawGet(2) + "|" + table.RawGet(3) + "|" + table.MemoText(4));
    }
    return out;
}

// The rows with their memos as Perl's XBase reads them.
std::string XBaseRows(const std::string& path) {
    auto result = testsupport::Run({"perl", "-MXBase", "-e", R"(
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
for my $n (0 .. $t->last_record) {
    my @r = $t->get_record($n, 'NAME', 'AMT', 'BORN', 'NOTE') or die $t->errstr;
    print join('|', map { defined $_ ? $_ : '' } @r), "\n";
}
)", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// The whole 512-byte blocks of a file unscrambled with a key.
std::string PlainThrough(const std::string& path, const std::string& key) {
    std::string bytes = FileBytes(path);
    for (size_t at = 0; at + 512 <= bytes.size(); at += 512) {
        auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
        if (!key.empty()) ScrambleBuffer(key, p, p, 512, 0);
    }
    return bytes;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A password change re-keys table, memos and every open index file: each
// whole 512-byte index block reads back the same through the new key, and
// back without a key XBase reads rows, memos and tags as before. A change
// that fails half-way (the file size limit stands in for a full disk) leaves
// every file readable with the old key.
TEST(DbfMdxPassword, ChangeKeepsBlocksAndAFailureKeepsTheOldKey) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV,
                                   {"NAME;C;10;0", "AMT;N;12;2", "BORN;D;8;0", "NOTE;M;10;0"});
    std::vector<IndexRow> rows = MakeIndexRows(400, 4);
    {
        TdvDBFTable table(path, "", true, false);
        for (size_t i = 0; i < rows.size(); ++i) {
            table.Append();
            table.PutString(1, rows[i].name);
            table.PutFloat(2, rows[i].amt);
            table.PutString(3, DBFDate().DTOS(rows[i].born));
            std::string note = i % 4 == 0 ? MemoText(200 + i, static_cast<int>(i)) : std::string();
            int64_t size = static_cast<int64_t>(note.size());
            if (size > 0) table.PutBlob(4, note.data(), size);
            table.Post();
        }
        table.Close();
    }
    std::vector<TagSpec> specs = {{"NAME", "NAME", "", true, false, "chr"},
                                  {"AMT", "AMT", "", true, false, "num"},
                                  {"BORN", "BORN", "", false, false, "date"},
                                  {"LONG", "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", "", true, false, "chr"}};
    std::vector<std::string> plainRows;
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(dir.file("t.mdx"), "NAME", "", true, false);
        Mdx(table).DeleteTag("T");
        for (const TagSpec& t : specs) Mdx(table).AddTag(t.name, t.expr, "", t.ascending, false);
        plainRows = EngineRows(table);
    }
    const std::string mdx = dir.file("t.mdx"), memo = dir.file("t.dbt");
    const std::string plainIndex = FileBytes(mdx);
    const std::string xbaseRows = XBaseRows(path);
    EXPECT_NE(xbaseRows.find(MemoText(200, 0)), std::string::npos);
    std::vector<Pairs> xbase;
    for (const TagSpec& t : specs) xbase.push_back(XBasePairs(mdx, t.name, t.kind));
    const std::vector<std::string> files = FolderNames(dir.path().string());

    {
        DVO_dBHandler table(path, "", true, false);
        table.OpenProductionIndex();
        table.SetPassword("first");
        EXPECT_EQ(EngineRows(table), plainRows);
    }
    EXPECT_NE(FileBytes(mdx), plainIndex);
    EXPECT_EQ(PlainThrough(mdx, "first"), plainIndex);

    // Disk full half-way: the table and memo copies are re-keyed, the index
    // copy cannot be written.
    const int64_t tableSize = static_cast<int64_t>(FileBytes(path).size());
    const int64_t memoSize = static_cast<int64_t>(FileBytes(memo).size());
    const int64_t indexSize = static_cast<int64_t>(plainIndex.size());
    ASSERT_LT(std::max(tableSize, memoSize) + 8192, indexSize) << "the index must be the largest file";
    const int64_t limit = (std::max(tableSize, memoSize) + indexSize) / 2;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &r);
        try {
            DVO_dBHandler table(path, "first", true, false);
            table.OpenProductionIndex();
            table.SetPassword("second");
        } catch (const std::exception&) {
            _exit(0);
        }
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the change did not fail";
    EXPECT_EQ(FolderNames(dir.path().string()), files);
    EXPECT_EQ(PlainThrough(mdx, "first"), plainIndex);
    {
        DVO_dBHandler table(path, "first", true, false);
        table.OpenProductionIndex();
        EXPECT_EQ(EngineRows(table), plainRows);
        for (const TagSpec& t : specs) {
            int64_t keys = 0;
            EXPECT_EQ(Mdx(table).TagByName(t.name)->CheckTree(keys), "");
            EXPECT_EQ(keys, 400);
        }
        // The same change without the limit goes through; then back to none.
        table.SetPassword("second");
        EXPECT_EQ(PlainThrough(mdx, "second"), plainIndex);
        EXPECT_EQ(EngineRows(table), plainRows);
        table.SelectTag("NAME", false);
        EXPECT_TRUE(table.Seek(rows[123].name));
        table.SetPassword("");
    }
    EXPECT_EQ(FileBytes(mdx), plainIndex);
    EXPECT_EQ(XBaseRows(path), xbaseRows);
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_TRUE(XBasePairs(mdx, specs[i].name, specs[i].kind) == xbase[i]);
    EXPECT_EQ(FolderNames(dir.path().string()), files);
}

// A key that evaluates to an empty text (a blank name trimmed) is built and
// read like any other: it sorts first.
TEST(DbfMdxKeys, AnEmptyKeyIsBuilt) {
    TempDir dir;
    std::vector<IndexRow> rows = MakeIndexRows(200, 21);
    rows[0].name = "ZZZ";
    rows[7].name = "";
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV, rows);
    DVO_dBHandler table(path, "", true, false);
    table.CreateIndex(dir.file("e.mdx"), "TRIM(NAME)", "", true, false);
    int64_t keys = 0;
    EXPECT_EQ(Mdx(table).TagByIndex(0)->CheckTree(keys), "");
    EXPECT_EQ(keys, 200);
    table.SelectTag("E", false);
    table.GoTo(kGoFirst);
    EXPECT_EQ(table.RecNo(), 8);
}

// Damaged files: a tag table naming blocks past the end, headers with
// impossible geometry, pages whose counts overrun the block, a child that
// points back up; then a few hundred randomly damaged copies. Only the
// engine's own errors may come out, never a crash or an endless walk.
TEST(DbfMdxBadInput, DamagedFilesGiveOnlyEngineErrors) {
    TempDir dir;
    std::string path = WriteIndexTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIV, MakeIndexRows(3000, 9));
    {
        DVO_dBHandler table(path, "", true, false);
        table.CreateIndex(dir.file("g.mdx"), "NAME", "", true, false);
        Mdx(table).AddTag("AMT", "AMT", "", false, false);
        Mdx(table).AddTag("BORN", "BORN", "AMT > 0", true, false);
    }
    const std::string good = FileBytes(dir.file("g.mdx"));
    // Places in the good file: the first tag's header and root.
    const size_t header = size_t{LE32(good, 544)} * 512;
    const size_t root = size_t{LE32(good, header)} * 512;
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    auto put16 = [](std::string& b, size_t at, uint32_t v) {
        b[at] = static_cast<char>(v);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"tag header past the end", [&](std::string& b) { put32(b, 544, 0x7FFFFF); }},
        {"tag header inside the file header", [&](std::string& b) { put32(b, 544, 1); }},
        {"more tags than the table holds", [&](std::string& b) { put16(b, 28, 60); }},
        {"block size zero", [&](std::string& b) { put16(b, 22, 0); }},
        {"short file", [&](std::string& b) { b.resize(1500); }},
        {"root past the end", [&](std::string& b) { put32(b, header, 0x7FFFFF); }},
        {"root at the end of the int range", [&](std::string& b) { put32(b, header, 0x7FFFFFFF); }},
        // 32 KB blocks holding 65535 entries of 32 KB: the geometry check's
        // product passes an int. The file header, the tag's header and its
        // root move to blocks of that size.
        {"keys per block times entry size past an int",
         [&](std::string& b) {
             const size_t big = 32768;
             std::string out(4 * big, '\0');
             out.replace(0, 2048, b.substr(0, 2048));
             put16(out, 20, 64);
             put16(out, 22, 32768);
             put16(out, 28, 1);
             put32(out, 544, 64);
             out.replace(big, 1024, b.substr(header, 1024));
             put32(out, big, 128);
             put16(out, big + 14, 0xFFFF);
             put16(out, big + 18, 0x8000);
             out.replace(2 * big, 1024, b.substr(root, 1024));
             b = out;
         }},
        {"key length 0", [&](std::string& b) { put16(b, header + 12, 0); }},
        {"key length 241", [&](std::string& b) { put16(b, header + 12, 241); }},
        {"entry size below the key", [&](std::string& b) { put16(b, header + 18, 4); }},
        {"keys per block overrun", [&](std::string& b) { put16(b, header + 14, 200); }},
        {"root count overruns the block", [&](std::string& b) { put32(b, root, 5000); }},
        {"negative count", [&](std::string& b) { put32(b, root, 0xFFFFFFFF); }},
        {"child points to the root", [&](std::string& b) { put32(b, root + 8, static_cast<uint32_t>(root / 512)); }},
        {"child inside the header", [&](std::string& b) { put32(b, root + 8, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        testsupport::WriteFile(dir.file("d.mdx"), bytes);
        try {
            WorkIndexes(path, "d.mdx");
            ADD_FAILURE() << "no error";
        } catch (const EDravelError& e) {
            EXPECT_NE(std::string(e.what()).find("is corrupted"), std::string::npos) << e.what();
        }
    }
    std::mt19937 rng(13);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) {
            // Mostly in the file header, the tag headers and the first
            // blocks, where the structure lives.
            size_t at = round % 2 ? rng() % std::min<size_t>(bytes.size(), 12288) : rng() % bytes.size();
            bytes[at] = static_cast<char>(rng());
        }
        if (round % 10 == 0) bytes.resize(rng() % bytes.size());
        testsupport::WriteFile(dir.file("r.mdx"), bytes);
        try {
            WorkIndexes(path, "r.mdx");
        } catch (const EDravelError&) {
        }
    }
}
