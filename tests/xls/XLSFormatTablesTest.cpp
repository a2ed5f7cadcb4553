#include "xls/XLSFormatTables.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(FontTable, FreshTableHoldsTheDefaultFont) {
    TVirtualFontTable fonts;
    ASSERT_EQ(fonts.GetCount(), 1);
    TFontRecord f = fonts.Record(0);
    EXPECT_EQ(GetFontName(f), u"Arial");
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(f.Color, 57);
    EXPECT_EQ(f.Key().size(), 209u);
    EXPECT_EQ(Hex(FontRecordToBiff(f)), "C8 00 00 00 40 00 90 01 00 00 00 00 01 00 05 01 41 00 72 00 69 00 61 00 6C 00");
}

TEST(FontTable, EqualFontsShareOneRecord) {
    TVirtualFontTable fonts;
    // Bold on two cells: one new record for both.
    fonts.Edit(0).Bold = 1;
    int first = fonts.Commit();
    fonts.Edit(0).Bold = 1;
    int second = fonts.Commit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Unsetting bold on one of them brings it back to record 0.
    fonts.Edit(1).Bold = 0;
    EXPECT_EQ(fonts.Commit(), 0);
    EXPECT_EQ(fonts.GetCount(), 2);
    // AddNew keeps a file's duplicates apart.
    fonts.ResetWorking();
    EXPECT_EQ(fonts.AddNew(), 2);
    fonts.Clear();
    EXPECT_EQ(fonts.GetCount(), 0);
    EXPECT_EQ(fonts.Working(), TFontRecord());
}

TEST(FontRecord, BiffBodies) {
    struct Case {
        const char* label;
        void (*set)(TFontRecord&);
        const char* head;  // the 16 bytes before the name
    } cases[] = {
        {"bold", [](TFontRecord& f) { f.Bold = 1; }, "C8 00 00 00 40 00 BC 02 00 00 00 00 01 00 05 01"},
        {"italic strike", [](TFontRecord& f) { f.Italic = f.StrikeOut = 1; },
         "C8 00 0A 00 40 00 90 01 00 00 00 00 01 00 05 01"},
        {"underline flag alone is single", [](TFontRecord& f) { f.Underline = 1; },
         "C8 00 00 00 40 00 90 01 00 00 01 00 01 00 05 01"},
        {"double accounting", [](TFontRecord& f) { f.Underline = 1; f.UnderlineKind = 4; },
         "C8 00 00 00 40 00 90 01 00 00 22 00 01 00 05 01"},
        {"superscript red 12pt", [](TFontRecord& f) { f.Script = 1; f.Color = 3; f.Size = 12; },
         "F0 00 00 00 0A 00 90 01 01 00 00 00 01 00 05 01"},
    };
    for (const Case& c : cases) {
        TFontRecord f;
        c.set(f);
        std::string body = FontRecordToBiff(f);
        EXPECT_EQ(Hex(body.substr(0, 16)), c.head) << c.label;
        TFontRecord back;
        FontRecordFromBiff(body, back);
        if (back.UnderlineKind == 1 && f.UnderlineKind == 0) f.UnderlineKind = 1;
        EXPECT_EQ(back, f) << c.label;
    }
}

TEST(FontRecord, ReadingFileBodies) {
    auto body = [](std::initializer_list<int> head, const std::string& name) {
        std::string s;
        for (int v : head) s += char(v);
        return s + name;
    };
    TFontRecord f;
    // Underline byte 0x21: single accounting, underline on.
    FontRecordFromBiff(body({0xC8, 0, 0, 0, 0x08, 0, 0xBC, 0x02, 0, 0, 0x21, 0, 0, 0, 5, 1},
                            std::string("A\0r\0i\0a\0l\0", 10)),
                       f);
    EXPECT_EQ(f.UnderlineKind, 3);
    EXPECT_EQ(f.Underline, 1);
    EXPECT_EQ(f.Bold, 1);
    EXPECT_EQ(f.Color, 1);
    // A compressed 8-bit name.
    FontRecordFromBiff(body({0xA0, 0, 0, 0, 0x7F, 0x7F, 0x90, 0x01, 0, 0, 0, 0, 0, 0, 6, 0}, "Tahoma"), f);
    EXPECT_EQ(GetFontName(f), u"Tahoma");
    EXPECT_EQ(f.Size, 8);
    EXPECT_EQ(f.Color, 1);  // automatic 0x7FFF: black
    EXPECT_EQ(f.Underline, 0);
    // Unknown underline byte: single.
    FontRecordFromBiff(body({0xC8, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0x05, 0, 0, 0, 0, 0}, ""), f);
    EXPECT_EQ(f.UnderlineKind, 1);
    EXPECT_EQ(f.Underline, 1);
    // Cut short and over-long names stay within the body and the field.
    FontRecordFromBiff(body({0xC8, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 200, 0}, "Short"), f);
    EXPECT_EQ(GetFontName(f), u"Short");
    FontRecordFromBiff(body({0xC8, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 200, 0}, std::string(200, 'x')), f);
    EXPECT_EQ(GetFontName(f), std::u16string(100, u'x'));
    FontRecordFromBiff("", f);
    EXPECT_EQ(GetFontName(f), u"");

    SetFontNameOfRecord(f, std::u16string(150, u'y'));
    EXPECT_EQ(GetFontName(f), std::u16string(100, u'y'));
    SetFontNameOfRecord(f, u"Courier New");
    EXPECT_EQ(GetFontName(f), u"Courier New");
    EXPECT_EQ(FontRecordToBiff(f).size(), 16u + 22u);
}

TEST(XFTable, DefaultRecordAndDeduplication) {
    TVirtualXFTable xfs;
    ASSERT_EQ(xfs.GetCount(), 1);
    EXPECT_EQ(Hex(XFRecordToBiff(xfs.Record(0))), "00 00 00 00 01 00 20 00 00 04 00 00 00 00 00 00 00 00 C0 20");
    xfs.Edit(0).HAlign = 3;
    EXPECT_EQ(xfs.Commit(), 1);
    xfs.Edit(0).HAlign = 3;
    EXPECT_EQ(xfs.Commit(), 1);
    xfs.Edit(1).HAlign = 0;
    EXPECT_EQ(xfs.Commit(), 0);
}

TEST(XFRecord, BiffBodies) {
    struct Case {
        const char* label;
        void (*set)(TXFRecord&);
        const char* body;
    } cases[] = {
        {"left border only", [](TXFRecord& x) { x.BorderStyle[bdLeft] = 1; },
         "00 00 00 00 01 00 20 00 00 04 01 00 41 00 00 00 00 00 C0 20"},
        {"solid fill colour 3", [](TXFRecord& x) { x.FillPattern = 1; x.FillColor = 3; },
         "00 00 00 00 01 00 20 00 00 04 00 00 00 00 00 00 00 04 0A 20"},
        {"pattern 2, colours 5 on 4", [](TXFRecord& x) { x.FillPattern = 2; x.PatternColor = 5; x.FillColor = 4; },
         "00 00 00 00 01 00 20 00 00 04 00 00 00 00 00 00 00 08 8C 05"},
        {"all borders, colours", [](TXFRecord& x) {
             x.BorderStyle = {1, 2, 5, 13};
             x.BorderColor = {3, 4, 5, 6};
         }, "00 00 00 00 01 00 20 00 00 04 21 D5 8A 05 8C 06 00 00 C0 20"},
        {"align wrap rotate indent merged", [](TXFRecord& x) {
             x.HAlign = 2; x.VAlign = 1; x.Wrap = 1; x.Rotation = 90; x.Indent = 3; x.Merged = 1;
         }, "00 00 00 00 01 00 1A 5A 23 04 00 00 00 00 00 00 00 00 C0 20"},
        {"font and format", [](TXFRecord& x) { x.FontIndex = 5; x.NumberFormat = 164; },
         "05 00 A4 00 01 00 20 00 00 04 00 00 00 00 00 00 00 00 C0 20"},
        {"style", [](TXFRecord& x) { x.Style = 1; },
         "00 00 00 00 F5 FF 20 00 00 04 00 00 00 00 00 00 00 00 C0 20"},
    };
    for (const Case& c : cases) {
        TXFRecord x;
        c.set(x);
        std::string body = XFRecordToBiff(x);
        EXPECT_EQ(Hex(body), c.body) << c.label;
        TXFRecord back;
        XFRecordFromBiff(body, back);
        // Sides without a line carry no colour in the file: they read back black.
        for (int side = 0; side < 4; ++side)
            if (!x.BorderStyle[side]) x.BorderColor[side] = 1;
        back.Merged = x.Merged;  // the merged bit is not read
        EXPECT_EQ(back, x) << c.label;
    }
}

TEST(XFRecord, PlainFormats) {
    TXFRecord x;
    EXPECT_TRUE(IsPlainCellFormat(x));
    x.HAlign = 3;
    x.FontIndex = 4;
    x.FillColor = 10;
    EXPECT_TRUE(IsPlainCellFormat(x));
    for (auto change : std::initializer_list<void (*)(TXFRecord&)>{
             [](TXFRecord& r) { r.NumberFormat = 1; }, [](TXFRecord& r) { r.Wrap = 1; },
             [](TXFRecord& r) { r.FillPattern = 1; }, [](TXFRecord& r) { r.Merged = 1; },
             [](TXFRecord& r) { r.Indent = 1; }, [](TXFRecord& r) { r.BorderStyle[bdBottom] = 1; }}) {
        TXFRecord r;
        change(r);
        EXPECT_FALSE(IsPlainCellFormat(r));
    }
}

TEST(FormatStrings, BuiltInsAndUserFormats) {
    TFormatStrings formats;
    ASSERT_EQ(formats.GetCount(), 36);
    EXPECT_EQ(formats.HighestId(), 49);
    struct Case {
        int index;
        uint16_t id;
        const char* text;
    } builtIns[] = {{0, 0, "General"}, {4, 5, "($#,##0_);($#,##0)"}, {12, 13, "# ?\?/??"},
                    {22, 42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
                    {25, 43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
                    {26, 4, "#,##0.00"}, {35, 49, "@"}};
    for (const Case& c : builtIns) {
        EXPECT_EQ(formats.GetItem(c.index).Id, c.id) << c.index;
        EXPECT_EQ(formats.GetItem(c.index).Text, c.text) << c.index;
    }
    EXPECT_EQ(formats.IndexOfId(4), 26);
    EXPECT_EQ(formats.IndexOfId(23), -1);

    EXPECT_EQ(formats.Add("0.0"), 36);
    EXPECT_EQ(formats.GetItem(36).Id, 164);
    EXPECT_EQ(formats.Add("0.000"), 37);
    EXPECT_EQ(formats.GetItem(37).Id, 165);
    EXPECT_EQ(formats.SetFormat("0.0000", 200), 38);
    EXPECT_EQ(formats.Add("x"), 39);
    EXPECT_EQ(formats.GetItem(39).Id, 201);
    // An id already present keeps its place and takes the new text.
    EXPECT_EQ(formats.SetFormat("dd/mm/yyyy", 14), 13);
    EXPECT_EQ(formats.GetItem(13).Text, "dd/mm/yyyy");
    EXPECT_EQ(formats.SetFormat("low", 100), 40);
    EXPECT_EQ(formats.HighestId(), 201);
    EXPECT_THROW(formats.GetItem(41), EListError);
}

}  // namespace
}  // namespace xls
