#include "xls/XLSError.h"

#include <iterator>

namespace xls {

namespace {

const char* const kMessages[] = {
    "",
    "Buffer size is too small",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type",
    "Invalid cell property value",
    "Invalid row or column number",
    "Invalid or duplicated sheet name",
    "Sheet name must have a length 1..255",
    "Invalid formula",
    "Invalid function in formula: %s",
    "String constants in formula must have a length 0..255",
    "Invalid range name: %s",
    "There are no sheets in the workbook",
    "Formula not recognized",
    "Reading of password-protected workbooks not supported",
    "The file is damaged or not an Excel 97-2003 workbook: %s",
    "The workbook holds %s, which this program cannot write back; it is left as it is",
};

}  // namespace

const char* XLSErrorText(uint8_t code) {
    return code < std::size(kMessages) ? kMessages[code] : "";
}

EXLSError::EXLSError(uint8_t code) : Exception(XLSErrorText(code)), code_(code) {}

EXLSError::EXLSError(uint8_t code, std::initializer_list<TVarRec> args)
    : Exception(Format(XLSErrorText(code), args)), code_(code) {}

}  // namespace xls
