/*
 * Reads and writes message texts kept as lines of INI sections, and hands them out by key through
 * localizers. A lookup goes from a localizer to its manager's current language, whose source
 * gathers the numbered parts of the key, joins their raw bytes and decodes the result to UTF-8; a
 * missing link on that path gives the default text. The manager owns the language sources but only
 * points to its localizers, so whichever goes first must detach from the other. Handlers sit in a
 * list that the localizer shares with its subscriptions, which hold it weakly. At start-up the
 * global manager has to be created before the global localizer, which takes its manager only at
 * construction.
 */
#include "querybuilder/core/vtQBLocalizer.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Resources.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <climits>

namespace {

struct TCharSet {
    const char* Name;
    uint8_t Value;
    int CodePage;
};

// Both lookups scan this table. Names must be in capitals, because the asked name is upper-cased
// before comparing, and values must stay unique, because the code page is taken from the first
// match.
constexpr TCharSet kCharSets[] = {
    {"ANSI_CHARSET", 0, 1252},        {"DEFAULT_CHARSET", 1, 1250},     {"SYMBOL_CHARSET", 2, 1250},
    {"MAC_CHARSET", 77, 1250},        {"SHIFTJIS_CHARSET", 128, 932},   {"HANGEUL_CHARSET", 129, 949},
    {"JOHAB_CHARSET", 130, 1361},     {"GB2312_CHARSET", 134, 936},     {"CHINESEBIG5_CHARSET", 136, 950},
    {"GREEK_CHARSET", 161, 1253},     {"TURKISH_CHARSET", 162, 1254},   {"VIETNAMESE_CHARSET", 163, 1258},
    {"HEBREW_CHARSET", 177, 1255},    {"ARABIC_CHARSET", 178, 1256},    {"BALTIC_CHARSET", 186, 1257},
    {"RUSSIAN_CHARSET", 204, 1251},   {"THAI_CHARSET", 222, 874},       {"EASTEUROPE_CHARSET", 238, 1250},
    {"OEM_CHARSET", 255, 1250},
};

// Stands once at the front of a text written by WriteWideString; DecodeValue takes it off again
// and then ignores the source's character set.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

// A decimal integer with an optional sign, as a part or item number.
bool ParseNumber(std::string_view s, int& value)
{
    // Skips the sign, so "-" or "+" alone ends at the size check below, as an empty string does.
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    // Digits are checked here so that blanks or prefixed forms are refused whatever the conversion
    // accepts; only the range of the number is left to TryStrToInt.
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    return TryStrToInt(s, value);
}

// Valid UTF-8 stays as it is; each invalid or cut sequence becomes U+FFFD.
std::string CleanUtf8(std::string_view s)
{
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    // A replacement character takes three bytes, so a lone bad byte grows the text by two; the
    // spare 8 bytes cover four of them before the string must grow again.
    out.reserve(s.size() + 8);
    for (size_t pos = 0; pos < s.size();) Utf8Append(out, Utf8Next(s, pos));
    return out;
}

// Shift-JIS as Windows reads it: the single bytes 80, A0 and FD to FF, which
// iconv's table leaves out, are U+0080 and U+F8F0 to U+F8F3.
std::string Cp932ToUtf8(std::string_view bytes)
{
    // Ordinary bytes are gathered in a run from runStart and converted together; a special byte
    // ends the run. For 41 A0 42, flush(1) converts "A", U+F8F0 is appended, runStart becomes 2,
    // and the last flush converts "B".
    std::string out;
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) out += CodePageToUtf8(bytes.substr(runStart, end - runStart), "CP932");
    };
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Lead bytes are tested first so that a trail byte of 80 or A0 is not taken for one of the
        // special single bytes. A lead byte at the very end moves i past the size, which is why
        // the last flush uses bytes.size() and not i.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            i += 2;  // a lead byte and its trail byte
            continue;
        }
        char32_t special = 0;
        if (c == 0x80) special = 0x80;
        else if (c == 0xA0) special = 0xF8F0;
        else if (c >= 0xFD) special = 0xF8F1 + (c - 0xFD);
        if (special) {
            flush(i);
            Utf8Append(out, special);
            runStart = i + 1;
        }
        ++i;
    }
    flush(bytes.size());
    return out;
}

}  // namespace

uint8_t vtQBCharSetFromName(std::string_view name)
{
    const std::string upper = Utf8UpperCase(name);
    for (const TCharSet& c : kCharSets)
        if (upper == c.Name) return c.Value;
    return 1;
}

// For example 204 gives 1251. A value outside the table gives 1250, the same as DEFAULT_CHARSET.
int vtQBCodePageOfCharSet(uint8_t charSet)
{
    for (const TCharSet& c : kCharSets)
        if (c.Value == charSet) return c.CodePage;
    return 1250;
}

// ---------------------------------------------------------------------------
// Language sources

void TvtQBLanguageSourceIniFile::LoadFromText(std::string_view text)
{
    ini_.LoadFromText(text);
    // Has to follow the load, since it reads from the new text; settings the new text lacks go
    // back to their defaults.
    ReadGeneralSettings();
}

void TvtQBLanguageSourceIniFile::ReadGeneralSettings()
{
    // Read with ReadString, not ReadWideString: decoding depends on the character set that is only
    // being found here. It is set before the next line, which picks the direction default from it.
    SetCharSet(vtQBCharSetFromName(ReadString("General Settings", "CharSet", "DEFAULT_CHARSET")));
    // 177 and 178 are the Hebrew and Arabic sets of the table. A file's own BiDiMode overrides
    // this, and any value other than exactly "BiDiLeftToRight" counts as right to left.
    const char* bidiDefault = GetCharSet() == 177 || GetCharSet() == 178 ? "BiDiRightToLeft" : "BiDiLeftToRight";
    SetRightToLeft(ReadString("General Settings", "BiDiMode", bidiDefault) != "BiDiLeftToRight");
}

// Collects the lines of the key in one pass, sorts them by part number and joins them with CR LF.
// The bare key counts as part 0, so "Msg=a" and "Msg.1=b" together give two lines. The bytes are
// not decoded here.
bool TvtQBLanguageSourceIniFile::ReadParts(std::string_view section, std::string_view key, std::string& text) const
{
    // Value is a view, so the section's lines must not change until the parts have been appended
    // to the text.
    struct TPart {
        int Number;
        std::string_view Value;
    };
    const std::vector<std::string>* lines = ini_.FindSectionLines(section);
    if (!lines) return false;
    std::vector<TPart> parts;
    for (const std::string& line : *lines) {
        const std::string_view name = TMemIniFile::LineName(line);
        if (!name.starts_with(key)) continue;
        if (name.size() == key.size()) {
            parts.push_back({0, TMemIniFile::LineValue(line)});
            continue;
        }
        // The key and one separator character (normally ".") go; the rest
        // must name a part number.
        const std::string_view rest = std::string_view(line).substr(key.size() + 1);
        int number = 0;
        if (!ParseNumber(TMemIniFile::LineName(rest), number) || number >= kMaxParts) continue;
        parts.push_back({number, TMemIniFile::LineValue(rest)});
    }
    // False means the key is absent; a key present with an empty value gives true, so the empty
    // text wins over the caller's default.
    if (parts.empty()) return false;
    // The sort is stable so that, of two lines with the same number, the first in the file is
    // used; the loop below steps over the others.
    std::stable_sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.Number < b.Number; });
    const int last = parts.back().Number;
    text.clear();
    size_t at = 0;
    // Counts numbers, not entries, so a gap keeps its place as an empty line: parts 0 "a" and 2
    // "c" give "a", an empty line, "c". Negative numbers sort first and are stepped over.
    for (int n = 0; n <= last; ++n) {
        while (at < parts.size() && parts[at].Number < n) ++at;
        if (n > 0) text += kCrLf;
        if (at < parts.size() && parts[at].Number == n) text += parts[at].Value;
    }
    return true;
}

std::string TvtQBLanguageSourceIniFile::ReadString(std::string_view section, std::string_view key,
                                                   std::string_view defaultText) const
{
    std::string text;
    return ReadParts(section, key, text) ? text : std::string(defaultText);
}

std::string TvtQBLanguageSourceIniFile::DecodeValue(std::string_view bytes) const
{
    // The whole value is decoded: no cut inside a character.
    if (bytes.starts_with(kBom)) return CleanUtf8(bytes.substr(kBom.size()));
    // The number becomes the converter's name, as 1251 becomes "CP1251"; 932 goes its own way
    // because of the single bytes Cp932ToUtf8 handles itself.
    const int codePage = vtQBCodePageOfCharSet(GetCharSet());
    try {
        if (codePage == 932) return Cp932ToUtf8(bytes);
        return CodePageToUtf8(bytes, ("CP" + std::to_string(codePage)).c_str());
    } catch (const EConvertError&) {
        return {};  // a code page the system cannot convert
    }
}

// The parts are joined before decoding because the byte order mark stands only in the first one:
// decoded singly, a later part would be read in the code page. The default is returned as given.
std::string TvtQBLanguageSourceIniFile::ReadWideString(std::string_view section, std::string_view key,
                                                       std::string_view defaultText) const
{
    std::string text;
    if (!ReadParts(section, key, text)) return std::string(defaultText);
    return DecodeValue(text);
}

// Items are matched to defaults by rank, not by number: items 1 and 3 with defaults a, b, c give
// item 1, item 3, c. Items beyond the number of defaults are dropped, and the values stay raw
// bytes.
void TvtQBLanguageSourceIniFile::ReadStrings(std::string_view section, std::string_view key,
                                             const std::vector<std::string>& defaults,
                                             std::vector<std::string>& target) const
{
    struct TItem {
        int Number;
        std::string Value;
    };
    const std::string prefix = std::string(key) + ".Item";
    std::vector<TItem> items;
    // A lasting empty list lets the loop below bind to a reference in both cases, without copying
    // the section's lines.
    static const std::vector<std::string> none;
    const std::vector<std::string>* lines = ini_.FindSectionLines(section);
    for (const std::string& line : lines ? *lines : none) {
        const std::string_view name = TMemIniFile::LineName(line);
        if (!name.starts_with(prefix)) continue;
        int number = 0;
        if (!ParseNumber(name.substr(prefix.size()), number)) continue;
        items.push_back({number, std::string(TMemIniFile::LineValue(line))});
    }
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.Number < b.Number; });
    std::vector<std::string> result;
    result.reserve(defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) result.push_back(i < items.size() ? items[i].Value : defaults[i]);
    // Assigned only when complete, so target may be the same vector as defaults.
    target = std::move(result);
}

// Removes the bare name and its numbered parts: for "Msg" the lines Msg, Msg.0 and Msg.7 go, while
// Msg.Item0 stays because "Item0" is no number. kMaxParts is not applied, so parts too high to be
// read go as well. A section that does not exist is added.
void TvtQBLanguageSourceIniFile::EraseNumbered(std::string_view section, std::string_view name)
{
    std::vector<std::string>& lines = ini_.FindOrAddSection(section);
    std::erase_if(lines, [&](const std::string& line) {
        const std::string_view n = TMemIniFile::LineName(line);
        // Lines without "=" are no entries and are kept.
        if (line.find('=') == std::string::npos || !n.starts_with(name)) return false;
        if (n.size() == name.size()) return true;
        int number = 0;
        // Asks for at least one character after the separator, which also keeps the substr within
        // the name.
        return n.size() > name.size() + 1 && ParseNumber(n.substr(name.size() + 1), number);
    });
}

void TvtQBLanguageSourceIniFile::WriteString(std::string_view section, std::string_view key, std::string_view text)
{
    // Old parts go first; otherwise a shorter text would leave, say, an old Key.2 that ReadParts
    // would join to the new one. The text must not point into this source's own lines, because
    // they change before it is read.
    EraseString(section, key);
    std::vector<std::string> parts;
    size_t pos = 0;
    // Splits at LF and drops a CR before it, so both line endings come back as CR LF. "a\nb" is
    // written as Key.0 and Key.1; a text ending in LF gets a last empty part, which keeps its
    // final line break.
    while (true) {
        size_t end = text.find('\n', pos);
        std::string_view part = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (part.ends_with('\r')) part.remove_suffix(1);
        parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    if (parts.size() == 1) {
        ini_.SetValue(section, key, text);
        return;
    }
    for (size_t i = 0; i < parts.size(); ++i) ini_.SetValue(section, std::string(key) + "." + std::to_string(i), parts[i]);
}

void TvtQBLanguageSourceIniFile::EraseString(std::string_view section, std::string_view key)
{
    EraseNumbered(section, key);
}

void TvtQBLanguageSourceIniFile::WriteWideString(std::string_view section, std::string_view key, std::string_view text)
{
    // One mark for the whole text: after the split in WriteString it is in Key.0 only, where
    // ReadWideString finds it at the front of the joined value.
    WriteString(section, key, std::string(kBom) + std::string(text));
}

void TvtQBLanguageSourceIniFile::EraseWideString(std::string_view section, std::string_view key)
{
    EraseNumbered(section, key);
}

void TvtQBLanguageSourceIniFile::WriteStrings(std::string_view section, std::string_view key,
                                              const std::vector<std::string>& lines)
{
    // Without this, items left from a longer old list would be read back after the new ones.
    EraseStrings(section, key);
    for (size_t i = 0; i < lines.size(); ++i)
        WriteString(section, std::string(key) + ".Item" + std::to_string(i), lines[i]);
}

// Works apart from EraseNumbered because no separator stands between ".Item" and the number:
// Key.Item3 goes, Key.Item and Key.Items stay.
void TvtQBLanguageSourceIniFile::EraseStrings(std::string_view section, std::string_view key)
{
    const std::string prefix = std::string(key) + ".Item";
    std::vector<std::string>& lines = ini_.FindOrAddSection(section);
    std::erase_if(lines, [&](const std::string& line) {
        const std::string_view n = TMemIniFile::LineName(line);
        int number = 0;
        return n.starts_with(prefix) && ParseNumber(n.substr(prefix.size()), number);
    });
}

TvtQBLanguageSourceResource::TvtQBLanguageSourceResource(std::string_view resourceName, std::string_view resourceType)
{
    // LoadResourceData takes the type before the name, the reverse of this constructor's order.
    LoadFromText(LoadResourceData(resourceType, resourceName));
}

// ---------------------------------------------------------------------------
// Language manager

TvtQBLanguageManager::~TvtQBLanguageManager()
{
    // Clears each localizer's manager pointer, so later lookups give defaults and its destructor
    // does not unregister from a manager that is gone.
    for (TvtQBLocalizerBase* localizer : localizers_) localizer->ManagerGone();
}

TvtQBLanguageSourceBase& TvtQBLanguageManager::AddLanguage(std::unique_ptr<TvtQBLanguageSourceBase> source,
                                                           bool isDefault)
{
    // The source must not be null. The returned reference stays valid as more languages are added,
    // because the list moves only the owning pointers.
    TvtQBLanguageSourceBase& added = *languages_.emplace_back(std::move(source));
    // A later default replaces an earlier one; the current language is not touched.
    if (isDefault) defaultLanguage_ = &added;
    return added;
}

TvtQBLanguageSourceBase& TvtQBLanguageManager::AddResourceLanguage(std::string_view displayName,
                                                                   std::string_view resourceName, bool isDefault,
                                                                   std::string_view resourceType)
{
    auto source = std::make_unique<TvtQBLanguageSourceResource>(resourceName, resourceType);
    source->SetName(std::string(displayName));
    return AddLanguage(std::move(source), isDefault);
}

TvtQBLanguageSourceBase* TvtQBLanguageManager::FindLanguage(std::string_view displayName) const
{
    for (const auto& language : languages_)
        if (language->GetName() == displayName) return language.get();
    return nullptr;
}

void TvtQBLanguageManager::RegisterLocalizer(TvtQBLocalizerBase* localizer)
{
    localizers_.push_back(localizer);
}

void TvtQBLanguageManager::UnregisterLocalizer(TvtQBLocalizerBase* localizer)
{
    std::erase(localizers_, localizer);
}

void TvtQBLanguageManager::SelectLanguageForTesting(TvtQBLanguageSourceBase* language)
{
    // Set before the localizers run, so that their handlers already read the new language's texts.
    currentLanguage_ = language;
    // Works on a copy because handlers may create or destroy localizers. Each is looked up in the
    // live list before its call, so one destroyed meanwhile is skipped; one created meanwhile is
    // not called in this round.
    const std::vector<TvtQBLocalizerBase*> localizers = localizers_;
    for (TvtQBLocalizerBase* localizer : localizers)
        if (std::find(localizers_.begin(), localizers_.end(), localizer) != localizers_.end()) localizer->Localize();
}

// ---------------------------------------------------------------------------
// Localizers

struct TvtQBLocalizeSubscription::THandlers {
    struct TEntry {
        int Id;
        TvtQBLocalizerBase::THandler Handler;
    };
    std::vector<TEntry> Entries;
    // Starts at 1 because 0 is the id of an empty subscription.
    int NextId = 1;
};

TvtQBLocalizeSubscription& TvtQBLocalizeSubscription::operator=(TvtQBLocalizeSubscription&& other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far; its handler would otherwise stay in the list with
        // nothing left to remove it. The self-check above keeps an assignment to itself from doing
        // the same to a live one.
        Reset();
        handlers_ = std::move(other.handlers_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void TvtQBLocalizeSubscription::Reset()
{
    // The lock fails once the localizer and its list are gone, and there is nothing to remove
    // then. A second Reset finds no list either.
    if (const auto handlers = handlers_.lock())
        std::erase_if(handlers->Entries, [this](const THandlers::TEntry& e) { return e.Id == id_; });
    handlers_.reset();
    id_ = 0;
}

bool TvtQBLocalizeSubscription::IsActive() const
{
    // An existing list is not enough: the entry itself must still be in it.
    const auto handlers = handlers_.lock();
    return handlers && std::any_of(handlers->Entries.begin(), handlers->Entries.end(),
                                   [this](const THandlers::TEntry& e) { return e.Id == id_; });
}

TvtQBLocalizerBase::TvtQBLocalizerBase(TvtQBLanguageManager* manager)
    : manager_(manager), handlers_(std::make_shared<TvtQBLocalizeSubscription::THandlers>())
{
    if (manager_) manager_->RegisterLocalizer(this);
}

TvtQBLocalizerBase::~TvtQBLocalizerBase()
{
    // The pointer is null when the manager went first.
    if (manager_) manager_->UnregisterLocalizer(this);
}

void TvtQBLocalizerBase::Localize()
{
    // A handler may end its own or another subscription while running: each
    // runs only while it is still subscribed.
    const std::shared_ptr<TvtQBLocalizeSubscription::THandlers> keep = handlers_;
    // The ids are taken beforehand, so a handler added during the run waits for the next Localize,
    // and changes to Entries cannot upset this loop.
    std::vector<int> ids;
    for (const auto& e : keep->Entries) ids.push_back(e.Id);
    for (int id : ids) {
        const auto it = std::find_if(keep->Entries.begin(), keep->Entries.end(), [id](const auto& e) { return e.Id == id; });
        if (it == keep->Entries.end()) continue;
        // Called through a copy: the handler may remove its own entry, or add one and make the
        // vector move, while it is running.
        const THandler handler = it->Handler;
        handler(*this);
    }
    // Reads a member of this object, so no handler may destroy the localizer; keep holds only the
    // handler list.
    if (OnLocalize) OnLocalize(*this);
}

TvtQBLocalizeSubscription TvtQBLocalizerBase::AddLocalizeHandler(THandler handler)
{
    const int id = handlers_->NextId++;
    handlers_->Entries.push_back({id, std::move(handler)});
    // The subscription gets a weak pointer, so it does not keep the list alive after the
    // localizer.
    return TvtQBLocalizeSubscription(handlers_, id);
}

int TvtQBLocalizerBase::GetLocalizeHandlerCount() const
{
    return static_cast<int>(handlers_->Entries.size());
}

std::string TvtQBLocalizerBase::GetLocalizedString(std::string_view key, std::string_view defaultText) const
{
    const TvtQBLanguageSourceBase* language = manager_ ? manager_->GetCurrentLanguage() : nullptr;
    if (!language) return std::string(defaultText);
    // The section name is asked for at each lookup, so a changed name counts from the next one.
    return language->ReadWideString(GetSectionName(), key, defaultText);
}

std::string TvtQBLocalizerBase::GetString(std::string_view key, std::string_view defaultText) const
{
    // Our 8-bit texts are UTF-8 too: the file's value is decoded the same way.
    return GetLocalizedString(key, defaultText);
}

// ---------------------------------------------------------------------------
// Global instances

namespace {

std::unique_ptr<TvtQBLanguageManager>& ManagerInstance()
{
    // Created at first use, so it does not depend on the order in which other files' static
    // objects are set up.
    static std::unique_ptr<TvtQBLanguageManager> instance;
    return instance;
}

std::unique_ptr<TvtQBLocalizerStandalone>& LocalizerInstance()
{
    static std::unique_ptr<TvtQBLocalizerStandalone> instance;
    return instance;
}

}  // namespace

const std::vector<TvtQBBuiltInLanguage>& vtQBBuiltInLanguages()
{
    static const std::vector<TvtQBBuiltInLanguage> languages = {
        {"English", "ENGLISH.LNG"},     {"German", "GERMAN.LNG"},
        {"Spanish", "SPANISH.LNG"},     {"Italian", "ITALIAN.LNG"},
        {"Chinese", "CHINESE.LNG"},     {"Czech", "CZECH.LNG"},
        {"Portuguese(Brazil)", "PORTUGUESE_BRAZIL.LNG"},
        {"Turkish", "TURKISH.LNG"},     {"Japanese", "JAPANESE.LNG"},
        {"Russian", "RUSSIAN.LNG"},     {"Swedish", "SWEDISH.LNG"},
        {"French", "FRENCH.LNG"},
    };
    return languages;
}

TvtQBLanguageManager* GetLanguageManager()
{
    return ManagerInstance().get();
}

void InitializeLanguageManager()
{
    auto manager = std::make_unique<TvtQBLanguageManager>();
    // None is added as default, so GetDefaultLanguage stays null.
    for (const TvtQBBuiltInLanguage& language : vtQBBuiltInLanguages())
        manager->AddResourceLanguage(language.DisplayName, language.ResourceName, false, "LANGUAGE");
    // Published only after every language has loaded, so an exception above leaves the global
    // instance as it was. A manager already there is destroyed here, and its localizers go over to
    // their defaults.
    ManagerInstance() = std::move(manager);
}

void FinalizeLanguageManager()
{
    ManagerInstance().reset();
}

TvtQBLocalizerStandalone* GetQBLocalizer()
{
    return LocalizerInstance().get();
}

void InitializeQBLocalizer()
{
    // Takes the manager as it is now: called before InitializeLanguageManager, the localizer gets
    // null and keeps answering defaults even after a manager is created.
    LocalizerInstance() = std::make_unique<TvtQBLocalizerStandalone>(GetLanguageManager(), "Vantrel");
}

void FinalizeQBLocalizer()
{
    LocalizerInstance().reset();
}
