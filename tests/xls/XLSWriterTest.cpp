// The BIFF8 writer record by record: the bytes of the records that matter,
// the shared string table split over CONTINUE records (read back whole by
// xlrd), and the workbook model's rules the writer relies on.

#include "xls/CFile.h"
#include "xls/XLSError.h"
#include "xls/XLSFile.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace xls {
namespace {

using testsupport::TempDir;

// One record cut out of a stream. The data excludes the four header bytes, so positions inside it
// count from the payload's first byte.
struct TRec {
    uint16_t type;
    std::string data;
    // Position of the record's header, not of its data, counted from the start of the stream. This
    // is what a sheet offset in the globals has to match.
    size_t offset;
};

// Walks the stream header by header: two little-endian 16-bit numbers, type then payload length,
// followed by the payload. The bytes 09 08 10 00 give type 0x0809 and length 16, so the next
// header lies 20 bytes further on.
std::vector<TRec> Records(const std::string& stream)
{
    std::vector<TRec> out;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const uint16_t type = uint16_t(uint8_t(stream[at]) | uint8_t(stream[at + 1]) << 8);
        const uint16_t length = uint16_t(uint8_t(stream[at + 2]) | uint8_t(stream[at + 3]) << 8);
        // Both must be zero to end the walk: a record with a real type may well have no payload,
        // as EOF does.
        if (type == 0 && length == 0) break;  // padding
        // substr clips at the end of the stream, so a last record whose length runs past it is
        // kept with shorter data.
        out.push_back({type, stream.substr(at + 4, length), at});
        at += 4 + length;
    }
    return out;
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte such as E9 would be negative in a signed char and index
    // before the digits.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The content of the workbook's stream, as the writer writes it.
std::string StreamOf(TWorkbook& book)
{
    TEasyStream stream;
    TXLSWriter(book, false).WriteWorkbook(stream);
    return stream.Bytes();
}

// Keeps stream order, so an index into the result means the n-th record of that type.
std::vector<TRec> Of(const std::vector<TRec>& records, uint16_t type)
{
    std::vector<TRec> out;
    for (const TRec& r : records)
        if (r.type == type) out.push_back(r);
    return out;
}

// The records of the first worksheet substream.
std::vector<TRec> SheetRecords(const std::string& stream)
{
    std::vector<TRec> all = Records(stream);
    std::vector<TRec> sheet;
    // The first BOF (0x0809) opens the workbook globals, the second the first sheet. Records are
    // taken from the second BOF up to and including its EOF (0x000A).
    int bofs = 0;
    for (const TRec& r : all) {
        if (r.type == 0x0809) ++bofs;
        if (bofs == 2) sheet.push_back(r);
        if (bofs == 2 && r.type == 0x000A) break;
    }
    return sheet;
}

// ---- Workbook model ----

TEST(XLSWorkbook, DetachedCellsJoinTheSheetOnlyWhenTheyChange)
{
    TWorkbook book;
    TSheet& sheet = book.Sheets().GetItem(0);
    // Columns run from 0 to 255, so 256 is the first one refused.
    EXPECT_THROW(sheet.Cells().GetItem(5, 256), EXLSError);
    TCell& cell = sheet.Cells().GetItem(5, 255);
    EXPECT_EQ(sheet.Cells().GetCount(), 0);
    // Zero is the alignment the cell already has, so nothing changes and the cell stays out of the
    // list. The 3 below is a real change.
    cell.SetHAlign(0);
    EXPECT_FALSE(cell.Listed());
    cell.SetHAlign(3);
    EXPECT_TRUE(cell.Listed());
    TCell& other = sheet.Cells().GetItem(6, 0);
    other.SetValue(TCellValue::String("x"));
    // Setting the same value again must not list the cell twice; the count of 2 is this cell and
    // the one above.
    other.SetValue(TCellValue::String("x"));
    EXPECT_EQ(sheet.Cells().GetCount(), 2);

    // The string is one byte longer than a 16-bit length can express. The other three kinds carry
    // nothing that can be stored in a cell.
    for (const TCellValue& refused : {TCellValue::Empty(), TCellValue::Null(), TCellValue::Other(),
                                      TCellValue::String(std::string(65536, 'x'))}) {
        try {
            other.SetValue(refused);
            ADD_FAILURE() << "accepted";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xlsErrInvalidCellValue);
        }
    }
    // A refused value leaves the earlier one in place.
    EXPECT_EQ(other.GetValue(), TCellValue::String("x"));
}

TEST(XLSWorkbook, FormatsAreSharedInheritedAndPropagated)
{
    TWorkbook book;
    TSheet& sheet = book.Sheets().GetItem(0);
    auto style = [](TCell& c) {
        c.SetFontName(u"Courier New");
        c.SetFontSize(12);
        c.SetFontBold(true);
    };
    TCell& a = sheet.Cells().GetItem(0, 0);
    style(a);
    TCell& b = sheet.Cells().GetItem(1, 0);
    style(b);
    // Equal attributes reached by the same steps end in one shared format entry, not in two equal
    // ones.
    EXPECT_EQ(a.CellFormatIndex(), b.CellFormatIndex());

    // Values above 15 are clamped, not refused.
    a.SetIndent(20);
    EXPECT_EQ(a.GetIndent(), 15);
    // Side 4 stands for all four sides, 0 to 3, as the loop checks.
    a.SetBorderStyle(4, 1);
    for (uint8_t side = 0; side < 4; ++side) EXPECT_EQ(a.GetBorderStyle(side), 1);

    // A column's setter reaches its listed cells only; new cells inherit it.
    TCell& elsewhere = sheet.Cells().GetItem(0, 1);
    elsewhere.SetValue(TCellValue::Integer(1));
    // Cell b was listed by its font changes, so the column's alignment reaches it. The cell in
    // column 1 is listed too, but belongs to another column.
    sheet.Columns().GetItem(0).SetHAlign(2);
    EXPECT_EQ(b.GetHAlign(), 2);
    EXPECT_EQ(elsewhere.GetHAlign(), 0);
    TCell& fresh = sheet.Cells().GetItem(9, 0);
    EXPECT_EQ(fresh.CellFormatIndex(), sheet.Columns().GetItem(0).CellFormatIndex());
    EXPECT_FALSE(fresh.Listed());

    // A date in a General cell takes format 13; another format stays.
    TCell& date = sheet.Cells().GetItem(3, 3);
    date.SetValue(TCellValue::Date(45000));
    EXPECT_EQ(date.GetFormatIndex(), 13);
    TCell& date24 = sheet.Cells().GetItem(4, 3);
    date24.SetFormatIndex(24);
    date24.SetValue(TCellValue::Date(45000));
    EXPECT_EQ(date24.GetFormatIndex(), 24);

    TColumn& column = sheet.Columns().GetItem(7);
    column.SetWidth(10);
    // Ten characters at 7 pixels each plus 5 pixels of padding make 75. In file units that is 75 *
    // 256 / 7 = 2742.86, rounded to 2743.
    EXPECT_EQ(column.SizePixels(), 75);
    EXPECT_EQ(ColumnCharsToBiffUnits(10), 2743);
    TRow& row = sheet.Rows().GetItem(7);
    row.SetHeight(15);
    // 15 points at 96 pixels per inch: 15 * 96 / 72 = 20.
    EXPECT_EQ(row.SizePixels(), 20);
    // Eight steps against a limit of 7: the last one has no effect.
    for (int i = 0; i < 8; ++i) row.IncOutlineLevel();
    EXPECT_EQ(row.OutlineLevel(), 7);
}

TEST(XLSWorkbook, SheetNamesAreCheckedAndSheetsRenumbered)
{
    TWorkbook book(3);
    struct TCase {
        std::string name;
        int code;
    };
    // Code 6 covers a name of blanks only and one already in use, 7 an empty name and one over 255
    // characters, 0 an accepted name.
    const TCase cases[] = {{"   ", 6}, {"Sheet2", 6}, {"", 7}, {std::string(256, 'n'), 7},
                           {std::string(31, 'n'), 0}, {std::string(255, 'm'), 0}};
    for (const TCase& c : cases) EXPECT_EQ(book.Sheets().ValidateName(c.name), c.code) << c.name;
    // Deleting the first sheet shifts the others down and renumbers their Index, while their names
    // stay: the former third sheet is now at 1, still called Sheet3.
    book.Sheets().Delete(0);
    EXPECT_EQ(book.Sheets().GetItem(0).Index, 0);
    EXPECT_EQ(book.Sheets().GetItem(1).Index, 1);
    EXPECT_EQ(book.Sheets().GetItem(1).Name(), "Sheet3");
}

// ---- Records ----

TEST(XLSWriterRecords, CellRecordsByValueKind)
{
    struct TCase {
        const char* what;
        TCellValue value;
        uint16_t type;
        // The payload from byte 6 on, after the 16-bit row, column and XF index.
        const char* dataAfterRowColXF;
    };
    // Numbers are expected as little-endian doubles. 2^53 + 1 has no exact double and becomes
    // 2^53; currency is held in ten-thousandths, so 125000 is 12.5. Date 3 is written as 2 but 61
    // stays 61, because Excel counts a 29 February 1900 that never was and earlier days are one
    // lower. A bare time, 0.5, is not shifted. The text cell holds index 0 into the shared string
    // table.
    const TCase cases[] = {
        {"integer", TCellValue::Integer(7), 0x0203, "00 00 00 00 00 00 1C 40"},
        {"int64 beyond 2^53", TCellValue::Int64((int64_t(1) << 53) + 1), 0x0203, "00 00 00 00 00 00 40 43"},
        {"currency", TCellValue::Currency(125000), 0x0203, "00 00 00 00 00 00 29 40"},
        {"2 January 1900", TCellValue::Date(3), 0x0203, "00 00 00 00 00 00 00 40"},
        {"1 March 1900", TCellValue::Date(61), 0x0203, "00 00 00 00 00 80 4E 40"},
        {"noon, no date", TCellValue::Date(0.5), 0x0203, "00 00 00 00 00 00 E0 3F"},
        {"true", TCellValue::Boolean(true), 0x0205, "01 00"},
        {"text", TCellValue::String("abc"), 0x00FD, "00 00 00 00"},
    };
    for (const TCase& c : cases) {
        TWorkbook book;
        book.Sheets().GetItem(0).Cells().GetItem(2, 1).SetValue(c.value);
        const std::vector<TRec> sheet = SheetRecords(StreamOf(book));
        const std::vector<TRec> cells = Of(sheet, c.type);
        ASSERT_EQ(cells.size(), 1u) << c.what;
        // Row 2 and column 1, each low byte first. The XF index in the two bytes after them is
        // left unchecked.
        EXPECT_EQ(Hex(cells[0].data.substr(0, 4)), "02 00 01 00") << c.what;
        EXPECT_EQ(Hex(cells[0].data.substr(6)), c.dataAfterRowColXF) << c.what;
    }
    // A listed cell without value is a BLANK.
    TWorkbook book;
    book.Sheets().GetItem(0).Cells().GetItem(0, 0).SetFontBold(true);
    EXPECT_EQ(Of(SheetRecords(StreamOf(book)), 0x0201).size(), 1u);
}

TEST(XLSWriterRecords, TheSheetOfAnExportAndItsWindowAndPaneFlags)
{
    TWorkbook book;
    TSheet& sheet = book.Sheets().GetItem(0);
    for (int col = 0; col < 2; ++col) {
        sheet.Cells().GetItem(0, col).SetValue(TCellValue::Wide("c"));
        sheet.Columns().GetItem(uint16_t(col)).SetWidth(10);
        sheet.Cells().GetItem(1, col).SetValue(TCellValue::Integer(col));
    }
    std::vector<TRec> recs = SheetRecords(StreamOf(book));
    std::vector<uint16_t> types;
    for (const TRec& r : recs) types.push_back(r.type);
    // The order is part of the expectation. Cell records (0x00FD for text, 0x0203 for numbers)
    // come column after column, the order in which the loop made the cells, and not row by row.
    const std::vector<uint16_t> want = {0x0809, 0x020B, 0x001B, 0x001A, 0x00A1, 0x0081, 0x002A, 0x002B,
                                        0x0080, 0x0028, 0x0029, 0x0026, 0x0027, 0x0083, 0x0084, 0x007D,
                                        0x007D, 0x0200, 0x0225, 0x00FD, 0x0203, 0x00FD, 0x0203, 0x023E, 0x000A};
    EXPECT_EQ(types, want);
    EXPECT_EQ(Hex(Of(recs, 0x00A1)[0].data),
              "00 00 64 00 FF FF 01 00 01 00 02 00 00 00 00 00 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F 00 00");
    EXPECT_EQ(Hex(Of(recs, 0x0081)[0].data), "C0 04");
    // First and last column 0, width 0x0AB7 = 2743 units for ten characters, then XF 0x15 = 21.
    EXPECT_EQ(Hex(Of(recs, 0x007D)[0].data), "00 00 00 00 B7 0A 15 00 00 00 00");
    // The used range, with its ends one past the last used row and column: rows 0 to 2 and columns
    // 0 to 2 for a block of two by two.
    EXPECT_EQ(Hex(Of(recs, 0x0200)[0].data), "00 00 00 00 02 00 00 00 00 00 02 00 00 00");
    EXPECT_EQ(Hex(Of(recs, 0x023E)[0].data.substr(0, 2)), "B6 06");

    sheet.FrozenRows = 1;
    recs = SheetRecords(StreamOf(book));
    // Freezing turns 0x06B6 into 0x07BE, which adds the bits 0x0008 (panes are frozen) and 0x0100
    // (frozen without a split before).
    EXPECT_EQ(Hex(Of(recs, 0x023E)[0].data.substr(0, 2)), "BE 07");
    // No columns and one row are frozen, the lower pane starts at row 1 and column 0, and pane 2,
    // the bottom left, is active.
    EXPECT_EQ(Hex(Of(recs, 0x0041)[0].data), "00 00 01 00 01 00 00 00 02 00");
}

TEST(XLSWriterRecords, MergedCellsHyperlinksAndUserFormats)
{
    TWorkbook book;
    TSheet& sheet = book.Sheets().GetItem(0);
    TRange& range = sheet.Ranges().Add();
    // 1500 separate one-row strips on the even rows, two columns wide, enough to overflow a single
    // MERGEDCELLS record.
    for (int i = 0; i < 1500; ++i) range.Add(uint16_t(i * 2), uint16_t(i * 2), 0, 1);
    TRange& small = sheet.Ranges().Add();
    small.Add(2, 3, 1, 2);
    small.Add(9, 8, 0, 0);  // last row below the first: nothing
    small.Merge();
    // Rows 2 to 3 by columns 1 to 2: merging lists the four cells the rectangle covers.
    EXPECT_EQ(sheet.Cells().GetCount(), 4);
    // Merge() was not called on the first range: only the second is merged.
    range.Merge();
    sheet.Cells().GetItem(0, 5).SetHyperlink("Sheet1!A1");
    sheet.Cells().GetItem(1, 5).SetHyperlink("http://example.org/");
    const int index = book.Formats().Add("0.000");
    // This is the index in the workbook's own format table. In the file the same format gets
    // number 0xA4 = 164, where user formats start.
    EXPECT_EQ(index, 36);

    const std::string stream = StreamOf(book);
    const std::vector<TRec> all = Records(stream);
    const std::vector<TRec> formats = Of(all, 0x041E);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(Hex(formats[0].data), "A4 00 05 00 01 30 00 2E 00 30 00 30 00 30 00");
    const std::vector<TRec> recs = SheetRecords(stream);
    const std::vector<TRec> merged = Of(recs, 0x00E5);
    ASSERT_EQ(merged.size(), 2u);
    // Each record starts with its count of rectangles: 0x0400 = 1024, then 0x01DE = 478. Together
    // they are 1502, the 1500 strips and both Add calls on the second range, at 8 bytes each
    // beside the two 2-byte counts.
    EXPECT_EQ(Hex(merged[0].data.substr(0, 2)), "00 04");
    EXPECT_EQ(Hex(merged[1].data.substr(0, 2)), "DE 01");
    EXPECT_EQ(merged[0].data.size() + merged[1].data.size(), 4 + 8 * 1502u);
    const std::vector<TRec> links = Of(recs, 0x01B8);
    ASSERT_EQ(links.size(), 2u);
    // 56 bytes: 32 of range, GUID, version and flags, a 4-byte length, and the nine characters of
    // Sheet1!A1 with a terminator at two bytes each. The URL below takes 92: the same 32, a
    // 16-byte GUID, a 4-byte size and 20 units of text.
    EXPECT_EQ(links[0].data.size(), 18u + 38);   // local: the 24-byte header
    EXPECT_EQ(links[1].data.size(), 38u + 54);   // URL: the 40-byte header
    // The flags field: 8 marks a place inside the workbook, 3 an absolute link to an outside
    // target.
    EXPECT_EQ(Hex(links[0].data.substr(28, 4)), "08 00 00 00");
    EXPECT_EQ(Hex(links[1].data.substr(28, 4)), "03 00 00 00");
    // A hyperlink shows in blue, underlined, and becomes the cell's text.
    TCell& link = *sheet.Cells().Find(0, 5);
    EXPECT_EQ(link.GetFontColorIndex(), 5);
    EXPECT_TRUE(link.GetFontUnderline());
    EXPECT_EQ(link.GetValue(), TCellValue::Wide("Sheet1!A1"));
}

TEST(XLSWriterRecords, GlobalsOfAnEmptyWorkbookAndSheetOffsets)
{
    TWorkbook book(2);
    const std::string stream = StreamOf(book);
    const std::vector<TRec> all = Records(stream);
    const std::vector<TRec> sheets = Of(all, 0x0085);
    ASSERT_EQ(sheets.size(), 2u);
    const std::vector<TRec> bofs = Of(all, 0x0809);
    ASSERT_EQ(bofs.size(), 3u);
    // The first four bytes of each BOUNDSHEET hold the stream position of that sheet's BOF. BOF 0
    // belongs to the globals, hence the + 1.
    for (int i = 0; i < 2; ++i) {
        uint32_t offset;
        std::memcpy(&offset, sheets[size_t(i)].data.data(), 4);
        EXPECT_EQ(offset, bofs[size_t(i) + 1].offset);
    }
    const std::vector<TRec> sst = Of(all, 0x00FC);
    ASSERT_EQ(sst.size(), 1u);
    // The string table is written even when no cell has text, with both of its counts zero.
    EXPECT_EQ(Hex(sst[0].data), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(Of(all, 0x00E0).size(), 21u + 1);

    TEasyStream out;
    TXLSFile file;
    // Saving must leave the workbook as it was, so a second save gives the same bytes.
    file.SaveToStream(out);
    TEasyStream again;
    file.SaveToStream(again);
    EXPECT_EQ(out.Bytes(), again.Bytes());
    // A workbook without sheets cannot be written.
    TWorkbook none(0);
    EXPECT_THROW(StreamOf(none), EXLSError);
}

TEST(XLSWriterRecords, EqualTextsShareOneStringEntryAndWideTextsStayWide)
{
    TWorkbook book;
    TSheet& sheet = book.Sheets().GetItem(0);
    sheet.Cells().GetItem(0, 0).SetValue(TCellValue::String("abc"));
    sheet.Cells().GetItem(1, 0).SetValue(TCellValue::String("abc"));
    sheet.Cells().GetItem(2, 0).SetValue(TCellValue::Wide("abc"));
    sheet.Cells().GetItem(3, 0).SetValue(TCellValue::String("\xC3\xA9"));  // é: below 256, compressed
    const std::vector<TRec> sst = Of(Records(StreamOf(book)), 0x00FC);
    ASSERT_EQ(sst.size(), 1u);
    // After the two counts come three entries, each a 16-bit character count, a flag byte and the
    // text. The two narrow "abc" share the first; the wide one has flag 01 and two bytes per
    // character, so it is an entry of its own.
    EXPECT_EQ(Hex(sst[0].data), "03 00 00 00 03 00 00 00 03 00 00 61 62 63 03 00 01 61 00 62 00 63 00 01 00 00 E9");
}

TEST(XLSWriterRecords, RichTextRunsAddTheirFontsOnce)
{
    TVirtualFontTable fonts;
    // Positions in the text are 1-based and inclusive, runs are 0-based. "2-3" gives a run at
    // character 1 with the new font 1, then one at character 3 that goes back to the base font 0.
    EXPECT_EQ(Hex(BuildRichTextRuns("2-3(style:b)", 0, fonts)), "01 00 01 00 03 00 00 00");
    EXPECT_EQ(fonts.GetCount(), 2);
    // Empty parentheses change nothing, so the run keeps font 0 and the table does not grow.
    EXPECT_EQ(Hex(BuildRichTextRuns("2-3()", 0, fonts)), "01 00 00 00 03 00 00 00");
    // Both ranges ask for the same size, so one font is added, not two.
    BuildRichTextRuns("1-2(size:12);4-5(size:12)", 0, fonts);
    EXPECT_EQ(fonts.GetCount(), 3);
    BuildRichTextRuns("1-2(size:14)", 0, fonts);
    // Table index 4 is written as 5 (a BIFF8 file has no font 4).
    EXPECT_EQ(Hex(BuildRichTextRuns("1-2(size:15)", 0, fonts)), "00 00 05 00 02 00 00 00");
    // A missing closing parenthesis yields no runs at all, while a start that is not a number
    // throws.
    EXPECT_EQ(BuildRichTextRuns("1-2(style:i", 0, fonts), "");
    EXPECT_THROW(BuildRichTextRuns("x-2(style:i)", 0, fonts), EConvertError);
}

// Strings past 8,224 bytes of record data go on in CONTINUE records; a
// 16-bit string cut there repeats its flag byte and is never cut inside a
// character, nor between the two halves of one outside the BMP. xlrd reads
// every string back whole.
TEST(XLSWriterRecords, TheStringTableContinuesAndXlrdReadsItWhole)
{
    TempDir dir;
    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets().GetItem(0);
    std::vector<std::string> texts;
    // Lengths from 300 to 339, so the entries differ and their sum alone, 12,780 bytes, exceeds
    // one record.
    for (int i = 0; i < 40; ++i) texts.push_back(std::string(300 + i, char('a' + i % 26)));
    std::string wide;
    // The mix keeps the string in 16-bit form: 6000 units, 12,000 bytes, which has to cross a
    // record boundary.
    for (int i = 0; i < 6000; ++i) wide += (i % 2) ? "\xE6\x97\xA5" : "x";  // 日 and x
    texts.push_back(wide);
    // Characters outside the BMP, two UTF-16 units each, at both offsets.
    std::string astral;
    for (int i = 0; i < 3000; ++i) astral += "\xF0\x9F\x98\x80";  // 😀
    texts.push_back(astral);
    texts.push_back("x" + astral);
    texts.push_back(std::string(20000, 'z'));
    for (size_t i = 0; i < texts.size(); ++i)
        sheet.Cells().GetItem(uint16_t(i), 0).SetValue(TCellValue::String(texts[i]));
    // A short text set after the long ones: it reads back right only if the reader is still in
    // step after every cut.
    sheet.Cells().GetItem(0, 1).SetValue(TCellValue::String("\xE6\x97\xA5" "after"));
    const std::string path = dir.file("sst.xls");
    file.SaveAs(path);

    TEasyStream raw;
    TXLSWriter(file.Workbook(), false).WriteWorkbook(raw);
    const std::vector<TRec> all = Records(raw.Bytes());
    size_t sst = 0;
    while (all[sst].type != 0x00FC) ++sst;
    EXPECT_LE(all[sst].data.size(), 8224u);
    // The first record has to be filled before the table goes on. With 8 bytes of counts and 3
    // bytes ahead of each text, the first 26 texts end at byte 8,211, so the cut falls inside the
    // 27th.
    EXPECT_GE(all[sst].data.size(), 8223u);
    int continues = 0;
    for (size_t i = sst + 1; all[i].type == 0x003C; ++i) {
        ++continues;
        EXPECT_LE(all[i].data.size(), 8224u);
    }
    // A loose lower bound: the texts add up to nearly 69,000 bytes, which takes at least eight
    // CONTINUE records.
    EXPECT_GE(continues, 3);

    // Each cell is printed as the hex of its UTF-8 bytes, one per line, so the console's encoding
    // cannot alter the comparison.
    const char* const script = R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(sh.nrows):
    print(sh.cell_value(r, 0).encode("utf-8").hex())
print(sh.cell_value(0, 1).encode("utf-8").hex())
)PY";
    std::string want;
    // Lower case and without spaces, to match what Python's hex() prints; the helper at the top of
    // the file differs in both.
    auto hex = [](const std::string& s) {
        static const char d[] = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s) {
            h += d[c >> 4];
            h += d[c & 15];
        }
        return h;
    };
    for (const std::string& t : texts) want += hex(t) + "\n";
    want += hex("\xE6\x97\xA5" "after") + "\n";
    EXPECT_EQ(testsupport::RunPython(script, {path}).out, want);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Cells written out before the save, a batch at a time, give the file the
// save gives when they stay in memory: the same records, the same shared
// strings in the same order (texts repeated across batches, both forms of a
// text, a table long enough for CONTINUE records), the used range. A cell
// with a hyperlink or rich text stops the writing out; the cells from it on
// are written by the save. Nothing is left in the temporary folder.
TEST(XLSWriterWriteOut, TheFileIsTheOneWithoutIt)
{
    struct TCase {
        const char* name;
        int rows;
        int stopAt;  // row of a cell with a hyperlink, -1 for none
        int batch;   // rows between writings out
    };
    // With 40 rows and a batch of 1000 the writing out is never called, so that case compares two
    // ordinary saves. 3000 rows in batches of 97 leave 90 rows for the save itself.
    const TCase cases[] = {{"one batch", 40, -1, 1000},
                           {"every row", 300, -1, 1},
                           {"many batches, a long string table", 3000, -1, 97},
                           {"a hyperlink stops it", 600, 250, 50},
                           {"a hyperlink in the first batch", 60, 3, 50}};
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    // Temporary files now go to a folder of the test's own, where anything left behind can be seen
    // at the end.
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    // Builds the same sheet for both files; the only difference is whether cells are written out
    // along the way.
    auto fill = [](TXLSFile& file, const TCase& c, bool writeOut) {
        TSheet& sheet = file.Workbook().Sheets().GetItem(0);
        sheet.SetName("Data");
        // Set before any cell exists, so the cells of column 2 inherit the bold format when they
        // are made.
        sheet.Columns().GetItem(2).SetFontBold(true);
        for (int r = 0; r < c.rows; ++r) {
            // Rows start at 2 and columns at 1, so a used range that wrongly began at zero would
            // show.
            sheet.Cells().GetItem(uint16_t(r + 2), 1).SetValue(TCellValue::Double(r * 0.5));
            // 37 texts in rotation, so later batches meet strings that earlier ones have already
            // put in the table.
            sheet.Cells().GetItem(uint16_t(r + 2), 2).SetValue(TCellValue::String("text " + std::to_string(r % 37)));
            sheet.Cells().GetItem(uint16_t(r + 2), 3).SetValue(
                TCellValue::Wide(r % 2 ? "caf\xC3\xA9 " + std::to_string(r) : std::string("\xD0\x96 wide")));
            sheet.Cells().GetItem(uint16_t(r + 2), 4).SetValue(TCellValue::String("unique " + std::to_string(r * 7919)));
            if (r % 3 == 0) sheet.Cells().GetItem(uint16_t(r + 2), 5).SetValue(TCellValue::Boolean(r % 2 == 0));
            // A cell with a format but no value, which has to come out as a BLANK.
            if (r % 4 == 0) sheet.Cells().GetItem(uint16_t(r + 2), 6).SetFillPattern(1);
            if (r == c.stopAt) sheet.Cells().GetItem(uint16_t(r + 2), 7).SetHyperlink("https://example.com/");
            // Called only when a whole batch of rows is complete; the rows after the last full
            // batch stay in memory until the save.
            if (writeOut && (r + 1) % c.batch == 0) file.WriteOutCells("written.xls");
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXLSFile plain;
        fill(plain, c, false);
        plain.SaveAs(dir.file("plain.xls"));
        TXLSFile written;
        fill(written, c, true);
        // A row has at most six cells here, so fewer than seven per batch row shows that earlier
        // batches have left memory. It is checked only where no hyperlink holds cells back and at
        // least one batch was completed.
        if (c.stopAt < 0 && c.rows >= c.batch) {
            EXPECT_LT(written.Workbook().Sheets().GetItem(0).Cells().GetCount(), c.batch * 7);
        }
        written.SaveAs(dir.file("written.xls"));
        // Compares the whole files byte for byte, so order and offsets count as well as content.
        EXPECT_EQ(testsupport::ReadFile(dir.file("written.xls")), testsupport::ReadFile(dir.file("plain.xls")));
    }
    // A variable that was not set before is removed again, not left as an empty string.
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    // Both workbooks of each case are destroyed by now, so a file still here would be a leftover.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

}  // namespace
}  // namespace xls
