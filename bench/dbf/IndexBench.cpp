// Builds MDX (three tags in one file, sizes after each), NDX and NTX tags, and CDX tags in one compound
// file, over a generated table (character, numeric and date
// keys) and prints keys per second and the peak memory of the process;
// beside them, with "python", python3-dbf's in-memory index
// (Table.create_index) over the same table. Then appends 100,000 records
// (or the record count, when lower) to a table with one open tag on NAME,
// NDX, NTX and CDX, beside python3-dbf appending with one index kept.
//
//   dbf_index_bench [records (1000000)] [python]

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_cdx.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_mdx.h"
#include "dbf/dbe_ndx.h"
#include "dbf/dbe_ntx.h"
#include "dbf/dbe_shel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const char* kPython = R"PY(
import sys, time
import dbf
table = dbf.Table(sys.argv[1])
table.open(mode=dbf.READ_ONLY)
for name, key in [('NAME', lambda r: r.name), ('AMT', lambda r: r.amt), ('BORN', lambda r: r.born)]:
    start = time.time()
    index = table.create_index(key)
    seconds = time.time() - start
    print('python3-dbf  create_index %-6s %10.0f keys/s' % (name, len(table) / seconds))
table.close()
)PY";

const char* kPythonAppend = R"PY(
import sys, time
import dbf
count = int(sys.argv[2])
table = dbf.Table(sys.argv[1], 'NAME C(10); AMT N(12,2); BORN D')
table.open(mode=dbf.READ_WRITE)
index = table.create_index(lambda r: r.name)
start = time.time()
for i in range(1, count + 1):
    table.append(('N%09d' % ((i * 7919) % 1000003), ((i * 104729) % 2000000) / 100.0 - 10000.0, None))
seconds = time.time() - start
print('python3-dbf  append with one index  %10.0f records/s  %d keys' % (count / seconds, len(index)))
table.close()
)PY";

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    long long records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    bool python = argc > 2 && std::string(argv[2]) == "python";
    char pattern[] = "/tmp/tw-dbf-index-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string folder = pattern;
    std::string path = folder + "/bench.dbf";
    int rc = 0;
    try {
        dbf::TCreateDravelDataSet creator;
        creator.TableName = path;
        creator.DBFType = dbf::TdvDBFTypes::DBaseIII;
        creator.AutoOverwrite = true;
        creator.CreateFields = {"NAME;C;10;0", "AMT;N;12;2", "BORN;D;8;0"};
        creator.CreateTable();
        {
            dbf::TdvDBFTable table(path, "", true, false);
            table.SetAutoFlush(false);
            char text[32];
            for (long long i = 1; i <= records; ++i) {
                table.Append();
                std::snprintf(text, sizeof text, "N%09lld", (i * 7919) % 1000003);
                table.PutString(1, text);
                table.PutFloat(2, static_cast<double>((i * 104729) % 2000000) / 100.0 - 10000.0);
                std::snprintf(text, sizeof text, "%04lld%02lld%02lld", 1950 + i % 60, 1 + i % 12, 1 + i % 28);
                table.PutString(3, text);
                table.Post();
            }
            table.Close();
        }
        std::printf("table: %lld records, peak %ld KB after writing it\n", records, PeakKb());
        {
            // MDX: the three tags in one multiple index file.
            dbf::DVO_dBHandler handler(path, "", true, false);
            handler.SetCacheActive(true);
            dbf::DVobjMDXFile mdx(&handler, true, true, false, true, folder + "/tags.mdx");
            for (const char* field : {"NAME", "AMT", "BORN"}) {
                auto start = std::chrono::steady_clock::now();
                mdx.AddTag(field, field, "", true, false);
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("engine       MDX %-6s %10.0f keys/s  %lld keys  %lld bytes  peak %ld KB\n", field,
                            static_cast<double>(records) / seconds, records, static_cast<long long>(mdx.FileSize()),
                            PeakKb());
            }
        }
        dbf::DVO_dBHandler handler(path, "", false, true);
        handler.SetCacheActive(true);
        for (const char* field : {"NAME", "AMT", "BORN"}) {
            for (bool ntx : {false, true}) {
                std::string file = folder + "/" + field + (ntx ? ".ntx" : ".ndx");
                auto start = std::chrono::steady_clock::now();
                long long keys = ntx ? dbf::DVobjNTXFile::Build(handler, file, {field, "", true, false})
                                     : dbf::DVobjNDXFile::Build(handler, file, field, false);
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("engine       %s %-6s %10.0f keys/s  %lld keys  %lld bytes  peak %ld KB\n",
                            ntx ? "NTX" : "NDX", field, static_cast<double>(keys) / seconds, keys,
                            static_cast<long long>(std::filesystem::file_size(file)), PeakKb());
            }
        }
        {
            // CDX: the three tags in one compound file.
            std::string file = folder + "/bench.cdx";
            dbf::DVobjCDXFile cdx(&handler, true, true, false, true, file);
            for (const char* field : {"NAME", "AMT", "BORN"}) {
                auto start = std::chrono::steady_clock::now();
                cdx.AddTag(field, field, "", true, false);
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("engine       CDX %-6s %10.0f keys/s  %lld bytes so far  peak %ld KB\n", field,
                            static_cast<double>(handler.RecordCount()) / seconds,
                            static_cast<long long>(std::filesystem::file_size(file)), PeakKb());
            }
        }
        const long long appends = std::min(records, 100000LL);
        for (const std::string ext : {"ndx", "ntx", "cdx"}) {
            std::string target = folder + "/append_" + ext + ".dbf";
            creator.TableName = target;
            creator.CreateTable();
            dbf::DVO_dBHandler table(target, "", true, false);
            table.CreateIndex(folder + "/append." + ext, "NAME", "", true, false);
            auto start = std::chrono::steady_clock::now();
            char text[32];
            for (long long i = 1; i <= appends; ++i) {
                table.BlankRecord();
                std::snprintf(text, sizeof text, "N%09lld", (i * 7919) % 1000003);
                table.StrPut(1, text);
                table.NumPut(2, static_cast<double>((i * 104729) % 2000000) / 100.0 - 10000.0);
                table.Append();
            }
            table.FlushAppends();
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("engine       %s append with one tag  %10.0f records/s  %lld records  peak %ld KB\n",
                        ext.c_str(), static_cast<double>(appends) / seconds, appends, PeakKb());
        }
        if (python) {
            std::string script = folder + "/index.py";
            std::ofstream(script) << kPython;
            std::string command = "/usr/bin/python3 " + script + " " + path;
            std::fflush(stdout);
            rc = std::system(command.c_str());
            std::string append = folder + "/append.py";
            std::ofstream(append) << kPythonAppend;
            command = "/usr/bin/python3 " + append + " " + folder + "/peer.dbf " + std::to_string(appends);
            std::fflush(stdout);
            rc = rc == 0 ? std::system(command.c_str()) : rc;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    std::filesystem::remove_all(folder);
    return rc == 0 ? 0 : 1;
}
