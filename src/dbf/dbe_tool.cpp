#include "dbf/dbe_tool.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_glbl.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dbf {

TdvVariant::TdvVariant(size_t capacity) {
    if (capacity > 0) buffer_.resize(capacity);
}

bool TdvVariant::Assign(const TdvVariant* source) {
    if (source == nullptr) return false;
    buffer_.assign(source->buffer_.begin(), source->buffer_.begin() + static_cast<std::ptrdiff_t>(source->length_));
    length_ = source->length_;
    type_ = source->type_;
    return true;
}

void TdvVariant::Clear() {
    std::vector<uint8_t>().swap(buffer_);
    length_ = 0;
    type_ = Empty;
}

void TdvVariant::SetLength(size_t n) {
    if (buffer_.size() < n) buffer_.resize(n);
    length_ = n;
}

void TdvVariant::Store(const void* bytes, size_t n, Type type) {
    SetLength(n);
    if (n > 0) std::memcpy(buffer_.data(), bytes, n);
    type_ = type;
}

void TdvVariant::SetString(std::string_view text) { Store(text.data(), text.size(), Text); }
void TdvVariant::SetFloat(double x) { Store(&x, sizeof x, Float); }
void TdvVariant::SetInteger(int32_t i) { Store(&i, sizeof i, Integer); }
void TdvVariant::SetBoolean(bool b) {
    uint8_t v = b ? 1 : 0;
    Store(&v, 1, Logical);
}
void TdvVariant::SetRaw(const void* bytes, size_t n) { Store(bytes, n, Raw); }

void TdvVariant::AppendRaw(const void* bytes, size_t n) {
    size_t old = length_;
    SetLength(old + n);
    if (n > 0) std::memcpy(buffer_.data() + old, bytes, n);
    type_ = Raw;
}

void TdvVariant::UpperCase() { SetString(Utf8UpperCase(AsString())); }

void TdvVariant::PadTo(size_t n) {
    if (type_ != Text || n <= length_) return;
    size_t old = length_;
    SetLength(n);
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(old), buffer_.begin() + static_cast<std::ptrdiff_t>(n), ' ');
}

void TdvVariant::TrimTrailingBlanks() {
    if (type_ != Text) return;
    while (length_ > 0 && buffer_[length_ - 1] == ' ') --length_;
}

std::string TdvVariant::AsString() const {
    switch (type_) {
    case Text:
    case Raw: return std::string(reinterpret_cast<const char*>(buffer_.data()), length_);
    case Float: {
        char text[64];
        auto r = std::to_chars(text, text + sizeof text, AsFloat());
        return std::string(text, r.ptr);
    }
    case Integer: return DBFDate().DTOC(AsDate());
    case Logical: return AsBoolean() ? std::string(1, kTrueChars[0]) : std::string(1, kFalseChars[0]);
    default: return {};
    }
}

double TdvVariant::AsFloat() const {
    switch (type_) {
    case Text: {
        std::string text = AsString();
        size_t b = text.find_first_not_of(' ');
        if (b == std::string::npos) return 0;
        size_t e = text.find_last_not_of(' ');
        const char* first = text.data() + b;
        const char* last = text.data() + e + 1;
        if (*first == '+') ++first;
        double value = 0;
        auto r = std::from_chars(first, last, value);
        if (r.ec != std::errc() || r.ptr != last) throw EConvertError("'" + text + "' is not a valid floating point value");
        return value;
    }
    case Float:
    case Raw: {
        double value = 0;
        if (length_ >= sizeof value) std::memcpy(&value, buffer_.data(), sizeof value);
        return value;
    }
    case Integer: {
        int32_t value = 0;
        std::memcpy(&value, buffer_.data(), sizeof value);
        return value;
    }
    case Logical: return AsBoolean() ? 1 : 0;
    default: return 0;
    }
}

int32_t TdvVariant::AsDate() const {
    switch (type_) {
    case Text: return DBFDate().StoD(AsString());
    case Float: {
        double t = std::trunc(AsFloat());
        if (!(t > 0 && t < 2147483647.0)) return 0;
        return DBFDate().StoD(DBFDate().DTOS(static_cast<int32_t>(t)));
    }
    case Integer:
    case Raw: {
        int32_t value = 0;
        std::memcpy(&value, buffer_.data(), std::min(length_, sizeof value));
        return value;
    }
    default: return 0;
    }
}

bool TdvVariant::AsBoolean() const {
    switch (type_) {
    case Text: return length_ > 0 && IsTrueChar(static_cast<char>(buffer_[0]));
    case Float: return std::trunc(AsFloat()) != 0;
    case Integer: return AsFloat() != 0;
    case Logical:
    case Raw: return length_ > 0 && buffer_[0] != 0;
    default: return false;
    }
}

int TdvVariant::Compare(const TdvVariant* other, int& matched, const uint8_t* collation, int partialResult) const {
    return CompareImpl(other, matched, collation, partialResult, false);
}

int TdvVariant::CompareRaw(const TdvVariant* other, int& matched, const uint8_t* collation,
                           int partialResult) const {
    return CompareImpl(other, matched, collation, partialResult, true);
}

int TdvVariant::CompareImpl(const TdvVariant* other, int& matched, const uint8_t* collation, int partialResult,
                            bool numbersAsRaw) const {
    matched = 0;
    if (type_ == Empty) return (other == nullptr || other->type_ == Empty) ? 0 : -1;
    if (other == nullptr) return 1;
    if (other->type_ == Empty) return 1;
    Type type = type_;
    if (type_ == Raw) type = other->type_;
    else if (other->type_ != Raw && other->type_ != type_) throw EDravelError("Variant types mismatch for compare");
    if (length_ == 0 || other->length_ == 0) {
        if (length_ == other->length_) return 0;
        return length_ == 0 ? -1 : 1;
    }
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (numbersAsRaw && (type == Float || type == Integer)) type = Raw;
    switch (type) {
    case Text: {
        const uint8_t* a = buffer_.data();
        const uint8_t* b = other->buffer_.data();
        for (size_t i = 0; i < length_; ++i) {
            uint8_t x = a[i];
            uint8_t y = i < other->length_ ? b[i] : ' ';
            if (collation != nullptr) {
                x = collation[x];
                y = collation[y];
            }
            matched = static_cast<int>(i) + 1;
            if (x != y) return x < y ? -1 : 1;
        }
        matched = static_cast<int>(length_) + 1;
        return length_ >= other->length_ ? 0 : partialResult;
    }
    case Float: return sign(AsFloat(), other->AsFloat());
    case Integer: {
        int32_t a = 0, b = 0;
        std::memcpy(&a, buffer_.data(), std::min(length_, sizeof a));
        std::memcpy(&b, other->buffer_.data(), std::min(other->length_, sizeof b));
        return sign(a, b);
    }
    case Logical: {
        bool a = buffer_[0] != 0, b = other->buffer_[0] != 0;
        if (buffer_[0] == other->buffer_[0]) return 0;
        return sign(a, b);
    }
    default: {
        size_t n = std::min(length_, other->length_);
        int c = std::memcmp(buffer_.data(), other->buffer_.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
        return sign(length_, other->length_);
    }
    }
}

void TdvHugeSet::Grow(int64_t n) {
    if (n < 0) return;
    size_t need = static_cast<size_t>(n / kPageBits) + 1;
    while (pages_.size() < need) pages_.push_back(std::make_unique<uint8_t[]>(kPageBytes));
    highest_ = std::max(highest_, n);
}

void TdvHugeSet::Clear() {
    pages_.clear();
    highest_ = -1;
}

void TdvHugeSet::Invert() {
    for (auto& page : pages_) {
        for (int64_t i = 0; i < kPageBytes; ++i) page[i] = static_cast<uint8_t>(~page[i]);
    }
}

void TdvHugeSet::AndWith(TdvHugeSet& other) {
    int64_t top = std::max(highest_, other.highest_);
    Grow(top);
    other.Grow(top);
    for (size_t p = 0; p < pages_.size(); ++p) {
        for (int64_t i = 0; i < kPageBytes; ++i) pages_[p][i] &= other.pages_[p][i];
    }
}

void TdvHugeSet::OrWith(TdvHugeSet& other) {
    int64_t top = std::max(highest_, other.highest_);
    Grow(top);
    other.Grow(top);
    for (size_t p = 0; p < pages_.size(); ++p) {
        for (int64_t i = 0; i < kPageBytes; ++i) pages_[p][i] |= other.pages_[p][i];
    }
}

void TdvHugeSet::SetBit(int64_t n, int op) {
    if (n < 0) return;
    Grow(n);
    uint8_t& byte = pages_[static_cast<size_t>(n / kPageBits)][(n / 8) % kPageBytes];
    int bit = static_cast<int>(n % 8);
    if (op == 0) byte &= kBitClear[bit];
    else if (op == 1) byte |= kBitMask[bit];
    else byte ^= kBitMask[bit];
}

bool TdvHugeSet::TestBit(int64_t n) const {
    if (n < 0 || n > highest_) return false;
    return (pages_[static_cast<size_t>(n / kPageBits)][(n / 8) % kPageBytes] & kBitMask[n % 8]) != 0;
}

std::string DefaultExtension(const std::string& name, const std::string& ext) {
    size_t slash = name.rfind(kPathDelimiter);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
    return name + ext;
}

std::string BaseName(const std::string& name) {
    size_t slash = name.rfind(kPathDelimiter);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string PadPChar(std::string_view text, char c, size_t n) {
    std::string out(text.substr(0, text.find('\0')));
    if (out.size() < n) out.append(n - out.size(), c);
    return out;
}

}  // namespace dbf
