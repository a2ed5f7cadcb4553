#pragma once
// An INI text held in memory as raw lines, for files that are only read
// (the query builder's language files). Unlike TIniFile it keeps every line of
// a section as it came, "name=value" with both parts trimmed, duplicates and
// lines without "=" included, so readers can apply their own key rules:
//
//     ; comment            skipped, as are empty lines
//     [ Section ]          names the section "Section" (found without regard to case)
//     Key.0 = first part   stored as "Key.0=first part"
//
// Lines before the first section header are ignored. Texts are bytes: no
// code-page conversion happens here.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TMemIniFile {
public:
    // Clears, then parses the lines.
    void LoadFromLines(const std::vector<std::string>& lines);
    // Clears, then parses the text, split at line feeds (a carriage return
    // before one is dropped with the rest of the blanks at the line's end).
    void LoadFromText(std::string_view text);

    // A copy of the section's lines; empty when the section is absent.
    std::vector<std::string> GetSectionLines(std::string_view section) const;
    // The section's lines without a copy, or null when it is absent.
    const std::vector<std::string>* FindSectionLines(std::string_view section) const { return Find(section); }
    bool SectionExists(std::string_view section) const;

    // Finds the section or appends an empty one; answers its lines.
    std::vector<std::string>& FindOrAddSection(std::string_view section);
    // Replaces the first line named `name` (with regard to case) or appends one.
    void SetValue(std::string_view section, std::string_view name, std::string_view value);
    // Deletes, from the last line to the first, every line whose name starts
    // with `prefix` (with regard to case).
    void DeleteLinesWithPrefix(std::string_view section, std::string_view prefix);

    // The text before the first "=", empty for a line without one.
    static std::string_view LineName(std::string_view line);
    // The text after the first "=", empty for a line without one.
    static std::string_view LineValue(std::string_view line);

private:
    void ParseLine(std::string_view line, std::vector<std::string>*& current);
    std::vector<std::string>* Find(std::string_view section);
    const std::vector<std::string>* Find(std::string_view section) const;

    // Sections by upper-cased name.
    std::unordered_map<std::string, std::vector<std::string>> sections_;
};
