#pragma once
// Cell formulas between their text and BIFF8 parsed-expression tokens, the
// bodies of NAME records (lists of 3-D areas) and RK numbers.
//
// The text form is the model's: no leading "=", ";" between arguments,
// numbers with "." and an exponent as "1E-05" (never the locale's form),
// strings in double quotes with an inner quote doubled, sheet names in
// apostrophes with an inner apostrophe doubled. The compiler knows the four
// arithmetic and six comparison operators, parentheses, numbers, strings,
// TRUE/FALSE, A1 references and ranges (also on other sheets) and the
// functions of FormulaFunctions(); the decoder gives that text back.
//
// A formula read from a file that falls outside those tables keeps its own
// tokens: RawFormulaText() wraps them (with the names of the sheets they
// refer to) in a text the compiler writes back as they were, with the sheet
// references renumbered for the sheet order of the written workbook.

#include "xls/XLSRects.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

struct TXLSFunctionRec {
    const char* Name;
    int FunctionIndex;  // the BIFF8 built-in function number
    int ArgCount;       // fixed argument count, -1 for a variable one
};
// The 69 functions the compiler and the decoder know.
const std::vector<TXLSFunctionRec>& FormulaFunctions();

// Numbers in formulas: the shortest text that reads back to the same double,
// "." as decimal separator and "E" for the exponent.
std::string FormulaNumberText(double value);

class TXLSFormulaParser {
public:
    // SheetNames in workbook order: a name's position is the EXTERNSHEET
    // index written for references to it.
    explicit TXLSFormulaParser(std::vector<std::string> sheetNames);
    // The token bytes of Text (empty for an empty text). EXLSError 8 for a
    // text the compiler does not know, 10 for a string over 255 characters.
    std::string Compile(std::string_view text) const;

private:
    std::vector<std::string> sheetNames_;
};

// Shared formulas of a workbook (SHRFMLA bodies) by sheet.
class TXLSSharedFormulas {
public:
    void Add(int sheetIndex, std::string_view body);
    // The tokens of the first shared formula of the sheet holding the cell;
    // empty when none does.
    std::string Find(int sheetIndex, int row, int col) const;
    void Clear() { items_.clear(); }

private:
    struct TItem {
        int SheetIndex;
        uint16_t FirstRow, LastRow;
        uint8_t FirstCol, LastCol;
        std::string Tokens;
    };
    std::vector<TItem> items_;
};

class TPtgParser {
public:
    // SheetNames in sheet order; ExternSheets the 6-byte XTI entries;
    // Internal says per supporting workbook whether it is this workbook.
    TPtgParser(std::vector<std::string> sheetNames, std::vector<std::string> externSheets,
               std::vector<bool> internalBooks = {});

    TXLSSharedFormulas& SharedFormulas() { return shared_; }

    // 0 with the text in Result(), -1 when the tokens use something outside
    // the decoder's tables. Flags bit 3: part of a shared formula.
    int Decode(int sheetIndex, int row, std::string_view tokens, uint8_t flags, int col);
    const std::string& Result() const { return result_; }

    // The tokens of the cell (the shared formula's when Flags says so) in the
    // raw form (see the top of this header); false when they cannot be
    // carried over (names, arrays, external or deleted sheets, ranges of
    // sheets), with the reason in Reason.
    bool RawFormula(int sheetIndex, int row, std::string_view tokens, uint8_t flags, int col, std::string& text,
                    std::string& reason) const;

private:
    bool DecodeTokens(std::string_view tokens, int row, int col);
    std::string SheetOf(uint16_t externIndex, bool& ok) const;

    std::vector<std::string> sheetNames_;
    std::vector<std::string> externSheets_;
    std::vector<bool> internalBooks_;
    TXLSSharedFormulas shared_;
    std::string result_;
};

// True for a text made by RawFormulaText.
bool IsRawFormulaText(std::string_view text);
// The token bytes of a raw formula text for the given sheet order; EXLSError
// 8 when a sheet it refers to is gone.
std::string CompileRawFormula(std::string_view text, const std::vector<std::string>& sheetNames);

// ---- NAME record bodies ----

// An empty body for a range without rectangles.
std::string BuildNameRecord(const TRangeRects& rects, const std::string& name, int sheetIndex, bool builtIn);

struct TParsedName {
    std::string Name;  // a built-in name: its one-character code
    bool BuiltIn = false;
    int Scope = 0;  // the sheet index + 1 of a local name, 0 for a global one
    int ExternIndex = -1;
    std::vector<TRangeRect> Rects;
};
// False when the body is not a name whose formula is a list of 3-D areas of
// one sheet (single 3-D cells count as areas).
bool ParseNameRecord(std::string_view body, TParsedName& name);

double DecodeRK(uint32_t rk);

}  // namespace xls
