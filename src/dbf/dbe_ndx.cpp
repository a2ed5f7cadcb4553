#include "dbf/dbe_ndx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dbf {

namespace {

constexpr double kNdxNoDate = 1.0E100;

// The page images of the bulk build, one per tree level.
class NdxBuilder {
public:
    NdxBuilder(DVO_DiskFile& file, int keyLength, int entrySize, int maxKeys)
        : file_(file), keyLength_(keyLength), entrySize_(entrySize), maxKeys_(maxKeys) {}

    int32_t NextFree = 1;

    void Add(int level, int32_t ref, const uint8_t* key) {
        if (level >= DVobjNDXFile::kMaxLevels) RaiseError("Index file %s is corrupted", file_.FileName().c_str());
        if (static_cast<int>(levels_.size()) <= level) levels_.push_back(Level{});
        Level& l = levels_[static_cast<size_t>(level)];
        if (l.count == maxKeys_) Close(level);
        Level& m = levels_[static_cast<size_t>(level)];
        uint8_t* e = m.page.data() + 4 + m.count * entrySize_;
        PutLE32(e, level > 0 ? static_cast<uint32_t>(ref) : 0);
        PutLE32(e + 4, level > 0 ? 0 : static_cast<uint32_t>(ref));
        std::memcpy(e + 8, key, static_cast<size_t>(keyLength_));
        ++m.count;
    }

    // Writes what is left from level 0 upward; answers the root page.
    int32_t Finish() {
        if (levels_.empty() || levels_[0].count == 0) {
            std::array<uint8_t, DVobjNDXFile::kPageBytes> zero{};
            int32_t page = NextFree++;
            file_.WriteAt(zero.data(), zero.size(), int64_t{page} * DVobjNDXFile::kPageBytes);
            return page;
        }
        int32_t root = 0;
        for (size_t level = 0; level < levels_.size(); ++level) {
            if (levels_[level].count == 0) continue;
            if (level + 1 < levels_.size()) {
                Close(static_cast<int>(level));
            } else {
                root = Write(static_cast<int>(level));
            }
        }
        return root;
    }

private:
    struct Level {
        std::array<uint8_t, DVobjNDXFile::kPageBytes> page{};
        int count = 0;
    };

    int32_t Write(int level) {
        Level& l = levels_[static_cast<size_t>(level)];
        // Above the leaves the last entry is the uncounted pointer entry.
        PutLE16(l.page.data(), static_cast<uint32_t>(level > 0 ? l.count - 1 : l.count));
        int32_t page = NextFree++;
        file_.WriteAt(l.page.data(), l.page.size(), int64_t{page} * DVobjNDXFile::kPageBytes);
        return page;
    }

    void Close(int level) {
        int32_t page = Write(level);
        Level& l = levels_[static_cast<size_t>(level)];
        std::array<uint8_t, DVobjNDXFile::kMaxKeyLength> last{};
        std::memcpy(last.data(), l.page.data() + 4 + (l.count - 1) * entrySize_ + 8, static_cast<size_t>(keyLength_));
        l.page.fill(0);
        l.count = 0;
        Add(level + 1, page, last.data());
    }

    DVO_DiskFile& file_;
    int keyLength_, entrySize_, maxKeys_;
    std::vector<Level> levels_;
};

}  // namespace

int64_t DVobjNDXFile::Build(DVO_dBHandler& table, const std::string& path, const std::string& keyExpr,
                            bool unique) {
    TdvExpUserLink* link = table.ExpLink();
    int32_t savedWidth = link ? link->StrWidth : 10;
    if (link) link->StrWidth = 1;  // STR() without a width in NDX keys
    struct Restore {
        TdvExpUserLink* link;
        int32_t width;
        ~Restore() {
            if (link) link->StrWidth = width;
        }
    } restore{link, savedWidth};

    TdvExpHandler expr(link, table.TableBaseName(), keyExpr);
    TdvExpValue value;
    table.GoTo(kGoFirst);
    if (table.Eof()) table.GoTo(0);  // the blank record tells the key type
    expr.Evaluate(value);
    char type;
    int keyLength;
    switch (value.Type) {
    case kExpText: type = 'C'; keyLength = static_cast<int>(value.Text.size()); break;
    case kExpBoolean: type = 'C'; keyLength = 1; break;
    case kExpDate: type = 'D'; keyLength = 8; break;
    case kExpNumber:
    case kExpInteger: type = 'N'; keyLength = 12; break;
    default: RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
    }
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength);
    const int entrySize = (keyLength + 8 + 3) / 4 * 4;
    const int maxKeys = 504 / entrySize;
    const int storedLength = type == 'C' ? keyLength : 8;

    TdvSort sort(keyLength + 1, nullptr, true, unique);
    TdvVariant key;
    for (bool more = !table.Eof() && table.RecNo() > 0; more; table.GoTo(kGoNext), more = !table.Eof()) {
        expr.Evaluate(value);
        if (type == 'C') {
            key.SetString(value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text);
        } else {
            double x = value.Number;
            if (type == 'D' && x < 0.1) x = kNdxNoDate;
            key.SetFloat(x);
        }
        sort.AddKey(key, static_cast<int32_t>(table.RecNo()));
    }

    DVO_DiskFile file(path, true, false);
    file.CreateAndOpen();
    NdxBuilder builder(file, storedLength, entrySize, maxKeys);
    int64_t keys = 0;
    int32_t rec = 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(storedLength));
    for (bool ok = sort.NextUnique(key, rec); ok; ok = sort.NextUnique(key, rec)) {
        if (type == 'C') {
            std::fill(bytes.begin(), bytes.end(), ' ');
            std::memcpy(bytes.data(), key.Data(), std::min<size_t>(key.Length(), bytes.size()));
        } else {
            double x = key.AsFloat();
            std::memcpy(bytes.data(), &x, 8);
        }
        builder.Add(0, rec, bytes.data());
        ++keys;
    }
    int32_t root = builder.Finish();

    std::array<uint8_t, kPageBytes> header{};
    PutLE32(header.data(), static_cast<uint32_t>(root));
    PutLE32(header.data() + 4, static_cast<uint32_t>(builder.NextFree));
    PutLE16(header.data() + 12, static_cast<uint32_t>(storedLength));
    PutLE16(header.data() + 14, static_cast<uint32_t>(maxKeys));
    PutLE16(header.data() + 16, type == 'C' ? 0 : 1);
    PutLE16(header.data() + 18, static_cast<uint32_t>(entrySize));
    header[23] = unique ? 1 : 0;
    std::memcpy(header.data() + 24, keyExpr.data(), std::min<size_t>(keyExpr.size(), kPageBytes - 25));
    file.WriteAt(header.data(), header.size(), 0);
    file.Close();
    return keys;
}

// ---- reading ---------------------------------------------------------------

DVobjNDXFile::DVobjNDXFile(const std::string& path) : path_(path) {
    file_ = std::make_unique<DVO_DiskFile>(path, false, true);
    if (!file_->Exists()) RaiseError("File %s could not be found", path.c_str());
    try {
        file_->Open();
    } catch (const EDravelError&) {
        RaiseError("File %s could not be found", path.c_str());
    }
    std::array<uint8_t, kPageBytes> h{};
    int64_t size = file_->FileSize();
    if (size < 2 * kPageBytes || file_->ReadAt(h.data(), kPageBytes, 0) != kPageBytes) Corrupt();
    pageCount_ = size / kPageBytes;
    rootPage_ = GetLE32(h.data());
    keyLength_ = GetLE16(h.data() + 12);
    maxKeys_ = GetLE16(h.data() + 14);
    entrySize_ = GetLE16(h.data() + 18);
    keyType_ = GetLE16(h.data() + 16) ? 'N' : 'C';
    unique_ = (h[23] & 1) != 0;
    const char* expr = reinterpret_cast<const char*>(h.data() + 24);
    keyExpr_.assign(expr, strnlen(expr, kPageBytes - 24));
    if (rootPage_ < 1 || rootPage_ >= pageCount_ || keyLength_ < 1 || keyLength_ > kMaxKeyLength ||
        (keyType_ == 'N' && keyLength_ != 8) || entrySize_ < keyLength_ + 8 || maxKeys_ < 2 ||
        4 + (maxKeys_ + 1) * entrySize_ > kPageBytes + entrySize_)
        Corrupt();
}

DVobjNDXFile::~DVobjNDXFile() = default;

void DVobjNDXFile::Corrupt() const { RaiseError("Index file %s is corrupted", path_.c_str()); }

void DVobjNDXFile::LoadFrame(int32_t page, Frame& f) {
    // Every page is loaded at most a few times per walk; more loads than the
    // file has pages twice over means the pages point in a cycle.
    if (page < 1 || page >= pageCount_ || ++loads_ > 2 * pageCount_ + 2 * kMaxLevels) Corrupt();
    f.bytes.assign(kPageBytes, 0);
    if (file_->ReadAt(f.bytes.data(), kPageBytes, int64_t{page} * kPageBytes) != kPageBytes) Corrupt();
    f.page = page;
    f.index = 0;
    int n = GetLE16(f.bytes.data());
    f.interior = GetLE32(f.bytes.data() + 4) != 0;
    f.count = f.interior ? n + 1 : n;
    if (n > maxKeys_ || 4 + f.count * entrySize_ > kPageBytes) Corrupt();
}

void DVobjNDXFile::DescendFirst() {
    while (stack_.back().interior) {
        if (static_cast<int>(stack_.size()) >= kMaxLevels) Corrupt();
        const Frame& top = stack_.back();
        int32_t child = GetLE32(top.bytes.data() + 4 + top.index * entrySize_);
        Frame f;
        LoadFrame(child, f);
        stack_.push_back(std::move(f));
    }
}

bool DVobjNDXFile::Settle() {
    for (;;) {
        if (stack_.empty()) {
            eof_ = true;
            recNo_ = 0;
            return false;
        }
        Frame& top = stack_.back();
        if (top.index < top.count) {
            if (!top.interior) {
                TakeEntry();
                return true;
            }
            DescendFirst();
            continue;
        }
        stack_.pop_back();
        if (!stack_.empty()) ++stack_.back().index;
    }
}

void DVobjNDXFile::TakeEntry() {
    const Frame& f = stack_.back();
    const uint8_t* e = f.bytes.data() + 4 + f.index * entrySize_;
    recNo_ = GetLE32(e + 4);
    if (keyType_ == 'C') {
        size_t n = static_cast<size_t>(keyLength_);
        while (n > 0 && e[8 + n - 1] == ' ') --n;
        key_.SetString(std::string_view(reinterpret_cast<const char*>(e + 8), n));
    } else {
        double x;
        std::memcpy(&x, e + 8, 8);
        key_.SetFloat(x);
    }
    eof_ = false;
}

bool DVobjNDXFile::First() {
    stack_.clear();
    loads_ = 0;
    Frame root;
    LoadFrame(rootPage_, root);
    stack_.push_back(std::move(root));
    return Settle();
}

bool DVobjNDXFile::Next() {
    if (stack_.empty() || eof_) return false;
    ++stack_.back().index;
    return Settle();
}

int DVobjNDXFile::CompareEntry(const Frame& f, int i, const TdvVariant& key, bool exact) const {
    const uint8_t* e = f.bytes.data() + 4 + i * entrySize_ + 8;
    if (keyType_ == 'C') {
        std::string text = key.AsString();
        size_t n = exact ? static_cast<size_t>(keyLength_) : std::min(text.size(), static_cast<size_t>(keyLength_));
        text.resize(static_cast<size_t>(keyLength_), ' ');
        int c = std::memcmp(text.data(), e, n);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double x;
    std::memcpy(&x, e, 8);
    double k = key.AsFloat();
    return k < x ? -1 : k > x ? 1 : 0;
}

int32_t DVobjNDXFile::Find(const TdvVariant& key, bool exact) {
    stack_.clear();
    loads_ = 0;
    Frame root;
    LoadFrame(rootPage_, root);
    stack_.push_back(std::move(root));
    for (;;) {
        Frame& top = stack_.back();
        if (!top.interior) {
            while (top.index < top.count && CompareEntry(top, top.index, key, exact) > 0) ++top.index;
            break;
        }
        // The first subtree whose highest key is not below the sought key;
        // the pointer entry holds the rest.
        while (top.index < top.count - 1 && CompareEntry(top, top.index, key, exact) > 0) ++top.index;
        if (static_cast<int>(stack_.size()) >= kMaxLevels) Corrupt();
        Frame f;
        LoadFrame(GetLE32(top.bytes.data() + 4 + top.index * entrySize_), f);
        stack_.push_back(std::move(f));
    }
    if (!Settle()) return 0;
    const Frame& leaf = stack_.back();
    return CompareEntry(leaf, leaf.index, key, exact) == 0 ? recNo_ : 0;
}

}  // namespace dbf
