#pragma once
// The Excel library's error: a code that selects one message of a fixed
// table. Callers tell cases apart by Code(); code 3 (an invalid cell value)
// is the one the Excel writer turns into the cell text "ERROR".

#include "platform/sys/Exception.h"
#include "platform/sys/Format.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace xls {

enum : uint8_t {
    xlsErrNone = 0,
    xlsErrBufferTooSmall = 1,
    xlsErrStreamNotFound = 2,
    xlsErrInvalidCellValue = 3,
    xlsErrInvalidCellProperty = 4,
    xlsErrInvalidRowOrColumn = 5,
    xlsErrInvalidSheetName = 6,
    xlsErrSheetNameLength = 7,
    xlsErrInvalidFormula = 8,
    xlsErrInvalidFunction = 9,
    xlsErrFormulaStringLength = 10,
    xlsErrInvalidRangeName = 11,
    xlsErrNoSheets = 12,
    xlsErrFormulaNotRecognized = 13,
    xlsErrPasswordProtected = 14,
    xlsErrDamagedWorkbook = 15,
    xlsErrUnsupportedContent = 16,
};

// The message of a code, unformatted (empty for a code outside the table).
const char* XLSErrorText(uint8_t code);

class EXLSError : public Exception {
public:
    // The table's message for Code.
    explicit EXLSError(uint8_t code);
    // The table's message for Code formatted with Args ("%s" takes a text).
    EXLSError(uint8_t code, std::initializer_list<TVarRec> args);

    uint8_t Code() const { return code_; }

private:
    uint8_t code_;
};

}  // namespace xls
