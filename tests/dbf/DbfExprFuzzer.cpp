// libFuzzer entry over dBase expressions. The first byte picks the use: 0 an
// expression compiled, evaluated on every record, written back and compiled
// again to the same text; 1 to 4 the key expression of a new NDX, NTX, MDX
// or CDX index over the table of that format. The rest is the text.
//   dbfexpr_fuzzer -max_total_time=60
#include "DbfTestSupport.h"

#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_shel.h"
#include "dbf/dbe_sql.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace dbf;

namespace {

struct Format {
    TdvDBFTypes Type;
    const char* Index;
};
const Format kFormats[] = {{TdvDBFTypes::DBaseIII, "k.ndx"},
                           {TdvDBFTypes::Clipper, "k.ntx"},
                           {TdvDBFTypes::DBaseIV, "k.mdx"},
                           {TdvDBFTypes::FoxPro2, "k.cdx"}};

// One table per format in a folder of its own: every field type, a memo
// and a blank record.
struct Tables {
    std::string Dir;
    std::unique_ptr<DVO_dBHandler> Handlers[4];

    Tables() {
        char name[] = "/tmp/tw-dbfexpr-XXXXXX";
        Dir = mkdtemp(name);
        for (int f = 0; f < 4; ++f) {
            const std::string path = Dir + "/t" + std::to_string(f) + ".dbf";
            dbftest::CreateTable(path, kFormats[f].Type,
                                 {"NAME;C;10;0", "QTY;N;8;2", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
            {
                TdvDBFTable table(path, "", true, false);
                const char* names[] = {"SMITH", "", "Jones"};
                for (int r = 0; r < 3; ++r) {
                    table.Append();
                    table.PutString(1, names[r]);
                    table.PutFloat(2, 12.5 - 7 * r);
                    table.PutString(3, r == 1 ? "" : "20240305");
                    table.PutBoolean(4, r != 1);
                    int64_t size = r == 0 ? 4 : 0;
                    table.PutBlob(5, "memo", size);
                    table.Post();
                }
                table.Close();
            }
            Handlers[f] = std::make_unique<DVO_dBHandler>(path, "", true, false);
        }
    }
    ~Tables() { std::filesystem::remove_all(Dir); }
};

Tables& Fixture() {
    static Tables tables;
    return tables;
}

void Expression(DVO_dBHandler& table, const std::string& text) {
    std::string rendered;
    try {
        TdvExpHandler h(table.ExpLink(), "T0", text);
        rendered = h.Text();
        for (int64_t record = 1; record <= 3; ++record) {
            table.GoTo(record);
            TdvExpValue v;
            try {
                h.Evaluate(v);
            } catch (const EDravelError&) {
            } catch (const EDravelExpression&) {
            }
        }
    } catch (const EDravelError&) {
        return;
    } catch (const EDravelExpression&) {
        return;
    }
    // "$" is written back as words that do not read as an operator.
    if (rendered.find("in string") != std::string::npos) return;
    std::string again;
    try {
        again = TdvExpHandler(table.ExpLink(), "", rendered).Text();
    } catch (const Exception& e) {
        again = "refused: " + e.Message();
    }
    if (again != rendered) {
        std::fprintf(stderr, "%s\nis written as\n%s\nwhich reads back as\n%s\n", text.c_str(), rendered.c_str(),
                     again.c_str());
        std::abort();
    }
}

void IndexKey(int format, const std::string& text) {
    Tables& t = Fixture();
    DVO_dBHandler& table = *t.Handlers[format];
    const std::string file = t.Dir + "/" + kFormats[format].Index;
    try {
        table.CreateIndex(file, text, "", true, false);
        for (table.GoTo(kGoFirst); !table.Eof(); table.GoTo(kGoNext)) {
        }
    } catch (const EDravelError&) {
    } catch (const EDravelExpression&) {
    }
    table.CloseIndexes();
    std::filesystem::remove(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int use = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (use == 0) Expression(*Fixture().Handlers[0], text);
    else IndexKey(use - 1, text);
    return 0;
}
