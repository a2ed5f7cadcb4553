// libFuzzer entry over index files. A sound NDX, NTX, MDX and CDX file is
// built at start over a table of 300 records (an MDX and a CDX with a second,
// descending tag). The first byte picks the format (bits 0-1) and whether the
// rest is the whole file (bit 2) or, after a 2-byte offset, bytes written
// over the sound file from there, so that the fuzzer starts from files the
// engine reads. The file is then worked through the table (WorkIndexes).
//   dbfindex_fuzzer -max_total_time=60
#include "DbfTestSupport.h"

#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_shel.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace dbf;

namespace {

struct Format {
    TdvDBFTypes Type;
    const char* File;
    bool SecondTag;
};
const Format kFormats[] = {{TdvDBFTypes::DBaseIII, "f.ndx", false},
                           {TdvDBFTypes::Clipper, "f.ntx", false},
                           {TdvDBFTypes::DBaseIV, "f.mdx", true},
                           {TdvDBFTypes::FoxPro2, "f.cdx", true}};

struct Files {
    std::string Dir;
    std::string Table[4];
    std::string Index[4];

    Files() {
        char name[] = "/tmp/tw-dbfindex-XXXXXX";
        Dir = mkdtemp(name);
        for (int f = 0; f < 4; ++f) {
            const std::string table = dbftest::WriteIndexTable(Dir + "/t" + std::to_string(f) + ".dbf",
                                                               kFormats[f].Type, dbftest::MakeIndexRows(300, 5));
            {
                DVO_dBHandler handler(table, "", true, false);
                handler.CreateIndex(Dir + "/" + kFormats[f].File, "NAME", "", true, false);
                if (kFormats[f].SecondTag)
                    handler.IndexFile(0)->AddTag("AMT", "STR(AMT,12,2)+DTOS(BORN)", "AMT > 0", false, false);
            }
            Table[f] = dbftest::FileBytes(table);
            Index[f] = dbftest::FileBytes(Dir + "/" + kFormats[f].File);
        }
    }
    ~Files() { std::filesystem::remove_all(Dir); }
};

Files& Fixture() {
    static Files files;
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Files& files = Fixture();
    const int f = data[0] & 3;
    std::string bytes;
    if (data[0] & 4) {
        bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        bytes = files.Index[f];
        if (size >= 3) {
            const size_t at = (data[1] | (size_t{data[2]} << 8)) % (bytes.size() + 1);
            const std::string patch(reinterpret_cast<const char*>(data) + 3, size - 3);
            bytes.replace(at, std::min(patch.size(), bytes.size() - at), patch);
        }
    }
    const std::string table = files.Dir + "/w.dbf";
    const std::string index = files.Dir + "/w" + std::string(kFormats[f].File).substr(1);
    testsupport::WriteFile(table, files.Table[f]);
    testsupport::WriteFile(index, bytes);
    try {
        dbftest::WorkIndexes(table, index);
    } catch (const EDravelError&) {
    } catch (const EDravelExpression&) {
    }
    return 0;
}
