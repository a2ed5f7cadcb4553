// The XML text tools and TXMLStorage: escaping, name encoding, the writer's
// exact lines, the reader's errors and leniency, and the storage primitives.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "engine/Graphics.h"
#include "engine/XMLStorage.h"
#include "engine/XMLUtils.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RunPython;
using testsupport::TempDir;

// Checks the XML layer from the bottom up by comparing exact bytes: first the text and name
// functions, then the streaming writer and the string builder, then the reader, and last
// TXMLStorage, which is tested by saving and loading a small object. The expected strings are the
// contract, so a change in spacing, line ends or error wording fails here. Parse and LoadText wrap
// a string in a stream for the reader and the storage. Some tests also hand the output to Python's
// ElementTree or xmllint, so both must be installed. Tests share no state, and those that need
// files work in their own TempDir.
TEST(XMLText, Escape)
{
    struct Case { std::string in, out; };
    // Literals are split after some hex escapes because a hex escape takes in every hex digit that
    // follows: \x9F followed directly by "e" would be read as one escape. The explicit length of 4
    // keeps the NUL in "nul\0", which a plain C string would drop.
    const std::vector<Case> cases{
        {"plain text", "plain text"},
        {"a&b", "a&amp;b"},
        {"&&", "&amp;&amp;"},
        {"x<", "x&lt;"},
        {"<a> \"q\" 'a'", "&lt;a&gt; \"q\" 'a'"},
        {"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
        {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
        // Not allowed in XML 1.0: replaced, never written.
        {std::string("a\x01" "b\x1F", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {std::string("nul\0", 4), "nul\xEF\xBF\xBD"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(XMLEscape(c.in), c.out) << c.in;
}

// The function appends, so the "<v>" already in the string must survive. By default a carriage
// return is written as it is. With the third argument true it becomes &#13;, which survives
// parsers that, as XML requires, turn a literal CR LF into LF.
TEST(XMLText, AppendEscapedAddsToTheTextAndCanReferenceCarriageReturns)
{
    std::string out = "<v>";
    XMLAppendEscaped(out, "a&b\r\n<c>\r");
    EXPECT_EQ(out, "<v>a&amp;b\r\n&lt;c&gt;\r");
    out = "<v>";
    // The length counts 9 bytes: c, r, CR, LF, 0x01, 0xFF, a space and the two bytes of é. The
    // control character and the invalid byte each give their own U+FFFD, and the valid é passes
    // through.
    XMLAppendEscaped(out, std::string("cr\r\n\x01" "\xFF \xC3\xA9", 9), true);
    EXPECT_EQ(out, "<v>cr&#13;\n\xEF\xBF\xBD\xEF\xBF\xBD \xC3\xA9");
}

// Decoding is a single pass, so "&amp;lt;" gives "&lt;" and not "<". What can't be decoded stays
// as typed: unknown or wrongly cased names, a bare "&", and references with no digits, to zero or
// to a value above 0x10FFFF.
TEST(XMLText, Unescape)
{
    struct Case { std::string in, out; };
    const std::vector<Case> cases{
        {"&amp;lt;", "&lt;"},
        {"&AMP;", "&AMP;"},
        {"&lt;&gt;&amp;", "<>&"},
        {"a & b &unknown; &", "a & b &unknown; &"},
        {"&quot;&apos;&#65;&#x42;&#xe9;", "\"'AB\xC3\xA9"},
        {"&#0;&#x110000;&#;", "&#0;&#x110000;&#;"},
    };
    for (const Case& c : cases) EXPECT_EQ(XMLUnescape(c.in), c.out) << c.in;
    // Escaping and then unescaping gives back text that already looks like markup or an entity.
    for (const std::string s : {"x&y<z>", "\xC3\xA9&amp;", "&&;&"}) EXPECT_EQ(XMLUnescape(XMLEscape(s)), s);
}

// A character not allowed in a name becomes _xHH_ with its hex code: two digits for ASCII or a
// stray byte, at least four for other characters, so "×" gives _x00D7_. A name whose first
// character can't start a name gets a "_" in front, which is why "#" becomes "__x23_" while "a#b"
// has a single underscore before the x.
TEST(XMLText, EncodeNameGivesValidNames)
{
    struct Case { std::string in, out; };
    const std::vector<Case> cases{
        {"", ""},
        {"Orders", "Orders"},
        {"1abc", "_1abc"},
        {"_x", "_x"},
        {"a b", "a_x20_b"},
        {"a.b-c", "a.b-c"},
        {"a#b", "a_x23_b"},
        {"#", "__x23_"},
        {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
        {"a:b", "a_x3A_b"},
        {"[x]", "__x5B_x_x5D_"},
        {"a\xC3\x97" "b", "a_x00D7_b"},
        {"a\xFF", "a_xFF_"},
        // Beyond the Basic Multilingual Plane: expat and XSD's NCName refuse
        // such characters in names.
        {"\xF0\x9F\x98\x80", "__x1F600_"},
        {"a\xF0\x9F\x98\x80" "b", "a_x1F600_b"},
    };
    std::string doc = "<r>";
    for (const Case& c : cases) {
        EXPECT_EQ(XMLEncodeName(c.in), c.out) << c.in;
        // The empty name encodes to an empty string, and "</>" would make the whole document
        // unparsable.
        if (!c.out.empty()) doc += "<" + c.out + "/>";
    }
    for (const std::string raw : {"Order Details", "9", "x\x7F", "$amount%", ".hidden", "-1"})
        doc += "<" + XMLEncodeName(raw) + "/>";
    doc += "</r>";
    // An independent parser accepts every encoded name.
    const auto r = RunPython("import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.fromstring(sys.stdin.buffer.read())\n"
                             "print(len(list(root)))\n",
                             {}, doc);
    // 14 of the 15 cases have a non-empty name, and the 6 raw names add the rest: 14 + 6 = 20.
    // Update this number when adding a case.
    EXPECT_EQ(r.out, "20\n");
}

// BeginDocument writes the declaration and opens Root, so the caller's elements start one level
// deep, at two spaces. EndAll closes whatever is still open, here Font and then Root. Turning
// Indent off removes the leading spaces but keeps the line breaks.
TEST(XMLWriter, LinesIndentationAndDeclaration)
{
    std::ostringstream out;
    TXMLWriter w(out);
    w.BeginDocument();
    w.WriteValue("Name", "a<b");
    w.BeginElement("Font");
    w.WriteValue("Size", "8");
    w.EndAll();
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone =\"yes\"?>\r\n"
              "<Root>\r\n"
              "  <Name>a&lt;b</Name>\r\n"
              "  <Font>\r\n"
              "    <Size>8</Size>\r\n"
              "  </Font>\r\n"
              "</Root>\r\n");

    std::ostringstream flat;
    TXMLWriter f(flat);
    f.Indent = false;
    f.BeginDocument();
    f.BeginElement("A");
    f.WriteValue("B", "");
    f.EndElement();
    // This closes Root, which BeginDocument opened, so the next call finds nothing open.
    f.EndElement();
    f.EndElement();  // nothing open: no output
    EXPECT_EQ(flat.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone =\"yes\"?>\r\n<Root>\r\n<A>\r\n<B></B>\r\n</A>\r\n</Root>\r\n");
}

// Unlike TXMLWriter, the builder indents by four spaces, writes an element without content as a
// self-closing tag and escapes quotes, since its values go into attributes. The lines of a nested
// builder are shifted to the depth where it is added, here eight spaces.
TEST(XMLStringBuilder, IndentedElementsAttributesAndNestedBuilders)
{
    TXMLStringBuilder inner;
    inner.BeginElement("xs:element");
    inner.AddAttribute("name", "a&b \"c\"");
    inner.EndElement();

    TXMLStringBuilder b;
    b.AddLine("<?xml version=\"1.0\"?>");
    b.BeginElement("xs:schema");
    b.AddAttribute("xmlns:xs", "http://www.w3.org/2001/XMLSchema");
    b.BeginElement("xs:sequence");
    b.AddBuilder(inner);
    b.EndElement();
    b.BeginElement("xs:empty");
    // xs:empty and xs:schema are still open here, and GetText closes both in the text it returns.
    const std::string text = b.GetText();
    TempDir dir;
    testsupport::WriteFile(dir.file("s.xsd"), text);
    EXPECT_EQ(testsupport::Run({"xmllint", "--noout", dir.file("s.xsd")}).exitCode, 0);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?>\r\n"
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\r\n"
              "    <xs:sequence>\r\n"
              "        <xs:element name=\"a&amp;b &quot;c&quot;\"/>\r\n"
              "    </xs:sequence>\r\n"
              "    <xs:empty/>\r\n"
              "</xs:schema>\r\n");
}

// The returned pointer belongs to `holder` and is valid until that is reset. The stream is the
// caller's too, so it lives as long as the reader in each test.
TXMLReader* Parse(const std::string& text, std::istringstream& in, std::unique_ptr<TXMLReader>& holder)
{
    in.str(text);
    holder = std::make_unique<TXMLReader>(in);
    holder->Parse();
    return holder.get();
}

// Names match without regard to case, both between start and end tags and in lookups: ROOT is
// closed by root, and "name" finds Name. A comment before the root and text after it are skipped.
// <Empty></Empty> and <Short/> are both found and flagged empty, while a missing element returns
// false.
TEST(XMLReader, ReadsTheWritersSubsetLeniently)
{
    std::istringstream in;
    std::unique_ptr<TXMLReader> holder;
    TXMLReader* r = Parse("<?xml version=\"1.0\"?>\r\n<!-- made by hand -->\r\n<ROOT>\r\n"
                          "  <Name>a &amp; b</Name>\r\n  <Empty></Empty>\r\n  <Short/>\r\n"
                          "  <Obj>\r\n    <X>1</X>\r\n    <x>2</x>\r\n  </OBJ>\r\n</root>\r\ntrailing",
                          in, holder);
    std::string value;
    bool empty = false;
    ASSERT_TRUE(r->ReadValue("name", value, empty));
    EXPECT_EQ(value, "a & b");
    EXPECT_FALSE(empty);
    ASSERT_TRUE(r->ReadValue("Empty", value, empty));
    EXPECT_TRUE(empty);
    ASSERT_TRUE(r->ReadValue("Short", value, empty));
    EXPECT_TRUE(empty);
    EXPECT_FALSE(r->ReadValue("Missing", value, empty));
    ASSERT_TRUE(r->EnterChild("obj"));
    ASSERT_TRUE(r->ReadValue("X", value, empty));
    EXPECT_EQ(value, "2");  // siblings of one name: the last one
    r->LeaveNode();
    // The first LeaveNode went back from Obj to the root, which has no parent to return to.
    EXPECT_THROW(r->LeaveNode(), Exception);
}

// The bytes F6, DF and 80 are not valid UTF-8 here, so the text is read as Windows-1252 and
// converted. Byte 80 tells it apart from Latin-1, where it is a control character and not the euro
// sign.
TEST(XMLReader, WindowsAnsiFilesWithoutDeclarationLoad)
{
    std::istringstream in;
    std::unique_ptr<TXMLReader> holder;
    TXMLReader* r = Parse("<Root><Name>Gr\xF6\xDF" "e \x80</Name></Root>", in, holder);
    std::string value;
    bool empty = false;
    ASSERT_TRUE(r->ReadValue("Name", value, empty));
    EXPECT_EQ(value, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC");
}

// Lines and positions count from 1, and a wrong end tag is reported where its "<" stands: in "
// <A>1</B>", two spaces, three characters of <A> and the 1 put </B> at position 7. A root with
// another name than Root is reported as an unexpected end: 21 characters of declaration and 15 of
// Other put that end at position 37.
TEST(XMLReader, ErrorsNameTheTextAndItsPlace)
{
    struct Case {
        std::string doc;
        std::string message;
    };
    const std::vector<Case> cases{
        {"<Root>\r\n  <A>1</B>\r\n</Root>", "Wrong element \"B\" in line 2 at position 7."},
        {"<Root>\r\n  <A>1</A> stray\r\n</Root>", "Wrong char \"s\" in line 2 at position 12."},
        {"<Root>\r\n<>\r\n</Root>", "Wrong element \"<>\" in line 2 at position 1."},
        {"<Root>\r\n  <A>1</A>\r\n  <B>", "Unexpected end of the document in line 3 at position 6."},
        {"<Root>\r\n  <A>1</A>\r\n", "Unexpected end of the document in line 3 at position 1."},
        {"<Root>\r\n  <A>1</A", "Unexpected end of the document in line 2 at position 10."},
        {"<Root>\r\n  <A>\r\n    <B>1</B>\r\n</Root>", "Wrong element \"Root\" in line 4 at position 1."},
        {"", "Unexpected end of the document in line 1 at position 1."},
        {"<?xml version=\"1.0\"?><Other></Other>", "Unexpected end of the document in line 1 at position 37."},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.doc);
        TXMLReader r(in);
        try {
            r.Parse();
            ADD_FAILURE() << "no error for " << c.doc;
        } catch (const EXMLReaderException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.doc;
        }
    }
    std::istringstream in("<Root><A>1</B></Root>");
    TXMLReader r(in);
    // The loop checks only messages; this checks that a mismatched end tag also has its own
    // exception type.
    EXPECT_THROW(r.Parse(), EXMLReaderWrongElement);
}

// Freeing 200000 nested nodes with one destructor call inside another could exhaust the stack, so
// both parsing and releasing must work without recursing per level. The explicit reset makes the
// release part of the test.
TEST(XMLReader, DeepNestingIsFreedWithoutRecursion)
{
    std::string doc = "<Root>";
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) doc += "<a>";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    doc += "</Root>";
    std::istringstream in(doc);
    auto r = std::make_unique<TXMLReader>(in);
    r->Parse();
    EXPECT_EQ(r->Root().ChildCount(), 1);
    r.reset();
}

// A small stored object for the storage primitives.
class TSample : public TXMLStorage {
public:
    // The tests rely on these defaults: finding 7, 0.5 or an empty Lines after a load shows that
    // the load left the field alone.
    int32_t Number = 7;
    double Ratio = 0.5;
    std::string Text = "x";
    TFont Font;
    std::vector<std::string> Lines;
    // Binds the element names to the fields themselves, so one list serves both saving and
    // loading. Font is published as a nested object and gets its own element with its properties
    // inside.
    void PublishProperties(TPublishedProperties& p) override
    {
        TXMLStorage::PublishProperties(p);
        p.Integer("Number", Number);
        p.Float("Ratio", Ratio);
        p.String("Text", Text);
        p.Object("Font", &Font);
        p.Strings("Lines", Lines);
    }
};

void LoadText(TXMLStorage& s, const std::string& text)
{
    std::istringstream in(text);
    s.LoadFromStream(in);
}

// Unusable text leaves the field as it was, whereas an empty element sets it to 0. 2147483648 is
// one above INT32_MAX and is refused rather than wrapped, as are a decimal comma and "nan". Blanks
// around a number are accepted.
TEST(XMLStorage, NumberPrimitives)
{
    struct Case {
        std::string number, ratio;
        int32_t expectNumber;
        double expectRatio;
    };
    const std::vector<Case> cases{
        {"12", "1.25", 12, 1.25},
        {"12a", "1,25", 7, 0.5},  // not numbers: reported as not found, values kept
        {"", "", 0, 0.0},         // no text: 0
        {"-2147483648", "-1e-300", INT32_MIN, -1e-300},
        {"2147483648", "nan", 7, 0.5},
        {" 42 ", "45000.125", 42, 45000.125},
    };
    for (const Case& c : cases) {
        TSample s;
        LoadText(s, "<Root><Number>" + c.number + "</Number><Ratio>" + c.ratio + "</Ratio></Root>");
        EXPECT_EQ(s.Number, c.expectNumber) << c.number;
        EXPECT_DOUBLE_EQ(s.Ratio, c.expectRatio) << c.ratio;
    }
    for (double v : {0.1, 1.0 / 3, 45000.0 + 1.0 / 86400, 1e20, -2.5e-7, 123456789012345.0}) {
        double back = 0;
        ASSERT_TRUE(TryStoredStrToFloat(StoredFloatToStr(v), back));
        // The tolerance is relative, because the stored text need not carry every bit of a double:
        // about 1.2 for 123456789012345 but 1e-15 for 0.1.
        EXPECT_NEAR(back, v, std::abs(v) * 1e-14) << StoredFloatToStr(v);
    }
    EXPECT_EQ(StoredFloatToStr(0.5), "0.5");
    EXPECT_EQ(StoredFloatToStr(45000.25), "45000.25");
}

TEST(XMLStorage, SavesAndLoadsFilesWithAndWithoutIndent)
{
    TempDir dir;
    for (bool indent : {true, false}) {
        TSample s;
        s.Indent = indent;
        s.Number = -3;
        // 27 is the exact byte count, needed because of the embedded NUL. XMLEscape alone would
        // turn the control characters into U+FFFD, yet they must come back unchanged, as must the
        // private-use character U+E009 (EE 80 89).
        s.Text = std::string("a < b & \"c\"\x1F\x01\0\xEE\x80\x89\r\nline two", 27);
        // The empty second entry must survive, so that the list comes back with two entries and
        // not one.
        s.Lines = {"one", ""};
        s.Font.SetName("Arial");
        // The test doesn't create "sub/deeper"; saving has to make the missing folders.
        const std::string file = dir.file(indent ? "sub/deeper/indented.xml" : "flat.xml");
        s.SaveToFile(file);
        const std::string text = testsupport::ReadFile(file);
        // Stepping by 2 moves past the line break just found, and the size check ends the loop at
        // the last one, which has no line after it.
        if (!indent) {
            // Every line at the margin (the value's own second line aside).
            for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos && at + 2 < text.size(); at += 2)
                EXPECT_TRUE(text[at + 2] == '<' || text.compare(at + 2, 8, "line two") == 0);
        } else {
            // Four spaces are two levels of two: Root, then Font.
            EXPECT_NE(text.find("\r\n    <Name>Arial</Name>\r\n"), std::string::npos);
        }
        EXPECT_EQ(testsupport::Run({"xmllint", "--noout", file}).exitCode, 0);
        TSample t;
        t.LoadFromFile(file);
        EXPECT_EQ(t.Number, -3);
        EXPECT_EQ(t.Text, s.Text);
        EXPECT_EQ(t.Lines, s.Lines);
        EXPECT_EQ(t.Font.Name(), "Arial");
    }
    // Only the two files: no temporary file stays behind.
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
}

// The filter throws in the middle of Font. The stream must still end with closed Font and Root
// elements, and saving over an existing file must leave its old bytes in place.
TEST(XMLStorage, AFailedSaveClosesItsElementsAndLeavesTheFileAlone)
{
    TempDir dir;
    const std::string file = dir.file("keep.xml");
    TSample s;
    s.SaveToFile(file);
    const std::string before = testsupport::ReadFile(file);
    s.OnFilterWrite = [](TPersistent&, const std::string& name, bool&) {
        if (name == "Size") throw Exception("no size");
    };
    std::ostringstream out;
    EXPECT_THROW(s.SaveToStream(out), Exception);
    EXPECT_TRUE(out.str().ends_with("    <Height>-11</Height>\r\n"
                                    "    <Name>MS Sans Serif</Name>\r\n"
                                    "    <Orientation>0</Orientation>\r\n"
                                    "    <Pitch>fpDefault</Pitch>\r\n"
                                    "  </Font>\r\n</Root>\r\n"))
        << out.str();
    EXPECT_THROW(s.SaveToFile(file), Exception);
    EXPECT_EQ(testsupport::ReadFile(file), before);
}

TEST(XMLStorage, BrokenFilesRaiseAnErrorNamingTheFileAndLeaveTheObjectAlone)
{
    TempDir dir;
    TSample s;
    s.Number = 99;
    s.Lines = {"a", "b", "c"};
    s.SaveToFile(dir.file("good.xml"));
    const std::string good = testsupport::ReadFile(dir.file("good.xml"));
    // Cuts 20 characters from the start of "<Lines>", so the tag is complete but neither Lines nor
    // Root is ever closed.
    const std::string cut = good.substr(0, good.find("<Lines>") + 20);
    testsupport::WriteFile(dir.file("cut.xml"), cut);

    TSample t;
    try {
        t.LoadFromFile(dir.file("cut.xml"));
        FAIL();
    } catch (const EXMLReaderException& e) {
        EXPECT_NE(e.Message().find(dir.file("cut.xml")), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("in line"), std::string::npos);
    }
    // These are the defaults of a new TSample; entries of Lines that stood before the cut must not
    // show up in it.
    EXPECT_EQ(t.Number, 7);
    EXPECT_TRUE(t.Lines.empty());
    EXPECT_THROW(t.LoadFromFile(dir.file("missing.xml")), EInOutError);
}

// A save that puts a new file in place of the old one would give it fresh permissions, so the mode
// set between the two saves has to be carried over.
TEST(XMLStorage, ReplacingAFileKeepsItsModeAndFailsCleanlyInAReadOnlyFolder)
{
    TempDir dir;
    const std::string file = dir.file("o.xml");
    TSample s;
    s.SaveToFile(file);
    ::chmod(file.c_str(), 0640);
    s.SaveToFile(file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Root is not held back by folder permissions, so the save would succeed and the check would
    // fail.
    if (::geteuid() != 0) {
        const std::string ro = dir.file("ro");
        std::filesystem::create_directory(ro);
        s.SaveToFile(ro + "/o.xml");
        const std::string before = testsupport::ReadFile(ro + "/o.xml");
        ::chmod(ro.c_str(), 0500);
        s.Number = 1;
        // Mode 0500 lets the folder be read and entered but allows no new entries in it. The
        // folder is made writable again afterwards so that it can be cleaned up.
        EXPECT_THROW(s.SaveToFile(ro + "/o.xml"), EInOutError);
        ::chmod(ro.c_str(), 0700);
        EXPECT_EQ(testsupport::ReadFile(ro + "/o.xml"), before);
    }
}

}  // namespace
