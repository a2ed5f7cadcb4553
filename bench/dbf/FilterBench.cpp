// Builds record filter sets over a generated table and prints records per
// second and the peak memory of the process; beside them, with "python", a
// python3 loop over python3-dbf's records testing the same conditions.
//
//   dbf_filter_bench [records (1000000)] [python]

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_shel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

// Every allocation of the process is counted, to show what building a set
// allocates per record.
static std::atomic<long long> gAllocations{0};

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* kPython = R"PY(
import datetime, sys, time
import dbf
path = sys.argv[1]
conditions = [
    ('PRICE > 5000', lambda r: r.price > 5000),
    ('UPPER(TRIM(CITY)) $ text', lambda r: r.city.rstrip().upper() in 'SPRINGFIELD SHELBYVILLE'),
    ('date arithmetic', lambda r: r.born is not None and (datetime.date(2030, 1, 1) - r.born).days > 10000),
]
table = dbf.Table(path)
table.open(mode=dbf.READ_ONLY)
for name, test in conditions:
    start = time.time()
    hits = sum(1 for r in table if test(r))
    seconds = time.time() - start
    print('python3-dbf  %-28s %8d hits %10.0f records/s' % (name, hits, len(table) / seconds))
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
    char pattern[] = "/tmp/tw-dbf-filter-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string folder = pattern;
    std::string path = folder + "/bench.dbf";
    const char* cities[] = {"Springfield", "Shelbyville", "Capital City", "Ogdenville", "North Haverbrook"};
    int rc = 0;
    try {
        dbf::TCreateDravelDataSet creator;
        creator.TableName = path;
        creator.DBFType = dbf::TdvDBFTypes::DBaseIII;
        creator.AutoOverwrite = true;
        creator.CreateFields = {"ID;N;11;0", "NAME;C;30;0", "PRICE;N;12;2", "BORN;D;8;0", "CITY;C;20;0"};
        creator.CreateTable();
        {
            dbf::TdvDBFTable table(path, "", true, false);
            table.SetAutoFlush(false);
            char born[16];
            for (long long i = 1; i <= records; ++i) {
                table.Append();
                table.PutInteger(1, i);
                table.PutString(2, "Customer " + std::to_string(i));
                table.PutFloat(3, static_cast<double>((i * 7919) % 10000) + 0.25);
                std::snprintf(born, sizeof born, "%04lld%02lld%02lld", 1950 + i % 60, 1 + i % 12, 1 + i % 28);
                table.PutString(4, born);
                table.PutString(5, cities[i % 5]);
                table.Post();
            }
            table.Close();
        }
        std::printf("table: %lld records, %lld bytes\n", records,
                    static_cast<long long>(std::filesystem::file_size(path)));
        const char* filters[] = {"PRICE > 5000", "UPPER(TRIM(CITY)) $ 'SPRINGFIELD SHELBYVILLE'",
                                 "{01/01/2030} - BORN > 10000"};
        dbf::DVO_dBHandler handler(path, "", false, true);
        handler.SetFilterActive(true);
        for (const char* filter : filters) {
            long long allocationsBefore = gAllocations.load();
            auto start = std::chrono::steady_clock::now();
            handler.SetFilter(filter, false, false, true);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            long long allocations = gAllocations.load() - allocationsBefore;
            std::printf("engine       %-28.28s %8lld hits %10.0f records/s  %lld allocations  peak %ld KB\n",
                        filter, static_cast<long long>(handler.CountRecords(true)),
                        static_cast<double>(records) / seconds, allocations, PeakKb());
        }
        if (python) {
            std::string script = folder + "/filter.py";
            std::ofstream(script) << kPython;
            std::string command = "/usr/bin/python3 " + script + " " + path;
            std::fflush(stdout);
            rc = std::system(command.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    std::filesystem::remove_all(folder);
    return rc == 0 ? 0 : 1;
}
