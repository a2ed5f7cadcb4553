#include "dbf/dbe_ntx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbf {

namespace {

// The page images of the bulk build, one per tree level.
class NtxBuilder {
public:
    NtxBuilder(DVO_DiskFile& file, int keyLength, int maxKeys, int fill)
        : file_(file), keyLength_(keyLength), entrySize_(keyLength + 8), maxKeys_(maxKeys), fill_(fill) {}

    int32_t NextFree = DVobjNTXFile::kPageBytes;

    // While finishing, a level may take one item beyond the fill (a page has
    // MaxKeys + 1 slots), so that closing the last pages never leaves a page
    // that holds nothing but its pointer item.
    void Add(size_t level, int32_t rec, const uint8_t* key, int32_t child, bool finishing = false) {
        if (level >= DVobjNTXFile::kMaxLevels) RaiseError("Index file %s is corrupted", file_.FileName().c_str());
        while (levels_.size() <= level) levels_.push_back(Fresh());
        if (levels_[level].count >= fill_ && !(finishing && levels_[level].count <= maxKeys_)) {
            if (level == 0) {
                // A full leaf goes out; the key that follows it goes up alone
                // as the item between this leaf and the next.
                lastLeaf_ = levels_[0];
                lastLeafAt_ = Write(levels_[0], levels_[0].count);
                levels_[0] = Fresh();
                Add(1, rec, key, lastLeafAt_);
                lastWentUp_ = true;
                return;
            }
            Image& full = levels_[level];
            uint8_t* last = Slot(full, full.count - 1);
            std::vector<uint8_t> upKey(last + 8, last + 8 + keyLength_);
            int32_t upRec = GetLE32(last + 4);
            PutLE32(last + 4, 0);  // the pointer item's record means nothing
            int32_t page = Write(full, full.count - 1);
            levels_[level] = Fresh();
            Add(level + 1, upRec, upKey.data(), page);
        }
        Store(levels_[level], rec, key, child);
        if (level == 0) lastWentUp_ = false;
    }

    // Writes what is left from level 0 upward; answers the root offset.
    int32_t Finish() {
        if (levels_.empty()) levels_.push_back(Fresh());
        if (levels_[0].count == 0 && levels_.size() > 1 && lastWentUp_ && lastLeaf_.count >= 2) {
            // The final key closed a leaf and went up alone; as the last item
            // of its level it would become the pointer item and be lost. The
            // full leaf gives its own last key up instead, and the final key
            // makes a leaf of its own.
            Image& up = levels_[1];
            uint8_t* sep = Slot(up, up.count - 1);
            std::vector<uint8_t> finalKey(sep + 8, sep + 8 + keyLength_);
            int32_t finalRec = GetLE32(sep + 4);
            uint8_t* leafLast = Slot(lastLeaf_, lastLeaf_.count - 1);
            std::memcpy(sep + 4, leafLast + 4, static_cast<size_t>(4 + keyLength_));
            std::memset(leafLast, 0, static_cast<size_t>(entrySize_));
            --lastLeaf_.count;
            WriteAt(lastLeaf_, lastLeaf_.count, lastLeafAt_);
            Store(levels_[0], finalRec, finalKey.data(), 0);
        }
        int32_t root = 0;
        for (size_t level = 0; level < levels_.size(); ++level) {
            Image& image = levels_[level];
            bool top = level + 1 == levels_.size();
            if (image.count == 0) {
                if (top) root = Write(image, 0);  // an empty tree
                continue;
            }
            uint8_t* last = Slot(image, image.count - 1);
            std::vector<uint8_t> upKey(last + 8, last + 8 + keyLength_);
            int32_t upRec = GetLE32(last + 4);
            if (level > 0) PutLE32(last + 4, 0);
            int32_t page = Write(image, level > 0 ? image.count - 1 : image.count);
            if (top) root = page;
            else Add(level + 1, upRec, upKey.data(), page, true);
        }
        return root;
    }

private:
    struct Image {
        std::vector<uint8_t> page;
        int count = 0;
    };

    Image Fresh() const {
        Image image;
        image.page.assign(DVobjNTXFile::kPageBytes, 0);
        for (int j = 0; j <= maxKeys_; ++j)
            PutLE16(image.page.data() + 2 + 2 * j, static_cast<uint32_t>(2 * maxKeys_ + 4 + j * entrySize_));
        return image;
    }
    uint8_t* Slot(Image& image, int j) { return image.page.data() + 2 * maxKeys_ + 4 + j * entrySize_; }
    void Store(Image& image, int32_t rec, const uint8_t* key, int32_t child) {
        uint8_t* item = Slot(image, image.count);
        PutLE32(item, static_cast<uint32_t>(child));
        PutLE32(item + 4, static_cast<uint32_t>(rec));
        std::memcpy(item + 8, key, static_cast<size_t>(keyLength_));
        ++image.count;
    }
    int32_t Write(Image& image, int count) {
        int32_t at = NextFree;
        NextFree += DVobjNTXFile::kPageBytes;
        WriteAt(image, count, at);
        return at;
    }
    void WriteAt(Image& image, int count, int32_t at) {
        PutLE16(image.page.data(), static_cast<uint32_t>(count));
        file_.WriteAt(image.page.data(), DVobjNTXFile::kPageBytes, at);
    }

    DVO_DiskFile& file_;
    int keyLength_, entrySize_, maxKeys_, fill_;
    std::vector<Image> levels_;
    Image lastLeaf_;
    int32_t lastLeafAt_ = 0;
    bool lastWentUp_ = false;
};

}  // namespace

std::string DVobjNTXFile::NumberKey(double value, int length, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", length, decimals, std::fabs(value));
    std::string text(buf);
    if (static_cast<int>(text.size()) > length) text = text.substr(text.size() - static_cast<size_t>(length));
    std::replace(text.begin(), text.end(), ' ', '0');
    if (value < 0)
        for (char& c : text)
            if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    return text;
}

std::string DVobjNTXFile::DateKey(int32_t julian) {
    return julian < 1 ? std::string("00000000") : DBFDate().DTOS(julian);
}

int64_t DVobjNTXFile::Build(DVO_dBHandler& table, const std::string& path, const Definition& def) {
    TdvExpUserLink* link = table.ExpLink();
    int32_t savedWidth = link ? link->StrWidth : 10;
    if (link) link->StrWidth = -1;  // STR() without a width keeps its argument's
    struct Restore {
        TdvExpUserLink* link;
        int32_t width;
        ~Restore() {
            if (link) link->StrWidth = width;
        }
    } restore{link, savedWidth};

    TdvExpHandler key(link, table.TableBaseName(), def.KeyExpr);
    std::unique_ptr<TdvExpHandler> condition;
    if (!def.ForExpr.empty()) condition = std::make_unique<TdvExpHandler>(link, table.TableBaseName(), def.ForExpr);
    TdvExpValue value;
    table.GoTo(kGoFirst);
    if (table.Eof()) table.GoTo(0);
    key.Evaluate(value);
    char type;
    int keyLength = 0, decimals = 0;
    switch (value.Type) {
    case kExpText: type = 'C'; keyLength = static_cast<int>(value.Text.size()); break;
    case kExpBoolean: type = 'C'; keyLength = 1; break;
    case kExpDate: type = 'D'; keyLength = 8; break;
    case kExpNumber:
    case kExpInteger: {
        type = 'N';
        std::string name = def.KeyExpr.substr(0, def.KeyExpr.find(' '));
        int no = table.FindField(name);
        keyLength = no > 0 ? table.FieldLength(no) : 18;
        decimals = no > 0 ? table.FieldDecimals(no) : 4;
        break;
    }
    default: RaiseError("Index expression %s cannot be evaluated", def.KeyExpr.c_str());
    }
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength);
    const int maxKeys = MaxKeysFor(keyLength);

    TdvSort sort(keyLength + 1, nullptr, def.Ascending, def.Unique);
    TdvVariant sortKey;
    for (bool more = !table.Eof() && table.RecNo() > 0; more; table.GoTo(kGoNext), more = !table.Eof()) {
        if (condition) {
            TdvExpValue ok;
            condition->Evaluate(ok);
            if (ok.Type != kExpBoolean || !ok.Logical) continue;
        }
        key.Evaluate(value);
        switch (type) {
        case 'C': sortKey.SetString(value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text); break;
        case 'D': sortKey.SetString(DateKey(static_cast<int32_t>(value.Number))); break;
        default: sortKey.SetString(NumberKey(value.Number, keyLength, decimals)); break;
        }
        sort.AddKey(sortKey, static_cast<int32_t>(table.RecNo()));
    }
    const int64_t count = sort.KeyCount();
    int64_t d = count / maxKeys + 1;
    int fill = static_cast<int>(count / d + (d * (count / d) < count ? 1 : 0));
    fill = std::clamp(fill, 2, maxKeys);

    DVO_DiskFile file(path, true, false);
    file.CreateAndOpen();
    NtxBuilder builder(file, keyLength, maxKeys, fill);
    int64_t keys = 0;
    int32_t rec = 0;
    std::string padded;
    for (bool ok = sort.NextUnique(sortKey, rec); ok; ok = sort.NextUnique(sortKey, rec)) {
        padded = sortKey.AsString();
        padded.resize(static_cast<size_t>(keyLength), ' ');
        builder.Add(0, rec, reinterpret_cast<const uint8_t*>(padded.data()), 0);
        ++keys;
    }
    int32_t root = builder.Finish();

    std::vector<uint8_t> header(kPageBytes, 0);
    uint8_t* h = header.data();
    PutLE16(h, def.ForExpr.empty() ? 6 : 7);
    PutLE16(h + 2, 1);
    PutLE32(h + 4, static_cast<uint32_t>(root));
    PutLE16(h + 12, static_cast<uint32_t>(keyLength + 8));
    PutLE16(h + 14, static_cast<uint32_t>(keyLength));
    PutLE16(h + 16, static_cast<uint32_t>(decimals));
    PutLE16(h + 18, static_cast<uint32_t>(maxKeys));
    PutLE16(h + 20, 1);
    std::memcpy(h + 22, def.KeyExpr.data(), std::min<size_t>(def.KeyExpr.size(), 255));
    h[278] = def.Unique ? 1 : 0;
    h[279] = def.Ascending ? 0 : 1;
    if (!def.ForExpr.empty()) std::memcpy(h + 282, def.ForExpr.data(), std::min<size_t>(def.ForExpr.size(), 255));
    file.WriteAt(h, kPageBytes, 0);
    file.Close();
    return keys;
}

// ---- reading ---------------------------------------------------------------

DVobjNTXFile::DVobjNTXFile(const std::string& path) : path_(path) {
    file_ = std::make_unique<DVO_DiskFile>(path, false, true);
    if (!file_->Exists()) RaiseError("File %s could not be found", path.c_str());
    try {
        file_->Open();
    } catch (const EDravelError&) {
        RaiseError("File %s could not be found", path.c_str());
    }
    std::vector<uint8_t> h(kPageBytes, 0);
    size_ = file_->FileSize();
    if (size_ < 2 * kPageBytes || file_->ReadAt(h.data(), kPageBytes, 0) != kPageBytes) Corrupt();
    uint16_t signature = GetLE16(h.data());
    counter_ = GetLE16(h.data() + 2);
    root_ = GetLE32(h.data() + 4);
    entrySize_ = GetLE16(h.data() + 12);
    keyLength_ = GetLE16(h.data() + 14);
    decimals_ = GetLE16(h.data() + 16);
    maxKeys_ = GetLE16(h.data() + 18);
    unique_ = (h[278] & 1) != 0;
    descending_ = (h[279] & 1) != 0;
    auto text = [&](size_t at, size_t max) {
        const char* p = reinterpret_cast<const char*>(h.data() + at);
        return std::string(p, strnlen(p, max));
    };
    keyExpr_ = text(22, 256);
    if (signature & 1) forExpr_ = text(282, kPageBytes - 282);
    if (root_ < kPageBytes || root_ > size_ - kPageBytes || keyLength_ < 1 || keyLength_ > kMaxKeyLength ||
        entrySize_ != keyLength_ + 8 || maxKeys_ < 2 || 2 * maxKeys_ + 4 + (maxKeys_ + 1) * entrySize_ > kPageBytes)
        Corrupt();
}

DVobjNTXFile::~DVobjNTXFile() = default;

void DVobjNTXFile::Corrupt() const { RaiseError("Index file %s is corrupted", path_.c_str()); }

void DVobjNTXFile::Push(int32_t offset) {
    // A walk loads each page about once; more loads than the file has pages
    // twice over means the pages point in a cycle.
    if (offset < kPageBytes || offset > size_ - kPageBytes || static_cast<int>(stack_.size()) >= kMaxLevels ||
        ++loads_ > 2 * (size_ / kPageBytes) + 2 * kMaxLevels)
        Corrupt();
    Frame f;
    f.bytes.assign(kPageBytes, 0);
    if (file_->ReadAt(f.bytes.data(), kPageBytes, offset) != kPageBytes) Corrupt();
    f.offset = offset;
    f.count = GetLE16(f.bytes.data());
    f.index = 0;
    f.descended = false;
    if (f.count > maxKeys_) Corrupt();
    for (int j = 0; j <= f.count; ++j) {
        int at = GetLE16(f.bytes.data() + 2 + 2 * j);
        if (at < 2 || at + entrySize_ > kPageBytes) Corrupt();
    }
    stack_.push_back(std::move(f));
    Frame& top = stack_.back();
    top.interior = GetLE32(Item(top, 0)) != 0;
}

const uint8_t* DVobjNTXFile::Item(const Frame& f, int slot) const {
    return f.bytes.data() + GetLE16(f.bytes.data() + 2 + 2 * slot);
}

bool DVobjNTXFile::Settle() {
    for (;;) {
        if (stack_.empty()) {
            eof_ = true;
            recNo_ = 0;
            key_.clear();
            return false;
        }
        Frame& top = stack_.back();
        if (top.interior && !top.descended && top.index <= top.count) {
            top.descended = true;
            Push(GetLE32(Item(top, top.index)));
            continue;
        }
        if (top.index < top.count) {
            const uint8_t* item = Item(top, top.index);
            recNo_ = GetLE32(item + 4);
            size_t n = static_cast<size_t>(keyLength_);
            while (n > 0 && item[8 + n - 1] == ' ') --n;
            key_.assign(reinterpret_cast<const char*>(item + 8), n);
            eof_ = false;
            return true;
        }
        stack_.pop_back();
    }
}

bool DVobjNTXFile::First() {
    stack_.clear();
    loads_ = 0;
    Push(root_);
    return Settle();
}

bool DVobjNTXFile::Next() {
    if (stack_.empty() || eof_) return false;
    Frame& top = stack_.back();
    ++top.index;
    top.descended = false;
    return Settle();
}

int DVobjNTXFile::Compare(const Frame& f, int slot, const std::string& key, bool exact) const {
    const uint8_t* stored = Item(f, slot) + 8;
    std::string k = key;
    size_t n = exact ? static_cast<size_t>(keyLength_) : std::min(k.size(), static_cast<size_t>(keyLength_));
    k.resize(static_cast<size_t>(keyLength_), ' ');
    int c = std::memcmp(k.data(), stored, n);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return descending_ ? -c : c;
}

int32_t DVobjNTXFile::Find(const std::string& key, bool exact) {
    stack_.clear();
    loads_ = 0;
    Push(root_);
    for (;;) {
        Frame& top = stack_.back();
        while (top.index < top.count && Compare(top, top.index, key, exact) > 0) ++top.index;
        if (!top.interior) break;
        // Keys equal to the sought one may also end the subtree to the left.
        top.descended = true;
        Push(GetLE32(Item(top, top.index)));
    }
    if (!Settle()) return 0;
    const Frame& at = stack_.back();
    return Compare(at, at.index, key, exact) == 0 ? recNo_ : 0;
}

}  // namespace dbf
