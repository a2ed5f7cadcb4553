// Appends records of ten fields through the record table, as the DBF writer
// does, and prints records per second and the peak memory of the process.
//
//   dbf_append_bench [records (1000000)] [folder (a new temporary folder)] [memo]
// With "memo" the tenth field is a memo field holding a short text per record.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_shel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    long long records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::string folder;
    bool temporary = argc <= 2;
    if (temporary) {
        char pattern[] = "/tmp/tw-dbf-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        folder = pattern;
    } else {
        folder = argv[2];
    }
    bool withMemo = argc > 3 && std::string(argv[3]) == "memo";
    std::string path = folder + "/bench.dbf";

    try {
        dbf::TCreateDravelDataSet creator;
        creator.TableName = path;
        creator.DBFType = dbf::TdvDBFTypes::DBaseIII;
        creator.AutoOverwrite = true;
        creator.CreateFields = {"ID;N;11;0",   "NAME;C;30;0", "PRICE;N;20;4", "BORN;D;8;0",  "ACTIVE;L;1;0",
                                "CITY;C;20;0", "QTY;N;6;0",   "RATE;F;12;3",  "CODE;C;10;0",
                                withMemo ? "NOTE;M;10;0" : "TOTAL;N;21;0"};
        creator.CreateTable();

        auto start = std::chrono::steady_clock::now();
        {
            dbf::TdvDBFTable table(path, "", true, false);
            table.SetCacheActive(true);
            table.SetUseCache(true);
            table.SetAutoFlush(false);
            std::string name, note;
            for (long long i = 1; i <= records; ++i) {
                table.Append();
                table.PutInteger(1, i);
                name = "Customer " + std::to_string(i);
                table.PutString(2, name);
                table.PutFloat(3, static_cast<double>(i) * 1.25);
                table.PutString(4, "20240305");
                table.PutBoolean(5, (i & 1) != 0);
                table.PutString(6, "Springfield");
                table.PutInteger(7, i % 1000);
                table.PutFloat(8, static_cast<double>(i % 977) / 8);
                table.PutString(9, "X-" + std::to_string(i % 10000));
                if (withMemo) {
                    note = "memo text of record " + std::to_string(i);
                    int64_t size = static_cast<int64_t>(note.size());
                    table.PutBlob(10, note.data(), size);
                } else {
                    table.PutInteger(10, i * 1000003);
                }
                table.Post();
            }
            table.Close();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("records: %lld%s\n", records, withMemo ? " (with a memo field)" : "");
        std::printf("seconds: %.3f\n", seconds);
        std::printf("records/s: %.0f\n", static_cast<double>(records) / seconds);
        std::printf("table bytes: %lld\n", static_cast<long long>(std::filesystem::file_size(path)));
        std::printf("peak memory (max RSS): %ld KiB\n", usage.ru_maxrss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (temporary) std::filesystem::remove_all(folder);
    return 0;
}
