// Record filters checked against an independent evaluation: python3-dbf
// writes the table, every filter is also written as a Python condition that
// python3 evaluates over python3-dbfread's rows, and the engine's filtered
// walks must give the same record numbers.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_shel.h"
#include "dbf/dbe_sql.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

using namespace dbf;
using testsupport::TempDir;

namespace {

// Writes 45 records whose RNO equals the record number, so a list of RNO values can be compared
// directly with engine record numbers. The value lists have different lengths (15 names, 8 cities,
// 10 quantities, 4 notes), so the columns repeat out of step. The quantity also grows by 3 per ten
// records: record 11 has i = 10 and gets 12.5 + 3 = 15.5. Records 4, 17, 30 and 44 are marked
// deleted, and the tests below repeat those four numbers.
const char* kWriteFixture = R"PY(
import datetime, sys
import dbf
path = sys.argv[1]
names = ['SMITH', 'SMITHSON', 'Smith', 'JONES', 'JANSEN', 'jones', '', 'ADAMS', 'Berg', 'MILTON',
         'ANDERSON', 'ZED', '  LEAD', 'SIMON', 'KIM']
cities = ['Berlin', 'BERLIN', 'Paris', 'paris', 'Rome', '', 'Bern', 'Oslo']
notes = ['', 'a short note', 'Another, longer memo text', 'xyz']
t = dbf.Table(path, 'RNO N(4,0); NAME C(12); CITY C(10); QTY N(8,2); BORN D; OK L; NOTE M', dbf_type='db3')
t.open(mode=dbf.READ_WRITE)
for i in range(45):
    qty = [12.5, -3, 0, 47.25, 5, 50, 20.75, -12.5, 100, 7][i % 10] + (i // 10) * 3
    born = None if i % 6 == 2 else datetime.date(1960 + (i * 7) % 50, 1 + i % 12, 1 + (i * 5) % 28)
    t.append((i + 1, names[i % len(names)], cities[(i * 3) % len(cities)], qty, born, i % 3 != 1,
              notes[i % len(notes)]))
for i in (4, 17, 30, 44):
    dbf.delete(t[i - 1])
t.close()
)PY";

// Reads one Python condition per line from standard input and prints one line of matching record
// numbers for each, in ascending order. A condition without hits still prints an empty line, which
// keeps output line i in step with condition i. Blank input lines are skipped and print nothing.
// dbfread lists live and deleted rows separately, so both are merged here under their RNO, with
// the deleted flag kept beside the row.
const char* kEvaluate = R"PY(
import sys
from dbfread import DBF
table = DBF(sys.argv[1], lowernames=False)
rows = {}
for rec, deleted in [(r, False) for r in table] + [(r, True) for r in table.deleted]:
    rows[int(rec['RNO'])] = (rec, deleted)
def dtos(d):
    return d.strftime('%Y%m%d') if d else '        '
import datetime
date = datetime.date
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    cond = line
    hits = []
    for recno in sorted(rows):
        r, deleted = rows[recno]
        env = dict(n=r['NAME'] or '', city=r['CITY'] or '', q=float(r['QTY'] or 0), b=r['BORN'], ok=bool(r['OK']),
                   note=r['NOTE'] or '', recno=recno, deleted=deleted, dtos=dtos, date=date)
        if eval(cond, env):
            hits.append(recno)
    print(' '.join(str(h) for h in hits))
)PY";

// dBase filter, options ("" or "ci" case-insensitive, "np" no partial
// compare) and the same condition in Python.
struct Filter {
    const char* expr;
    const char* options;
    // Must be a single non-blank line, because the conditions are joined with newlines and a blank
    // one would shift the results after it. It can use the names set up in kEvaluate: n, city, q,
    // b, ok, note, recno, deleted, dtos and date.
    const char* python;
};

// The Python column spells out the comparison rules the engine has to follow. Text ordering
// ignores case, so NAME < 'M' is written n.lower() < 'm', while = and # respect case unless "ci"
// is given. A * or ? in the literal is a wildcard, but with "np" the * is an ordinary character,
// so NAME = 'SM*' selects nothing and its Python side is False.
const Filter kFilters[] = {
    {"QTY > 10", "", "q > 10"},
    {"NAME = 'SMITH'", "", "n == 'SMITH'"},
    {"NAME = 'SM*'", "", "n.startswith('SM')"},
    {"NAME = '*ON*'", "", "'ON' in n and len(n) >= 4"},
    {"NAME = 'J?N*'", "", "len(n) >= 4 and n[0] == 'J' and n[2] == 'N'"},
    {"'ER' $ CITY", "", "'ER' in city"},
    {"UPPER(CITY) = 'BERLIN'", "", "city.upper() == 'BERLIN'"},
    {"SUBSTR(NAME, 2, 3) = 'MIT'", "", "n.ljust(12)[1:4].rstrip() == 'MIT'"},
    {"DTOS(BORN) > '2000'", "", "dtos(b).rstrip() > '2000'"},
    {"AT('A', NAME) = 2", "", "n.find('A') == 1"},
    {"IIF(OK, QTY, 0 - QTY) > 0", "", "(q if ok else -q) > 0"},
    {"EMPTY(BORN)", "", "b is None"},
    {"EMPTY(NAME)", "", "n.strip() == ''"},
    {"INLIST(CITY, 'Berlin', 'Paris')", "", "city in ('Berlin', 'Paris')"},
    {"BETWEEN(QTY, 5, 50)", "", "5 <= q <= 50"},
    {"QTY > 5 .AND. .NOT. OK .OR. CITY = 'Rome'", "", "(q > 5 and not ok) or city == 'Rome'"},
    {".NOT. OK .AND. QTY < 0", "", "(not ok) and q < 0"},
    {".NOT. (OK .OR. QTY > 20)", "", "not (ok or q > 20)"},
    {"!OK .OR. QTY = 0", "", "not ok or q == 0"},
    {"RECNO() > 20", "", "recno > 20"},
    {"DELETED()", "", "deleted"},
    {"MOD(RECNO(), 3) = 0 .AND. .NOT. DELETED()", "", "recno % 3 == 0 and not deleted"},
    {"BORN > {01/01/1990}", "", "b is not None and b > date(1990, 1, 1)"},
    {"BORN - {01/01/2000} < 3650 .AND. .NOT. EMPTY(BORN)", "",
     "b is not None and (b - date(2000, 1, 1)).days < 3650"},
    {"DTOS(BORN) = '19*'", "", "dtos(b).startswith('19')"},
    {"LEN(TRIM(NAME)) > 5", "", "len(n) > 5"},
    {"LOWER(NAME) = 'smith'", "", "n.lower() == 'smith'"},
    {"NAME < 'M'", "", "n.lower() < 'm'"},
    {"CITY # 'Berlin'", "", "city != 'Berlin'"},
    {"CITY = 'BERLIN'", "ci", "city.upper() == 'BERLIN'"},
    {"NAME > 'SM*'", "np", "n.lower() > 'sm*'"},
    {"NAME = 'sm*'", "ci", "n.upper().startswith('SM')"},
    {"NAME = 'SM*'", "np", "False"},
    {"STR(QTY, 8, 2) = '   12.50'", "", "'%8.2f' % q == '   12.50'"},
    {"PADL(TRIM(NAME), 12, '.') = '.......SMITH'", "", "n.rjust(12, '.') == '.......SMITH'"},
    {"'a' $ LOWER(NOTE)", "", "'a' in note.lower()"},
    {"LEN(NOTE) > 10", "", "len(note) > 10"},
    {"OK = .T.", "", "ok"},
    {"OK .AND. QTY >= 12.5", "", "ok and q >= 12.5"},
    {"UPPER(LEFT(CITY, 1)) = 'P'", "", "city[:1].upper() == 'P'"},
    {"QTY * 2 + 1 > 30 .OR. QTY / 4 < -1", "", "q * 2 + 1 > 30 or q / 4 < -1"},
    {"RIGHT(TRIM(NAME), 2) = 'ON'", "", "n[-2:] == 'ON'"},
    {"DOW(BORN) = 1", "", "b is not None and b.isoweekday() == 7"},
    {"2 ^ 2 = 4 .AND. RECNO() < 5", "", "recno < 5"},
    {"QTY # 0 .AND. 100 / QTY > 5", "", "q != 0 and 100 / q > 5"},
};

// Turns one output line of kEvaluate into record numbers. An empty line gives an empty vector,
// which is how a filter without hits is stored.
std::vector<int64_t> Numbers(const std::string& line) {
    std::vector<int64_t> out;
    std::istringstream in(line);
    int64_t n;
    while (in >> n) out.push_back(n);
    return out;
}

// Holds one table and one set of expected results for the whole suite. The results are worked out
// once, so a test built on this fixture must leave the table as it is, or the later tests compare
// against stale lists.
class FilterOracle : public ::testing::Test {
protected:
    // The table has to be written before the conditions are evaluated against it. One Python run
    // takes the conditions for the whole kFilters array at once, rather than starting an
    // interpreter per filter.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        path_ = dir_->file("people.dbf");
        testsupport::RunPython(kWriteFixture, {path_});
        std::string conditions;
        for (const Filter& f : kFilters) conditions += std::string(f.python) + "\n";
        auto result = testsupport::RunPython(kEvaluate, {path_}, conditions);
        // Output such as "4 17", an empty line and "5" gives three entries, the second one empty.
        // The tests check the entry count against kFilters before they index into the list.
        std::istringstream lines(result.out);
        std::string line;
        while (std::getline(lines, line)) expected_.push_back(Numbers(line));
    }
    // Runs once after the last test of the suite and frees the directory object made in
    // SetUpTestSuite.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A plain pointer owned by the suite: the object exists from SetUpTestSuite to
    // TearDownTestSuite and not from static initialisation.
    static TempDir* dir_;
    static std::string path_;
    // Entry i belongs to kFilters[i]. The numbers are ascending and include deleted records, so
    // tests that hide those must take them out first.
    static std::vector<std::vector<int64_t>> expected_;
};

TempDir* FilterOracle::dir_ = nullptr;
std::string FilterOracle::path_;
std::vector<std::vector<int64_t>> FilterOracle::expected_;

// Maps the option text to SetFilter's flags: "ci" turns on its second argument and "np" turns off
// its fourth. The filter is made active before the text is set, because a text set on an inactive
// handler is stored without taking effect.
void ApplyOptions(DVO_dBHandler& h, const Filter& f) {
    std::string o = f.options;
    h.SetFilterActive(true);
    h.SetFilter(f.expr, o == "ci", false, o != "np");
}

}  // namespace

// Deleted records stay visible in the bare handler, which is why the expected lists are used here
// unreduced. One handler serves the whole loop, so each SetFilter also has to replace what the
// previous round left behind.
TEST_F(FilterOracle, HandlerWalksGiveThePythonRecords) {
    ASSERT_EQ(expected_.size(), std::size(kFilters));
    DVO_dBHandler h(path_, "", false, true);
    ASSERT_EQ(h.RecordCount(), 45);
    size_t nonEmpty = 0;
    for (size_t i = 0; i < std::size(kFilters); ++i) {
        const Filter& f = kFilters[i];
        const std::vector<int64_t>& want = expected_[i];
        // Counts the filters that select some records but not the whole table, for the check at
        // the end.
        if (!want.empty() && want.size() < 45) ++nonEmpty;
        ApplyOptions(h, f);
        ASSERT_TRUE(h.FilterInEffect()) << f.expr;

        std::vector<int64_t> forward;
        for (h.GoTo(kGoFirst); !h.Eof(); h.GoTo(kGoNext)) forward.push_back(h.RecNo());
        EXPECT_EQ(forward, want) << f.expr;

        // Collected from the last record to the first and then reversed, so that the same expected
        // list serves both directions.
        std::vector<int64_t> backward;
        for (h.GoTo(kGoLast); !h.Bof(); h.GoTo(kGoPrevious)) backward.push_back(h.RecNo());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, want) << f.expr;

        std::vector<int64_t> everyOther;
        std::vector<int64_t> wantEveryOther;
        // Skip(2) counts visible records, not record numbers. If a filter passes 2, 5, 9 and 11,
        // the walk has to stop on 2 and 9.
        for (size_t k = 0; k < want.size(); k += 2) wantEveryOther.push_back(want[k]);
        for (h.GoTo(kGoFirst); !h.Eof(); h.Skip(2)) everyOther.push_back(h.RecNo());
        EXPECT_EQ(everyOther, wantEveryOther) << f.expr;

        EXPECT_EQ(h.CountRecords(true), static_cast<int64_t>(want.size())) << f.expr;
        std::set<int64_t> in(want.begin(), want.end());
        for (int64_t n = 1; n <= 45; ++n) {
            // Going to a record by number must land on it even when the filter hides it.
            // RecordVisible then has to report the membership, for hits and misses alike.
            h.GoTo(n);
            EXPECT_EQ(h.RecordVisible(), in.count(n) == 1) << f.expr << " record " << n;
        }
    }
    // The table is meant to tell filters apart: most select some records, not all.
    EXPECT_GT(nonEmpty, std::size(kFilters) * 3 / 4);
}

// The record table leaves out deleted records on top of the filter, so they are removed from the
// Python lists. The filter DELETED() therefore ends up with an empty list here, although the bare
// handler finds four records.
TEST_F(FilterOracle, RecordTableHidesDeletedRecordsToo) {
    ASSERT_EQ(expected_.size(), std::size(kFilters));
    TdvDBFTable table(path_, "", false, true);
    // Has to match the records that kWriteFixture deletes.
    const std::set<int64_t> deleted = {4, 17, 30, 44};
    for (size_t i = 0; i < std::size(kFilters); ++i) {
        const Filter& f = kFilters[i];
        std::vector<int64_t> want;
        for (int64_t n : expected_[i]) {
            if (!deleted.count(n)) want.push_back(n);
        }
        std::string o = f.options;
        // Filtering is switched off while text and options are replaced, so both are in place when
        // it is switched on again below.
        table.SetFiltered(false);
        table.SetFilter(f.expr);
        // The options are a bit set here: 1 ignores case and 2 turns off partial comparison.
        table.SetFilterOptions((o == "ci" ? 1 : 0) | (o == "np" ? 2 : 0));
        table.SetFiltered(true);
        DBFObject& h = table.Handler();
        std::vector<int64_t> forward;
        // Starts without a move to the first record on purpose: switching the filter on must
        // already have placed the handler on the first visible one.
        for (; !h.Eof(); h.GoTo(kGoNext)) forward.push_back(h.RecNo());
        EXPECT_EQ(forward, want) << f.expr;
        std::vector<int64_t> backward;
        // Steps back with Skip(-1), where the handler test above uses kGoPrevious, so both ways of
        // moving backwards are covered.
        for (h.GoTo(kGoLast); !h.Bof(); h.Skip(-1)) backward.push_back(h.RecNo());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, want) << f.expr;
        EXPECT_EQ(h.CountRecords(true), static_cast<int64_t>(want.size())) << f.expr;
    }
}

// Compiles an expression, takes the text the handler renders from it and compiles that again. The
// second rendering must equal the first, and both compiled forms must give the same value on each
// of the 45 records.
TEST_F(FilterOracle, RenderedTextCompilesToTheSameValues) {
    DVO_dBHandler h(path_, "", false, true);
    for (const Filter& f : kFilters) {
        if (std::string(f.expr).find('$') != std::string::npos) continue;  // shown as "in string"
        std::string o = f.options;
        TdvExpHandler first(h.ExpLink(), "", "");
        first.CaseInsensitive = o == "ci";
        first.PartialCompare = o != "np";
        first.Compile(f.expr);
        TdvExpHandler again(h.ExpLink(), "", "");
        // The comparison options are set as properties next to the text, so the second handler
        // needs the same ones before the results can be compared.
        again.CaseInsensitive = first.CaseInsensitive;
        again.PartialCompare = first.PartialCompare;
        again.Compile(first.Text());
        EXPECT_EQ(again.Text(), first.Text());
        TdvExpValue a, b;
        for (int64_t n = 1; n <= 45; ++n) {
            // Both expression handlers are linked to h, so moving h changes the record that both
            // of them evaluate.
            h.GoTo(n);
            first.Evaluate(a);
            again.Evaluate(b);
            ASSERT_EQ(a.Type, kExpBoolean) << f.expr;
            EXPECT_EQ(a.Logical, b.Logical) << f.expr << " => " << first.Text() << " record " << n;
        }
    }
}

// ------------------------------------------------------------ behaviour

namespace {

// Builds a fresh five-row table for each test, since several of them write to it. Records 1 to 5
// hold a to e with QTY 1, 0, 3, 0 and 5. The zeros in records 2 and 4 serve both as non-matches
// and as divisors that make an expression fail.
class FilterTable : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("t.dbf");
        dbftest::CreateTable(path_, TdvDBFTypes::DBaseIII, {"NAME;C;10;0", "QTY;N;6;0"});
        TdvDBFTable t(path_, "", true, false);
        const std::pair<const char*, int> rows[] = {{"a", 1}, {"b", 0}, {"c", 3}, {"d", 0}, {"e", 5}};
        for (auto [name, qty] : rows) {
            t.Append();
            // Field numbers start at 1: NAME is 1 and QTY is 2. The values go into the record
            // opened by Append and are stored by Post.
            t.PutString(1, name);
            t.PutInteger(2, qty);
            t.Post();
        }
        t.Close();
    }
    TempDir dir_;
    std::string path_;
};

// Returns the message of an engine Exception. When nothing is thrown it returns a marker text, so
// a missing error shows up as a failed comparison. Exceptions of other types pass through and fail
// the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

// Lists the records the handler shows from first to last. It moves the handler and leaves it at
// the end, so callers that care about the position must set it again.
std::vector<int64_t> Walk(DVO_dBHandler& h) {
    std::vector<int64_t> out;
    for (h.GoTo(kGoFirst); !h.Eof(); h.GoTo(kGoNext)) out.push_back(h.RecNo());
    return out;
}

}  // namespace

TEST_F(FilterTable, BadFiltersLeaveNoFilterAndReachTheCaller) {
    DVO_dBHandler h(path_, "", true, false);
    h.SetFilterActive(true);
    // This expression compiles but yields a number, so the refusal rests on the result type and
    // not on the syntax.
    EXPECT_EQ(ErrorOf([&] { h.SetFilter("QTY + 1", false, false, true); }),
              "Filter expression must return boolean result");
    EXPECT_FALSE(h.FilterInEffect());
    EXPECT_EQ(ErrorOf([&] { h.SetFilter("(QTY > 1", false, false, true); }), "Missing closing parentheses");
    EXPECT_FALSE(h.FilterInEffect());
    // Record 2 holds 0: the division fails while the set is built.
    h.GoTo(3);
    EXPECT_EQ(ErrorOf([&] { h.SetFilter("10 / QTY > 1", false, false, true); }),
              "Division by zero in / operation");
    EXPECT_FALSE(h.FilterInEffect());
    // Building the set visits the records, so a failed build has to put the handler back on record
    // 3, where it stood before the call.
    EXPECT_EQ(h.RecNo(), 3);
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // The same text afterwards is compiled again, not taken as unchanged.
    EXPECT_EQ(ErrorOf([&] { h.SetFilter("10 / QTY > 1", false, false, true); }),
              "Division by zero in / operation");
    // The failures drop the filter itself, not the active flag that was set at the start.
    EXPECT_TRUE(h.FilterActive());
}

TEST_F(FilterTable, ActiveFlagSetAndWrittenRecords) {
    DVO_dBHandler h(path_, "", true, false);
    // Set while the handler is inactive, so the text is kept but hides nothing until
    // SetFilterActive below.
    h.SetFilter("QTY > 0", false, false, true);
    EXPECT_FALSE(h.FilterInEffect());
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    h.SetFilterActive(true);
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 3, 5}));
    // With false the count ignores the filter; with true it counts the records that pass.
    EXPECT_EQ(h.CountRecords(false), 5);
    // A rewritten record joins or leaves the set.
    h.GoTo(2);
    // NumPut changes the record buffer, and PutRecord stores it and tests the record against the
    // filter again. Record 2 goes from 0 to 7 and joins, record 5 goes from 5 to 0 and leaves,
    // which turns 1, 3, 5 into 1, 2, 3.
    h.NumPut(2, 7);
    h.PutRecord(2);
    h.GoTo(5);
    h.NumPut(2, 0);
    h.PutRecord(5);
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 2, 3}));
    // An appended one too.
    h.BlankRecord();
    h.StrPut(1, "f");
    h.NumPut(2, 9);
    h.Append();
    // Writes out appended records that are still held back before the walk looks for the new one.
    h.FlushAppends();
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 2, 3, 6}));
    // A written record the filter fails on is kept out of the set; the
    // write itself stands.
    h.SetFilter("10 / (QTY - 5) > 0", false, false, true);
    // QTY is now 1, 7, 3, 0, 0, 9. The divisors are -4, 2, -2, -5, -5 and 4, so records 2 and 6
    // give a positive result and no record divides by zero while the set is built.
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{2, 6}));
    h.GoTo(2);
    // Makes the divisor zero for record 2, so testing the written record fails inside PutRecord.
    h.NumPut(2, 5);
    EXPECT_NO_THROW(h.PutRecord(2));
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{6}));
    h.GoTo(2);
    // Record 2 is outside the set by now but can still be read by number, which shows that its new
    // value was stored.
    EXPECT_EQ(h.NumGet(2), 5);
    // Nothing passes: both ends at once.
    h.SetFilter("QTY > 100", false, false, true);
    h.GoTo(kGoFirst);
    EXPECT_TRUE(h.Eof());
    EXPECT_TRUE(h.Bof());
    EXPECT_EQ(h.CountRecords(true), 0);
    // Empty text removes the filter.
    h.SetFilter("  ", false, false, true);
    EXPECT_FALSE(h.FilterInEffect());
    // Five original records plus the one appended above.
    EXPECT_EQ(h.CountRecords(true), 6);
}

TEST_F(FilterTable, RefreshSeesChangesMadeElsewhere) {
    DVO_dBHandler h(path_, "", false, true);
    h.SetFilterActive(true);
    h.SetFilter("QTY = 0", false, false, true);
    // The reader's set is built here, before the second handler changes anything.
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{2, 4}));
    {
        // A separate handler on the same file, closed at the end of the block. The first handler
        // gets no notice of this write, so its set stays as it was until RefreshFilter.
        DVO_dBHandler other(path_, "", true, true);
        other.GoTo(1);
        other.NumPut(2, 0);
        other.PutRecord(1);
    }
    h.SetFilter("QTY = 0", false, false, true);  // unchanged: the old set is rebuilt only on request
    h.RefreshFilter();
    EXPECT_EQ(Walk(h), (std::vector<int64_t>{1, 2, 4}));
    // A small build can take less than a millisecond, so zero is an acceptable reading.
    EXPECT_GE(h.FilterBuildMs(), 0);
}

// ------------------------------------------------------------ data set

namespace {

// RNO of each row from the first, which is the record number in the
// python-written table.
std::vector<int64_t> RowNumbers(TDravelDataSet& ds) {
    std::vector<int64_t> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("RNO").AsInteger());
    return out;
}

}  // namespace

TEST_F(FilterOracle, DataSetRowsGiveThePythonRecords) {
    ASSERT_EQ(expected_.size(), std::size(kFilters));
    const std::set<int64_t> deleted = {4, 17, 30, 44};
    // Deleted records hidden, then shown; the data set stays open and
    // filtered while the text and options change.
    for (bool showDeleted : {false, true}) {
        TDravelDataSet ds;
        ds.ShowDeleted = showDeleted;
        ds.TableName = path_;
        // Passes the whole table, so the data set opens with filtering on and yet shows 45 rows,
        // or 41 when the four deleted ones are hidden.
        ds.SetFilter("RNO > 0");
        ds.SetFiltered(true);
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), showDeleted ? 45 : 41);
        for (size_t i = 0; i < std::size(kFilters); ++i) {
            const Filter& f = kFilters[i];
            const std::string o = f.options;
            std::vector<int64_t> want;
            for (int64_t n : expected_[i]) {
                if (showDeleted || !deleted.count(n)) want.push_back(n);
            }
            // While the data set is filtered, a change of options applies at once. For a moment
            // the previous text therefore runs under the new options, before the next line
            // replaces it.
            ds.SetFilterOptions((o == "ci" ? TFilterOptions{foCaseInsensitive} : 0u) | (o == "np" ? TFilterOptions{foNoPartialCompare} : 0u));
            ds.SetFilter(f.expr);
            EXPECT_EQ(ds.RecordCount(), static_cast<int64_t>(want.size())) << f.expr;
            // The data set is on its first row at once.
            EXPECT_EQ(ds.IsEmpty() ? 0 : ds.FieldByName("RNO").AsInteger(), want.empty() ? 0 : want[0]) << f.expr;
            EXPECT_EQ(RowNumbers(ds), want) << f.expr;
        }
    }
}

namespace {

// Walks the data set from its first row and leaves it at the end, so a test that checks the
// position afterwards is checking a move made by the engine.
std::vector<std::string> Names(TDravelDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("NAME").AsString());
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(FilterTable, DataSetFilteredOnAndOff) {
    TDravelDataSet ds;
    ds.TableName = path_;
    ds.SetFilter("QTY > 0");
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(Names(ds), (Strings{"a", "c", "e"}));
    ds.Next();
    // Names left the data set past its last row. Switching the filter off has to bring it back to
    // the first row, which the next check reads without moving.
    ds.SetFiltered(false);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a");
    EXPECT_EQ(Names(ds), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(ds.RecordCount(), 5);
    // The same text again takes effect again.
    ds.SetFiltered(true);
    EXPECT_EQ(Names(ds), (Strings{"a", "c", "e"}));
    // A new text while filtered applies at once and starts from its first row.
    ds.Next();
    ds.SetFilter("QTY = 0");
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 2);  // b's record number in the table
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "b");
    EXPECT_EQ(Names(ds), (Strings{"b", "d"}));
    EXPECT_EQ(ds.RecordCount(), 2);
    // Stored only while not filtered.
    ds.SetFiltered(false);
    ds.SetFilter("NAME = 'E'");
    EXPECT_EQ(Names(ds), (Strings{"a", "b", "c", "d", "e"}));
    ds.SetFiltered(true);
    // The literal is a capital E and the table holds a small e, so a case-sensitive comparison
    // finds nothing. Changing the option below must bring the row in without the text being set
    // again.
    EXPECT_TRUE(ds.IsEmpty());
    ds.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Names(ds), (Strings{"e"}));
    // The filter is set up again when the data set opens.
    ds.Close();
    ds.Open();
    EXPECT_EQ(Names(ds), (Strings{"e"}));
    // An empty text removes the expression although filtering stays switched on.
    ds.SetFilter("");
    EXPECT_EQ(Names(ds), (Strings{"a", "b", "c", "d", "e"}));
}

TEST_F(FilterTable, DataSetOnFilterRecord) {
    TDravelDataSet ds;
    ds.TableName = path_;
    Strings asked;
    // The event receives the data set itself, already placed on the record in question. accept
    // arrives as true, so a handler that leaves it alone lets the record through. FilterState is
    // true during the call and false again afterwards.
    ds.OnFilterRecord = [&](TDravelDataSet& d, bool& accept) {
        EXPECT_EQ(&d, &ds);
        EXPECT_TRUE(accept);
        EXPECT_TRUE(d.FilterState());
        asked.push_back(d.FieldByName("NAME").AsString());
        accept = d.FieldByName("NAME").AsString() != "c";
    };
    ds.Open();
    // Not asked while not filtered.
    EXPECT_EQ(Names(ds), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(asked.empty());
    // Without a text the event alone decides.
    ds.SetFiltered(true);
    EXPECT_EQ(Names(ds), (Strings{"a", "b", "d", "e"}));
    // With one, only the records the expression lets through are offered.
    asked.clear();
    ds.SetFilter("QTY > 0");
    EXPECT_EQ(Names(ds), (Strings{"a", "e"}));
    // Records b and d hold 0 and are sorted out by the expression before the event is asked. The
    // list covers both SetFilter and the walk in Names, so a record is offered once when the rows
    // are determined and not again while walking.
    EXPECT_EQ(asked, (Strings{"a", "c", "e"}));
    // Refusing everything leaves an empty data set.
    ds.OnFilterRecord = [](TDravelDataSet&, bool& accept) { accept = false; };
    ds.First();
    // The expression passes the five records, so the empty result comes from the event alone.
    ds.SetFilter("QTY >= 0");
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.FilterState());
}

TEST_F(FilterTable, DataSetBadFilters) {
    TDravelDataSet ds;
    ds.TableName = path_;
    // At open: the data set stays closed.
    ds.SetFilter("(QTY > 1");
    ds.SetFiltered(true);
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Missing closing parentheses");
    EXPECT_FALSE(ds.Active());
    // The text can be put right while the data set is closed. Filtering is still switched on, so
    // Open applies the new text.
    ds.SetFilter("QTY > 1");
    ds.Open();
    EXPECT_EQ(Names(ds), (Strings{"c", "e"}));
    // While open: the error reaches the caller, the text stays stored and
    // the rows are those without an expression filter, from the first.
    const std::pair<const char*, const char*> bad[] = {
        {"QTY + 1", "Filter expression must return boolean result"},
        {"NAME = 'a", "Missing closing \"'\" on literal"},
        {"NOSUCH > 1", "There is no function for NOSUCH"},
        {"10 / QTY > 1", "Division by zero in / operation"},
    };
    for (auto [text, error] : bad) {
        // Gives each case a working filter to start from, and Next moves off the first row.
        // Finding "a" after the error then shows that the data set really went back to the start.
        ds.SetFilter("QTY > 1");
        ds.Next();
        EXPECT_EQ(ErrorOf([&] { ds.SetFilter(text); }), error) << text;
        EXPECT_EQ(ds.Filter(), text);
        EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a") << text;
        EXPECT_EQ(Names(ds), (Strings{"a", "b", "c", "d", "e"})) << text;
    }
}

// A literal outside ASCII meets the table's bytes in the table's code page.
TEST(FilterCodePage, NonAsciiLiteralsMatchInTheTablesCodePage) {
    TempDir dir;
    const std::string path = dir.file("cp.dbf");
    testsupport::RunPython(R"PY(
import sys
import dbf
t = dbf.Table(sys.argv[1], 'NAME C(10)', dbf_type='db3', codepage='cp1252')
t.open(mode=dbf.READ_WRITE)
for name in ['M\u00fcller', 'Muller', '\u00c5se', 'Ase']:
    t.append((name,))
t.close()
)PY", {path});
    TDravelDataSet ds;
    ds.TableName = path;
    // Muller and Ase are in the table to show that the accented letters are not reduced to their
    // plain forms.
    ds.SetFilter("NAME = 'M\u00fcller' .OR. NAME = '\u00c5se'");
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(Names(ds), (Strings{"M\u00fcller", "\u00c5se"}));
    ds.SetFilterOptions(foCaseInsensitive);
    // Differs from the stored name in the case of the M alone.
    ds.SetFilter("NAME = 'm\u00fcller'");
    EXPECT_EQ(Names(ds), (Strings{"M\u00fcller"}));
}

// Switching a record table's filter off and on again with the same text
// filters again.
TEST_F(FilterTable, RecordTableFilteredOffAndOnAgain) {
    TdvDBFTable table(path_, "", false, true);
    table.SetFilter("QTY > 0");
    table.SetFiltered(true);
    EXPECT_EQ(Walk(table.Handler()), (std::vector<int64_t>{1, 3, 5}));
    table.SetFiltered(false);
    EXPECT_EQ(Walk(table.Handler()), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    table.SetFiltered(true);
    EXPECT_EQ(Walk(table.Handler()), (std::vector<int64_t>{1, 3, 5}));
    // The count has to follow the filter that was switched on again, as the walk does.
    EXPECT_EQ(table.Handler().CountRecords(true), 3);
}
