#include "xls/XLSCodec.h"

#include "xls/XLSFormula.h"
#include "xls/XLSMsoDraw.h"

namespace xls {

std::string TXLSRecordCodec::CompileFormula(const std::string& text, const std::vector<std::string>& sheetNames)
{
    if (IsRawFormulaText(text)) return CompileRawFormula(text, sheetNames);
    return TXLSFormulaParser(sheetNames).Compile(text);
}

std::string TXLSRecordCodec::NameRecordBody(const TRangeRects& rects, const std::string& name, int sheetIndex,
                                            bool builtIn)
{
    return BuildNameRecord(rects, name, sheetIndex, builtIn);
}

std::string TXLSRecordCodec::DrawingGroupRecords(TWorkbook& workbook) { return WorkbookDrawingGroup(workbook); }

std::string TXLSRecordCodec::SheetDrawingRecords(TSheet& sheet, int sheetIndex)
{
    return SheetDrawing(sheet.Workbook(), sheetIndex);
}

IXLSRecordCodec& DefaultXLSRecordCodec()
{
    static TXLSRecordCodec codec;
    return codec;
}

}  // namespace xls
