// The .xls writer on the largest sheet BIFF8 holds: 65,536 rows (captions
// and 65,535 records) of 256 mixed columns, generated as they are read, so
// that the peak memory printed is the writer's.
//
//   xls_sheet_bench [--rows N] [--columns N] [--out FILE]
//
// The columns cycle through integer, double, a text out of 1,000, date,
// Boolean and a text that is NULL in every third row; the file is removed
// unless --out names it.

#include "engine/CoreDataExport.h"
#include "platform/db/DataSet.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "xls/ExcelDataWriter.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TGeneratedRows : public TDataSet {
public:
    TGeneratedRows(long long rows, int columns) : rows_(rows), columns_(columns) {}
    int64_t RecordCount() const override { return rows_; }
    bool IsForwardOnly() const override { return true; }

protected:
    void DoOpen() override
    {
        static const TFieldType kTypes[] = {ftInteger, ftFloat, ftString, ftDate, ftBoolean, ftString};
        for (int c = 0; c < columns_; ++c) AddField({"c" + std::to_string(c), kTypes[c % 6], 20});
        next_ = 1;
    }
    bool DoFetch() override
    {
        if (next_ > rows_) return false;
        const long long i = next_++;
        for (int c = 0; c < columns_; ++c) {
            const long long v = i * 31 + c;
            TDbValue& value = Fields(c).Buffer();
            switch (c % 6) {
            case 0: value = TDbValue::FromInteger(v); break;
            case 1: value = TDbValue::FromFloat(double(v) / 8); break;
            case 2: value = TDbValue::FromString("text " + std::to_string(v % 1000)); break;
            case 3: value = TDbValue::FromDateTime(EncodeDate(2024, int(v % 12) + 1, int(v % 28) + 1)); break;
            case 4: value = TDbValue::FromBoolean(v % 2); break;
            default: value = i % 3 == 0 ? TDbValue() : TDbValue::FromString("note " + std::to_string(v % 997)); break;
            }
        }
        return true;
    }
    void DoRewind() override { next_ = 1; }
    void DoClose() override {}

private:
    long long rows_;
    int columns_;
    long long next_ = 1;
};

}  // namespace

int main(int argc, char** argv)
{
    long long rows = 65535;
    int columns = 256;
    std::string out;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows") rows = std::atoll(argv[++i]);
        else if (a == "--columns") columns = std::atoi(argv[++i]);
        else if (a == "--out") out = argv[++i];
    }
    const std::string dir = CreatePrivateTempFolder("twxlssheet");
    const std::string path = out.empty() ? dir + "bench.xls" : out;
    TGeneratedRows ds(rows, columns);
    ds.Open();
    TExcelDataWriter writer;
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    writer.ExcelProperties().CaptionProp().WriteCaptions = true;
    writer.ExcelProperties().SheetName = u"Data";
    writer.ExcelProperties().FileProp().FileName = path;
    writer.ExcelProperties().FileProp().DropFileIsExist = true;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    const auto start = std::chrono::steady_clock::now();
    exporter.Execute();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct stat st {};
    stat(path.c_str(), &st);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld rows x %d columns: %.2f s, peak memory %.1f MB, file %.1f MB\n", rows + 1, columns, seconds,
                usage.ru_maxrss / 1024.0, st.st_size / 1e6);
    if (out.empty()) DeleteFolderTree(dir);
    return 0;
}
