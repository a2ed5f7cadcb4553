#pragma once
// TStringList: an ordered list of UTF-8 strings with Delphi's behaviour where
// callers rely on it: sorted lists with a duplicates rule, name=value lines,
// CommaText/DelimitedText quoting, and Text with CR LF line breaks. Each
// entry carries an optional object pointer the list does not own.

#include "platform/sys/Exception.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // Index checks throw EStringListError "List index out of bounds (<i>)".
    const std::string& operator[](int index) const { return Get(index); }
    const std::string& Get(int index) const;
    // Not allowed on a sorted list.
    void Put(int index, std::string_view s);
    void* Objects(int index) const;
    void SetObject(int index, void* object);

    // On a sorted list the string goes to its place; a duplicate is then
    // ignored (the existing index is returned), accepted, or refused with
    // EStringListError "String list does not allow duplicates".
    int Add(std::string_view s);
    int AddObject(std::string_view s, void* object);
    void AddStrings(const TStringList& other);
    // Not allowed on a sorted list ("Operation not allowed on sorted list").
    void Insert(int index, std::string_view s);
    void InsertObject(int index, std::string_view s, void* object);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Assign(const TStringList& other);

    // Comparison follows CaseSensitive: byte order when set, otherwise
    // case-insensitive over every letter (the default, as in Delphi).
    int IndexOf(std::string_view s) const;
    int IndexOfObject(const void* object) const;
    // Binary search of a sorted list: true when found; `index` is the match
    // or where the string would go.
    bool Find(std::string_view s, int& index) const;
    void Sort();
    // Sorts with a caller's comparison (<0, 0, >0); the list stays unsorted.
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    // name=value lines.
    char NameValueSeparator = '=';
    std::string Names(int index) const;              // "" when the line has no separator
    std::string ValueFromIndex(int index) const;
    std::string Values(std::string_view name) const; // "" when absent
    // An empty value deletes the line; otherwise the line is replaced or added.
    void SetValue(std::string_view name, std::string_view value);
    int IndexOfName(std::string_view name) const;

    // Delimited forms. When not StrictDelimiter, blanks also separate items
    // on reading and an item with a blank or control character is quoted on
    // writing.
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    // DelimitedText with "," and '"' whatever Delimiter and QuoteChar are.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // Every line followed by LineBreak (CR LF). Reading accepts CR LF, LF or
    // CR; a final line break adds no empty line.
    std::string LineBreak = "\r\n";
    std::string Text() const;
    void SetText(std::string_view text);

    // Reading and writing whole files (UTF-8). Failures throw EInOutError
    // with the file name and the system's text.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    std::vector<std::string> ToVector() const;

private:
    struct Item {
        std::string Text;
        void* Object = nullptr;
    };

    int Compare(std::string_view a, std::string_view b) const;
    void CheckIndex(int index) const;
    void InsertItem(int index, std::string_view s, void* object);
    std::string Delimited(char delimiter, char quote) const;
    void SetDelimited(std::string_view text, char delimiter, char quote);

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};
