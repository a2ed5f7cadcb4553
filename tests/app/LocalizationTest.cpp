// Language files and the form localizer: the value encoding, the files a
// source writes as python3's configparser reads them, code pages, the
// language list and its notifications, and a small form translated, saved
// and brought back to its built-in texts.

#include "AppTestSupport.h"

#include "ui/BaseForms.h"
#include "ui/LcFormLocal.h"
#include "ui/LcLocal.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using testsupport::TempDir;

// The decoder of the stored values, written from the file format in
// python, for configparser's reading of what the source wrote.
const char* const kPythonDecode = R"PY(
import re
def decode(v):
    # Quoted pieces ("" for a quote inside) and #<code> runs between them.
    out = ''
    for piece in re.findall(r'"((?:[^"]|"")*)"|#(\d+)', v):
        out += piece[0].replace('""', '"') if piece[1] == '' else chr(int(piece[1]))
    return out
)PY";

// Pins the exact stored form in both directions. Text is written as quoted pieces with a quote
// inside doubled, and control characters stand between the pieces as # and their decimal code. A
// value that begins or ends with a control character still gets an empty quoted piece on that
// side, so a tab before "lead" is stored as ""#9"lead".
TEST(LanguageValues, EncodeQuotesAndWritesControlCharactersAsCodes) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "\"a\"#13#10\"b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},
        {"#1 of 2", "\"#1 of 2\""},
        {"say \"#3\"#", "\"say \"\"#3\"\"#\""},
        {"\tlead", "\"\"#9\"lead\""},
        {"trail\n", "\"trail\"#10\"\""},
    };
    // Encoding and decoding are compared with the table separately. A round trip alone would also
    // pass if both sides agreed on a different format, and files already written in this one would
    // then no longer read.
    for (const auto& [text, stored] : cases) {
        EXPECT_EQ(EncodeLngValue(text), stored) << text;
        EXPECT_EQ(DecodeLngValue(stored), text) << stored;
    }
    // A plain word stored without quotes, a code that is no number, a
    // lone quote.
    EXPECT_EQ(DecodeLngValue("plain"), "plain");
    // A code that is not a number adds nothing and does not stop the decoder: "a", 13, the dropped
    // #x, 10 and "b" give a, CR, LF, b.
    EXPECT_EQ(DecodeLngValue("\"a\"#13#x#10\"b\""), "a\r\nb");
    // A quote that opens a piece and is never closed is returned as it stands, not as an empty
    // text.
    EXPECT_EQ(DecodeLngValue("\""), "\"");
}

// A source with one language file in a temporary folder.
struct TLanguageFixture {
    // Only registers the list entry, as name=path. The file is not written here and no language is
    // active yet, so a test that needs certain contents writes them to file before it calls
    // SetActiveLanguage.
    TLanguageFixture() {
        file = dir.file("german.lng");
        source.Languages().Add("Deutsch=" + file);
    }
    // Declared before source because members are destroyed in reverse order: the source goes
    // first, while the folder object that its file belongs to still exists.
    TempDir dir;
    std::string file;
    TLcLanguageSource source;
};

// Checks the written file with two readers: Python's configparser, which shares no code with the
// source, and a second source object. An error made alike by the writer and the reader here would
// show up only in the first.
TEST(LanguageFiles, ConfigparserReadsWhatTheSourceWroteAndValuesComeBackUnchanged) {
    TLanguageFixture f;
    f.source.SetActiveLanguage(0);
    f.source.ActiveSettings().SetLanguageName("Deutsch");
    f.source.ActiveSettings().SetBiDiMode(bdRightToLeft);
    // Set before the texts are written, and the Python reader below opens the file as cp1252 to
    // match. The sharp s in the first value is two bytes here in UTF-8 but one byte in that code
    // page.
    f.source.ActiveSettings().SetFontCharSet(ANSI_CHARSET);
    // The values cover a character outside ASCII, line breaks with quotes, the comment signs # and
    // ;, and a very long line. The first literal is split before "en" because a hex escape takes
    // in the hex digits that follow it, and e is one.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Button1.Caption", "&Schlie\xC3\x9F" "en"},
        {"Memo.Hint", "line one\r\nline \"two\"\r\n"},
        {"Hash.Caption", "#1; not a comment # either"},
        {"Long.Caption", std::string(100000, 'x')},
    };
    // WriteString and ReadString of a source take no section, so the one chosen here applies until
    // the next SetSection.
    f.source.SetSection("fmMain");
    for (const auto& [key, value] : values)
        f.source.WriteString(key, value);

    // The source still has the language active while Python runs, so the writes must already be on
    // disk. strict=True makes a repeated section or key an error, optionxform = str keeps the case
    // of key names, and newline='' leaves line ends untranslated. The dictionaries are compared
    // whole, so an additional key in fmMain fails as well as a missing one.
    testsupport::CommandResult r = testsupport::RunPython(std::string(kPythonDecode) + R"PY(
import configparser, sys
p = configparser.RawConfigParser(strict=True)
p.optionxform = str
with open(sys.argv[1], encoding='cp1252', newline='') as f:
    p.read_file(f)
g = p['General Settings']
got = [decode(g['LanguageName']), decode(g['BiDiMode']), decode(g['FontCharSet'])]
if got != ['Deutsch', '1', 'ANSI_CHARSET']: print(got); sys.exit(1)
want = {'Button1.Caption': '&Schließen', 'Memo.Hint': 'line one\r\nline "two"\r\n',
        'Hash.Caption': '#1; not a comment # either', 'Long.Caption': 'x' * 100000}
form = {k: decode(v) for k, v in p['fmMain'].items()}
if form != want: print(repr(form)[:300]); sys.exit(1)
)PY",
                                                          {f.file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // A second source reads the file back.
    TLcLanguageSource again;
    // A new object has nothing in memory from the writes above, so what it returns comes from the
    // file.
    again.Languages().Add("Deutsch=" + f.file);
    again.SetActiveLanguage(0);
    again.SetSection("fmMain");
    for (const auto& [key, value] : values)
        EXPECT_EQ(again.ReadString(key, "?"), value) << key;
    EXPECT_EQ(again.ActiveSettings().LanguageName(), "Deutsch");
    EXPECT_EQ(again.ActiveSettings().BiDiMode(), bdRightToLeft);
    EXPECT_EQ(again.ActiveSettings().FontCharSet(), ANSI_CHARSET);
}

// Looks at the bytes on disk as well as the parsed value, since a file wrongly written as UTF-8
// could still read back correctly through the source itself.
TEST(LanguageFiles, TheFileIsInTheCodePageItsCharacterSetNames) {
    TLanguageFixture f;
    f.source.SetActiveLanguage(0);
    // The character set has to be chosen before the text is written, as it decides the bytes: the
    // first letter, D0 97 in UTF-8, becomes the single byte C7.
    f.source.ActiveSettings().SetFontCharSet(RUSSIAN_CHARSET);
    f.source.SetSection("fmMain");
    f.source.WriteString("Button1.Caption", "\xD0\x97\xD0\xB0\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD1\x8C");  // Закрыть
    const std::string bytes = testsupport::ReadFile(f.file);
    EXPECT_NE(bytes.find("\xC7\xE0\xEA\xF0\xFB\xF2\xFC"), std::string::npos) << "Windows-1251 bytes";
    // The value is compared without the decoder, so the expected text includes the quotes in which
    // it is stored.
    testsupport::CommandResult r = testsupport::RunPython(R"PY(
import configparser, sys
p = configparser.RawConfigParser(); p.optionxform = str
p.read(sys.argv[1], encoding='cp1251')
sys.exit(0 if p['fmMain']['Button1.Caption'] == '"Закрыть"' else 1)
)PY",
                                                          {f.file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// Random language files in the code pages of four character sets (key
// lines, headers with and without their bracket, lines without "="), read
// and rewritten: every key read before reads the same after, the lines
// holding bytes the code page does not allow are all still there, a second
// rewrite changes no byte, and nothing crashes on any byte.
TEST(LanguageFilesFuzz, RewrittenFilesKeepWhatTheyHeld) {
    const char* const charsets[] = {"DEFAULT_CHARSET", "ANSI_CHARSET", "SHIFTJIS_CHARSET", "RUSSIAN_CHARSET"};
    // Pieces are joined at random, so bytes that are harmless alone can meet as a lead and a trail
    // byte. "\xC0" "c0" is split to get one byte followed by the characters c0, which a single
    // literal would read as part of the escape. No piece contains "=", so only the key lines built
    // below have one.
    const char* const pieces[] = {"\"", "#13", "#", "Button1.Caption", "pButtons.bCancel.Caption", "x", " ",
                                  "\x81", "\x85\x40", "\xff", "\xe9", "\xC0\xAF", "\xEF\xBB\xBF", "\xE6\x97\xA5",
                                  "\x93\xfa", "\xC0" "c0", "\xea", "\x8b\xa2", ";", "]"};
    const int count = static_cast<int>(sizeof(pieces) / sizeof(pieces[0]));
    // The fixed seed gives the same files on each run, so a failure can be repeated. The failure
    // messages print the file's bytes for the same reason.
    std::mt19937 rng(20260309u);
    // Joins zero to three pieces. The result may be empty, which is why callers add a fixed letter
    // where a name is wanted: the shortest header is [s] and the shortest key is k with its
    // number.
    auto words = [&] {
        std::string w;
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) w += pieces[rng() % static_cast<unsigned>(count)];
        return w;
    };
    TempDir dir;
    const std::string path = dir.file("fuzz.lng");
    for (int round = 0; round < 150; ++round) {
        // The settings come first and are plain ASCII, so the random lines below cannot hide the
        // character set. The rounds take the four sets in turn.
        std::string bytes = std::string("[General Settings]\r\nFontCharSet=") + charsets[round % 4] + "\r\n";
        // Adds up to eleven lines. The counter goes into the key name, so two key lines of one
        // file never share a name, and a changed value cannot be mistaken for a later duplicate
        // winning. Half of the switch values lead to a key line.
        for (int line = static_cast<int>(rng() % 12); line > 0; --line) {
            switch (rng() % 6) {
            case 0: bytes += "[" + words() + "s]\r\n"; break;
            case 1: bytes += "[" + words() + "\r\n"; break;
            case 2: bytes += words() + "\r\n"; break;
            default: bytes += words() + "k" + std::to_string(line) + "=" + words() + "\r\n"; break;
            }
        }
        testsupport::WriteFile(path, bytes);
        std::vector<std::pair<std::string, std::vector<std::string>>> before;
        int undecoded = 0;
        {
            // The sections are read before WriteString, so the snapshot shows the file as it was
            // found. The scope destroys the object before the raw bytes are read, so the test does
            // not depend on when a write reaches the disk.
            TLcLanguageFile file(path);
            undecoded = file.UndecodedLines();
            for (const std::string& section : file.ReadSections()) before.emplace_back(section, file.ReadSectionValues(section));
            file.WriteString("fmFuzz", "Added", "a\r\nb");
        }
        // The bytes after the first rewrite are the reference, not the random input: the first
        // rewrite may tidy the file, but a second one must find nothing left to change.
        const std::string once = testsupport::ReadFile(path);
        {
            TLcLanguageFile again(path);
            EXPECT_EQ(again.UndecodedLines(), undecoded) << bytes;
            // The section that received the new key is left out, as its values are meant to
            // differ.
            for (const auto& [section, values] : before)
                if (section != "fmFuzz") {
                    EXPECT_EQ(again.ReadSectionValues(section), values) << bytes;
                }
            EXPECT_EQ(again.ReadString("fmFuzz", "Added", "?"), "a\r\nb");
            // Writes the value the key already has, so the file is rewritten with no change in
            // content and must come out identical to the first rewrite.
            again.WriteString("fmFuzz", "Added", "a\r\nb");
        }
        EXPECT_EQ(testsupport::ReadFile(path), once) << bytes;
    }
}

// Lines holding bytes their code page does not allow (a key name with a
// Shift-JIS lead byte and no trail byte, a value ending in 0xFF; a UTF-8
// file with a Latin-1 byte) are not read, but a rewrite of the file keeps
// them byte for byte, line ends included, beside the new key.
TEST(LanguageFiles, LinesWithBytesOutsideTheCodePageSurviveARewrite) {
    // A file and the lines of it that must be found again unchanged, with their own line ends.
    struct Case {
        std::string bytes;
        std::vector<std::string> kept;
    };
    // The second file names no character set and is read as UTF-8. The first expects its lines
    // back with CR LF and the second with LF alone, so a rewrite that evened out the line ends
    // would fail. Literals are split before "Cancel" because C would be taken as another hex
    // digit.
    const Case cases[] = {
        {testsupport::ReadFile(TW_FIXTURES_DIR "/lang/undecoded-key.lng"),
         {"pButtons.b\x85\x40" "Cancel.Caption=\"Cancel\"\r\n", "Bad=\"\x85\x40\xff\"\r\n"}},
        {"[fmSaveProject]\nGood=\"\xE6\x97\xA5\xE6\x9C\xAC\"\nb\xe9" "Cancel.Caption=\"x\"\nBad=\"\xC0\xAF\"\nAlso=\"ok\"\n",
         {"b\xe9" "Cancel.Caption=\"x\"\n", "Bad=\"\xC0\xAF\"\n"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("lang.lng");
        testsupport::WriteFile(path, c.bytes);
        {
            TLcLanguageFile file(path);
            EXPECT_EQ(file.UndecodedLines(), 2);
            EXPECT_EQ(file.ReadString("fmSaveProject", "Good", "?"), "\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
            // The key name of this line is readable, but one bad byte in the value rules out the
            // whole line, so the caller gets its default and not a damaged text.
            EXPECT_EQ(file.ReadString("fmSaveProject", "Bad", "?"), "?");
            EXPECT_EQ(file.ReadString("fmSaveProject", "Also", "?"), "ok");
            // The list holds decoded values without their quotes, in file order, and leaves out
            // the undecoded lines.
            EXPECT_EQ(file.ReadSectionValues("fmSaveProject"),
                      (std::vector<std::string>{"Good=\xE6\x97\xA5\xE6\x9C\xAC", "Also=ok"}));
            // Adding a key is what causes the rewrite that the undecoded lines have to survive.
            file.WriteString("fmSaveProject", "New", "new");
        }
        const std::string written = testsupport::ReadFile(path);
        // Finds the line anywhere in the file; its position is not checked here.
        for (const std::string& line : c.kept) EXPECT_NE(written.find(line), std::string::npos) << line;
        TLcLanguageFile again(path);
        EXPECT_EQ(again.UndecodedLines(), 2);
        EXPECT_EQ(again.ReadString("fmSaveProject", "Good", "?"), "\xE6\x97\xA5\xE6\x9C\xAC");
        EXPECT_EQ(again.ReadString("fmSaveProject", "New", "?"), "new");
    }
}

// What cannot be decoded is carried over byte for byte, and nothing else
// reads differently after a rewrite: a section header of a Shift-JIS file
// cut in the middle of a double-byte character (with a bracket added, the
// lead byte would take it as its trail byte and the key below would change
// section), undecoded lines the INI text does not read (a comment, a line
// without "=", lines before the first section) and two undecoded lines of
// one key.
TEST(LanguageFiles, WhatCannotBeDecodedIsCarriedOverByteForByte) {
    // Puts the character set in front of cases whose own lines are only of interest under
    // Shift-JIS.
    const std::string sjis = "[General Settings]\r\nFontCharSet=SHIFTJIS_CHARSET\r\n";
    struct Case {
        std::string bytes;
        std::vector<std::string> kept;
    };
    // Where a kept string spans two lines, it also checks that they stay next to each other and in
    // order. In the first case that ties the key to the cut header above it. The third has a
    // second FontCharSet line before any section, which must come back although the setting that
    // counts stands under [General Settings].
    const Case cases[] = {
        {testsupport::ReadFile(TW_FIXTURES_DIR "/lang/sjis-cut-header.lng"),
         {"[\x8b\xa2\xea\r\nButton2.Caption=\"Cancel\"\r\n"}},
        {sjis + "[fmMain]\r\n;\x85\x40 note\r\nno equals \xea\r\nTitle=\"x\"\r\n", {";\x85\x40 note\r\nno equals \xea\r\n"}},
        {"\xff lead\nFontCharSet=\xea\n[General Settings]\nFontCharSet=SHIFTJIS_CHARSET\n[fmMain]\nTitle=\"x\"\n",
         {"\xff lead\nFontCharSet=\xea\n"}},
        {sjis + "[fmMain]\r\nK\x85\x40=1\r\nK\x85\x40=2\r\nTitle=\"x\"\r\n", {"K\x85\x40=1\r\nK\x85\x40=2\r\n"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Adds the file's bytes to any failure in this pass of the loop, since the checks below do
        // not say which case they belong to.
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.file("lang.lng");
        testsupport::WriteFile(path, c.bytes);
        std::vector<std::pair<std::string, std::vector<std::string>>> before;
        int undecoded = 0;
        {
            TLcLanguageFile file(path);
            undecoded = file.UndecodedLines();
            // Guards the test itself: with no undecoded line the later comparison would hold
            // without having shown anything.
            EXPECT_GT(undecoded, 0);
            for (const std::string& section : file.ReadSections())
                before.emplace_back(section, file.ReadSectionValues(section));
            file.WriteString("fmMain", "New", "new");
        }
        const std::string written = testsupport::ReadFile(path);
        for (const std::string& kept : c.kept) EXPECT_NE(written.find(kept), std::string::npos) << written;
        TLcLanguageFile again(path);
        EXPECT_EQ(again.UndecodedLines(), undecoded) << written;
        EXPECT_EQ(again.ReadString("fmMain", "New", "?"), "new");
        for (const auto& [section, values] : before) {
            std::vector<std::string> now = again.ReadSectionValues(section);
            // The key added above is the one allowed difference, so it is taken out before the
            // comparison. A file that already had fmMain must otherwise list the same values in
            // the same order.
            if (section == "fmMain") std::erase(now, "New=new");
            EXPECT_EQ(now, values) << section;
        }
    }
}

// Covers settings and lines as a person might leave them after editing by hand: names in another
// case, values without quotes, numbers out of range and lines that are no keys. None of these may
// raise an error.
TEST(LanguageFiles, SettingsNamesDamagedLinesAndEmptyValues) {
    TLanguageFixture f;
    testsupport::WriteFile(f.file,
                           "stray line before any section\n"
                           "[General Settings]\nLanguageName=Russki\nBiDiMode=7\nFontCharSet=russian_charset\n"
                           "[fmMain]\nno equals sign here\nEmpty=\"\"\nKept=\"yes\"\nkept=\"later wins\"\n"
                           "[Unknown Section]\nx=1\n");
    f.source.SetActiveLanguage(0);
    EXPECT_EQ(f.source.ActiveSettings().FontCharSet(), RUSSIAN_CHARSET);
    EXPECT_EQ(f.source.ActiveSettings().BiDiMode(), bdLeftToRight) << "7 is no reading order";
    EXPECT_EQ(f.source.ActiveSettings().LanguageName(), "Russki");
    f.source.SetSection("fmMain");
    TStringList values;
    // Put in beforehand to show that ReadSectionValues replaces what the list holds and does not
    // append to it.
    values.Add("left over");
    f.source.ReadSectionValues(values);
    // Four lines give one entry: the line without "=" is skipped, the empty value is not listed,
    // and Kept and kept are one key that keeps its first spelling and takes its last value.
    EXPECT_EQ(values.ToVector(), (std::vector<std::string>{"Kept=later wins"}));
    EXPECT_EQ(f.source.ReadString("", "default"), "default");

    // The file is replaced while its language is active. Leaving the language must not put the old
    // contents back, and activating it again must read the new ones: the character set drops from
    // RUSSIAN_CHARSET to the default because the new text has none.
    testsupport::WriteFile(f.file, "[General Settings]\nBiDiMode=abc\n");
    f.source.SetActiveLanguage(-1);
    EXPECT_EQ(f.source.ActiveSettings().LanguageName(), "Default");
    f.source.SetActiveLanguage(0);
    // A value that is not a number falls back to left to right, as the 7 did above.
    EXPECT_EQ(f.source.ActiveSettings().BiDiMode(), bdLeftToRight);
    EXPECT_EQ(f.source.ActiveSettings().FontCharSet(), DEFAULT_CHARSET);
}

// Follows one source through its indexes, where -1 stands for no language, and through both
// notifications, then checks that the base class refuses to write.
TEST(LanguageSource, IndexesNotificationsAndReadOnlyStores) {
    TLanguageFixture f;
    EXPECT_EQ(f.source.LanguageEntryValue(-1), "");
    EXPECT_EQ(f.source.LanguageEntryValue(0), f.file);
    // The list has one entry, so 1 is the first index past its end and -2 the first below the
    // permitted -1.
    for (int bad : {1, -2}) {
        try {
            f.source.SetActiveLanguage(bad);
            ADD_FAILURE() << bad;
        } catch (const ELcLocalError& e) {
            EXPECT_EQ(e.Message(), "Index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    f.source.SetActiveLanguage(-1);  // no change
    EXPECT_EQ(f.source.ActiveLanguage(), -1);
    EXPECT_EQ(f.source.LanguageFile(), nullptr) << "nothing opened";

    std::vector<int> changing;
    int changed = 0;
    bool allow = true;
    // The handler answers through its reference parameter: what it leaves in a decides whether the
    // change goes ahead. It is given the new index, not the one being left.
    f.source.OnLanguageChanging = [&](TLcCustomLanguageSource&, int index, bool& a) {
        changing.push_back(index);
        a = allow;
    };
    f.source.OnLanguageChanged = [&](TLcCustomLanguageSource&) { ++changed; };
    f.source.Languages().Add("Other=" + f.dir.file("other.lng"));
    // The first change after creation only localizes.
    f.source.SetActiveLanguage(0);
    EXPECT_TRUE(changing.empty());
    EXPECT_EQ(changed, 0);
    // The second activation is the first to notify. It asks with index 1 and then reports the
    // change once.
    f.source.SetActiveLanguage(1);
    EXPECT_EQ(changing, std::vector<int>{1});
    EXPECT_EQ(changed, 1);
    allow = false;
    f.source.SetActiveLanguage(0);
    EXPECT_EQ(f.source.ActiveLanguage(), 1) << "a refused change keeps the language";
    // A refusal comes after the old file was closed: the index still says 1, but no file is open.
    EXPECT_EQ(f.source.LanguageFile(), nullptr) << "its file closed";

    // The base class has no file to write to, so the four writing calls below must end in the same
    // error and not pass silently.
    TLcCustomLanguageSource readOnly;
    for (auto write : std::vector<std::function<void()>>{[&] { readOnly.WriteString("a", "b"); },
                                                        [&] { readOnly.EraseSection(); }, [&] { readOnly.Clear(); },
                                                        [&] { readOnly.WriteSectionValues(TStringList()); }}) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const ELcLocalError& e) {
            EXPECT_EQ(e.Message(), "Cannot write to source file (ReadOnly = True)!");
        }
    }
    EXPECT_THROW(TLcLanguageSettings(nullptr), ELcLocalError);
    // The program's source never opens a language.
    EXPECT_EQ(AppLanguageSource().ActiveLanguage(), -1);
    EXPECT_EQ(AppLanguageSource().Languages().Count(), 1);
}

// A small form: two named buttons with hints, one without a name, a label
// whose hint follows its caption, a frame with a button of its own, a group
// box and a combo box.
struct TTestForm {
    TTestForm() {
        form.setObjectName("fmTest");
        form.setWindowTitle("Test Form");
        // The object name matters most here, as it becomes the first part of the component's key,
        // for example Button1.Hint.
        auto add = [this](QWidget* parent, const char* name, const char* text, const char* hint) {
            auto* b = new QPushButton(text, parent);
            b->setObjectName(name);
            b->setToolTip(hint);
            return b;
        };
        button1 = add(&form, "Button1", "OK", "Press to accept");
        // Hint and caption are equal on purpose, so the saving test can show that a hint which
        // follows its caption is not stored a second time.
        button2 = add(&form, "Button2", "Cancel", "Cancel");
        unnamed = add(&form, "", "Nameless", "No name");
        group = new QGroupBox("Group", &form);
        group->setObjectName("GroupBox1");
        frame = new TBaseFrame(group);
        frame->setObjectName("FrameA");
        // Shares its name with the button on the form. The frame's name keeps the two apart in the
        // file, as Button1.Caption and FrameA.Button1.Caption; the group box around the frame does
        // not appear in the key.
        frameButton = add(frame, "Button1", "Frame button", "");
        combo = new QComboBox(&form);
        combo->setObjectName("ComboBox1");
        combo->addItems({"one", "two"});
        empty = new QLabel(&form);
        empty->setObjectName("EmptyLabel");
        localizer = new TLcFormLocalizer(&form);
        // Save is expected to store the text of the frame's button too, which this option asks
        // for.
        localizer->SaveOptions = soIncludeFrames;
    }
    // Returns the texts in a fixed order that the translation test repeats in its expected list,
    // so a change here has to be made there as well. The combo box is not included.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (QString s : {form.windowTitle(), button1->text(), button1->toolTip(), button2->text(),
                          button2->toolTip(), unnamed->text(), group->title(), frameButton->text(), empty->text()})
            t.push_back(s.toStdString());
        return t;
    }
    // Owns the widgets below through Qt's parent links, so the plain pointers are not deleted here
    // and are valid only as long as the form.
    QWidget form;
    QPushButton *button1, *button2, *unnamed, *frameButton;
    QGroupBox* group;
    TBaseFrame* frame;
    QComboBox* combo;
    QLabel* empty;
    TLcFormLocalizer* localizer;
};

TEST(FormLocalizer, TranslatesNamedComponentsKeepsMissingKeysAndRestoresTheOriginals) {
    TLanguageFixture f;
    // The last keys name a missing component, a missing property and no component at all. They
    // must be passed over without an error. EmptyLabel has a key too, but its built-in text is
    // empty.
    testsupport::WriteFile(f.file, "[General Settings]\nBiDiMode=1\n"
                                   "[fmTest]\nCaption=\"Testformular\"\nButton1.Caption=\"Annehmen\"\n"
                                   "GroupBox1.Caption=\"Gruppe\"\nFrameA.Button1.Caption=\"Rahmenknopf\"\n"
                                   "EmptyLabel.Caption=\"nicht leer\"\nNoSuchButton.Caption=\"x\"\n"
                                   "Button2.NoSuchProperty=\"x\"\n.Caption=\"x\"\n");
    TTestForm t;
    const std::vector<std::string> builtIn = t.Texts();
    t.localizer->SetSource(&f.source);
    EXPECT_EQ(t.Texts(), builtIn) << "no language yet";
    // The first activation of a source tells no one; the built-in texts are
    // kept all the same, so they come back below.
    f.source.SetActiveLanguage(0);
    // Texts without a key keep the built-in wording, as the hint of Button1 does. The button
    // without a name cannot be addressed, and the empty label stays empty despite its key.
    EXPECT_EQ(t.Texts(), (std::vector<std::string>{"Testformular", "Annehmen", "Press to accept", "Cancel", "Cancel",
                                                   "Nameless", "Gruppe", "Rahmenknopf", ""}));
    EXPECT_EQ(t.form.layoutDirection(), Qt::RightToLeft);
    f.source.SetActiveLanguage(-1);
    EXPECT_EQ(t.Texts(), builtIn);
    EXPECT_EQ(t.form.layoutDirection(), Qt::LeftToRight);
    // Once the built-in texts are back, nothing is held over that could later overwrite a text the
    // program has changed itself.
    EXPECT_TRUE(t.localizer->Originals().IsEmpty());

    // Attached while a language is active: the originals are kept through
    // the notifications, and a second language that lacks a key shows the
    // built-in text there.
    f.source.SetActiveLanguage(0);
    const std::string second = f.dir.file("second.lng");
    testsupport::WriteFile(second, "[fmTest]\nButton1.Hint=\"Nur der Hinweis\"\n");
    f.source.Languages().Add("Second=" + second);
    f.source.SetActiveLanguage(1);
    // The second file has no caption for this button. The built-in text must show, not "Annehmen"
    // left from the first language.
    EXPECT_EQ(t.button1->text(), "OK");
    EXPECT_EQ(t.button1->toolTip(), "Nur der Hinweis");
    f.source.SetActiveLanguage(-1);
    EXPECT_EQ(t.Texts(), builtIn);
}

TEST(FormLocalizer, SavesNamedTextsOnceThroughDependenciesAndNotEmptyOnes) {
    TLanguageFixture f;
    TTestForm t;
    // Read as property=property it follows: a hint equal to the caption of the same component is
    // not saved. Button2 therefore gets one key, while Button1, whose hint differs, gets two.
    t.localizer->Dependencies().Add("Hint=Caption");
    t.localizer->SetSource(&f.source);
    f.source.SetActiveLanguage(0);
    t.localizer->Save();
    // Compares the whole section, so keys for the empty label, the unnamed button or the combo box
    // would make it fail.
    testsupport::CommandResult r = testsupport::RunPython(std::string(kPythonDecode) + R"PY(
import configparser, sys
p = configparser.RawConfigParser(strict=True); p.optionxform = str
p.read(sys.argv[1], encoding='utf-8')
got = {k: decode(v) for k, v in p['fmTest'].items()}
want = {'Caption': 'Test Form', 'Button1.Caption': 'OK', 'Button1.Hint': 'Press to accept',
        'Button2.Caption': 'Cancel', 'GroupBox1.Caption': 'Group', 'FrameA.Button1.Caption': 'Frame button'}
if got != want: print(got); sys.exit(1)
)PY",
                                                          {f.file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // A translation never fills a property that is empty.
    testsupport::WriteFile(f.file, "[fmTest]\nEmptyLabel.Caption=\"filled\"\n");
    // Leaves the language and returns to it, so that the file written just above is read.
    f.source.SetActiveLanguage(-1);
    f.source.SetActiveLanguage(0);
    EXPECT_EQ(t.empty->text(), "");
}

TEST(FormLocalizer, OwnerRulesAndErrorsWhileApplyingNameTheKey) {
    TTestForm t;
    try {
        TLcFormLocalizer second(&t.form);
        ADD_FAILURE() << "a second localizer";
    } catch (const ELcLocalError& e) {
        // The message names the owner by its object name, which is why the form has to be named
        // before a localizer is refused.
        EXPECT_EQ(e.Message(), "'fmTest' already contains instance of TLcFormLocalizer class!");
    }
    try {
        TLcFormLocalizer none(nullptr);
        ADD_FAILURE() << "no owner";
    } catch (const ELcLocalError& e) {
        EXPECT_EQ(e.Message(), "Owner is not specified!");
    }
    TLanguageFixture f;
    testsupport::WriteFile(f.file, "[fmTest]\nButton1.Caption=\"Annehmen\"\n");
    // The handler sees the decoded text, without quotes, before it reaches the widget. Throwing
    // for just this value makes the error belong to a known key.
    t.localizer->OnPropertyLocalizing = [](TLcFormLocalizer&, QObject*, const std::string&, std::string& value,
                                           bool&) {
        if (value == "Annehmen")
            throw ELcLocalError("refused");
    };
    f.source.SetActiveLanguage(0);
    try {
        // A language is already active, so attaching the source localizes the form at once and the
        // handler's error comes out of SetSource.
        t.localizer->SetSource(&f.source);
        ADD_FAILURE() << "no error";
    } catch (const ELcLocalError& e) {
        // The key is put in front of the handler's own message, so a translator can find the line
        // concerned.
        EXPECT_EQ(e.Message(), "Button1.Caption:\r\nrefused");
    }
    // The fixture is declared after the form and is destroyed first. Without the handler, nothing
    // it would refuse can throw during that.
    t.localizer->OnPropertyLocalizing = nullptr;
}

TEST(FormLocalizer, ListsTreesAndTheProgramsForms) {
    TTestForm t;
    auto* tree = new QTreeWidget(&t.form);
    tree->setObjectName("Tree1");
    tree->setHeaderLabels({"Name", "Size"});
    auto* top = new QTreeWidgetItem(tree, {"root"});
    new QTreeWidgetItem(top, {"child"});
    TStringList props;
    for (const char* p : {"Caption", "Hint", "Items", "Columns.Caption"})
        props.Add(p);
    // Replaces the list of localized properties. Items and Columns.Caption are not in the default
    // list checked at the end of this test.
    t.localizer->SetPropNames(props);
    TLanguageFixture f;
    // A list is stored as one comma-separated value. The first line decodes in two steps: the
    // doubled quotes give eins,"zwei drei", and the remaining quotes then hold the two words
    // together as one item. The tree takes its texts with a parent before its child, so Wurzel
    // goes to the root and Kind below it.
    testsupport::WriteFile(f.file, "[fmTest]\nComboBox1.Items=\"eins,\"\"zwei drei\"\"\"\n"
                                   "Tree1.Items=Wurzel,Kind\nTree1.Columns.Caption=Name,Groesse\n");
    t.localizer->SetSource(&f.source);
    f.source.SetActiveLanguage(0);
    EXPECT_EQ(t.combo->itemText(0), "eins");
    EXPECT_EQ(t.combo->itemText(1), "zwei drei");
    EXPECT_EQ(top->text(0), "Wurzel");
    EXPECT_EQ(top->child(0)->text(0), "Kind");
    EXPECT_EQ(tree->headerItem()->text(1), "Groesse");
    f.source.SetActiveLanguage(-1);
    EXPECT_EQ(t.combo->itemText(1), "two");
    EXPECT_EQ(top->child(0)->text(0), "child");

    // Every form of the program carries an idle localizer.
    TfmBase form;
    // Stops the test here if there is no localizer, as the next lines use the pointer.
    ASSERT_NE(form.FormLocalizer(), nullptr);
    EXPECT_EQ(form.FormLocalizer()->Source(), nullptr);
    EXPECT_EQ(form.FormLocalizer()->PropNames().ToVector(), (std::vector<std::string>{"Caption", "Hint"}));
}

}  // namespace
