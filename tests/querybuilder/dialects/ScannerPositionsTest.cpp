// Every token's position, column, line and byte offset in every dialect,
// against a count made straight from the text, over texts where runs of
// plain ASCII meet line ends, multi-byte letters, comments and the end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/EveryDialect.h"

namespace {

// Where a byte offset lies: characters before it (a line end's two
// characters count two), its line and column.
struct Place {
    int Pos = 0, Line = 1, Col = 1;
};

Place PlaceOf(const std::string& text, size_t byte) {
    Place p;
    int lineStart = 0;
    for (size_t i = 0; i < byte; ++i) {
        const char c = text[i];
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++p.Pos;
        if (c == '\r' || c == '\n') {
            const char other = c == '\r' ? '\n' : '\r';
            if (i + 1 < byte && text[i + 1] == other) {
                ++i;
                ++p.Pos;
            }
            ++p.Line;
            lineStart = p.Pos;
        }
    }
    p.Col = p.Pos - lineStart + 1;
    return p;
}

TEST(ScannerPositions, EveryTokenWhereItsTextIs) {
    const std::string texts[] = {
        "SELECT\tA1,b_2 FROM t WHERE x<>'it''s'",
        "abé d éx ü1 x",
        "'a\r\nb' c\r\n'd\ne'",
        "x  \r\n  y\n\rz\r \n",
        "a/* é\r\n */b -- c é\r\nd -- end",
        "a /* never closed é\r\n",
        "n'x' N'é' 12.5e3 0x1F .5 .* \"q\"\"r\" [a]]b]",
        "@p1 @@rowcount ?x :y {ts '2020-01-01'}",
        "  trailing  ",
        "x\t-- only a comment",
        "x\n-- a comment\n# another\ny",
        "/* a /* b */ c */ d",
        "/*!50001 select */ a",
        "CASE\r\nWHEN Ä=1 THEN 'Ω' END",
        "select 1 + 2 -- x\r",
        "a\n\n\n\nb\r\n\r\nc",
        // Comment characters that open none, a NUL inside a name and after
        // a token.
        "a*b-c/d #e -1*/f",
        std::string("ab\0cd x\0", 9),
    };
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext&) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            for (const bool skip : {true, false}) {
                std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
                scanner->SkipIgnored = skip;
                scanner->ScanComments = skip;
                scanner->ScanText(text);
                size_t next = 0;  // where the last token ended
                for (int i = 0; i < scanner->GetTokenCount(); ++i) {
                    SCOPED_TRACE(i);
                    const TvtToken& t = scanner->GetToken(i);
                    const size_t byte = scanner->GetBytePos(t);
                    // Skipping nothing, the tokens cover the text end to end.
                    if (!skip) {
                        EXPECT_EQ(byte, next);
                    }
                    next = byte + t.Text.size();
                    // A line end read as a token of its own (blanks not
                    // skipped) stands where the line after it begins.
                    if (byte < text.size() && (text[byte] == '\r' || text[byte] == '\n')) continue;
                    const Place p = PlaceOf(text, byte);
                    EXPECT_EQ(t.Pos, p.Pos);
                    EXPECT_EQ(t.Line, p.Line);
                    EXPECT_EQ(t.Col, p.Col);
                    if (t.Kind != 0) {
                        EXPECT_EQ(std::string(t.Text), text.substr(byte, t.Text.size()));
                    }
                }
                EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, 0);
            }
        }
    });
}

}  // namespace
