// Adding a sheet to a large existing workbook: LibreOffice makes a
// ROWS x 20 workbook from a generated CSV (numbers, dates and texts), then
// the library reads it, adds a sheet of 1,000 rows and saves it. Prints the
// time of each step and the peak memory, and python3-xlrd's open_workbook
// of the same file (time and peak memory) beside it.
//
//   xls_append_bench [--rows 65535] [--file existing.xls]

#include "xls/XLSFile.h"
#include "xls/XLSWorkbook.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    int rows = 65535;
    std::string file;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rows") rows = std::atoi(argv[i + 1]);
        else if (arg == "--file") file = argv[i + 1];
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("xls_append_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    if (file.empty()) {
        const std::string csv = (work / "big.csv").string();
        {
            std::ofstream out(csv);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < 20; ++c) {
                    if (c) out << ',';
                    switch (c % 4) {
                    case 0: out << r * 20 + c; break;
                    case 1: out << (r % 1000) * 0.25; break;
                    case 2: out << "text " << (r % 5000); break;
                    default: out << "2008-01-" << (r % 28) + 1; break;
                    }
                }
                out << '\n';
            }
        }
        const std::string command = "soffice --headless -env:UserInstallation=file://" + (work / "profile").string() +
                                    " --convert-to 'xls:MS Excel 97' --outdir " + work.string() + " " + csv +
                                    " > /dev/null 2>&1";
        const auto made = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "LibreOffice could not make the workbook\n");
            return 1;
        }
        file = (work / "big.xls").string();
        std::printf("LibreOffice made %s (%d x 20) in %.1f s\n", file.c_str(), rows, Seconds(made));
    }
    const std::string target = (work / "appended.xls").string();
    std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
    std::printf("file size: %.1f MB\n", double(std::filesystem::file_size(target)) / 1e6);

    const long before = PeakKiB();
    auto start = std::chrono::steady_clock::now();
    xls::TXLSFile workbook;
    workbook.OpenFile(target);
    const double read = Seconds(start);
    auto step = std::chrono::steady_clock::now();
    workbook.Workbook().Sheets().Add("Added");
    xls::TSheet& sheet = *workbook.Workbook().SheetByName("Added");
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 20; ++c)
            sheet.Cells().GetItem(uint16_t(r), c).SetValue(xls::TCellValue::Double(r * 20.0 + c));
    const double add = Seconds(step);
    step = std::chrono::steady_clock::now();
    workbook.SaveAs(target);
    const double save = Seconds(step);
    std::printf("library: read %.2f s, add 1,000 x 20 %.3f s, save %.2f s, total %.2f s, peak %.1f MB (%.1f MB "
                "before reading)\n",
                read, add, save, Seconds(start), PeakKiB() / 1024.0, before / 1024.0);

    const std::string python = "/usr/bin/python3 -c \"import resource, sys, time, xlrd; t = time.time(); "
                               "xlrd.open_workbook(sys.argv[1]); print('python3-xlrd open_workbook: %.2f s, peak %.1f "
                               "MB' % (time.time() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))\" " +
                               file;
    std::fflush(stdout);
    if (std::system(python.c_str()) != 0) std::printf("python3-xlrd did not run\n");
    std::filesystem::remove_all(work);
    return 0;
}
