// The Jet layer writes the files; Debian's mdbtools reads them back and is the
// judge of what is in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"
#include "support/TestSupport.h"

using namespace jet;
using testsupport::Run;
using testsupport::TempDir;

namespace {

using Table = std::vector<std::vector<std::string>>;

std::string Tool(const std::vector<std::string>& argv) {
    testsupport::CommandResult r = Run(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.out;
}

// CSV as mdb-export writes it: fields quoted with doubled quotes; NULL is
// the bare word NULL (-0), so it differs from an empty text ("").
Table ParseCsv(const std::string& text) {
    Table rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = wasQuoted = true;
        } else if (c == ',' || c == '\n') {
            row.push_back(wasQuoted ? field : (field == "NULL" ? "<null>" : field));
            field.clear();
            wasQuoted = false;
            if (c == '\n') {
                rows.push_back(std::move(row));
                row.clear();
            }
        } else {
            field += c;
        }
    }
    return rows;
}

Table Export(const std::string& file, const std::string& table) {
    return ParseCsv(Tool({"mdb-export", "-0", "NULL", "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S",
                          "-e", file, table}));
}

std::vector<std::string> Tables(const std::string& file, bool system = false) {
    std::vector<std::string> names;
    std::string out = Tool(system ? std::vector<std::string>{"mdb-tables", "-S", "-1", file}
                                  : std::vector<std::string>{"mdb-tables", "-1", file});
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        if (nl == std::string::npos) nl = out.size();
        if (nl > pos) names.push_back(out.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return names;
}

long Count(const std::string& file, const std::string& table) {
    return std::stol(Tool({"mdb-count", file, table}));
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Column types of the "every type" table, as mdb-schema names them.
const std::vector<std::pair<std::string, std::string>> kAllTypes = {
    {"id", "integer"},       {"name", "varchar(50)"}, {"code", "char(10)"},
    {"amount", "currency"},  {"flag", "logical"},     {"born", "datetime"},
    {"notes", "memo"},       {"photo", "image"},      {"ratio", "double"},
    {"small", "smallint"},   {"tiny", "byte"},        {"approx", "single"},
    {"raw", "binary(8)"},    {"uid", "guid"},         {"big", "long"},
};

std::vector<TJetColumnDef> AllTypeColumns() {
    std::vector<TJetColumnDef> cols;
    for (const auto& [name, type] : kAllTypes) cols.push_back(ParseJetType(name, type));
    return cols;
}

struct Fixture {
    TempDir dir;
    std::string file = dir.file("out.mdb");
};

void AddPeople(TJetDatabase& db, const std::string& name, int rows) {
    auto ins = db.CreateTable(name, {ParseJetType("id", "integer"), ParseJetType("name", "varchar(20)")});
    for (int i = 0; i < rows; ++i) {
        ins->SetInteger(0, i);
        ins->SetText(1, "person " + std::to_string(i));
        ins->Post();
    }
    ins->Commit();
}

// Pages the file's structures point to: the catalog and its maps, and each
// table's definition, usage-map and data pages. Read with the layer's own
// page code; the test checks the page usage map of page 1 against it.
struct TPageCheck {
    std::vector<uint8_t> marked;  // page 1's map: in use
    std::vector<uint32_t> referenced;
};

TPageCheck CheckPages(const std::string& file) {
    const std::string bytes = testsupport::ReadFile(file);
    const uint32_t pages = uint32_t(bytes.size() / kPageSize);
    auto read = [&](uint32_t p) {
        if (p >= pages) throw EJetError("past the end");
        return TPage(bytes.begin() + size_t(p) * kPageSize, bytes.begin() + size_t(p + 1) * kPageSize);
    };
    auto mapRow = [&](uint32_t pointer, std::vector<uint32_t>* mapPages) {
        TPage page = read(pointer >> 8);
        if (mapPages) mapPages->push_back(pointer >> 8);
        for (const TRowSpan& r : PageRows(page))
            if (r.Index == int(pointer & 0xFF)) {
                if (mapPages && page[r.Offset] == 1)
                    for (int e = 0; 1 + e * 4 + 4 <= r.Length; ++e)
                        if (uint32_t mp = Get32(page.data() + r.Offset + 1 + e * 4)) mapPages->push_back(mp);
                return ReadUsageMap(page.data() + r.Offset, size_t(r.Length), read);
            }
        throw EJetError("no map row");
    };
    TPageCheck check;
    check.marked.assign(pages, 0);
    for (uint32_t p : mapRow(RowPointer(1, 0), &check.referenced))
        if (p < pages) check.marked[p] = 1;
    check.referenced.erase(check.referenced.begin());  // page 1 itself, added below
    check.referenced.insert(check.referenced.end(), {0, 1});
    std::vector<uint32_t> tables{kCatalogPage};
    const TTableDef catalog = ReadTableDef(kCatalogPage, read);
    const TTableLayout layout = BuildLayout(catalog.Columns);
    for (uint32_t p : mapRow(catalog.UsedPagesMap, nullptr)) {
        TPage page = read(p);
        std::vector<TCellBytes> cells;
        for (const TRowSpan& r : PageRows(page)) {
            DecodeRow(layout, page.data() + r.Offset, size_t(r.Length), cells);
            if (Get16(reinterpret_cast<const uint8_t*>(cells[3].Bytes.data())) == 1 &&
                Get32(reinterpret_cast<const uint8_t*>(cells[0].Bytes.data())) != kCatalogPage)
                tables.push_back(Get32(reinterpret_cast<const uint8_t*>(cells[0].Bytes.data())));
        }
    }
    for (uint32_t t : tables) {
        for (uint32_t p = t; p != 0; p = Get32(read(p).data() + 4)) check.referenced.push_back(p);
        const TTableDef def = ReadTableDef(t, read);
        for (uint32_t p : mapRow(def.UsedPagesMap, &check.referenced)) check.referenced.push_back(p);
    }
    return check;
}

}  // namespace

TEST(JetDatabase, NewFileIsAnEmptyJet4DatabaseWithItsSystemTables) {
    Fixture f;
    TJetDatabase::Create(f.file)->Close();
    EXPECT_EQ(Tool({"mdb-ver", f.file}), "JET4\n");
    EXPECT_TRUE(Tables(f.file).empty());
    EXPECT_EQ(Tables(f.file, true),
              (std::vector<std::string>{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}));
    EXPECT_EQ(Count(f.file, "MSysObjects"), 8);
    auto db = TJetDatabase::Open(f.file);
    EXPECT_TRUE(db->UserTableNames().empty());
    EXPECT_TRUE(db->HasTable("msysobjects"));

    // The header's key region is scrambled as readers expect: disturbing the
    // stored database key makes mdbtools take the file for an encrypted one.
    std::string bytes = testsupport::ReadFile(f.file);
    bytes[0x3E] = char(bytes[0x3E] ^ 0x55);
    const std::string damaged = f.dir.file("damaged.mdb");
    testsupport::WriteFile(damaged, bytes);
    EXPECT_NE(testsupport::Run({"mdb-count", damaged, "MSysObjects"}).exitCode, 0);
    EXPECT_THROW(TJetDatabase::Open(damaged), EJetError);
}

TEST(JetDatabase, WideTablesAndLongCatalogsSpanSeveralPages) {
    Fixture f;
    std::vector<TJetColumnDef> cols{ParseJetType("id", "autoincrement")};
    for (int i = 1; i < kMaxColumns; ++i) {
        std::string name = "column " + std::to_string(i) + " ";
        name += std::string(kMaxNameLength - name.size(), 'x');  // definition of ~40 KB
        cols.push_back(ParseJetType(name, i % 2 ? "long" : "varchar(3)"));
    }
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable("Wide", cols);
        for (int r = 0; r < 3; ++r) {
            if (r == 1) ins->SetInteger(0, 10);  // an explicit counter value moves the counter on
            for (int i = 1; i < kMaxColumns; ++i)
                if (i % 2) ins->SetInteger(i, i * 10 + r);
                else ins->SetText(i, "v" + std::to_string(r));
            ins->Post();
        }
        ins->Commit();
        for (int t = 0; t < 120; ++t) AddPeople(*db, "Table number " + std::to_string(t), 1);
    }
    const Table wide = Export(f.file, "Wide");
    ASSERT_EQ(wide.size(), 4u);
    ASSERT_EQ(wide[0].size(), size_t(kMaxColumns));
    EXPECT_EQ(wide[0][254], cols[254].Name);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(wide[r + 1][0], std::to_string(std::vector<int>{1, 10, 11}[r]));
        EXPECT_EQ(wide[r + 1][253], std::to_string(253 * 10 + r));
        EXPECT_EQ(wide[r + 1][254], "v" + std::to_string(r));
    }
    // Each new catalog replaces the last one's pages instead of adding to them.
    EXPECT_LT(std::filesystem::file_size(f.file), size_t(kPageSize) * (121 * 3 + 60));
    const std::vector<std::string> tables = Tables(f.file);
    ASSERT_EQ(tables.size(), 121u);
    EXPECT_EQ(tables[120], "Table number 119");
    EXPECT_EQ(Export(f.file, "Table number 77")[1], (std::vector<std::string>{"0", "person 0"}));
    auto db = TJetDatabase::Open(f.file);
    EXPECT_EQ(db->TableColumns("wide").size(), size_t(kMaxColumns));
    EXPECT_TRUE(db->TableColumns("wide")[0].AutoIncrement);
}

TEST(JetDatabase, EveryColumnTypeAndValueReadsBackExactly) {
    Fixture f;
    const std::string longAscii = Repeat("0123456789abcdef", 300);   // 4,800 characters
    const std::string longCyrillic = Repeat("Жёлтый ", 700);         // 4,900, not compressible
    std::string blob(10000, '\0');
    std::mt19937 rng(7);
    for (char& c : blob) c = static_cast<char>(rng());
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable("Every Type", AllTypeColumns());
        // Row 1: every value set.
        ins->SetInteger(0, 1);
        ins->SetText(1, "Zoë «Ünïcode» 中文 Ωμέγα");
        ins->SetText(2, "abc");
        ins->SetCurrency(3, -1234567891);  // -123456.7891
        ins->SetBoolean(4, true);
        ins->SetDateTime(5, EncodeDateTime(2024, 2, 29, 13, 45, 30, 0));
        ins->SetText(6, longAscii);
        ins->SetBytes(7, blob);
        ins->SetFloat(8, 3.25);
        ins->SetInteger(9, -32768);
        ins->SetInteger(10, 255);
        ins->SetFloat(11, 0.5);
        // mdbtools shows a short binary value only up to its first zero byte.
        ins->SetBytes(12, std::string("\x7F\xFF\x10", 3));
        ins->SetText(13, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        ins->SetInteger(14, 2147483647);
        ins->Post();
        // Row 2: nothing set: Null everywhere, No in the yes/no column.
        ins->Post();
        // Row 3: empty texts, short memo and blob kept in the row, old date.
        ins->SetInteger(0, -2147483648LL);
        ins->SetText(2, "äöüß");  // one byte per character in Jet's compressed form
        ins->SetText(6, "line one\nline \"two\"");
        ins->SetBytes(7, std::string("\x01\x02", 2));
        ins->SetDateTime(5, EncodeDate(1899, 12, 30));
        ins->SetCurrency(3, 0);
        ins->Post();
        // Row 4: a memo over 4 KB that cannot be compressed.
        ins->SetInteger(0, 4);
        ins->SetText(6, longCyrillic);
        ins->Post();
        ins->Commit();
    }
    EXPECT_EQ(Tool({"mdb-ver", f.file}), "JET4\n");
    EXPECT_EQ(Tables(f.file), std::vector<std::string>{"Every Type"});

    const std::string schema = Tool({"mdb-schema", f.file});
    for (const char* type :
         {"[id]\t\t\tLong Integer", "[name]\t\t\tText (50)", "[code]\t\t\tText (10)",
          "[amount]\t\t\tCurrency", "[flag]\t\t\tBoolean NOT NULL", "[born]\t\t\tDateTime",
          "[notes]\t\t\tMemo/Hyperlink", "[photo]\t\t\tOLE", "[ratio]\t\t\tDouble",
          "[small]\t\t\tInteger", "[tiny]\t\t\tByte", "[approx]\t\t\tSingle", "[raw]\t\t\tBinary",
          "[uid]\t\t\tReplication ID", "[big]\t\t\tLong Integer"})
        EXPECT_NE(schema.find(type), std::string::npos) << type << "\n" << schema;

    const Table t = Export(f.file, "Every Type");
    ASSERT_EQ(t.size(), 5u);
    std::vector<std::string> header;
    for (const auto& c : kAllTypes) header.push_back(c.first);
    EXPECT_EQ(t[0], header);
    const std::vector<std::string> row1 = {
        "1", "Zoë «Ünïcode» 中文 Ωμέγα", "abc", "-123456.7891", "1", "2024-02-29 13:45:30",
        longAscii, Hex(blob), "3.25", "-32768", "255", "0.5", "7FFF10",
        t[1][13], "2147483647"};
    EXPECT_EQ(t[1].size(), row1.size());
    for (size_t i = 0; i < row1.size() && i < t[1].size(); ++i)
        EXPECT_TRUE(t[1][i] == row1[i]) << "column " << kAllTypes[i].first << ": " << t[1][i].substr(0, 80);
    // mdbtools prints GUIDs (in hex with -b hex) without the fourth dash;
    // the digits must match.
    std::string guid;
    for (size_t i = 0; i + 1 < t[1][13].size(); i += 2)
        guid += char(std::stoi(t[1][13].substr(i, 2), nullptr, 16));
    guid.erase(std::remove(guid.begin(), guid.end(), '-'), guid.end());
    EXPECT_EQ(guid, "{6F9619FF8B86D011B42D00C04FC964FF}");
    const std::vector<std::string> row2 = {"<null>", "<null>", "<null>", "<null>", "0",
                                           "<null>", "<null>", "<null>", "<null>", "<null>",
                                           "<null>", "<null>", "<null>", "<null>", "<null>"};
    EXPECT_EQ(t[2], row2);
    EXPECT_EQ(t[3][0], "-2147483648");
    EXPECT_EQ(t[3][2], "äöüß");
    EXPECT_EQ(t[3][3], "0.0000");
    EXPECT_EQ(t[3][5], "1899-12-30 00:00:00");
    EXPECT_EQ(t[3][6], "line one\\nline \"two\"");
    EXPECT_EQ(t[3][7], "0102");
    EXPECT_EQ(t[4][6], longCyrillic);
    EXPECT_EQ(Count(f.file, "Every Type"), 4);

    auto db = TJetDatabase::Open(f.file);
    std::vector<TJetColumnDef> cols = db->TableColumns("every type");
    ASSERT_EQ(cols.size(), kAllTypes.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        TJetColumnDef expected = ParseJetType(kAllTypes[i].first, kAllTypes[i].second);
        EXPECT_EQ(cols[i].Name, expected.Name);
        EXPECT_EQ(JetTypeName(cols[i]), JetTypeName(expected));
    }
}

TEST(JetDatabase, LargeTableSpansManyPagesAndKeepsEveryRow) {
    Fixture f;
    const int rows = 60000;  // some 900 data pages: the usage map needs bitmap pages
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable("Big", {ParseJetType("n", "long"), ParseJetType("label", "varchar(40)"),
                                           ParseJetType("value", "double")});
        for (int i = 0; i < rows; ++i) {
            ins->SetInteger(0, i);
            ins->SetText(1, "row number " + std::to_string(i));
            ins->SetFloat(2, i * 0.5);
            ins->Post();
        }
        EXPECT_EQ(ins->RowCount(), rows);
        ins->Commit();
    }
    EXPECT_EQ(Count(f.file, "Big"), rows);
    const Table t = Export(f.file, "Big");
    ASSERT_EQ(t.size(), size_t(rows) + 1);
    std::vector<bool> seen(rows, false);
    for (size_t r = 1; r < t.size(); ++r) {
        int n = std::stoi(t[r][0]);
        ASSERT_TRUE(n >= 0 && n < rows && !seen[n]);
        seen[n] = true;
        ASSERT_EQ(t[r][1], "row number " + std::to_string(n));
        ASSERT_EQ(StrToDoubleC(t[r][2].c_str()), n * 0.5);
    }
}

TEST(JetDatabase, TablesAreAddedToAndDroppedFromAnExistingFile) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        AddPeople(*db, "First", 10);
    }
    {
        auto db = TJetDatabase::Open(f.file);
        EXPECT_EQ(db->UserTableNames(), std::vector<std::string>{"First"});
        AddPeople(*db, "Second", 2000);
        AddPeople(*db, "Third", 3);
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(Count(f.file, "First"), 10);
    EXPECT_EQ(Count(f.file, "Second"), 2000);
    EXPECT_EQ(Export(f.file, "Third")[3], (std::vector<std::string>{"2", "person 2"}));

    {
        auto db = TJetDatabase::Open(f.file);
        db->DropTable("first");  // names compare without case
        EXPECT_EQ(db->UserTableNames(), (std::vector<std::string>{"Second", "Third"}));
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"Second", "Third"}));
    EXPECT_EQ(Count(f.file, "Second"), 2000);
    EXPECT_EQ(Export(f.file, "Second")[2000], (std::vector<std::string>{"1999", "person 1999"}));

    // The dropped name is free again, with other columns; the dropped
    // table's pages are used again rather than the file growing.
    const auto sizeAfterDrop = std::filesystem::file_size(f.file);
    {
        auto db = TJetDatabase::Open(f.file);
        auto ins = db->CreateTable("First", {ParseJetType("when", "datetime")});
        ins->SetDateTime(0, EncodeDateTime(2001, 1, 2, 3, 4, 5, 0));
        ins->Post();
        ins->Commit();
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"Second", "Third", "First"}));
    EXPECT_EQ(std::filesystem::file_size(f.file), sizeAfterDrop);
    // Every page a structure points to is marked in use in page 1's map.
    const TPageCheck pages = CheckPages(f.file);
    EXPECT_GT(pages.referenced.size(), 20u);
    for (uint32_t p : pages.referenced) EXPECT_EQ(pages.marked.at(p), 1) << "page " << p;
    EXPECT_EQ(Export(f.file, "First"),
              (Table{{"when"}, {"2001-01-02 03:04:05"}}));
}

TEST(JetDatabase, UnfinishedOrRefusedTablesLeaveTheFileAsItWas) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        AddPeople(*db, "People", 5);
    }
    const std::string before = testsupport::ReadFile(f.file);
    {
        auto db = TJetDatabase::Open(f.file);
        // Exists already, whatever the case.
        EXPECT_THROW(db->CreateTable("PEOPLE", {ParseJetType("x", "long")}), EJetError);
        // Rows written but never committed.
        auto ins = db->CreateTable("Lost", {ParseJetType("x", "memo")});
        for (int i = 0; i < 500; ++i) {
            ins->SetText(0, Repeat("lost ", 2000));
            ins->Post();
        }
        // A value that does not fit ends the table before it is committed.
        auto bad = std::move(ins);
        bad.reset();
        EXPECT_FALSE(db->HasTable("Lost"));
    }
    EXPECT_EQ(testsupport::ReadFile(f.file), before);
    EXPECT_EQ(Tables(f.file), std::vector<std::string>{"People"});
}

TEST(JetDatabase, AReplacementTakesTheOldTablesPlaceOnlyWhenItCommits) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        AddPeople(*db, "People", 3000);
        AddPeople(*db, "Other", 2);
    }
    const Table oldPeople = Export(f.file, "People");
    {
        auto db = TJetDatabase::Open(f.file);
        auto ins = db->CreateTable("PEOPLE", {ParseJetType("note", "varchar(255)")}, true);
        for (int i = 0; i < 300; ++i) {
            ins->SetText(0, Repeat("new ", 60));
            ins->Post();
        }
        // Until the commit the old table is the one in the file.
        EXPECT_EQ(db->TableColumns("People").size(), 2u);
        EXPECT_EQ(Export(f.file, "People"), oldPeople);
        ins->Commit();
        EXPECT_EQ(db->UserTableNames(), (std::vector<std::string>{"Other", "PEOPLE"}));
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"Other", "PEOPLE"}));
    EXPECT_EQ(Count(f.file, "PEOPLE"), 300);
    EXPECT_EQ(Export(f.file, "PEOPLE")[300], std::vector<std::string>{Repeat("new ", 60)});
    EXPECT_EQ(Export(f.file, "Other")[2], (std::vector<std::string>{"1", "person 1"}));
    // The old table's pages are free (not leaked) and nothing live is.
    const TPageCheck pages = CheckPages(f.file);
    std::vector<uint8_t> referenced(pages.marked.size(), 0);
    for (uint32_t p : pages.referenced) referenced.at(p) = 1;
    for (size_t p = 0; p < referenced.size(); ++p)
        EXPECT_EQ(pages.marked[p], referenced[p]) << "page " << p;

    // A replacement of a name that is not there is a plain new table; a
    // system table is never replaced.
    {
        auto db = TJetDatabase::Open(f.file);
        auto ins = db->CreateTable("Fresh", {ParseJetType("x", "long")}, true);
        ins->Commit();
        EXPECT_THROW(db->CreateTable("MSysObjects", {ParseJetType("x", "long")}, true), EJetError);
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"Other", "PEOPLE", "Fresh"}));
}

TEST(JetDatabase, AReplacementNeverCommittedLeavesTheOldTableUntouched) {
    // Ended by the inserter going away: after rows on many pages, and after
    // a value the new table refuses.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        Fixture f;
        {
            auto db = TJetDatabase::Create(f.file);
            AddPeople(*db, "People", 500);
        }
        const std::string before = testsupport::ReadFile(f.file);
        const Table oldPeople = Export(f.file, "People");
        {
            auto db = TJetDatabase::Open(f.file);
            auto ins = db->CreateTable("People", {ParseJetType("when", "datetime"),
                                                  ParseJetType("note", "memo")}, true);
            for (int i = 0; i < 400; ++i) {
                ins->SetDateTime(0, EncodeDate(2000, 1, 1) + i);
                ins->SetText(1, Repeat("lost ", 300));
                ins->Post();
            }
            if (refused) {
                EXPECT_THROW(ins->SetDateTime(0, EncodeDate(99, 12, 31)), EJetError);
            }
            ins.reset();
            EXPECT_EQ(db->TableColumns("People").size(), 2u);
            // The database goes on as before: the old table can still be dropped.
            EXPECT_NO_THROW(db->CheckCanDrop("People"));
        }
        EXPECT_TRUE(testsupport::ReadFile(f.file) == before) << "the file changed";
        EXPECT_EQ(Tables(f.file), std::vector<std::string>{"People"});
        EXPECT_EQ(Export(f.file, "People"), oldPeople);
    }
}

TEST(JetDatabase, AWriterKilledMidTableLeavesAReadableFileThatTakesMoreTables) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        AddPeople(*db, "Kept", 7);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Pages written, the catalog never switched, no clean-up: as if the
        // process had been killed.
        auto db = TJetDatabase::Open(f.file);
        auto ins = db->CreateTable("Half", {ParseJetType("x", "memo"), ParseJetType("n", "long")});
        for (int i = 0; i < 300; ++i) {
            ins->SetText(0, Repeat("half written ", 700));
            ins->SetInteger(1, i);
            ins->Post();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Tables(f.file), std::vector<std::string>{"Kept"});
    EXPECT_EQ(Count(f.file, "Kept"), 7);
    {
        auto db = TJetDatabase::Open(f.file);
        AddPeople(*db, "Half", 3);
    }
    EXPECT_EQ(Tables(f.file), (std::vector<std::string>{"Kept", "Half"}));
    EXPECT_EQ(Export(f.file, "Half")[3], (std::vector<std::string>{"2", "person 2"}));
}

TEST(JetDatabase, ValuesAColumnCannotHoldAreRefused) {
    Fixture f;
    auto db = TJetDatabase::Create(f.file);
    auto ins = db->CreateTable("T", {ParseJetType("tiny", "byte"), ParseJetType("small", "smallint"),
                                     ParseJetType("int", "integer"), ParseJetType("dbl", "double"),
                                     ParseJetType("money", "currency"), ParseJetType("txt", "varchar(5)"),
                                     ParseJetType("bin", "binary(2)"), ParseJetType("when", "datetime"),
                                     ParseJetType("single", "single")});
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const std::vector<Case> refused = {
        {"byte 256", [&] { ins->SetInteger(0, 256); }},
        {"byte -1", [&] { ins->SetInteger(0, -1); }},
        {"smallint 32768", [&] { ins->SetInteger(1, 32768); }},
        {"integer 2^31", [&] { ins->SetInteger(2, int64_t(1) << 31); }},
        {"integer -2^31-1", [&] { ins->SetInteger(2, -(int64_t(1) << 31) - 1); }},
        {"double 2^53+1", [&] { ins->SetInteger(3, (int64_t(1) << 53) + 1); }},
        {"currency overflow", [&] { ins->SetInteger(4, INT64_MAX / 1000); }},
        {"text of 6 characters", [&] { ins->SetText(5, "ÄÖÜäöü"); }},
        {"binary of 3 bytes", [&] { ins->SetBytes(6, "abc"); }},
        {"text in a date", [&] { ins->SetText(7, "2020-01-01"); }},
        {"date before the year 100", [&] { ins->SetDateTime(7, EncodeDate(99, 12, 31)); }},
        {"date after 9999", [&] { ins->SetDateTime(7, EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) + 0.001); }},
        {"fraction in an integer", [&] { ins->SetFloat(2, 1.5); }},
        {"not a number", [&] { ins->SetFloat(3, NAN); }},
        {"single overflow", [&] { ins->SetFloat(8, 1e300); }},
        {"text 1.5 in an integer", [&] { ins->SetText(2, "1.5"); }},
        {"text 12.34567 in currency", [&] { ins->SetText(4, "12.34567"); }},
        {"text abc in a double", [&] { ins->SetText(3, "abc"); }},
        {"text 2147483648 in an integer", [&] { ins->SetText(2, "2147483648"); }},
        {"text of 40 digits in an integer", [&] { ins->SetText(2, std::string(40, '9')); }},
    };
    for (const Case& c : refused) EXPECT_THROW(c.set(), EJetError) << c.what;
    // Numbers given as text are stored exactly.
    ins->SetText(0, "17");
    ins->SetText(2, "-2147483648");
    ins->SetText(3, " 0.1 ");
    ins->SetText(4, "-12.3456");
    ins->Post();
    // The limits themselves are stored.
    ins->SetInteger(0, 255);
    ins->SetInteger(1, -32768);
    ins->SetInteger(2, INT32_MIN);
    ins->SetInteger(3, int64_t(1) << 53);
    ins->SetInteger(4, INT64_MAX / 10000);
    ins->SetText(5, "ÄÖÜäö");
    // Access's first and last days are taken (mdbtools 1.0 prints neither,
    // nor any day before 1899-12-30, so the row shows a day it can print).
    ins->SetDateTime(7, EncodeDate(100, 1, 1));
    ins->SetDateTime(7, EncodeDateTime(9999, 12, 31, 23, 59, 59, 0));
    ins->SetDateTime(7, EncodeDateTime(2038, 1, 19, 3, 14, 8, 0));
    ins->Post();
    ins->Commit();
    db->Close();
    const Table t = Export(f.file, "T");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], (std::vector<std::string>{"17", "<null>", "-2147483648", "0.1", "-12.3456",
                                              "<null>", "<null>", "<null>", "<null>"}));
    EXPECT_EQ(t[2],
              (std::vector<std::string>{"255", "-32768", "-2147483648", "9007199254740992",
                                        "922337203685477.0000", "ÄÖÜäö", "<null>",
                                        "2038-01-19 03:14:08", "<null>"}));
}

// Plain UTF-16 that begins with U+FEFF begins with the bytes FF FE, which
// every reader takes for the compressed form; such texts are written in that
// form, switching to two-byte characters, and read back whole: by mdbtools
// and by our own decoder, in texts, short and long memos and names.
TEST(JetDatabase, TextsThatBeginWithAByteOrderMarkReadBackWhole) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string longMemo = bom + Repeat("0123456789", 300) + "中文" + Repeat("é", 100);
    const std::vector<std::string> values = {
        bom + "中文字符", bom + "abc", bom, bom + bom + "x", bom + "Zoë «ü» 中 Ωμέγα end", longMemo,
    };
    // Our decoder over the forms themselves, also outside the Basic
    // Multilingual Plane (which mdbtools cannot show) and for names, which
    // are never in one-byte runs.
    for (bool compressible : {true, false})
        for (const std::string& v : std::vector<std::string>{values[0], values[4], bom + "\xF0\x9F\x98\x81 x"}) {
            std::string stored;
            size_t units = 0;
            EncodeText(v, compressible, stored, units);
            EXPECT_EQ(DecodeText(stored), v);
        }

    Fixture f;
    const std::string table = bom + "Tabelle", column = bom + "Spalte";
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable(table, {ParseJetType("id", "integer"), ParseJetType(column, "varchar(50)"),
                                           ParseJetType("notes", "memo")});
        for (size_t i = 0; i < values.size(); ++i) {
            ins->SetInteger(0, int64_t(i));
            if (values[i].size() < 100) ins->SetText(1, values[i]);
            ins->SetText(2, values[i]);
            ins->Post();
        }
        ins->Commit();
    }
    EXPECT_EQ(Tables(f.file), std::vector<std::string>{table});
    const Table t = Export(f.file, table);
    ASSERT_EQ(t.size(), values.size() + 1);
    EXPECT_EQ(t[0], (std::vector<std::string>{"id", column, "notes"}));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i + 1][1], values[i].size() < 100 ? values[i] : "<null>");
        EXPECT_EQ(t[i + 1][2], values[i]);
    }
    auto db = TJetDatabase::Open(f.file);
    EXPECT_EQ(db->UserTableNames(), std::vector<std::string>{table});
    EXPECT_EQ(db->TableColumns(table)[1].Name, column);
}

// That form switches runs on a zero byte, so a text that begins with U+FEFF
// cannot hold a character with a zero low byte in its UTF-16 form: refused,
// naming the column and the character, never stored as another text.
TEST(JetDatabase, ByteOrderMarkTextsTheCompressedFormCannotHoldAreRefused) {
    const std::string bom = "\xEF\xBB\xBF";
    Fixture f;
    auto db = TJetDatabase::Create(f.file);
    auto ins = db->CreateTable("T", {ParseJetType("txt", "varchar(20)"), ParseJetType("notes", "memo")});
    const std::vector<std::pair<std::string, const char*>> refused = {
        {bom + "一", "U+4E00"},  // 00 4E
        {bom + "aĀ", "U+0100"},
        {bom + "x\xF0\x9F\x98\x80", "U+1F600"},  // surrogates D83D DE00
        {bom + std::string(1, '\0') + "x", "U+0000"},
    };
    for (const auto& [text, code] : refused)
        for (int column : {0, 1}) {
            try {
                ins->SetText(column, text);
                ADD_FAILURE() << code << " stored";
            } catch (const EJetError& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(column == 0 ? "'txt'" : "'notes'"), std::string::npos) << message;
                EXPECT_NE(message.find(std::string("holds ") + code), std::string::npos) << message;
            }
        }
    // The refused cells are Null; the row takes other values.
    ins->SetText(0, "kept");
    ins->Post();
    ins->Commit();
    EXPECT_THROW(db->CreateTable(bom + "一", {ParseJetType("id", "integer")}), EJetError);
    db->Close();
    const Table t = Export(f.file, "T");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], (std::vector<std::string>{"kept", "<null>"}));
}

TEST(JetDatabase, DecimalColumnsHoldEvery64BitIntegerExactly) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable("Dec", {ParseJetType("big", "decimal(19,0)"),
                                           ParseJetType("amount", "decimal(28,4)")});
        struct Case {
            int64_t big;
            std::function<void()> amount;
        };
        const std::vector<Case> cases = {
            {INT64_MAX, [&] { ins->SetText(1, "-123456789012345678901234.56789"); }},
            {INT64_MIN, [&] { ins->SetCurrency(1, -5); }},
            {0, [&] { ins->SetFloat(1, 2.5); }},
            {-1, [&] { ins->SetInteger(1, 99999999999999LL); }},
        };
        for (const Case& c : cases) {
            ins->SetInteger(0, c.big);
            c.amount();
            ins->Post();
        }
        EXPECT_THROW(ins->SetText(1, "12e3"), EJetError);
        EXPECT_THROW(ins->SetText(1, "1" + std::string(25, '0')), EJetError);  // 25 + 4 digits
        EXPECT_THROW(ins->SetText(1, std::string(36, '9')), EJetError);  // past 38 once scaled
        ins->Commit();
    }
    EXPECT_NE(Tool({"mdb-schema", f.file}).find("[big]\t\t\tNumeric (19, 0)"), std::string::npos);
    EXPECT_EQ(Export(f.file, "Dec"),
              (Table{{"big", "amount"},
                     {"9223372036854775807", "-123456789012345678901234.5679"},
                     {"-9223372036854775808", "-0.0005"},
                     {"0", "2.5000"},
                     {"-1", "99999999999999.0000"}}));
}

// Places past a decimal column's scale are rounded half away from zero,
// once, and the inserter says when any that was not zero went: a double by
// its shortest digits (0.00004999999999 printed to one place past the
// scale was 0.00005, and then 0.0001).
TEST(JetDatabase, DecimalsAreRoundedOnceAndSaidWhenTheyLosePlaces) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        auto ins = db->CreateTable("Dec", {ParseJetType("d", "decimal(10,4)")});
        struct Case {
            std::function<bool()> set;
            bool exact;
        };
        const std::vector<Case> cases = {
            {[&] { return ins->SetDecimal(0, "1.2345"); }, true},
            {[&] { return ins->SetDecimal(0, "1.23455"); }, false},
            {[&] { return ins->SetDecimal(0, "-1.23449"); }, false},
            {[&] { return ins->SetDecimal(0, "2.50000"); }, true},
            {[&] { return ins->SetDecimal(0, 0.00004999999999); }, false},
            {[&] { return ins->SetDecimal(0, 0.1); }, true},
            {[&] { return ins->SetDecimal(0, -0.00005); }, false},
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(cases[i].set(), cases[i].exact) << i;
            ins->Post();
        }
        ins->SetFloat(0, 0.00004999999999);  // the same rounding
        ins->Post();
        EXPECT_THROW(ins->SetDecimal(0, 1e300), EJetError);
        EXPECT_THROW(ins->SetDecimal(0, "999999.99995"), EJetError);  // 1000000.0000 is 11 digits
        ins->Commit();
    }
    EXPECT_EQ(Export(f.file, "Dec"), (Table{{"d"},
                                            {"1.2345"},
                                            {"1.2346"},
                                            {"-1.2345"},
                                            {"2.5000"},
                                            {"0.0000"},
                                            {"0.1000"},
                                            {"-0.0001"},
                                            {"0.0000"}}));
}

TEST(JetDatabase, NamesAndDefinitionsJetRefusesAreRejected) {
    Fixture f;
    auto db = TJetDatabase::Create(f.file);
    const std::vector<std::string> badTables = {"", std::string(65, 'x'), "a.b", "a[b", "a]b",
                                                " lead", "bang!", "back`tick", "tab\tname"};
    for (const std::string& name : badTables)
        EXPECT_THROW(db->CreateTable(name, {ParseJetType("x", "long")}), EJetError) << name;
    EXPECT_NO_THROW(db->CreateTable(std::string(64, 'y'), {ParseJetType("x", "long")}));
    EXPECT_THROW(db->CreateTable("T", {ParseJetType("a", "long"), ParseJetType("A", "long")}),
                 EJetError);
    EXPECT_THROW(db->CreateTable("T", {}), EJetError);
    std::vector<TJetColumnDef> tooMany;
    for (int i = 0; i < 256; ++i) tooMany.push_back(ParseJetType("c" + std::to_string(i), "long"));
    EXPECT_THROW(db->CreateTable("T", tooMany), EJetError);
    EXPECT_THROW(db->DropTable("missing"), EJetError);
    EXPECT_THROW(db->DropTable("MSysObjects"), EJetError);

    // A row that can never fit a page.
    std::vector<TJetColumnDef> wide;
    for (int i = 0; i < 20; ++i) wide.push_back(ParseJetType("t" + std::to_string(i), "varchar(255)"));
    auto ins = db->CreateTable("Wide", wide);
    for (int i = 0; i < 20; ++i) ins->SetText(i, Repeat("я", 255));
    EXPECT_THROW(ins->Post(), EJetError);
    // The refused row is gone; the next one starts empty.
    ins->SetText(0, "after");
    ins->Post();
    EXPECT_THROW(db->CreateTable("Other", {ParseJetType("x", "long")}), EJetError);  // one at a time
    EXPECT_THROW(db->DropTable("Wide"), EJetError);
    ins->Commit();
    db->Close();
    const Table t = Export(f.file, "Wide");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1][0], "after");
    EXPECT_EQ(t[1][1], "<null>");
}

TEST(JetDatabase, CreateAndOpenRefuseWhatTheyCannotUse) {
    Fixture f;
    testsupport::WriteFile(f.file, "not a database");
    EXPECT_THROW(TJetDatabase::Create(f.file), EJetError);
    EXPECT_EQ(testsupport::ReadFile(f.file), "not a database");
    EXPECT_THROW(TJetDatabase::Open(f.file), EJetError);
    EXPECT_THROW(TJetDatabase::Open(f.dir.file("missing.mdb")), EJetError);
    EXPECT_THROW(TJetDatabase::Create(f.dir.file("no/such/folder.mdb")), EJetError);
    // A second writer of the same file is turned away while the first has it.
    {
        auto first = TJetDatabase::Create(f.dir.file("busy.mdb"));
        EXPECT_THROW(TJetDatabase::Open(f.dir.file("busy.mdb")), EJetError);
    }
    EXPECT_NO_THROW(TJetDatabase::Open(f.dir.file("busy.mdb")));
    // Another format version (here Access 2007's) is not taken for ours.
    std::string bytes = testsupport::ReadFile(f.dir.file("busy.mdb"));
    bytes[0x14] = 0x02;
    testsupport::WriteFile(f.dir.file("busy.mdb"), bytes);
    EXPECT_THROW(TJetDatabase::Open(f.dir.file("busy.mdb")), EJetError);
    std::filesystem::remove(f.dir.file("busy.mdb"));
    // Nothing but the database is left behind.
    auto db = TJetDatabase::OpenOrCreate(f.dir.file("new.mdb"));
    db->Close();
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) (void)e, ++files;
    EXPECT_EQ(files, 2);
}

// A database Access made: its catalog carries indexes this layer does not
// keep, so it takes no table, and says so in the user's words; the file is
// left as it was. (Made here from one of ours, with one real index entry
// put into the catalog's definition.)
TEST(JetDatabase, ADatabaseAccessMadeTakesNoTableAndSaysWhy) {
    Fixture f;
    {
        auto db = TJetDatabase::Create(f.file);
        AddPeople(*db, "People", 3);
    }
    std::string bytes = testsupport::ReadFile(f.file);
    const size_t catalog = 2 * 4096;
    bytes.insert(catalog + 63, std::string(12, '\0'));
    bytes.erase(catalog + 4096, 12);
    bytes[catalog + 51] = 1;  // one real index
    testsupport::WriteFile(f.file, bytes);

    auto db = TJetDatabase::Open(f.file);
    EXPECT_EQ(db->UserTableNames(), std::vector<std::string>{"People"});
    try {
        AddPeople(*db, "More", 1);
        ADD_FAILURE() << "a table was added";
    } catch (const EJetError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database '" + f.file +
                      "' was made by Microsoft Access: its tables have indexes, which this program cannot keep up "
                      "to date, so it adds no table to it. Export into a new database file, or let the export "
                      "replace this one.");
    }
    db.reset();
    EXPECT_EQ(testsupport::ReadFile(f.file), bytes);
    EXPECT_EQ(Tables(f.file), std::vector<std::string>{"People"});
}

TEST(JetTypes, JetSqlTypeNamesParse) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const std::vector<Case> cases = {
        {"varchar(50)", "text(50)"},  {"CHAR ( 10 )", "text(10)"}, {"text", "text(255)"},
        {"memo", "memo"},             {"smallint", "smallint"},    {"integer", "long"},
        {"long", "long"},             {"logical", "bit"},          {"yesno", "bit"},
        {"double", "double"},         {"float", "double"},         {"real", "single"},
        {"currency", "currency"},     {"datetime", "datetime"},    {"binary(16)", "binary(16)"},
        {"image", "longbinary"},      {"autoincrement", "counter"}, {"byte", "byte"},
        {"guid", "guid"},              {"decimal(19,0)", "decimal(19,0)"},
        {"numeric", "decimal(18,0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JetTypeName(ParseJetType("c", c.text)), c.canonical) << c.text;
    for (const char* bad : {"varchar(0)", "varchar(256)", "binary(300)", "blob", "int(4)",
                            "varchar(1,2)", "varchar(x)", "decimal(29,0)",
                            "decimal(5,6)", ""})
        EXPECT_THROW(ParseJetType("c", bad), EJetError) << bad;
}

TEST(JetTypes, CreateTableStatementsParse) {
    const TJetCreateTable t = ParseCreateTable(
        "create table [Order Lines](\r\n[OrderTotal net] varchar(20), \r\n[amount_1] decimal(19, 0), "
        "\r\n[Ünïcode] memo, \r\nplain logical)");
    EXPECT_EQ(t.TableName, "Order Lines");
    ASSERT_EQ(t.Columns.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"OrderTotal net", "text(20)"}, {"amount_1", "decimal(19,0)"}, {"Ünïcode", "memo"},
        {"plain", "bit"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.Columns[i].Name, expected[i].first);
        EXPECT_EQ(JetTypeName(t.Columns[i]), expected[i].second);
    }
    for (const char* bad : {"drop table [x]", "create table [x]", "create table [x(a long)",
                            "create table [x](a long", "create table [x](a long) extra",
                            "create table [x](a blob)", "create table x()"})
        EXPECT_THROW(ParseCreateTable(bad), EJetError) << bad;
}
