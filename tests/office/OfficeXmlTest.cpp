// The XML writer of the Office packages, cell-text escaping, the value names
// of the Office Open XML formats and the text routines over UTF-8.

#include "office/OfficeXml.h"
#include "platform/sys/Stream.h"

#include <gtest/gtest.h>

namespace {

// A sink that keeps what is written in memory. Each write appends, Seek ignores its arguments and
// answers the current length, and Read yields nothing, so it suits only code that writes from
// start to end.
class TStringStream : public TStream {
public:
    std::string Text;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* data, int64_t count) override
    {
        Text.append(static_cast<const char*>(data), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Text.size()); }
    void SetSize(int64_t) override {}
};

std::string Written(const std::function<void(TNvXMLWriter&)>& write)
{
    TStringStream out;
    {
        // The inner block destroys the writer before Text is read, so output it hands over only at
        // its end is included.
        TNvXMLWriter w(out);
        write(w);
    }
    return out.Text;
}

TEST(NvXMLWriter, ElementsTagsAndLineBreaks)
{
    struct TCase {
        const char* name;
        std::function<void(TNvXMLWriter&)> write;
        const char* expected;
    };
    const TCase cases[] = {
        {"nested, inner empty",
         [](TNvXMLWriter& w) {
             w.OpenElement("a");
             // Opening b completes the start tag of a. An element closed with nothing inside
             // collapses to <b/>, and the flag of CloseElement decides whether a CRLF follows the
             // tag.
             w.OpenElement("b");
             w.CloseElement(false);
             w.CloseElement(true);
         },
         "<a><b/></a>\r\n"},
        {"text element, empty and with text",
         [](TNvXMLWriter& w) {
             // The arguments are name, attribute names, text, attribute values; WriteRawElement
             // takes the text before both attribute lists.
             w.WriteTextElement("t", {}, "", {});
             w.WriteTextElement("t", {"k"}, "x", {"v"});
         },
         "<t/>\r\n<t k=\"v\">x</t>\r\n"},
        {"raw element has a blank before >",
         [](TNvXMLWriter& w) { w.WriteRawElement("e", "x", {"k"}, {"v"}); }, "<e k=\"v\" >x</e>"},
        {"raw element without text", [](TNvXMLWriter& w) { w.WriteRawElement("e", "", {}, {}); }, "<e/>"},
        {"raw start and end tags leave the stack alone",
         [](TNvXMLWriter& w) {
             w.WriteRawStartTag("s", "in", {"a", "b"}, {"1", "2"});
             w.WriteRawEndTag("s", true);
         },
         "<s a=\"1\" b=\"2\" >in</s>\r\n"},
        {"declaration", [](TNvXMLWriter& w) { w.WriteHeader("1.0", "UTF-8", "yes"); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"},
        {"declaration without standalone", [](TNvXMLWriter& w) { w.WriteHeader("1.0", "", ""); },
         "<?xml version=\"1.0\" ?>\r\n"},
        {"children close the parent's start tag once",
         [](TNvXMLWriter& w) {
             // The start tag of p stays open until its first child, which adds the ">"; the second
             // child must not add another. Both children end with a CRLF, while
             // CloseElement(false) adds none, so "!" follows </p> directly.
             w.OpenElementWithAttributes("p", {"x"}, {"1"});
             w.WriteEmptyElement("c", {}, {});
             w.WriteSimpleElement("d", "é");
             w.CloseElement(false);
             w.WriteLn("!");
         },
         "<p x=\"1\"><c/>\r\n<d>é</d>\r\n</p>!\r\n"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

TEST(NvXMLWriter, LargeOutputReachesTheStreamWhole)
{
    const std::string text = Written([](TNvXMLWriter& w) {
        w.OpenElement("r");
        // This makes 268897 bytes in all, enough to show a loss at a buffer's edge. The last
        // element and the end tag arrive only if the writer passes on its remainder.
        for (int i = 0; i < 20000; ++i) w.WriteSimpleElement("v", std::to_string(i));
        w.CloseElement(false);
    });
    EXPECT_TRUE(text.starts_with("<r><v>0</v>\r\n"));
    EXPECT_TRUE(text.ends_with("<v>19999</v>\r\n</r>"));
}

TEST(EscapeXMLText, EntitiesAndForbiddenCharacters)
{
    // Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so a text is escaped exactly once.
    // A carriage return is written as &#13; because XML parsers turn a literal CRLF into a single
    // line feed. The string with the NUL needs its length of 7, or it would end after "nul".
    const std::pair<std::string, std::string> cases[] = {
        {"a<b & \"c\" 'd'", "a&lt;b &amp; &quot;c&quot; 'd'"},
        {"&amp;", "&amp;amp;"},
        {"x > y", "x &gt; y"},
        {"Zoë 日本 😀", "Zoë 日本 😀"},
        {"line\r\nend\tt", "line&#13;\nend\tt"},
        {std::string("nul\0x\x01\x1f", 7), "nul\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeXMLText(in), out) << in;
}

TEST(OfficeValueNames, Tables)
{
    // hcNone and caJustify give an empty name, so callers must be ready for one.
    EXPECT_EQ(HighlightColorName(hcNone), "");
    EXPECT_EQ(HighlightColorName(hcDarkYellow), "darkYellow");
    EXPECT_EQ(HighlightColorName(hcBlack), "black");
    EXPECT_EQ(HorizontalAlignName(caCenter), "center");
    EXPECT_EQ(HorizontalAlignName(caJustify), "");
    EXPECT_EQ(VerticalAlignName(cvaMiddle), "center");
    EXPECT_EQ(XlsxBorderStyleName(xbsThin), "thin");
    EXPECT_EQ(XlsxBorderStyleName(xbsMediumDashDotDot), "mediumDashDotDot");
    EXPECT_EQ(DocxBorderStyleName(dbsSingle), "single");
    EXPECT_EQ(DocxBorderStyleName(dbsThinThickThinLargeGap), "thinThickThinLargeGap");
    EXPECT_EQ(DocxBorderStyleName(dbsEngrave3D), "engrave3D");
}

TEST(WideText, SearchReplaceCompare)
{
    // Positions count characters from 1, and 0 means not found: the second é of "café é" is at 6,
    // though its first byte is the seventh. An empty search text is never found, and a start past
    // the end gives 0.
    EXPECT_EQ(WidePos("é", "café é"), 4u);
    EXPECT_EQ(WidePosFrom("é", "café é", 5), 6u);
    EXPECT_EQ(WidePosFrom("x", "abc", 4), 0u);
    EXPECT_EQ(WidePos("", "abc"), 0u);
    EXPECT_EQ(WidePos("a", ""), 0u);
    EXPECT_EQ(WideCompareNoCase("ÄBC", "äbc"), 0);
    EXPECT_NE(WideCompareStrExact("ÄBC", "äbc"), 0);
    EXPECT_LT(WideCompareStrExact("a", "b"), 0);
    // The ß stays a single character instead of growing to SS.
    EXPECT_EQ(WideUpper("straße ё"), "STRAßE Ё");
    EXPECT_EQ(WideReplaceText("aXbxc", "x", "-", wrReplaceAll | wrIgnoreCase), "a-b-c");
    EXPECT_EQ(WideReplaceText("aXbxc", "x", "-", wrReplaceAll), "aXb-c");
    // Without wrReplaceAll only the first match is replaced.
    EXPECT_EQ(WideReplaceText("éxéx", "é", "e", 0), "exéx");
    EXPECT_EQ(WideReplace("aXbxc", "x", "--", wrReplaceAll | wrIgnoreCase), "a--b--c");
    EXPECT_EQ(WideFormat("%s=%d", {"n", 5}), "n=5");
}

}  // namespace
