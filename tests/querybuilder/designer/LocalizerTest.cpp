// The reading rules of a language source, the localizers and their
// language-change subscriptions, over small INI texts.

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBLocalizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a language source straight from INI text, so a test needs no file on disk. It is returned
// by value, and each test that calls it works on a source of its own.
TvtQBLanguageSourceIniFile Source(const std::string& text)
{
    TvtQBLanguageSourceIniFile source;
    source.LoadFromText(text);
    return source;
}

// Both.0 has to stay above the plain Both line: the two share part number 0 and the first one
// wins. The Vantrel section is opened twice, in different case and with another section between,
// so a lookup has to gather keys from both stretches. 2147483647 is the largest 32-bit signed
// integer, so a reader that adds one to it or sizes a list by it would fail here.
const char* const kFixture =
    "; leading comment\r\n"
    "Orphan=before any section\r\n"
    "[General Settings]\r\n"
    "CharSet=ANSI_CHARSET\r\n"
    "[  Vantrel  ]\r\n"
    "vtQBErrorExecQuery.0=Error executing query:\r\n"
    "vtQBErrorExecQuery.1=%s\r\n"
    "vtQBErrorExecQuery.2=Message:\r\n"
    "vtQBErrorExecQuery.3=%s\r\n"
    "Gap.0=first\r\n"
    "Gap.2=third\r\n"
    "Both.0=numbered\r\n"
    "Both=plain\r\n"
    "vtQBEditor=Editor\r\n"
    "  Spaced   =   value with blanks   \r\n"
    "NoEquals line\r\n"
    "Neg.-1=minus one\r\n"
    "Huge.0=small\r\n"
    "Huge.2147483647=huge\r\n"
    "Bad.x=not a part\r\n"
    "Case=lower key\r\n"
    "\r\n"
    "[Form]\r\n"
    "cbList.Items.Item0=zero\r\n"
    "cbList.Items.Item5=five\r\n"
    "cbList.Items.ItemX=not a number\r\n"
    "[vantrel]\r\n"
    "Later=same section, other case\r\n";

TEST(LanguageSource, ReadStringJoinsPartsAndAppliesTheKeyRules)
{
    const TvtQBLanguageSourceIniFile source = Source(kFixture);
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // A missing part still takes up its line. Gap has parts 0 and 2, so the result is "first", an
    // empty line for part 1, then "third".
    const Case cases[] = {
        {"Vantrel", "vtQBErrorExecQuery", "Error executing query:\r\n%s\r\nMessage:\r\n%s"},
        {"Vantrel", "Gap", "first\r\n\r\nthird"},
        // The plain line counts as part 0; equal numbers keep file order.
        {"Vantrel", "Both", "numbered"},
        // vtQBEditor's remainder "itor" is no part number.
        {"Vantrel", "vtQBEdit", "DEFAULT"},
        {"Vantrel", "Spaced", "value with blanks"},
        {"Vantrel", "Neg", ""},  // only part -1: the text is empty
        // A part number far out is ignored: no text of gigabytes.
        {"Vantrel", "Huge", "small"},
        {"Vantrel", "Bad", "DEFAULT"},
        {"Vantrel", "Missing", "DEFAULT"},
        {"Vantrel", "case", "DEFAULT"},  // keys match with regard to case
        {"VANTREL", "Case", "lower key"},  // sections without
        {"Vantrel", "Later", "same section, other case"},
        {"Nowhere", "Case", "DEFAULT"},
        {"Vantrel", "Orphan", "DEFAULT"},  // lines before the first section
        {"Vantrel", "NoEquals line", "DEFAULT"},
    };
    // No fixture value reads DEFAULT, so that answer means the key counted as absent. This tells
    // Bad, which has no usable part, from Neg, which is present but empty.
    for (const Case& c : cases)
        EXPECT_EQ(source.ReadString(c.section, c.key, "DEFAULT"), c.expected) << c.section << " / " << c.key;
}

TEST(LanguageSource, ReadStringsKeepsTheCountOfTheDefaults)
{
    const TvtQBLanguageSourceIniFile source = Source(kFixture);
    // The old entry shows that ReadStrings replaces what the target held instead of appending to
    // it.
    std::vector<std::string> target = {"old"};
    // The number in a key is not an index: Item5 fills the second place, right behind Item0. ItemX
    // is skipped, so the third place keeps its default "c".
    source.ReadStrings("Form", "cbList.Items", {"a", "b", "c"}, target);
    EXPECT_EQ(target, (std::vector<std::string>{"zero", "five", "c"}));
    // With one default there is one place, so "five" is dropped.
    source.ReadStrings("Form", "cbList.Items", {"a"}, target);
    EXPECT_EQ(target, (std::vector<std::string>{"zero"}));
    // No key matches here, and the defaults come through whole.
    source.ReadStrings("Form", "other", {"a", "b"}, target);
    EXPECT_EQ(target, (std::vector<std::string>{"a", "b"}));
}

TEST(LanguageSource, GeneralSettingsGiveCharSetAndReadingOrder)
{
    struct Case {
        std::string settings;
        int charSet;
        bool rightToLeft;
    };
    // A missing or unknown character set gives 1. Hebrew reads right to left without any BiDiMode,
    // while an explicit BiDiMode overrules the character set, as in the Arabic row. The last row
    // is not ignored for its wrong case: the value is present but differs from BiDiLeftToRight, so
    // the answer is true.
    const Case cases[] = {
        {"", 1, false},
        {"CharSet=ansi_charset", 0, false},
        {"CharSet=SHIFTJIS_CHARSET", 128, false},
        {"CharSet=RUSSIAN_CHARSET", 204, false},
        {"CharSet=KLINGON_CHARSET", 1, false},
        {"CharSet=HEBREW_CHARSET", 177, true},
        {"CharSet=ARABIC_CHARSET\r\nBiDiMode=BiDiLeftToRight", 178, false},
        {"CharSet=ANSI_CHARSET\r\nBiDiMode=BiDiRightToLeft", 0, true},
        {"BiDiMode=bidilefttoright", 1, true},  // compared with regard to case
    };
    for (const Case& c : cases) {
        const TvtQBLanguageSourceIniFile source = Source("[General Settings]\r\n" + c.settings + "\r\n");
        EXPECT_EQ(source.GetCharSet(), c.charSet) << c.settings;
        EXPECT_EQ(source.GetRightToLeft(), c.rightToLeft) << c.settings;
    }
    // Character set names are matched without regard to case here too, and the code page is
    // derived from the resulting number in a second step.
    EXPECT_EQ(vtQBCodePageOfCharSet(vtQBCharSetFromName("EastEurope_Charset")), 1250);
    EXPECT_EQ(vtQBCodePageOfCharSet(vtQBCharSetFromName("GB2312_CHARSET")), 936);
    EXPECT_EQ(vtQBCodePageOfCharSet(vtQBCharSetFromName("THAI_CHARSET")), 874);
}

TEST(LanguageSource, ReadWideStringDecodesByteOrderMarkValuesAsUtf8AndOthersByCodePage)
{
    // A UTF-8 text of 400 bytes: the whole value is decoded, not cut at 255
    // bytes inside a character.
    std::string longText;
    while (longText.size() < 400) longText += "Приве́т ";
    // The literal is split after the byte order mark in Cut because "ab" would otherwise be read
    // as more digits of the hex escape. The "x" after the long text guards its final blank, which
    // reading would trim. In Marker the first "=" ends the key, leaving "=\?" as the value.
    const TvtQBLanguageSourceIniFile source = Source(
        "[General Settings]\r\nCharSet=RUSSIAN_CHARSET\r\n[Vantrel]\r\n"
        "Bom=\xEF\xBB\xBF" "Grüße, 日本\r\n"
        "Long=\xEF\xBB\xBF" + longText + "x\r\n"
        "Cyr=\xCF\xF0\xE8\xE2\xE5\xF2\r\n"
        "Cut=\xEF\xBB\xBF" "ab\xE6\x97\r\n"
        "Empty=\r\n"
        "Marker==\\?\r\n");
    EXPECT_EQ(source.ReadWideString("Vantrel", "Bom", "d"), "Grüße, 日本");
    EXPECT_EQ(source.ReadWideString("Vantrel", "Long", "d"), longText + "x");
    // Without the mark, the six bytes of Cyr are decoded by the Russian code page, one letter
    // each.
    EXPECT_EQ(source.ReadWideString("Vantrel", "Cyr", "d"), "Привет");
    // Cut ends after two bytes of a three-byte character. The result must still be valid UTF-8,
    // with a replacement character after "ab"; whether more follow is left open.
    const std::string cut = source.ReadWideString("Vantrel", "Cut", "d");
    EXPECT_TRUE(IsValidUtf8(cut));
    EXPECT_TRUE(cut.starts_with("ab\xEF\xBF\xBD")) << cut;
    EXPECT_EQ(source.ReadWideString("Vantrel", "Empty", "d"), "");
    // A value that happens to be "=\?" is a value, not "key absent".
    EXPECT_EQ(source.ReadWideString("Vantrel", "Marker", "d"), "=\\?");
    // The default is returned as given and does not go through the Russian code page.
    EXPECT_EQ(source.ReadWideString("Vantrel", "Missing", "Grüße"), "Grüße");
}

TEST(LanguageSource, WrittenTextsReadBack)
{
    // The stale lines belong to Key in its numbered forms. Keyword merely starts with the same
    // letters, and must survive both the write and the erase.
    TvtQBLanguageSourceIniFile source = Source("[Vantrel]\r\nKey.7=stale\r\nKey.Item3=stale\r\nKeyword=kept\r\n");
    source.WriteString("Vantrel", "Key", "one\r\ntwo");
    // A leftover Key.7 would show here as blank lines and "stale" after "two".
    EXPECT_EQ(source.ReadString("Vantrel", "Key", "d"), "one\r\ntwo");
    source.WriteWideString("Vantrel", "Wide", "Žluťoučký");
    EXPECT_EQ(source.ReadWideString("Vantrel", "Wide", "d"), "Žluťoučký");
    source.WriteStrings("Vantrel", "List", {"x", "y"});
    std::vector<std::string> lines;
    // Two lines were written but three defaults are given, so the last place falls back to "3".
    source.ReadStrings("Vantrel", "List", {"1", "2", "3"}, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y", "3"}));
    source.EraseString("Vantrel", "Key");
    source.EraseStrings("Vantrel", "List");
    EXPECT_EQ(source.ReadString("Vantrel", "Key", "gone"), "gone");
    source.ReadStrings("Vantrel", "List", {"1"}, lines);
    EXPECT_EQ(lines, std::vector<std::string>{"1"});
    EXPECT_EQ(source.ReadString("Vantrel", "Keyword", "d"), "kept");
}

// A manager with one Czech language; no language is current until a test picks it.
struct LocalizerFixture : ::testing::Test {
    LocalizerFixture()
    {
        auto czech = std::make_unique<TvtQBLanguageSourceIniFile>();
        czech->LoadFromText("[General Settings]\r\nCharSet=EASTEUROPE_CHARSET\r\n[Vantrel]\r\nvtQBRemove=Odebrat\r\n"
                            "vtQBCut=Vyjmout\r\n[Other]\r\nvtQBRemove=elsewhere\r\n");
        czech->SetName("Czech");
        // The manager takes over the source, so the name is set before the move. The language
        // pointer does not own anything and is valid only while the manager lives.
        language = &manager.AddLanguage(std::move(czech), false);
    }
    TvtQBLanguageManager manager;
    TvtQBLanguageSourceBase* language = nullptr;
};

TEST_F(LocalizerFixture, WithoutCurrentLanguageEveryLookupAnswersItsDefault)
{
    TvtQBLocalizerStandalone localizer(&manager, "Vantrel");
    EXPECT_EQ(manager.GetCurrentLanguage(), nullptr);
    EXPECT_EQ(manager.GetDefaultLanguage(), nullptr);
    EXPECT_EQ(localizer.GetLocalizedString("vtQBRemove", "Remove"), "Remove");
    EXPECT_EQ(localizer.GetLocalizedString("vtQBGCAlias", "Alias"), "Alias");
    // An empty default is a proper answer and comes back empty, not replaced by the key.
    EXPECT_EQ(localizer.GetLocalizedString("vtQBGCAlias", ""), "");
    EXPECT_EQ(localizer.GetString("vtQBRemove", "Remove"), "Remove");
}

TEST_F(LocalizerFixture, SelectedLanguageAnswersFromTheLocalizersSection)
{
    TvtQBLocalizerStandalone localizer(&manager, "Vantrel");
    // The section is written [Other] in the text, so this localizer also relies on section names
    // matching without regard to case.
    TvtQBLocalizerStandalone other(&manager, "other");
    // Both localizers exist before the language is picked, so they have to look it up at each call
    // and not keep what was current when they were made.
    manager.SelectLanguageForTesting(language);
    EXPECT_EQ(localizer.GetLocalizedString("vtQBRemove", "Remove"), "Odebrat");
    EXPECT_EQ(localizer.GetLocalizedString("vtQBPaste", "Paste"), "Paste");
    EXPECT_EQ(other.GetLocalizedString("vtQBRemove", "Remove"), "elsewhere");
    manager.SelectLanguageForTesting(nullptr);
    EXPECT_EQ(localizer.GetLocalizedString("vtQBRemove", "Remove"), "Remove");
}

TEST_F(LocalizerFixture, LocalizersRegisterAndSubscribersUnsubscribeWhenTheyGo)
{
    // Declared before the localizer because the handlers write to it by reference and must not
    // outlive it.
    std::vector<std::string> calls;
    auto localizer = std::make_unique<TvtQBLocalizerStandalone>(&manager, "Vantrel");
    ASSERT_EQ(manager.GetLocalizers().size(), 1u);
    localizer->OnLocalize = [&](TvtQBLocalizerBase&) { calls.push_back("OnLocalize"); };
    TvtQBLocalizeSubscription first = localizer->AddLocalizeHandler([&](TvtQBLocalizerBase& sender) {
        calls.push_back("first:" + sender.GetLocalizedString("vtQBCut", "Cut"));
    });
    // Declared apart from its assignment because the handler refers to the variable in order to
    // reset it.
    TvtQBLocalizeSubscription selfRemoving;
    selfRemoving = localizer->AddLocalizeHandler([&](TvtQBLocalizerBase&) {
        calls.push_back("once");
        // The handler removes itself while the localizer is still calling handlers, so that loop
        // has to bear a list that shrinks under it.
        selfRemoving.Reset();
    });
    {
        // A component that goes takes its handler with it.
        TvtQBLocalizeSubscription gone = localizer->AddLocalizeHandler([&](TvtQBLocalizerBase&) { calls.push_back("gone"); });
        // The three are first, selfRemoving and gone; the OnLocalize callback is not counted.
        EXPECT_EQ(localizer->GetLocalizeHandlerCount(), 3);
    }
    manager.SelectLanguageForTesting(language);
    manager.SelectLanguageForTesting(nullptr);
    // Handlers run in the order they were added, and OnLocalize comes last. The first change gives
    // three calls; the second gives two, since "once" has removed itself. "Vyjmout" shows that the
    // new language is already current when handlers run.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:Vyjmout", "once", "OnLocalize", "first:Cut", "OnLocalize"}));
    EXPECT_EQ(localizer->GetLocalizeHandlerCount(), 1);

    // The localizer may go first: the subscription then ends quietly.
    localizer.reset();
    EXPECT_TRUE(manager.GetLocalizers().empty());
    EXPECT_FALSE(first.IsActive());
    // Resetting a subscription whose localizer is gone must do nothing, since an owner may still
    // do so later.
    first.Reset();
}

TEST(Localizer, ManagerGoingFirstLeavesTheLocalizerAnsweringDefaults)
{
    auto manager = std::make_unique<TvtQBLanguageManager>();
    TvtQBLocalizerStandalone localizer(manager.get(), "Vantrel");
    // The reverse of the usual order, in which localizers go before their manager. The localizer
    // has to be told, or its pointer would dangle at the next lookup.
    manager.reset();
    EXPECT_EQ(localizer.GetManager(), nullptr);
    EXPECT_EQ(localizer.GetLocalizedString("vtQBCut", "Cut"), "Cut");
}

}  // namespace
