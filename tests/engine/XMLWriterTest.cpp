// The XML writer: its text on small data sets, its schema, and files checked
// by xmllint (well-formed, valid against the schema written with them) and
// read back by python3's xml.etree, compared with the source values: in-memory
// data sets with awkward values and names, and the sample SQLite database
// compared with python3's sqlite3 reading.

#include "engine/CoreDataExport.h"
#include "engine/XMLDataWriter.h"
#include "engine/XMLUtils.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/StringList.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using writertest::Hex;
using writertest::MakeDataSet;

// Goes through the writer's own file settings, so whatever a test set on FileProp beforehand is
// the object the helper works on. With `replace` false an existing target makes the export throw
// EDataWriterError. The tests that write several objects into one shared file also pass false for
// each object.
void Export(TXMLDataWriter& writer, TDataSet& ds, const std::string& path, bool replace = true)
{
    writertest::ExportToFile(writer, writer.XMLProperties().FileProp(), ds, path, replace);
}

// xmllint's verdict: well-formed, and valid against `schema` when given.
testsupport::CommandResult Lint(const std::string& xml, const std::string& schema = {})
{
    // An empty schema path selects the plain well-formedness check. --noout keeps xmllint from
    // echoing the document, so the captured output holds its messages, and callers judge by the
    // exit code.
    if (schema.empty()) return testsupport::Run({"xmllint", "--noout", xml});
    return testsupport::Run({"xmllint", "--noout", "--schema", schema, xml});
}

// Reads the rows of the first table element back with xml.etree and compares
// them with the expectation file: one line per row, the values separated by
// tabs, each "-" (no element) or "t:" / "b:" and the hex of the text or of
// the base64-decoded bytes.
const char* const kReadBackScript = R"PY(
import base64, sys, xml.etree.ElementTree as ET
xml_path, expect_path, names = sys.argv[1], sys.argv[2], sys.argv[3].split("\t")
table = ET.parse(xml_path).getroot()[0]
want = [line.split("\t") for line in open(expect_path, encoding="ascii").read().splitlines()]
bad = []
if len(table) != len(want):
    bad.append("%d rows, expected %d" % (len(table), len(want)))
for r, (row, values) in enumerate(zip(table, want)):
    got = {child.tag: child.text or "" for child in row}
    if len(got) != len(list(row)):
        bad.append("row %d repeats an element" % r)
    for name, value in zip(names, values):
        if value == "-":
            if name in got:
                bad.append("row %d %s: %r, expected no element" % (r, name, got[name][:40]))
            continue
        if name not in got:
            bad.append("row %d %s: missing" % (r, name))
            continue
        kind, data = value[:2], bytes.fromhex(value[2:])
        have = base64.b64decode(got[name], validate=True) if kind == "b:" else got[name].encode("utf-8")
        if have != data:
            bad.append("row %d %s: %r vs %r" % (r, name, have[:40], data[:40]))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

// GoogleTest builds a new fixture for each test, so writer settings and files from one test never
// reach the next. Within a test the writer is reused, and its settings carry over from one export
// to the following one.
class XMLWriter : public ::testing::Test {
protected:
    // Fixes the date, time and number formats before the test body runs, so the expected text does
    // not hang on the writer's defaults. Tests that need other formats override them afterwards.
    XMLWriter() { writertest::UseIsoFormats(writer_); }

    // Returns the file's bytes as written, including the CRLF line ends the tests compare. The
    // name matters when a schema is generated, because the schema's name is derived from it:
    // typed.xml gets typed.xsd.
    std::string ExportText(TDataSet& ds, const std::string& name = "out.xml")
    {
        Export(writer_, ds, dir_.file(name));
        return ReadFile(dir_.file(name));
    }

    // Declared before writer_, so it is destroyed after it: the directory still exists while the
    // writer's destructor runs and may clean up its files.
    TempDir dir_;
    TXMLDataWriter writer_;
};

TEST_F(XMLWriter, WritesOneLinePerNonNullFieldInsideRowAndTableElements)
{
    writer_.XMLProperties().TableName = "Order Lines";
    // The null "note" yields no element at all, and the all-null second row still yields an empty
    // row element, so the number of rows survives. In the table name the space, code 0x20, becomes
    // _x20_, and the row element appends _Row to the encoded name.
    auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 20}, {"note", ftString, 20}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString("a<b & c>"), TDbValue()},
                           {TDbValue(), TDbValue(), TDbValue()}});
    EXPECT_EQ(ExportText(*ds),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<dataroot>\r\n"
              "<Order_x20_Lines>\r\n"
              "<Order_x20_Lines_Row>\r\n"
              "<id>1</id>\r\n"
              "<name>a&lt;b &amp; c&gt;</name>\r\n"
              "</Order_x20_Lines_Row>\r\n"
              "<Order_x20_Lines_Row>\r\n"
              "</Order_x20_Lines_Row>\r\n"
              "</Order_x20_Lines>\r\n"
              "</dataroot>\r\n");
}

TEST_F(XMLWriter, DeclaresUTF8WhateverEncodingNameIsSet)
{
    // The bytes are UTF-8, so the declaration must say so.
    writer_.XMLProperties().EnableEncodingAttr = true;
    // A name that contradicts the bytes, with the attribute switched on: both settings must leave
    // the declaration as it is. The Japanese characters below have no form in iso-8859-1, so
    // finding them unchanged shows that the text was not converted either.
    writer_.XMLProperties().EncodingAttr = "iso-8859-1";
    writer_.XMLProperties().TableName = "t";
    auto ds = MakeDataSet({{"s", ftWideString, 20}}, {{TDbValue::FromString("Zoë 日本")}});
    const std::string text = ExportText(*ds);
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n")) << text;
    EXPECT_NE(text.find("<s>Zoë 日本</s>"), std::string::npos);
}

TEST_F(XMLWriter, SchemaNamesTypesOnceAndMarksFieldsOptional)
{
    writer_.XMLProperties().CenerateXsd = true;
    writer_.XMLProperties().TableName = "T";
    // Two integer columns and one large one: INT must be declared once although "a" and "b" both
    // refer to it, since a schema may not define the same type name twice. INT64_MIN is the lowest
    // value xs:long accepts, and the null "b" is valid because of minOccurs="0".
    auto ds = MakeDataSet({{"a", ftInteger}, {"b", ftInteger}, {"c", ftLargeint}},
                          {{TDbValue::FromInteger(1), TDbValue(), TDbValue::FromInteger(INT64_MIN)}});
    const std::string xml = ExportText(*ds, "typed.xml");
    // The schema is referred to by bare file name, without the directory, so the pair can be moved
    // together.
    EXPECT_NE(xml.find("<dataroot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"typed.xsd\">"),
              std::string::npos);
    // Compares the whole schema, so indentation, the order of the definitions and the line ends
    // are all fixed here. A deliberate change of layout in the writer has to be repeated in this
    // text.
    EXPECT_EQ(ReadFile(dir_.file("typed.xsd")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\r\n"
              "    <xs:element name=\"dataroot\">\r\n"
              "        <xs:complexType>\r\n"
              "            <xs:sequence>\r\n"
              "                <xs:element name=\"T\" type=\"T_TableType\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\r\n"
              "            </xs:sequence>\r\n"
              "        </xs:complexType>\r\n"
              "    </xs:element>\r\n"
              "    <xs:simpleType name=\"INT\">\r\n"
              "        <xs:restriction base=\"xs:int\"/>\r\n"
              "    </xs:simpleType>\r\n"
              "    <xs:simpleType name=\"LARGEINT\">\r\n"
              "        <xs:restriction base=\"xs:long\"/>\r\n"
              "    </xs:simpleType>\r\n"
              "    <xs:complexType name=\"T_RowType\">\r\n"
              "        <xs:sequence>\r\n"
              "            <xs:element name=\"a\" type=\"INT\" minOccurs=\"0\"/>\r\n"
              "            <xs:element name=\"b\" type=\"INT\" minOccurs=\"0\"/>\r\n"
              "            <xs:element name=\"c\" type=\"LARGEINT\" minOccurs=\"0\"/>\r\n"
              "        </xs:sequence>\r\n"
              "    </xs:complexType>\r\n"
              "    <xs:complexType name=\"T_TableType\">\r\n"
              "        <xs:sequence>\r\n"
              "            <xs:element name=\"T_Row\" type=\"T_RowType\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\r\n"
              "        </xs:sequence>\r\n"
              "    </xs:complexType>\r\n"
              "</xs:schema>\r\n");
    // The schema is passed to xmllint explicitly, so this checks the schema's content, while the
    // location attribute in the data file is covered by the text search above.
    auto r = Lint(dir_.file("typed.xml"), dir_.file("typed.xsd"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(XMLWriter, SchemaTypesByFieldType)
{
    struct Case {
        TFieldType type;
        const char* name;
        const char* base;
    };
    // Field types that share a name must share a base too, because the schema declares a name
    // once: ftDateTime and ftTimeStamp both give DATETIME over dateTime, ftBlob and ftVarBytes
    // both give BLOB over base64Binary. The bases are listed without the xs: prefix that appears
    // in the schema text.
    const Case cases[] = {
        {ftString, "VARCHAR", "string"},     {ftSmallint, "SMALLINT", "int"},   {ftWord, "SHORTINT", "unsignedShort"},
        {ftBoolean, "BOOL", "boolean"},      {ftFloat, "FLOAT", "double"},      {ftCurrency, "MONEY", "double"},
        {ftFMTBcd, "DECIMAL", "decimal"},    {ftDate, "DATE", "date"},          {ftTime, "TIME", "time"},
        {ftDateTime, "DATETIME", "dateTime"}, {ftLargeint, "LARGEINT", "long"}, {ftMemo, "TEXT", "string"},
        {ftWideMemo, "NTEXT", "string"},     {ftBlob, "BLOB", "base64Binary"},  {ftVarBytes, "BLOB", "base64Binary"},
        {ftTimeStamp, "DATETIME", "dateTime"}, {ftADT, "VARIANT", "string"},   {ftVariant, "VARIANT", "string"},
    };
    for (const Case& c : cases) {
        const TXsdType t = XsdTypeOf(c.type);
        // STREQ compares the characters; a plain EXPECT_EQ on two const char* would compare
        // addresses. The field type's name is printed because the loop would otherwise not tell
        // which case failed.
        EXPECT_STREQ(t.Name, c.name) << FieldTypeName(c.type);
        EXPECT_STREQ(t.Base, c.base) << FieldTypeName(c.type);
    }
}

// Every awkward value and name at once: the file must be well-formed, valid
// against its own schema, and read back to the source values.
TEST_F(XMLWriter, AwkwardValuesAndNamesValidateAndReadBack)
{
    // All 256 byte values in order, so the base64 text is checked against zero bytes, control
    // bytes and bytes that are not valid UTF-8.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Over 150000 bytes of text with "]]>", which may not stand literally in XML content, markup
    // characters, multi-byte characters and CRLF. A parser turns a literal CRLF into a single LF,
    // so the exact comparison later holds only if the carriage returns are written as character
    // references.
    std::string longText;
    while (longText.size() < 150000) longText += "line ]]> <&> Zoë 日本 😀\r\n";
    TBcd dec;
    // Asserted rather than expected, because the value goes into the data set and the rest of the
    // test would be meaningless without it.
    ASSERT_TRUE(TryStrToBcd("-12345678901234.5678", dec));
    // Three rows over sixteen columns: all null except the id, then empty strings and zeros, then
    // extremes. The first two rows separate null, which has no element, from empty, which has an
    // empty one. Currency values are integers in ten-thousandths, so -9223372036854775807 must
    // appear as -922337203685477.5807. The column names include an empty one, a repeated one and
    // one that starts with a digit.
    auto ds = MakeDataSet(
        {{"id", ftInteger}, {"a<b&c", ftString, 20}, {"x y", ftWideString, 20}, {"", ftMemo},
         {"a<b&c", ftInteger}, {"1st", ftLargeint}, {"w", ftWord}, {"bin", ftBlob}, {"raw", ftVarBytes, 8},
         {"ts", ftDateTime}, {"d", ftFMTBcd, 4, 18}, {"ok", ftBoolean}, {"f", ftFloat}, {"cur", ftCurrency},
         {"day", ftDate}, {"at", ftTime}},
        {
            {TDbValue::FromInteger(1), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(),
             TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(),
             TDbValue()},
            {TDbValue::FromInteger(2), TDbValue::FromString(""), TDbValue::FromString(""), TDbValue::FromString(""),
             TDbValue::FromInteger(0), TDbValue::FromInteger(0), TDbValue::FromInteger(0), TDbValue::FromBytes(""),
             TDbValue::FromBytes(""), TDbValue::FromDateTime(0), TDbValue::FromBcd(Int64ToBcd(0)),
             TDbValue::FromBoolean(false), TDbValue::FromFloat(0), TDbValue::FromCurrency(0),
             TDbValue::FromDateTime(0), TDbValue::FromDateTime(0)},
            {TDbValue::FromInteger(3), TDbValue::FromString("bell\x07 tab\t cr\r lf\n"),
             TDbValue::FromString("\xEF\xBF\xBE ok \xFF"), TDbValue::FromString(longText),
             TDbValue::FromInteger(-2147483647 - 1), TDbValue::FromInteger(INT64_MAX), TDbValue::FromInteger(65535),
             TDbValue::FromBytes(bytes), TDbValue::FromBytes(std::string("\0\1<&", 4)),
             TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 123)), TDbValue::FromBcd(dec),
             TDbValue::FromBoolean(true), TDbValue::FromFloat(-1.5e300), TDbValue::FromCurrency(-9223372036854775807),
             TDbValue::FromDateTime(EncodeDate(1, 1, 1)), TDbValue::FromDateTime(EncodeTime(23, 59, 59, 0))},
        });
    writer_.XMLProperties().CenerateXsd = true;
    writer_.XMLProperties().TableName = "order 'details\" <1>";
    // Schema forms win over the user's formats.
    writer_.Properties().DataFormats().DecimalSeparator = ",";
    // "Yes" is no valid xs:boolean and a comma no valid decimal point, so with a schema the values
    // must take the schema's forms. The expectations below therefore hold "true", a decimal point
    // and ISO dates.
    writer_.Properties().DataFormats().BooleanTrue = "Yes";
    writer_.Properties().DataFormats().DateFormat = "dd.mm.yyyy";
    const std::string xml = dir_.file("awkward.xml");
    Export(writer_, *ds, xml);

    auto lint = Lint(xml, dir_.file("awkward.xsd"));
    EXPECT_EQ(lint.exitCode, 0) << lint.err;

    // U+FFFD in UTF-8. It stands for what XML 1.0 cannot carry: the bell character 0x07, the
    // noncharacter U+FFFE (bytes EF BF BE) and the lone byte FF, which is not UTF-8. Tab, CR and
    // LF are allowed and must come back unchanged.
    const std::string replacement = "\xEF\xBF\xBD";
    // One cell per column, in column order. "t:30" is the hex of the text "0", a bare "t:" or "b:"
    // means the element is there but empty, and "-" means it must be absent. The date-time value 0
    // is midnight on 1899-12-30, which gives the second row's dates.
    const std::vector<std::vector<std::string>> want = {
        {"t:31", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
        {"t:32", "t:", "t:", "t:", "t:30", "t:30", "t:30", "b:", "b:", "t:" + Hex("1899-12-30T00:00:00"),
         "t:30", "t:" + Hex("false"), "t:30", "t:30", "t:" + Hex("1899-12-30"), "t:" + Hex("00:00:00")},
        {"t:33", "t:" + Hex("bell" + replacement + " tab\t cr\r lf\n"), "t:" + Hex(replacement + " ok " + replacement),
         "t:" + Hex(longText), "t:" + Hex("-2147483648"), "t:" + Hex("9223372036854775807"), "t:" + Hex("65535"),
         "b:" + Hex(bytes), "b:" + Hex(std::string("\0\1<&", 4)), "t:" + Hex("2024-02-29T13:45:30.123"),
         "t:" + Hex("-12345678901234.5678"), "t:" + Hex("true"), "t:" + Hex("-1.5e+300"),
         "t:" + Hex("-922337203685477.5807"), "t:" + Hex("0001-01-01"), "t:" + Hex("23:59:59")},
    };
    std::string expect;
    // Tabs and newlines separate cells and rows in this file, yet the values contain both. That is
    // why the cells hold hex, which cannot be mistaken for a separator.
    for (const auto& row : want) {
        for (size_t i = 0; i < row.size(); ++i) expect += (i ? "\t" : "") + row[i];
        expect += "\n";
    }
    testsupport::WriteFile(dir_.file("awkward.expect"), expect);
    // Element names in column order: "<" is 0x3C and "&" is 0x26, the repeated name gets _2, the
    // empty name becomes "_", and "1st" gets a leading underscore because an XML name may not
    // start with a digit. The script pairs names with values by zip, which stops at the shorter
    // list, so a name left out here would leave columns unchecked without any message.
    const std::string names = "id\ta_x3C_b_x26_c\tx_x20_y\t_\ta_x3C_b_x26_c_2\t_1st\tw\tbin\traw\tts\td\tok\tf\tcur\tday\tat";
    auto r = testsupport::RunPython(kReadBackScript, {xml, dir_.file("awkward.expect"), names});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// Column and table names beyond the Basic Multilingual Plane are encoded as
// other characters names cannot hold: python's expat reads the file and
// xmllint finds it valid against its schema.
TEST_F(XMLWriter, NamesBeyondTheBasicPlaneAreEncoded)
{
    // The character is U+1F600, so "a😀b" becomes a_x1F600_b. As the first character of a name it
    // gets an extra underscore in front as well, giving __x1F600_. The same character in a value
    // is ordinary text and stays as it is.
    auto ds = MakeDataSet({{"😀", ftInteger}, {"a😀b", ftWideString, 10}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString("x😀")}});
    writer_.XMLProperties().CenerateXsd = true;
    writer_.XMLProperties().TableName = "t😀";
    const std::string xml = dir_.file("plane.xml");
    Export(writer_, *ds, xml);
    auto lint = Lint(xml, dir_.file("plane.xsd"));
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    testsupport::WriteFile(dir_.file("plane.expect"), "t:31\tt:" + Hex("x😀") + "\n");
    auto r = testsupport::RunPython(kReadBackScript, {xml, dir_.file("plane.expect"), "__x1F600_\ta_x1F600_b"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The read-back script takes the root's first child whatever its tag, so the table's encoded
    // name needs this separate look.
    EXPECT_NE(ReadFile(xml).find("<t_x1F600_>"), std::string::npos);
}

// A sql_variant holding bytes is written as a binary column is: base64,
// with the schema's string type of a sql_variant column, or nothing when
// blobs are not read.
TEST_F(XMLWriter, AVariantHoldingBytesIsWrittenAsABinaryColumn)
{
    // The length is given because the literal starts with a zero byte, at which a constructor
    // taking just the pointer would stop.
    const std::string bytes("\0\x01\x81\xFF<&", 6);
    // The same writer serves both passes, so the schema switch is set anew in each. The last pass
    // leaves it off, which the unread export after the loop relies on to run without a schema.
    for (bool schema : {true, false}) {
        SCOPED_TRACE(schema);
        auto ds = MakeDataSet({{"raw", ftVarBytes, 8}, {"held", ftVariant}},
                              {{TDbValue::FromBytes(bytes), TDbValue::FromBytes(bytes)}});
        writer_.XMLProperties().CenerateXsd = schema;
        const std::string xml = dir_.file(schema ? "held.xml" : "plain.xml");
        Export(writer_, *ds, xml);
        if (schema) {
            auto lint = Lint(xml, dir_.file("held.xsd"));
            EXPECT_EQ(lint.exitCode, 0) << lint.err;
        }
        // Both cells expect the same bytes marked "b:", so the script decodes the variant's text
        // as strict base64 exactly as it does for the binary column.
        testsupport::WriteFile(dir_.file("held.expect"), "b:" + Hex(bytes) + "\tb:" + Hex(bytes) + "\n");
        auto r = testsupport::RunPython(kReadBackScript, {xml, dir_.file("held.expect"), "raw\theld"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(writer_.Notes().empty());
    }
    // Unread bytes are not treated as null: the two elements are still written, but empty, for the
    // binary column and for the variant alike.
    writer_.Properties().ReadBlobs = false;
    auto ds = MakeDataSet({{"raw", ftVarBytes, 8}, {"held", ftVariant}},
                          {{TDbValue::FromBytes(bytes), TDbValue::FromBytes(bytes)}});
    const std::string text = ExportText(*ds, "unread.xml");
    EXPECT_NE(text.find("<raw></raw>"), std::string::npos) << text;
    EXPECT_NE(text.find("<held></held>"), std::string::npos) << text;
}

TEST_F(XMLWriter, WithoutSchemaValuesFollowTheDataFormatsAndStayEscaped)
{
    writer_.XMLProperties().TableName = "t";
    writer_.Properties().DataFormats().DecimalSeparator = ",";
    writer_.Properties().DataFormats().BooleanTrue = "<yes>";
    auto ds = MakeDataSet({{"f", ftFloat}, {"b", ftBoolean}, {"bin", ftBlob}},
                          {{TDbValue::FromFloat(12.5), TDbValue::FromBoolean(true), TDbValue::FromBytes(std::string("\xff\x00\x01", 3))}});
    const std::string text = ExportText(*ds);
    // 12.5 takes the comma and the user's "<yes>" is escaped, since format strings can hold markup
    // too. The bytes FF 00 01 split into the six-bit groups 63, 48, 0 and 1, which base64 writes
    // as "/wAB". Searching for the three lines as one string also fixes their order.
    EXPECT_NE(text.find("<f>12,5</f>\r\n<b>&lt;yes&gt;</b>\r\n<bin>/wAB</bin>\r\n"), std::string::npos) << text;
    EXPECT_EQ(Lint(dir_.file("out.xml")).exitCode, 0);
}

// A real is written as the server shows it, with and without the schema.
TEST_F(XMLWriter, ARealIsWrittenAsTheServerShowsIt)
{
    writer_.XMLProperties().TableName = "t";
    writer_.Properties().DataFormats().DecimalSeparator = ",";
    for (bool schema : {false, true}) {
        writer_.XMLProperties().CenerateXsd = schema;
        // -0.005f widened to a double is about -0.00499999989, so printing it with a double's
        // digits would show the rounding error. The precision kSingleFloatPrecision marks the
        // column as single, and the text must then be -0.005, with the user's comma when no schema
        // demands a point.
        auto ds = MakeDataSet({{"r", ftFloat, 0, kSingleFloatPrecision}}, {{TDbValue::FromSingle(-0.005f)}});
        const std::string text = ExportText(*ds, schema ? "schema.xml" : "plain.xml");
        EXPECT_NE(text.find(schema ? "<r>-0.005</r>" : "<r>-0,005</r>"), std::string::npos) << text;
    }
}

TEST_F(XMLWriter, ExistingFileIsRefusedUnlessReplacing)
{
    writer_.XMLProperties().TableName = "t";
    const std::string path = dir_.file("old.xml");
    testsupport::WriteFile(path, "keep me");
    auto ds = writertest::Numbers(2);
    EXPECT_THROW(Export(writer_, *ds, path, false), EDataWriterError);
    EXPECT_EQ(ReadFile(path), "keep me");
    // The same data set is exported again, so it is put back on its first row after the refused
    // attempt.
    ds->First();
    Export(writer_, *ds, path, true);
    EXPECT_EQ(Lint(path).exitCode, 0);

    // An old schema beside the file is refused the same way.
    writer_.XMLProperties().CenerateXsd = true;
    testsupport::WriteFile(dir_.file("new.xsd"), "old schema");
    ds->First();
    // new.xml does not exist, so the schema file alone causes the refusal, and its content must
    // survive it.
    EXPECT_THROW(Export(writer_, *ds, dir_.file("new.xml"), false), EDataWriterError);
    EXPECT_EQ(ReadFile(dir_.file("new.xsd")), "old schema");
}

TEST_F(XMLWriter, DataFileNamedLikeItsSchemaKeepsBoth)
{
    writer_.XMLProperties().TableName = "n";
    writer_.XMLProperties().CenerateXsd = true;
    auto ds = writertest::Numbers(2);
    // Exchanging the extension for .xsd would give the schema the data file's own name, and one
    // would overwrite the other. Here the extension is appended instead, giving odd.xsd.xsd.
    Export(writer_, *ds, dir_.file("odd.xsd"));
    auto r = Lint(dir_.file("odd.xsd"), dir_.file("odd.xsd.xsd"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(XMLWriter, SplitFilesEachHaveTheirOwnValidSchema)
{
    writer_.XMLProperties().TableName = "n";
    writer_.XMLProperties().CenerateXsd = true;
    writer_.XMLProperties().MultipleFileProp().UseMultipleFiles = true;
    // Seven rows at three per file make three files of 3, 3 and 1 rows. They are numbered from 0,
    // with the number placed before the extension: split0.xml to split2.xml.
    writer_.XMLProperties().MultipleFileProp().RecordsPerFile = 3;
    auto ds = writertest::Numbers(7);
    Export(writer_, *ds, dir_.file("split.xml"));
    for (int i = 0; i < 3; ++i) {
        const std::string xml = dir_.file("split" + std::to_string(i) + ".xml");
        const std::string xsd = dir_.file("split" + std::to_string(i) + ".xsd");
        auto r = Lint(xml, xsd);
        EXPECT_EQ(r.exitCode, 0) << xml << r.err;
        EXPECT_NE(ReadFile(xml).find("xsi:noNamespaceSchemaLocation=\"split" + std::to_string(i) + ".xsd\""),
                  std::string::npos);
    }
    // Guards against an extra file started after the last row.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("split3.xml")));
}

TEST_F(XMLWriter, OneFileHoldsEveryObjectWithUniqueNamesAndOneSchema)
{
    const std::string path = dir_.file("all.xml");
    writer_.XMLProperties().CenerateXsd = true;
    // The shared file's name is set before BeginObjects, as in the other shared-file tests.
    writer_.XMLProperties().FileProp().FileName = path;
    auto* multi = Supports<IMultiObjectWritable>(&writer_);
    ASSERT_NE(multi, nullptr);
    multi->BeginObjects();
    auto numbers = writertest::Numbers(2);
    auto texts = MakeDataSet({{"n", ftString, 10}}, {{TDbValue::FromString("x")}});
    // The same object name twice, with a different type for "n": the second
    // table gets its own element name, so the schema stays consistent.
    for (TDataSet* ds : {static_cast<TDataSet*>(numbers.get()), static_cast<TDataSet*>(texts.get())}) {
        writer_.XMLProperties().TableName = "obj";
        Export(writer_, *ds, path, false);
    }
    // Named only when the run ends.
    EXPECT_FALSE(std::filesystem::exists(path));
    multi->EndObjects();
    auto r = Lint(path, dir_.file("all.xsd"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("<obj>\r\n<obj_Row>\r\n<n>1</n>"), std::string::npos) << text;
    EXPECT_NE(text.find("<obj_2>\r\n<obj_2_Row>\r\n<n>x</n>"), std::string::npos) << text;
    // The search starts at offset 1 to pass over the declaration at the very beginning; a second
    // one, as a separately written object would bring, is not allowed inside a document.
    EXPECT_EQ(text.find("<?xml", 1), std::string::npos);
    // Ending twice, or without a beginning, is harmless.
    multi->EndObjects();
}

TEST_F(XMLWriter, SharedFileRefusesAFileThatIsStillThereUnlessReplacing)
{
    const std::string path = dir_.file("kept.xml");
    testsupport::WriteFile(path, "keep me");
    writer_.XMLProperties().FileProp().FileName = path;
    writer_.XMLProperties().FileProp().DropFileIsExist = false;
    // The refusal comes when the run begins, before any object is exported. The failed start
    // leaves no shared file open, so OneFile is false and the EndObjects below changes nothing.
    EXPECT_THROW(writer_.BeginObjects(), EDataWriterError);
    EXPECT_FALSE(writer_.OneFile());
    writer_.EndObjects();
    EXPECT_EQ(ReadFile(path), "keep me");

    // Replacing: the old file stays until an object completed into the new one.
    writer_.XMLProperties().FileProp().DropFileIsExist = true;
    writer_.BeginObjects();
    EXPECT_EQ(ReadFile(path), "keep me");
    // A run without a completed object produces no file, so even with replacing allowed the
    // earlier content remains.
    writer_.EndObjects();
    EXPECT_EQ(ReadFile(path), "keep me");
    writer_.BeginObjects();
    writer_.XMLProperties().TableName = "t";
    auto numbers = writertest::Numbers(1);
    Export(writer_, *numbers, path, false);
    writer_.EndObjects();
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<dataroot>\r\n<t>\r\n"
                              "<t_Row>\r\n<n>1</n>\r\n</t_Row>\r\n</t>\r\n</dataroot>\r\n");
}

// An object that fails half-way, or is stopped, leaves nothing in the shared
// file, in the data or the schema: the objects that completed are written,
// and the file validates against its schema.
TEST_F(XMLWriter, AnObjectThatFailsOrStopsMidwayLeavesNothingInTheSharedFile)
{
    const std::string path = dir_.file("shared.xml");
    testsupport::WriteFile(path, "earlier");
    writer_.XMLProperties().CenerateXsd = true;
    writer_.XMLProperties().FileProp().FileName = path;
    writer_.XMLProperties().FileProp().DropFileIsExist = true;
    writer_.BeginObjects();
    auto first = writertest::Numbers(3);
    writer_.XMLProperties().TableName = "first";
    Export(writer_, *first, path, false);
    // The third row cannot be read as an integer.
    auto bad = MakeDataSet({{"n", ftInteger}, {"s", ftString, 5}},
                           {{TDbValue::FromInteger(1), TDbValue::FromString("a")},
                            {TDbValue::FromInteger(2), TDbValue::FromString("b")},
                            {TDbValue::FromString("x"), TDbValue::FromString("c")}});
    writer_.XMLProperties().TableName = "bad";
    EXPECT_THROW(Export(writer_, *bad, path, false), EConvertError);
    auto stopped = writertest::Numbers(10);
    writer_.XMLProperties().TableName = "stopped";
    // Stops through the abort flag rather than an exception, the second way an object can end
    // early. With ten rows in the data set, the stop at 4 falls in the middle.
    writertest::RunExport(writer_, *stopped, [](int64_t row, bool& abort) { abort = row == 4; });
    // A later object takes the name a dropped one had.
    auto last = MakeDataSet({{"s", ftString, 5}}, {{TDbValue::FromString("z")}});
    writer_.XMLProperties().TableName = "bad";
    // The table must come out as "bad", not "bad_2": dropping an object also releases its name.
    Export(writer_, *last, path, false);
    writer_.EndObjects();
    auto r = Lint(path, dir_.file("shared.xsd"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string text = ReadFile(path);
    // Compares everything from the first table to the end of the file, so any remnant of the two
    // dropped objects, at any place after it, would show.
    EXPECT_EQ(text.substr(text.find("<first>")),
              "<first>\r\n<first_Row>\r\n<n>1</n>\r\n</first_Row>\r\n<first_Row>\r\n<n>2</n>\r\n</first_Row>\r\n"
              "<first_Row>\r\n<n>3</n>\r\n</first_Row>\r\n</first>\r\n<bad>\r\n<bad_Row>\r\n<s>z</s>\r\n"
              "</bad_Row>\r\n</bad>\r\n</dataroot>\r\n");
    const std::string schema = ReadFile(dir_.file("shared.xsd"));
    EXPECT_EQ(schema.find("stopped"), std::string::npos) << schema;
    // The row type of "bad" is the last object's: "s" alone.
    const size_t rowType = schema.find("name=\"bad_RowType\"");
    ASSERT_NE(rowType, std::string::npos) << schema;
    // Cuts out this one row type, from its name to its closing tag. A search of the whole schema
    // for "n" would also hit the row type of "first", which rightly has that column.
    const std::string badRow = schema.substr(rowType, schema.find("</xs:complexType>", rowType) - rowType);
    EXPECT_NE(badRow.find("name=\"s\""), std::string::npos) << badRow;
    EXPECT_EQ(badRow.find("name=\"n\""), std::string::npos) << badRow;
    // The exact list of files also shows that no work file stays behind after the run.
    EXPECT_EQ(testsupport::ListFiles(dir_.path()), (std::vector<std::string>{"shared.xml", "shared.xsd"}));
}

// A writer that goes before the run ends (the engine failed or was stopped
// between objects) finishes nothing: the earlier file stays and no work file
// or schema is left.
TEST(XMLWriterGone, SharedFileOfARunThatNeverEndedIsDiscarded)
{
    TempDir dir;
    const std::string path = dir.file("left.xml");
    testsupport::WriteFile(path, "earlier");
    {
        // Lives in an inner block so that its destructor runs before the checks, without
        // EndObjects having been called. The object exported here is complete, yet it must not
        // reach left.xml, since the run it belongs to did not end.
        TXMLDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.XMLProperties().CenerateXsd = true;
        writer.XMLProperties().FileProp().FileName = path;
        writer.XMLProperties().FileProp().DropFileIsExist = true;
        writer.BeginObjects();
        auto numbers = writertest::Numbers(3);
        writer.XMLProperties().TableName = "obj";
        Export(writer, *numbers, path, false);
    }
    EXPECT_EQ(ReadFile(path), "earlier");
    EXPECT_EQ(testsupport::ListFiles(dir.path()), std::vector<std::string>{"left.xml"});
}

TEST_F(XMLWriter, SettingsCopyAndEncodingList)
{
    TXMLWriterProperties a;
    a.CenerateXsd = true;
    a.EnableEncodingAttr = true;
    a.EncodingAttr = "utf-8";
    a.TableName = "T";
    a.MultipleFileProp().RecordsPerFile = 5;
    TXMLWriterProperties b;
    // Assign has to carry the nested multiple-file settings along with the plain members, which
    // RecordsPerFile checks. EncodingAttr is copied as well, although the written declaration does
    // not follow it.
    b.Assign(a);
    EXPECT_TRUE(b.CenerateXsd);
    EXPECT_TRUE(b.EnableEncodingAttr);
    EXPECT_EQ(b.EncodingAttr, "utf-8");
    EXPECT_EQ(b.TableName, "T");
    EXPECT_EQ(b.MultipleFileProp().RecordsPerFile, 5);
    EXPECT_EQ(Supports<ICaptionWritable>(&b), nullptr);
    EXPECT_EQ(Supports<ITextWritable>(&b), nullptr);
}

// ---- The sample SQLite database ----

std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: case ftBCD: case ftFMTBcd: case ftCurrency: return "num";
    case ftBoolean: return "bool";
    case ftDate: case ftTime: return "text";
    case ftDateTime: return "datetime";
    case ftBlob: case ftBytes: case ftVarBytes: return "blob";
    default: return "text";
    }
}

// Python runs the same SQL on the database itself, so the expected values do not pass through the
// code under test. Names, kinds and values are paired by position and must all follow the query's
// column order. Numbers are compared at 15 significant digits, and a "text" value that SQLite
// returns as a number is compared that way too. A NULL must have no element.
const char* const kCompareScript = R"PY(
import base64, datetime, sqlite3, sys, xml.etree.ElementTree as ET
db, sql, path, kinds, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(","), sys.argv[5].split("\t")
want = sqlite3.connect(db).execute(sql).fetchall()
table = ET.parse(path).getroot()[0]
bad = []
if len(table) != len(want):
    bad.append("%d rows, expected %d" % (len(table), len(want)))
def same(kind, v, text):
    if kind == "int":
        return text == str(int(v))
    if kind == "num":
        return "%.14e" % float(text) == "%.14e" % float(v)
    if kind == "bool":
        return text == ("true" if v else "false")
    if kind == "datetime":
        return datetime.datetime.fromisoformat(text) == datetime.datetime.fromisoformat(v)
    if kind == "blob":
        return base64.b64decode(text, validate=True) == bytes(v)
    if isinstance(v, (int, float)):
        return "%.14e" % float(text) == "%.14e" % float(v)
    return text == v
for r, (row, values) in enumerate(zip(table, want)):
    got = {child.tag: child.text or "" for child in row}
    for name, kind, v in zip(names, kinds, values):
        if v is None:
            if name in got:
                bad.append("row %d %s: element for NULL" % (r, name))
        elif name not in got:
            bad.append("row %d %s: missing" % (r, name))
        elif not same(kind, v, got[name]):
            bad.append("row %d %s (%s): %r vs %r" % (r, name, kind, got[name][:60], v[:20] if isinstance(v, (str, bytes)) else v))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

// The base class supplies conn_, db_ and dir_, the connection, the sample database and the output
// directory used below.
class XMLFromSQLite : public writertest::SampleConnectionSuite {};

TEST_F(XMLFromSQLite, EveryObjectValidatesAndReadsBackAsInTheDatabase)
{
    int file = 0;
    for (const char* object : writertest::kSampleObjects) {
        SCOPED_TRACE(object);
        // The query runs once here and once in Python, and rows are compared by position. Without
        // an ORDER BY, SQL promises no row order, so the two readings could differ.
        const std::string sql = std::string("select * from ") + object + " order by 1";
        TDbQuery query(&conn_, qoForwardOnly);
        query.SetSQL(sql);
        query.Open();
        const std::string kinds = writertest::FieldKinds(query, KindOf);
        std::string names;
        // Encodes the names as the writer does but adds no _2 for repeats, so this relies on the
        // sample objects having distinct column names.
        for (int i = 0; i < query.FieldCount(); ++i) names += (i ? "\t" : "") + XMLEncodeName(query.Fields(i).FieldName());
        TXMLDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.XMLProperties().CenerateXsd = true;
        writer.XMLProperties().TableName = object;
        // The counter keeps the outputs of the different objects apart in the one directory.
        const std::string base = dir_->file("export" + std::to_string(file++));
        Export(writer, query, base + ".xml");

        auto lint = Lint(base + ".xml", base + ".xsd");
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
        auto r = testsupport::RunPython(kCompareScript, {db_->path, sql, base + ".xml", kinds, names});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

}  // namespace
