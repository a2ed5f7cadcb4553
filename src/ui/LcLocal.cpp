/*
 * Keeps a list of languages, opens the text file of the active one and has every attached
 * localizer fetch its texts again when the choice changes. SetActiveLanguage drives this: it
 * closes the old file, asks for consent, opens the new file, localizes and then reports the
 * change. Reads and writes go to the section last set on the source, so callers set the section
 * first; the settings object borrows that same section for a moment and puts it back. The language
 * file holds decoded keys beside raw bytes it could not decode, so that a rewrite keeps both.
 */
#include "ui/LcLocal.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// Section with the settings of the language itself: LanguageName, BiDiMode and FontCharSet. The
// language file also looks here for the character set when it loads and rewrites.
const char* const kGeneralSection = "General Settings";

[[noreturn]] void RaiseIndex(int index) {
    throw ELcLocalError(Format("Index out of bounds (%d)", {index}));
}

}  // namespace

// ---- Settings of the active language ----

TLcLanguageSettings::TLcLanguageSettings(TLcCustomLanguageSource* source) : source_(source) {
    // The other methods use source_ without testing it for null, so a null is refused here.
    if (!source_)
        throw ELcLocalError("Language source must be specified!");
}

// Runs the step with the source switched to the general section, then puts the caller's section
// back. The method is const, yet the source's section does change while the step runs.
template <class F>
auto TLcLanguageSettings::InGeneralSection(F step) const {
    const std::string remembered = source_->GetSection();
    // The destructor restores the section even when the step throws, and only after the step's
    // result has been made. It refers to the remembered name, which is declared earlier and so
    // outlives it.
    struct TBack {
        TLcCustomLanguageSource* Source;
        const std::string& Section;
        ~TBack() { Source->SetSection(Section); }
    } back{source_, remembered};
    source_->SetSection(kGeneralSection);
    return step();
}

std::string TLcLanguageSettings::LanguageName() const {
    if (!source_->HasActiveLanguage())
        return "Default";
    return InGeneralSection([&] { return source_->ReadString("LanguageName", ""); });
}

// Unlike the two setters below, this one keeps no local value: without an active, writable
// language the name is dropped.
void TLcLanguageSettings::SetLanguageName(const std::string& name) {
    if (source_->Loading() || !source_->HasActiveLanguage() || source_->IsReadOnly())
        return;
    InGeneralSection([&] { source_->WriteString("LanguageName", name); });
}

TBiDiMode TLcLanguageSettings::BiDiMode() const {
    if (!source_->HasActiveLanguage())
        return bidi_;
    const std::string text = InGeneralSection([&] { return source_->ReadString("BiDiMode", "0"); });
    const std::string t = Trim(text);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must be a number from 0 to 3. " 2 " gives 2, while "2x" (parsing
    // stops before the end), "7" and an empty text fall back to left to right.
    if (ec != std::errc() || ptr != t.data() + t.size() || value < 0 || value > 3)
        return bdLeftToRight;
    return static_cast<TBiDiMode>(value);
}

void TLcLanguageSettings::SetBiDiMode(TBiDiMode mode) {
    if (source_->Loading())
        return;
    // Without a place to write, the value goes to the member, which BiDiMode reads only while no
    // language is active.
    if (!source_->HasActiveLanguage() || source_->IsReadOnly()) {
        bidi_ = mode;
        return;
    }
    InGeneralSection([&] { source_->WriteString("BiDiMode", std::to_string(static_cast<int>(mode))); });
}

TFontCharset TLcLanguageSettings::FontCharSet() const {
    if (!source_->HasActiveLanguage())
        return charset_;
    return CharsetFromName(InGeneralSection([&] { return source_->ReadString("FontCharSet", "DEFAULT_CHARSET"); }));
}

void TLcLanguageSettings::SetFontCharSet(TFontCharset charset) {
    if (source_->Loading())
        return;
    if (!source_->HasActiveLanguage() || source_->IsReadOnly()) {
        charset_ = charset;
        return;
    }
    InGeneralSection([&] { source_->WriteString("FontCharSet", CharsetName(charset)); });
}

// Copies through the getters and setters, so values come from the other source's language when one
// is active and land in this one's file when it can be written. The language name is not copied.
void TLcLanguageSettings::Assign(const TLcLanguageSettings& other) {
    if (&other == this)
        return;
    SetBiDiMode(other.BiDiMode());
    SetFontCharSet(other.FontCharSet());
}

// ---- The abstract source ----

TLcCustomLanguageSource::TLcCustomLanguageSource() : settings_(this) {}

TLcCustomLanguageSource::~TLcCustomLanguageSource() {
    // Localizers still attached forget the source.
    const std::vector<TLcCustomLocalizer*> attached = localizers_;
    // Emptied before the calls, which run over the copy, so a localizer that removes itself in
    // reply changes nothing the loop depends on.
    localizers_.clear();
    for (TLcCustomLocalizer* l : attached) {
        try {
            l->SourceDestroyed(this);
        } catch (...) {
            // A destructor cannot pass it on; the form keeps what it shows.
        }
    }
}

// The list may be the source's own, edited in place; then only the reset is done. The active
// language is dropped because the old index may now stand for another entry.
void TLcCustomLanguageSource::SetLanguages(const TStringList& list) {
    if (&list != &languages_)
        languages_.Assign(list);
    SetActiveLanguage(-1);
}

void TLcCustomLanguageSource::SetActiveSettings(const TLcLanguageSettings& settings) {
    if (&settings != &settings_)
        settings_.Assign(settings);
}

void TLcCustomLanguageSource::SetActiveLanguage(int index) {
    // The index is not checked yet, since the list may still be filling. The last one set wins,
    // and Loaded checks it.
    if (loading_) {
        pendingLanguage_ = index;
        // Lets the later activation from Loaded pass without asking for consent or reporting a
        // change; SetActiveLanguage turns the flag on again when it completes.
        notify_ = false;
        return;
    }
    if (index < -1 || index >= languages_.Count())
        RaiseIndex(index);
    if (index == activeLanguage_)
        return;
    if (activeLanguage_ >= 0)
        CloseLanguage();
    if (notify_) {
        bool allow = true;
        LanguageChanging(index, allow);
        if (!allow)
            return;  // the old language stays chosen, its file closed
    }
    // Set before OpenLanguage, which takes the file to open from the active index.
    activeLanguage_ = index;
    if (index >= 0)
        OpenLanguage();
    // Done for -1 as well, so that localizers also react to having no language.
    LocalizeAll();
    if (notify_)
        LanguageChanged();
    notify_ = true;
}

void TLcCustomLanguageSource::Loaded() {
    loading_ = false;
    const int pending = pendingLanguage_;
    pendingLanguage_ = -1;
    // An index that does not fit the finished list is ignored here, where SetActiveLanguage would
    // throw.
    if (pending >= -1 && pending < languages_.Count())
        SetActiveLanguage(pending);
}

std::string TLcCustomLanguageSource::LanguageEntryValue(int index) const {
    if (index == -1)
        return {};
    if (index < -1 || index >= languages_.Count())
        RaiseIndex(index);
    const std::string& line = languages_[index];
    // Splits at the first '=', so the value may hold more of them: "English=a=b.lng" gives
    // "a=b.lng". A line without one gives an empty text.
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

void TLcCustomLanguageSource::AddLocalizer(TLcCustomLocalizer* localizer, bool localizeNow) {
    // A localizer is listed once; adding it again does not localize it again either.
    if (!localizer || std::find(localizers_.begin(), localizers_.end(), localizer) != localizers_.end())
        return;
    localizers_.push_back(localizer);
    if (HasActiveLanguage() && localizeNow)
        localizer->Localize();
}

void TLcCustomLanguageSource::RemoveLocalizer(TLcCustomLocalizer* localizer) {
    std::erase(localizers_, localizer);
}

void TLcCustomLanguageSource::LocalizeAll() {
    // A localizer may leave the list while it localizes.
    const std::vector<TLcCustomLocalizer*> all = localizers_;
    for (TLcCustomLocalizer* l : all)
        if (std::find(localizers_.begin(), localizers_.end(), l) != localizers_.end())
            l->Localize();
}

void TLcCustomLanguageSource::LanguageChanging(int index, bool& allow) {
    for (TLcCustomLocalizer* l : std::vector<TLcCustomLocalizer*>(localizers_)) {
        // Each localizer gets a flag of its own and its answer is dropped; only the
        // OnLanguageChanging handler can refuse the change.
        bool ignored = true;
        l->LanguageChanging(index, ignored);
    }
    if (OnLanguageChanging)
        OnLanguageChanging(*this, index, allow);
}

void TLcCustomLanguageSource::LanguageChanged() {
    for (TLcCustomLocalizer* l : std::vector<TLcCustomLocalizer*>(localizers_))
        l->LanguageChanged();
    if (OnLanguageChanged)
        OnLanguageChanged(*this);
}

// The base class write methods do nothing beyond this check; sources that store something call it
// before they write.
void TLcCustomLanguageSource::CheckWritable() const {
    if (IsReadOnly())
        throw ELcLocalError("Cannot write to source file (ReadOnly = True)!");
}

std::string TLcCustomLanguageSource::ReadString(const std::string&, const std::string& defaultValue) const {
    return defaultValue;
}

void TLcCustomLanguageSource::ReadSectionValues(TStringList&) const {}

void TLcCustomLanguageSource::WriteString(const std::string&, const std::string&) { CheckWritable(); }

void TLcCustomLanguageSource::WriteSectionValues(const TStringList&) { CheckWritable(); }

void TLcCustomLanguageSource::EraseSection() { CheckWritable(); }

void TLcCustomLanguageSource::Clear() { CheckWritable(); }

// ---- The language file ----

TLcLanguageFile::TLcLanguageFile(std::string fileName) : fileName_(std::move(fileName)), ini_(std::string()) {
    std::error_code ec;
    // A missing file is no error: the object starts empty, and the first write creates the file.
    if (fileName_.empty() || !std::filesystem::exists(fileName_, ec))
        return;
    Load(ReadFileBytes(fileName_));
}

// Sorts the lines of the file into two stores. Lines that decode are collected as text for ini_;
// the others stay as raw bytes in preamble_ or in the carried_ entry of their section, from where
// UpdateFile writes them back unchanged.
void TLcLanguageFile::Load(std::string_view bytes) {
    // With the byte order mark left in, a header on the first line would not be seen as starting
    // with '['.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    charset_ = FindFileCharset(bytes);
    TLngLineDecoder decoder(CharsetCodePage(charset_));
    std::string text, line;
    std::ptrdiff_t current = -1;  // the section being read, -1 before the first
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        const bool clean = decoder.Decode(raw, line);
        if (!clean)
            ++undecoded_;
        // Looks at the raw bytes, so that a header is noticed even when its name does not decode.
        const size_t first = raw.find_first_not_of(" \t");
        if (first != std::string_view::npos && raw[first] == '[') {
            if (clean) {
                // The name as the INI text reads it.
                TIniFile header{std::string()};
                header.LoadText(line);
                const std::string name = header.ReadSections().front();
                // A section that appears twice shares one entry, so its undecoded lines end up
                // together.
                const auto same = std::find_if(carried_.begin(), carried_.end(), [&](const TCarried& c) {
                    return !c.Whole && Utf8SameText(c.Section, name);
                });
                // When nothing matches, this is the size of the list, which is the index the entry
                // pushed next will get: with two entries, 2.
                current = same - carried_.begin();
                if (same == carried_.end())
                    carried_.push_back({name, false, {}});
                text.append(line).append(1, '\n');
            } else {
                // The section's name is unknown, so its lines are kept as bytes up to the next
                // header, even those that decode. In the INI text they would fall into the section
                // before it.
                current = static_cast<std::ptrdiff_t>(carried_.size());
                carried_.push_back({{}, true, std::string(raw) + '\n'});
            }
        } else if (!clean || (current >= 0 && carried_[current].Whole)) {
            (current >= 0 ? carried_[current].Bytes : preamble_).append(raw).append(1, '\n');
        } else {
            text.append(line).append(1, '\n');
        }
    }
    ini_.LoadText(text);
    // Kept as written in the file, still encoded, so that UpdateFile can tell whether the setting
    // was changed since.
    charsetValue_ = ini_.ReadString(kGeneralSection, "FontCharSet", "DEFAULT_CHARSET");
}

std::string TLcLanguageFile::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
    // Tested apart from the read, so that a key present with an empty value gives the empty text
    // and not the default.
    if (!ini_.ValueExists(section, key))
        return defaultValue;
    return DecodeLngValue(ini_.ReadString(section, key, ""));
}

void TLcLanguageFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    ini_.WriteString(section, key, EncodeLngValue(value));
    Changed();
}

std::vector<std::string> TLcLanguageFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    for (const std::string& line : ini_.ReadSectionValues(section)) {
        // Only the value is decoded. Without a '=', npos + 1 wraps to 0, so the key part is empty
        // and the whole line is decoded.
        const size_t eq = line.find('=');
        lines.push_back(line.substr(0, eq + 1) + DecodeLngValue(std::string_view(line).substr(eq + 1)));
    }
    return lines;
}

void TLcLanguageFile::EraseSection(const std::string& section) {
    ini_.EraseSection(section);
    // Left here, the undecoded lines would return to the file as soon as the section was written
    // again. The entry itself stays and holds the section's place in the order.
    for (TCarried& c : carried_)
        if (!c.Whole && Utf8SameText(c.Section, section))
            c.Bytes.clear();
    Changed();
}

// Empties what is held in memory and does not write the file.
void TLcLanguageFile::Clear() {
    ini_.LoadText({});
    preamble_.clear();
    carried_.clear();
    undecoded_ = 0;
}

void TLcLanguageFile::EndUpdate() {
    // Updates nest: with updating_ at 2 the first call only counts down and the second writes, if
    // anything changed. A call without a matching begin does nothing.
    if (updating_ > 0 && --updating_ == 0 && dirty_)
        UpdateFile();
}

void TLcLanguageFile::Changed() {
    dirty_ = true;
    if (updating_ == 0)
        UpdateFile();
}

void TLcLanguageFile::UpdateFile() {
    // The code page the file was read in, unless its FontCharSet was set
    // since: the file's own lines may name it in ways a rewrite would not.
    const std::string charsetValue = ini_.ReadString(kGeneralSection, "FontCharSet", "DEFAULT_CHARSET");
    const char* codePage =
        CharsetCodePage(charsetValue == charsetValue_ ? charset_ : CharsetFromName(DecodeLngValue(charsetValue)));
    // Each section as TIniFile writes it, its carried lines after its keys.
    std::string text = preamble_;
    auto append = [&](const std::string& name, std::string_view carried) {
        std::string lines = "[" + name + "]\n";
        for (const std::string& line : ini_.ReadSectionValues(name))
            lines.append(line).append(1, '\n');
        // Only the lines from ini_ are converted to the code page; the carried ones are already
        // bytes of the file.
        text.append(Utf8ToLngBytes(lines, codePage)).append(carried).append(1, '\n');
    };
    // Sections known from loading come first, in file order, and new ones follow. A file with [A],
    // an undecodable section and [C] that gains [B] is written as A, the undecodable one, C, B. An
    // erased section is skipped, as ini_ no longer has it.
    for (const TCarried& c : carried_) {
        if (c.Whole)
            text += c.Bytes;
        else if (ini_.SectionExists(c.Section))
            append(c.Section, c.Bytes);
    }
    for (const std::string& name : ini_.ReadSections())
        if (std::none_of(carried_.begin(), carried_.end(),
                         [&](const TCarried& c) { return !c.Whole && Utf8SameText(c.Section, name); }))
            append(name, {});
    // Empty for a bare file name, which needs no folder made.
    const std::string folder = ExtractFileDir(fileName_);
    if (!folder.empty() && !ForceDirectories(folder))
        throw EInOutError("Cannot create folder \"" + folder + "\". " + SysErrorMessage(GetLastError()));
    WriteFileAtomic(fileName_, text, 0644);
    // Not reached when a step above throws, so the change stays marked and the next outermost
    // EndUpdate tries the write again.
    dirty_ = false;
}

// ---- The INI-file source ----

TLcLanguageSource::~TLcLanguageSource() { CloseLanguage(); }

void TLcLanguageSource::OpenLanguage() {
    CloseLanguage();
    if (ActiveLanguage() >= 0)
        file_ = std::make_unique<TLcLanguageFile>(LanguageFileName(ActiveLanguage()));
}

void TLcLanguageSource::CloseLanguage() { file_.reset(); }

std::string TLcLanguageSource::ReadString(const std::string& ident, const std::string& defaultValue) const {
    if (!file_ || ident.empty())
        return defaultValue;
    return file_->ReadString(GetSection(), ident, defaultValue);
}

void TLcLanguageSource::ReadSectionValues(TStringList& list) const {
    list.Clear();
    if (!file_)
        return;
    // Lines ending in '=' are left out, so a key with no text, such as "Caption=", does not reach
    // the caller.
    for (const std::string& line : file_->ReadSectionValues(GetSection()))
        if (line.back() != '=')
            list.Add(line);
    if (SortSections)
        list.Sort();
}

void TLcLanguageSource::WriteString(const std::string& ident, const std::string& value) {
    CheckWritable();
    if (file_ && !ident.empty())
        file_->WriteString(GetSection(), ident, value);
}

void TLcLanguageSource::WriteSectionValues(const TStringList& list) {
    CheckWritable();
    // A copy, so that sorting does not reorder the caller's list.
    TStringList lines;
    lines.Assign(list);
    if (SortSections)
        lines.Sort();
    // Holds the file back, so that the whole list costs one write instead of one for each line.
    BeginUpdate();
    try {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            // A line such as "=text" gives an empty ident, which WriteString ignores.
            WriteString(line.substr(0, eq), line.substr(eq + 1));
        }
    } catch (...) {
        // Ends the update on failure too; otherwise the count would stay raised and later changes
        // would not reach the file.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TLcLanguageSource::EraseSection() {
    CheckWritable();
    if (file_ && !GetSection().empty())
        file_->EraseSection(GetSection());
}

void TLcLanguageSource::Clear() {
    CheckWritable();
    if (file_)
        file_->Clear();
}

void TLcLanguageSource::BeginUpdate() {
    if (file_)
        file_->BeginUpdate();
}

void TLcLanguageSource::EndUpdate() {
    if (file_)
        file_->EndUpdate();
}

TLcLanguageSource& AppLanguageSource() {
    // Made on the first call and not deleted, so it is still there for objects destroyed at
    // program exit.
    static TLcLanguageSource* source = [] {
        auto* s = new TLcLanguageSource;
        // Between BeginLoading and Loaded a language choice is only remembered, so none is opened
        // before the list is filled.
        s->BeginLoading();
        s->DefaultFileExt = "lng";
        s->OriginalName = "Original";
        s->Languages().Add("English=" + GetApplicationFolder() + "Languages/English.lng");
        s->Loaded();
        return s;
    }();
    return *source;
}
