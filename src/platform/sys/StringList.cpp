#include "platform/sys/StringList.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

int TStringList::Compare(std::string_view a, std::string_view b) const {
    if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return Utf8CompareText(a, b);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[index].Text;
}

void TStringList::Put(int index, std::string_view s) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    items_[index].Text = std::string(s);
}

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[index].Object;
}

void TStringList::SetObject(int index, void* object) {
    CheckIndex(index);
    items_[index].Object = object;
}

void TStringList::InsertItem(int index, std::string_view s, void* object) {
    items_.insert(items_.begin() + index, Item{std::string(s), object});
}

int TStringList::Add(std::string_view s) { return AddObject(s, nullptr); }

int TStringList::AddObject(std::string_view s, void* object) {
    int index = Count();
    if (sorted_) {
        if (Find(s, index)) {
            if (duplicates_ == dupIgnore) return index;
            if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    for (const auto& item : other.items_) AddObject(item.Text, item.Object);
}

void TStringList::Insert(int index, std::string_view s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, std::string_view s, void* object) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    std::swap(items_[a], items_[b]);
}

void TStringList::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from);
    CheckIndex(to);
    Item item = std::move(items_[from]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
}

void TStringList::Assign(const TStringList& other) {
    if (this == &other) return;
    *this = other;
}

int TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(items_[i].Text, s) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].Object == object) return i;
    return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
    // The first of equal strings, so dupIgnore reports the existing one.
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (Compare(items_[mid].Text, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && Compare(items_[lo].Text, s) == 0;
}

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.Text, b.Text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    // The comparison looks items up by index, so sort an index permutation.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sortedItems;
    sortedItems.reserve(items_.size());
    for (int i : order) sortedItems.push_back(std::move(items_[i]));
    items_ = std::move(sortedItems);
}

void TStringList::SetSorted(bool value) {
    if (value && !sorted_) Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == caseSensitive_) return;
    caseSensitive_ = value;
    if (sorted_) Sort();
}

std::string TStringList::Names(int index) const {
    const std::string& s = Get(index);
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = Get(index);
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[i].Text;
        size_t p = s.find(NameValueSeparator);
        if (p != std::string::npos && Compare(std::string_view(s).substr(0, p), name) == 0) return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line(name);
    line += NameValueSeparator;
    line += value;
    if (i < 0) {
        Add(line);
    } else if (sorted_) {
        Delete(i);
        Add(line);
    } else {
        items_[i].Text = std::move(line);
    }
}

std::string TStringList::Delimited(char delimiter, char quote) const {
    if (Count() == 1 && items_[0].Text.empty()) return std::string(2, quote);
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) out += delimiter;
        const std::string& s = items_[i].Text;
        bool needsQuotes = s.find(quote) != std::string::npos || s.find(delimiter) != std::string::npos;
        if (!StrictDelimiter)
            for (char c : s)
                if (static_cast<unsigned char>(c) <= 32) needsQuotes = true;
        out += needsQuotes ? AnsiQuotedStr(s, quote) : s;
    }
    return out;
}

void TStringList::SetDelimited(std::string_view text, char delimiter, char quote) {
    Clear();
    auto blank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; };
    size_t i = 0, n = text.size();
    if (!StrictDelimiter)
        while (i < n && blank(text[i])) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == quote) {
            // Up to the closing quote, doubled quotes made single; an
            // unterminated quote takes the rest.
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            size_t start = i;
            while (i < n && text[i] != delimiter && (StrictDelimiter || !blank(text[i]))) ++i;
            item.assign(text.substr(start, i - start));
        }
        Add(item);
        if (!StrictDelimiter)
            while (i < n && blank(text[i])) ++i;
        if (i < n && text[i] == delimiter) {
            if (i + 1 == n) Add("");
            ++i;
            if (!StrictDelimiter)
                while (i < n && blank(text[i])) ++i;
        }
    }
}

std::string TStringList::DelimitedText() const { return Delimited(Delimiter, QuoteChar); }
void TStringList::SetDelimitedText(std::string_view text) { SetDelimited(text, Delimiter, QuoteChar); }
std::string TStringList::CommaText() const { return Delimited(',', '"'); }
void TStringList::SetCommaText(std::string_view text) { SetDelimited(text, ',', '"'); }

std::string TStringList::Text() const {
    std::string out;
    for (const auto& item : items_) {
        out += item.Text;
        out += LineBreak;
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        Add(text.substr(start, i - start));
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
    }
}

void TStringList::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EInOutError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(errno));
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    SetText(text);
}

void TStringList::SaveToFile(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(errno));
    std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw EInOutError("Unable to write to \"" + fileName + "\". " + SysErrorMessage(errno));
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> v;
    v.reserve(items_.size());
    for (const auto& item : items_) v.push_back(item.Text);
    return v;
}
