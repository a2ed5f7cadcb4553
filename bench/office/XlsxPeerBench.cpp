// The XLSX writer beside libxlsxwriter in its constant_memory mode, a speed
// peer used through its documented API only: both write the same generated
// rows of ten mixed columns (generated as they are written, so neither holds
// the data), each in a process of its own so that each peak memory is its
// own. libxlsxwriter writes on one thread with zlib's default level (6);
// ours compresses on the process's deflate pool as the program does.
//
//   xlsx_peer_bench [--rows N] [--side tarnwick|libxlsxwriter --out FILE]
//
// 1,000,000 rows by default; one side alone with --side, which keeps its
// workbook when --out names one.

#include "engine/CoreDataExport.h"
#include "office/XlsxDataWriter.h"
#include "platform/db/DataSet.h"
#include "platform/sys/Files.h"
#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One generated row: the values both sides write.
struct TRow {
    long long id;
    char code[16];
    char name[48];
    int qty;
    double price;
    double amount;
    bool flag;
    int year, month, day;
    int hour, minute, second;
    char note[24];
    bool noteNull;
};

void MakeRow(long long i, TRow& r)
{
    r.id = i;
    std::snprintf(r.code, sizeof r.code, "C%08lld", i);
    std::snprintf(r.name, sizeof r.name, "Name <%lld> & more", i * 7919 % 100000);
    r.qty = static_cast<int>(i % 1000);
    r.price = i * 0.25;
    r.amount = static_cast<double>(i % 100000) + static_cast<double>(i % 100) / 100.0;
    r.flag = i % 2;
    r.year = 2024;
    r.month = static_cast<int>(i % 12 + 1);
    r.day = static_cast<int>(i % 28 + 1);
    r.hour = static_cast<int>(i % 24);
    r.minute = r.second = static_cast<int>(i % 60);
    std::snprintf(r.note, sizeof r.note, "note %lld", i);
    r.noteNull = i % 10 == 0;
}

// The rows as a forward-only data set that makes each row when it is read.
class TGeneratedRows : public TDataSet {
public:
    explicit TGeneratedRows(long long rows) : rows_(rows) {}
    int64_t RecordCount() const override { return rows_; }
    bool IsForwardOnly() const override { return true; }

protected:
    void DoOpen() override
    {
        AddField({"id", ftLargeint});
        AddField({"code", ftWideString, 12});
        AddField({"name", ftWideString, 40});
        AddField({"qty", ftInteger});
        AddField({"price", ftFloat});
        AddField({"amount", ftFloat});
        AddField({"flag", ftBoolean});
        AddField({"day", ftDate});
        AddField({"stamp", ftDateTime});
        AddField({"note", ftWideMemo});
        next_ = 1;
    }
    bool DoFetch() override
    {
        if (next_ > rows_) return false;
        TRow r;
        MakeRow(next_++, r);
        Fields(0).Buffer() = TDbValue::FromInteger(r.id);
        Fields(1).Buffer() = TDbValue::FromString(r.code);
        Fields(2).Buffer() = TDbValue::FromString(r.name);
        Fields(3).Buffer() = TDbValue::FromInteger(r.qty);
        Fields(4).Buffer() = TDbValue::FromFloat(r.price);
        Fields(5).Buffer() = TDbValue::FromFloat(r.amount);
        Fields(6).Buffer() = TDbValue::FromBoolean(r.flag);
        Fields(7).Buffer() = TDbValue::FromDateTime(EncodeDate(r.year, r.month, r.day));
        Fields(8).Buffer() = TDbValue::FromDateTime(EncodeDateTime(r.year, 1, 1, r.hour, r.minute, r.second, 0));
        Fields(9).Buffer() = r.noteNull ? TDbValue() : TDbValue::FromString(r.note);
        return true;
    }
    void DoRewind() override { next_ = 1; }
    void DoClose() override {}

private:
    long long rows_;
    long long next_ = 1;
};

const char* const kCaptions[] = {"id", "code", "name", "qty", "price", "amount", "flag", "day", "stamp", "note"};

// Gives the seconds spent zipping and the bytes of the parts then.
std::pair<double, double> RunOurs(long long rows, const std::string& path)
{
    TGeneratedRows ds(rows);
    ds.Open();
    TXlsxDataWriter writer;
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
    writer.GetOfficeProperties().FileProp().FileName = path;
    writer.GetOfficeProperties().FileProp().DropFileIsExist = true;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    exporter.Execute();
    return {writer.LastPackSeconds(), writer.LastPartBytes() / 1e6};
}

// The same cells: captions in the first row, the same number formats,
// Booleans as the texts "true" and "false", no cell for a NULL note.
void RunPeer(long long rows, const std::string& path)
{
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = nullptr};
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "sheet1");
    lxw_format* integer = workbook_add_format(book);
    format_set_num_format(integer, "#,###,##0");
    lxw_format* decimal = workbook_add_format(book);
    format_set_num_format(decimal, "#,###,##0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format* caption = workbook_add_format(book);
    format_set_bold(caption);
    for (int c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), kCaptions[c], caption);
    TRow r;
    for (long long i = 1; i <= rows; ++i) {
        MakeRow(i, r);
        const lxw_row_t row = static_cast<lxw_row_t>(i);
        worksheet_write_number(sheet, row, 0, static_cast<double>(r.id), integer);
        worksheet_write_string(sheet, row, 1, r.code, nullptr);
        worksheet_write_string(sheet, row, 2, r.name, nullptr);
        worksheet_write_number(sheet, row, 3, r.qty, integer);
        worksheet_write_number(sheet, row, 4, r.price, decimal);
        worksheet_write_number(sheet, row, 5, r.amount, decimal);
        worksheet_write_string(sheet, row, 6, r.flag ? "true" : "false", nullptr);
        lxw_datetime day = {r.year, r.month, r.day, 0, 0, 0};
        worksheet_write_datetime(sheet, row, 7, &day, date);
        lxw_datetime at = {r.year, 1, 1, r.hour, r.minute, static_cast<double>(r.second)};
        worksheet_write_datetime(sheet, row, 8, &at, stamp);
        if (!r.noteNull) worksheet_write_string(sheet, row, 9, r.note, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) std::fprintf(stderr, "libxlsxwriter failed\n");
}

}  // namespace

int main(int argc, char** argv)
{
    long long rows = 1000000;
    std::string side, out;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows") rows = std::atoll(argv[++i]);
        else if (a == "--side") side = argv[++i];
        else if (a == "--out") out = argv[++i];
    }
    if (side.empty()) {
        // Each side in a process of its own.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::printf("rows %lld, 10 columns\n", rows);
        std::printf("%-14s %12s %10s %14s %10s\n", "writer", "rows/s", "seconds", "peak memory", "file");
        for (const char* s : {"tarnwick", "libxlsxwriter"}) {
            const TProcessResult r =
                RunProcess({self, "--rows", std::to_string(rows), "--side", s});
            for (const std::string& line : r.Output) std::printf("%s\n", line.c_str());
            for (const std::string& line : r.Errors) std::fprintf(stderr, "%s\n", line.c_str());
        }
        return 0;
    }
    const std::string dir = CreatePrivateTempFolder("twxlsxpeer");
    const std::string path = out.empty() ? dir + "bench.xlsx" : out;
    const auto start = std::chrono::steady_clock::now();
    std::pair<double, double> pack{-1, 0};
    if (side == "libxlsxwriter")
        RunPeer(rows, path);
    else
        pack = RunOurs(rows, path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mb = std::filesystem::exists(path) ? std::filesystem::file_size(path) / 1e6 : 0;
    std::printf("%-14s %12.0f %10.2f %11.1f MB %7.1f MB\n", side.c_str(), rows / seconds, seconds, PeakKb() / 1024.0, mb);
    if (pack.first >= 0)
        std::printf("%-14s zipping %.2f s of it, parts %.1f MB\n", "", pack.first, pack.second);
    DeleteFolderTree(dir);
    return 0;
}
