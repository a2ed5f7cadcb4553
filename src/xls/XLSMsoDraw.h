#pragma once
// Pictures as Office drawing records: one drawing group for the workbook
// (MSODRAWINGGROUP and CONTINUE records in the globals, with the picture
// files in its store) and one drawing per sheet (an MSODRAWING and an OBJ
// record per picture). JFIF JPEG files and Windows bitmaps are supported.

#include <cstdint>
#include <string>
#include <vector>

namespace xls {

class TWorkbook;
class TSheet;

struct TBLIPRecord {
    std::string FileName;
    std::string Data;  // the file's bytes when given in memory
    int RefCount = 0;
    int Width = 0, Height = 0;
    uint8_t Type = 0;  // 5 JPEG, 7 bitmap; 0 until loaded
    std::string Picture;  // what the store holds (a bitmap without its file header)
};

// Loads a picture: its type, size and stored bytes. Raises Exception with
// "Image file \"<name>\" does not exists", "Unsupported image file format"
// or "Invalid JPEG file format".
void LoadPicture(TBLIPRecord& blip);

struct TPictureShape {
    int Picture = 0;  // position of its TBLIPRecord
    int FirstCol = 0, FirstRow = 0, LastCol = 0, LastRow = 0;
    int LastColOffset = 0;  // 1/1024 of the column's width
    int LastRowOffset = 0;  // 1/256 of the row's height
    int ShapeId = 0;
};

class TWorkbookShapeList;

class TSheetShapeList {
public:
    TSheetShapeList(TWorkbookShapeList& workbook, int sheetIndex);
    void AddPicture(const std::string& fileName, int firstCol, int firstRow, int lastCol, int lastRow,
                    const std::string& data = {});
    // MSODRAWING and OBJ records, with their record headers.
    std::string BuildDrawing() const;

    std::vector<TPictureShape> Shapes;
    int LastShapeId = 0;
    int SheetIndex;

private:
    TWorkbookShapeList& workbook_;
};

class TWorkbookShapeList {
public:
    // The drawing group cut into MSODRAWINGGROUP and CONTINUE records.
    std::string BuildRecords();
    TSheetShapeList* FindSheetList(int sheetIndex);

    std::vector<TBLIPRecord> Pictures;
    std::vector<TSheetShapeList*> Sheets;  // owned by the caller, in creation order
};

// The records of a workbook's pictures, as the writer asks for them: the
// drawing group, and one sheet's drawing (anchors worked out from the
// pictures' sizes and the sheet's column widths and row heights).
std::string WorkbookDrawingGroup(TWorkbook& workbook);
std::string SheetDrawing(TWorkbook& workbook, int sheetIndex);

}  // namespace xls
