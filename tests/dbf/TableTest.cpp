// Table creation, the table file layer, the handler and the record table.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbf.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_shel.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace dbf;
using dbftest::CreateTable;
using dbftest::FileBytes;
using dbftest::LE16;
using dbftest::LE32;
using testsupport::TempDir;

namespace {

template <typename F>
std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

const TdvDBFTypes kAllTypes[] = {TdvDBFTypes::Clipper, TdvDBFTypes::DBaseIII, TdvDBFTypes::DBaseIV,
                                 TdvDBFTypes::FoxPro2};

const char* TypeName(TdvDBFTypes type) {
    switch (type) {
    case TdvDBFTypes::Clipper: return "Clipper";
    case TdvDBFTypes::DBaseIII: return "DBaseIII";
    case TdvDBFTypes::DBaseIV: return "DBaseIV";
    default: return "FoxPro2";
    }
}

}  // namespace

// ------------------------------------------------------------- creation

TEST(DbfCreate, FileLayoutOfANewTable) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"NAME;C;10;0", "AMOUNT;N;20;4", "DAY;D;8;0"});
    std::string bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 130u);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(LE32(bytes, 4), 0u);
    EXPECT_EQ(LE16(bytes, 8), 129);
    EXPECT_EQ(LE16(bytes, 10), 39);
    EXPECT_EQ(bytes.substr(128), "\x0D\x1A");
    EXPECT_EQ(bytes.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(bytes[64 + 11], 'N');
    EXPECT_EQ(bytes[64 + 16], 20);
    EXPECT_EQ(bytes[64 + 17], 4);
}

TEST(DbfCreate, DescriptorWidths) {
    TempDir dir;
    std::string path = CreateTable(dir.file("w.dbf"), TdvDBFTypes::DBaseIII,
                                   {"LONGTEXT;C;300;0", "DAY;D;3;1", "FLAG;L;9;9", "MEMO;M;99;2",
                                    "ABCDEFGHIJK;N;5;0", "lower;c;2;0"});
    std::string bytes = FileBytes(path);
    auto desc = [&](int i) { return bytes.substr(32 * static_cast<size_t>(i), 32); };
    EXPECT_EQ(static_cast<uint8_t>(desc(1)[16]), 44);
    EXPECT_EQ(desc(1)[17], 1);
    EXPECT_EQ(desc(2)[16], 8);
    EXPECT_EQ(desc(2)[17], 0);
    EXPECT_EQ(desc(3)[16], 1);
    EXPECT_EQ(desc(4)[16], 10);
    EXPECT_EQ(desc(4)[17], 0);
    EXPECT_EQ(desc(5).substr(0, 11), std::string("ABCDEFGHIJ\0", 11));
    EXPECT_EQ(desc(6).substr(0, 6), std::string("LOWER\0", 6));
    EXPECT_EQ(desc(6)[11], 'C');
    EXPECT_EQ(LE16(bytes, 10), 1 + 300 + 8 + 1 + 10 + 5 + 2);

    DVO_dBaseFld table(path, "", false, false);
    EXPECT_EQ(table.FieldLength(1), 300);
    EXPECT_EQ(table.FieldDecimals(1), 0);
    EXPECT_EQ(table.FieldOffset(2), 301);
    EXPECT_EQ(table.FieldName(5), "ABCDEFGHIJ");
}

TEST(DbfCreate, VersionBytesAndMemoFiles) {
    struct Case {
        TdvDBFTypes type;
        uint8_t withMemo;
        const char* memoFile;
    } cases[] = {{TdvDBFTypes::Clipper, 0x83, "m.dbt"},
                 {TdvDBFTypes::DBaseIII, 0x83, "m.dbt"},
                 {TdvDBFTypes::DBaseIV, 0x8B, "m.dbt"},
                 {TdvDBFTypes::FoxPro2, 0xF5, "m.fpt"}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string plain = CreateTable(dir.file("p.dbf"), c.type, {"A;C;5;0"});
        EXPECT_EQ(static_cast<uint8_t>(FileBytes(plain)[0]), 0x03) << TypeName(c.type);
        std::string memo = CreateTable(dir.file("m.dbf"), c.type, {"A;C;5;0", "B;M;10;0"});
        EXPECT_EQ(static_cast<uint8_t>(FileBytes(memo)[0]), c.withMemo) << TypeName(c.type);
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.memoFile))) << TypeName(c.type);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
    }
}

TEST(DbfCreate, InvalidFieldListsWriteNothing) {
    const std::vector<std::vector<std::string>> lists = {
        {"a;C;5;0", "A;N;3;0"}, {"A;N;3;0", "a;C;5;0"}, {"NAME;CC;5;0"}, {"NAME;C;x;0"},
        {"NAME"},               {"NAME;C;5"},           {"NAME;C;5;y"},  {},
        {"ABCDEFGHIJ1;C;5;0", "ABCDEFGHIJ2;C;5;0"},
    };
    for (const auto& fields : lists) {
        TempDir dir;
        EXPECT_EQ(ErrorOf([&] { CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, fields); }),
                  "Field list is invalid");
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.dbf")));
    }
    TempDir dir;
    TCreateDravelDataSet creator;
    creator.CreateFields = {"A;C;1;0"};
    EXPECT_EQ(ErrorOf([&] { creator.CreateTable(); }), "A table is not assigned to this object");
}

TEST(DbfCreate, RecordLongerThanTheFormatAllowsIsRefused) {
    TempDir dir;
    EXPECT_NO_THROW(CreateTable(dir.file("max.dbf"), TdvDBFTypes::DBaseIII, {"A;C;65000;0", "B;C;534;0"}));
    DVO_dBaseFld widest(dir.file("max.dbf"), "", false, false);
    EXPECT_EQ(widest.RecordLength(), 65535);

    std::string message = ErrorOf([&] {
        CreateTable(dir.file("big.dbf"), TdvDBFTypes::FoxPro2, {"A;C;65000;0", "B;C;535;0", "M;M;10;0"});
    });
    EXPECT_NE(message.find("Record length 65546"), std::string::npos) << message;
    EXPECT_NE(message.find("big.dbf"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("big.dbf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("big.fpt")));

    EXPECT_NE(ErrorOf([&] { CreateTable(dir.file("n.dbf"), TdvDBFTypes::DBaseIII, {"N;N;300;0"}); })
                  .find("invalid size"),
              std::string::npos);
    std::vector<std::string> many;
    for (int i = 0; i < 2047; ++i) many.push_back("F" + std::to_string(i) + ";L;1;0");
    EXPECT_NE(ErrorOf([&] { CreateTable(dir.file("many.dbf"), TdvDBFTypes::DBaseIII, many); }).find("at most 2046"),
              std::string::npos);
}

TEST(DbfCreate, ExistingFileIsReplacedOnlyWhenAllowed) {
    TempDir dir;
    testsupport::WriteFile(dir.file("t.DBF"), "keep me");
    TCreateDravelDataSet creator;
    creator.TableName = dir.file("t");  // the default extension names that file
    creator.CreateFields = {"A;C;5;0"};
    EXPECT_FALSE(creator.CreateTable());
    std::string asked;
    creator.ConfirmOverwrite = [&](const std::string& question, const std::string&) {
        asked = question;
        return false;
    };
    EXPECT_FALSE(creator.CreateTable());
    EXPECT_EQ(asked, "Table exists.  Do you want to overwrite?");
    EXPECT_EQ(testsupport::ReadFile(dir.file("t.DBF")), "keep me");
    creator.TableName = "t.DBF";
    creator.DatabaseName = dir.path().string();
    creator.ConfirmOverwrite = [](const std::string&, const std::string&) { return true; };
    EXPECT_TRUE(creator.CreateTable());
    EXPECT_EQ(FileBytes(dir.file("t.DBF")).size(), 66u);
}

// ----------------------------------------------------- table file layer

TEST(DbfTableLayer, AppendWritesRecordMarkAndHeader) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"NAME;C;4;0", "N;N;5;1"});
    {
        DVO_dBaseFld table(path, "", true, false);
        table.BlankRecord();
        table.RawPut(1, "ab");
        table.Append();
        EXPECT_EQ(table.RecordCount(), 1);
    }
    std::string bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 97u + 10 + 1);
    EXPECT_EQ(bytes.substr(97), " ab    0.0\x1A");
    EXPECT_EQ(LE32(bytes, 4), 1u);
}

TEST(DbfTableLayer, GoToPositions) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"N;N;3;0"});
    DVO_dBaseFld table(path, "", true, false);
    table.GoTo(kGoFirst);
    EXPECT_TRUE(table.Eof());
    EXPECT_TRUE(table.Bof());
    for (int i = 1; i <= 5; ++i) {
        table.BlankRecord();
        table.NumPut(1, i);
        table.Append();
    }
    table.GoTo(kGoFirst);
    EXPECT_EQ(table.NumGet(1), 1);
    table.GoTo(kGoNext);
    EXPECT_EQ(table.RecNo(), 2);
    table.GoTo(kGoLast);
    EXPECT_EQ(table.NumGet(1), 5);
    table.GoTo(kGoPrevious);
    EXPECT_EQ(table.RecNo(), 4);
    table.GoTo(6);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(ErrorOf([&] { table.GoTo(7); }), "Record number 7 is not in table " + path);
    EXPECT_EQ(ErrorOf([&] { table.GoTo(-9); }), "Record number -9 is not in table " + path);
    table.GoTo(1);
    table.GoTo(kGoPrevious);
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);
}

TEST(DbfTableLayer, NumbersLogicalsAndRawPuts) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII,
                                   {"N;N;6;2", "BIG;N;21;0", "F;F;8;0", "L;L;1;0", "C;C;8;0", "R;N;8;0", "U;C;2;0"});
    DVO_dBaseFld t(path, "", true, false);
    t.BlankRecord();
    EXPECT_EQ(t.RawGet(1), "  0.00");
    t.NumPut(1, 12.5);
    EXPECT_EQ(t.RawGet(1), " 12.50");
    EXPECT_EQ(ErrorOf([&] { t.NumPut(1, 1234.5); }), "numeric value too big in field N - 1234.50");
    EXPECT_EQ(t.RawGet(1), " 12.50");  // a failed put leaves the field
    t.NumPut(1, -0.001);
    EXPECT_EQ(t.RawGet(1), "  0.00");
    EXPECT_NE(ErrorOf([&] { t.NumPut(1, std::nan("")); }).find("Invalid Number value"), std::string::npos);
    EXPECT_EQ(ErrorOf([&] { t.NumPut(5, 1); }), "Field C is the incorrect type");

    t.NumPutInt64(2, 9223372036854775807LL);  // exact beyond 2^53
    EXPECT_EQ(t.RawGet(2), "  9223372036854775807");
    t.NumPutInt64(2, -9223372036854775807LL - 1);
    EXPECT_EQ(t.RawGet(2), " -9223372036854775808");
    EXPECT_EQ(ErrorOf([&] { t.NumPutInt64(3, 123456789); }), "numeric value too big in field F - 123456789");

    struct LogicalCase {
        const char* text;
        const char* stored;
    } logicals[] = {{"J", "T"}, {"2", "T"}, {"0", "F"}, {"", "F"}, {"n", "F"}, {"yes", "T"}};
    for (const auto& c : logicals) {
        t.StrPut(4, c.text);
        EXPECT_EQ(t.RawGet(4), c.stored) << c.text;
    }
    EXPECT_EQ(ErrorOf([&] { t.StrPut(4, "x"); }), "Invalid Logical value for field L");
    EXPECT_EQ(ErrorOf([&] { t.LogicPut(5, true); }), "Invalid Logical value for field C");

    t.RawPut(5, "ABCDEFGHIJ");
    EXPECT_EQ(t.RawGet(5), "ABCDEFGH");
    t.RawPut(6, "ABCDEFGHIJ");
    EXPECT_EQ(t.RawGet(6), "ABCDEFGH");
    t.RawPut(6, "12");
    EXPECT_EQ(t.RawGet(6), "      12");
    t.RawPut(7, "a\xC3\xA9");  // the two-byte character does not fit after "a"
    EXPECT_EQ(t.RawGet(7), "a ");
    t.StrPut(1, " 3.14159 ");
    EXPECT_EQ(t.RawGet(1), "  3.14");
    EXPECT_EQ(ErrorOf([&] { t.StrPut(1, "3,5x"); }), "Invalid Number value for field N");
    EXPECT_FALSE(t.RawPut(99, "x"));
    EXPECT_EQ(t.RawGet(0), "");
    EXPECT_EQ(t.NumGet(99), 0);
}

TEST(DbfTableLayer, FieldsByName) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII,
                                   {"AMOUNT;N;8;2", "NAME;C;5;0", "BORN;D;8;0", "OK;L;1;0"});
    DVO_dBaseFld t(path, "", true, false);
    t.BlankRecord();
    EXPECT_EQ(t.FieldByName("amount").number, 1);
    EXPECT_EQ(t.FieldByName("AMOUNT   ").number, 1);
    EXPECT_EQ(ErrorOf([&] { t.FieldByName("PRICE"); }), "There is no field name " + path + "->PRICE");
    EXPECT_EQ(ErrorOf([&] { t.NumGetByName("NAME"); }), "Field NAME is the incorrect type");
    t.NumPutByName("amount", 7.25);
    EXPECT_DOUBLE_EQ(t.NumGetByName("AMOUNT"), 7.25);
    t.DatePutByName("born", 2460375);
    EXPECT_EQ(t.RawGetByName("BORN"), "20240305");
    EXPECT_EQ(t.DateGetByName("BORN"), 2460375);
    t.LogicPutByName("ok", true);
    EXPECT_TRUE(t.LogicGetByName("OK"));
    t.RawPutByName("BORN", "2024xx05");
    EXPECT_EQ(ErrorOf([&] { t.DateGet(3); }), "Invalid date in field T->BORN (2024xx05)");
    EXPECT_EQ(ErrorOf([&] { t.DatePut(3, -1); }), "Invalid Date value for field BORN");
    EXPECT_FALSE(t.DatePut(2, 2460375));
    t.StrPutByName("born", "20000229");
    EXPECT_EQ(t.FormatByName("BORN"), DBFDate().DTOC(DBFDate().StoD("20000229")));
    t.RawPutByName("AMOUNT", "");
    EXPECT_EQ(t.FormatByName("AMOUNT"), "0.00");
}

TEST(DbfTableLayer, DeleteAndUndeleteRewriteTheRecord) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"A;C;2;0"});
    {
        DVO_dBaseFld t(path, "", true, false);
        for (const char* v : {"x1", "x2"}) {
            t.BlankRecord();
            t.RawPut(1, v);
            t.Append();
        }
        t.GoTo(1);
        t.DeleteRecord();
        EXPECT_TRUE(t.IsDeleted());
    }
    EXPECT_EQ(FileBytes(path).substr(65, 7), "*x1 x2\x1A");
    DVO_dBaseFld t(path, "", true, false);
    t.GoTo(1);
    t.UndeleteRecord();
    EXPECT_EQ(FileBytes(path).substr(65, 3), " x1");
}

// ------------------------------------------------ handler and record table

TEST(DbfHandler, CacheSizeAndFreshness) {
    TempDir dir;
    std::string a = CreateTable(dir.file("a.dbf"), TdvDBFTypes::DBaseIII, {"T;C;99;0"});
    std::string b = CreateTable(dir.file("b.dbf"), TdvDBFTypes::DBaseIII, {"T;C;39999;0"});
    DVO_dBHandler h(a, "", true, false);
    h.SetCacheActive(true);
    EXPECT_EQ(h.RecordsPerCache(), 327);
    DVO_dBHandler wide(b, "", false, false);
    wide.SetCacheActive(true);
    EXPECT_EQ(wide.RecordsPerCache(), 1);
    wide.SetUseCache(false);
    EXPECT_FALSE(wide.CacheActive());
    wide.SetCacheActive(true);
    EXPECT_FALSE(wide.CacheActive());

    for (int i = 0; i < 1000; ++i) {
        h.BlankRecord();
        h.RawPut(1, "r" + std::to_string(i + 1));
        h.Append();
    }
    h.GoTo(500);
    EXPECT_EQ(h.FormatGet(1), "r500");
    h.RawPut(1, "changed");
    h.PutRecord(500);
    h.GoTo(1);
    h.GoTo(500);  // served from the cache, which the rewrite kept current
    EXPECT_EQ(h.FormatGet(1), "changed");
    h.GoTo(kGoLast);
    EXPECT_EQ(h.FormatGet(1), "r1000");
    EXPECT_EQ(h.CountRecords(true), 1000);
}

TEST(DbfHandler, SkipAndDeletedRecords) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"N;N;3;0"});
    DVO_dBHandler h(path, "", true, false);
    for (int i = 1; i <= 3; ++i) {
        h.BlankRecord();
        h.NumPut(1, i);
        h.Append();
    }
    h.GoTo(kGoFirst);
    h.Skip(-1);
    EXPECT_TRUE(h.Bof());
    h.Skip(5);
    EXPECT_TRUE(h.Eof());
    h.GoTo(1);
    h.Skip(2);
    EXPECT_EQ(h.RecNo(), 3);
    EXPECT_FALSE(h.Eof());

    h.GoTo(2);
    h.DeleteRecord();
    EXPECT_EQ(h.CountRecords(true), 3);
    h.SetShowDeleted(false);
    EXPECT_EQ(h.CountRecords(true), 2);
    EXPECT_EQ(h.CountRecords(false), 3);
    h.GoTo(1);
    h.Skip(1);
    EXPECT_EQ(h.RecNo(), 3);
    h.Skip(-1);
    EXPECT_EQ(h.RecNo(), 1);
    h.GoTo(0);
    EXPECT_TRUE(h.Eof());
    EXPECT_EQ(h.RawGet(1), "  0");
    EXPECT_EQ(ErrorOf([&] { h.SelectTag("byname", false); }), "Cannot find index tag BYNAME");
    EXPECT_FALSE(h.Seek("x"));
    EXPECT_TRUE(h.Eof());
}

TEST(DbfRecordTable, StatesAndHooks) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"A;C;3;0", "N;N;4;0"});
    {
        TdvDBFTable table(path, "", true, false);
        EXPECT_EQ(ErrorOf([&] { table.PutString(1, "x"); }), "Dataset not in edit or insert mode");
        table.Append();
        EXPECT_EQ(table.State(), TdvDBFTable::TState::Insert);
        EXPECT_EQ(table.Handler().RawGet(2), "   0");
        table.PutString(1, "one");
        table.Append();  // posts the pending insert first
        table.PutString(1, "two");
        table.PutInteger(2, -12);
        int64_t size = 1;
        EXPECT_FALSE(table.PutBlob(1, "x", size));  // not a memo field
        table.Post();
        EXPECT_EQ(table.State(), TdvDBFTable::TState::Browse);
        table.Post();
        EXPECT_EQ(table.Handler().RecordCount(), 2);
        table.Close();
        EXPECT_EQ(LE32(FileBytes(path), 4), 2u);
    }
    TdvDBFTable reader(path, "", false, false);
    EXPECT_EQ(ErrorOf([&] { reader.Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(reader.Handler().FormatGet(1), "one");
    static int64_t rejected;
    rejected = 0;
    reader.Handler().AcceptHook = [](DBFObject& h, int64_t, int64_t) {
        bool keep = h.FormatGet(1) != "one";
        if (!keep) ++rejected;
        return keep;
    };
    reader.First();
    EXPECT_EQ(reader.Handler().FormatGet(1), "two");
    EXPECT_EQ(reader.Handler().FormatGet(2), "-12");
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(reader.Handler().CountRecords(true), 1);
    reader.SetFilter("NOSUCH = 'x'");
    EXPECT_THROW(reader.SetFiltered(true), EDravelExpression);
    reader.SetFilter("");
    reader.SetFiltered(true);
    EXPECT_EQ(reader.Handler().FormatGet(1), "two");
}

class DbfFlavour : public testing::TestWithParam<TdvDBFTypes> {};

TEST_P(DbfFlavour, SampleRowsReadBack) {
    TempDir dir;
    std::string path = dbftest::WriteSampleTable(dir.file("sample.dbf"), GetParam());
    TdvDBFTable table(path, "", false, false);
    DBFObject& h = table.Handler();
    ASSERT_EQ(h.RecordCount(), static_cast<int64_t>(dbftest::SampleRows().size()));
    int64_t n = 0;
    for (h.GoTo(kGoFirst); !h.Eof(); h.Skip(1)) {
        const dbftest::SampleRow& row = dbftest::SampleRows()[static_cast<size_t>(n++)];
        EXPECT_EQ(h.FormatGet(1), row.name);
        EXPECT_EQ(h.NumGet(2), static_cast<double>(row.qty));
        EXPECT_EQ(h.NumGet(3), row.price);
        EXPECT_EQ(h.NumGet(4), row.rate);
        EXPECT_EQ(h.DateGet(5), row.born);
        EXPECT_EQ(h.LogicGet(6), row.ok);
        EXPECT_EQ(h.MemoSize(7), static_cast<int64_t>(row.note.size()));
        EXPECT_EQ(h.FormatGet(7), row.note);
    }
    EXPECT_EQ(n, 5);
}

TEST_P(DbfFlavour, EncryptedTableNeedsItsKey) {
    TempDir dir;
    std::string path = dbftest::WriteSampleTable(dir.file("secret.dbf"), GetParam(), "s3cret");
    std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes[15], 1);
    EXPECT_EQ(bytes.find("NAME"), std::string::npos);
    EXPECT_EQ(bytes.find("Ann"), std::string::npos);

    EXPECT_THROW(DVO_dBHandler(path, "", false, false), EDravelEncryption);
    EXPECT_THROW(DVO_dBHandler(path, "wrong", false, false), EDravelEncryption);
    DVO_dBHandler h(path, "s3cret", false, false);
    h.GoTo(kGoFirst);
    EXPECT_EQ(h.FormatGet(1), "Ann");
    h.GoTo(4);
    EXPECT_EQ(h.MemoText(7), dbftest::MemoText(100000, 3));
    h.GoTo(5);
    EXPECT_EQ(h.FormatGet(7), dbftest::SampleRows()[4].note);
}

INSTANTIATE_TEST_SUITE_P(AllFlavours, DbfFlavour, testing::ValuesIn(kAllTypes),
                         [](const auto& info) { return std::string(TypeName(info.param)); });

TEST(DbfPassword, RekeyingAFilledTableAndBack) {
    for (TdvDBFTypes type : kAllTypes) {
        TempDir dir;
        std::string path = dbftest::WriteSampleTable(dir.file("t.dbf"), type);
        EXPECT_EQ(ErrorOf([&] { DVO_dBHandler(path, "key", false, false); }),
                  "A Password is included for unencrypted file " + path);
        {
            DVO_dBHandler h(path, "", true, false);
            h.SetPassword("key");
        }
        {
            DVO_dBHandler h(path, "key", true, false);
            h.GoTo(2);
            EXPECT_EQ(h.FormatGet(1), dbftest::SampleRows()[1].name) << TypeName(type);
            EXPECT_EQ(h.MemoText(7), dbftest::SampleRows()[1].note) << TypeName(type);
            h.SetPassword("");
        }
        {
            DVO_dBHandler plain(path, "", false, false);
            plain.GoTo(4);
            EXPECT_EQ(plain.MemoText(7), dbftest::SampleRows()[3].note) << TypeName(type);
            EXPECT_EQ(plain.FormatGet(1), dbftest::SampleRows()[3].name) << TypeName(type);
        }
        DVO_dBHandler shared(path, "", true, true);
        EXPECT_EQ(ErrorOf([&] { shared.SetPassword("x"); }), "SetPassword requires full access to file " + path);
    }
}

TEST(DbfLocks, SharedTablesLockHeaderRecordsAndTable) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"N;N;3;0"});
    DVO_dBHandler a(path, "", true, true), b(path, "", true, true);
    a.BlankRecord();
    a.Append();
    b.GoTo(1);  // b sees a's record through the header refresh
    EXPECT_EQ(b.RecNo(), 1);
    EXPECT_TRUE(a.LockRecord(1));
    EXPECT_FALSE(b.LockRecord(1));
    a.Unlock();
    EXPECT_TRUE(b.LockRecord(1));
    b.Unlock();
    EXPECT_TRUE(a.LockTable());
    EXPECT_TRUE(a.LockRecord(1));  // counted while the table is locked
    EXPECT_FALSE(b.LockTable());
    a.BlankRecord();
    a.Append();  // header written once the table lock ends
    a.Unlock();
    a.Unlock();
    EXPECT_FALSE(a.LockedWhole());
    EXPECT_EQ(b.CountRecords(false), 2);
    for (TdvLockProtocol protocol : {TdvLockProtocol::DB4Lock, TdvLockProtocol::ClipLock, TdvLockProtocol::FoxLock}) {
        a.SetLockProtocol(protocol);
        b.SetLockProtocol(protocol);
        EXPECT_TRUE(a.LockRecord(2));
        EXPECT_FALSE(b.LockRecord(2));
        EXPECT_TRUE(b.LockRecord(1));
        a.Unlock();
        b.Unlock();
    }
}

TEST(DbfHandler, AppendsOnAnUnsharedFileAreWrittenInPieces) {
    TempDir dir;
    std::string path = CreateTable(dir.file("t.dbf"), TdvDBFTypes::DBaseIII, {"N;N;10;0"});
    const int64_t total = 30000;  // more than one piece of held-back records
    {
        TdvDBFTable table(path, "", true, false);
        for (int64_t i = 1; i <= total; ++i) {
            table.Append();
            table.PutInteger(1, i);
            table.Post();
            if (i == 100) {
                // Reading writes what is held back first.
                DBFObject& h = table.Handler();
                h.GoTo(kGoLast);
                EXPECT_EQ(h.NumGet(1), 100);
                EXPECT_EQ(std::filesystem::file_size(path), 66u + 100 * 11);
            }
        }
        EXPECT_LT(std::filesystem::file_size(path), static_cast<uintmax_t>(66 + total * 11));
        table.Close();
        std::string bytes = FileBytes(path);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(66 + total * 11));
        EXPECT_EQ(LE32(bytes, 4), static_cast<uint32_t>(total));
        EXPECT_EQ(bytes.back(), '\x1A');
        EXPECT_EQ(std::count(bytes.begin() + 32, bytes.end(), '\x1A'), 1);  // past the header date
    }
    // Without Close the held-back records still reach the file.
    {
        TdvDBFTable table(path, "", true, false);
        table.Append();
        table.PutInteger(1, -1);
        table.Post();
    }
    DVO_dBHandler h(path, "", false, false);
    EXPECT_EQ(h.RecordCount(), total + 1);
    h.GoTo(kGoLast);
    EXPECT_EQ(h.NumGet(1), -1);
    h.GoTo(total);
    EXPECT_EQ(h.NumGet(1), total);
}

TEST(DbfLocks, SharedMemoWritesAreSeenByTheOtherHandle) {
    for (TdvDBFTypes type : kAllTypes) {
        TempDir dir;
        std::string path = CreateTable(dir.file("t.dbf"), type, {"NOTE;M;10;0"});
        DVO_dBHandler a(path, "", true, true), b(path, "", true, true);
        for (const char* text : {"first memo", "second memo"}) {
            a.BlankRecord();
            int64_t size = static_cast<int64_t>(std::strlen(text));
            a.MemoPut(1, text, size);
            a.Append();
            b.BlankRecord();
            std::string other = std::string(text) + " from b";
            size = static_cast<int64_t>(other.size());
            b.MemoPut(1, other.data(), size);
            b.Append();
        }
        EXPECT_EQ(a.CountRecords(false), 4);
        const char* expected[] = {"first memo", "first memo from b", "second memo", "second memo from b"};
        for (int i = 1; i <= 4; ++i) {
            a.GoTo(i);
            EXPECT_EQ(a.MemoText(1), expected[i - 1]) << TypeName(type) << " record " << i;
        }
    }
}

TEST(DbfTableLayer, RenameTakesTheMemoFileAlong) {
    TempDir dir;
    std::string path = dbftest::WriteSampleTable(dir.file("old.dbf"), TdvDBFTypes::DBaseIV);
    {
        DVO_dBHandler h(path, "", true, false);
        h.Rename(dir.file("renamed.dbf"));
        EXPECT_EQ(h.TableBaseName(), "RENAMED");
        h.GoTo(2);
        EXPECT_EQ(h.MemoText(7), dbftest::SampleRows()[1].note);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("old.dbf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("old.dbt")));
    EXPECT_EQ(FileBytes(dir.file("renamed.dbt")).substr(8, 9), std::string("renamed\0\0", 9));
    DVO_dBHandler reopened(dir.file("renamed.dbf"), "", false, false);
    reopened.GoTo(4);
    EXPECT_EQ(reopened.MemoText(7), dbftest::SampleRows()[3].note);
}
