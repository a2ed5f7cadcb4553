// The code pages of DBF text: every byte of every table against python3's
// codecs, tables in every page the writer uses read by strict readers
// (python3-dbfread and python3-dbf decoding by the header's language-driver
// byte), and what the export's note says of the characters a page cannot
// hold.

#include "dbf/DBFDataWriter.h"
#include "dbf/dbe_codepage.h"
#include "engine/WriterSettingsDBF.h"

#include "../engine/WriterTestSupport.h"
#include "support/LibreOffice.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using dbf::TDBFDataWriter;
using dbf::TdvCodePage;
using testsupport::RunPython;

// Every page the engine has a table for: those it writes and those it reads.
const int kPages[] = {437, 737, 775, 850, 852, 857, 862, 865, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The double-byte pages: Japanese, Simplified Chinese, Korean, Traditional
// Chinese.
const int kDoubleBytePages[] = {932, 936, 949, 950};

// The pages a table is written in, with the language-driver byte that names
// them.
const std::pair<int, uint8_t> kWrittenPages[] = {
    {1252, 0x57}, {1250, 0xC8}, {1251, 0xC9}, {1253, 0xCB}, {1254, 0xCA}, {1255, 0x7D}, {1256, 0x7E},
    {874, 0x7C},  {850, 0x02},  {852, 0x64},  {866, 0x65},  {737, 0x6A},  {857, 0x6B},  {437, 0x01},
    {865, 0x66},  {932, 0x13},  {936, 0x4D},  {949, 0x4E},  {950, 0x4F},
};

std::string Utf8Of(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Every byte read ("D page byte hex-of-UTF-8") and every character of the
// Basic Multilingual Plane that is written as a byte ("E page code-point
// byte") against python's codecs: the same character for each byte (U+FFFD
// for one the page leaves undefined), the same byte for each character, and
// every defined byte written for its character.
TEST(DBFCodePages, EveryByteOfEveryPageIsThePublishedMapping)
{
    std::string lines;
    char buf[64];
    for (int page : kPages) {
        const TdvCodePage& cp = TdvCodePage::Get(page);
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::snprintf(buf, sizeof buf, "D %d %d ", page, b);
            lines += buf + writertest::Hex(cp.Decode(std::string(1, static_cast<char>(b)))) + "\n";
        }
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string byte;
            size_t replaced = 0;
            cp.Encode(Utf8Of(c), 1, byte, &replaced);
            ASSERT_EQ(byte.size(), 1u);
            if (replaced == 0) {
                std::snprintf(buf, sizeof buf, "E %d %u %d\n", page, static_cast<unsigned>(c), static_cast<uint8_t>(byte[0]));
                lines += buf;
            } else {
                ASSERT_EQ(byte, "?");
            }
        }
        std::string out;
        size_t replaced = 0;
        cp.Encode("a\xF0\x9F\x98\x80" "b", SIZE_MAX, out, &replaced);
        EXPECT_EQ(out, "a?b") << page;
        EXPECT_EQ(replaced, 1u) << page;
    }
    const auto r = RunPython(R"PY(
import sys
bad, written, defined = [], {}, {}
for line in sys.stdin:
    kind, page, a, b = line.split()
    enc = "cp" + page
    if kind == "D":
        want = bytes([int(a)]).decode(enc, errors="replace")
        got = bytes.fromhex(b).decode("utf-8")
        if got != want:
            bad.append("%s byte %s reads %r, not %r" % (enc, hex(int(a)), got, want))
        if want != "\ufffd":
            defined.setdefault(page, set()).add(int(a))
    else:
        c, byte = chr(int(a)), int(b)
        try:
            want = c.encode(enc)
        except UnicodeEncodeError:
            want = None
        if want != bytes([byte]):
            bad.append("%s writes U+%04X as %s, not %r" % (enc, ord(c), hex(byte), want))
        written.setdefault(page, set()).add(byte)
for page, d in defined.items():
    if written.get(page, set()) != d:
        bad.append("cp%s: bytes written %s, defined %s" % (page, sorted(written.get(page, set()) - d), sorted(d - written.get(page, set()))))
print("\n".join(bad[:20]) if bad else "ok")
)PY",
                             {}, lines);
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

// Every character of the Basic Multilingual Plane that a double-byte page
// writes ("E page code-point hex-of-bytes") against python's codecs, which
// the readers decode with: the bytes read back as the character, also in
// our own reading, and every character python's codec writes and reads back
// is written too, but for the few that iconv's pages leave out: python's
// single bytes 0x80, 0xA0 and 0xFD..0xFF of 932 (U+0080 and private-use
// characters), and ETEN's kana and Cyrillic in 950's C6A1..C8FE, which are
// private-use characters in Windows' page. Cuts fall between two characters
// and count what they leave out.
TEST(DBFCodePages, EveryCharacterOfTheDoubleBytePagesIsThePublishedMapping)
{
    std::string lines;
    char buf[64];
    for (int page : kDoubleBytePages) {
        const TdvCodePage& cp = TdvCodePage::Get(page);
        EXPECT_EQ(cp.MaxCharBytes(), 2u);
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string bytes;
            size_t replaced = 0;
            cp.Encode(Utf8Of(c), SIZE_MAX, bytes, &replaced);
            if (replaced != 0) {
                ASSERT_EQ(bytes, "?");
                continue;
            }
            ASSERT_EQ(cp.Decode(bytes), Utf8Of(c)) << page << " U+" << std::hex << static_cast<unsigned>(c);
            std::snprintf(buf, sizeof buf, "E %d %u ", page, static_cast<unsigned>(c));
            lines += buf + writertest::Hex(bytes) + "\n";
        }
    }
    const auto r = RunPython(R"PY(
import sys
bad, written = [], {}
for line in sys.stdin:
    kind, page, c, b = line.split()
    enc, c = "cp" + page, chr(int(c))
    try:
        got = bytes.fromhex(b).decode(enc)
    except UnicodeDecodeError:
        got = None
    if got != c:
        bad.append("%s writes U+%04X as %s, which reads as %r" % (enc, ord(c), b, got))
    written.setdefault(page, set()).add(c)
for page, w in written.items():
    enc = "cp" + page
    for n in range(0x80, 0x10000):
        c = chr(n)
        if 0xD800 <= n <= 0xDFFF or c in w:
            continue
        try:
            b = c.encode(enc)
        except UnicodeEncodeError:
            continue
        if b.decode(enc) != c or (page == "932" and len(b) == 1) or (page == "950" and 0xC6A1 <= int.from_bytes(b, "big") <= 0xC8FE):
            continue
        bad.append("%s does not write U+%04X (python: %s)" % (enc, n, b.hex()))
print("\n".join(bad[:20]) if bad else "ok")
)PY",
                             {}, lines);
    EXPECT_EQ(r.out, "ok\n") << r.err;

    struct Cut {
        int page;
        const char* text;
        size_t maxBytes;
        const char* bytes;  // hex
        size_t rest;
    };
    const Cut cuts[] = {
        {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 5, "93fa967b", 1},  // 日本語: 日本 and no half of 語
        {932, "a\xEF\xBD\xB6\xE6\x97\xA5", 3, "61b6", 1},                   // half-width ｶ is one byte
        {932, "a\xEF\xBD\xB6\xE6\x97\xA5", 4, "61b693fa", 0},
        {949, "\xED\x95\x9C\xF0\x9F\x98\x80z", 3, "c7d13f", 1},            // 한, 😀 as "?", no room for z
        {1252, "abc", 2, "6162", 1},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.text);
        std::string out;
        EXPECT_EQ(TdvCodePage::Get(c.page).Encode(c.text, c.maxBytes, out), c.rest);
        EXPECT_EQ(writertest::Hex(out), c.bytes);
    }
    // A lead byte without its second byte, or with one that makes no
    // character, reads as U+FFFD; the byte after it is read on its own.
    EXPECT_EQ(TdvCodePage::Get(932).Decode("a\x93"), "a\xEF\xBF\xBD");
    EXPECT_EQ(TdvCodePage::Get(950).Decode("\xA4 b"), "\xEF\xBF\xBD b");
}

// The rows of a table: every character the page defines, and characters
// that other pages hold (code page 857's O-tilde is 0xE5, not 0xD5; 1253 and
// 1257 leave 0xAA, 0xD2, 0xFF, 0xA1 and 0xA5 undefined). For a double-byte
// page: every character it writes, 100 to a row.
std::vector<std::string> TextsFor(int page)
{
    const TdvCodePage& cp = TdvCodePage::Get(page);
    if (cp.MaxCharBytes() == 2) {
        std::vector<std::string> texts{"Zo\xC3\xAB \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
                                       "\xE4\xB8\xAD\xE6\x96\x87 \xEF\xBD\xB6\xEF\xBE\x85 \xF0\x9F\x98\x80"};
        std::string text;
        size_t count = 0;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string bytes;
            size_t replaced = 0;
            cp.Encode(Utf8Of(c), SIZE_MAX, bytes, &replaced);
            if (replaced != 0) continue;
            text += Utf8Of(c);
            if (++count % 100 == 0) texts.push_back(std::move(text)), text.clear();
        }
        if (!text.empty()) texts.push_back(text);
        return texts;
    }
    std::string defined;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string c = cp.Decode(std::string(1, static_cast<char>(b)));
        if (c != "\xEF\xBF\xBD") defined += c;
    }
    return {defined, "Õ ª Ò ÿ ¡ ¥ € Привет İı ש م ก 日 😀"};
}

// A table in `page` (as the ANSI page, or as the OEM page) holding TextsFor
// in a character field (200 bytes: of 200 characters, or of 100 in a
// double-byte page) and a FoxPro memo.
std::string WriteTable(const std::string& path, int ansi, int oem, TDBFFileCharSet charset, const std::vector<std::string>& texts,
                       std::vector<std::string>* notes = nullptr)
{
    std::vector<std::vector<TDbValue>> rows;
    for (size_t i = 0; i < texts.size(); ++i)
        rows.push_back({TDbValue::FromInteger(static_cast<int64_t>(i + 1)), TDbValue::FromString(texts[i]),
                        TDbValue::FromString(texts[i])});
    const int page = charset == fccOem ? oem : ansi;
    const int characters = page == 932 || page == 936 || page == 949 || page == 950 ? 100 : 200;
    auto ds = writertest::MakeDataSet({{"id", ftInteger}, {"text", ftWideString, characters}, {"memo", ftWideMemo}}, rows);
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.AnsiCodePage = ansi;
    fs.OemCodePage = oem;
    writer.SetLocaleSettings(fs);
    writer.GetProperties().DBFVersion = fvxFoxPro;
    writer.GetProperties().DBFCharset = charset;
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
    if (notes) *notes = writer.Notes();
    return testsupport::ReadFile(path);
}

// Tables with the texts of their rows, for kStrictReadScript: one JSON list
// of [path, code page, texts] on its standard input.
struct TStrictReading {
    std::string json = "[";
    void Add(const std::string& path, int page, const std::vector<std::string>& texts)
    {
        json += (json.size() > 1 ? ", [" : "[") + testsupport::JsonString(path) + ", " + std::to_string(page) + ", [";
        for (size_t i = 0; i < texts.size(); ++i) json += (i ? ", " : "") + testsupport::JsonString(texts[i]);
        json += "]]";
    }
    std::string Run() const { return RunPython(kScript, {}, json + "]").out; }

    // python3-dbfread and python3-dbf decode by the language-driver byte and
    // refuse a byte the page does not define; a character the page cannot
    // hold reads as "?".
    static constexpr const char* kScript = R"PY(
import json, sys, dbf
from dbfread import DBF
for path, page, texts in json.load(sys.stdin):
    enc = "cp%d" % page
    want = [(t, t) for t in (t.encode(enc, errors="replace").decode(enc) for t in texts)]
    table = DBF(path)
    assert table.encoding == enc, ("dbfread", path, table.encoding, enc)
    got = [(r["TEXT"], r["MEMO"]) for r in table]
    assert got == want, ("dbfread", path, got, want)
    t = dbf.Table(path)
    t.open()
    try:
        assert t.codepage.name == enc, ("dbf", path, t.codepage.name, enc)
        got = [(r.text.rstrip(" "), r.memo) for r in t]
    finally:
        t.close()
    assert got == want, ("dbf", path, got, want)
print("ok")
)PY";
};

TEST(DBFCodePages, StrictReadersReadATableInEveryPageTheWriterUses)
{
    testsupport::TempDir dir;
    TStrictReading reading;
    for (auto [page, driver] : kWrittenPages) {
        SCOPED_TRACE(page);
        const std::vector<std::string> texts = TextsFor(page);
        const std::string path = dir.file("cp" + std::to_string(page) + ".dbf");
        const std::string bytes = WriteTable(path, page, 850, fccAnsi, texts);
        EXPECT_EQ(static_cast<uint8_t>(bytes[29]), driver);
        // The text column's field: C of 200 bytes.
        EXPECT_EQ(bytes.substr(64, 4), std::string("TEXT", 4));
        EXPECT_EQ(bytes[64 + 11], 'C');
        EXPECT_EQ(static_cast<uint8_t>(bytes[64 + 16]), 200);
        reading.Add(path, page, texts);
    }
    EXPECT_EQ(reading.Run(), "ok\n");
}

// Baltic 1257 and Vietnamese 1258, and the Hebrew, Arabic and Baltic DOS
// pages, have no language-driver byte the readers know (they would read the
// table as ASCII and refuse it): the table is written in the Western page of
// the same kind, and the note says what it could not hold.
TEST(DBFCodePages, APageNoReaderKnowsGivesWayToTheWesternOne)
{
    struct Case {
        int ansi, oem;
        TDBFFileCharSet charset;
        const char* text;
        int written, replaced;
    };
    const Case cases[] = {
        {1257, 775, fccAnsi, "Ąžuolas ėjo į šilą", 1252, 4}, {1257, 775, fccOem, "Ąžuolas", 850, 2},
        {1258, 1258, fccAnsi, "Tiếng Việt", 1252, 2},         {1255, 862, fccOem, "שלום", 850, 4},
        {1256, 720, fccOem, "سلام", 850, 4},
    };
    testsupport::TempDir dir;
    TStrictReading reading;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file(std::to_string(c.ansi) + "_" + std::to_string(c.charset) + ".dbf");
        std::vector<std::string> notes;
        const std::string bytes = WriteTable(path, c.ansi, c.oem, c.charset, {c.text}, &notes);
        EXPECT_EQ(static_cast<uint8_t>(bytes[29]), c.written == 1252 ? 0x57 : 0x02);
        const std::string n = std::to_string(c.replaced);
        EXPECT_EQ(notes, std::vector<std::string>{std::to_string(2 * c.replaced) + " character(s) that code page " +
                                                  std::to_string(c.written) + " cannot hold were written as \"?\": " + n +
                                                  " in column \"text\", " + n + " in column \"memo\"."});
        reading.Add(path, c.written, {c.text});
    }
    EXPECT_EQ(reading.Run(), "ok\n");
}

// Every character a page cannot hold is counted in the column it came from,
// in character and memo fields; an export that replaced nothing says
// nothing.
TEST(DBFCodePages, TheNoteCountsTheReplacedCharactersOfEachColumn)
{
    auto ds = writertest::MakeDataSet(
        {{"name", ftWideString, 20}, {"note", ftWideMemo}, {"n", ftInteger}},
        {{TDbValue::FromString("Привет, мир!"), TDbValue::FromString("v😀"), TDbValue::FromInteger(1)},
         {TDbValue::FromString("İıŞşĞğ"), TDbValue(), TDbValue::FromInteger(2)},
         {TDbValue::FromString("plain"), TDbValue::FromString("Zoë €"), TDbValue::FromInteger(3)}});
    testsupport::TempDir dir;
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.GetProperties().DBFVersion = fvxBase4;
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, dir.file("t.dbf"));
    EXPECT_EQ(writer.Notes(), std::vector<std::string>{"16 character(s) that code page 1252 cannot hold were written as "
                                                       "\"?\": 15 in column \"name\", 1 in column \"note\"."});

    auto plain = writertest::MakeDataSet({{"name", ftWideString, 20}}, {{TDbValue::FromString("Zoë €")}});
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *plain, dir.file("plain.dbf"));
    EXPECT_TRUE(writer.Notes().empty());
}

// In a double-byte page a text field is as many bytes wide as its column's
// characters can take (a memo where that is too wide for the version), and
// a text longer than its field is cut between two characters and counted,
// as in a single-byte page; dbfread reads what was kept.
TEST(DBFCodePages, DoubleByteFieldsHoldTheirColumnsCharactersAndCutBetweenCharacters)
{
    struct Type {
        TDBFFileVersion version;
        int size;
        size_t maxCharBytes;
        const char* text;
    };
    for (const Type& t : {Type{fvxBase3, 127, 2, "C;254;0"}, Type{fvxFoxPro, 128, 2, "M;10;0"},
                          Type{fvxClipper, 300, 2, "C;600;0"}, Type{fvxClipper, 32768, 2, "M;10;0"},
                          Type{fvxBase4, 254, 1, "C;254;0"}}) {
        auto ds = writertest::MakeDataSet({{"t", ftWideString, t.size}}, {});
        EXPECT_EQ(dbf::DBFFieldTypeText(ds->Fields(0), t.version, t.maxCharBytes), t.text) << t.size;
    }

    struct Case {
        int page;
        std::vector<std::string> values, kept;
        const char* note;
    };
    const Case cases[] = {
        {932,
         {"日本語", "ab日本語", "abcde日", "abcd日", "ｶﾀｶﾅ"},
         {"日本語", "ab日本", "abcde", "abcd日", "ｶﾀｶﾅ"},
         "2 text(s) longer than their field were cut to its width, between two characters: 2 in column \"t\"."},
        {1252, {"abc", "abcdef"}, {"abc", "abc"},
         "1 text(s) longer than their field were cut to its width, between two characters: 1 in column \"t\"."},
    };
    testsupport::TempDir dir;
    std::string json = "[";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::vector<std::vector<TDbValue>> rows;
        for (const std::string& v : c.values) rows.push_back({TDbValue::FromString(v)});
        auto ds = writertest::MakeDataSet({{"t", ftWideString, 3}}, rows);
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.AnsiCodePage = c.page;
        writer.SetLocaleSettings(fs);
        const std::string path = dir.file(std::to_string(c.page) + ".dbf");
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
        EXPECT_EQ(writer.Notes(), std::vector<std::string>{c.note});
        json += std::string(json.size() > 1 ? ", " : "") + "[" + testsupport::JsonString(path) + ", [";
        for (size_t i = 0; i < c.kept.size(); ++i) json += (i ? ", " : "") + testsupport::JsonString(c.kept[i]);
        json += "]]";
    }
    const auto r = RunPython(R"PY(
import json, sys
from dbfread import DBF
for path, kept in json.load(sys.stdin):
    table = DBF(path)
    got = [r["T"] for r in table]
    assert got == kept, (path, got, kept)
    assert table.fields[0].length == (6 if "932" in path else 3), table.fields[0]
print("ok")
)PY",
                             {}, json + "]");
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

// The pages a user's language gives the writer, from real locales (made
// with localedef into a private folder where the system has none), and a
// table in the page the writer takes that strict readers read: Hebrew,
// Arabic and Thai get their Windows pages, Japanese, Chinese and Korean
// their double-byte pages (for ANSI and OEM alike, as on their Windows),
// Baltic and Vietnamese 1252 (no language-driver byte names theirs), Hindi,
// whose script has no Windows page, 1252, each with the note of what it
// could not hold.
TEST(DBFLocalePages, EveryLanguageGetsItsPagesAndATableReadersRead)
{
    struct Case {
        const char* locale;
        int ansi, oem, written;
        const char* text;
    };
    const Case cases[] = {
        {"he_IL", 1255, 862, 1255, "שלום עולם"}, {"ar_EG", 1256, 720, 1256, "مرحبا بالعالم"},
        {"fa_IR", 1256, 720, 1256, "سلام"},  {"th_TH", 874, 874, 874, "สวัสดีชาวโลก"},
        {"vi_VN", 1258, 1258, 1252, "Xin chào thế giới"}, {"lt_LT", 1257, 775, 1252, "Labas pasauli, ąčęėįšųūž"},
        {"kk_KZ", 1251, 866, 1251, "Алматы"}, {"ja_JP", 932, 932, 932, "こんにちは世界、ｶﾀｶﾅ"},
        {"zh_CN", 936, 936, 936, "你好，世界"}, {"zh_TW", 950, 950, 950, "你好，世界"},
        {"ko_KR", 949, 949, 949, "안녕하세요 세계"},
        {"hi_IN", 1252, 850, 1252, "नमस्ते दुनिया"},
    };
    if (!testsupport::HaveProgram("localedef") || !std::filesystem::exists("/usr/share/i18n/locales/he_IL"))
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    testsupport::TempDir locales, dir;
    // The locales the system lacks, made at once.
    std::vector<std::thread> making;
    std::vector<bool> made(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = std::string(cases[i].locale) + ".UTF-8";
        locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
        if (probe) {
            freelocale(probe);
            continue;
        }
        made[i] = true;
        making.emplace_back([&locales, name, locale = cases[i].locale] {
            testsupport::Run({"localedef", "-i", locale, "-f", "UTF-8", locales.file(name)});
        });
    }
    for (std::thread& t : making) t.join();
    TStrictReading reading;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.locale);
        if (made[i]) setenv("LOCPATH", locales.path().c_str(), 1);
        const TFormatSettings fs = TFormatSettings::FromLocaleName((std::string(c.locale) + ".UTF-8").c_str());
        unsetenv("LOCPATH");
        ASSERT_NE(fs.ShortMonthNames[0], TFormatSettings().ShortMonthNames[0]) << "the locale did not load";
        EXPECT_EQ(std::make_pair(fs.AnsiCodePage, fs.OemCodePage), std::make_pair(c.ansi, c.oem));

        const std::string path = dir.file(std::string(c.locale) + ".dbf");
        std::vector<std::string> notes;
        WriteTable(path, fs.AnsiCodePage, fs.OemCodePage, fccAnsi, {c.text}, &notes);
        EXPECT_EQ(notes.empty(), c.written == c.ansi && c.ansi != 1252) << (notes.empty() ? "" : notes[0]);
        reading.Add(path, c.written, {c.text});
    }
    EXPECT_EQ(reading.Run(), "ok\n");

    // LibreOffice reads the Japanese table's field and memo. It does not look
    // at the language-driver byte: its dBase filter is told the page (its
    // number 60 is Windows-932).
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    const auto csv = testsupport::ConvertWithLibreOffice({dir.file("ja_JP.dbf")}, "csv:Text - txt - csv (StarCalc):44,34,76",
                                                         dir.file("lo"), "dBase:60");
    const std::string text = testsupport::ReadFile(csv.at(0));
    const std::string japanese = "こんにちは世界、ｶﾀｶﾅ";
    EXPECT_NE(text.find("\n1," + japanese + "," + japanese), std::string::npos) << text;
}

}  // namespace
