#include "platform/sys/MemIniFile.h"

#include "platform/sys/Utf8.h"

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void TMemIniFile::LoadFromLines(const std::vector<std::string>& lines)
{
    sections_.clear();
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : lines) ParseLine(line, current);
}

void TMemIniFile::LoadFromText(std::string_view text)
{
    sections_.clear();
    std::vector<std::string>* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ParseLine(text.substr(pos, end - pos), current);
        pos = end + 1;
    }
}

void TMemIniFile::ParseLine(std::string_view raw, std::vector<std::string>*& current)
{
    const std::string_view line = TrimView(raw);
    if (line.empty() || line.front() == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current = &FindOrAddSection(TrimView(line.substr(1, line.size() - 2)));
        return;
    }
    if (!current) return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        current->emplace_back(line);
        return;
    }
    std::string stored(TrimView(line.substr(0, eq)));
    stored += '=';
    stored += TrimView(line.substr(eq + 1));
    current->push_back(std::move(stored));
}

std::vector<std::string>* TMemIniFile::Find(std::string_view section)
{
    const auto it = sections_.find(Utf8UpperCase(section));
    return it == sections_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* TMemIniFile::Find(std::string_view section) const
{
    const auto it = sections_.find(Utf8UpperCase(section));
    return it == sections_.end() ? nullptr : &it->second;
}

std::vector<std::string> TMemIniFile::GetSectionLines(std::string_view section) const
{
    const std::vector<std::string>* lines = Find(section);
    return lines ? *lines : std::vector<std::string>{};
}

bool TMemIniFile::SectionExists(std::string_view section) const
{
    return Find(section) != nullptr;
}

std::vector<std::string>& TMemIniFile::FindOrAddSection(std::string_view section)
{
    return sections_[Utf8UpperCase(section)];
}

void TMemIniFile::SetValue(std::string_view section, std::string_view name, std::string_view value)
{
    std::vector<std::string>& lines = FindOrAddSection(section);
    std::string stored(name);
    stored += '=';
    stored += value;
    for (std::string& line : lines)
        if (line.find('=') != std::string::npos && LineName(line) == name) {
            line = std::move(stored);
            return;
        }
    lines.push_back(std::move(stored));
}

void TMemIniFile::DeleteLinesWithPrefix(std::string_view section, std::string_view prefix)
{
    if (std::vector<std::string>* lines = Find(section))
        for (size_t i = lines->size(); i-- > 0;)
            if (LineName((*lines)[i]).starts_with(prefix)) lines->erase(lines->begin() + static_cast<ptrdiff_t>(i));
}

std::string_view TMemIniFile::LineName(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : line.substr(0, eq);
}

std::string_view TMemIniFile::LineValue(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
}
