// The formula compiler and decoder against the byte forms BIFF8 gives them,
// the round trip over a corpus of formulas, tokens outside the tables kept
// as they are, NAME bodies and RK numbers.

#include "xls/XLSError.h"
#include "xls/XLSFormula.h"

#include <gtest/gtest.h>

namespace {

using namespace xls;

std::string Hex(std::string_view bytes)
{
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[uint8_t(c) >> 4];
        out += d[uint8_t(c) & 15];
    }
    return out;
}

std::string Bytes(std::string_view hex)
{
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

const std::vector<std::string> kSheets = {"Sheet1", "Sheet2", "It's mine", "Sales 2"};

TEST(FormulaCompiler, GivesTheTokensOfEachForm)
{
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"=A1+B1*2", "44 00 00 00 C0 44 00 00 01 C0 1F 00 00 00 00 00 00 00 40 05 03"},
        {"(A1+B1)*2", "44 00 00 00 C0 44 00 00 01 C0 03 15 1F 00 00 00 00 00 00 00 40 05"},
        {"SUM(A1:A3)", "25 00 00 02 00 00 C0 00 C0 42 01 04 00"},
        {"IF(A1>0;1;2)",
         "44 00 00 00 C0 1F 00 00 00 00 00 00 00 00 0D 1F 00 00 00 00 00 00 F0 3F 1F 00 00 00 00 00 00 00 40 42 03 01 00"},
        {"NOW()", "42 00 4A 00"},
        {"SUM", "42 00 04 00"},
        {"SUM(A1;MAX(B1;C1))", "44 00 00 00 C0 44 00 00 01 C0 44 00 00 02 C0 42 02 07 00 42 02 04 00"},
        {"8-2-1", "1F 00 00 00 00 00 00 20 40 1F 00 00 00 00 00 00 00 40 04 1F 00 00 00 00 00 00 F0 3F 04"},
        {"8-2*1", "1F 00 00 00 00 00 00 20 40 1F 00 00 00 00 00 00 00 40 1F 00 00 00 00 00 00 F0 3F 05 04"},
        {"$A$1", "44 00 00 00 00"},
        {"A$1", "44 00 00 00 40"},
        {"$A1", "44 00 00 00 80"},
        {"Sheet2!B3", "5A 01 00 02 00 01 C0"},
        {"'It''s mine'!A1:B2", "3B 02 00 00 00 01 00 00 C0 01 C0"},
        {"'Sales 2'!$C$3", "5A 03 00 02 00 02 00"},
        {"A1:A1", "44 00 00 00 C0"},
        {"TRUE<>FALSE", "1D 01 1D 00 0E"},
        {"\"a+b;c\"", "17 05 01 61 00 2B 00 62 00 3B 00 63 00"},
        {"\"say \"\"hi\"\"\"", "17 08 01 73 00 61 00 79 00 20 00 22 00 68 00 69 00 22 00"},
        {"1E-05", "1F F1 68 E3 88 B5 F8 E4 3E"},
    };
    TXLSFormulaParser parser(kSheets);
    for (const auto& c : cases) EXPECT_EQ(Hex(parser.Compile(c.text)), c.tokens) << c.text;
    EXPECT_EQ(parser.Compile("   "), "");
}

TEST(FormulaCompiler, RefusesWhatItDoesNotKnow)
{
    TXLSFormulaParser parser(kSheets);
    const struct {
        const char* text;
        uint8_t code;
    } cases[] = {
        {"FOO(1)", xlsErrInvalidFormula},
        {"IW1", xlsErrInvalidFormula},
        {"Nowhere!A1", xlsErrInvalidFormula},
        {"\"open", xlsErrInvalidFormula},
        {"A1^2", xlsErrInvalidFormula},
    };
    for (const auto& c : cases) {
        try {
            parser.Compile(c.text);
            ADD_FAILURE() << c.text << " compiled";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.text;
        }
    }
    try {
        parser.Compile("\"" + std::string(256, 'x') + "\"");
        ADD_FAILURE() << "a 256-character string compiled";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xlsErrFormulaStringLength);
    }
}

TEST(FormulaDecoder, GivesTheTextOfEachForm)
{
    const struct {
        const char* tokens;
        const char* text;
        int row, col;
    } cases[] = {
        {"44 00 00 00 C0 44 00 00 01 00 03", "A1+$B$1", 0, 0},
        {"1E 05 00 1E 03 00 04 15", "(5-3)", 0, 0},
        {"1E 01 00 1E 02 00 42 02 04 00", "SUM(1;2)", 0, 0},
        {"21 4A 00", "NOW()", 0, 0},
        {"19 01 00 00 21 4A 00", "NOW()", 0, 0},  // volatile attribute
        {"1E 01 00 1E 02 00 21 1B 00", "ROUND(1;2)", 0, 0},
        {"25 00 00 02 00 00 C0 00 C0 19 10 00 00", "SUM(A1:A3)", 0, 0},
        {"2C FF FF FE C0", "A4", 4, 2},
        {"2C 00 00 00 00", "$A$1", 4, 2},
        {"17 03 00 61 22 62", "\"a\"\"b\"", 0, 0},
        {"3A 01 00 02 00 01 C0", "'Sales 2'!B3", 0, 0},
        {"3B 00 00 00 00 01 00 00 00 01 00", "'It''s mine'!$A$1:$B$2", 0, 0},
        {"1F F1 68 E3 88 B5 F8 E4 3E", "1E-05", 0, 0},
        {"44 00 00 00 C0 1E 00 00 0D 19 02 05 00 1E 01 00 19 08 03 00 1E 02 00 42 03 01 00",
         "IF(A1>0;1;2)", 0, 0},
    };
    // EXTERNSHEET entries: 0 -> sheet 2, 1 -> sheet 3.
    TPtgParser decoder(kSheets, {Bytes("00 00 02 00 02 00"), Bytes("00 00 03 00 03 00")});
    for (const auto& c : cases) {
        ASSERT_EQ(decoder.Decode(0, c.row, Bytes(c.tokens), 0, c.col), 0) << c.tokens;
        EXPECT_EQ(decoder.Result(), c.text) << c.tokens;
    }
}

TEST(FormulaDecoder, FailsOnTokensOutsideItsTables)
{
    TPtgParser decoder(kSheets, {Bytes("00 00 02 00 03 00")});
    for (const char* tokens : {
             "1E 02 00 1E 03 00 07",                // ^
             "1E 02 00 1E 03 00 08",                // &
             "1E 02 00 13",                         // unary minus
             "1E 02 00 14",                         // percent
             "1F 00 00 00 00 00 00 00 C0",          // a negative constant
             "23 01 00 00 00",                      // a name
             "1C 07",                               // an error constant
             "21 FF 00",                            // a function outside the table
             "42 01 2E 00",                         // a call without its argument
             "3A 00 00 00 00 00 C0",                // a range of sheets
             "1E 05",                               // cut short
         }) {
        EXPECT_EQ(decoder.Decode(0, 0, Bytes(tokens), 0, 0), -1) << tokens;
        EXPECT_EQ(decoder.Result(), "") << tokens;
    }
}

TEST(FormulaDecoder, SharedFormulasAreReadForTheirCell)
{
    TPtgParser decoder(kSheets, {});
    // Rows 2-9 of column B: the cell above plus the cell on the left.
    decoder.SharedFormulas().Add(1, Bytes("01 00 08 00 01 01 00 00 0B 00 2C FF FF 00 C0 2C 00 00 FF C0 03"));
    ASSERT_EQ(decoder.Decode(1, 4, "", 0x08, 1), 0);
    EXPECT_EQ(decoder.Result(), "B4+A5");
    // Another sheet holds no shared formula there.
    ASSERT_EQ(decoder.Decode(0, 4, "", 0x08, 1), 0);
    EXPECT_EQ(decoder.Result(), "");
}

// Compiling and decoding give each other back over a corpus of formulas.
TEST(FormulaRoundTrip, DecodingACompiledFormulaGivesItBack)
{
    const char* const corpus[] = {
        "A1+B1*2",
        "(A1+B1)*2",
        "SUM(A1:A3)",
        "IF(A1>0;1;2)",
        "NOW()",
        "SUM(A1;MAX(B1;C1))",
        "8-2-1",
        "$A$1+A$1+$A1",
        "Sheet2!B3",
        "'It''s mine'!$A$1:$B$2",
        "'Sales 2'!C3*2",
        "\"say \"\"hi\"\"\"",
        "\"a+b;c\"",
        "\"Дыня «x»\"",
        "1E-05",
        "0.1+1.5E+300",
        "123456789012",
        "ROUND(A1/3;2)",
        "VLOOKUP(A1;Sheet2!$A$1:$B$9;2;FALSE)",
        "CONCATENATE(LEFT(A1;2);\"-\";RIGHT(A1;2))",
        "AND(A1>=1;A1<=10;A1<>5)",
        "DATE(2008;1;1)-TODAY()",
        "(((A1)))",
        "SUBTOTAL(9;A1:A10)/COUNTA(A1:A10)",
        "IV65536",
    };
    TXLSFormulaParser compiler(kSheets);
    TPtgParser decoder(kSheets, {Bytes("00 00 00 00 00 00"), Bytes("00 00 01 00 01 00"), Bytes("00 00 02 00 02 00"),
                                 Bytes("00 00 03 00 03 00")});
    for (const char* text : corpus) {
        const std::string tokens = compiler.Compile(text);
        ASSERT_EQ(decoder.Decode(0, 0, tokens, 0, 0), 0) << text;
        std::string want = text;
        // Sheet names always come back in apostrophes.
        if (want == "Sheet2!B3") want = "'Sheet2'!B3";
        if (want.rfind("VLOOKUP", 0) == 0) want = "VLOOKUP(A1;'Sheet2'!$A$1:$B$9;2;FALSE)";
        EXPECT_EQ(decoder.Result(), want);
        EXPECT_EQ(compiler.Compile(decoder.Result()), tokens) << text;
    }
}

// Tokens outside the tables travel as they are, sheet references following
// their sheets into the new order; what cannot travel says why.
TEST(RawFormulas, KeepTheirTokensAndFollowTheirSheets)
{
    // ='Sales 2'!A1^2 & "x" (power and concatenation), as a shared formula's
    // relative reference would not be: plain tokens.
    const std::string tokens = Bytes("3A 01 00 00 00 00 C0 1E 02 00 07 17 01 00 78 08");
    TPtgParser decoder(kSheets, {Bytes("00 00 02 00 02 00"), Bytes("00 00 03 00 03 00")});
    EXPECT_EQ(decoder.Decode(0, 0, tokens, 0, 0), -1);
    std::string text, reason;
    ASSERT_TRUE(decoder.RawFormula(0, 0, tokens, 0, 0, text, reason)) << reason;
    EXPECT_TRUE(IsRawFormulaText(text));
    // "Sales 2" moves to position 0 of the new order.
    TXLSFormulaParser compiler({"Sales 2", "Sheet1"});
    EXPECT_EQ(Hex(compiler.Compile(text)), "3A 00 00 00 00 00 C0 1E 02 00 07 17 01 00 78 08");
    // A sheet that is gone makes it invalid.
    EXPECT_THROW(TXLSFormulaParser({"Sheet1"}).Compile(text), EXLSError);
}

TEST(RawFormulas, RelativeSharedReferencesBecomeCellReferences)
{
    TPtgParser decoder(kSheets, {});
    decoder.SharedFormulas().Add(0, Bytes("00 00 09 00 00 00 00 00 06 00 2C FF FF 00 C0 14"));
    std::string text, reason;
    ASSERT_TRUE(decoder.RawFormula(0, 5, "", 0x08, 0, text, reason)) << reason;
    TXLSFormulaParser compiler(kSheets);
    // A5%: row 4 (5 - 1), column 0, both relative.
    EXPECT_EQ(Hex(compiler.Compile(text)), "24 04 00 00 C0 14");
}

TEST(RawFormulas, WhatCannotTravelIsRefusedWithItsReason)
{
    TPtgParser decoder(kSheets, {Bytes("01 00 00 00 00 00"), Bytes("00 00 00 00 02 00")}, {true, false});
    const struct {
        const char* tokens;
        const char* reason;
    } cases[] = {
        {"23 01 00 00 00", "defined name"},
        {"20 00 00 00 00 00 00 00", "array constant"},
        {"01 00 00 00 00", "array or table"},
        {"3A 00 00 00 00 00 C0", "another workbook"},
        {"3A 01 00 00 00 00 C0", "range of sheets"},
        {"FF", "does not know"},
    };
    for (const auto& c : cases) {
        std::string text, reason;
        EXPECT_FALSE(decoder.RawFormula(0, 0, Bytes(c.tokens), 0, 0, text, reason)) << c.tokens;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.tokens << ": " << reason;
    }
}

TEST(NameRecords, BuildAndParseAreaLists)
{
    TRangeRects print;
    print.Add(0, 9, 0, 2);
    EXPECT_EQ(Hex(BuildNameRecord(print, std::string(1, '\x06'), 0, true)),
              "20 00 00 01 0B 00 00 00 01 00 00 00 00 00 00 06 3B 00 00 00 00 09 00 00 00 02 00");
    EXPECT_EQ(BuildNameRecord(TRangeRects(), "Empty", 0, false), "");

    TRangeRects two;
    two.Add(1, 4, 1, 1);
    two.Add(10, 10, 3, 5);
    TParsedName parsed;
    ASSERT_TRUE(ParseNameRecord(BuildNameRecord(two, "Prices", 2, false), parsed));
    EXPECT_EQ(parsed.Name, "Prices");
    EXPECT_FALSE(parsed.BuiltIn);
    EXPECT_EQ(parsed.ExternIndex, 2);
    EXPECT_EQ(parsed.Scope, 3);
    ASSERT_EQ(parsed.Rects.size(), 2u);
    EXPECT_EQ(parsed.Rects[1].FirstRow, 10);
    EXPECT_EQ(parsed.Rects[1].LastCol, 5);

    ASSERT_TRUE(ParseNameRecord(BuildNameRecord(print, std::string(1, '\x06'), 0, true), parsed));
    EXPECT_TRUE(parsed.BuiltIn);
    EXPECT_EQ(parsed.Name, "\x06");
}

TEST(NameRecords, NamesThatAreNotAreaListsAreRefused)
{
    const char* const bodies[] = {
        // A constant: =42.
        "00 00 00 01 03 00 00 00 00 00 00 00 00 00 00 41 1E 2A 00",
        // A function name (option bit 1).
        "02 00 00 01 07 00 00 00 01 00 00 00 00 00 00 41 3B 00 00 00 00 09 00",
        // Areas on two sheets.
        "00 00 00 01 19 00 00 00 00 00 00 00 00 00 00 41 29 16 00 3B 00 00 00 00 00 00 00 00 00 00 3B 01 00 00 00 00 00 "
        "00 00 00 00 10",
        // Cut short.
        "00 00 00 05 0B 00 00 00 01 00 00 00 00 00 00 41",
        "00 00",
    };
    for (const char* body : bodies) {
        TParsedName parsed;
        EXPECT_FALSE(ParseNameRecord(Bytes(body), parsed)) << body;
    }
}

TEST(RKNumbers, DecodeEachForm)
{
    const struct {
        uint32_t rk;
        double value;
    } cases[] = {
        {(1234u << 2) | 3, 12.34},
        {(1234u << 2) | 2, 1234},
        {uint32_t(-5 * 4) | 2, -5},
        {0x3FF00000u, 1.0},
        {0x3FF00000u | 1, 0.01},
        {0x40590000u, 100.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecodeRK(c.rk), c.value) << std::hex << c.rk;
}

}  // namespace
