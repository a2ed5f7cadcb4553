// dBase expressions: parsing, rendering, evaluation over a table's records,
// the built-in and table functions, and hostile input.

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_fctn.h"
#include "dbf/dbe_shel.h"
#include "dbf/dbe_sql.h"
#include "dbf/dbe_tool.h"

#include "DbfTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <locale.h>
#include <random>
#include <thread>

using namespace dbf;
using testsupport::TempDir;

namespace {

// The records every case runs over:
//   1 SMITH, Berlin, 12.5, 2024-03-05, T, memo "hello memo"
//   2 (blank), paris, -3, no date, F, no memo
//   3 Jones, LONDON, 0, 1999-12-31, T, deleted
std::string WriteFixture(const std::string& path) {
    // The order of these specifications fixes the field numbers 1 to 6 that the Put calls below
    // use. The widths show up in expected values too: NAME is read back as ten characters, so
    // SMITH arrives with five trailing blanks.
    dbftest::CreateTable(path, TdvDBFTypes::DBaseIII,
                         {"NAME;C;10;0", "CITY;C;10;0", "QTY;N;8;2", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
    struct Row {
        const char* name;
        const char* city;
        double qty;
        const char* born;
        bool ok;
        const char* note;
    };
    const Row rows[] = {{"SMITH", "Berlin", 12.5, "20240305", true, "hello memo"},
                        {"", "paris", -3, "", false, ""},
                        {"Jones", "LONDON", 0, "19991231", true, ""}};
    {
        // The inner block ends the life of this table object before the same file is opened again
        // through DVO_dBHandler below, so the deletion mark goes into a file whose three records
        // are already posted and closed.
        TdvDBFTable table(path, "", true, false);
        for (const Row& r : rows) {
            table.Append();
            table.PutString(1, r.name);
            table.PutString(2, r.city);
            table.PutFloat(3, r.qty);
            table.PutString(4, r.born);
            table.PutBoolean(5, r.ok);
            // Records 2 and 3 have an empty note, so a length of 0 is passed for them; the field
            // cases expect NOTE on record 2 to read as an empty text.
            int64_t size = static_cast<int64_t>(std::strlen(r.note));
            table.PutBlob(6, r.note, size);
            table.Post();
        }
        table.Close();
    }
    DVO_dBHandler h(path, "", true, false);
    // DeleteRecord takes no record number, so the handler is moved to record 3 first, and
    // PutRecord(3) then writes the record back. DELETED() is expected to be .T. there and .F. on
    // record 1.
    h.GoTo(3);
    h.DeleteRecord();
    h.PutRecord(3);
    return path;
}

// Turns a value into a text that also tells its type, so one string comparison checks both: 'x' is
// text, {2460375} a date as a day number, .T. a boolean. Plain and integer numbers look alike
// here. Ten significant digits print a seven-digit day number whole and hide floating-point noise,
// so ROUND(2.675, 2) shows as 2.68.
std::string Show(const TdvExpValue& v) {
    switch (v.Type) {
    case kExpText: return "'" + v.Text + "'";
    case kExpNumber:
    case kExpInteger: return testsupport::CFormat("%.10g", v.Number);
    case kExpDate: return testsupport::CFormat("{%.10g}", v.Number);
    case kExpBoolean: return v.Logical ? ".T." : ".F.";
    case kExpMemo: return "memo'" + v.Text + "'";
    default: return "none";
    }
}

// The value of the expression on the record, or "!" + the error message.
// A value is also checked against the expression's rendered text compiled
// again (except for "$", rendered as "in string").
std::string Eval(DVO_dBHandler& table, const std::string& expr, int64_t record = 1, bool caseInsensitive = false,
                 bool partial = true) {
    std::string shown;
    std::string text;
    try {
        // The record is chosen before the expression is evaluated because field values come from
        // the table's current record. Compiling and evaluating share one try block, so an error
        // from either gives the same "!" form, and a case does not say at which stage its error
        // arose.
        table.GoTo(record);
        TdvExpHandler h(table.ExpLink(), table.TableBaseName(), expr);
        // The constructor has already compiled the expression with the default options, and a
        // compiled expression keeps the options it was compiled with. Other options therefore take
        // effect only through a second Compile after they are set.
        if (caseInsensitive || !partial) {
            h.CaseInsensitive = caseInsensitive;
            h.PartialCompare = partial;
            h.Compile(expr);
        }
        // The text is taken from the compiled form, before evaluation. When Evaluate throws, the
        // function returns from the catch block, so the check of the rendered text covers only
        // expressions that produce a value.
        text = h.Text();
        TdvExpValue v;
        h.Evaluate(v);
        shown = Show(v);
    } catch (const Exception& e) {
        return "!" + e.Message();
    }
    if (expr.find('$') == std::string::npos) {
        std::string again;
        try {
            // The second handler gets no table name, which requires the rendered text to stand on
            // its own: a qualified name such as PEOPLE->NAME has to come out in a form that the
            // link alone can resolve. Starting with an empty expression lets the options be set
            // before the single real Compile.
            TdvExpHandler h(table.ExpLink(), "", "");
            h.CaseInsensitive = caseInsensitive;
            h.PartialCompare = partial;
            h.Compile(text);
            TdvExpValue v;
            h.Evaluate(v);
            again = Show(v);
        } catch (const Exception& e) {
            // An error in the second pass becomes a text as well, so it is reported as a mismatch
            // with the expression and its rendering, instead of leaving the function as an
            // exception.
            again = "!" + e.Message();
        }
        EXPECT_EQ(again, shown) << expr << " rendered as " << text;
    }
    return shown;
}

// GoogleTest builds a new fixture object for each test, so each case starts with a freshly written
// table and a freshly opened handler. Changes a test makes to records or options through this
// handler do not reach the next test; process-wide settings such as DBFDate() do and must be put
// back by hand.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base name of this file becomes the qualifier in expressions, so renaming it would
        // break each case that uses people. or PEOPLE->.
        path_ = WriteFixture(dir_.file("people.dbf"));
        table_ = std::make_unique<DVO_dBHandler>(path_, "", true, false);
    }
    // Members are destroyed in reverse order of declaration, so the handler goes before the
    // directory object that holds its file. Keep table_ after dir_.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<DVO_dBHandler> table_;
};

// The expression is only a pointer, so a caller that builds one at run time must keep its string
// alive until RunCases returns. The expected text is owned, since some cases compute it.
struct Case {
    const char* expr;
    int record;
    std::string expected;
};

// Uses a non-fatal check, so one wrong case does not stop the ones after it. The two options apply
// to the whole list, which is why tests with different options call this several times.
void RunCases(DVO_dBHandler& table, const std::vector<Case>& cases, bool caseInsensitive = false,
              bool partial = true) {
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(table, c.expr, c.record, caseInsensitive, partial), c.expected)
            << c.expr << " on record " << c.record;
    }
}

}  // namespace

// ------------------------------------------------------------ operators

TEST_F(ExprTest, OperatorsAndPrecedence) {
    // Powers group from the left: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512. For dates the right
    // operand decides the type, so BORN + 1 shows as a number and 1 + BORN as a date. Subtracting
    // texts moves the left one's trailing blanks to the end. In the last group, 10 / QTY > 1 .AND.
    // QTY # 0 on record 3 divides by zero on the left, yet the right side is .F. and settles the
    // result; with QTY = 0 on the right nothing is settled and the error comes out.
    RunCases(*table_, {
        {"2^3^2", 1, "64"},
        {"10-4-3", 1, "3"},
        {"1+2*3", 1, "7"},
        {"(1+2)*3", 1, "9"},
        {"7/2", 1, "3.5"},
        // Real exponentiation.
        {"2 ^ 0", 1, "1"},
        {"2 ^ -1", 1, "0.5"},
        {"2 ** 3", 1, "8"},
        {"2 ^ 3.9 > 14.92 .AND. 2 ^ 3.9 < 14.94", 1, ".T."},
        {"1 = 1", 1, ".T."}, {"1 == 1", 1, ".T."}, {"1 # 2", 1, ".T."}, {"1 <> 1", 1, ".F."},
        {"1 != 2", 1, ".T."}, {"2 >= 2", 1, ".T."}, {"2 => 3", 1, ".F."}, {"2 =< 2", 1, ".T."},
        {"1 EQ 1 .and. 1 ne 2 .AND. 3 gt 2 .AND. 2 LT 3 .AND. 3 GE 3 .AND. 3 LE 3", 1, ".T."},
        {"1 < 2 AND 2 < 1", 1, ".F."},
        {"1 < 2 or 2 < 1", 1, ".T."},
        // NOT is a prefix operator binding tighter than AND and OR.
        {".T. .AND. .NOT. .T. .OR. .T.", 1, ".T."},
        {".F. .AND. .NOT. .F. .OR. .F.", 1, ".F."},
        {".NOT. .T. .AND. .F.", 1, ".F."},
        {".NOT. .F. .AND. .T.", 1, ".T."},
        {"!.F.", 1, ".T."},
        {"NOT 1 = 2", 1, ".T."},
        {".NOT. QTY > 0 .OR. OK", 2, ".T."},
        {".T. = .NOT. .F.", 1, ".T."},
        // Numbers: 12.AND.X reads 12, .AND., X.
        {"12.AND..T.", 1, "!The two sides of an operation do not match"},
        {"- + 1", 1, "1"},
        {"-", 1, "0"},
        {"-2.50", 1, "-2.5"},
        // Dates.
        // The right operand gives the type.
        {"BORN + 1", 1, "2460376"},
        {"1 + BORN", 1, "{2460376}"},
        {"BORN - {03/04/2024}", 1, "{1}"},
        {"BORN > {12/31/1999}", 1, ".T."},
        // Texts: trailing blanks, empty texts, $ and joins.
        {"'SMITH' = 'SMITH   '", 1, ".T."},
        {"NAME = 'SMITH'", 1, ".T."},
        {"NAME = ''", 2, ".F."},
        {"NAME > ''", 2, ".T."},
        {"'' = ''", 1, ".T."},
        {"'' < 'a'", 1, ".T."},
        {"'ab' $ 'xaby'", 1, ".T."},
        {"'' $ 'xaby'", 1, ".F."},
        {"'MIT' $ NAME", 1, ".T."},
        {"'AB  ' - 'CD'", 1, "'ABCD  '"},
        {"'AB' + 'CD'", 1, "'ABCD'"},
        {"TRIM(NAME) + '/' + CITY", 1, "'SMITH/Berlin    '"},
        {"'a' < 'B'", 1, ".T."},
        {"'Smith' = 'SMITH'", 1, ".F."},
        // Errors of evaluation.
        {".T. = 1", 1, "!The two sides of an operation do not match"},
        {".T. + .T.", 1, "!A number value is required but invalid"},
        {".T. > .F.", 1, "!A assigned value is required but invalid"},
        {"'A' * 'B'", 1, "!A assigned value is required but invalid"},
        {"1 $ 2", 1, "!A assigned value is required but invalid"},
        {"1 / 0", 1, "!Division by zero in / operation"},
        {"QTY / (QTY - QTY)", 1, "!Division by zero in / operation"},
        {"10 ^ 400", 1, "!Numeric overflow in ^ operation"},
        {"0 ^ -1", 1, "!Numeric overflow in ^ operation"},
        {"() = ()", 1, "none"},
        // A side that fails does not matter when the other one decides.
        {"QTY # 0 .AND. 10 / QTY < 1", 1, ".T."},
        {"QTY # 0 .AND. 10 / QTY > 1", 3, ".F."},
        {"10 / QTY > 1 .AND. QTY # 0", 3, ".F."},
        {"QTY = 0 .OR. 10 / QTY > 1", 3, ".T."},
        {"10 / QTY > 1 .OR. QTY = 0", 3, ".T."},
        {"QTY = 0 .AND. 10 / QTY > 1", 3, "!Division by zero in / operation"},
        {"QTY # 0 .OR. 10 / QTY > 1", 3, "!Division by zero in / operation"},
        {"1 / 0 > 1 .OR. 1 / 0 > 1", 3, "!Division by zero in / operation"},
        {".T. .OR. 5", 1, "!The two sides of an operation do not match"},
        {".F. .AND. 'x'", 1, "!The two sides of an operation do not match"},
    });
}

TEST_F(ExprTest, TextComparisonOptions) {
    // With partial comparison on, * and ? in the right-hand text act as wildcards for = and #.
    // NAME > 'SM*' is .F. on record 1 because SMITH matches the pattern and so does not count as
    // greater.
    RunCases(*table_, {
        {"NAME = 'SM*'", 1, ".T."},
        {"NAME = 'SM*'", 3, ".F."},
        {"NAME # 'SM*'", 3, ".T."},
        {"NAME > 'SM*'", 1, ".F."},
        {"NAME = '*IT*'", 1, ".T."},
        {"NAME = 'S?I*'", 1, ".T."},
        {"NAME = 'S?X*'", 1, ".F."},
        {"CITY = 'berlin'", 1, ".F."},
    });
    // The argument after the list turns case-insensitive comparison on, and it combines with
    // wildcards: Berlin then equals ber* although the first letters differ in case.
    RunCases(*table_, {
        {"'Smith' = 'SMITH'", 1, ".T."},
        {"CITY = 'berlin'", 1, ".T."},
        {"CITY = 'ber*'", 1, ".T."},
        {"'a' < 'B'", 1, ".T."},
    }, true);
    RunCases(*table_, {
        {"NAME = 'SM*'", 1, ".F."},
        {"NAME > 'SM*'", 1, ".T."},
    }, false, false);
}

TEST_F(ExprTest, OptionsAreFixedWhenCompiled) {
    table_->GoTo(1);
    TdvExpHandler h(table_->ExpLink(), "", "CITY = 'berlin'");
    // The expression was compiled by the constructor, so this assignment leaves it as it is:
    // Berlin still differs from berlin in the first evaluation. Only the Compile call further down
    // picks the option up and turns the result to .T.
    h.CaseInsensitive = true;
    TdvExpValue v;
    h.Evaluate(v);
    EXPECT_FALSE(v.Logical);
    h.Compile("CITY = 'berlin'");
    h.Evaluate(v);
    EXPECT_TRUE(v.Logical);
}

// ------------------------------------------------------------ fields

TEST_F(ExprTest, FieldVariablesAndTableFunctions) {
    // A field's text keeps its padding, so LEN(NAME) is the full width of 10, while LEN('NAME')
    // measures the literal and is 4, which shows that the argument is not taken as a field name. A
    // blank between a function name and its parenthesis stops it from being read as a call.
    // FIELDNO counts from 1 and returns 0 for an unknown name, whereas TYPE raises an error. A
    // name that is neither variable nor function is reported as an unknown function, as is the
    // qualifier of another table.
    RunCases(*table_, {
        {"NAME", 1, "'SMITH     '"},
        {"people.NAME", 1, "'SMITH     '"},
        {"PEOPLE->NAME", 1, "'SMITH     '"},
        {"QTY", 1, "12.5"},
        {"QTY", 2, "-3"},
        {"BORN", 1, "{2460375}"},
        {"BORN", 2, "{0}"},
        {"EMPTY(BORN)", 2, ".T."},
        {"OK", 1, ".T."},
        {"OK", 2, ".F."},
        {"NOTE", 1, "'hello memo'"},
        {"NOTE", 2, "''"},
        {"RECNO()", 2, "2"},
        {"DELETED()", 3, ".T."},
        {"DELETED()", 1, ".F."},
        {"EOF() .OR. BOF()", 2, ".F."},
        {"TYPE('born')", 1, "'D'"},
        {"TYPE('NOTE')", 1, "'M'"},
        {"TYPE('nothing')", 1, "!There is no field name NOTHING"},
        {"OK .AND. PEOPLE.OK", 1, ".T."},
        {"PEOPLE.QTY = QTY", 1, ".T."},
        {"FIELDNO('qty')", 1, "3"},
        {"FIELDNO('nothing')", 1, "0"},
        // The global LEN comes first.
        {"LEN(NAME)", 1, "10"},
        {"LEN('NAME')", 1, "4"},
        {"TRUE .AND. .NOT. FALSE", 1, ".T."},
        {"PI = PI()", 1, ".T."},
        {"UPPER (NAME)", 1, "!There is no function for UPPER"},
        {"NOSUCH", 1, "!There is no function for NOSUCH"},
        {"NOSUCH(1)", 1, "!There is no function for NOSUCH"},
        {"OTHER->NAME", 1, "!There is no function for OTHER"},
    });
}

TEST_F(ExprTest, TheTablesLinkRegistersBothNamesOfEveryField) {
    TdvExpUserLink* link = table_->ExpLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Functions.Count(), 6u);
    // Six fields with two names each, the bare one and the one qualified with the table name, give
    // 12. The count has to be taken before the test adds a variable of its own below.
    EXPECT_EQ(link->Variables.Count(), 12u);
    const TdvUserDefFieldVar* v = link->FindVariable("people.qty");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Names(), "QTY;PEOPLE.QTY");
    EXPECT_EQ(v->DisplayName(), "QTY");
    EXPECT_EQ(v->Kind(), kExpKindField);
    EXPECT_EQ(v->Width(), 8);
    EXPECT_EQ(link->FindVariable("name")->Width(), 10);
    // Only the first ten characters of a name are compared.
    EXPECT_EQ(link->FindVariable("PEOPLE.QTYXYZ"), v);
    // PEOPLE.NAME has eleven characters, one more than are compared, and a direct lookup on the
    // link does not find it, while PEOPLE.QTY with exactly ten is found. In expressions the
    // qualified form still works because Eval hands the table name to the handler.
    EXPECT_EQ(link->FindVariable("PEOPLE.NAME"), nullptr);
    // The double negation expects true: the first TdvSDVTrue is accepted. The second carries the
    // same name, and the link refuses it with false.
    EXPECT_FALSE(link->AddVariable(std::make_shared<TdvSDVTrue>()) == false);
    EXPECT_FALSE(link->AddVariable(std::make_shared<TdvSDVTrue>()));
}

// ------------------------------------------------------------ functions

TEST_F(ExprTest, BuiltInFunctions) {
    // The third argument of AT picks an occurrence, not a start position: banana has its a at 2, 4
    // and 6, so 2 gives 4, and 5 runs out and gives the last one, 6. STRTRAN with 2, 1 starts at
    // the second match and replaces one. LEFT pads to the width asked for, RIGHT does not, and the
    // Pad functions never cut. MOD drops the fractions first, so 7.9 and 3.9 give 7 mod 3 = 1, and
    // 0.5 becomes a zero divisor. IIF evaluates only the branch it returns, so 1/0 in the other
    // raises nothing.
    RunCases(*table_, {
        {"AT('a', 'banana', 2)", 1, "4"},
        {"AT('a', 'banana', 5)", 1, "6"},
        {"AT('x', 'banana')", 1, "0"},
        {"AT('ana', 'banana', 2)", 1, "4"},
        {"ATC('A', 'banana')", 1, "2"},
        {"ASC('')", 1, "0"},
        {"ASC('A')", 1, "65"},
        {"LEFT('abc', 5)", 1, "'abc  '"},
        {"LEFT('abc', 0.01)", 1, "''"},
        {"LEFT('abc', 2)", 1, "'ab'"},
        {"RIGHT('abc', 0)", 1, "''"},
        {"RIGHT('abc', 5)", 1, "'abc'"},
        {"RIGHT('abc', 2)", 1, "'bc'"},
        {"SUBSTR('abcdef', 3)", 1, "'cdef'"},
        {"SUBSTR('abcdef', 0)", 1, "''"},
        {"SUBSTR('abcdef', -2, 3)", 1, "'abc'"},
        {"SUBSTR('abcdef', 2, 2)", 1, "'bc'"},
        {"SUBSTR('abcdef', 7)", 1, "''"},
        {"SUBSTR('abcdef', 5, 9)", 1, "'ef'"},
        {"STR(3.14159, 6, 2)", 1, "'  3.14'"},
        {"STR(123456, 3)", 1, "'***'"},
        {"STR(2.5, 3)", 1, "'  3'"},
        {"STR(-2.5, 3)", 1, "' -3'"},
        {"STR(42)", 1, "'        42'"},
        {"STRZERO(-5, 4)", 1, "'00-5'"},
        {"STRZERO(7, 3)", 1, "'007'"},
        {"STRTRAN('a.b.c.d', '.', '-', 2, 1)", 1, "'a.b-c.d'"},
        {"STRTRAN('a.b.c.d', '.')", 1, "'abcd'"},
        {"STRTRAN('aaa', 'aa', 'b')", 1, "'ba'"},
        {"STRTRAN('', '.', '-')", 1, "''"},
        {"PADR(5, 4, '*')", 1, "'5***'"},
        {"PADL('abc', 2)", 1, "'abc'"},
        {"PADL('ab', 6, 'xy')", 1, "'xyxyab'"},
        {"PADC('ab', 6, 'xy')", 1, "'xyabxy'"},
        {"PADC(NAME, 7)", 1, "' SMITH '"},
        {"PADL(1.5, 5)", 1, "'  1.5'"},
        {"PADR('a', 3, '')", 1, "!A Char value is required but invalid"},
        {"PADR('a', 3, 1)", 1, "!A Char value is required but invalid"},
        {"PADR((), 3)", 1, "!Value needed for Argument 1 of Pad"},
        {"PADR(, 3)", 1, "!Number needed for Argument 2 of PADR"},
        {"PROPER([o'neil mc-donald])", 1, "'O'neil Mc-Donald'"},
        {"PROPER('hELLO wORLD')", 1, "'Hello World'"},
        {"DESCEND('A')", 1, "'\xbf'"},
        {"DESCEND(BORN)", 1, "{2771433}"},
        {"DESCEND(3)", 1, "-3"},
        {"DESCEND(.T.)", 1, ".F."},
        {"EMPTY(BORN)", 1, ".F."},
        {"EMPTY('  ')", 1, ".T."},
        {"EMPTY(NAME)", 2, ".T."},
        {"EMPTY(0)", 1, ".T."},
        {"EMPTY(.F.)", 1, ".T."},
        {"EMPTY(CTOD(''))", 1, ".T."},
        {"INLIST(NAME, 'SMITH', 'JONES')", 1, ".T."},
        {"INLIST('SMITH', NAME)", 1, ".F."},
        {"INLIST(3, 1, 2, 3)", 1, ".T."},
        {"INLIST(3, 1, 'x')", 1, ".F."},
        {"INLIST()", 1, ".F."},
        {"MAX(3, 'a')", 1, "!All arguments for Max() must be of the same type"},
        {"MAX()", 1, "!A value is required for Max()"},
        {"MIN()", 1, "!A value is required for Min()"},
        {"MAX(3, 9, 4)", 1, "9"},
        {"MIN('b', 'a', 'c')", 1, "'a'"},
        {"MAX(BORN, {01/01/2030})", 1, "{2462503}"},
        {"VAL('  12.5  ')", 1, "12.5"},
        {"VAL('12abc')", 1, "0"},
        {"VAL('')", 1, "0"},
        {"VAL('-1.5e2')", 1, "-150"},
        {"VAL('inf')", 1, "0"},
        {"VAL('0x10')", 1, "0"},
        {"CHR(256)", 1, "!A Byte value is required but invalid"},
        {"CHR(-1)", 1, "!A Byte value is required but invalid"},
        {"CHR(65.4)", 1, "'A'"},
        {"FV(100, 0.05, 10, 0, 2)", 1, "!Argument for FV PaymentTime must be 0 or 1"},
        {"PV(100, 0.05, 10, 0, 2)", 1, "!Argument for PV PaymentTime must be 0 or 1"},
        {"FV(100, -1, 10)", 1, "!FutureValue"},
        {"PV(100, -2, 10)", 1, "!PresentValue"},
        {"FV(100, 9, 1000)", 1, "!Numeric overflow in FV operation"},
        {"FV(100, 0, 10)", 1, "1000"},
        {"ABS('x')", 1, "!Number needed for Argument 1 of ABS"},
        {"ABS()", 1, "!Number needed for Argument 1 of ABS"},
        {"ABS(-2)", 1, "2"},
        {"ACOS(2)", 1, "!Argument for ACOS must be -1 to +1"},
        {"ASIN(-1.5)", 1, "!Argument for ASIN must be -1 to +1"},
        {"LOG(0)", 1, "!Argument for LOG must be > 0"},
        {"LOG10(-1)", 1, "!Argument for LOG10 must be > 0"},
        {"LOG10(1000)", 1, "3"},
        {"MOD(7, 3)", 1, "1"},
        {"MOD(-7, 3)", 1, "-1"},
        {"MOD(7.9, 3.9)", 1, "1"},
        {"MOD(7, 0.5)", 1, "!Division by zero in MOD operation"},
        {"ROUND(2.5)", 1, "3"},
        {"ROUND(-2.5)", 1, "-3"},
        {"ROUND(2.675, 2)", 1, "2.68"},
        {"ROUND(1234, -2)", 1, "1200"},
        {"INT(-2.7)", 1, "-2"},
        {"CEILING(2.1)", 1, "3"},
        {"FLOOR(-2.1)", 1, "-3"},
        {"SPACE(3)", 1, "'   '"},
        {"SPACE(-1)", 1, "''"},
        {"ALLTRIM('  a b  ')", 1, "'a b'"},
        {"LTRIM('  a ')", 1, "'a '"},
        {"RTRIM('  a ')", 1, "'  a'"},
        {"TRIM(NAME)", 1, "'SMITH'"},
        {"UPPER(CITY)", 2, "'PARIS     '"},
        {"LOWER(CITY)", 3, "'london    '"},
        {"UPPER('café x')", 1, "'CAFÉ X'"},
        {"LOWER('ÉTÉ')", 1, "'été'"},
        {"SOUNDEX('Robert')", 1, "'R163'"},
        {"UPPER(')')", 1, "')'"},
        {"UPPER(\"a,b\" + [(]) + 'x'", 1, "'A,B(x'"},
        {"IIF(OK, 'yes', 1/0)", 1, "'yes'"},
        {"IIF(OK, 1/0, 'no')", 2, "'no'"},
        {"IIF(1, 2, 3)", 1, "!Boolean needed for Argument 1 of IIF"},
        {"BETWEEN(QTY, 0, 20)", 1, ".T."},
        {"BETWEEN(QTY, 0, 20)", 2, ".F."},
        {"BETWEEN('b', 'a', 'c')", 1, ".T."},
        {"BETWEEN(BORN, {01/01/2024}, {12/31/2024})", 1, ".T."},
        {"BETWEEN(1, 'a', 'c')", 1, "!Number needed for Argument 2 of BETWEEN"},
        {"DTOS(BORN)", 1, "'20240305'"},
        {"DTOS(CTOD(''))", 1, "'        '"},
        {"DTOC(BORN)", 1, "'03/05/2024'"},
        {"DTOC(BORN, 1)", 1, "'20240305'"},
        {"DTOC(CTOD(''))", 1, "'          '"},
        {"CTOD('03/05/2024') = BORN", 1, ".T."},
        {"CTOD('13/45/2024')", 1, "!'13/45/2024' is not a valid date"},
        {"DOW(BORN)", 1, "3"},
        {"DOW(CTOD(''))", 1, "0"},
        {"DATE() > {01/01/2020}", 1, ".T."},
        {"DTOR(180) = PI", 1, ".T."},
        {"RTOD(PI)", 1, "180"},
        {"ATN2(1, 0) * 2 = PI", 1, ".T."},
        {"COS(0) + SIN(0) + TAN(0) + ATAN(0)", 1, "1"},
        {"ROUND(PI, 4)", 1, "3.1416"},
    });
}

// A width no field can hold (more than 65535 characters) is refused with an
// error naming the function before the text is made: STRZERO(7, 8888888883)
// asked for 4 GiB. The widest text a field holds is still made, and a number
// of 300 decimals is written whole.
TEST_F(ExprTest, WidthsNoFieldHoldsAreRefused) {
    // The limit itself is allowed: three texts of 65535 characters add up to 196605, while 65536
    // is refused. In STR(10^308, 700, 300) the 300 decimals fill the last positions, which puts
    // the point at 700 - 300 = 400, so two characters from there are ".0". Removing the zeros from
    // the last 300 characters leaves nothing, which shows that each decimal was written.
    RunCases(*table_, {
        {"STRZERO(7, 8888888883)", 1, "!Argument for STRZERO must be 65535 or less"},
        {"STR(7, 65536)", 1, "!Argument for STR must be 65535 or less"},
        {"SPACE(65536)", 1, "!Argument for SPACE must be 65535 or less"},
        {"LEFT('a', 10000000000)", 1, "!Argument for LEFT must be 65535 or less"},
        {"PADL('a', 70000)", 1, "!Argument for PADL must be 65535 or less"},
        {"PADC(1, 10^300, '*')", 1, "!Argument for PADC must be 65535 or less"},
        {"PADR(NAME, 65536)", 1, "!Argument for PADR must be 65535 or less"},
        {"LEN(SPACE(65535)) + LEN(STRZERO(7, 65535)) + LEN(PADR('a', 65535))", 1, "196605"},
        {"SUBSTR(STR(10^308, 700, 300), 400, 2)", 1, "'.0'"},
        {"STRTRAN(RIGHT(STR(10^308, 700, 300), 300), '0', '')", 1, "''"},
    });
}

TEST_F(ExprTest, StrWithoutWidthTakesTheLinksWidth) {
    TdvExpUserLink* link = table_->ExpLink();
    // Without a width STR uses the link's StrWidth, which gives ten characters here; 12.5 is
    // rounded to 13 because no decimals are asked for.
    RunCases(*table_, {{"STR(QTY)", 1, "'        13'"}});
    // A negative value makes the width follow the argument: 8 for the field QTY and 3 for the
    // literal 123. A computed value such as QTY + 1 has no width of its own, so the result is an
    // empty text.
    link->StrWidth = -1;  // the argument's own width: the field's 8
    RunCases(*table_, {{"STR(QTY)", 1, "'      13'"}, {"STR(QTY + 1)", 1, "''"}, {"STR(123)", 1, "'123'"}});
    // Two digits do not fit into one character, so the result is filled with a star. An explicit
    // width in the call takes precedence over the link's.
    link->StrWidth = 1;
    RunCases(*table_, {{"STR(QTY)", 1, "'*'"}, {"STR(QTY, 5, 1)", 1, "' 12.5'"}});
    // With no link at all STR falls back to ten characters, here nine blanks and the digit.
    TdvExpHandler unlinked(nullptr, "", "STR(7)");
    TdvExpValue v;
    unlinked.Evaluate(v);
    EXPECT_EQ(v.Text, "         7");
}

TEST_F(ExprTest, DatesAndNumbersFollowTheInjectedSettings) {
    TdvDBFDate& date = DBFDate();
    // DBFDate() hands out one shared object, and the decimal separator is set process-wide too.
    // Later tests expect the former values, so both are put back at the end; the checks in between
    // are non-fatal, so a failed one still reaches that code.
    std::string format = date.ShortDateFormat;
    char separator = date.DateSeparator;
    // The slash in the pattern stands for DateSeparator and is not printed as such: with the
    // separator set to a point, BORN shows as 05.03.2024. Both settings therefore have to be
    // changed together.
    date.ShortDateFormat = "dd/MM/yyyy";
    date.DateSeparator = '.';
    // The separator replaces the point, it is not accepted beside it. VAL('12,5') becomes 12.5,
    // and VAL('12.5') is no longer a number and gives 0.
    SetExpDecimalSeparator(',');
    RunCases(*table_, {
        {"DTOC(BORN)", 1, "'05.03.2024'"},
        {"{05.03.2024} = BORN", 1, ".T."},
        {"CTOD('05.03.2024') = BORN", 1, ".T."},
        {"VAL('12,5')", 1, "12.5"},
        {"VAL('12.5')", 1, "0"},
    });
    date.ShortDateFormat = format;
    date.DateSeparator = separator;
    SetExpDecimalSeparator('.');
}

// The program takes the user's date order at start-up: DTOC, CTOD and
// {...} literals follow it. The settings are those FromUserLocale makes of
// each locale's date format (and the locale itself where it is installed).
TEST_F(ExprTest, DatesFollowTheUsersLocale) {
    TdvDBFDate& date = DBFDate();
    // A copy of the whole object, not a reference, so that any setting changed by SetUserFormat
    // can be undone before each format and at the end of the test.
    const TdvDBFDate saved = date;
    struct Locale {
        const char* Name;
        const char* CFormat;    // the C library's D_FMT
        const char* Separator;  // the separator found in it
        const char* Shown;      // 5 March 2024
    };
    // The first three columns feed the conversion, the last is what DTOC must print. The Japanese
    // format separates with characters of several bytes, different after year, month and day, and
    // the expected date uses a plain slash instead.
    const Locale locales[] = {
        {"de_DE.UTF-8", "%d.%m.%Y", ".", "05.03.2024"},
        {"ru_RU.UTF-8", "%d.%m.%Y", ".", "05.03.2024"},
        {"en_US.UTF-8", "%m/%d/%Y", "/", "03/05/2024"},
        {"sv_SE.UTF-8", "%Y-%m-%d", "-", "2024-03-05"},
        {"ja_JP.UTF-8", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "\xE5\xB9\xB4", "2024/03/05"},
    };
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.Name);
        // One set of settings is always built by hand from the table above, so each date order is
        // tested even on a machine that lacks the locale.
        std::vector<TFormatSettings> users(1);
        users[0].DateSeparator = l.Separator;
        users[0].ShortDateFormat = StrftimeToDelphiPattern(l.CFormat, l.Separator, ":");
        // newlocale returns a null handle when the system does not have the locale. The handle is
        // used only to find that out and is freed at once; the locale's own settings are added as
        // a second set only when it exists.
        if (locale_t probe = newlocale(LC_ALL_MASK, l.Name, static_cast<locale_t>(0))) {
            freelocale(probe);
            users.push_back(TFormatSettings::FromLocaleName(l.Name));
        }
        const std::string shown = std::string("'") + l.Shown + "'";
        // These strings are named variables because the cases built from them hold only c_str()
        // pointers, which must stay valid while RunCases works through the list.
        const std::string literal = std::string("{") + l.Shown + "} = BORN";
        const std::string read = "CTOD(" + shown + ") = BORN";
        for (const TFormatSettings& user : users) {
            // Starting from the saved settings each time keeps a format that has no effect from
            // passing on what the previous locale left behind.
            date = saved;
            date.SetUserFormat(user);
            RunCases(*table_, {{"DTOC(BORN)", 1, shown}, {literal.c_str(), 1, ".T."}, {read.c_str(), 1, ".T."}});
            EXPECT_EQ(date.StoD(l.Shown), 2460375);
        }
    }
    // A format without a day, a month and a year leaves the current one.
    date = saved;
    // This pattern has quoted text and a week field but none of the three date parts, so it cannot
    // order a date. SetUserFormat must then leave the pattern as it was.
    TFormatSettings odd;
    odd.ShortDateFormat = "\"week\" ww";
    date.SetUserFormat(odd);
    EXPECT_EQ(date.ShortDateFormat, saved.ShortDateFormat);
    date = saved;
}

TEST(ExprFunctions, RegistryHoldsEveryBuiltInOnce) {
    const TdvFunctionReg& reg = GlobalFunctions();
    EXPECT_EQ(reg.Count(), 56u);
    EXPECT_EQ(MakeBuiltInFunctions().size(), 56u);
    // Positions run from 0 to 55, so 56 is the first one past the end. It gives an empty name and
    // a null pointer instead of an error. Adding a built-in function means changing the counts and
    // both of these lookups.
    EXPECT_EQ(reg.NameAt(56), "");
    EXPECT_EQ(reg.FunctionAt(56), nullptr);
    // The lookup uses the upper-case form, while Name() keeps the spelling Round, which is also
    // the one that rendered expressions show.
    ASSERT_NE(reg.Find("ROUND"), nullptr);
    EXPECT_EQ(reg.Find("ROUND")->Name(), "Round");
    EXPECT_EQ(GlobalVariables().Count(), 3u);
    TdvFunctionReg mine;
    // Adding a null function returns true; false is the answer to a name that is already there.
    EXPECT_TRUE(mine.Add(nullptr));
    // Each call to MakeBuiltInFunctions builds a new set, so these two lines offer separate
    // objects with the same name. The first is moved into the registry, the second is refused
    // because of its name.
    EXPECT_TRUE(mine.Add(std::move(MakeBuiltInFunctions().front())));
    EXPECT_FALSE(mine.Add(std::move(MakeBuiltInFunctions().front())));
}

// ------------------------------------------------------------ parsing

TEST(ExprParse, ErrorsWithTheirTexts) {
    // The quoted part of a syntax error is the piece being compiled: 1 + (2 * ) reports only "2
    // *", since the inside of the parentheses is compiled as an expression of its own. A leading
    // period starts a dotted word, so .5 is not a number but a word with no closing period.
    const std::pair<const char*, const char*> cases[] = {
        {"UPPER(NAME", "Missing closing parentheses"},
        {"(1 + 2", "Missing closing parentheses"},
        {"(A = ')')", "Syntax Error in expression \"(A = ')')\""},
        {".5", "Missing closing period"},
        {"1 = .Y.", "Expecting \".T.\" or \".F.\""},
        {"1 =", "Syntax Error in expression \"1 =\""},
        {"1 2", "Syntax Error in expression \"1 2\""},
        {"1 .XOR. 2", "Syntax Error in expression \"1 .XOR. 2\""},
        {"1 .AND 2", "Syntax Error in expression \"1 .AND 2\""},
        {"1 === 2", "Syntax Error in expression \"1 === 2\""},
        {"'abc", "Missing closing \"'\" on literal"},
        {"\"abc", "Missing closing \"\"\" on literal"},
        {"[abc", "Missing closing \"[\" on literal"},
        {"{03/05/2024", "Missing closing \"{\" on literal"},
        {"1 + @", "Syntax Error in expression \"1 + @\""},
        {"NAME", "There is no function for NAME"},
        {"NOSUCH(1)", "There is no function for NOSUCH"},
        {"1 + (2 * )", "Syntax Error in expression \"2 *\""},
        {"{31/31/2024}", "'31/31/2024' is not a valid date"},
    };
    for (const auto& [expr, message] : cases) {
        std::string got = "(no error)";
        try {
            // Nothing is evaluated here, so each of these errors has to come from compiling,
            // including the impossible date in braces. The link is null, which is why even a plain
            // NAME is unknown.
            TdvExpHandler h(nullptr, "", expr);
        } catch (const EDravelExpression& e) {
            got = e.Message();
        }
        EXPECT_EQ(got, message) << expr;
    }
}

TEST(ExprParse, RenderingAndFieldList) {
    struct Row {
        const char* expr;
        const char* text;
        const char* fields;
    };
    // Rendering drops blanks, writes variable names in capitals, removes the table qualifier and
    // uses each function's registered spelling. An omitted argument vanishes, so SUBSTR(LAST,,2)
    // becomes SUBSTR(LAST,2). Literals get double quotes unless the text holds one; then single
    // quotes, and brackets when it holds both. The field list follows the order of appearance and
    // ends each name with a semicolon.
    const Row rows[] = {
        {"LAST + FIRST", "LAST+FIRST", "LAST;FIRST;"},
        {"UPPER(LAST)+FIRST", "UPPER(LAST)+FIRST", "LAST;FIRST;"},
        {"DTOS(BIRTH)+UPPER(LAST)", "DTOS(BIRTH)+UPPER(LAST)", "BIRTH;LAST;"},
        {"'a' $ LAST", "\"a\"in stringLAST", "LAST;"},
        {"round(1.50, 1)", "Round(1.50,1)", ""},
        {"{03/05/2024}", "{03/05/2024}", ""},
        {"a .and. .not. b .or. (c)", "A.AND..NOT.B.OR.(C)", "A;B;C;"},
        {"customer->last = 'x'", "LAST=\"x\"", "LAST;"},
        {"Customer.first", "FIRST", "FIRST;"},
        {"TRUE .OR. PI > 3", "TRUE.OR.PI>3", ""},
        {"SUBSTR(LAST,,2)", "SUBSTR(LAST,2)", "LAST;"},
        {"UPPER(')')", "UPPER(\")\")", ""},
        // A literal keeps a delimiter its text does not hold.
        {"SUBSTR('abcd\"ef', 2)", "SUBSTR('abcd\"ef',2)", ""},
        {"\"it's\" + [\"q\"]", "\"it's\"+'\"q\"'", ""},
        {"[a\"b'c] $ LAST", "[a\"b'c]in stringLAST", "LAST;"},
        {"-3", "-3", ""},
    };
    // A variable that only has to be found by name and counted as a field. Returning kExpKindField
    // is what puts it into FieldList, where TRUE and PI do not appear. No value is supplied,
    // because this test compiles and renders without evaluating.
    struct Var : TdvUserDefFieldVar {
        explicit Var(const char* n) : TdvUserDefFieldVar(n) {}
        int Kind() const override { return kExpKindField; }
    };
    TdvExpUserLink link;
    for (const char* n : {"LAST", "FIRST", "BIRTH", "A", "B", "C"}) link.AddVariable(std::make_shared<Var>(n));
    for (const Row& r : rows) {
        TdvExpHandler h(&link, "CUSTOMER", r.expr);
        EXPECT_EQ(h.Text(), r.text) << r.expr;
        EXPECT_EQ(h.FieldList(kExpKindField), r.fields) << r.expr;
        if (std::string(r.text).find("in string") == std::string::npos) {
            // The rendered text must be stable: compiled again without the table name, it has to
            // render to exactly the same text.
            TdvExpHandler again(&link, "", h.Text());
            EXPECT_EQ(again.Text(), r.text) << r.expr;
        }
    }
    TdvExpHandler blank(&link, "", "   ");
    EXPECT_FALSE(blank.HasTree());
    EXPECT_EQ(blank.OperandCount(), 0);
    EXPECT_EQ(blank.Text(), "");
    // The names and literals are LAST, FIRST, 'x' and 'a', which makes four, so the expected five
    // takes in more than these leaves.
    TdvExpHandler counted(&link, "", "UPPER(LAST) + (FIRST + 'x') = 'a'");
    EXPECT_EQ(counted.OperandCount(), 5);
}

TEST(ExprParse, EvaluateToStoresByType) {
    TdvExpHandler h(nullptr, "", "");
    TdvVariant v;
    // An empty expression is no error here: the variant ends up as a text and the result type
    // stays unknown. The same handler is then compiled again for each following case.
    h.EvaluateTo(v);
    EXPECT_EQ(v.GetType(), TdvVariant::Text);
    EXPECT_EQ(h.ResultType(), kExpUnknown);
    h.Compile("'ab' + 'c'");
    h.EvaluateTo(v);
    EXPECT_EQ(v.AsString(), "abc");
    h.Compile("{03/05/2024} + 0.5");
    h.EvaluateTo(v);
    EXPECT_EQ(h.ResultType(), kExpNumber);
    // With the date on the right the sum is a date. 0.5 + 2460375 is 2460375.5, and the variant
    // receives the whole day 2460375 as an integer. The reversed order above gives a number.
    h.Compile("0.5 + {03/05/2024}");
    h.EvaluateTo(v);
    EXPECT_EQ(h.ResultType(), kExpDate);
    EXPECT_EQ(v.GetType(), TdvVariant::Integer);
    EXPECT_EQ(v.AsDate(), 2460375);
    h.Compile("1 < 2");
    h.EvaluateTo(v);
    EXPECT_TRUE(v.AsBoolean());
}

TEST(ExprParse, DeepAndHugeExpressionsFailCleanly) {
    // Returns the value or the error text, so both outcomes are compared in the same way. Only the
    // engine's own expression error is caught; any other exception leaves the lambda and fails the
    // test.
    auto errorOf = [](const std::string& text) {
        try {
            TdvExpHandler h(nullptr, "", text);
            TdvExpValue v;
            h.Evaluate(v);
            return Show(v);
        } catch (const EDravelExpression& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(errorOf(std::string(10000, '(') + "1" + std::string(10000, ')')), "Expression is nested too deeply");
    EXPECT_EQ(errorOf("ABS(" + std::string(10000, '(') + "1" + std::string(10000, ')') + ")"),
              "Expression is nested too deeply");
    // A long chain without parentheses counts as nesting too. About half a million additions are
    // refused just like deep parentheses, while the 400 at the end of this test are accepted.
    std::string sum = "1";
    while (sum.size() < 1000000) sum += "+1";
    EXPECT_EQ(errorOf(sum), "Expression is nested too deeply");
    std::string ands = ".T.";
    while (ands.size() < 1000000) ands += " .AND. .NOT. .F.";
    EXPECT_EQ(errorOf(ands), "Expression is nested too deeply");
    // These parentheses are nested far beyond the limit, but none is closed, and that is the error
    // reported first.
    EXPECT_EQ(errorOf(std::string(1000000, '(')), "Missing closing parentheses");
    EXPECT_EQ(errorOf("'" + std::string(1000000, 'x')), "Missing closing \"'\" on literal");
    // Within the limits all is well.
    EXPECT_EQ(errorOf(std::string(200, '(') + "1" + std::string(200, ')')), "1");
    // The leading 1 plus 400 additions gives 401.
    std::string fine = "1";
    for (int i = 0; i < 400; ++i) fine += "+1";
    EXPECT_EQ(errorOf(fine), "401");
}

// Runs of dBase words, operators, literals and stray bytes: each text is
// compiled (and evaluated on every record) or refused with the engine's
// error; a compiled text's rendering compiles to the same rendering.
TEST(ExprFuzz, AnyTextCompilesOrIsRefused) {
    TempDir dir;
    const std::string path = WriteFixture(dir.file("f.dbf"));
    DVO_dBHandler table(path, "", true, false);
    // The list mixes whole operands with halves such as "UPPER(", single quotes and open braces,
    // so joined words form both valid and broken texts. F is the base name of f.dbf; the qualified
    // words depend on that file name.
    const char* const words[] = {
        "NAME", "CITY", "QTY", "BORN", "OK", "NOTE", "F->NAME", "F.CITY", "UPPER(", "TRIM(", "SUBSTR(", "STR(",
        "DTOS(", "CTOD(", "IIF(", "VAL(", "LEN(", "CHR(", "RECNO()", "DELETED()", "DATE()", ",", "(", ")", "+", "-",
        "*", "/", "^", "**", "=", "==", "#", "<>", "!=", "<", ">", "<=", ">=", "$", "!", ".AND.", ".OR.", ".NOT.",
        "AND", "or", "NOT", ".T.", ".F.", ".X.", "'a'", "\"b\"", "[c]", "'", "\"", "[", "]", "'x\"y'", "[p'q\"r]",
        "{03/05/2024}", "{", "}", "1", "2.5", "-3", ".5", "12.", "0", "9999999999", " ", "  ", "\t", "@", "\xc3\xa9",
        "\xff", "\x01"};
    const int count = static_cast<int>(sizeof(words) / sizeof(words[0]));
    // The fixed seed makes each run produce the same texts. The C++ standard defines the output of
    // mt19937, and taking a plain remainder avoids the distribution classes, whose results may
    // differ between libraries.
    std::mt19937 rng(20260307u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = 1 + pick(12); n > 0; --n) text += words[pick(count)];
        // Every eighth round overwrites one byte with a random value, which may be zero; the
        // handler receives a std::string, so the text is not cut there. The check for an empty
        // text guards pick, which would divide by zero.
        if (round % 8 == 0 && !text.empty()) text[static_cast<size_t>(pick(static_cast<int>(text.size())))] = static_cast<char>(rng());
        std::string rendered;
        try {
            TdvExpHandler h(table.ExpLink(), "F", text);
            rendered = h.Text();
            // Counted after compiling and rendering have succeeded, so texts that later fail in
            // evaluation still count.
            ++compiled;
            for (int64_t record = 1; record <= 3; ++record) {
                table.GoTo(record);
                TdvExpValue v;
                // The inner try keeps an evaluation error, such as a division by zero on one
                // record, from ending the round: the other records are still evaluated and the
                // rendering is still checked. An exception of another type passes both levels and
                // fails the test.
                try {
                    h.Evaluate(v);
                } catch (const EDravelExpression&) {
                } catch (const EDravelError&) {
                }
            }
        } catch (const EDravelExpression&) {
            continue;
        } catch (const EDravelError&) {
            continue;
        }
        if (rendered.find("in string") != std::string::npos) continue;
        try {
            TdvExpHandler again(table.ExpLink(), "", rendered);
            EXPECT_EQ(again.Text(), rendered) << text;
        } catch (const Exception& e) {
            ADD_FAILURE() << text << " rendered as " << rendered << " does not compile: " << e.Message();
        }
    }
    // Guards against a test that passes for nothing: if nearly all texts were refused, the checks
    // on rendering would hardly run.
    EXPECT_GT(compiled, 100);
}

// ------------------------------------------------------------ threads

TEST(ExprThreads, TwoTablesEvaluatePadAndStrAtOnce) {
    TempDir dir;
    std::string a = WriteFixture(dir.file("a.dbf"));
    std::string b = WriteFixture(dir.file("b.dbf"));
    const char* expr = "PADC(TRIM(NAME), 12, '*-') + PADL(QTY, 8, '.') + PADR(CITY, 3) + STR(QTY, 9, 3) + "
                       "STRZERO(RECNO(), 4) + STRTRAN(CITY, 'i', 'I')";
    // Opens its own table and compiles its own expression on each call, so the two threads have
    // only process-wide things in common, such as the registry of built-in functions. It returns
    // the text of one round, or a description of the first round that differs.
    auto run = [&](const std::string& path, int rounds) {
        DVO_dBHandler table(path, "", false, true);
        TdvExpHandler h(table.ExpLink(), "", expr);
        TdvExpValue v;
        std::string first;
        std::string round;
        for (int r = 0; r < rounds; ++r) {
            round.clear();
            for (int64_t n = 1; n <= 3; ++n) {
                table.GoTo(n);
                h.Evaluate(v);
                round += v.Text + "|";
            }
            // The first round is the reference for the rest. A difference is returned as text
            // rather than checked here, so the comparisons all happen on the main thread.
            if (r == 0) first = round;
            if (round != first) return "round " + std::to_string(r) + " differs: " + round;
        }
        return first;
    };
    // One run before any thread starts gives the expected text. Both files have the same contents,
    // so it serves for the second table as well.
    std::string single = run(a, 1);
    // For record 1, SMITH needs 7 more characters to reach 12: three go left as *-* and four go
    // right as -*-*, where the pattern carries on from the left side. Then come ....12.5, Berlin
    // uncut although only 3 characters are asked for, 12.500 in nine characters, 0001, and the
    // city with its i replaced and its blanks kept.
    EXPECT_EQ(single,
              "*-*SMITH-*-*....12.5Berlin   12.5000001BerlIn    |"
              "*-*-*-*-*-*-......-3paris   -3.0000002parIs     |"
              "*-*Jones-*-*.......0LONDON    0.0000003LONDON    |");
    std::string ra, rb;
    // Each thread writes only its own string, and the main thread reads them only after both
    // joins. The 3000 rounds keep the two running long enough to overlap.
    std::thread ta([&] { ra = run(a, 3000); });
    std::thread tb([&] { rb = run(b, 3000); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, single);
    EXPECT_EQ(rb, single);
}

namespace {

using Names = std::vector<std::string>;

TEST(DbfNameLists, FieldAndIndexFileLists) {
    struct Case {
        const char* list;
        const char* separators;
        bool quotes;
        Names want;
    };
    // Each character of the separators string splits the list by itself. With quotes switched on,
    // separators inside them do not split and the quotes are removed; switched off, they are
    // ordinary characters, so "a;b" falls into two names that each keep one quote. A name of
    // blanks only is dropped after trimming, which leaves just one in the last case.
    const Case cases[] = {
        {"NAME;CITY", ";", false, {"NAME", "CITY"}},
        {" NAME ;\tCITY\r\n; ", ";", false, {"NAME", "CITY"}},  // blanks and control characters trimmed
        {";;NAME;;", ";", false, {"NAME"}},                      // empty names dropped
        {"", ";", false, {}},
        {"A,B", ";", false, {"A,B"}},  // a field list splits at ";" only
        {"first.ndx, second;third", ",;", true, {"first.ndx", "second", "third"}},
        {"\"my, index\";other", ",;", true, {"my, index", "other"}},
        {"\"a;b\"", ";", false, {"\"a", "b\""}},  // quotes count only where asked
        {"one,;, ", ",;", true, {"one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitNameList(c.list, c.separators, c.quotes), c.want) << '"' << c.list << '"';
}

TEST(DbfNameLists, KeyExpressionFields) {
    struct Case {
        const char* expression;
        Names want;
    };
    // Both + and - separate fields. In " NAME + -CITY - QTY " the two signs in a row enclose only
    // an empty piece, which is dropped, and blanks around names are trimmed. A trailing + adds
    // nothing either.
    const Case cases[] = {
        {"NAME", {"NAME"}},
        {"NAME+CITY", {"NAME", "CITY"}},
        {" NAME + -CITY - QTY ", {"NAME", "CITY", "QTY"}},
        {"NAME++CITY+", {"NAME", "CITY"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyExpressionFields(c.expression), c.want) << '"' << c.expression << '"';
}

}  // namespace
