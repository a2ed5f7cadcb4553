#include "xls/XLSMsoDraw.h"

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "xls/ByteOrder.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace xls {

namespace {

void PatchDWord(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// A drawing record header; returns the offset of its length field.
size_t Header(std::string& s, uint16_t version, uint16_t instance, uint16_t type, uint32_t length)
{
    PutWord(s, uint16_t((version & 0xF) | instance << 4));
    PutWord(s, type);
    const size_t at = s.size();
    PutDWord(s, length);
    return at;
}

std::string ShownName(const TBLIPRecord& blip, int index)
{
    return blip.FileName.empty() ? "Picture " + std::to_string(index + 1) : ExtractFileName(blip.FileName);
}

}  // namespace

void LoadPicture(TBLIPRecord& blip)
{
    std::string bytes = blip.Data;
    if (bytes.empty()) {
        if (!FileExists(blip.FileName)) throw Exception("Image file \"" + blip.FileName + "\" does not exists");
        std::ifstream in(blip.FileName, std::ios::binary);
        if (!in) throw Exception("Image file \"" + blip.FileName + "\" does not exists");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.size() >= 10 && bytes.compare(6, 4, "JFIF") == 0) {
        blip.Type = 5;
        size_t i = 10;
        for (;; ++i) {
            if (i + 1 >= bytes.size()) throw Exception("Invalid JPEG file format");
            const uint8_t m = uint8_t(bytes[i + 1]);
            if (uint8_t(bytes[i]) == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) break;
        }
        if (i + 9 > bytes.size()) throw Exception("Invalid JPEG file format");
        blip.Height = uint8_t(bytes[i + 5]) << 8 | uint8_t(bytes[i + 6]);
        blip.Width = uint8_t(bytes[i + 7]) << 8 | uint8_t(bytes[i + 8]);
        blip.Picture = std::move(bytes);
    } else if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        blip.Type = 7;
        auto long32 = [&](size_t at) {
            return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
        };
        blip.Width = std::abs(long32(18));
        blip.Height = std::abs(long32(22));
        blip.Picture = bytes.substr(14);
    } else {
        throw Exception("Unsupported image file format");
    }
}

TSheetShapeList::TSheetShapeList(TWorkbookShapeList& workbook, int sheetIndex)
    : SheetIndex(sheetIndex), workbook_(workbook)
{
    workbook_.Sheets.push_back(this);
}

void TSheetShapeList::AddPicture(const std::string& fileName, int firstCol, int firstRow, int lastCol, int lastRow,
                                 const std::string& data)
{
    TPictureShape shape;
    shape.FirstCol = firstCol;
    shape.FirstRow = firstRow;
    shape.LastCol = lastCol;
    shape.LastRow = lastRow;
    shape.ShapeId = (SheetIndex + 1) * 1024 + int(Shapes.size()) + 1;
    LastShapeId = shape.ShapeId;
    auto& pictures = workbook_.Pictures;
    const std::string key = UpperCase(fileName);
    auto it = std::find_if(pictures.begin(), pictures.end(), [&](const TBLIPRecord& b) {
        return data.empty() ? !b.FileName.empty() && UpperCase(b.FileName) == key : b.Data == data;
    });
    if (it == pictures.end()) {
        TBLIPRecord blip;
        blip.FileName = fileName;
        blip.Data = data;
        pictures.push_back(std::move(blip));
        it = pictures.end() - 1;
    }
    ++it->RefCount;
    shape.Picture = int(it - pictures.begin());
    Shapes.push_back(shape);
}

TSheetShapeList* TWorkbookShapeList::FindSheetList(int sheetIndex)
{
    for (TSheetShapeList* s : Sheets)
        if (s->SheetIndex == sheetIndex) return s;
    return nullptr;
}

std::string TWorkbookShapeList::BuildRecords()
{
    std::string g;
    const size_t container = Header(g, 0xF, 0, 0xF000, 0);
    int maxId = 0, saved = 0;
    for (const TSheetShapeList* s : Sheets) {
        maxId = std::max(maxId, s->LastShapeId);
        saved += int(s->Shapes.size()) + 1;
    }
    Header(g, 0, 0, 0xF006, uint32_t(16 + 8 * Sheets.size()));
    PutDWord(g, uint32_t(maxId));
    PutDWord(g, uint32_t(Sheets.size() + 1));
    PutDWord(g, uint32_t(saved));
    PutDWord(g, uint32_t(Sheets.size()));
    for (const TSheetShapeList* s : Sheets) {
        PutDWord(g, uint32_t(s->SheetIndex + 1));
        PutDWord(g, uint32_t(s->Shapes.size() + 1));
    }
    const size_t store = Header(g, 0xF, uint16_t(Pictures.size()), 0xF001, 0);
    const size_t storeStart = g.size();
    for (TBLIPRecord& blip : Pictures) {
        if (blip.Type == 0) LoadPicture(blip);
        const uint32_t size = uint32_t(blip.Picture.size());
        Header(g, 2, blip.Type, 0xF007, 36 + size + 25);
        g += char(blip.Type);
        g += char(blip.Type);
        g.append(16, '\0');
        PutWord(g, 0x00FF);
        PutDWord(g, size + 25);
        PutDWord(g, uint32_t(blip.RefCount));
        PutDWord(g, 0);
        g.append(4, '\0');
        Header(g, 0, blip.Type == 5 ? 0x46A : 0x7A8, uint16_t(0xF018 + blip.Type), size + 17);
        g.append(16, '\0');
        g += char(0xFF);
        g += blip.Picture;
    }
    PatchDWord(g, store, uint32_t(g.size() - storeStart));
    static const unsigned char kOpt[18] = {0xBF, 0x00, 0x08, 0x00, 0x08, 0x00, 0x81, 0x01, 0x41,
                                           0x00, 0x00, 0x08, 0xC0, 0x01, 0x40, 0x00, 0x00, 0x08};
    Header(g, 3, 3, 0xF00B, 18);
    g.append(reinterpret_cast<const char*>(kOpt), 18);
    static const unsigned char kSplit[16] = {0x0D, 0x00, 0x00, 0x08, 0x0C, 0x00, 0x00, 0x08,
                                             0x17, 0x00, 0x00, 0x08, 0xF7, 0x00, 0x00, 0x10};
    Header(g, 0, 4, 0xF11E, 16);
    g.append(reinterpret_cast<const char*>(kSplit), 16);
    PatchDWord(g, container, uint32_t(g.size() - 8));

    std::string records;
    for (size_t at = 0; at < g.size(); at += 8224) {
        const size_t piece = std::min<size_t>(8224, g.size() - at);
        PutWord(records, at == 0 ? 0x00EB : 0x003C);
        PutWord(records, uint16_t(piece));
        records.append(g, at, piece);
    }
    return records;
}

std::string TSheetShapeList::BuildDrawing() const
{
    // The drawing data of every MSODRAWING record first, to know the
    // containers' lengths.
    std::vector<std::string> pieces;
    size_t dgLength = 0, spgrLength = 0;
    for (size_t i = 0; i < Shapes.size(); ++i) {
        const TPictureShape& s = Shapes[i];
        std::string d;
        if (i == 0) {
            Header(d, 0xF, 0, 0xF002, 0);
            Header(d, 0, uint16_t(SheetIndex + 1), 0xF008, 8);
            PutDWord(d, uint32_t(Shapes.size() + 1));
            PutDWord(d, uint32_t(LastShapeId));
            Header(d, 0xF, 0, 0xF003, 0);
            Header(d, 0xF, 0, 0xF004, 40);
            Header(d, 1, 0, 0xF009, 16);
            d.append(16, '\0');
            Header(d, 2, 0, 0xF00A, 8);
            PutDWord(d, uint32_t((SheetIndex + 1) * 1024));
            PutDWord(d, 5);
        }
        const size_t sp = Header(d, 0xF, 0, 0xF004, 0);
        const size_t spStart = d.size();
        Header(d, 2, 75, 0xF00A, 8);
        PutDWord(d, uint32_t(s.ShapeId));
        PutDWord(d, 0x0A00);
        const TBLIPRecord& blip = workbook_.Pictures[size_t(s.Picture)];
        const std::u16string name = Utf8ToUtf16(ShownName(blip, s.Picture)) + u'\0';
        Header(d, 3, 2, 0xF00B, uint32_t(12 + name.size() * 2));
        PutWord(d, 0x4104);
        PutDWord(d, uint32_t(s.Picture + 1));
        PutWord(d, 0xC105);
        PutDWord(d, uint32_t(name.size() * 2));
        for (char16_t u : name) PutWord(d, uint16_t(u));
        Header(d, 0, 0, 0xF010, 18);
        for (int v : {2, s.FirstCol, 0, s.FirstRow, 0, s.LastCol, s.LastColOffset, s.LastRow, s.LastRowOffset})
            PutWord(d, uint16_t(v));
        Header(d, 0, 0, 0xF011, 0);
        PatchDWord(d, sp, uint32_t(d.size() - spStart));
        pieces.push_back(std::move(d));
    }
    for (const std::string& p : pieces) dgLength += p.size();
    spgrLength = dgLength - 8 - 16 - 8;
    dgLength -= 8;
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string& d = pieces[i];
        if (i == 0) {
            PatchDWord(d, 4, uint32_t(dgLength));
            PatchDWord(d, 8 + 16 + 4, uint32_t(spgrLength));
        }
        PutWord(out, 0x00EC);
        PutWord(out, uint16_t(d.size()));
        out += d;
        std::string obj;
        PutWord(obj, 0x0015);
        PutWord(obj, 18);
        PutWord(obj, 8);
        PutWord(obj, uint16_t(i + 1));
        PutWord(obj, 0x6011);
        obj.append(12, '\0');
        PutWord(obj, 0x0007);
        PutWord(obj, 2);
        PutWord(obj, 0xFFFF);
        PutWord(obj, 0x0008);
        PutWord(obj, 2);
        PutWord(obj, 1);
        PutWord(obj, 0);
        PutWord(obj, 0);
        PutWord(out, 0x005D);
        PutWord(out, uint16_t(obj.size()));
        out += obj;
    }
    return out;
}

// ---------------------------------------------------------------- the writer's view

namespace {

// The shape lists of a workbook's pictures, sheets in order.
struct TWorkbookShapes {
    TWorkbookShapeList Workbook;
    std::vector<std::unique_ptr<TSheetShapeList>> Sheets;

    explicit TWorkbookShapes(TWorkbook& book)
    {
        TXLSWriter anchors(book, false);
        for (int s = 0; s < book.Sheets().GetCount(); ++s) {
            TSheet& sheet = book.Sheets().GetItem(s);
            if (sheet.Images().GetCount() == 0) continue;
            Sheets.push_back(std::make_unique<TSheetShapeList>(Workbook, s));
            TSheetShapeList& list = *Sheets.back();
            for (int i = 0; i < sheet.Images().GetCount(); ++i) {
                const TXLSImage& image = sheet.Images().GetItem(i);
                list.AddPicture(image.FileName, image.Col, image.Row, -1, -1, image.Data);
                TBLIPRecord& blip = Workbook.Pictures[size_t(list.Shapes.back().Picture)];
                if (blip.Type == 0) LoadPicture(blip);
                const int width = image.Width > 0 ? image.Width : blip.Width;
                const int height = image.Height > 0 ? image.Height : blip.Height;
                const TXLSAnchor a = anchors.AnchorOf(sheet, width, height, image.Col, image.Row);
                TPictureShape& shape = list.Shapes.back();
                shape.LastCol = a.Col;
                shape.LastColOffset = std::min(a.ColOffset, 1023);
                shape.LastRow = a.Row;
                shape.LastRowOffset = std::min(a.RowOffset, 255);
            }
        }
    }
};

}  // namespace

std::string WorkbookDrawingGroup(TWorkbook& workbook)
{
    TWorkbookShapes shapes(workbook);
    return shapes.Workbook.BuildRecords();
}

std::string SheetDrawing(TWorkbook& workbook, int sheetIndex)
{
    TWorkbookShapes shapes(workbook);
    TSheetShapeList* list = shapes.Workbook.FindSheetList(sheetIndex);
    return list ? list->BuildDrawing() : std::string();
}

}  // namespace xls
