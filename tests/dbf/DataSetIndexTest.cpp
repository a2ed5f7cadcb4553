// DBF data sets with index files: tag order, index definitions, ranges,
// master-detail links and searches, checked against python3-dbfread's rows
// filtered and sorted in python3.

#include "DbfTestSupport.h"

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_shel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

using namespace dbf;
using testsupport::TempDir;

namespace {

// Builds a dBase III table in two steps: CreateTable writes the empty file from the field specs,
// then the reopened table appends one record per row. Fields are numbered from 1, so row[0] goes
// to field 1. Rows land in list order, which is what lets the tests use a row's position, counted
// from 1, as its record number.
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

// The handler lives only for this call. What stays behind is the index file on disk, which a data
// set has to attach itself through SetIndexFiles.
void MakeIndex(const std::string& table, const std::string& file, const std::string& expr) {
    DVO_dBHandler handler(table, "", true, false);
    handler.CreateIndex(file, expr, "", true, false);
}

// The python3 answer: record numbers of the rows python3-dbfread reads,
// filtered by a python expression over the row r and sorted by a python key.
std::vector<int64_t> Python(const std::string& table, const std::string& filter, const std::string& key) {
    // enumerate counts from 1 to match RecNo. The pairs sort by key and then by record number, so
    // equal keys come out in record order, and a constant key such as "0" gives plain file order.
    // dbfread leaves out deleted records, so these numbers hold only while the tables have none.
    const std::string script = R"(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1], load=True))
f = eval('lambda r: ' + sys.argv[2]); k = eval('lambda r: ' + sys.argv[3])
picked = [(k(r), i) for i, r in enumerate(rows, 1) if f(r)]
picked.sort()
print(' '.join(str(i) for _, i in picked))
)";
    auto result = testsupport::RunPython(script, {table, filter, key});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a vector.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<int64_t> out;
    std::istringstream in(result.out);
    // Reading stops at the end of the output. A filter that picks no rows prints a blank line and
    // gives an empty vector, as for a customer without orders.
    int64_t n;
    while (in >> n) out.push_back(n);
    return out;
}

// Collects record numbers in the order the data set shows them, so the current tag, range, filter
// and master link all count. The cursor is left at the end, so a test that needs a position must
// set it afterwards.
std::vector<int64_t> Walk(TDravelDataSet& ds) {
    std::vector<int64_t> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.RecNo());
    return out;
}

// Each spec reads name, type, width, decimals. LAST is 10 wide, and the python keys that imitate
// LAST+FIRST pad to that width.
const std::vector<std::string> kPeople = {"LAST;C;10;0", "FIRST;C;8;0", "CUSTNO;N;6;0"};
// The rows hold the awkward cases: Brown twice (records 2 and 5), Smith and smith differing only
// in case (1 and 3), and repeated customer numbers: 1 in records 2 and 6, 2 in 3 and 5, 3 in 1, 4
// and 7. Changing a row shifts the literal record numbers in the tests below.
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
    // A key that only joins fields is reported as a field list, while one with a function call,
    // such as UPPER(LAST), counts as an expression.
    EXPECT_EQ(ds.IndexDefs()[0].Fields, "LAST;FIRST");
    EXPECT_FALSE(ds.IndexDefs()[0].IsExpression);
    EXPECT_TRUE(ds.IndexDefs()[1].IsExpression);
    EXPECT_TRUE(ds.GetIsIndexField("first"));
    EXPECT_FALSE(ds.GetIsIndexField("CUSTNO"));
    // The index key holds LAST at its full width, but dbfread strips trailing blanks, so the
    // python key pads it back to 10 before adding FIRST. The walk is 4, 7, 5, 2, 6, 8, 1, 3: Abe
    // before Carl among the Browns, and lower-case smith last.
    EXPECT_EQ(Walk(ds), Python(table, "True", "(r['LAST'] + ' ' * 10)[:10] + r['FIRST']"));
    ds.SetIndexName("UPPER");
    EXPECT_EQ(Walk(ds), Python(table, "True", "r['LAST'].upper()"));  // ties in record order
    ds.SetIndexName("");
    EXPECT_EQ(Walk(ds), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Ranges on the current tag.
    ds.SetIndexName("NAMES");
    // The upper bound works as a prefix: "Brown" sorts after "Br" as plain text but still belongs
    // to the range. That gives Baker (7) and both Browns (5, 2), with Adams below and Clark above.
    ds.SetRange("B", "Br");
    EXPECT_EQ(Walk(ds), Python(table, "'B' <= r['LAST'] and r['LAST'][:2] <= 'Br'", "(r['LAST'] + ' ' * 10)[:10] + r['FIRST']"));
    ds.CancelRange();
    EXPECT_EQ(Walk(ds).size(), 8u);

    // A missing file is named.
    TDravelDataSet other;
    other.TableName = table;
    other.Open();
    try {
        // The data set is already open here, so the name is looked up at once and the call itself
        // throws. The message shows the table's folder and the default extension already added.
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
    // The same expectations run with and without the index file: an index may change how a record
    // is found, but not which one.
    for (bool withTag : {true, false}) {
        SCOPED_TRACE(withTag);
        TDravelDataSet ds;
        ds.TableName = table;
        if (withTag) ds.SetIndexFiles("last");
        ds.Open();
        // One search and the record it should land on. Zero can stand for a miss because record
        // numbers start at 1.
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
            // Record 8 is Dunn, which matches none of the cases, so a cursor that stayed can be
            // told from one that moved. It also shows that Locate does not search only forward
            // from the cursor, as the hits lie before it.
            ds.SetRecNo(8);
            bool found = ds.Locate("LAST", {c.value}, c.options);
            EXPECT_EQ(found, c.rec != 0);
            EXPECT_EQ(ds.RecNo(), c.rec != 0 ? c.rec : 8);  // not found: the cursor stays
        }
        ds.SetRecNo(1);
        EXPECT_TRUE(ds.LocateRecord("LAST", {"Brown"}, -1, 0));
        EXPECT_EQ(ds.RecNo(), 2);
        // The same call again goes on from record 2 to record 5, so LocateRecord leaves the
        // current record out of its search.
        EXPECT_TRUE(ds.LocateRecord("LAST", {"Brown"}, -1, 0));
        EXPECT_EQ(ds.RecNo(), 5);
        // Values pair with the field names by position. Record 2 is Brown but Carl, so the hit is
        // 5, where the cursor already stands: unlike LocateRecord here, Locate also considers the
        // current record.
        EXPECT_TRUE(ds.Locate("LAST;FIRST", {"Brown", "Abe"}, 0));
        EXPECT_EQ(ds.RecNo(), 5);
        // Parks the cursor on Adams, Dora. The lookups below find other records, so any move or
        // change of the shown fields would be noticed.
        ds.SetRecNo(4);
        std::vector<TDbValue> first = ds.Lookup("LAST", {"Clark"}, "FIRST");
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].Kind(), TDbValueKind::String);
        EXPECT_EQ(first[0].AsString(), "Eve");
        EXPECT_EQ(ds.RecNo(), 4);
        EXPECT_EQ(ds.FieldByName("FIRST").AsString(), "Dora");  // the shown record is untouched
        // Several result fields, typed as the fields show them, not as text.
        std::vector<TDbValue> found = ds.Lookup("LAST;FIRST", {"Baker", "Fay"}, "CUSTNO; LAST");
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].Kind(), ds.FieldByName("CUSTNO").Value().Kind());
        EXPECT_NE(found[0].Kind(), TDbValueKind::String);
        EXPECT_EQ(found[0].AsInteger(), 3);
        EXPECT_EQ(found[1].AsString(), "Baker");
        // A miss gives an empty vector, not blank values, so the size must be checked before an
        // element is read.
        EXPECT_TRUE(ds.Lookup("LAST", {"Nobody"}, "FIRST").empty());
        ASSERT_EQ(ds.Lookup("LAST", {"smith"}, "FIRST").size(), 1u);
        EXPECT_EQ(ds.Lookup("LAST", {"smith"}, "FIRST")[0].AsString(), "Bea");  // exact, case-sensitive
        EXPECT_TRUE(ds.Lookup("LAST", {"SMITH"}, "FIRST").empty());
        EXPECT_EQ(ds.RecNo(), 4);
        // A missing field is named, result or key, and nothing moves.
        for (const auto& [keys, results, missing] :
             {std::tuple<const char*, const char*, const char*>{"LAST", "FIRST;NOPE", "NOPE"},
              {"LAST;WHO", "FIRST", "WHO"}}) {
            try {
                // Passes one value per key field, two for "LAST;WHO", so that the unknown name is
                // the only thing wrong with the call. Comparing with a std::string compares the
                // text, not the pointers.
                ds.Lookup(keys, keys == std::string("LAST") ? std::vector<std::string>{"Clark"}
                                                            : std::vector<std::string>{"Clark", "x"},
                          results);
                ADD_FAILURE() << missing;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Field '") + missing + "' not found");
            }
            EXPECT_EQ(ds.RecNo(), 4);
            EXPECT_EQ(ds.FieldByName("FIRST").AsString(), "Dora");
        }
    }
}

TEST(DbfDataSetIndex, MasterDetailOnCustomerNumber) {
    TempDir dir;
    // Customer 5 has no orders, and the order for number 4 has no customer, so the links are
    // tested with an empty detail and with a record that no master row reaches.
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
    // Each step of the master must move the detail's range by itself; nothing here touches the
    // detail except the walk. Equal keys come in record order, hence the constant python key.
    for (master.First(); !master.Eof(); master.Next()) {
        int no = master.FieldByName("CUSTNO").AsInteger();
        SCOPED_TRACE(no);
        EXPECT_EQ(Walk(detail), Python(orders, "r['CUSTNO'] == " + std::to_string(no), "0"));
    }
    // Starts the insert from customer 1, so that Cancel has a known place to return to: the orders
    // in records 2 and 6.
    master.First();
    master.Insert();
    EXPECT_TRUE(detail.IsEmpty());  // none while the master inserts
    master.Cancel();
    EXPECT_EQ(Walk(detail), (std::vector<int64_t>{2, 6}));
    // The detail already follows this master, so linking the master to the detail would close a
    // loop. The call is made again below to check its message.
    EXPECT_THROW(master.SetMasterSource(&detail), std::exception);
    try {
        master.SetMasterSource(&detail);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    master.Close();
    // All eight records are back, including record 8, whose number no customer has.
    EXPECT_EQ(Walk(detail).size(), 8u);  // the master gone: no range
}

// Multi-tag files (MDX, CDX) under a data set: descending tags walk and keep
// ranges in tag order, and a detail follows its master through a numeric tag.
TEST(DbfDataSetIndex, RangesAndDetailOnMultiTagFiles) {
    for (std::string ext : {"mdx", "cdx"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        std::string customers = MakeTable(dir.file("cust.dbf"), {"CUSTNO;N;6;0", "NAME;C;10;0"},
                                          {{"1", "One"}, {"2", "Two"}, {"3", "Three"}, {"5", "Five"}});
        std::string table = MakeTable(dir.file("orders.dbf"), kPeople, kPeopleRows);
        {
            DVO_dBHandler handler(table, "", true, false);
            // The fourth argument sets the direction, and false means descending. The first tag
            // takes its name from the file, TAGS. CUSTD and CUSTNO hold the same field in opposite
            // directions, so both orders can be compared on the same data.
            handler.CreateIndex("tags." + ext, "LAST+FIRST", "", false, false);
            DVobjIndexFile* file = handler.IndexFile(0);
            ASSERT_TRUE(file->AddTag("CUSTD", "CUSTNO", "", false, false));
            ASSERT_TRUE(file->AddTag("CUSTNO", "CUSTNO", "", true, false));
        }
        const std::string nameKey = "(r['LAST'] + ' ' * 10)[:10] + r['FIRST']";
        // Descending: python's ascending sort reversed, equal keys included.
        auto descending = [&](const std::string& filter, const std::string& key) {
            // Reversing the sorted pairs also reverses ties. By CUSTNO the ascending order is 2,
            // 6, 3, 5, 1, 4, 7, 8, so the descending walk is 8, 7, 4, 1, 5, 3, 6, 2.
            auto v = Python(table, filter, key);
            return std::vector<int64_t>(v.rbegin(), v.rend());
        };
        TDravelDataSet ds;
        ds.TableName = table;
        ds.SetIndexFiles("tags." + ext);
        ds.SetIndexName("TAGS");
        ds.Open();
        EXPECT_EQ(Walk(ds), descending("True", nameKey));
        // A descending MDX tag (stored descending) takes its bounds in tag
        // order, the first key walked first; a descending CDX tag (stored
        // ascending, walked backwards) takes them as values, low first.
        const bool inTagOrder = ext == "mdx";
        // Lets the tests below name the smaller value first for both formats. For MDX, range("B",
        // "Br") becomes SetRange("Br", "B").
        auto range = [&](const std::string& small, const std::string& large) {
            if (inTagOrder) ds.SetRange(large, small);
            else ds.SetRange(small, large);
        };
        range("B", "Br");
        EXPECT_EQ(Walk(ds), descending("'B' <= r['LAST'] and r['LAST'][:2] <= 'Br'", nameKey));
        // The keys go on with FIRST after the last name, yet Clark, Eve is still inside, since the
        // bound needs to match only the start of the key. The walk is 6, 2, 5, 7.
        range("Baker", "Clark");
        EXPECT_EQ(Walk(ds), descending("'Baker' <= r['LAST'] <= 'Clark'", nameKey));
        // No last name falls between these two, as Brown sorts before them and Clark after, so the
        // range is valid but empty.
        range("Carl", "Casey");
        EXPECT_TRUE(ds.IsEmpty());
        ds.CancelRange();
        EXPECT_EQ(Walk(ds).size(), 8u);
        ds.SetIndexName("CUSTD");
        EXPECT_EQ(Walk(ds), descending("True", "r['CUSTNO']"));
        range("2", "3");
        EXPECT_EQ(Walk(ds), descending("2 <= r['CUSTNO'] <= 3", "r['CUSTNO']"));
        if (inTagOrder) ds.SetRangeEx("3", "2", true, true, false);
        else ds.SetRangeEx("2", "3", true, true, false);
        EXPECT_EQ(Walk(ds), descending("2 <= r['CUSTNO'] <= 3", "r['CUSTNO']"));
        ds.SetIndexName("CUSTNO");
        // An ascending tag takes the low bound first in both formats, so the swapping helper is
        // not used here.
        ds.SetRange("2", "3");
        EXPECT_EQ(Walk(ds), Python(table, "2 <= r['CUSTNO'] <= 3", "r['CUSTNO']"));
        // The range, the expression filter and OnFilterRecord all apply.
        ds.SetFilter("LAST <> 'Adams'");
        ds.OnFilterRecord = [](TDravelDataSet& d, bool& accept) { accept = d.FieldByName("FIRST").AsString() != "Abe"; };
        ds.SetFiltered(true);
        // The range alone gives 3, 5, 1, 4, 7. The expression drops 4 (Adams) and the callback
        // drops 5 (Abe), which leaves 3, 1, 7.
        EXPECT_EQ(Walk(ds), Python(table, "2 <= r['CUSTNO'] <= 3 and r['LAST'] != 'Adams' and r['FIRST'] != 'Abe'",
                                   "r['CUSTNO']"));
        // The callback stays assigned, so filtering has to be off before the searches below: they
        // look for Abe, whom it would reject.
        ds.SetFiltered(false);
        ds.CancelRange();
        // Locate through the descending LAST+FIRST tag, partial and case-insensitive.
        ds.SetIndexName("TAGS");
        for (unsigned options : {0u, unsigned(TDravelDataSet::loPartialKey | TDravelDataSet::loCaseInsensitive)}) {
            SCOPED_TRACE(options);
            ds.SetRecNo(8);
            // With no options "sm" must equal a whole name and fails. With both, it matches Smith
            // (1) and smith (3). The descending tag reaches 3 first, but record 1 is still the
            // answer.
            EXPECT_EQ(ds.Locate("LAST", {"sm"}, options), options != 0);
            EXPECT_EQ(ds.RecNo(), options != 0 ? 1 : 8);  // the first in file order
            EXPECT_TRUE(ds.Locate("LAST;FIRST", {"Brown", "Abe"}, options));
            EXPECT_EQ(ds.RecNo(), 5);
        }
        ds.Close();

        TDravelDataSet master, detail;
        master.TableName = customers;
        detail.TableName = table;
        detail.SetIndexFiles("tags." + ext);
        detail.SetIndexName("CUSTNO");
        master.Open();
        detail.SetMasterSource(&master);
        detail.SetMasterFields("CUSTNO");
        detail.Open();
        for (master.First(); !master.Eof(); master.Next()) {
            int no = master.FieldByName("CUSTNO").AsInteger();
            SCOPED_TRACE(no);
            EXPECT_EQ(Walk(detail), Python(table, "r['CUSTNO'] == " + std::to_string(no), "0"));
        }
        master.First();  // back from the end: the first customer's records, not none
        EXPECT_EQ(Walk(detail), Python(table, "r['CUSTNO'] == 1", "0"));
        // The last customer is number 5, who has no orders, so the detail is empty both during the
        // insert and after it is cancelled.
        master.Last();
        master.Insert();
        EXPECT_TRUE(detail.IsEmpty());
        master.Cancel();
        EXPECT_TRUE(detail.IsEmpty());  // back on the last customer, who has none
        detail.SetIndexName("CUSTD");  // descending: the same records, equal keys walked backwards
        master.First();
        // Customer 1's orders come out as 6, 2 here, against 2, 6 through the ascending tag.
        EXPECT_EQ(Walk(detail), descending("r['CUSTNO'] == 1", "0"));
    }
}

// Bulk builds report their two phases through the table's status hook.
TEST(DbfDataSetIndex, BulkBuildsReportBothPhases) {
    // The keys member is the number of records that pass the condition. CUSTNO > 1 drops records 2
    // and 6 and leaves 6 of the 8.
    struct Case {
        std::string file, forExpr;
        int64_t keys;
    };
    for (const Case& c : {Case{"s.ndx", "", 8}, Case{"s.ntx", "CUSTNO > 1", 6}, Case{"s.mdx", "CUSTNO > 1", 6},
                          Case{"s.cdx", "CUSTNO > 1", 6}}) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        std::string table = MakeTable(dir.file("people.dbf"), kPeople, kPeopleRows);
        TDravelDataSet ds;
        ds.TableName = table;
        std::vector<std::array<int64_t, 3>> seen;
        // Records every report as code, value and total. The hook is set before Open, so the
        // comparison below also requires that opening the table reports nothing.
        ds.OnStatus = [&](int code, int64_t value, int64_t total) { seen.push_back({code, value, total}); };
        ds.Open();
        ds.Handler()->CreateIndex(dir.file(c.file), "LAST", c.forExpr, true, false);
        // Code 0 opens a phase and code 3 closes it, both with the phase number as value. Code 1
        // counts records read and code 2 counts keys written. Phase one runs over all 8 records,
        // even those the condition refuses, while phase two counts only the keys: with 6 keys
        // there are 18 reports in all.
        std::vector<std::array<int64_t, 3>> want = {{0, 1, 8}};
        for (int64_t n = 1; n <= 8; ++n) want.push_back({1, n, 8});
        want.push_back({3, 1, 8});
        want.push_back({0, 2, c.keys});
        for (int64_t n = 1; n <= c.keys; ++n) want.push_back({2, n, c.keys});
        want.push_back({3, 2, c.keys});
        EXPECT_EQ(seen, want);
        ds.SetIndexFiles(c.file);
        ds.SetIndexName("S");
        // The walk shows only records that have a key in the tag, so a conditional index hides the
        // rest.
        EXPECT_EQ(Walk(ds).size(), static_cast<size_t>(c.keys));
        ds.Close();

        // An empty table still opens and closes both phases.
        std::string empty = MakeTable(dir.file("empty.dbf"), kPeople, {});
        TDravelDataSet none;
        none.TableName = empty;
        // Both data sets report into the same vector, so the reports of the first build must go
        // before the second starts.
        seen.clear();
        none.OnStatus = [&](int code, int64_t value, int64_t total) { seen.push_back({code, value, total}); };
        none.Open();
        // Swaps the leading "s" for "e", so "s.cdx" becomes "e.cdx": the extension stays the same,
        // and the new file does not collide with the first index in the same folder.
        none.Handler()->CreateIndex(dir.file("e" + c.file.substr(1)), "LAST", c.forExpr, true, false);
        EXPECT_EQ(seen, (std::vector<std::array<int64_t, 3>>{{0, 1, 0}, {3, 1, 0}, {0, 2, 0}, {3, 2, 0}}));
    }
}
