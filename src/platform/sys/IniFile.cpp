#include "platform/sys/IniFile.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <charconv>
#include <filesystem>

namespace {

constexpr std::string_view kVersionLine = ";FormatVersion=";

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string OneLine(std::string_view text, bool isKey)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || (isKey && c == '=')) c = ' ';
    return out;
}

}  // namespace

TIniFile::TIniFile(std::string fileName, const char* codePage) : fileName_(std::move(fileName))
{
    std::error_code ec;
    if (!std::filesystem::exists(fileName_, ec)) return;
    Load(ReadFileBytes(fileName_), codePage);
}

TIniFile::TLine* TIniFile::TSection::FindKey(std::string_view key)
{
    const auto it = Index.find(Utf8LowerCase(key));
    return it == Index.end() ? nullptr : &Lines[it->second];
}

void TIniFile::TSection::Put(std::string key, std::string value)
{
    auto [it, added] = Index.try_emplace(Utf8LowerCase(key), Lines.size());
    if (added)
        Lines.push_back({std::move(key), std::move(value)});
    else
        Lines[it->second].Value = std::move(value);
}

void TIniFile::TSection::Reindex()
{
    Index.clear();
    for (size_t i = 0; i < Lines.size(); ++i) Index.emplace(Utf8LowerCase(Lines[i].Key), i);
}

void TIniFile::LoadText(std::string_view utf8Text)
{
    sections_.clear();
    Load(std::string(utf8Text), nullptr);
    fileVersion_ = kFormatVersion;
}

void TIniFile::Load(const std::string& bytes, const char* codePage)
{
    std::string_view all(bytes);
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
    fileVersion_ = 0;
    if (all.starts_with(kVersionLine)) {
        const std::string_view rest = all.substr(kVersionLine.size());
        int version = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), version);
        fileVersion_ = version;
    }
    // Without a code page the text is UTF-8 already.
    const bool utf8 = fileVersion_ >= kFormatVersion || codePage == nullptr;
    auto text = [&](std::string_view s) { return utf8 ? std::string(s) : CodePageToUtf8(s, codePage); };
    TSection* current = nullptr;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        // Values keep their blanks; only the line end goes.
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            const std::string name = text(line.substr(1, close == std::string_view::npos || close == 0 ? line.size() - 1 : close - 1));
            current = Find(name);
            if (!current) current = &sections_.emplace_back(TSection{name, {}, {}});
            continue;
        }
        if (!current) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        current->Put(text(TrimView(line.substr(0, eq))), text(line.substr(eq + 1)));
    }
}

TIniFile::TSection* TIniFile::Find(std::string_view section)
{
    for (TSection& s : sections_)
        if (Utf8SameText(s.Name, section)) return &s;
    return nullptr;
}

const TIniFile::TSection* TIniFile::Find(std::string_view section) const
{
    return const_cast<TIniFile*>(this)->Find(section);
}

const TIniFile::TLine* TIniFile::FindLine(std::string_view section, std::string_view key) const
{
    TSection* s = const_cast<TIniFile*>(this)->Find(section);
    return s ? s->FindKey(key) : nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return Find(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindLine(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const TSection& s : sections_) names.push_back(s.Name);
    return names;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const TSection* s = Find(section))
        for (const TLine& l : s->Lines) lines.push_back(l.Key + "=" + l.Value);
    return lines;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const TLine* l = FindLine(section, key);
    return l ? l->Value : std::string(defaultValue);
}

int64_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const
{
    const TLine* l = FindLine(section, key);
    if (!l) return defaultValue;
    const std::string_view v = TrimView(l->Value);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && end == v.data() + v.size() && !v.empty() ? n : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string name = OneLine(section, false);
    TSection* s = Find(name);
    if (!s) s = &sections_.emplace_back(TSection{name, {}, {}});
    s->Put(std::string(TrimView(OneLine(key, true))), OneLine(value, false));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section)
{
    std::erase_if(sections_, [&](const TSection& s) { return Utf8SameText(s.Name, section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    if (TSection* s = Find(section)) {
        std::erase_if(s->Lines, [&](const TLine& l) { return Utf8SameText(l.Key, key); });
        s->Reindex();
    }
}

std::string TIniFile::SaveText(bool withVersionLine) const
{
    std::string out;
    if (withVersionLine) {
        out += kVersionLine;
        out += std::to_string(kFormatVersion);
        out += '\n';
    }
    for (const TSection& s : sections_) {
        out += '[';
        out += s.Name;
        out += "]\n";
        for (const TLine& l : s.Lines) {
            out += l.Key;
            out += '=';
            out += l.Value;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

void TIniFile::UpdateFile() const
{
    const std::string out = SaveText(true);
    const std::string folder = ExtractFileDir(fileName_);
    if (!folder.empty() && !ForceDirectories(folder))
        throw EInOutError("Cannot create folder \"" + folder + "\". " + SysErrorMessage(GetLastError()));
    WriteFileAtomic(fileName_, out, 0600);
}
