#pragma once
// A settings file in INI form: sections of key=value lines.
//
//     ;FormatVersion=400
//     [GENERAL]
//     FileName=/home/me/out.ods
//     ShowFile=0
//
// Sections and keys compare without regard to case and keep the order in
// which they were first written. The file is read once, when the object is
// made; changes are kept in memory until UpdateFile, which writes the whole
// file to a temporary file and renames it over the old one, so a crash never
// leaves half a file.
//
// The first line carries the format version. From version 400 on every text
// is UTF-8; a file of an earlier version (or one without the line) holds
// 8-bit texts of the system code page, which are turned into UTF-8 when the
// file is read. Files are always written as the current version.
//
// Not thread-safe: one object per thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TIniFile {
public:
    static constexpr int kFormatVersion = 400;

    // Reads the file when it exists. Throws EInOutError when it exists but
    // cannot be read. `codePage` (as iconv names it) is the system code page
    // of files older than version 400.
    explicit TIniFile(std::string fileName, const char* codePage = "CP1252");

    const std::string& FileName() const { return fileName_; }
    // The version of the file as it was read (kFormatVersion for a new one).
    int FileFormatVersion() const { return fileVersion_; }
    // The version the texts are held and written in.
    int FormatVersion() const { return kFormatVersion; }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    // The section's lines as "key=value", in file order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // A value that is not a decimal integer gives the default.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const;
    // "1" and "0" (any other integer counts as true); else the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // A line break in a value would end the line: carriage returns and line
    // feeds are stored as blanks. Keys lose "=" and line breaks the same way.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // Writes the file (creating its folder when missing). Throws EInOutError
    // when it cannot be written; the old file then stays as it was.
    void UpdateFile() const;

    // For files that keep their texts in another encoding (the caller
    // converts): replaces the content with UTF-8 INI text, and gives the
    // content as that text, with or without the version line.
    void LoadText(std::string_view utf8Text);
    std::string SaveText(bool withVersionLine = true) const;

private:
    struct TLine {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
        // Lower-cased key -> index into Lines, so a file of many keys is
        // read and written in linear time.
        std::unordered_map<std::string, size_t> Index;
        TLine* FindKey(std::string_view key);
        void Put(std::string key, std::string value);
        void Reindex();
    };

    void Load(const std::string& bytes, const char* codePage);
    TSection* Find(std::string_view section);
    const TSection* Find(std::string_view section) const;
    const TLine* FindLine(std::string_view section, std::string_view key) const;

    std::string fileName_;
    int fileVersion_ = kFormatVersion;
    std::vector<TSection> sections_;
};
