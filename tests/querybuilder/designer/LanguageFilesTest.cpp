// The twelve built-in language files, loaded by the query builder's start-up,
// checked against the key-by-language table they are generated from and
// against what the languages must hold; python3's codecs as the oracle of
// every code page they declare; damaged files.

#include "platform/sys/Exception.h"
#include "platform/sys/Resources.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the language sources that the query builder's units load, each text against its cell in
// texts.tsv, then against fixed expectations, the generator script's output and Python's decoding.
// One units object serves the whole fixture, and the language selected in the manager is state its
// tests share, so it is cleared after each test. A language's index in the manager is also its
// column in the table, which ties the order of registration to the order of columns. The test that
// takes a resource away must put it back and start the units again, or the tests after it find no
// manager. The damage tests need no units: they hand broken text straight to a language source of
// their own.
const std::string kLangDir = std::string(TW_SOURCE_DIR) + "/resources/querybuilder/lang";

// A cell holds the language's text, or "=" when the text is that of the first column, or "-" when
// the language has no such key.
struct TTableRow {
    std::string Section;
    std::string Key;
    std::vector<std::string> Cells;  // one per language, in registration order
};

// An empty part between two separators is kept, but std::getline yields none after a last
// separator: "a\t\tb" gives three parts, "a\t" only one, and an empty line gives none. A table
// line whose last cell is empty therefore comes out one part short.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::vector<TTableRow> ReadTable()
{
    std::vector<TTableRow> rows;
    std::stringstream in(testsupport::ReadFile(kLangDir + "/texts.tsv"));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells = Split(line, '\t');
        // Fourteen parts are the section, the key and twelve languages. ADD_FAILURE is used
        // because the ASSERT macros return without a value and so do not fit this function. A
        // short line is reported and dropped, since callers index Cells up to 11; a longer one is
        // reported but kept.
        if (cells.size() != 14) ADD_FAILURE() << "bad table line: " << line;
        if (cells.size() < 14) continue;
        rows.push_back({cells[0], cells[1], std::vector<std::string>(cells.begin() + 2, cells.end())});
    }
    return rows;
}

class BuiltInLanguages : public ::testing::Test {
protected:
    // Start-up runs once for the suite, so a test that changes the units or the resources must
    // restore them itself.
    static void SetUpTestSuite() { units_ = std::make_unique<TvtQueryBuilderUnits>(); }
    static void TearDownTestSuite() { units_.reset(); }
    void TearDown() override
    {
        // The manager can be gone here if a test stopped between shutting the units down and
        // starting them again.
        if (GetLanguageManager()) GetLanguageManager()->SelectLanguageForTesting(nullptr);
    }
    // Throws because a function that returns a reference cannot use ASSERT. The cast of a null
    // pointer is null too, so one check covers both an unknown name and a source of another class.
    static TvtQBLanguageSourceIniFile& Language(const char* name)
    {
        auto* language = dynamic_cast<TvtQBLanguageSourceIniFile*>(GetLanguageManager()->FindLanguage(name));
        if (!language) throw std::runtime_error(std::string("no language ") + name);
        return *language;
    }
    static void Select(const char* name) { GetLanguageManager()->SelectLanguageForTesting(&Language(name)); }
    static std::unique_ptr<TvtQueryBuilderUnits> units_;
};

std::unique_ptr<TvtQueryBuilderUnits> BuiltInLanguages::units_;

TEST_F(BuiltInLanguages, StartUpLoadsTheTwelveInOrderWithTheirCharacterSets)
{
    const TvtQBLanguageManager* manager = GetLanguageManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(GetQBLocalizer(), nullptr);
    EXPECT_EQ(GetQBLocalizer()->GetSectionName(), "Vantrel");
    EXPECT_EQ(manager->GetLocalizers().size(), 1u);
    EXPECT_EQ(manager->GetCurrentLanguage(), nullptr);
    EXPECT_EQ(manager->GetDefaultLanguage(), nullptr);
    // The position counts as much as the name, because the table test uses the same index to
    // choose a column.
    const std::vector<std::pair<std::string, int>> expected = {
        {"English", 0},   {"German", 0},   {"Spanish", 0},           {"Italian", 0},
        {"Chinese", 134}, {"Czech", 238},  {"Portuguese(Brazil)", 0}, {"Turkish", 162},
        {"Japanese", 128}, {"Russian", 204}, {"Swedish", 0},          {"French", 0},
    };
    // Must stop the test on failure, as the loop below asks for languages 0 to 11.
    ASSERT_EQ(manager->GetLanguageCount(), 12);
    for (int i = 0; i < 12; ++i) {
        const TvtQBLanguageSourceBase& language = manager->GetLanguage(i);
        EXPECT_EQ(language.GetName(), expected[i].first);
        EXPECT_EQ(language.GetCharSet(), expected[i].second) << language.GetName();
        EXPECT_FALSE(language.GetRightToLeft()) << language.GetName();
    }
}

TEST_F(BuiltInLanguages, EveryFileHoldsExactlyTheTablesSectionsKeysAndTexts)
{
    const std::vector<TTableRow> table = ReadTable();
    ASSERT_GT(table.size(), 100u);
    const TvtQBLanguageManager& manager = *GetLanguageManager();
    for (int l = 0; l < manager.GetLanguageCount(); ++l) {
        const auto& language = dynamic_cast<const TvtQBLanguageSourceIniFile&>(manager.GetLanguage(l));
        // One set collects the sections named in any row, the other those for which this language
        // has at least one text. Their difference is the sections its file must not contain.
        std::set<std::string> sections, present;
        for (const TTableRow& row : table) {
            sections.insert(row.Section);
            const std::string& cell = row.Cells[static_cast<size_t>(l)];
            const std::string got = language.ReadWideString(row.Section, row.Key, "<absent>");
            if (cell == "-") {
                // A numbered part is found through its key as well.
                if (row.Key.find('.') == std::string::npos || row.Section != "Vantrel") {
                    // Only dotted keys of section Vantrel are let off this check. A dotted key
                    // elsewhere, such as pBottom.bClose.Caption in TvtAddObjectForm, must still be
                    // absent.
                    EXPECT_EQ(got, "<absent>") << language.GetName() << " " << row.Section << "/" << row.Key;
                }
                continue;
            }
            // Reached only for cells other than "-", so a section whose rows are all "-" for this
            // language stays out of the set and is expected to be missing from the file.
            present.insert(row.Section);
            EXPECT_EQ(got, cell == "=" ? row.Cells[0] : cell) << language.GetName() << " " << row.Section << "/" << row.Key;
        }
        for (const std::string& section : sections)
            EXPECT_EQ(language.IniFile().SectionExists(section), present.count(section) == 1)
                << language.GetName() << " " << section;
    }
}

// What the languages must hold, independent of the table.
TEST_F(BuiltInLanguages, SectionsAndKeysOfEachLanguage)
{
    // These counts are written by hand so that a wrong edit of the table, which would pass into
    // the generated files and still agree with them, is noticed here. They count the names listed
    // below: 25 means all of them, and Russian with 23 lacks two.
    const std::map<std::string, int> sectionCounts = {
        {"English", 25}, {"German", 25}, {"Spanish", 24}, {"Italian", 25}, {"Chinese", 25}, {"Czech", 24},
        {"Portuguese(Brazil)", 25}, {"Turkish", 24}, {"Japanese", 24}, {"Russian", 23}, {"Swedish", 24}, {"French", 24},
    };
    const char* const allSections[] = {
        "General Settings", "Vantrel", "TvtDatasourcePropsForm", "TvtLinkPropsForm", "TvtQueryPropsFbForm",
        "TvtQueryPropsIbForm", "TvtQueryPropsMSForm", "TvtQueryPropsAccessForm", "TvtQueryPropsOracleForm",
        "TvtQueryPropsMYForm", "TvtAddObjectForm", "TvtProcedureParams", "TvtQueryPropsSbForm",
        "TfMetadataContainerEditor", "TfvtQBMetadataContainerLoad", "TfrVtQBBDEConnectionEdit",
        "TfrVtQBADOConnectionEdit", "TfrVtQBdbExConnectionEdit", "TfrVtQBIBExConnectionEdit", "TfrFilterEditor",
        "TfEditMetadataFilter", "TfmVTROptions", "TSQLFormatFrame", "TfmSQLBuilderOptions", "TfmVTROptions2",
    };
    for (const auto& [name, count] : sectionCounts) {
        int found = 0;
        // SectionExists adds 1 or 0, so found ends as the number of listed sections in the file.
        for (const char* section : allSections) found += Language(name.c_str()).IniFile().SectionExists(section);
        EXPECT_EQ(found, count) << name;
    }
    struct Case {
        const char* language;
        const char* key;
        bool present;
    };
    // Keys are looked up as spelled, so vtQBAftofitHeight and vtQBInsertEmtyItem have to keep this
    // spelling for as long as the files use it.
    const Case cases[] = {
        {"English", "vtQBAftofitHeight", true},     {"English", "vtQBInsertEmtyItem", true},
        {"English", "vtMoveLeft", true},            {"English", "vtMoveBackward", false},
        {"English", "vtQBExpressionBuilder", false}, {"German", "vtMoveLeft", false},
        {"German", "vtMoveBackward", true},         {"German", "vtQBGCGrouping", true},
        {"German", "vtQBCheckAll", false},          {"Spanish", "vtQBUnknownObjectName", false},
        {"Spanish", "vtQBBadFieldName", true},      {"Czech", "vtQBBadFieldName", false},
        {"Turkish", "vtQBBadFieldName", false},     {"Japanese", "vtQBObjectTypeSynonym", true},
        {"Japanese", "vtQBGCGrouping", false},      {"Russian", "vtQBSelectAllRowsFrom", true},
        {"Russian", "vtQBBadFieldName", false},     {"Russian", "vtQBConditionsTypeWhere", false},
        {"French", "vtQBObjectTypeSynonym", true},  {"Swedish", "vtQBCopyToNewUnionSubQuery", false},
    };
    // The default "\x01" stands for absence because no text consists of it. An entry with an empty
    // text would still count as present.
    for (const Case& c : cases)
        EXPECT_EQ(Language(c.language).ReadString("Vantrel", c.key, "\x01") != "\x01", c.present)
            << c.language << " " << c.key;
}

TEST_F(BuiltInLanguages, LookupsAnswerDefaultsUnlessATestSelectsALanguage)
{
    // No language is selected yet, so the caller's default comes back unchanged, even an empty
    // one, although all the files are loaded.
    EXPECT_EQ(vtQBLocalizedString("vtQBGCAlias", "Alias"), "Alias");
    EXPECT_EQ(vtQBLocalizedString("vtQBRemove", "Remove"), "Remove");
    EXPECT_EQ(vtQBLocalizedString("vtQBGCAlias", ""), "");

    Select("English");
    EXPECT_EQ(vtQBLocalizedString("vtQBErrorExecQuery", "x"), "Error executing query:\r\n%s\r\nMessage:\r\n%s");
    EXPECT_EQ(vtQBLocalizedString("vtQBEdit", "Properties..."), "Edit...");
    // English has no such key, as the presence cases above state, so the default answers even with
    // a language selected. The same holds for vtMoveLeft in German.
    EXPECT_EQ(vtQBLocalizedString("vtQBExpressionBuilder", "Expression Builder"), "Expression Builder");
    Select("German");
    EXPECT_EQ(vtQBLocalizedString("vtMoveLeft", "Move Left"), "Move Left");
    EXPECT_EQ(vtQBLocalizedString("vtQBPaste", "Paste"), "Einfügen");
    Select("Japanese");
    EXPECT_EQ(vtQBLocalizedString("vtQBRemove", "Remove"), "削除");
    // Section names match in any case but keys do not: "vantrel" still finds the section, while
    // "vtqbremove" misses vtQBRemove and gives the default.
    EXPECT_EQ(Language("Japanese").ReadWideString("vantrel", "vtQBSortTypeAscending", "d"), "昇順");
    EXPECT_EQ(Language("Japanese").ReadWideString("VANTREL", "vtqbremove", "default"), "default");
    Select("Russian");
    EXPECT_EQ(GetQBLocalizer()->GetString("vtQBCut", "Cut"), "Вырезать");
    Select("Turkish");
    EXPECT_EQ(Language("Turkish").ReadWideString("TvtAddObjectForm", "pBottom.bClose.Caption", "d"), "Kapat");
    EXPECT_EQ(vtQBLocalizedString("vtQBPaste", "Paste"), "Yapıştır");
    // Clearing the selection takes effect at once: the key that gave the Turkish text a line
    // earlier gives its default again.
    GetLanguageManager()->SelectLanguageForTesting(nullptr);
    EXPECT_EQ(vtQBLocalizedString("vtQBPaste", "Paste"), "Paste");
}

TEST_F(BuiltInLanguages, JapaneseFileBeginsWithCommentsBeforeItsFirstSection)
{
    const std::string_view bytes = LoadResourceData("LANGUAGE", "japanese.lng");
    ASSERT_TRUE(bytes.starts_with(";"));
    EXPECT_LT(bytes.find(";"), bytes.find("[General Settings]"));
    // The character set is read from [General Settings], so the value 128 shows that the reader
    // got past the leading comment lines.
    EXPECT_EQ(Language("Japanese").GetCharSet(), 128);
    EXPECT_FALSE(Language("Japanese").GetRightToLeft());
}

TEST_F(BuiltInLanguages, TheScriptWritesTheCommittedFilesFromTheTable)
{
    testsupport::TempDir dir;
    const auto result = testsupport::Run({testsupport::Python(), kLangDir + "/make_lng.py", dir.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Three copies must be equal byte for byte: the script's fresh output, the committed file and
    // the resource in the program. After a change to the table, the script has to be run and the
    // program rebuilt before this passes.
    for (const TvtQBBuiltInLanguage& language : vtQBBuiltInLanguages()) {
        const std::string written = testsupport::ReadFile(dir.file(language.ResourceName));
        EXPECT_EQ(written, testsupport::ReadFile(kLangDir + "/" + language.ResourceName)) << language.ResourceName;
        EXPECT_EQ(written, std::string(LoadResourceData("LANGUAGE", language.ResourceName))) << language.ResourceName;
    }
}

TEST_F(BuiltInLanguages, AMissingFileIsAStartUpErrorNamingIt)
{
    // Fetched before the resource is unregistered, because the name can no longer be looked up
    // afterwards and the same bytes are needed to register it again.
    const std::string_view german = LoadResourceData("LANGUAGE", "GERMAN.LNG");
    // The running units are shut down first, so that the next start-up really has to load the
    // files again.
    FinalizeQueryBuilderUnits();
    UnregisterResource("LANGUAGE", "GERMAN.LNG");
    try {
        InitializeQueryBuilderUnits();
        ADD_FAILURE() << "start-up without GERMAN.LNG succeeded";
    } catch (const EResNotFound& e) {
        EXPECT_NE(std::string(e.what()).find("GERMAN.LNG"), std::string::npos) << e.what();
    }
    // A failed start-up must leave neither manager nor localizer behind, and lookups must go on
    // answering with their defaults.
    EXPECT_EQ(GetLanguageManager(), nullptr);
    EXPECT_EQ(GetQBLocalizer(), nullptr);
    EXPECT_EQ(vtQBLocalizedString("vtQBCut", "Cut"), "Cut");
    // Puts back what the remaining tests and the suite's tear-down rely on. The resource has to be
    // registered before start-up, which would otherwise throw again.
    RegisterResource("LANGUAGE", "GERMAN.LNG", german);
    InitializeQueryBuilderUnits();
    ASSERT_NE(GetLanguageManager(), nullptr);
    EXPECT_EQ(GetLanguageManager()->GetLanguageCount(), 12);
}

// python3 writes a language file in each code page the built-in files declare,
// every character its codec has in that code page, and the same texts as
// values that begin with the UTF-8 byte order mark; our reader must decode
// each value as python3 does.
const char* const kCodecScript = R"(
import sys
cp, charset, out, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
codec = 'cp%d' % cp
chars = []
for b in range(0x20, 0x100):
    try:
        chars.append(bytes([b]).decode(codec))
    except UnicodeDecodeError:
        pass
if cp in (932, 936):
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            try:
                s = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(s) == 1:
                chars.append(s)
chunks = ['<' + ''.join(chars[i:i + 64]) + '>' for i in range(0, len(chars), 64)]
lines = [b'[General Settings]', b'CharSet=' + charset.encode(), b'[Vantrel]']
want = []
for i, text in enumerate(chunks):
    encoded = text.encode(codec)
    assert encoded.decode(codec) == text
    lines.append(b'k%dz=' % i + encoded)
    lines.append(b'b%dz=' % i + b'\xef\xbb\xbf' + text.encode('utf-8'))
    want.append(text)
open(out, 'wb').write(b'\r\n'.join(lines) + b'\r\n')
open(expected, 'wb').write(b'\0'.join(t.encode('utf-8') for t in want))
)";

// For each code page the script writes its characters in values of 64, wrapped in < and > so that
// a space is never at the edge of a value. Each text is stored twice, under "k" in the code page
// and under "b" as UTF-8 behind the byte order mark, and both must read back the same.
TEST_F(BuiltInLanguages, EveryDeclaredCodePageDecodesAsPythonDecodesIt)
{
    // Gives the CharSet word to write into the file for each code page. A language that brings in
    // a new code page needs an entry here, since at() throws for an unknown one.
    const std::map<int, const char*> names = {{1252, "ANSI_CHARSET"},       {1250, "EASTEUROPE_CHARSET"},
                                             {1251, "RUSSIAN_CHARSET"},    {1254, "TURKISH_CHARSET"},
                                             {932, "SHIFTJIS_CHARSET"},    {936, "GB2312_CHARSET"}};
    std::set<int> declared;
    // The set merges languages that share a code page: seven of the twelve have character set 0,
    // which leaves six pages to test.
    for (int i = 0; i < GetLanguageManager()->GetLanguageCount(); ++i)
        declared.insert(vtQBCodePageOfCharSet(GetLanguageManager()->GetLanguage(i).GetCharSet()));
    EXPECT_EQ(declared, (std::set<int>{932, 936, 1250, 1251, 1252, 1254}));
    testsupport::TempDir dir;
    for (int cp : declared) {
        const std::string file = dir.file("cp" + std::to_string(cp) + ".lng");
        const std::string expected = dir.file("cp" + std::to_string(cp) + ".txt");
        testsupport::RunPython(kCodecScript, {std::to_string(cp), names.at(cp), file, expected});
        TvtQBLanguageSourceIniFile source;
        source.LoadFromText(testsupport::ReadFile(file));
        // The zero byte can separate the texts because the script takes no character below 0x20,
        // which also keeps line breaks out of the values.
        const std::vector<std::string> want = Split(testsupport::ReadFile(expected), '\0');
        // Guards against a script that wrote next to nothing. A single-byte page has at most 224
        // characters from 0x20 up, and with a few undefined ones it still fills four values of 64,
        // just enough to pass.
        ASSERT_GT(want.size(), 3u) << cp;
        int mismatches = 0;
        // Stops after five wrong values, so that a broken decoder does not flood the log for the
        // large double-byte pages.
        for (size_t i = 0; i < want.size() && mismatches < 5; ++i) {
            // "z" ends each name: "k3" would take "k300" as its part 0.
            const std::string n = std::to_string(i) + "z";
            const std::string got = source.ReadWideString("Vantrel", "k" + n, "<absent>");
            if (got != want[i]) ++mismatches;
            EXPECT_EQ(got, want[i]) << "code page " << cp << " value " << i;
            EXPECT_EQ(source.ReadWideString("Vantrel", "b" + n, "<absent>"), want[i]) << "code page " << cp << " BOM value " << i;
        }
    }
}

// Damaged language files: defaults or text, never a crash, always UTF-8.
TEST(LanguageDamage, DamagedTextsAnswerDefaultsOrDecodedText)
{
    struct Case {
        std::string text;
        const char* key;
        std::string expected;  // "*" when only valid UTF-8 is asked
    };
    // An unknown CharSet falls back to code page 1250. The "*" cases break off inside a multi-byte
    // character or a byte order mark. K.0 and K.1 are joined by a line break, and only a mark at
    // the very start of the joined value is dropped. Part numbers out of range give an empty text,
    // not the default. The length 17 is needed to carry the zero byte: 9 for the header, 2 for its
    // line end, 2 for "K=", 3 for the value and 1 for the last \r.
    const Case cases[] = {
        {"[General Settings]\r\nCharSet=NO_SUCH_CHARSET\r\n[Vantrel]\r\nK=\xC8\xE9\r\n", "K", "Čé"},  // code page 1250
        {"[General Settings]\r\nCharSet=\r\n[Vantrel]\r\nK=ok\r\n", "K", "ok"},
        {"[Vantrel]\r\nno equals sign here\r\nK\r\n=only a value\r\n", "K", "DEFAULT"},
        {"[Vantrel]\r\n=only a value\r\n", "", "only a value"},
        {"[General Settings]\r\nCharSet=SHIFTJIS_CHARSET\r\n[Vantrel]\r\nK=<\x93\xfa\x96>\r\n", "K", "*"},
        {"[General Settings]\r\nCharSet=SHIFTJIS_CHARSET\r\n[Vantrel]\r\nK=\x93\xfa\x96", "K", "*"},
        {"[General Settings]\r\nCharSet=GB2312_CHARSET\r\n[Vantrel]\r\nK=\xd6\xd0\xce", "K", "*"},
        {"[Vantrel]\r\nK=\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C", "K", "*"},
        {"[Vantrel]\r\nK=\xEF\xBB", "K", "*"},
        // A byte-order mark inside a value is text of the code page.
        {"[General Settings]\r\nCharSet=ANSI_CHARSET\r\n[Vantrel]\r\nK=ab\xEF\xBB\xBF" "cd\r\n", "K", "abï»¿cd"},
        {"[General Settings]\r\nCharSet=ANSI_CHARSET\r\n[Vantrel]\r\nK.0=\xEF\xBB\xBFx\r\nK.1=\xEF\xBB\xBFy\r\n", "K",
         "x\r\n\xEF\xBB\xBFy"},
        {"[Vantrel\r\nK=unclosed header\r\n", "K", "DEFAULT"},
        {"[]\r\nK=empty name\r\n[Vantrel]\r\n", "K", "DEFAULT"},
        {"[Vantrel]\r\nK.999999999999=x\r\nK.-5=y\r\n", "K", ""},
        {std::string("[Vantrel]\r\nK=a\0b\r\n", 17), "K", std::string("a\0b", 3)},
        {"", "K", "DEFAULT"},
    };
    for (const Case& c : cases) {
        TvtQBLanguageSourceIniFile source;
        source.LoadFromText(c.text);
        const std::string got = source.ReadWideString("Vantrel", c.key, "DEFAULT");
        EXPECT_TRUE(IsValidUtf8(got)) << c.text;
        if (std::string(c.expected) != "*") { EXPECT_EQ(got, c.expected) << c.text; }
        std::vector<std::string> list;
        // The list must have as many entries as there are defaults, two here, whatever the text
        // holds.
        source.ReadStrings("Vantrel", c.key, {"1", "2"}, list);
        EXPECT_EQ(list.size(), 2u);
    }
}

TEST(LanguageDamage, MutatedBuiltInFilesNeverBreakTheReader)
{
    // This test does not use the fixture, so it registers the resources itself before loading
    // them.
    RegisterQueryBuilderLanguageResources();
    const std::vector<TTableRow> table = ReadTable();
    // The fixed seed makes a failure repeatable: the standard defines this generator's sequence,
    // and plain remainders are used in place of library distributions, whose results may differ
    // between implementations.
    std::mt19937 random(43);
    for (const TvtQBBuiltInLanguage& language : vtQBBuiltInLanguages()) {
        const std::string original(LoadResourceData("LANGUAGE", language.ResourceName));
        for (int round = 0; round < 60; ++round) {
            std::string damaged = original;
            const int edits = 1 + static_cast<int>(random() % 8);
            // The text can become empty when it is cut at position 0, and the remainder by its
            // size would then divide by zero.
            for (int e = 0; e < edits && !damaged.empty(); ++e) {
                const size_t at = random() % damaged.size();
                switch (random() % 4) {
                    case 0: damaged[at] = static_cast<char>(random() % 256); break;
                    // Inserts one of eleven bytes that matter to the reader: the signs of the file
                    // format, line ends, the bytes of the byte order mark and two bytes above
                    // 0x7F. The index runs from 0 to 10 and so never picks the literal's closing
                    // zero.
                    case 1: damaged.insert(at, 1, "=[];\r\n\xEF\xBB\xBF\x81\xE6"[random() % 11]); break;
                    // Removes 1 to 16 bytes; erase stops at the end of the text if fewer are left.
                    case 2: damaged.erase(at, 1 + random() % 16); break;
                    default: damaged.resize(at); break;
                }
            }
            TvtQBLanguageSourceIniFile source;
            source.LoadFromText(damaged);
            // Asks for every key of the table, including those this language lacks. Damage may
            // change any text, so only valid UTF-8 is required of the answer.
            for (const TTableRow& row : table) {
                const std::string got = source.ReadWideString(row.Section, row.Key, "d");
                ASSERT_TRUE(IsValidUtf8(got)) << language.ResourceName << " round " << round << " " << row.Key;
            }
            std::vector<std::string> list;
            source.ReadStrings("Vantrel", "vtQBGCSortType", {"a", "b"}, list);
            ASSERT_EQ(list.size(), 2u);
        }
    }
}

}  // namespace
