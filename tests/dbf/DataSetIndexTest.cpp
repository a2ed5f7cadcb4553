// DBF data sets with index files: tag order, index definitions, ranges,
// master-detail links and searches, checked against python3-dbfread's rows
// filtered and sorted in python3.

#include "DbfTestSupport.h"

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_shel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace dbf;
using testsupport::TempDir;

namespace {

std::string MakeTable(const std::string& path, const std::vector<std::string>& fields,
                      const std::vector<std::vector<std::string>>& rows) {
    std::string file = dbftest::CreateTable(path, TdvDBFTypes::DBaseIII, fields);
    TdvDBFTable table(file, "", true, false);
    for (const auto& row : rows) {
        table.Append();
        for (size_t i = 0; i < row.size(); ++i) table.PutString(static_cast<int>(i) + 1, row[i]);
        table.Post();
    }
    table.Close();
    return file;
}

void MakeIndex(const std::string& table, const std::string& file, const std::string& expr) {
    DVO_dBHandler handler(table, "", true, false);
    handler.CreateIndex(file, expr, "", true, false);
}

// The python3 answer: record numbers of the rows python3-dbfread reads,
// filtered by a python expression over the row r and sorted by a python key.
std::vector<int64_t> Python(const std::string& table, const std::string& filter, const std::string& key) {
    const std::string script = R"(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1], load=True))
f = eval('lambda r: ' + sys.argv[2]); k = eval('lambda r: ' + sys.argv[3])
picked = [(k(r), i) for i, r in enumerate(rows, 1) if f(r)]
picked.sort()
print(' '.join(str(i) for _, i in picked))
)";
    auto result = testsupport::RunPython(script, {table, filter, key});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<int64_t> out;
    std::istringstream in(result.out);
    int64_t n;
    while (in >> n) out.push_back(n);
    return out;
}

std::vector<int64_t> Walk(TDravelDataSet& ds) {
    std::vector<int64_t> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.RecNo());
    return out;
}

const std::vector<std::string> kPeople = {"LAST;C;10;0", "FIRST;C;8;0", "CUSTNO;N;6;0"};
const std::vector<std::vector<std::string>> kPeopleRows = {
    {"Smith", "Anna", "3"}, {"Brown", "Carl", "1"},  {"smith", "Bea", "2"}, {"Adams", "Dora", "3"},
    {"Brown", "Abe", "2"},  {"Clark", "Eve", "1"},   {"Baker", "Fay", "3"}, {"Dunn", "Gus", "4"},
};

}  // namespace

TEST(DbfDataSetIndex, IndexFilesNamesDefsAndTagOrder) {
    TempDir dir;
    std::string table = MakeTable(dir.file("people.dbf"), kPeople, kPeopleRows);
    MakeIndex(table, dir.file("names.ndx"), "LAST+FIRST");
    MakeIndex(table, dir.file("upper.ntx"), "UPPER(LAST)");
    TDravelDataSet ds;
    ds.TableName = table;
    ds.SetIndexFiles("names; upper.ntx");  // no extension: ".ndx" from the table's folder
    ds.SetIndexName("NAMES");
    ds.Open();
    EXPECT_EQ(ds.TagCount(), 2);
    EXPECT_EQ(ds.TagName(1), "NAMES");
    EXPECT_EQ(ds.TagExpression(2), "UPPER(LAST)");
    ASSERT_EQ(ds.IndexDefs().size(), 2u);
    EXPECT_EQ(ds.IndexDefs()[0].Fields, "LAST;FIRST");
    EXPECT_FALSE(ds.IndexDefs()[0].IsExpression);
    EXPECT_TRUE(ds.IndexDefs()[1].IsExpression);
    EXPECT_TRUE(ds.GetIsIndexField("first"));
    EXPECT_FALSE(ds.GetIsIndexField("CUSTNO"));
    EXPECT_EQ(Walk(ds), Python(table, "True", "(r['LAST'] + ' ' * 10)[:10] + r['FIRST']"));
    ds.SetIndexName("UPPER");
    EXPECT_EQ(Walk(ds), Python(table, "True", "r['LAST'].upper()"));  // ties in record order
    ds.SetIndexName("");
    EXPECT_EQ(Walk(ds), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Ranges on the current tag.
    ds.SetIndexName("NAMES");
    ds.SetRange("B", "Br");
    EXPECT_EQ(Walk(ds), Python(table, "'B' <= r['LAST'] and r['LAST'][:2] <= 'Br'", "(r['LAST'] + ' ' * 10)[:10] + r['FIRST']"));
    ds.CancelRange();
    EXPECT_EQ(Walk(ds).size(), 8u);

    // A missing file is named.
    TDravelDataSet other;
    other.TableName = table;
    other.Open();
    try {
        other.SetIndexFiles("none");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot find file " + dir.file("none.ndx"));
    }
}

TEST(DbfDataSetIndex, LocateAndLookup) {
    TempDir dir;
    std::string table = MakeTable(dir.file("people.dbf"), kPeople, kPeopleRows);
    MakeIndex(table, dir.file("last.ndx"), "LAST");
    for (bool withTag : {true, false}) {
        SCOPED_TRACE(withTag);
        TDravelDataSet ds;
        ds.TableName = table;
        if (withTag) ds.SetIndexFiles("last");
        ds.Open();
        struct Case {
            std::string value;
            unsigned options;
            int64_t rec;  // 0: not found
        };
        for (const Case& c : {Case{"Brown", 0, 2}, Case{"Bro", 0, 0}, Case{"Bro", TDravelDataSet::loPartialKey, 2},
                              Case{"SMITH", 0, 0}, Case{"SMITH", TDravelDataSet::loCaseInsensitive, 1},
                              Case{"sm", TDravelDataSet::loCaseInsensitive | TDravelDataSet::loPartialKey, 1},
                              Case{"Zed", TDravelDataSet::loPartialKey, 0}}) {
            SCOPED_TRACE(c.value);
            ds.SetRecNo(8);
            bool found = ds.Locate("LAST", {c.value}, c.options);
            EXPECT_EQ(found, c.rec != 0);
            EXPECT_EQ(ds.RecNo(), c.rec != 0 ? c.rec : 8);  // not found: the cursor stays
        }
        ds.SetRecNo(1);
        EXPECT_TRUE(ds.LocateRecord("LAST", {"Brown"}, -1, 0));
        EXPECT_EQ(ds.RecNo(), 2);
        EXPECT_TRUE(ds.LocateRecord("LAST", {"Brown"}, -1, 0));
        EXPECT_EQ(ds.RecNo(), 5);
        EXPECT_TRUE(ds.Locate("LAST;FIRST", {"Brown", "Abe"}, 0));
        EXPECT_EQ(ds.RecNo(), 5);
        ds.SetRecNo(4);
        EXPECT_EQ(ds.Lookup("LAST", {"Clark"}, "FIRST"), std::optional<std::string>("Eve"));
        EXPECT_EQ(ds.RecNo(), 4);
        EXPECT_EQ(ds.Lookup("LAST", {"Nobody"}, "FIRST"), std::nullopt);
        EXPECT_EQ(ds.RecNo(), 4);
    }
}

TEST(DbfDataSetIndex, MasterDetailOnCustomerNumber) {
    TempDir dir;
    std::string customers = MakeTable(dir.file("cust.dbf"), {"CUSTNO;N;6;0", "NAME;C;10;0"},
                                      {{"1", "One"}, {"2", "Two"}, {"3", "Three"}, {"5", "Five"}});
    std::string orders = MakeTable(dir.file("orders.dbf"), kPeople, kPeopleRows);
    MakeIndex(orders, dir.file("custno.ndx"), "CUSTNO");
    TDravelDataSet master, detail;
    master.TableName = customers;
    detail.TableName = orders;
    detail.SetIndexFiles("custno");
    detail.SetIndexName("CUSTNO");
    master.Open();
    detail.SetMasterSource(&master);
    detail.SetMasterFields("CUSTNO");
    detail.Open();
    for (master.First(); !master.Eof(); master.Next()) {
        int no = master.FieldByName("CUSTNO").AsInteger();
        SCOPED_TRACE(no);
        EXPECT_EQ(Walk(detail), Python(orders, "r['CUSTNO'] == " + std::to_string(no), "0"));
    }
    master.First();
    master.Insert();
    EXPECT_TRUE(detail.IsEmpty());  // none while the master inserts
    master.Cancel();
    EXPECT_EQ(Walk(detail), (std::vector<int64_t>{2, 6}));
    EXPECT_THROW(master.SetMasterSource(&detail), std::exception);
    try {
        master.SetMasterSource(&detail);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    master.Close();
    EXPECT_EQ(Walk(detail).size(), 8u);  // the master gone: no range
}
