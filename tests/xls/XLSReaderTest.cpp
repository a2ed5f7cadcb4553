// The workbook reader on workbooks our writer makes: what the model held
// comes back (values, formats, rows, columns, ranges, page setup, formulas
// with their results), what the model cannot carry is refused with its
// reason, and damaged files end in the library's error, never a crash.

#include "xls/CFile.h"
#include "xls/XLSError.h"
#include "xls/XLSFile.h"
#include "xls/XLSMsoDraw.h"
#include "xls/XLSReader.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace xls;
using testsupport::TempDir;

// The "Workbook" stream of a workbook saved to memory.
std::string StreamOf(TXLSFile& file)
{
    TEasyStream out;
    file.SaveToStream(out);
    auto cf = TCFile::CreateFromStream(out);
    auto* stream = static_cast<TCFileStream*>(cf->Root().FindItem("Workbook"));
    std::string bytes(size_t(stream->GetSize()), '\0');
    stream->Seek(0, 0);
    stream->Read(bytes.data(), bytes.size());
    return bytes;
}

std::string Describe(TCell& cell)
{
    const TCellValue v = cell.GetValue();
    std::string out;
    switch (v.Kind) {
    case TCellValueKind::Empty: out = "empty"; break;
    case TCellValueKind::Boolean: out = v.Int ? "TRUE" : "FALSE"; break;
    case TCellValueKind::Date: out = "date " + std::to_string(v.Float); break;
    case TCellValueKind::String:
    case TCellValueKind::WideString: out = "'" + v.Text + "'"; break;
    default: out = std::to_string(v.AsDouble()); break;
    }
    if (cell.HasProperties() && !cell.GetFormula().empty()) out += " =" + cell.GetFormula();
    if (cell.HasProperties() && cell.FormulaError() >= 0) out += " error " + std::to_string(cell.FormulaError());
    return out;
}

// A workbook with one of everything the model carries.
void Fill(TWorkbook& book)
{
    book.Sheets().GetItem(0).SetName("First");
    book.Sheets().Add("It's second");
    TSheet& a = book.Sheets().GetItem(0);
    a.Cells().GetItem(0, 0).SetValue(TCellValue::String("plain"));
    a.Cells().GetItem(0, 1).SetValue(TCellValue::Wide("Дыня «x»"));
    a.Cells().GetItem(1, 0).SetValue(TCellValue::Double(1.5));
    a.Cells().GetItem(1, 1).SetValue(TCellValue::Integer(-7));
    a.Cells().GetItem(2, 0).SetValue(TCellValue::Date(39448 + 1));  // 1 January 2008 as TDateTime
    a.Cells().GetItem(2, 1).SetValue(TCellValue::Boolean(true));
    TCell& f = a.Cells().GetItem(3, 0);
    f.SetValue(TCellValue::Double(3));
    f.SetFormula("A2*2");
    TCell& s = a.Cells().GetItem(3, 1);
    s.SetValue(TCellValue::String("say \"hi\""));
    s.SetFormula("IF(A2>1;\"say \"\"hi\"\"\";\"no\")");
    TCell& x = a.Cells().GetItem(3, 2);
    x.SetValue(TCellValue::Double(20));
    x.SetFormula("'It''s second'!A1*2");
    a.Cells().GetItem(4, 0).SetBorderStyle(4, 1);  // formatted, no value
    a.Cells().GetItem(5, 3).SetValue(TCellValue::String(std::string(9000, 'z')));
    a.Columns().GetItem(0).SetWidth(20);
    a.Rows().GetItem(1).SetHeight(30);
    a.GroupRows(6, 7);
    TRange& merged = a.Ranges().Add();
    merged.Add(8, 9, 0, 2);
    merged.Merge();
    TRange& named = a.Ranges().Add();
    named.Add(1, 3, 0, 0);
    named.SetName("Prices");
    a.PageSetup().PrintArea.Add(0, 9, 0, 3);
    a.PageSetup().HeaderLeft = "Left";
    a.PageSetup().HeaderCenter = "Centre &P";
    a.PageSetup().FooterRight = "Right";
    a.PageSetup().Portrait = 0;
    a.PageSetup().TopMargin = 1.25;
    a.FrozenRows = 1;
    a.FrozenCols = 2;
    TSheet& b = book.Sheets().GetItem(1);
    b.Cells().GetItem(0, 0).SetValue(TCellValue::Double(10));
}

TEST(XLSReader, ReadsBackWhatTheWriterWrote)
{
    TempDir dir;
    TXLSFile written;
    Fill(written.Workbook());
    written.SaveAs(dir.file("all.xls"));

    TXLSFile read;
    read.OpenFile(dir.file("all.xls"));
    EXPECT_TRUE(read.LoadedFromFile);
    TWorkbook& book = read.Workbook();
    ASSERT_EQ(book.Sheets().GetCount(), 2);
    EXPECT_EQ(book.Sheets().GetItem(1).Name(), "It's second");
    TSheet& a = book.Sheets().GetItem(0);
    const struct {
        int row, col;
        const char* want;
    } cells[] = {
        {0, 0, "'plain'"},
        {0, 1, "'Дыня «x»'"},
        {1, 0, "1.500000"},
        {1, 1, "-7.000000"},
        {2, 0, "date 39449.000000"},
        {2, 1, "TRUE"},
        {3, 0, "3.000000 =A2*2"},
        {3, 1, "'say \"hi\"' =IF(A2>1;\"say \"\"hi\"\"\";\"no\")"},
        {3, 2, "20.000000 ='It''s second'!A1*2"},
        {4, 0, "empty"},
    };
    for (const auto& c : cells) {
        TCell* cell = a.Cells().Find(uint16_t(c.row), uint16_t(c.col));
        ASSERT_NE(cell, nullptr) << c.row << "," << c.col;
        EXPECT_EQ(Describe(*cell), c.want) << c.row << "," << c.col;
    }
    EXPECT_EQ(a.Cells().Find(5, 3)->GetValue().Text, std::string(9000, 'z'));
    EXPECT_EQ(a.Cells().Find(4, 0)->GetBorderStyle(0), 1);
    EXPECT_EQ(a.Cells().Find(2, 0)->GetFormatIndex(), 13);
    EXPECT_EQ(ColumnCharsToBiffUnits(a.Columns().Find(0)->Size()), ColumnCharsToBiffUnits(20));
    EXPECT_DOUBLE_EQ(a.Rows().Find(1)->Size(), 30);
    EXPECT_EQ(a.Rows().Find(6)->OutlineLevel(), 1);
    ASSERT_EQ(a.Ranges().GetCount(), 2);
    EXPECT_TRUE(a.Ranges().GetItem(0).Merged());
    EXPECT_EQ(a.Ranges().GetItem(0).GetItem(0).LastCol, 2);
    EXPECT_EQ(a.Ranges().GetItem(1).Name(), "Prices");
    EXPECT_EQ(a.PageSetup().PrintArea.GetItem(0).LastRow, 9);
    EXPECT_EQ(a.PageSetup().HeaderLeft, "Left");
    EXPECT_EQ(a.PageSetup().HeaderCenter, "Centre &P");
    EXPECT_EQ(a.PageSetup().FooterRight, "Right");
    EXPECT_EQ(a.PageSetup().Portrait, 0);
    EXPECT_DOUBLE_EQ(a.PageSetup().TopMargin, 1.25);
    EXPECT_EQ(a.FrozenRows, 1);
    EXPECT_EQ(a.FrozenCols, 2);

    // Written again and read once more, every cell reads the same.
    read.SaveAs(dir.file("again.xls"));
    TXLSFile third;
    third.OpenFile(dir.file("again.xls"));
    for (const auto& c : cells) {
        TCell* cell = third.Workbook().Sheets().GetItem(0).Cells().Find(uint16_t(c.row), uint16_t(c.col));
        ASSERT_NE(cell, nullptr) << c.row << "," << c.col;
        EXPECT_EQ(Describe(*cell), c.want) << c.row << "," << c.col;
    }
}

// A sheet added to a read workbook gets cell formats: new cells never point
// at one of the file's style formats, and the style records stay on them.
TEST(XLSReader, NewCellsOfAReadWorkbookUseCellFormats)
{
    TempDir dir;
    {
        TXLSFile written;
        Fill(written.Workbook());
        written.SaveAs(dir.file("all.xls"));
    }
    TXLSFile file;
    file.OpenFile(dir.file("all.xls"));
    file.Workbook().Sheets().Add("New");
    TSheet& added = *file.Workbook().SheetByName("New");
    added.Cells().GetItem(0, 0).SetValue(TCellValue::Double(1));  // no format change
    added.Cells().GetItem(0, 1).SetValue(TCellValue::String("bold"));
    added.Cells().GetItem(0, 1).SetFontBold(true);
    file.SaveAs(dir.file("added.xls"));
    const char* const script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_name("New")
styles = sorted(set(book.xf_list[x].is_style for _, x in book.style_name_map.values()))
print([book.xf_list[sh.cell_xf_index(0, c)].is_style for c in (0, 1)], styles,
      int(book.font_list[book.xf_list[sh.cell_xf_index(0, 1)].font_index].weight >= 700))
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {dir.file("added.xls")}).out, "[0, 0] [1] 1\n");
}

// Records of a stream, type and body, in order.
std::vector<std::pair<uint16_t, std::string>> RecordsOf(const std::string& stream)
{
    std::vector<std::pair<uint16_t, std::string>> records;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const uint16_t type = uint16_t(uint8_t(stream[at]) | uint8_t(stream[at + 1]) << 8);
        const size_t length = size_t(uint8_t(stream[at + 2]) | uint8_t(stream[at + 3]) << 8);
        if (type == 0 && length == 0) break;
        records.emplace_back(type, stream.substr(at + 4, length));
        at += 4 + length;
    }
    return records;
}

// A refusal says once why the workbook is left as it is, and speaks of
// writing it back, not of adding a sheet: the user may be replacing one.
void ExpectOneReasonAndNoAdding(const std::string& message)
{
    size_t clauses = 0;
    for (size_t at = message.find("which"); at != std::string::npos; at = message.find("which", at + 1)) ++clauses;
    EXPECT_EQ(clauses, 1u) << message;
    EXPECT_EQ(message.find("added"), std::string::npos) << message;
}

// A read workbook with a sheet added, written back: its "Workbook" stream.
std::string AddedAndWritten(TXLSFile& file, const std::string& sheet)
{
    file.LoadedFromFile = true;
    file.Workbook().Sheets().Add(sheet);
    file.Workbook().SheetByName(sheet)->Cells().GetItem(0, 0).SetValue(TCellValue::String("new"));
    return StreamOf(file);
}

TEST(XLSReader, CarriesWhatTheModelDoesNotHoldAndRefusesWhatItCannot)
{
    TXLSFile written;
    written.Workbook().Sheets().GetItem(0).Cells().GetItem(0, 0).SetValue(TCellValue::Double(1));
    const std::string stream = StreamOf(written);

    // Records spliced in after the first BOF (globals) or before the last EOF (sheet).
    auto splice = [&](uint16_t type, const std::string& data, bool inSheet) {
        std::string rec;
        rec += char(type & 0xFF);
        rec += char(type >> 8);
        rec += char(data.size() & 0xFF);
        rec += char(data.size() >> 8);
        rec += data;
        std::string s = stream;
        const size_t globalsBof = 4 + size_t(uint8_t(s[2]));
        if (!inSheet) {
            // The sheets move by the record: the sheet list says where.
            for (size_t at = 0; at + 4 <= s.size() && s[at] != '\x0A';) {
                const size_t length = size_t(uint8_t(s[at + 2]) | uint8_t(s[at + 3]) << 8);
                if (s[at] == '\x85' && s[at + 1] == 0) {
                    const uint32_t position = uint32_t(uint8_t(s[at + 4]) | uint8_t(s[at + 5]) << 8) + uint32_t(rec.size());
                    s[at + 4] = char(position & 0xFF);
                    s[at + 5] = char(position >> 8);
                }
                at += 4 + length;
            }
            return s.insert(globalsBof, rec);
        }
        // The sheet's EOF: the last "0A 00 00 00" before the padding.
        const size_t eof = s.rfind(std::string("\x0A\x00\x00\x00", 4));
        return s.insert(eof, rec);
    };
    const struct {
        uint16_t type;
        std::string data;
        bool inSheet;
        const char* refused;  // nullptr: carried
    } cases[] = {
        {0x002F, std::string(54, '\x01'), false, "password"},
        {0x0022, std::string("\x01\x00", 2), false, "1904"},
        {0x00D3, std::string(), false, "macros"},
        {0x001C, std::string(12, '\0'), true, nullptr},
        {0x005D, std::string("\x15\x00\x12\x00\x08\x00", 6) + std::string(20, '\0'), true, nullptr},
        {0x01B8, std::string(40, '\0'), true, nullptr},
        {0x01B2, std::string(18, '\0'), true, nullptr},
        {0x01B0, std::string(20, '\0'), true, nullptr},
        {0x0221, std::string(20, '\0'), true, nullptr},
        {0x0862, std::string(20, '\x07'), false, nullptr},  // a record the library does not know
    };
    for (const auto& c : cases) {
        TXLSFile file;
        TXLSReader reader(file);
        try {
            reader.ReadWorkbookStream(splice(c.type, c.data, c.inSheet));
            EXPECT_EQ(c.refused, nullptr) << c.refused << " was read";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xlsErrUnsupportedContent) << e.what();
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            ExpectOneReasonAndNoAdding(e.what());
            continue;
        }
        const auto records = RecordsOf(AddedAndWritten(file, "Added"));
        EXPECT_NE(std::find(records.begin(), records.end(), std::make_pair(c.type, c.data)), records.end())
            << std::hex << c.type;
    }
}

// Some writers give a sheet's EOF record a body, which readers pass over.
// A workbook whose last sheet ends so takes a new sheet that lies where the
// workbook lists it, and then another: our reader and xlrd read every sheet.
// The three workbooks: one sheet (a 1-byte body), two sheets with everything
// the model carries (20 bytes), and a sheet of strings long enough for
// INDEX and DBCELL positions (38 bytes).
TEST(XLSReader, ASheetWhoseEndRecordHasABodyIsCarriedWithItsWholeRecord)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(TWorkbook&)> fill;
        size_t body;
        const char* sheets;  // as xlrd lists them, with their first cell
    };
    const Case cases[] = {
        {"one", [](TWorkbook& b) { b.Sheets().GetItem(0).Cells().GetItem(0, 0).SetValue(TCellValue::Double(1)); }, 1,
         "Sheet1=1.0 Added=new Again=new"},
        {"two", Fill, 20, "First=plain It's second=10.0 Added=new Again=new"},
        {"strings",
         [](TWorkbook& b) {
             for (int r = 0; r < 300; ++r)
                 b.Sheets().GetItem(0).Cells().GetItem(r, 0).SetValue(TCellValue::String("row " + std::to_string(r)));
         },
         38, "Sheet1=row 0 Added=new Again=new"},
    };
    const char* const xlrd = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print(" ".join("%s=%s" % (s.name, s.cell_value(0, 0)) for s in book.sheets()))
)PY";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXLSFile written;
        c.fill(written.Workbook());
        std::string stream = StreamOf(written);
        // The last sheet's EOF, before the padding, gets the body.
        const size_t eof = stream.rfind(std::string("\x0A\x00\x00\x00", 4));
        ASSERT_NE(eof, std::string::npos);
        stream[eof + 2] = char(c.body);
        stream.insert(eof + 4, std::string(c.body, '\x5A'));
        const std::string path = dir.file(std::string(c.name) + ".xls");
        {
            TCFile file(TCFile::cfCreate, path);
            ASSERT_TRUE(file.Root().CreateStream("Workbook").WriteBuffer(stream.data(), stream.size()));
            file.Root().Commit();
        }
        std::string lastSheets = c.sheets;
        lastSheets.resize(lastSheets.find(" Added"));
        EXPECT_EQ(testsupport::RunPython(xlrd, {path}).out, lastSheets + "\n") << "the workbook as made";

        for (const char* sheet : {"Added", "Again"}) {
            TXLSFile file;
            try {
                file.OpenFile(path);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "before " << sheet << ": " << e.what();
                break;
            }
            file.Workbook().Sheets().Add(sheet);
            file.Workbook().SheetByName(sheet)->Cells().GetItem(0, 0).SetValue(TCellValue::String("new"));
            file.SaveAs(path);
        }
        EXPECT_EQ(testsupport::RunPython(xlrd, {path}).out, std::string(c.sheets) + "\n");
    }
}

// The sheets of a read workbook come back byte for byte, the stream
// positions they hold moved with them.
TEST(XLSReader, ReadSheetsComeBackWithTheirPositionsMoved)
{
    const auto sheetsIn = [](const std::string& s) {
        std::vector<size_t> bofs;
        for (size_t at = 0; (at = s.find(std::string("\x09\x08\x08\x00\x00\x06\x10\x00", 8), at)) != std::string::npos; ++at)
            bofs.push_back(at);
        return bofs;
    };
    TXLSFile written;
    Fill(written.Workbook());
    std::string stream = StreamOf(written);
    const std::vector<size_t> before = sheetsIn(stream);
    ASSERT_EQ(before.size(), 2u);
    // The second sheet's INDEX points at a record of its own (as DBCELL and
    // DEFCOLWIDTH positions do).
    const size_t index = stream.find(std::string("\x0B\x02\x10\x00", 4), before[1]);
    ASSERT_NE(index, std::string::npos);
    const uint32_t target = uint32_t(before[1] + 20);
    for (int k = 0; k < 4; ++k) stream[index + 4 + 12 + size_t(k)] = char(target >> (8 * k) & 0xFF);

    TXLSFile file;
    TXLSReader(file).ReadWorkbookStream(stream);
    const std::string out = AddedAndWritten(file, "Added");
    const std::vector<size_t> after = sheetsIn(out);
    ASSERT_EQ(after.size(), 3u);
    const size_t moved = after[1] - before[1];
    EXPECT_GT(moved, 0u);
    // The first sheet unchanged; the second with its pointer moved alike.
    EXPECT_EQ(out.substr(after[0], before[1] - before[0]), stream.substr(before[0], before[1] - before[0]));
    std::string expected = stream.substr(before[1], after[2] - after[1]);
    const uint32_t shifted = uint32_t(target + moved);
    for (int k = 0; k < 4; ++k) expected[index - before[1] + 16 + size_t(k)] = char(shifted >> (8 * k) & 0xFF);
    EXPECT_EQ(out.substr(after[1], after[2] - after[1]), expected);
}

// A sheet replaced by one of its name (any case): everything that referred
// to the old one refers to the new one; the sheets after it move up.
TEST(XLSReader, AReplacedSheetsReferencesFollowTheNewOne)
{
    TempDir dir;
    TXLSFile written;
    Fill(written.Workbook());
    written.Workbook().Sheets().Add("Third");
    written.Workbook().SheetByName("Third")->Cells().GetItem(0, 0).SetValue(TCellValue::Double(3));
    written.Workbook().SheetByName("Third")->Cells().GetItem(0, 1).SetFormula("First!A2+'It''s second'!A1");
    written.SaveAs(dir.file("book.xls"));

    TXLSFile file;
    file.OpenFile(dir.file("book.xls"));
    TWorkbook& book = file.Workbook();
    book.Sheets().Delete(book.SheetByName("first")->Index);
    book.Sheets().Add("FIRST");
    book.SheetByName("FIRST")->Cells().GetItem(1, 0).SetValue(TCellValue::Double(42));
    file.SaveAs(dir.file("replaced.xls"));
    const char* const script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print(b.sheet_names())
print(sorted((n.name, b.sheet_names()[n.scope] if n.scope >= 0 else None, n.result.text) for n in b.name_obj_list))
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {dir.file("replaced.xls")}).out,
              "[\"It's second\", 'Third', 'FIRST']\n"
              "[('Prices', 'FIRST', 'FIRST!$A$2:$A$4'), ('Print_Area', 'FIRST', 'FIRST!$A$1:$D$10')]\n");
    TXLSFile reread;
    reread.OpenFile(dir.file("replaced.xls"));
    EXPECT_EQ(reread.Workbook().SheetByName("Third")->Cells().Find(0, 1)->GetFormula(), "'FIRST'!A2+'It''s second'!A1");
    // The replaced sheet was the active one: the new one is.
    const auto records = RecordsOf([&] {
        TCFile cf(TCFile::cfOpen, dir.file("replaced.xls"));
        auto& s = static_cast<TCFileStream&>(*cf.Root().FindItem("Workbook"));
        std::string bytes(size_t(s.GetSize()), '\0');
        s.Read(bytes.data(), bytes.size());
        return bytes;
    }());
    for (const auto& [type, data] : records) {
        if (type == 0x003D) { EXPECT_EQ(uint8_t(data[10]), 2); }  // WINDOW1: the active sheet
        if (type == 0x013D) { EXPECT_EQ(data.size(), 6u); }       // TABID: one id per sheet
    }
}

TEST(XLSReader, WhatCannotBeWrittenBackIsRefusedBeforeWriting)
{
    TempDir dir;
    TXLSFile written;
    Fill(written.Workbook());
    written.Workbook().Sheets().Add("Third");
    written.Workbook().SheetByName("Third")->Cells().GetItem(0, 0).SetFormula("First!A2");
    written.SaveAs(dir.file("book.xls"));
    // A reference to the range of sheets First to Third.
    std::string stream;
    {
        TCFile cf(TCFile::cfOpen, dir.file("book.xls"));
        auto& s = static_cast<TCFileStream&>(*cf.Root().FindItem("Workbook"));
        stream.resize(size_t(s.GetSize()));
        s.Read(stream.data(), stream.size());
    }
    const size_t externSheet = stream.find(std::string("\x17\x00\x14\x00\x03\x00", 6));
    ASSERT_NE(externSheet, std::string::npos);
    std::string spanned = stream;
    spanned[externSheet + 6 + 4] = 2;  // XTI 0: sheets 0 to 2

    const struct {
        const char* what;
        std::string stream;
        std::function<void(TWorkbook&)> change;
    } cases[] = {
        {"range of sheets", spanned,
         [](TWorkbook& b) {
             b.Sheets().Delete(1);
             b.Sheets().Add("It's second");
         }},
        {"changes to the sheet 'First'", stream,
         [](TWorkbook& b) { b.SheetByName("First")->Cells().GetItem(0, 0).SetValue(TCellValue::Double(2)); }},
        {"names on the new sheet", stream,
         [](TWorkbook& b) {
             b.Sheets().Add("New");
             TRange& r = b.SheetByName("New")->Ranges().Add();
             r.Add(0, 1, 0, 1);
             r.SetName("Mine");
         }},
        {"print area", stream,
         [](TWorkbook& b) {
             b.Sheets().Add("New");
             b.SheetByName("New")->PageSetup().PrintArea.Add(0, 1, 0, 1);
         }},
    };
    for (const auto& c : cases) {
        TXLSFile file;
        TXLSReader(file).ReadWorkbookStream(c.stream);
        file.LoadedFromFile = true;
        c.change(file.Workbook());
        TEasyStream out;
        try {
            file.SaveToStream(out);
            ADD_FAILURE() << c.what << " was written";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xlsErrUnsupportedContent) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
            ExpectOneReasonAndNoAdding(e.what());
        }
        EXPECT_EQ(out.GetSize(), 0) << c.what;
    }
}

// Damaged and foreign input: the library's error naming the file.
TEST(XLSReaderFuzz, DamagedWorkbooksEndInTheLibrarysError)
{
    TempDir dir;
    TXLSFile written;
    Fill(written.Workbook());
    const std::string stream = StreamOf(written);

    auto readStream = [](const std::string& bytes) -> std::string {
        TXLSFile file;
        TXLSReader reader(file);
        try {
            reader.ReadWorkbookStream(bytes);
        } catch (const Exception& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("foreign exception: ") + e.what();
        }
        return {};
    };

    // Truncation at every record boundary and inside records.
    for (size_t cut = 1; cut < stream.size(); cut += 37) {
        const std::string message = readStream(stream.substr(0, cut));
        EXPECT_EQ(message.find("foreign"), std::string::npos) << cut << ": " << message;
    }
    // Random byte changes.
    std::mt19937 random(27);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = stream;
        for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = char(random());
        const std::string message = readStream(damaged);
        EXPECT_EQ(message.find("foreign"), std::string::npos) << round << ": " << message;
    }

    // Each named case: its error.
    auto patchedLabelSst = [&] {
        std::string s = stream;
        // The first LABELSST record's string index.
        const size_t at = s.find(std::string("\xFD\x00\x0A\x00", 4));
        s[at + 4 + 6] = '\x7F';
        s[at + 4 + 7] = '\x7F';
        return s;
    }();
    EXPECT_NE(readStream(patchedLabelSst).find("string table"), std::string::npos);
    std::string longRecord = stream.substr(0, 200);
    longRecord[24] = '\xFF';
    longRecord[25] = '\x7F';
    EXPECT_NE(readStream(longRecord).find("past the end"), std::string::npos) << readStream(longRecord);

    // Not a workbook at all, and a compound file without the stream.
    testsupport::WriteFile(dir.file("text.xls"), "just some text, not a workbook");
    {
        TCFile other(TCFile::cfCreate, dir.file("other.xls"));
        other.Root().CreateStream("Book").WriteBuffer("x", 1);
        other.Root().Commit();
    }
    for (const char* name : {"text.xls", "other.xls", "missing.xls"}) {
        TXLSFile file;
        try {
            file.OpenFile(dir.file(name));
            ADD_FAILURE() << name << " was read";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(dir.file(name)), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(testsupport::ReadFile(dir.file("text.xls")), "just some text, not a workbook");
}

// Pictures: one store entry per file, shared by the sheets that show it,
// and each sheet's drawing carries its own shape ids.
TEST(XLSPictures, DrawingGroupAndSheetDrawings)
{
    // A 2 x 1 bitmap, 24 bits.
    std::string bmp = std::string("BM") + std::string(12, '\0');
    std::string info(40, '\0');
    info[0] = 40;
    info[4] = 2;
    info[8] = 1;
    info[12] = 1;
    info[14] = 24;
    bmp += info + std::string(8, '\x7F');
    TempDir dir;
    testsupport::WriteFile(dir.file("dot.bmp"), bmp);

    TWorkbookShapeList group;
    TSheetShapeList first(group, 0), third(group, 2);
    first.AddPicture(dir.file("dot.bmp"), 0, 0, 1, 1);
    first.AddPicture(dir.file("DOT.BMP"), 1, 1, 2, 2);
    third.AddPicture(dir.file("dot.bmp"), 0, 0, 1, 1);
    EXPECT_EQ(group.Pictures.size(), 1u);  // the name compared without regard to case
    EXPECT_EQ(group.Pictures[0].RefCount, 3);
    EXPECT_EQ(first.LastShapeId, 1026);
    EXPECT_EQ(third.Shapes[0].ShapeId, 3073);
    const std::string records = group.BuildRecords();
    // MSODRAWINGGROUP, then the drawing group information: 16 + 8 x 2.
    EXPECT_EQ(records.substr(0, 2), std::string("\xEB\x00", 2));
    EXPECT_EQ(uint8_t(records[4 + 8 + 4]), 32);
    EXPECT_EQ(group.Pictures[0].Width, 2);
    EXPECT_EQ(group.Pictures[0].Type, 7);
    const std::string drawing = first.BuildDrawing();
    // Two MSODRAWING and two OBJ records.
    int msodrawing = 0, obj = 0;
    for (size_t at = 0; at + 4 <= drawing.size();) {
        const uint16_t type = uint16_t(uint8_t(drawing[at]) | uint8_t(drawing[at + 1]) << 8);
        const uint16_t length = uint16_t(uint8_t(drawing[at + 2]) | uint8_t(drawing[at + 3]) << 8);
        msodrawing += type == 0x00EC;
        obj += type == 0x005D;
        at += 4 + length;
    }
    EXPECT_EQ(msodrawing, 2);
    EXPECT_EQ(obj, 2);

    const struct {
        std::string bytes;
        const char* message;
    } bad[] = {
        {"GIF89a....", "Unsupported image file format"},
        {std::string("\xFF\xD8\xFF\xE1\x00\x10", 6) + "Exif" + std::string(20, '\0'), "Unsupported image file format"},
        {std::string("\xFF\xD8\xFF\xE0\x00\x10", 6) + "JFIF" + std::string(20, '\0'), "Invalid JPEG file format"},
    };
    for (const auto& b : bad) {
        TBLIPRecord blip;
        blip.Data = b.bytes;
        try {
            LoadPicture(blip);
            ADD_FAILURE() << b.message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    TBLIPRecord missing;
    missing.FileName = dir.file("none.jpg");
    EXPECT_THROW(LoadPicture(missing), Exception);
    // A JPEG whose Huffman table comes before the frame header.
    TBLIPRecord jpeg;
    jpeg.Data = std::string("\xFF\xD8\xFF\xE0\x00\x10", 6) + "JFIF" + std::string(4, '\0') +
                std::string("\xFF\xC4\x00\x02\xFF\xC0\x00\x11\x08\x00\x30\x00\x40", 13);
    LoadPicture(jpeg);
    EXPECT_EQ(jpeg.Height, 0x30);
    EXPECT_EQ(jpeg.Width, 0x40);
}

}  // namespace
