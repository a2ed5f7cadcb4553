// The code pages of DBF text: every byte of every table against python3's
// codecs, tables in every page the writer uses read by strict readers
// (python3-dbfread and python3-dbf decoding by the header's language-driver
// byte), and what the export's note says of the characters a page cannot
// hold.

#include "dbf/DBFDataWriter.h"
#include "dbf/dbe_codepage.h"
#include "engine/WriterSettingsDBF.h"

#include "../engine/WriterTestSupport.h"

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

// The pages a table is written in, with the language-driver byte that names
// them.
const std::pair<int, uint8_t> kWrittenPages[] = {
    {1252, 0x57}, {1250, 0xC8}, {1251, 0xC9}, {1253, 0xCB}, {1254, 0xCA}, {1255, 0x7D}, {1256, 0x7E}, {874, 0x7C},
    {850, 0x02},  {852, 0x64},  {866, 0x65},  {737, 0x6A},  {857, 0x6B},  {437, 0x01},  {865, 0x66},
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

// The rows of a table: every character the page defines, and characters
// that other pages hold (code page 857's O-tilde is 0xE5, not 0xD5; 1253 and
// 1257 leave 0xAA, 0xD2, 0xFF, 0xA1 and 0xA5 undefined).
std::vector<std::string> TextsFor(int page)
{
    const TdvCodePage& cp = TdvCodePage::Get(page);
    std::string defined;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string c = cp.Decode(std::string(1, static_cast<char>(b)));
        if (c != "\xEF\xBF\xBD") defined += c;
    }
    return {defined, "Õ ª Ò ÿ ¡ ¥ € Привет İı ש م ก 日 😀"};
}

// A table in `page` (as the ANSI page, or as the OEM page) holding TextsFor
// in a character field and a FoxPro memo.
std::string WriteTable(const std::string& path, int ansi, int oem, TDBFFileCharSet charset, const std::vector<std::string>& texts,
                       std::vector<std::string>* notes = nullptr)
{
    std::vector<std::vector<TDbValue>> rows;
    for (size_t i = 0; i < texts.size(); ++i)
        rows.push_back({TDbValue::FromInteger(static_cast<int64_t>(i + 1)), TDbValue::FromString(texts[i]),
                        TDbValue::FromString(texts[i])});
    auto ds = writertest::MakeDataSet({{"id", ftInteger}, {"text", ftWideString, 200}, {"memo", ftWideMemo}}, rows);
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

// The pages a user's language gives the writer, from real locales (made
// with localedef into a private folder where the system has none), and a
// table in the page the writer takes that strict readers read: Hebrew,
// Arabic and Thai get their Windows pages, Baltic and Vietnamese 1252 (no
// language-driver byte names theirs), languages without a single-byte
// Windows page 1252, each with the note of what it could not hold.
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
        {"kk_KZ", 1251, 866, 1251, "Алматы"}, {"ja_JP", 1252, 850, 1252, "こんにちは世界"},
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
}

}  // namespace
