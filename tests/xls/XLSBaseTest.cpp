#include "xls/XLSBase.h"
#include "xls/XLSError.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

constexpr int32_t Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

TEST(XLSError, CodeSelectsTheMessage) {
    struct Case {
        uint8_t code;
        const char* message;
    } cases[] = {
        {0, ""},
        {3, "Invalid cell value or type"},
        {5, "Invalid row or column number"},
        {7, "Sheet name must have a length 1..255"},
        {12, "There are no sheets in the workbook"},
        {14, "Reading of password-protected workbooks not supported"},
        {16, "The workbook holds %s, which this program cannot write back; it is left as it is"},
        {17, ""},
    };
    for (const Case& c : cases) {
        EXLSError e(c.code);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Message(), c.message) << int(c.code);
    }
}

TEST(XLSError, FormattedMessagesTakeTheirArgument) {
    EXLSError e(xlsErrStreamNotFound, {"Workbook"});
    EXPECT_EQ(e.Code(), 2);
    EXPECT_EQ(e.Message(), "Stream not found: Workbook. File format is not Excel 97 or higher.");
    EXPECT_EQ(EXLSError(xlsErrInvalidFunction, {"FOO"}).Message(), "Invalid function in formula: FOO");
    // The unformatted form keeps the placeholder as it is.
    EXPECT_EQ(EXLSError(xlsErrInvalidRangeName).Message(), "Invalid range name: %s");
    const Exception& base = e;
    EXPECT_STREQ(base.what(), e.Message().c_str());
}

TEST(Palette, BiffIndexConversions) {
    struct Case {
        uint8_t palette;
        uint16_t biff;
    } toBiff[] = {{1, 8}, {2, 9}, {3, 10}, {56, 63}, {57, 64}, {58, 65}};
    for (const Case& c : toBiff) {
        EXPECT_EQ(PaletteIndexToBiff(c.palette), c.biff);
        EXPECT_EQ(PaletteIndexFromBiff(c.biff), c.palette);
    }
    for (uint16_t outside : {0, 7, 66, 0x7FFF, 0xFFFF}) EXPECT_EQ(PaletteIndexFromBiff(outside), 1) << outside;
}

TEST(Palette, NearestEntry) {
    struct Case {
        const char* label;
        int32_t color;
        uint8_t index;
    } cases[] = {
        {"black", Rgb(0, 0, 0), 1},
        {"white", Rgb(255, 255, 255), 2},
        {"red", Rgb(255, 0, 0), 3},
        {"green", Rgb(0, 255, 0), 4},
        {"blue", Rgb(0, 0, 255), 5},
        // Held twice in the palette: the first occurrence wins.
        {"dark red", Rgb(128, 0, 0), 9},
        {"navy", Rgb(0, 0, 128), 11},
        {"orange", Rgb(255, 128, 0), 45},
        {"near black", Rgb(10, 5, 0), 1},
        {"silver-ish", Rgb(190, 195, 190), 15},
        {"window text (system)", int32_t(0xFF000008), 1},
        {"window (system)", int32_t(0xFF000005), 2},
        {"highlight (system)", int32_t(0xFF00000D), NearestPaletteIndex(Rgb(0x00, 0x78, 0xD7))},
    };
    for (const Case& c : cases) EXPECT_EQ(NearestPaletteIndex(c.color), c.index) << c.label;
    EXPECT_EQ(PaletteIndexToBiff(NearestPaletteIndex(Rgb(255, 0, 0))), 10);
    EXPECT_EQ(PaletteIndexToBiff(NearestPaletteIndex(Rgb(255, 128, 0))), 52);
}

TEST(Palette, EveryPaletteColourMapsToItsFirstOccurrence) {
    for (uint8_t p = 1; p <= 56; ++p) {
        uint8_t first = p;
        for (uint8_t q = 1; q < p; ++q)
            if (PaletteColor(q) == PaletteColor(p)) {
                first = q;
                break;
            }
        EXPECT_EQ(NearestPaletteIndex(PaletteColor(p)), first) << int(p);
    }
}

}  // namespace
}  // namespace xls
