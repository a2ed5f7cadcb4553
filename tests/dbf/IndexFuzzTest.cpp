// The four index formats under structured damage: every 16-bit and 32-bit
// place of the file header, the tag header and the first pages set to the
// values that break arithmetic (0, the sign bit, all ones), each file then
// worked through the table. Random byte flips rarely make such values; the
// counts, sizes and page numbers they reach are what overflowed before.

#include "DbfTestSupport.h"

#include "dbf/dbe_glbl.h"
#include "dbf/dbe_shel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace dbf;
using namespace dbftest;
using testsupport::TempDir;

namespace {

void Put(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace

TEST(DbfIndexFuzz, ExtremeValuesInHeaderAndPageFieldsGiveEngineErrorsOnly) {
    struct Format {
        const char* file;
        TdvDBFTypes type;
        // Where the structure lives: the file header, then per format the
        // tag header (MDX, CDX) and the root or first pages.
        std::vector<size_t> starts;
    };
    const Format formats[] = {
        {"f.ndx", TdvDBFTypes::DBaseIII, {0, 512, 1024}},
        {"f.ntx", TdvDBFTypes::Clipper, {0, 1024, 2048}},
        {"f.mdx", TdvDBFTypes::DBaseIV, {0, 512, 2048, 3072}},
        {"f.cdx", TdvDBFTypes::FoxPro2, {0, 512, 1024, 1536}},
    };
    const uint32_t values16[] = {0, 0x7FFF, 0x8000, 0xFFFF};
    const uint32_t values32[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        TempDir dir;
        const std::string table = WriteIndexTable(dir.file("t.dbf"), f.type, MakeIndexRows(400, 5));
        {
            DVO_dBHandler handler(table, "", true, false);
            handler.CreateIndex(dir.file(f.file), "NAME", "", true, false);
        }
        const std::string good = FileBytes(dir.file(f.file));
        int refused = 0, cases = 0;
        for (size_t start : f.starts) {
            for (size_t at = start; at < start + 32 && at + 4 <= good.size(); at += 2) {
                for (int width : {2, 4}) {
                    if (width == 4 && at % 4 != 0) continue;
                    for (uint32_t value : width == 2 ? std::vector<uint32_t>(std::begin(values16), std::end(values16))
                                                     : std::vector<uint32_t>(std::begin(values32), std::end(values32))) {
                        std::string bytes = good;
                        Put(bytes, at, value, width);
                        testsupport::WriteFile(dir.file(std::string("d") + f.file), bytes);
                        ++cases;
                        try {
                            WorkIndexes(table, std::string("d") + f.file);
                        } catch (const EDravelError&) {
                            ++refused;
                        }
                    }
                }
            }
        }
        EXPECT_GT(refused, 0) << cases << " cases";
    }
}
