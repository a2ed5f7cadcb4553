#include "DbfTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dbftest {

std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

std::string MemoText(size_t n, int seed) {
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        size_t k = i + static_cast<size_t>(seed) * 7;
        if (k % 61 == 60) text += '\n';
        else if (k % 7 == 6) text += ' ';
        else text += static_cast<char>('a' + (k * 31 + static_cast<size_t>(seed)) % 26);
    }
    return text;
}

std::string CreateTable(const std::string& path, dbf::TdvDBFTypes type, const std::vector<std::string>& fields) {
    dbf::TCreateDravelDataSet creator;
    creator.TableName = path;
    creator.DBFType = type;
    creator.AutoOverwrite = true;
    creator.CreateFields = fields;
    creator.CreateTable();
    return path;
}

std::string FileBytes(const std::string& path) { return testsupport::ReadFile(path); }

uint32_t LE32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

uint32_t BE32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

uint16_t LE16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace dbftest

#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_shel.h"

#include <charconv>
#include <random>
#include <stdexcept>

namespace dbftest {

const std::vector<std::string>& SampleFieldLines() {
    static const std::vector<std::string> lines = {"NAME;C;20;0", "QTY;N;11;0", "PRICE;N;20;4", "RATE;F;12;3",
                                                   "BORN;D;8;0",  "OK;L;1;0",   "NOTE;M;10;0"};
    return lines;
}

const std::vector<SampleRow>& SampleRows() {
    static const std::vector<SampleRow> rows = {
        {"Ann", 42, 1234.5, 0.125, 2460375, true, ""},
        {"Bj\xC3\xB8rk \xC3\x96" "deg\xC3\xA5rd", -7, -0.5, 3.0, 2451544, false, MemoText(510, 1)},
        {"", 0, 0.0, 0.0, 0, false, MemoText(511, 2)},
        {std::string(20, 'Z'), 99999999999LL, 9999999999.9999, -99999.999, 2415021, true, MemoText(100000, 3)},
        {"line", 1, 0.0001, 1.0, 2451604, true, "short memo \xC3\xBCn\xC3\xAF" "code"},
    };
    return rows;
}

std::string WriteSampleTable(const std::string& path, dbf::TdvDBFTypes type, const std::string& key) {
    CreateTable(path, type, SampleFieldLines());
    if (!key.empty()) {
        dbf::DVO_dBHandler handler(path, "", true, false);
        handler.SetPassword(key);
    }
    dbf::TdvDBFTable table(path, key, true, false);
    table.SetCacheActive(true);
    table.SetUseCache(true);
    table.SetAutoFlush(false);
    for (const SampleRow& row : SampleRows()) {
        table.Append();
        table.PutString(1, row.name);
        table.PutInteger(2, row.qty);
        table.PutFloat(3, row.price);
        table.PutFloat(4, row.rate);
        table.PutString(5, dbf::DBFDate().DTOS(row.born));
        table.PutBoolean(6, row.ok);
        int64_t size = static_cast<int64_t>(row.note.size());
        table.PutBlob(7, row.note.data(), size);
        table.Post();
    }
    table.Close();
    return path;
}

namespace {

std::string Number(double value) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

}  // namespace

std::string SampleExpectationJson() {
    std::string json = "{\"fields\": [";
    const char* fields[] = {"[\"NAME\", \"C\", 20, 0]", "[\"QTY\", \"N\", 11, 0]",  "[\"PRICE\", \"N\", 20, 4]",
                            "[\"RATE\", \"F\", 12, 3]", "[\"BORN\", \"D\", 8, 0]", "[\"OK\", \"L\", 1, 0]",
                            "[\"NOTE\", \"M\", 10, 0]"};
    for (size_t i = 0; i < 7; ++i) json += (i ? ", " : "") + std::string(fields[i]);
    json += "], \"records\": [";
    bool first = true;
    for (const SampleRow& row : SampleRows()) {
        std::string born = row.born ? dbf::DBFDate().DTOS(row.born) : "";
        json += (first ? "" : ", ") + std::string("[") + JsonString(row.name) + ", " + std::to_string(row.qty) +
                ", " + Number(row.price) + ", " + Number(row.rate) + ", " + JsonString(born) + ", " +
                (row.ok ? "true" : "false") + ", " + JsonString(row.note) + "]";
        first = false;
    }
    return json + "]}";
}

std::vector<IndexRow> MakeIndexRows(int n, unsigned seed) {
    std::vector<IndexRow> rows;
    std::mt19937 rng(seed);
    for (int i = 1; i <= n; ++i) {
        IndexRow r;
        int len = 1 + static_cast<int>(rng() % 10);
        for (int k = 0; k < len; ++k) r.name += static_cast<char>('A' + rng() % (k == 0 ? 5 : 26));
        r.amt = static_cast<double>(static_cast<int>(rng() % 200001) - 100000) / 4.0;
        r.born = (i % 17 == 0) ? 0 : 2440000 + static_cast<int32_t>(rng() % 30000);
        rows.push_back(r);
    }
    return rows;
}

std::string WriteIndexTable(const std::string& path, dbf::TdvDBFTypes type, const std::vector<IndexRow>& rows) {
    std::string file = CreateTable(path, type, {"NAME;C;10;0", "AMT;N;12;2", "BORN;D;8;0"});
    dbf::TdvDBFTable table(file, "", true, false);
    table.SetAutoFlush(false);
    for (const IndexRow& r : rows) {
        table.Append();
        table.PutString(1, r.name);
        table.PutFloat(2, r.amt);
        table.PutString(3, dbf::DBFDate().DTOS(r.born));
        table.Post();
    }
    table.Close();
    return file;
}

}  // namespace dbftest

namespace dbftest {

std::vector<KeyPairs> DbfreadKeyPairs(const std::vector<DbfreadTag>& tags, const std::string& table) {
    const std::string script = R"(
import sys, dbfread
path = sys.argv[1]
table = dbfread.DBF(path, load=True, ignore_missing_memofile=True, char_decode_errors='replace')
# Deleted records keep their keys: put them back in their places.
raw = open(path, 'rb').read()
hlen = int.from_bytes(raw[8:10], 'little'); rlen = int.from_bytes(raw[10:12], 'little')
count = int.from_bytes(raw[4:8], 'little')
live, dead = iter(table.records), iter(table.deleted)
rows = [next(dead) if raw[hlen + n * rlen] == 0x2A else next(live) for n in range(count)]
args = sys.argv[2:]
for t in range(0, len(args), 5):
    field, kind, form, asc, cond = args[t:t + 5]
    out = []
    for i, r in enumerate(rows, 1):
        if cond == 'pos' and not (r['AMT'] or 0) > 0: continue
        v = r[field]
        if kind == 'chr': k = (v or '').rstrip(); sk = k
        elif form == 'ntx':
            if kind == 'num': k = '%.2f' % (v or 0); sk = float(k)
            else: k = v.strftime('%Y%m%d') if v else '00000000'; sk = k
        else:
            if kind == 'num': sk = float(v or 0)
            else: sk = float(v.toordinal() + 1721425) if v else (0.0 if form == 'cdx' else 1e100)
            k = '%.10g' % sk
            if form == 'ndx': sk = float(k)
        out.append((sk, i, k))
    out.sort(key=lambda e: (e[0], e[1]))
    if asc == '0': out.reverse()
    print('@@')
    for sk, i, k in out: print('%s\t%d' % (k, i))
)";
    std::vector<std::string> args{table};
    for (const DbfreadTag& t : tags)
        for (const std::string& a : {t.field, t.kind, t.form, std::string(t.ascending ? "1" : "0"),
                                     std::string(t.positiveAmtOnly ? "pos" : "-")})
            args.push_back(a);
    auto result = testsupport::RunPython(script, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<KeyPairs> out;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "@@") {
            out.emplace_back();
            continue;
        }
        size_t tab = line.rfind('\t');
        out.back().emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    out.resize(tags.size());
    return out;
}

void WorkIndexes(const std::string& tablePath, const std::string& indexFiles) {
    using namespace dbf;
    DVO_dBHandler table(tablePath, "", true, false);
    table.OpenIndexes(indexFiles, "");
    for (int t = 1; t <= table.TagTotal(); ++t) {
        table.SelectTag(table.TagByNumber(t)->TagName(), false);
        // A damaged name of blanks and control characters selects no tag.
        if (!table.HasCurrentTag()) continue;
        int64_t steps = 0;
        for (table.GoTo(kGoFirst); !table.Eof() && steps < 100000; table.GoTo(kGoNext)) ++steps;
        if (steps == 100000) throw std::logic_error("the walk of tag " + table.CurrentTag()->TagName() + " does not end");
        const char type = table.CurrentTag()->KeyType();
        table.Seek(type == 'C' ? "M" : type == 'D' ? "19800101" : "1");
        int64_t keys = 0;
        table.CurrentTag()->CheckTree(keys);
    }
    table.BlankRecord();
    table.StrPut(1, "MMM");
    table.NumPut(2, 1);
    table.DatePut(3, 2450000);
    table.Append();
    table.GoTo(5);
    table.StrPut(1, "AAAA");
    table.PutRecord(5);
}

}  // namespace dbftest
