// Editing DBF tables through the data set: edit, insert, delete and cancel
// with record locks, moving by record number and bookmarks, blob streams,
// the status event and the alias list. Edited tables are read back by
// python3-dbfread and Perl's XBase.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_codepage.h"
#include "dbf/dbe_dbsy.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

using namespace dbf;
using testsupport::TempDir;

namespace {

// Other tests count on this layout: the damage tests add up these widths by hand to find a field
// inside the raw file, so a changed width or order must be carried over to their offsets.
const std::vector<std::string> kFields = {"NAME;C;10;0", "QTY;N;6;0", "PRICE;N;10;2", "BORN;D;8;0",
                                          "OK;L;1;0",    "NOTE;M;10;0"};

// Creates an empty table and hands the path back, so a call can stand where a file name is wanted.
// The code page 1252 driver matters: both reader scripts decode text as cp1252, and the value
// tests expect a character outside it to turn into "?".
std::string MakeTable(const std::string& path, TdvDBFTypes type, const std::vector<std::string>& fields = kFields) {
    TCreateDravelDataSet creator;
    creator.TableName = path;
    creator.DBFType = type;
    creator.AutoOverwrite = true;
    creator.LanguageDriver = LanguageDriverOfCodePage(1252);
    creator.CreateFields = fields;
    creator.CreateTable();
    return path;
}

using dbftest::ErrorOf;
using dbftest::I;
using dbftest::S;
// Parses through decimal digits instead of a double, so a tie such as 2.345 reaches the field
// exactly and the rounding tests see a true half.
TDbValue Dec(const char* text) {
    TBcd bcd;
    EXPECT_TRUE(TryStrToBcd(text, bcd)) << text;
    return TDbValue::FromBcd(bcd);
}

// Appends one record: values by field name.
void AddRow(TDravelDataSet& ds, const std::vector<std::pair<const char*, TDbValue>>& values) {
    // Fields not named in the list stay blank and read back as null. After Post the cursor stands
    // on the new record, which is why RecNo gives 3 after three calls.
    ds.Append();
    for (const auto& [name, value] : values) ds.SetFieldValue(name, value);
    ds.Post();
}

// A table of n records NAME "r1".."rn", QTY 1..n, the records in `deleted`
// marked deleted.
std::string NumberedTable(const TempDir& dir, int n, const std::set<int>& deleted = {}) {
    // Rows are appended in order, so record number i holds NAME "r" + i and QTY i. The moving
    // tests use this to tell from the name alone which record they are on.
    const std::string path = MakeTable(dir.file("numbered.dbf"), TdvDBFTypes::DBaseIII);
    TDravelDataSet ds;
    ds.TableName = path;
    // With deleted records shown, Delete marks a record and leaves the cursor on it, so the loop
    // below works by plain record numbers.
    ds.ShowDeleted = true;
    ds.Open();
    for (int i = 1; i <= n; ++i) AddRow(ds, {{"NAME", S("r" + std::to_string(i))}, {"QTY", I(i)}});
    for (int i : deleted) {
        ds.SetRecNo(i);
        ds.Delete();
    }
    return path;
}

std::string Name(const TDravelDataSet& ds) { return ds.FieldByName("NAME").AsString(); }

// ---------------------------------------------------------------- readers

// Expected records in file order: [deleted, NAME, QTY, PRICE, BORN, OK, NOTE]
// with values normalised as both scripts do (null for blank).
const char* kDbfreadEdited = R"PY(
import json, sys
from dbfread import DBF
path, expected_path, kind = sys.argv[1], sys.argv[2], sys.argv[3]
exp = json.load(open(expected_path, encoding='utf-8'))
table = DBF(path, encoding='cp1252', char_decode_errors='strict', load=True)
types = [f.type for f in table.fields]
def norm(t, v):
    if v is None: return None
    if t == 'C':
        v = v.rstrip(' ')
        return v or None
    if t in 'NF': return '%.10g' % v
    if t == 'D': return v.strftime('%Y%m%d')
    if t == 'L': return 'T' if v else 'F'
    return v or None
problems = []
for deleted, records in ((False, table.records), (True, table.deleted)):
    want = [r[1:] for r in exp if r[0] == deleted]
    if len(records) != len(want):
        problems.append('%s records: %d != %d' % ('deleted' if deleted else 'live', len(records), len(want)))
    for i, (rec, w) in enumerate(zip(records, want)):
        got = [norm(t, v) for t, v in zip(types, rec.values())]
        for j, (g, x) in enumerate(zip(got, w)):
            # dbfread takes a dBase IV memo's stored length, which counts the
            # block header, as the text length: XBase checks those memos.
            if types[j] == 'M' and kind == 'dbase4': continue
            if g != x: problems.append('%s record %d field %d: %r != %r' % ('deleted' if deleted else 'live', i, j, g if not isinstance(g, str) else g[:60], x if not isinstance(x, str) else x[:60]))
print('\n'.join(problems) if problems else 'ok')
)PY";

// Walks all records in file order, deleted ones included, where the Python script compares live
// and deleted records as two lists. last_record is the highest index counted from 0, hence the +
// 1. Values become character strings on both sides before comparing: text is decoded from cp1252,
// numbers go through %.10g and blanks become undef to match JSON null. This is also the script
// that checks dBase IV memos, which the Python one skips.
const char* kXBaseEdited = R"PL(
use strict;
use warnings;
use XBase;
use JSON::PP;
use Encode;
my ($path, $expected) = @ARGV;
open(my $fh, '<:raw', $expected) or die "cannot read $expected";
my $exp = JSON::PP->new->utf8->decode(do { local $/; <$fh> });
my $t = XBase->new(name => $path) or die XBase->errstr;
my @types = $t->field_types;
my @problems;
my $count = $t->last_record + 1;
push @problems, "record count $count" if $count != @$exp;
for my $r (0 .. $#$exp) {
    my ($deleted, @values) = $t->get_record($r);
    push @problems, "record $r: " . XBase->errstr unless defined $deleted;
    my @want = @{$exp->[$r]};
    my $wantDeleted = shift @want;
    push @problems, "record $r deleted flag" if ($deleted ? 1 : 0) != ($wantDeleted ? 1 : 0);
    for my $i (0 .. $#types) {
        my ($type, $v) = ($types[$i], $values[$i]);
        $v = undef if defined $v && $v =~ /^ *$/;
        if (defined $v) {
            if ($type eq 'N' || $type eq 'F') { $v = sprintf('%.10g', $v); }
            elsif ($type eq 'L') { $v = $v ? 'T' : 'F'; }
            else { $v =~ s/ +$// if $type eq 'C'; $v = decode('cp1252', $v); }
        }
        my $w = $want[$i];
        my $same = defined $v ? (defined $w && $v eq $w) : !defined $w;
        push @problems, "record $r field $i: '" . substr(defined $v ? $v : 'null', 0, 60) . "' != '" . substr(defined $w ? $w : 'null', 0, 60) . "'" unless $same;
    }
}
print @problems ? join("\n", @problems) . "\n" : "ok\n";
)PL";

// One parameter of the edit test. The name becomes the suffix of the test's name, so it may hold
// only letters and digits.
struct Kind {
    TdvDBFTypes type;
    const char* name;
    const char* reader;  // the readers' name of the memo kind
};

// Each entry runs the whole edit test once. The Python script acts on "dbase4" alone, where it
// leaves out the memo comparison.
const Kind kKinds[] = {{TdvDBFTypes::DBaseIII, "DBaseIII", "dbase3"},
                       {TdvDBFTypes::DBaseIV, "DBaseIV", "dbase4"},
                       {TdvDBFTypes::FoxPro2, "FoxPro", "foxpro"}};

// Holds no state of its own: each run makes its table in its own temporary folder, so the kinds
// don't affect each other.
class DbfEditedTable : public testing::TestWithParam<Kind> {};

}  // namespace

// Insert, edit (memos grown and replaced, one through a blob stream),
// cancel an edit and an insert, delete: the readers see the result.
TEST_P(DbfEditedTable, IndependentReadersSeeTheEdits) {
    TempDir dir;
    const std::string path = MakeTable(dir.file("edited.dbf"), GetParam().type);
    const std::string longMemo = dbftest::MemoText(1500, 3);
    const std::string deletedMemo = dbftest::MemoText(2000, 1);
    {
        TDravelDataSet ds;
        ds.TableName = path;
        ds.Open();
        EXPECT_TRUE(ds.IsEmpty());
        // PRICE has two decimals, so 12.345 is stored as 12.35, the text the readers are told to
        // expect further down.
        AddRow(ds, {{"NAME", S("Grüße €")}, {"QTY", I(7)}, {"PRICE", Dec("12.345")},
                    {"BORN", TDbValue::FromDateTime(EncodeDate(2024, 3, 5))}, {"OK", TDbValue::FromBoolean(true)},
                    {"NOTE", S("first memo ü")}});
        // QTY is set to null outright while BORN, OK and NOTE are left out. PRICE comes from a
        // double here and from a decimal in the first row, so both ways into a numeric field get
        // covered.
        AddRow(ds, {{"NAME", S("Bob")}, {"QTY", TDbValue()}, {"PRICE", TDbValue::FromFloat(-3.25)}});
        AddRow(ds, {{"NAME", S("Carl")}, {"QTY", I(3)}, {"NOTE", S(deletedMemo)}});
        EXPECT_EQ(ds.RecNo(), 3);

        // A cancelled insert leaves no record.
        ds.Append();
        ds.SetFieldValue("NAME", S("never"));
        ds.Cancel();
        // Cancel drops the pending record and puts the cursor back where it stood before Append,
        // on record 3.
        EXPECT_EQ(ds.RecNo(), 3);
        EXPECT_EQ(ds.RecordCount(), 3);

        // A cancelled edit leaves the record and its memo as they were.
        ds.First();
        ds.Edit();
        ds.SetFieldValue("NAME", S("changed"));
        ds.SetFieldValue("NOTE", S("a different memo of other length"));
        // The field shows the pending value before Post, which proves that the edit took hold and
        // that Cancel has something to undo.
        EXPECT_EQ(Name(ds), "changed");
        ds.Cancel();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Name(ds), "Grüße €");
        EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "first memo ü");

        ds.SetRecNo(2);
        ds.Edit();
        ds.SetFieldValue("NAME", S("Bobby"));
        ds.SetFieldValue("QTY", I(42));
        {
            // The inner block is needed: the stream hands its content to the field when it is
            // destroyed, so it has to go before Post. Record 2 had no memo until now, so this also
            // covers a memo added by an edit.
            auto blob = ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmWrite);
            blob->WriteText("second memo");
        }
        ds.Post();

        // Delete only marks the record. Its fields and its memo stay in the file, and the readers
        // are expected to find them there under the deleted flag.
        ds.SetRecNo(3);
        ds.Delete();

        // Delete has moved the cursor off the hidden record, so the position is set afresh before
        // the next edit.
        ds.SetRecNo(1);
        ds.Edit();
        // Puts a different text in place of the short memo stored with the first row. The readers
        // must find the new one complete.
        ds.SetFieldValue("NOTE", S(longMemo));
        ds.Post();
        ds.Close();
    }
    // And the data set reads back what it wrote.
    TDravelDataSet back;
    back.TableName = path;
    back.Open();
    // The file still holds three records. The count is 2 because the data set hides deleted ones
    // unless ShowDeleted is set.
    EXPECT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(back.FieldByName("NOTE").AsString(), longMemo);
    back.Next();
    EXPECT_EQ(Name(back), "Bobby");
    EXPECT_EQ(back.FieldByName("NOTE").AsString(), "second memo");
    back.Close();

    using dbftest::JsonString;
    // One array per record in file order, with the deleted flag first. Numbers and dates are
    // strings because both scripts format them so before comparing: 12.35 is "12.35", 5 March 2024
    // is "20240305" and true is "T". Blank fields are null.
    const std::string expected = "[[false," + JsonString("Grüße €") + ",\"7\",\"12.35\",\"20240305\",\"T\"," +
                                 JsonString(longMemo) + "],[false,\"Bobby\",\"42\",\"-3.25\",null,null,\"second memo\"]," +
                                 "[true,\"Carl\",\"3\",null,null,null," + JsonString(deletedMemo) + "]]";
    const std::string expectedPath = dir.file("expected.json");
    testsupport::WriteFile(expectedPath, expected);
    // The arguments are the table, the file of expected records and the memo kind, read by the
    // script in that order. It prints just "ok" when nothing differs, so a mismatch shows up in
    // the failure text.
    auto dbfread = testsupport::RunPython(kDbfreadEdited, {path, expectedPath, GetParam().reader});
    EXPECT_EQ(dbfread.out, "ok\n") << dbfread.err;
    // A machine without Perl fails the test here instead of passing with one reader less.
    ASSERT_TRUE(testsupport::HaveProgram("perl"));
    auto xbase = testsupport::Run({"perl", "-e", kXBaseEdited, path, expectedPath});
    EXPECT_EQ(xbase.out, "ok\n") << xbase.err;
}

// The generator supplies the names, so a failing run reads as its table type and not as an index.
INSTANTIATE_TEST_SUITE_P(MemoKinds, DbfEditedTable, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- values

TEST(DbfEditValues, StoredAsTheFieldHoldsThem) {
    TempDir dir;
    const std::string path = MakeTable(dir.file("values.dbf"), TdvDBFTypes::FoxPro2);
    TDravelDataSet ds;
    ds.TableName = path;
    ds.Open();
    // A single pending record serves all cases: each one overwrites the field and reads it
    // straight back. Nothing is posted, so the checks see what the field holds in the buffer.
    ds.Append();
    struct Case {
        const char* field;
        TDbValue value;
        const char* shown;  // AsString afterwards; "" for null
    };
    // Several values sit right at a width. -99999 fills all six places of QTY, and 999999.995
    // rounds up to 1000000.00, which fills the ten of PRICE. A currency value counts
    // ten-thousandths, so 1234567 means 123.4567 and is stored as 123.46. The eleven é are cut to
    // ten characters, since each takes one byte in Windows-1252.
    const Case cases[] = {
        {"NAME", S("ABCDEFGHIJKL"), "ABCDEFGHIJ"},  // cut to the width
        {"NAME", S("Ωmega"), "?mega"},              // not in Windows-1252
        {"NAME", S("ééééééééééé"), "éééééééééé"},   // cut at a character
        {"NAME", TDbValue(), ""},
        {"QTY", I(-99999), "-99999"},
        {"QTY", S(" 12 "), "12"},
        {"QTY", TDbValue::FromBoolean(true), "1"},
        {"QTY", TDbValue(), ""},
        {"PRICE", Dec("2.345"), "2.35"},            // half away from zero
        {"PRICE", Dec("-2.345"), "-2.35"},
        {"PRICE", Dec("0.004"), "0.00"},
        {"PRICE", Dec("999999.995"), "1000000.00"},
        {"PRICE", TDbValue::FromCurrency(1234567), "123.46"},
        {"PRICE", TDbValue::FromFloat(0.5), "0.50"},
        {"BORN", TDbValue::FromDateTime(EncodeDate(1999, 12, 31)), "1999-12-31"},
        {"BORN", TDbValue(), ""},
        {"OK", TDbValue::FromBoolean(false), "False"},
        {"OK", S("Y"), "True"},
        {"OK", TDbValue(), ""},
        {"NOTE", S("memo"), "memo"},
        {"NOTE", TDbValue(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.value.AsString());
        ds.SetFieldValue(c.field, c.value);
        TField& f = ds.FieldByName(c.field);
        // Null is folded into the empty string so that one column can state both. A field that
        // should be null but shows text still fails.
        EXPECT_EQ(f.IsNull() ? std::string() : f.AsString(), c.shown);
    }
    EXPECT_TRUE(ds.Modified());
}

TEST(DbfEditValues, RefusedChangesLeaveTheRecord) {
    TempDir dir;
    const std::string path = MakeTable(dir.file("refused.dbf"), TdvDBFTypes::DBaseIII);
    TDravelDataSet ds;
    ds.TableName = path;
    ds.Open();
    // These values are what each refused change must leave behind. PRICE 1.5 reads back as "1.50"
    // because the field has two decimals.
    AddRow(ds, {{"NAME", S("keep")}, {"QTY", I(5)}, {"PRICE", Dec("1.5")}});
    // The change is a function, not a value, so that it runs inside ErrorOf, where its exception
    // is caught and turned into text.
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* message;
    };
    // 1234567 needs seven places and QTY has six. 99999999.5 is written with two decimals as
    // 99999999.50, eleven characters for a field of ten, and the message quotes that written form.
    // The cases marked as browse open no edit themselves and rely on the data set being in browse
    // state when they start.
    const Case cases[] = {
        {"browse state", [&] { ds.SetFieldValue("NAME", S("x")); }, "Dataset not in edit or insert mode"},
        {"too wide", [&] { ds.Edit(); ds.SetFieldValue("QTY", I(1234567)); }, "numeric value too big in field QTY - 1234567"},
        {"too wide decimal", [&] { ds.Edit(); ds.SetFieldValue("PRICE", Dec("99999999.5")); },
         "numeric value too big in field PRICE - 99999999.50"},
        {"not a number", [&] { ds.Edit(); ds.SetFieldValue("QTY", S("12x")); }, "Invalid Number value for field QTY"},
        {"not a date", [&] { ds.Edit(); ds.SetFieldValue("BORN", S("someday")); }, "Field 'BORN'"},
        {"write stream in browse", [&] { ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmWrite); },
         "Dataset not in edit or insert mode"},
        {"stream of a non-blob field", [&] { ds.CreateBlobStream(ds.FieldByName("NAME"), TBlobStreamMode::bmRead); },
         "Field 'NAME' is not a blob field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text after << is evaluated only when the check fails, so the change normally runs
        // once per case.
        EXPECT_NE(ErrorOf(c.change).find(c.message), std::string::npos) << ErrorOf(c.change);
        // Ends the edit that a case may have opened, so the next one starts from browse state and
        // the checks below read the stored record instead of a half-changed buffer.
        ds.Cancel();
        EXPECT_EQ(Name(ds), "keep");
        EXPECT_EQ(ds.FieldByName("QTY").AsInteger(), 5);
        EXPECT_EQ(ds.FieldByName("PRICE").AsString(), "1.50");
    }
    ds.Close();

    // Read-only: nothing can change.
    ds.ReadOnly = true;
    ds.Open();
    EXPECT_FALSE(ds.CanModify());
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds.Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "Cannot modify a read-only dataset");
    // The data set is in browse state too, yet the read-only refusal comes first: the message
    // differs from the one a write stream gives in browse state on a writable table.
    EXPECT_EQ(ErrorOf([&] { ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmReadWrite); }),
              "Field 'NOTE' cannot be modified");
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// ------------------------------------------------------------ moving

TEST(DbfEditMoving, RecNoBookmarksAndTheRecordBuffer) {
    TempDir dir;
    // Records 2 and 5 are deleted and hidden.
    const std::string path = NumberedTable(dir, 6, {2, 5});
    TDravelDataSet ds;
    ds.TableName = path;
    EXPECT_EQ(ErrorOf([&] { (void)ds.RecNo(); }), "Cannot perform this operation on a closed dataset");
    ds.Open();
    struct Step {
        const char* what;
        std::function<void()> move;
        int64_t recNo;
        bool bof, eof;
    };
    // Each step goes on from where the last one stopped, so their order matters. Record numbers
    // count hidden records, hence 1, 3, 4, 6. Reaching record 6 with Next leaves Eof false; only a
    // further Next that finds nothing sets it, while Last and First set their flag at once. Prior
    // from the end goes to 4, the record before the current one. SetRecNo can land on a hidden
    // record.
    const Step steps[] = {
        {"open", [] {}, 1, true, false},
        {"next", [&] { ds.Next(); }, 3, false, false},
        {"next", [&] { ds.Next(); }, 4, false, false},
        {"next", [&] { ds.Next(); }, 6, false, false},
        {"next at the end", [&] { ds.Next(); }, 6, false, true},
        {"prior from the end", [&] { ds.Prior(); }, 4, false, false},
        {"prior", [&] { ds.Prior(); }, 3, false, false},
        {"prior", [&] { ds.Prior(); }, 1, false, false},
        {"prior at the start", [&] { ds.Prior(); }, 1, true, false},
        {"last", [&] { ds.Last(); }, 6, false, true},
        {"first", [&] { ds.First(); }, 1, true, false},
        {"set RecNo", [&] { ds.SetRecNo(4); }, 4, false, false},
        {"set RecNo to a hidden record", [&] { ds.SetRecNo(5); }, 5, false, false},
        {"next from it", [&] { ds.Next(); }, 6, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.move();
        EXPECT_EQ(ds.RecNo(), s.recNo);
        EXPECT_EQ(Name(ds), "r" + std::to_string(s.recNo));
        EXPECT_EQ(ds.Bof(), s.bof);
        EXPECT_EQ(ds.Eof(), s.eof);
    }
    // 0 lies before the first record and 7 just past the six in the file. A refused number leaves
    // the cursor where the last step put it, on record 6.
    for (int64_t bad : {0, 7, 8}) {
        EXPECT_NE(ErrorOf([&] { ds.SetRecNo(bad); }).find("Record number " + std::to_string(bad) + " is not in table"),
                  std::string::npos);
        EXPECT_EQ(ds.RecNo(), 6);
    }

    // Bookmarks: the record number, valid from 1 to the record count.
    ds.SetRecNo(4);
    const TBookmark four = ds.GetBookmark();
    ASSERT_EQ(four.size(), 4u);
    ds.First();
    const TBookmark one = ds.GetBookmark();
    ds.GotoBookmark(four);
    EXPECT_EQ(ds.RecNo(), 4);
    // The length is given because the bytes contain zeros: without it the first zero would end the
    // string. The four bytes are a record number, lowest byte first, so these stand for 7 and 0.
    const TBookmark seven("\x07\0\0\0", 4), zero("\0\0\0\0", 4);
    EXPECT_TRUE(ds.BookmarkValid(one));
    EXPECT_TRUE(ds.BookmarkValid(four));
    EXPECT_FALSE(ds.BookmarkValid(seven));
    EXPECT_FALSE(ds.BookmarkValid(zero));
    EXPECT_FALSE(ds.BookmarkValid(""));
    // "xy" fails by its length, the other two by their number. The cursor stays on record 4 each
    // time.
    for (const TBookmark& bad : {seven, zero, TBookmark("xy")}) {
        EXPECT_EQ(ErrorOf([&] { ds.GotoBookmark(bad); }), "Bookmark is invalid for table " + path);
        EXPECT_EQ(ds.RecNo(), 4);
    }
    struct Order {
        TBookmark a, b;
        int result;
    };
    // Bookmarks sort by record number. An empty one comes before any other and equals another
    // empty one.
    const Order orders[] = {{one, four, -1}, {four, one, 1}, {four, four, 0}, {"", one, -1}, {one, "", 1}, {"", "", 0}};
    for (const Order& o : orders) EXPECT_EQ(TDravelDataSet::CompareBookmarks(o.a, o.b), o.result);

    // The record buffer: the record, then record number, flag and bookmark.
    std::string buffer;
    ASSERT_TRUE(ds.GetCurrentRecord(buffer));
    ASSERT_EQ(static_cast<int>(buffer.size()), ds.RecordBufferSize());
    // The info area closes the buffer: four bytes of record number, the flag at offset 4 and the
    // bookmark at offset 8. The record itself starts at 0 with its deletion mark, so NAME begins
    // at 1.
    const size_t info = buffer.size() - TDravelDataSet::kInfoAreaSize;
    EXPECT_EQ(buffer.substr(1, 2), "r4");
    EXPECT_EQ(dbftest::LE32(buffer, info), 4u);
    EXPECT_EQ(buffer[info + 4], static_cast<char>(bfCurrent));
    EXPECT_EQ(buffer.substr(info + 8, 4), four);
    // A record being inserted has no number yet, so RecNo gives 0 and the flag tells it apart.
    // Cancel brings back record 4.
    ds.Append();
    EXPECT_EQ(ds.RecNo(), 0);
    ASSERT_TRUE(ds.GetCurrentRecord(buffer));
    EXPECT_EQ(buffer[info + 4], static_cast<char>(bfInserted));
    ds.Cancel();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_TRUE(ds.IsSequenced());
}

TEST(DbfEditMoving, DeleteMovesOnAndRecallClearsTheMark) {
    struct Case {
        const char* what;
        int records;
        int deleteAt;
        bool showDeleted;
        int64_t after;  // RecNo afterwards, 0 for an empty data set
        int64_t count;
    };
    // With deleted records hidden, Delete moves to the next visible record, or back when there is
    // none: deleting 2 of 4 lands on 3, deleting 4 lands on 3 as well. Either way three records
    // are counted. With them shown, the cursor stays and the count remains 4.
    const Case cases[] = {
        {"middle", 4, 2, false, 3, 3},
        {"last goes back", 4, 4, false, 3, 3},
        {"only record", 1, 1, false, 0, 0},
        {"shown deleted stays", 4, 2, true, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TDravelDataSet ds;
        ds.TableName = NumberedTable(dir, c.records);
        ds.ShowDeleted = c.showDeleted;
        ds.Open();
        ds.SetRecNo(c.deleteAt);
        ds.Delete();
        EXPECT_EQ(ds.RecNo(), c.after);
        EXPECT_EQ(ds.IsEmpty(), c.after == 0);
        EXPECT_EQ(ds.RecordCount(), c.count);
        // When deleted records are hidden the cursor has left the marked one, so the flag is
        // false. Only the shown case still stands on it, which Recall needs to clear the mark.
        EXPECT_EQ(ds.IsDeleted(), c.showDeleted);
        if (c.showDeleted) {
            ds.Recall();
            EXPECT_FALSE(ds.IsDeleted());
        }
    }
    TempDir dir;
    TDravelDataSet empty;
    empty.TableName = MakeTable(dir.file("empty.dbf"), TdvDBFTypes::DBaseIII);
    empty.Open();
    // Delete needs a record and refuses, while Edit on the same empty table turns into an insert.
    EXPECT_EQ(ErrorOf([&] { empty.Delete(); }), "Cannot perform this operation on an empty dataset");
    // Edit on an empty data set inserts.
    empty.Edit();
    EXPECT_EQ(empty.State(), TDataSetState::dsInsert);
    empty.SetFieldValue("NAME", S("new"));
    // Moving posts first.
    empty.First();
    EXPECT_EQ(empty.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(empty.RecordCount(), 1);
    EXPECT_EQ(Name(empty), "new");
}

// ------------------------------------------------------------ blob streams

TEST(DbfEditBlobStream, ReadWriteAndSeek) {
    TempDir dir;
    const std::string path = MakeTable(dir.file("blob.dbf"), TdvDBFTypes::FoxPro2,
                                       {"NOTE;M;10;0", "DATA;B;10;0"});
    // The explicit length of 8 keeps the leading zero byte, which would otherwise end the string
    // at once. 0x1A is included because it serves as an end mark in DOS text and dBase III memos,
    // so a reader that stops at it would cut the value short.
    const std::string bytes("\x00\x01\x1A\xFFtail", 8);
    TDravelDataSet ds;
    ds.TableName = path;
    ds.Open();
    AddRow(ds, {{"NOTE", S("Hello, world")}, {"DATA", TDbValue::FromBytes(bytes)}});

    // Reading: a read that reaches the end gives exactly the bytes left.
    auto reader = ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmRead);
    struct Read {
        int64_t seek;
        TSeekOrigin origin;
        int64_t count;
        const char* want;
        int64_t positionAfter;
    };
    // The reads depend on their order. The first leaves the position at 5, 2 further is 7, and of
    // the 100 bytes asked for only "world" is left, ending at 12. Five back from the end is 7
    // again, and three bytes lead to 10. Seeking past the end to 20 is allowed: the read gives
    // nothing and the position stays.
    const Read reads[] = {
        {0, soBeginning, 5, "Hello", 5},   {2, soCurrent, 100, "world", 12}, {-5, soEnd, 3, "wor", 10},
        {0, soEnd, 10, "", 12},            {20, soBeginning, 4, "", 20},     {-12, soEnd, 12, "Hello, world", 12},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.want);
        reader->Seek(r.seek, r.origin);
        char buffer[128];
        // The filler shows up any byte written past the count returned. Each count is smaller than
        // the buffer, so buffer[got] is always inside it.
        std::memset(buffer, '#', sizeof buffer);
        const int64_t got = reader->Read(buffer, r.count);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), r.want);
        EXPECT_EQ(buffer[got], '#');  // nothing after the bytes read
        EXPECT_EQ(reader->Position(), r.positionAfter);
    }
    EXPECT_EQ(reader->GetSize(), 12);
    EXPECT_ANY_THROW(reader->Seek(-1, soBeginning));
    EXPECT_ANY_THROW(reader->Write("x", 1));
    reader.reset();

    // Binary bytes come back byte for byte.
    auto binary = ds.CreateBlobStream(ds.FieldByName("DATA"), TBlobStreamMode::bmRead);
    std::string got(16, '\0');
    // Sixteen bytes are asked for and eight exist, so the string is cut to what Read reports
    // before comparing.
    got.resize(static_cast<size_t>(binary->Read(got.data(), 16)));
    EXPECT_EQ(got, bytes);
    binary.reset();

    // Writing: a write replaces everything from the position on; the new
    // content becomes the field's value when the stream goes.
    ds.Edit();
    {
        auto writer = ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmReadWrite);
        // "Hello, " is seven characters, so writing at 7 gives "Hello, there", 12 in all. Writing
        // "Hi" at 0 then drops everything behind it and leaves 2, and " you" at the end makes "Hi
        // you".
        writer->Seek(7, soBeginning);
        writer->WriteText("there");
        EXPECT_EQ(writer->GetSize(), 12);
        writer->Seek(0, soBeginning);
        writer->WriteText("Hi");
        EXPECT_EQ(writer->GetSize(), 2);
        writer->Seek(0, soEnd);
        writer->WriteText(" you");
        // Not stored yet.
        EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "Hello, world");
    }
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "Hi you");
    {
        // Write mode starts empty; an empty content is no memo.
        auto writer = ds.CreateBlobStream(ds.FieldByName("DATA"), TBlobStreamMode::bmWrite);
        EXPECT_EQ(writer->GetSize(), 0);
    }
    EXPECT_TRUE(ds.FieldByName("DATA").IsNull());
    ds.Post();
    ds.First();
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "Hi you");
    EXPECT_TRUE(ds.FieldByName("DATA").IsNull());

    // A write stream freed after Post stores nothing.
    ds.Edit();
    // This stream outlives the edit it was opened in. Cancel ends the edit first, so when the
    // stream is freed there is no pending record for its text, and the field keeps "Hi you".
    auto late = ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmWrite);
    late->WriteText("late");
    ds.Cancel();
    late.reset();
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "Hi you");
}

// ------------------------------------------------------------ locks

TEST(DbfEditLocks, ASecondWriterWaitsForTheRecordOrIsRefused) {
    TempDir dir;
    const std::string path = NumberedTable(dir, 3);
    TDravelDataSet first, second;
    // Two data sets on one file act as two users, although both live in this process.
    first.TableName = second.TableName = path;
    first.Open();
    second.Open();
    // With no waiting time a locked record is refused at once, which keeps the refusal checks
    // quick.
    second.LockTimeoutMs = 0;

    // Edit takes the record's lock and keeps it until Post or Cancel. Both Edit and Delete of the
    // other data set run into it.
    first.Edit();
    first.SetFieldValue("NAME", S("mine"));
    EXPECT_EQ(ErrorOf([&] { second.Edit(); }), "Record is locked by another user");
    EXPECT_EQ(second.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ErrorOf([&] { second.Delete(); }), "Record is locked by another user");
    // Another record is free.
    second.Next();
    second.Edit();
    second.Cancel();
    // Back to record 1, the one the first data set still holds, so that the waiting Edit below is
    // after the same lock.
    second.First();

    // A waiting writer gets the record once the first one posts, and sees
    // its change.
    second.LockTimeoutMs = 20000;
    std::promise<void> started;
    // The async policy is required. A deferred call would not start before get(), and the wait for
    // the start signal would then hang.
    auto waiter = std::async(std::launch::async, [&] {
        // The signal comes just before Edit, so Post may happen before or during the wait for the
        // lock. The expected result is the same in both orders.
        started.set_value();
        // Edit has to read the record again once it holds the lock. With the copy loaded earlier,
        // the name would still be "r1".
        second.Edit();
        return Name(second);
    });
    started.get_future().wait();
    first.Post();
    // get() also waits for the thread to finish, so from here on this thread may use the second
    // data set again. An exception from Edit would surface here.
    EXPECT_EQ(waiter.get(), "mine");
    EXPECT_EQ(second.State(), TDataSetState::dsEdit);
    second.SetFieldValue("NAME", S("theirs"));
    second.Post();
    // Setting the same record number reads the record anew, so the other data set's change
    // replaces "mine" in the buffer.
    first.SetRecNo(1);
    EXPECT_EQ(Name(first), "theirs");

    // Appends from both land one after the other.
    AddRow(first, {{"NAME", S("a")}});
    AddRow(second, {{"NAME", S("b")}});
    // Each data set stands on the record it appended itself, while the count of the first already
    // includes the one added by the second.
    EXPECT_EQ(first.RecNo(), 4);
    EXPECT_EQ(second.RecNo(), 5);
    EXPECT_EQ(first.RecordCount(), 5);

    // An exclusive data set keeps the others out.
    first.Close();
    second.Close();
    // Both data sets were closed before this, so the refusal below comes from the first one's
    // exclusive open and not from a handle left over.
    first.Exclusive = true;
    first.Open();
    EXPECT_NE(ErrorOf([&] { second.Open(); }).find("Access denied to file"), std::string::npos);
}

// ------------------------------------------------------------ events, aliases

TEST(DbfEditEvents, StatusReportsReachOnStatusWhileOpen) {
    TempDir dir;
    TDravelDataSet ds;
    ds.TableName = NumberedTable(dir, 1);
    std::vector<std::string> reports;
    ds.OnStatus = [&](int code, int64_t value, int64_t total) {
        reports.push_back(std::to_string(code) + ":" + std::to_string(value) + "/" + std::to_string(total));
    };
    EXPECT_EQ(ds.Handler(), nullptr);
    ds.Open();
    // The hook is called by hand, so the test covers the forwarding alone: code, value and total
    // must arrive unchanged and in order. The handler exists only between Open and Close.
    ds.Handler()->StatusHook(1, 0, 10);
    ds.Handler()->StatusHook(2, 10, 10);
    EXPECT_EQ(reports, (std::vector<std::string>{"1:0/10", "2:10/10"}));
    ds.Close();
    EXPECT_EQ(ds.Handler(), nullptr);
}

TEST(DbfEditAliases, DatabaseNameResolvesAliasesAndFolders) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "data");
    const std::string folder = dir.file("data");
    MakeTable(folder + "/t.dbf", TdvDBFTypes::DBaseIII);
    const std::string cfg = dir.file("dravel.cfg");
    // Each line tests a rule of the parser: entries of other sections are skipped, as are
    // comments, lines without "=" and entries without a name. Blanks and the carriage return
    // around name and value are trimmed. A second section in lower case adds to the first, and an
    // alias with an empty value is kept.
    testsupport::WriteFile(cfg, "[Other]\nskip=/nowhere\n[Alias]\r\n; a comment\n  Sales = " + folder +
                                    " \r\nbroken line\n=nameless\n[alias]\nempty=\n");
    // The alias list is shared by the whole process and not tied to a data set, which is why the
    // test ends by loading a file that doesn't exist.
    LoadAliasList(cfg);
    EXPECT_EQ(AliasList(), (std::vector<std::string>{"Default Directory", "Sales=" + folder, "empty="}));

    TDravelDataSet ds;
    ds.SetDatabaseName("sales");  // aliases compare without regard to case
    EXPECT_EQ(ds.GetDirectory(), folder + "/");
    ds.TableName = "t.dbf";
    ds.Open();
    EXPECT_EQ(ds.TablePath(), folder + "/t.dbf");
    EXPECT_EQ(ErrorOf([&] { ds.SetDatabaseName("x"); }), "Cannot perform this operation on an open dataset");
    ds.Close();

    // The built-in first entry has no path in the list and leads to the application's folder.
    ds.SetDatabaseName("default directory");
    EXPECT_EQ(ds.GetDirectory(), GetApplicationFolder());
    // A folder is its own alias, stored without its trailing "/".
    ds.SetDatabaseName(folder + "/");
    EXPECT_EQ(ds.DatabaseName(), folder);
    // Naming a folder adds it to the shared list as an entry of its own, at the end.
    EXPECT_EQ(AliasList().back(), folder + "=" + folder);
    EXPECT_EQ(ds.GetDirectory(), folder + "/");
    // A folder that doesn't exist is accepted as a name. The error comes with Open, which reports
    // the full path it tried.
    ds.SetDatabaseName(dir.file("missing"));
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Cannot find file " + dir.file("missing") + "/t.dbf");
    ds.TableName.clear();
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "Table name missing");

    // A file that can't be found empties the list down to the built-in entry, so no alias from
    // here reaches a later test.
    LoadAliasList(dir.file("none.cfg"));
    EXPECT_EQ(AliasList(), std::vector<std::string>{"Default Directory"});
}

// ------------------------------------------------------------ damaged input

TEST(DbfEditBadInput, DamagedTablesNameTheFileOrField) {
    TempDir dir;
    const std::string path = NumberedTable(dir, 2);
    std::string bytes = testsupport::ReadFile(path);
    // A DBF header keeps its own length at offset 8 and the length of one record at offset 10,
    // both lowest byte first.
    const size_t header = dbftest::LE16(bytes, 8), length = dbftest::LE16(bytes, 10);
    // QTY of record 1 made unreadable.
    const size_t qty = header + 1 + 10;
    bytes.replace(qty, 6, "  x7a ");
    testsupport::WriteFile(path, bytes);
    TDravelDataSet ds;
    ds.TableName = path;
    ds.ShowDeleted = true;
    // Open already loads the first record, so the damage is reported there and not at a later
    // read.
    EXPECT_NE(ErrorOf([&] { ds.Open(); }).find("field QTY of table " + path), std::string::npos);
    // The second record is fine and can be edited; moving onto the damaged
    // one names it again and leaves no lock behind.
    std::string second = bytes;
    // One record length further lies the same field of record 2. This copy damages that one and
    // mends record 1, so Open succeeds and the error waits for the move.
    second.replace(header + length + 1 + 10, 6, "  x7a ");
    second.replace(qty, 6, "     1");
    testsupport::WriteFile(path, second);
    ds.Open();
    EXPECT_NE(ErrorOf([&] { ds.SetRecNo(2); }).find("field QTY of table " + path), std::string::npos);
    ds.SetRecNo(1);
    ds.Edit();
    ds.SetFieldValue("NAME", S("fixed"));
    ds.Post();
    EXPECT_EQ(Name(ds), "fixed");

    // A memo block beyond the memo file.
    const std::string memoPath = MakeTable(dir.file("memo.dbf"), TdvDBFTypes::DBaseIII);
    {
        TDravelDataSet m;
        m.TableName = memoPath;
        m.Open();
        AddRow(m, {{"NAME", S("m")}, {"NOTE", S("text")}});
    }
    std::string table = testsupport::ReadFile(memoPath);
    // Adds the deletion mark and the widths of NAME, QTY, PRICE, BORN and OK to reach NOTE, whose
    // ten characters hold the number of the memo's first block.
    const size_t memoField = dbftest::LE16(table, 8) + 1 + 10 + 6 + 10 + 8 + 1;
    table.replace(memoField, 10, "     99999");
    testsupport::WriteFile(memoPath, table);
    TDravelDataSet m;
    m.TableName = memoPath;
    const std::string error = ErrorOf([&] { m.Open(); });
    EXPECT_NE(error.find("memo.dbt"), std::string::npos) << error;

    // Bookmarks of any bytes are refused, never followed.
    TDravelDataSet b;
    b.TableName = path;
    b.Open();
    // The length of 4 keeps the zero bytes in. Read lowest byte first, the first two have the top
    // bit set and lie far beyond the table, and the third is 3, one past its two records.
    for (const char* junk : {"\xFF\xFF\xFF\xFF", "\x01\x00\x00\x80", "\x03\x00\x00\x00"}) {
        EXPECT_FALSE(b.BookmarkValid(TBookmark(junk, 4)));
        EXPECT_NE(ErrorOf([&] { b.GotoBookmark(TBookmark(junk, 4)); }).find("Bookmark is invalid"), std::string::npos);
    }

    // An alias file of arbitrary bytes gives no aliases beyond what it holds.
    const std::string cfg = dir.file("bad.cfg");
    std::string junk(4096, '\0');
    // 131 is odd, so the values run through all 256 bytes before they repeat, line ends, "=" and
    // "[" among them. The 4096 bytes hold that cycle 16 times.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 131 + 7) % 256);
    testsupport::WriteFile(cfg, "[Alias]\n" + junk);
    LoadAliasList(cfg);
    // Only the first entry is checked, because the junk may happen to contain lines that count as
    // aliases. The load after it clears them from the shared list.
    EXPECT_EQ(AliasList().front(), "Default Directory");
    LoadAliasList(dir.file("none.cfg"));
}

TEST(DbfEditEvents, OpenSettingsReachTheTable) {
    TempDir dir;
    // The user id goes into the header with a change.
    const std::string path = NumberedTable(dir, 2);
    TDravelDataSet ds;
    ds.TableName = path;
    ds.UserID = 4711;
    ds.Open();
    ds.Edit();
    ds.SetFieldValue("NAME", S("stamped"));
    ds.Post();
    ds.Close();
    // The table is closed before its bytes are read, so the header on disk is complete. The user
    // id sits at offset 20 as four bytes, lowest first.
    EXPECT_EQ(dbftest::LE32(testsupport::ReadFile(path), 20), 4711u);

    // An encrypted table opens with its key only, and edits stay encrypted.
    const std::string secret = dbftest::WriteSampleTable(dir.file("secret.dbf"), TdvDBFTypes::DBaseIV, "pass");
    TDravelDataSet locked;
    locked.TableName = secret;
    EXPECT_NE(ErrorOf([&] { locked.Open(); }).find("No Password for encrypted file"), std::string::npos);
    // The failed Open leaves the data set closed, so the key can be set on the same object and
    // Open tried again.
    locked.EncryptionKey = "pass";
    locked.Open();
    locked.Edit();
    locked.SetFieldValue("NAME", S("hidden name"));
    locked.Post();
    locked.Close();
    // Looks for the new name in the raw bytes, where it must not appear as plain text. Opening
    // again with the key then shows that it was stored and can be read back.
    EXPECT_EQ(testsupport::ReadFile(secret).find("hidden name"), std::string::npos);
    locked.Open();
    EXPECT_EQ(Name(locked), "hidden name");

    // Translate: Windows-1252 é is 0x82 in code page 437, and back.
    EXPECT_EQ(ds.Translate("caf\xE9", true), "caf\x82");
    EXPECT_EQ(ds.Translate("caf\x82", false), "caf\xE9");
    // With the option off, Translate returns its text unchanged, so é stays 0xE9.
    ds.TranslateASCII = false;
    EXPECT_EQ(ds.Translate("caf\xE9", true), "caf\xE9");
}
