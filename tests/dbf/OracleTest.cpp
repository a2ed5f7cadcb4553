// Independent readers and writers: Debian's python3-dbfread and
// libdbd-xbase-perl read the tables the engine writes; python3-dbf writes
// tables the engine reads.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_shel.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dbf;
using testsupport::TempDir;

namespace {

const char* kDbfreadCheck = R"PY(
import json, sys
from dbfread import DBF
path, expected_path, kind = sys.argv[1], sys.argv[2], sys.argv[3]
exp = json.load(open(expected_path, encoding='utf-8'))
table = DBF(path, encoding='utf-8', char_decode_errors='strict', lowernames=False)
fields = [[f.name, f.type, f.length, f.decimal_count] for f in table.fields]
problems = []
if fields != exp['fields']:
    problems.append('fields %r != %r' % (fields, exp['fields']))
records = list(table)
if len(records) != len(exp['records']) or len(table) != len(exp['records']):
    problems.append('record count %d/%d != %d' % (len(records), len(table), len(exp['records'])))
for i, (rec, want) in enumerate(zip(records, exp['records'])):
    for (name, ftype, _, _), w in zip(exp['fields'], want):
        got = rec[name]
        if ftype == 'C':
            ok = (got or '').rstrip(' ') == w
        elif ftype in 'NF':
            ok = float(got or 0) == float(w)
        elif ftype == 'D':
            ok = (got.strftime('%Y%m%d') if got else '') == w
        elif ftype == 'L':
            ok = got is w
        elif kind == 'dbase4':
            # dbfread takes the stored length of a dBase IV memo, which
            # includes the block header, as the text length and returns the
            # text with bytes of what follows: only the table is compared.
            ok = True
        else:
            ok = (got or '') == w
        if not ok:
            problems.append('record %d field %s: %r != %r' % (i + 1, name, got if not isinstance(got, str) or len(got) < 80 else got[:80] + '...', w if not isinstance(w, str) or len(w) < 80 else w[:80] + '...'))
if problems:
    print('\n'.join(problems))
    sys.exit(1)
print('ok', len(records))
)PY";

const char* kXBaseCheck = R"PL(
use strict;
use warnings;
use XBase;
use JSON::PP;
my ($path, $expected, $kind) = @ARGV;
open(my $fh, '<:raw', $expected) or die "cannot read $expected";
my $raw = do { local $/; <$fh> };
close $fh;
# Without ->utf8 every byte stays one character, as XBase returns them.
my $exp = JSON::PP->new->decode($raw);
my $t = XBase->new(name => $path) or die XBase->errstr;
my @problems;
my @names = $t->field_names;
my @types = $t->field_types;
my @lengths = $t->field_lengths;
my @decimals = $t->field_decimals;
push @problems, 'field count ' . scalar(@names) if @names != @{$exp->{fields}};
for my $i (0 .. $#{$exp->{fields}}) {
    my $got = join(',', map { defined $_ ? $_ : '' } $names[$i], $types[$i], $lengths[$i], $decimals[$i]);
    my $want = join(',', @{$exp->{fields}[$i]});
    push @problems, "field $i: $got != $want" if $got ne $want;
}
my $count = $t->last_record + 1;
push @problems, "record count $count" if $count != @{$exp->{records}};
for my $r (0 .. $#{$exp->{records}}) {
    my ($deleted, @values) = $t->get_record($r);
    push @problems, "record $r: " . XBase->errstr unless defined $deleted;
    push @problems, "record $r deleted" if $deleted;
    for my $i (0 .. $#names) {
        my $type = $exp->{fields}[$i][1];
        my $want = $exp->{records}[$r][$i];
        my $got = $values[$i];
        my $ok;
        if ($type eq 'N' || $type eq 'F') {
            $ok = (defined $got ? $got : 0) == $want;
        } elsif ($type eq 'L') {
            $ok = (($got ? 1 : 0) == ($want ? 1 : 0));
        } else {
            $got = '' unless defined $got;
            $got =~ s/ +$// if $type eq 'C';
            # A dBase III end mark pair that spans two blocks is not seen as
            # one: XBase keeps its first byte.
            $got =~ s/\x1A$// if $type eq 'M' && $kind eq 'dbase3' && length($want) % 512 == 511;
            $ok = $got eq $want;
        }
        unless ($ok) {
            my $show = defined $got ? substr($got, 0, 60) : 'undef';
            push @problems, "record $r field $names[$i]: '$show' != '" . substr("$want", 0, 60) . "'";
        }
    }
}
if (@problems) {
    print join("\n", @problems), "\n";
    exit 1;
}
print "ok $count\n";
)PL";

const char* kDbfWrite = R"PY(
import datetime, sys
import dbf
kind, path = sys.argv[1], sys.argv[2]
def memo(n, seed):
    out = []
    for i in range(n):
        k = i + seed * 7
        if k % 61 == 60: out.append('\n')
        elif k % 7 == 6: out.append(' ')
        else: out.append(chr(ord('a') + (k * 31 + seed) % 26))
    return ''.join(out)
spec = 'NAME C(15); AMT N(12,3); BORN D; OK L; NOTE M'
if kind == 'fp': spec += '; RATE F(10,2)'
if kind == 'vfp': spec += '; CNT I; DBL B; PRICE Y; WHEN T'
rows = [
    ('Ann', 12.5, datetime.date(2024, 3, 5), True, ''),
    ('Bob', -3.25, None, False, memo(600, 4)),
    ('Carl', 0, datetime.date(1999, 12, 31), True, memo(100000, 5)),
]
extra = {
    'fp': [(1.25,), (-7,), (0,)],
    'vfp': [(42, 2.25, 19.5, datetime.datetime(2024, 3, 5, 13, 7, 9)),
            (-7, -1.5, -1234.5625, datetime.datetime(1999, 12, 31, 23, 59, 59)),
            (0, 0.0, 0, None)],
}
table = dbf.Table(path, spec, dbf_type=kind)
table.open(mode=dbf.READ_WRITE)
for i, row in enumerate(rows):
    table.append(row + (extra[kind][i] if kind in extra else ()))
table.close()
)PY";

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

class DbfIndependentReaders : public testing::TestWithParam<TdvDBFTypes> {};

}  // namespace

TEST_P(DbfIndependentReaders, ReadTheSampleTable) {
    TempDir dir;
    // A lower-case name: the readers must find the memo file the engine made.
    std::string path = dbftest::WriteSampleTable(dir.file("sample.dbf"), GetParam());
    std::string expected = dir.file("expected.json");
    testsupport::WriteFile(expected, dbftest::SampleExpectationJson());

    std::string kind = GetParam() == TdvDBFTypes::DBaseIV ? "dbase4" : GetParam() == TdvDBFTypes::FoxPro2 ? "foxpro" : "dbase3";
    auto dbfread = testsupport::RunPython(kDbfreadCheck, {path, expected, kind});
    EXPECT_EQ(dbfread.exitCode, 0) << "python3-dbfread: " << dbfread.out << dbfread.err;

    ASSERT_TRUE(testsupport::HaveProgram("perl"));
    auto xbase = testsupport::Run({"perl", "-e", kXBaseCheck, path, expected, kind});
    EXPECT_EQ(xbase.exitCode, 0) << "XBase: " << xbase.out << xbase.err;
}

INSTANTIATE_TEST_SUITE_P(AllFlavours, DbfIndependentReaders, testing::ValuesIn(kAllTypes),
                         [](const auto& info) { return std::string(TypeName(info.param)); });

namespace {

class DbfWrittenByPythonDbf : public testing::TestWithParam<std::string> {};

std::string DayText(DBFObject& h, int no) { return DBFDate().DTOS(h.DateGet(no)); }

}  // namespace

TEST_P(DbfWrittenByPythonDbf, EngineReadsTheSameValues) {
    const std::string kind = GetParam();
    TempDir dir;
    std::string path = dir.file("pw_" + kind + ".dbf");
    testsupport::RunPython(kDbfWrite, {kind, path});
    TdvDBFTable table(path, "", false, false);
    DBFObject& h = table.Handler();
    ASSERT_EQ(h.RecordCount(), 3);
    struct Row {
        const char* name;
        double amount;
        const char* born;
        bool ok;
        std::string note;
    } rows[] = {{"Ann", 12.5, "20240305", true, ""},
                {"Bob", -3.25, "        ", false, dbftest::MemoText(600, 4)},
                {"Carl", 0, "19991231", true, dbftest::MemoText(100000, 5)}};
    int no = 0;
    for (h.GoTo(kGoFirst); !h.Eof(); h.Skip(1), ++no) {
        const Row& row = rows[no];
        EXPECT_EQ(h.FormatByName("NAME"), row.name);
        EXPECT_EQ(h.NumGetByName("AMT"), row.amount);
        EXPECT_EQ(DayText(h, h.FieldByName("BORN").number), row.born);
        EXPECT_EQ(h.LogicGetByName("OK"), row.ok);
        EXPECT_EQ(h.MemoText(h.FieldByName("NOTE").number), row.note) << kind << " row " << no + 1;
        if (kind == "fp") {
            const double rates[] = {1.25, -7, 0};
            EXPECT_EQ(h.NumGetByName("RATE"), rates[no]);
        }
        if (kind == "vfp") {
            const double counts[] = {42, -7, 0}, doubles[] = {2.25, -1.5, 0}, prices[] = {19.5, -1234.5625, 0};
            EXPECT_EQ(h.NumGetByName("CNT"), counts[no]);
            EXPECT_EQ(h.NumGetByName("DBL"), doubles[no]);
            EXPECT_EQ(h.NumGet(h.FieldByName("PRICE").number), prices[no]);
            // Milliseconds since the start of the Julian day count's year 1.
            const double whens[] = {(2460375.0 - 1721425) * 86400000 + 47229000,
                                    (2451544.0 - 1721425) * 86400000 + 86399000, 0};
            EXPECT_EQ(h.NumGet(h.FieldByName("WHEN").number), whens[no]);
        }
    }
    EXPECT_EQ(no, 3);
}

INSTANTIATE_TEST_SUITE_P(FourKinds, DbfWrittenByPythonDbf, testing::Values("db3", "clp", "fp", "vfp"));

TEST(DbfIndependentReadersWide, CharacterFieldLongerThan255) {
    TempDir dir;
    std::string path = dbftest::CreateTable(dir.file("wide.dbf"), TdvDBFTypes::Clipper, {"LONG;C;300;0", "N;N;3;0"});
    std::string text = std::string(299, 'x') + "y";
    {
        TdvDBFTable table(path, "", true, false);
        table.Append();
        table.PutString(1, text);
        table.PutInteger(2, 7);
        table.Post();
        table.Close();
    }
    std::string expected = dir.file("expected.json");
    testsupport::WriteFile(expected, "{\"fields\": [[\"LONG\", \"C\", 300, 0], [\"N\", \"N\", 3, 0]], \"records\": [[" +
                                         dbftest::JsonString(text) + ", 7]]}");
    auto dbfread = testsupport::RunPython(kDbfreadCheck, {path, expected, "dbase3"});
    EXPECT_EQ(dbfread.exitCode, 0) << "python3-dbfread: " << dbfread.out << dbfread.err;
    auto xbase = testsupport::Run({"perl", "-e", kXBaseCheck, path, expected, "dbase3"});
    EXPECT_EQ(xbase.exitCode, 0) << "XBase: " << xbase.out << xbase.err;
}
