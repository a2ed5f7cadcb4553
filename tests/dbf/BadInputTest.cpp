// Damaged tables and memo files: a clear error naming the file, never a crash.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_dbsy.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace dbf;
using dbftest::FileBytes;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string OpenError(const std::string& path) {
    try {
        DVO_dBHandler h(path, "", false, false);
        for (h.GoTo(kGoFirst); !h.Eof(); h.Skip(1)) {
            for (int no = 1; no <= h.FieldCount(); ++no) h.FormatGet(no);
        }
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

void Patch(const std::string& path, size_t at, const std::string& bytes) {
    std::string content = FileBytes(path);
    content.replace(at, bytes.size(), bytes);
    WriteFile(path, content);
}

}  // namespace

TEST(DbfBadInput, DamagedTableHeaders) {
    TempDir dir;
    std::string good = dbftest::WriteSampleTable(dir.file("good.dbf"), TdvDBFTypes::DBaseIII);
    const std::string original = FileBytes(good);
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"version 0x02", 0, std::string("\x02", 1), "Table Header for %s is invalid"},
        {"header length past the end", 8, std::string("\xFF\xFF", 2), "Table Header for %s is invalid"},
        {"header length too small", 8, std::string("\x10\x00", 2), "Table Header for %s is invalid"},
        {"record length 0", 10, std::string("\x00\x00", 2), "Table Header for %s is invalid"},
        {"record length below the fields", 10, std::string("\x05\x00", 2), "Table Header for %s is invalid"},
        {"record count past the end", 4, std::string("\x00\x10\x00\x00", 4), "Table %s is damaged"},
        {"memo block past the end", 0, "", "Memo block 999999 is beyond the end of file"},
    };
    for (const Case& c : cases) {
        WriteFile(good, original);
        if (c.bytes.empty()) {
            // Record 2's memo field points far beyond the memo file.
            DVO_dBHandler h(good, "", true, false);
            h.GoTo(2);
            h.RawPut(7, "999999");
            h.PutRecord(2);
        } else {
            Patch(good, c.at, c.bytes);
        }
        std::string message = OpenError(good);
        std::string expected = c.message;
        size_t slot = expected.find("%s");
        if (slot != std::string::npos) expected.replace(slot, 2, good);
        EXPECT_NE(message.find(expected), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("good."), std::string::npos) << c.what << ": " << message;
    }

    WriteFile(good, original.substr(0, original.size() - 100));
    EXPECT_NE(OpenError(good).find("is damaged"), std::string::npos);
    WriteFile(good, original.substr(0, 20));
    EXPECT_EQ(OpenError(good), "Error on Read of file " + good);
}

TEST(DbfBadInput, DamagedMemoBlocks) {
    for (TdvDBFTypes type : {TdvDBFTypes::DBaseIV, TdvDBFTypes::FoxPro2}) {
        TempDir dir;
        std::string path = dbftest::WriteSampleTable(dir.file("m.dbf"), type);
        std::string memoFile = dir.file(type == TdvDBFTypes::FoxPro2 ? "m.fpt" : "m.dbt");
        uint32_t block;
        uint32_t blockSize = type == TdvDBFTypes::FoxPro2 ? 64 : 512;
        {
            DVO_dBHandler h(path, "", false, false);
            h.GoTo(2);
            block = static_cast<uint32_t>(h.NumGet(7));
        }
        std::string saved = FileBytes(memoFile);
        Patch(memoFile, block * blockSize, std::string("\x07\x07\x07\x07", 4));  // not a block header
        EXPECT_EQ(OpenError(path), "Memo record is bad in " + memoFile);
        WriteFile(memoFile, saved);
        // A length running past the end of the file.
        Patch(memoFile, block * blockSize + 4,
              type == TdvDBFTypes::FoxPro2 ? std::string("\x7F\0\0\0", 4) : std::string("\0\0\0\x7F", 4));
        EXPECT_EQ(OpenError(path), "Memo record is bad in " + memoFile);
    }
}

TEST(DbfBadInput, RandomDamageNeverCrashes) {
    TempDir dir;
    std::mt19937 random(15);
    for (TdvDBFTypes type : {TdvDBFTypes::DBaseIII, TdvDBFTypes::DBaseIV, TdvDBFTypes::FoxPro2}) {
        std::string path = dbftest::WriteSampleTable(dir.file("r.dbf"), type);
        std::string memoFile = dir.file(type == TdvDBFTypes::FoxPro2 ? "r.fpt" : "r.dbt");
        const std::string table = FileBytes(path);
        const std::string memo = FileBytes(memoFile);
        for (int round = 0; round < 150; ++round) {
            std::string damagedTable = table, damagedMemo = memo;
            int hits = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < hits; ++i) {
                // Mostly the header and descriptors, where damage does the most.
                size_t at = random() % 3 ? random() % 260 : random() % damagedTable.size();
                damagedTable[at] = static_cast<char>(random());
                size_t m = random() % 2 ? random() % 1024 : random() % damagedMemo.size();
                damagedMemo[m] = static_cast<char>(random());
            }
            WriteFile(path, damagedTable);
            WriteFile(memoFile, damagedMemo);
            OpenError(path);  // any outcome but a crash
        }
    }
}
