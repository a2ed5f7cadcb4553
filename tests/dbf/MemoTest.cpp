// Memo files of the three kinds: empty files, block allocation, reading back.

#include "dbf/dbe_dbf.h"
#include "dbf/dbe_memo.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dbf;
using dbftest::BE32;
using dbftest::FileBytes;
using dbftest::LE32;
using testsupport::TempDir;

namespace {

// An empty table with one memo field and its empty memo file.
template <typename Builder>
std::string MakeTable(const std::string& path) {
    Builder builder(path);
    builder.AddField("NOTE", "M", 10, 0);
    builder.Build();
    return builder.TableFileName();
}

uint32_t Store(DVobjMemo& memo, const std::string& text, uint32_t block = 0) {
    int64_t size = static_cast<int64_t>(text.size());
    return memo.Write(reinterpret_cast<const uint8_t*>(text.data()), block, size);
}

}  // namespace

TEST(DbfMemo, EmptyFilesOfTheThreeKinds) {
    TempDir dir;
    MakeTable<DVO_DBFBuild>(dir.file("orders.dbf"));
    std::string dbt3 = FileBytes(dir.file("orders.dbt"));
    ASSERT_EQ(dbt3.size(), 513u);
    EXPECT_EQ(LE32(dbt3, 0), 1u);
    EXPECT_EQ(dbt3.substr(8, 7), std::string("orders\0", 7));
    EXPECT_EQ(dbt3[512], '\x1A');

    MakeTable<DVO_DB4Build>(dir.file("longername4.dbf"));
    std::string dbt4 = FileBytes(dir.file("longername4.dbt"));
    ASSERT_EQ(dbt4.size(), 24u);
    EXPECT_EQ(LE32(dbt4, 0), 1u);
    EXPECT_EQ(dbt4.substr(8, 8), "longerna");
    EXPECT_EQ(dbt4[18], 2);
    EXPECT_EQ(dbt4[19], 1);
    EXPECT_EQ(LE32(dbt4, 20), 512u);

    MakeTable<DVO_DBFoxBuild>(dir.file("fox.dbf"));
    std::string fpt = FileBytes(dir.file("fox.fpt"));
    ASSERT_EQ(fpt.size(), 512u);
    EXPECT_EQ(BE32(fpt, 0), 8u);
    EXPECT_EQ(BE32(fpt, 4), 64u);
}

TEST(DbfMemo, DBaseIIIBlocksAndTerminator) {
    TempDir dir;
    std::string table = MakeTable<DVO_DBFBuild>(dir.file("t.dbf"));
    std::string file;
    {
        auto memo = DVobjMemo::OpenFor(0x83, false, true, "", table);
        std::string t510 = dbftest::MemoText(510, 1), t511 = dbftest::MemoText(511, 2);
        EXPECT_EQ(Store(*memo, t510), 1u);
        EXPECT_EQ(Store(*memo, t511), 2u);
        EXPECT_EQ(memo->ReadText(1), t510);
        EXPECT_EQ(memo->ReadText(2), t511);
        EXPECT_EQ(memo->GetSize(2), 511);
        int64_t size = 5;
        uint8_t part[5];
        memo->Read(part, 2, size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 5), t511.substr(0, 5));
        file = memo->FileName();
    }
    std::string bytes = FileBytes(file);
    EXPECT_EQ(LE32(bytes, 0), 4u);
    EXPECT_EQ(bytes.size(), 4u * 512);
    EXPECT_EQ(bytes.substr(1022, 2), "\x1A\x1A");  // 510 bytes fill block 1 exactly
    // The pair spans blocks 2 and 3: a third mark gives block 3 a whole pair.
    EXPECT_EQ(bytes.substr(512 * 2 + 511, 3), "\x1A\x1A\x1A");
}

TEST(DbfMemo, DBaseIIIRewriteInPlaceOrAtTheEnd) {
    TempDir dir;
    std::string table = MakeTable<DVO_DBFBuild>(dir.file("t.dbf"));
    auto memo = DVobjMemo::OpenFor(0x83, false, true, "", table);
    uint32_t first = Store(*memo, dbftest::MemoText(900, 1));   // blocks 1-2
    uint32_t second = Store(*memo, "next");                     // block 3
    EXPECT_EQ(Store(*memo, "shorter", first), first);
    EXPECT_EQ(memo->ReadText(first), "shorter");
    EXPECT_EQ(memo->ReadText(second), "next");
    uint32_t moved = Store(*memo, dbftest::MemoText(2000, 3), first);
    EXPECT_EQ(moved, 4u);
    EXPECT_EQ(memo->ReadText(moved), dbftest::MemoText(2000, 3));
    EXPECT_EQ(memo->ReadText(second), "next");
}

TEST(DbfMemo, DBaseIVFreeChain) {
    TempDir dir;
    std::string table = MakeTable<DVO_DB4Build>(dir.file("t.dbf"));
    auto memo = DVobjMemo::OpenFor(0x8B, false, true, "", table);
    EXPECT_EQ(memo->FileSize(), 512);  // padded to a block on first open
    EXPECT_EQ(Store(*memo, dbftest::MemoText(600, 1)), 1u);  // 608 bytes: 2 blocks
    memo->Flush();  // the next-free word is held in memory until then
    std::string bytes = FileBytes(memo->FileName());
    EXPECT_EQ(LE32(bytes, 0), 3u);
    EXPECT_EQ(bytes.substr(512, 4), std::string("\xFF\xFF\x08\x00", 4));
    EXPECT_EQ(LE32(bytes, 516), 608u);

    uint32_t b = Store(*memo, "second");  // block 3
    EXPECT_EQ(b, 3u);
    // A longer text frees blocks 1-2 and goes past the end.
    uint32_t a = Store(*memo, dbftest::MemoText(1500, 2), 1);
    EXPECT_EQ(a, 4u);
    // A one-block text takes the front of the freed run; the rest stays free.
    EXPECT_EQ(Store(*memo, "small"), 1u);
    EXPECT_EQ(Store(*memo, "small too"), 2u);
    EXPECT_EQ(Store(*memo, "at the end"), 7u);
    EXPECT_EQ(memo->ReadText(a), dbftest::MemoText(1500, 2));
    EXPECT_EQ(memo->ReadText(b), "second");
    EXPECT_EQ(memo->ReadText(1), "small");
    EXPECT_EQ(memo->ReadText(2), "small too");
}

TEST(DbfMemo, FoxProBlocksAreNeverReused) {
    TempDir dir;
    std::string table = MakeTable<DVO_DBFoxBuild>(dir.file("t.dbf"));
    auto memo = DVobjMemo::OpenFor(0xF5, false, true, "", table);
    EXPECT_EQ(memo->BlockSize(), 64u);
    EXPECT_EQ(Store(*memo, "0123456789"), 8u);
    memo->Flush();
    std::string bytes = FileBytes(memo->FileName());
    EXPECT_EQ(bytes.size(), 512u + 64);
    EXPECT_EQ(bytes.substr(512, 8), std::string("\0\0\0\x01\0\0\0\x0A", 8));
    EXPECT_EQ(BE32(bytes, 0), 9u);
    EXPECT_EQ(Store(*memo, "x", 8), 9u);
    EXPECT_EQ(memo->ReadText(8), "0123456789");
    EXPECT_EQ(memo->ReadText(9), "x");
}

TEST(DbfMemo, EmptyTextWithoutOldMemoWritesNothing) {
    TempDir dir;
    for (uint8_t version : {0x83, 0x8B, 0xF5}) {
        std::string table = version == 0x83   ? MakeTable<DVO_DBFBuild>(dir.file("a.dbf"))
                            : version == 0x8B ? MakeTable<DVO_DB4Build>(dir.file("b.dbf"))
                                              : MakeTable<DVO_DBFoxBuild>(dir.file("c.dbf"));
        auto memo = DVobjMemo::OpenFor(version, false, true, "", table);
        int64_t before = memo->FileSize();
        EXPECT_EQ(Store(*memo, ""), 0u);
        EXPECT_EQ(memo->FileSize(), before);
        EXPECT_EQ(memo->GetSize(0), 0);
        EXPECT_EQ(memo->ReadText(0), "");
    }
}

TEST(DbfMemo, DBaseIIIMemoWithoutTerminatorEndsAtTheFileEnd) {
    TempDir dir;
    std::string table = MakeTable<DVO_DBFBuild>(dir.file("t.dbf"));
    std::string bytes = FileBytes(dir.file("t.dbt"));
    bytes.resize(512);
    bytes += std::string(70000, 'q');
    testsupport::WriteFile(dir.file("t.dbt"), bytes);
    auto memo = DVobjMemo::OpenFor(0x83, false, false, "", table);
    EXPECT_EQ(memo->GetSize(1), 70000);
}

TEST(DbfMemo, ScrambledDBaseIIIMemoKeepsItsLength) {
    TempDir dir;
    std::string table = MakeTable<DVO_DBFBuild>(dir.file("t.dbf"));
    auto memo = DVobjMemo::OpenFor(0x83, false, true, "pw", table);
    std::string text = std::string(300, '\x1A') + "binary \x1A inside";
    EXPECT_EQ(Store(*memo, text), 1u);
    std::string raw = FileBytes(memo->FileName());
    EXPECT_EQ(LE32(raw, 512), text.size());
    EXPECT_EQ(raw.find("binary"), std::string::npos);
    EXPECT_EQ(memo->ReadText(1), text);
}

TEST(DbfMemo, MemoFileIsFoundWhateverTheExtensionCase) {
    TempDir dir;
    EXPECT_EQ(DVobjMemo::MemoFileName(dir.file("t.dbf"), ".dbt"), dir.file("t.dbt"));
    EXPECT_EQ(DVobjMemo::MemoFileName(dir.file("T.DBF"), ".fpt"), dir.file("T.FPT"));
    EXPECT_EQ(DVobjMemo::MemoFileName(dir.file("noext"), ".dbt"), dir.file("noext.DBT"));

    std::string upper = MakeTable<DVO_DBFBuild>(dir.file("UP.DBF"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("UP.DBT")));
    EXPECT_NO_THROW(DVobjMemo::OpenFor(0x83, false, false, "", upper));

    // A memo file named by another program in the other case.
    std::string table = MakeTable<DVO_DBFoxBuild>(dir.file("mixed.dbf"));
    std::filesystem::rename(dir.file("mixed.fpt"), dir.file("mixed.Fpt"));
    auto memo = DVobjMemo::OpenFor(0xF5, false, false, "", table);
    EXPECT_EQ(memo->FileName(), dir.file("mixed.Fpt"));

    std::filesystem::remove(dir.file("mixed.Fpt"));
    try {
        DVobjMemo::OpenFor(0xF5, false, false, "", table);
        FAIL() << "opened a missing memo file";
    } catch (const EDravelError& e) {
        EXPECT_EQ(e.Message(), "File " + dir.file("mixed.fpt") + " could not be found");
    }
}
