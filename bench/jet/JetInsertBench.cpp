// Streams rows into a new Access table and reports the speed and the memory
// used: memory must stay flat however many rows go in.
//   jet_insert_bench [rows] [file]   (1,000,000 rows into a temporary file)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/jet/JetDatabase.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace jet;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string file = argc > 2 ? argv[2] : "/tmp/jet_insert_bench_" + std::to_string(getpid()) + ".mdb";
    ::unlink(file.c_str());

    const auto start = std::chrono::steady_clock::now();
    long rssAtTenth = 0;
    {
        auto db = TJetDatabase::Create(file);
        auto ins = db->CreateTable("Orders", {ParseJetType("id", "integer"),
                                              ParseJetType("customer", "varchar(50)"),
                                              ParseJetType("amount", "currency"),
                                              ParseJetType("ratio", "double"),
                                              ParseJetType("placed", "datetime"),
                                              ParseJetType("paid", "logical"),
                                              ParseJetType("big", "decimal(19,0)"),
                                              ParseJetType("note", "memo")});
        std::string name;
        for (long i = 0; i < rows; ++i) {
            name = "Customer number ";
            name += std::to_string(i % 10007);
            ins->SetInteger(0, i);
            ins->SetText(1, name);
            ins->SetCurrency(2, i * 137);
            ins->SetFloat(3, i / 7.0);
            ins->SetDateTime(4, 40000.0 + i / 1440.0);
            ins->SetBoolean(5, i % 3 == 0);
            ins->SetInteger(6, i * 1000003LL);
            if (i % 10 == 0) ins->SetText(7, "A short note about order " + std::to_string(i));
            if (i % 1000 == 0) ins->SetText(7, std::string(6000, 'n'));  // on long-value pages
            ins->Post();
            if (i == rows / 10) rssAtTenth = ResidentKb();
        }
        ins->Commit();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const long long bytes = in.tellg();
    std::printf("rows: %ld\n", rows);
    std::printf("time: %.2f s\n", seconds);
    std::printf("rows/s: %.0f\n", rows / seconds);
    std::printf("file: %.1f MB\n", bytes / 1048576.0);
    std::printf("resident at 10%% of the rows: %ld KB; at the end: %ld KB; peak: %ld KB\n",
                rssAtTenth, ResidentKb(), usage.ru_maxrss);
    if (argc <= 2) ::unlink(file.c_str());
    return 0;
}
