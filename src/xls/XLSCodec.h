#pragma once
// The library's own record codec: formula tokens from XLSFormula, NAME
// bodies, and the Office drawing records of pictures (XLSMsoDraw).

#include "xls/XLSWriter.h"

namespace xls {

class TXLSRecordCodec : public IXLSRecordCodec {
public:
    std::string CompileFormula(const std::string& text, const std::vector<std::string>& sheetNames) override;
    std::string NameRecordBody(const TRangeRects& rects, const std::string& name, int sheetIndex,
                               bool builtIn) override;
    std::string DrawingGroupRecords(TWorkbook& workbook) override;
    std::string SheetDrawingRecords(TSheet& sheet, int sheetIndex) override;
};

}  // namespace xls
