/*
 * Supplies the Office tests with data sets, fixed formats and project settings, and reads finished
 * packages back with tools other than the writers under test: python, unzip and zlib. A test
 * builds its rows, exports them through ExportWith or ExportDocx, then compares what the reading
 * helpers return with texts kept here. Several helpers report trouble through gtest expectations
 * and still return a value, so they belong inside a running test and a caller may go on with an
 * incomplete result. TTempFolderScope is the one that changes state of the whole process, the
 * environment.
 */
#include "OfficeTestSupport.h"

#include "engine/CoreDataExport.h"
#include "engine/ExportClasses.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

namespace officetest {

void UseFixedFormats(TCoreDataWriter& writer)
{
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    // In these patterns "nn" is the minutes, since "mm" already means the month; "zzz" below is
    // the milliseconds as three digits.
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
    f.BooleanTrue = "true";
    f.BooleanFalse = "false";
    f.NullValue = " null ";
    f.CurrencyString = "$";
}

void ExportDocx(TDataSet& ds, const std::string& path, const std::function<void(TDocxDataWriter&)>& setUp,
                const std::function<void(int64_t, bool&)>& onRow)
{
    ExportWith<TDocxDataWriter>(ds, path, setUp, onRow);
}

TDbValue Dec(const char* text)
{
    // No double takes part here: kWideNumberTexts expects all 38 digits of the decimal(38,10)
    // value back, far more than a double holds.
    return TDbValue::FromBcd(TDbValue::FromString(text).AsBcd());
}

TDbValue Money(const char* text)
{
    // Units are ten-thousandths, so 922337203685477.5807 becomes 9223372036854775807, the largest
    // int64_t. A text that does not convert marks the test as failed, but the function still goes
    // on to return a value.
    int64_t units = 0;
    EXPECT_TRUE(TryStrToCurrency(text, units)) << text;
    return TDbValue::FromCurrency(units);
}

std::unique_ptr<TMemDataSet> WideNumbers()
{
    // A numeric column gives its scale before its precision: d9_6 is 6, 9. The values sit at
    // limits: 214748.3647 is the largest 32-bit integer in ten-thousandths, and -0.005f is
    // slightly off -0.005 as a double, so its short text appears only if the value is treated as a
    // single.
    return MakeDataSet(
        {{"d9_6", ftFMTBcd, 6, 9}, {"d10_2", ftBCD, 2, 10}, {"n5_5", ftFMTBcd, 5, 5}, {"d18_4", ftBCD, 4, 18},
         {"d19_4", ftFMTBcd, 4, 19}, {"d19_4b", ftFMTBcd, 4, 19}, {"d38_10", ftFMTBcd, 10, 38}, {"money", ftCurrency},
         {"cent", ftCurrency}, {"small", ftCurrency}, {"twelve", ftCurrency}, {"r", ftFloat, 0, kSingleFloatPrecision}},
        {{Dec("47.606209"), Dec("12.50"), Dec("0.99999"), Dec("99999999999999.9999"), Dec("999999999999999.9999"),
          Dec("1000.0000"), Dec("-9999999999999999999999999999.9999999999"), Money("922337203685477.5807"),
          Money("-0.0001"), Money("214748.3647"), Money("12.5"), TDbValue::FromSingle(-0.005f)}});
}

// The cells follow the column order of WideNumbers, so both change together. Decimals lose
// trailing zeros (12.50 gives 12.5, 1000.0000 gives 1000), while money keeps at least two places
// (12.5 gives $12.50) and up to four, with the minus before the symbol. UseFixedFormats sets a
// thousands separator, so a caller must clear it to get these texts.
const char* const kWideNumberTexts =
    "47.606209|12.5|0.99999|99999999999999.9999|999999999999999.9999|1000|-9999999999999999999999999999.9999999999|"
    "$922337203685477.5807|-$0.0001|$214748.3647|$12.50|-0.005";

std::unique_ptr<TMemDataSet> MakeDataSet(const std::vector<TColumnInfo>& columns,
                                         const std::vector<std::vector<TDbValue>>& rows)
{
    auto ds = std::make_unique<TMemDataSet>();
    for (const auto& c : columns) ds->AddColumn(c);
    for (const auto& r : rows) ds->AppendRow(r);
    ds->Open();
    return ds;
}

std::vector<std::string> Listing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Folders are listed as well as files, and the order is unspecified, so compare a whole list
    // only when it has at most one entry. A missing folder throws.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    return names;
}

TTempFolderScope::TTempFolderScope(const std::string& folder)
{
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // had_ tells an unset variable from an empty one, so that the destructor can unset it again.
    // Create the scope before threads that read the environment start.
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
}

TTempFolderScope::~TTempFolderScope()
{
    had_ ? setenv("TMPDIR", old_.c_str(), 1) : unsetenv("TMPDIR");
}

std::string KindOf(TFieldType type)
{
    // The names must match the kinds tested in kExpectedTextsPython. Types not listed fall to
    // "text". For "dec" use ok, which compares numbers; expect has no branch for it.
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: return "float";
    case ftCurrency: return "money";
    case ftBCD: case ftFMTBcd: return "dec";
    case ftBoolean: return "bool";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: case ftTimeStamp: return "datetime";
    default: return "text";
    }
}

bool TFailureSink::PostMessage(TPostedMessage m)
{
    // Messages of other states are dropped but still answered with true. The lock covers posts
    // from several threads; a test reads failures without it, so only after the run has ended. A
    // failure without text still adds an empty line.
    if (ProgressParamState(m.WParam) == esFailed) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures += m.Text.value_or("") + "\n";
    }
    return true;
}

// The precision of 400 lets quantize handle the largest doubles, which have 309 digits before the
// point. number goes through 15 significant digits before rounding half up: 2.675, held as
// slightly less, gives 2.68, and -0.001 at two places gives 0.00 without a sign. general turns
// 1E+20 into 1E20. Bytes that are not UTF-8 decode to surrogates DC80 to DCFF, and each becomes
// U+FFFD.
const char* const kExpectedTextsPython = R"PY(
import datetime, decimal
D = decimal.Decimal
decimal.getcontext().prec = 400
def xml_text(s):
    if isinstance(s, bytes):
        s = s.decode("utf-8", "surrogateescape")
    return "".join("\ufffd" if (0xDC80 <= ord(c) <= 0xDCFF) or (ord(c) < 0x20 and c not in "\t\n\r")
                   or c in "\ufffe\uffff" else c for c in s)
def number(v, places):
    d = D("%.15g" % v).quantize(D(1).scaleb(-places), rounding=decimal.ROUND_HALF_UP)
    if d == 0:
        d = abs(d)
    return format(d, ",." + str(places) + "f")
def general(v):
    s = "%.15G" % v
    if "E" in s:
        mant, exp = s.split("E")
        return (mant.rstrip("0").rstrip(".") if "." in mant else mant) + "E" + str(int(exp))
    return s.rstrip("0").rstrip(".") if "." in s else s
def expect(kind, v):
    if v is None:
        return "null"
    if kind == "int":
        return format(int(v), ",")
    if kind == "float":
        return general(float(v))
    if kind == "money":
        return "$" + number(float(v), 2)
    if kind == "bool":
        return "true" if v else "false"
    if kind == "date":
        return str(v)[:10]
    if kind == "time":
        return str(v)[:8]
    if kind == "datetime":
        d = datetime.datetime.fromisoformat(str(v))
        return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000)
    # Line ends come back as line breaks.
    return xml_text(v if isinstance(v, bytes) else str(v)).replace("\r\n", "\n").replace("\r", "\n")
def ok(kind, text, v):
    if kind == "text" and isinstance(v, float):
        return float(text) == float("%.15g" % v)
    if kind == "dec":
        return (v is None and text == "null") or (v is not None and abs(float(text) - float(v)) <= 1e-9 * max(1, abs(float(v))))
    return text == expect(kind, v)
)PY";

std::vector<std::string> ZipEntries(const std::string& path)
{
    const auto r = testsupport::RunPython("import sys, zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                          {path});
    std::vector<std::string> names;
    size_t start = 0;
    // Splits the output at line ends, skipping empty lines and keeping a last line that has no
    // line end. If python fails and prints nothing, the list is empty.
    while (start < r.out.size()) {
        const size_t end = r.out.find('\n', start);
        const std::string line = r.out.substr(start, end - start);
        if (!line.empty()) names.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

std::string ZipEntry(const std::string& path, const std::string& name)
{
    // The bytes go through stdout.buffer because print would add a line end and expect text. A
    // name not in the package makes python raise, and the result is then empty.
    const auto r = testsupport::RunPython(
        "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))", {path, name});
    return r.out;
}

std::string Inflate(std::string_view stream)
{
    z_stream z{};
    // Negative window bits select raw deflate, as zip entries hold it, without zlib's header and
    // checksum.
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char block[1 << 16];
    int rc = Z_OK;
    // Each round empties up to 64 KB: 100000 bytes take one round of 65536 and one of 34464. A
    // truncated stream cannot loop forever, since inflate answers Z_BUF_ERROR once it makes no
    // progress, and the check after the loop then fails.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(block, sizeof block - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    inflateEnd(&z);
    return out;
}

std::string PartText(TPartFile& part, size_t* compressedSize)
{
    // The part is finished before its compressed bytes are read. Its CRC and size are compared
    // with those of the inflated text, not of the compressed bytes.
    part.Finish();
    std::string compressed;
    part.ReadCompressed([&](const char* data, size_t size) {
        compressed.append(data, size);
        return true;
    });
    const std::string text = Inflate(compressed);
    EXPECT_EQ(part.Crc(), crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    EXPECT_EQ(part.Size(), static_cast<int64_t>(text.size()));
    if (compressedSize) *compressedSize = compressed.size();
    return text;
}

bool Unpack(const std::string& path, const std::string& folder)
{
    // Without -o unzip would ask before overwriting a file and wait for an answer. Its exit code
    // 1, a mere warning, counts as failure too.
    const auto r = testsupport::Run({"unzip", "-q", "-o", path, "-d", folder});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.exitCode == 0;
}

std::string DocxTableText(const std::string& path)
{
    // A tab or line break inside a cell arrives as a backslash and a letter, and é as \xe9, so
    // real tabs and line ends only separate cells and rows.
    const auto r = testsupport::RunPython(R"PY(
import sys, docx
t = docx.Document(sys.argv[1]).tables[0]
for row in t.rows:
    print("\t".join(c.text.encode("unicode_escape").decode("ascii") for c in row.cells))
)PY",
                                          {path});
    return r.out;
}

TOfficeWriterProperties& PrepareSampleProject(TProjectInfo& project, TExportTypeCode type,
                                              const std::string& exportDir, int threads) {
    // The type is set first because the options are then recreated for it. A type whose options
    // are not Office ones makes the cast throw std::bad_cast. The returned reference points to the
    // project's own options, so do not recreate them while using it.
    project.SetExportTypeCode(type);
    project.RecreateExportOptions();
    auto& props = dynamic_cast<TOfficeWriterProperties&>(*project.ExportOptions());
    TDataWriterFormats& f = props.DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
    f.BooleanTrue = "true";
    f.BooleanFalse = "false";
    project.ExportDir = exportDir;
    project.DatabaseConnection().SetConnectionKind(3);
    project.PerformanceOptions().UseMultipleThreads = true;
    project.PerformanceOptions().ThreadCount = threads;
    project.PerformanceOptions().ForwardCursor = true;
    return props;
}

}  // namespace officetest
