#include "dbf/dbe_indx.h"

#include "dbf/dbe_cdx.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_mdx.h"
#include "dbf/dbe_ndx.h"
#include "dbf/dbe_ntx.h"
#include "dbf/dbe_sql.h"

#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// Sets the table's default STR() width for the tag's expressions while they
// are compiled or evaluated.
class StrWidthScope {
public:
    StrWidthScope(DVobjIndexFile& file, int width) {
        if (file.Table() && file.Table()->ExpLink()) {
            link_ = file.Table()->ExpLink();
            saved_ = link_->StrWidth;
            link_->StrWidth = width;
        }
    }
    ~StrWidthScope() {
        if (link_) link_->StrWidth = saved_;
    }

private:
    TdvExpUserLink* link_ = nullptr;
    int32_t saved_ = 10;
};

std::string TrimName(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

// ---------------------------------------------------------------- tag

DVobjIndexTag::DVobjIndexTag(DVobjIndexFile& file, std::string name) : file_(file), tagName_(std::move(name)) {}

DVobjIndexTag::~DVobjIndexTag() = default;

void DVobjIndexTag::Corrupt() const {
    RaiseError("Index file %s is corrupted", (file_.Path() + "->" + tagName_).c_str());
}

std::string DVobjIndexTag::ExprText() const { return keyHandler_ ? keyHandler_->Text() : std::string(); }

std::string DVobjIndexTag::KeyText(const std::string& stored) const {
    size_t n = stored.size();
    while (n > 0 && stored[n - 1] == ' ') --n;
    return stored.substr(0, n);
}

std::string DVobjIndexTag::SearchKey(const std::string& text) const { return text; }

int DVobjIndexTag::CompareKeys(const std::string& search, const std::string& stored, bool partial) const {
    const size_t len = static_cast<size_t>(keyLength_);
    size_t n = partial ? std::min(search.size(), len) : len;
    for (size_t i = 0; i < n; ++i) {
        uint8_t a = i < search.size() ? static_cast<uint8_t>(search[i]) : uint8_t{' '};
        uint8_t b = i < stored.size() ? static_cast<uint8_t>(stored[i]) : uint8_t{' '};
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

void DVobjIndexTag::CompileExpressions() {
    keyHandler_.reset();
    forHandler_.reset();
    DVO_dBHandler* table = file_.Table();
    if (!table) return;
    StrWidthScope width(file_, strWidth_);
    if (!keyExpr_.empty())
        keyHandler_ = std::make_unique<TdvExpHandler>(table->ExpLink(), table->TableBaseName(), keyExpr_);
    if (!forExpr_.empty())
        forHandler_ = std::make_unique<TdvExpHandler>(table->ExpLink(), table->TableBaseName(), forExpr_);
}

bool DVobjIndexTag::EvaluateKey(std::string& stored, bool& passesFor) {
    passesFor = true;
    if (!keyHandler_) return false;
    StrWidthScope width(file_, strWidth_);
    TdvExpValue value;
    keyHandler_->Evaluate(value);
    stored = StoredKey(value);
    if (forHandler_) {
        TdvExpValue ok;
        forHandler_->Evaluate(ok);
        passesFor = ok.Type == kExpBoolean && ok.Logical;
    }
    return true;
}

void DVobjIndexTag::Release() { chain_.clear(); }

void DVobjIndexTag::Push(int32_t page) {
    if (chain_.size() >= static_cast<size_t>(kMaxLevels)) Corrupt();
    // A walk reads each page a bounded number of times; more reads than the
    // file has pages twice over means the pages point in a cycle.
    int64_t limit = 2 * (file_.PlaceLimit() / 512) + 4 * kMaxLevels;
    if (++loads_ > limit) Corrupt();
    DVobjIndexKey page_;
    ReadPage(page, page_);
    page_.Page = page;
    chain_.push_back(std::move(page_));
}

void DVobjIndexTag::LoadRoot() {
    chain_.clear();
    loads_ = 0;
    file_.RefreshPlaceLimit();
    rootPage_ = ReadRootPage();
    Push(rootPage_);
}

int32_t DVobjIndexTag::ChildAt(const DVobjIndexKey& page, int index) const {
    if (trueBTree_) return index < static_cast<int>(page.Entries.size()) ? page.Entries[static_cast<size_t>(index)].Ref
                                                                          : page.Pointer;
    return page.Entries[static_cast<size_t>(index)].Ref;
}

bool DVobjIndexTag::SettleForward() {
    if (trueBTree_) {
        if (chain_.back().Cursor < static_cast<int>(chain_.back().Entries.size())) return true;
        for (;;) {
            chain_.pop_back();
            if (chain_.empty()) return false;
            if (chain_.back().Cursor < static_cast<int>(chain_.back().Entries.size())) return true;
        }
    }
    for (;;) {
        DVobjIndexKey& top = chain_.back();
        if (top.Cursor >= 0 && top.Cursor < static_cast<int>(top.Entries.size())) {
            if (!top.Interior) return true;
            Push(ChildAt(top, top.Cursor));
            chain_.back().Cursor = 0;
            continue;
        }
        chain_.pop_back();
        if (chain_.empty()) return false;
        ++chain_.back().Cursor;
    }
}

bool DVobjIndexTag::SettleBackward(size_t minDepth) {
    if (trueBTree_) {
        const DVobjIndexKey& top = chain_.back();
        if (top.Cursor >= 0 && top.Cursor < static_cast<int>(top.Entries.size())) return true;
        for (;;) {
            chain_.pop_back();
            if (chain_.size() <= minDepth) return false;
            DVobjIndexKey& p = chain_.back();
            if (p.Cursor > 0) {
                --p.Cursor;
                return true;
            }
        }
    }
    for (;;) {
        DVobjIndexKey& top = chain_.back();
        if (top.Cursor >= 0 && top.Cursor < static_cast<int>(top.Entries.size())) {
            if (!top.Interior) return true;
            Push(ChildAt(top, top.Cursor));
            chain_.back().Cursor = static_cast<int>(chain_.back().Entries.size()) - 1;
            continue;
        }
        chain_.pop_back();
        if (chain_.size() <= minDepth) return false;
        --chain_.back().Cursor;
    }
}

bool DVobjIndexTag::DescendFirst() {
    if (trueBTree_) {
        while (chain_.back().Interior) {
            chain_.back().Cursor = 0;
            Push(ChildAt(chain_.back(), 0));
        }
    }
    chain_.back().Cursor = 0;
    return SettleForward();
}

bool DVobjIndexTag::DescendLast(size_t minDepth) {
    if (trueBTree_) {
        while (chain_.back().Interior) {
            int n = static_cast<int>(chain_.back().Entries.size());
            chain_.back().Cursor = n;
            Push(ChildAt(chain_.back(), n));
        }
    }
    chain_.back().Cursor = static_cast<int>(chain_.back().Entries.size()) - 1;
    return SettleBackward(minDepth);
}

bool DVobjIndexTag::GoFirst() {
    LoadRoot();
    return DescendFirst();
}

bool DVobjIndexTag::GoLast() {
    LoadRoot();
    return DescendLast();
}

bool DVobjIndexTag::GoNext() {
    if (chain_.empty()) return false;
    DVobjIndexKey& top = chain_.back();
    ++top.Cursor;
    if (trueBTree_ && top.Interior) {
        Push(ChildAt(top, top.Cursor));
        return DescendFirst();
    }
    return SettleForward();
}

bool DVobjIndexTag::GoPrior() {
    if (chain_.empty()) return false;
    DVobjIndexKey& top = chain_.back();
    if (trueBTree_ && top.Interior) {
        Push(ChildAt(top, top.Cursor));
        return DescendLast();
    }
    --top.Cursor;
    return SettleBackward();
}

bool DVobjIndexTag::SeekChain(const std::string& key, bool partial, bool after) {
    LoadRoot();
    for (;;) {
        DVobjIndexKey& top = chain_.back();
        int n = static_cast<int>(top.Entries.size());
        int i = 0;
        while (i < n) {
            int c = Compare(key, top.Entries[static_cast<size_t>(i)].Key, partial);
            if (after ? c < 0 : c <= 0) break;
            ++i;
        }
        if (!top.Interior) {
            top.Cursor = i;
            return SettleForward();
        }
        if (!trueBTree_) {
            if (n == 0) {
                top.Cursor = 0;
                return SettleForward();
            }
            i = std::min(i, n - 1);
        }
        top.Cursor = i;
        Push(ChildAt(top, i));
    }
}

void DVobjIndexTag::DescendForInsert(const std::string& key, bool after, int32_t recNo) {
    LoadRoot();
    for (;;) {
        DVobjIndexKey& top = chain_.back();
        int n = static_cast<int>(top.Entries.size());
        int i = 0;
        while (i < n) {
            const DVobjIndexKeyData& e = top.Entries[static_cast<size_t>(i)];
            int c = Compare(key, e.Key, false);
            if (c == 0 && ordersByRecNo_ && recNo > 0) c = recNo < e.RecNo ? -1 : recNo > e.RecNo ? 1 : 0;
            if (after ? c < 0 : c <= 0) break;
            ++i;
        }
        if (!top.Interior) {
            top.Cursor = i;
            return;
        }
        if (!trueBTree_) {
            if (n == 0) Corrupt();
            i = std::min(i, n - 1);
        }
        top.Cursor = i;
        Push(ChildAt(top, i));
    }
}

bool DVobjIndexTag::TakeCurrent() {
    if (chain_.empty()) return false;
    const DVobjIndexKey& top = chain_.back();
    if (top.Cursor < 0 || top.Cursor >= static_cast<int>(top.Entries.size())) return false;
    const DVobjIndexKeyData& e = top.Entries[static_cast<size_t>(top.Cursor)];
    current_.Key = e.Key;
    current_.RecNo = e.RecNo;
    return true;
}

bool DVobjIndexTag::Locate(const std::string& stored, int32_t recNo) {
    if (ordersByRecNo_) {
        // Straight to the (key, record) place.
        DescendForInsert(stored, false, recNo);
        if (!SettleForward()) return false;
        const DVobjIndexKeyData& e = chain_.back().Entries[static_cast<size_t>(chain_.back().Cursor)];
        return e.RecNo == recNo && Compare(stored, e.Key, false) == 0;
    }
    for (bool ok = SeekChain(stored, false, false); ok; ok = GoNext()) {
        const DVobjIndexKeyData& e = chain_.back().Entries[static_cast<size_t>(chain_.back().Cursor)];
        if (Compare(stored, e.Key, false) != 0) return false;
        if (e.RecNo == recNo) return true;
    }
    return false;
}

void DVobjIndexTag::CheckRange() {
    if (!HasRange() || bof_ || eof_) return;
    if (!rangeHigh_.empty() && Compare(rangeHigh_, current_.Key, highPartial_) < 0) {
        eof_ = true;
        return;
    }
    if (!rangeLow_.empty() && Compare(rangeLow_, current_.Key, true) > 0) bof_ = true;
}

int32_t DVobjIndexTag::Position(int code) {
    if (!reverseNavigation_) return PositionStored(code);
    // The stored order walked backwards: the ends and the directions swap.
    switch (code) {
    case kTagNext: code = kTagPrior; break;
    case kTagPrior: code = kTagNext; break;
    case kTagTop: code = kTagBottom; break;
    case kTagBottom: code = kTagTop; break;
    default: break;
    }
    std::swap(bof_, eof_);
    int32_t rec = 0;
    try {
        rec = PositionStored(code);
    } catch (...) {
        std::swap(bof_, eof_);
        throw;
    }
    std::swap(bof_, eof_);
    return rec;
}

int32_t DVobjIndexTag::PositionStored(int code) {
    if (emptyRange_ && code >= kTagCurrent && code <= kTagNext) {
        bof_ = eof_ = true;
        chain_.clear();
        return 0;
    }
    bool wasBof = bof_, wasEof = eof_;
    bof_ = eof_ = false;
    loads_ = 0;
    bool ok = false;
    auto ensure = [&]() {
        if (!chain_.empty() && !file_.ChangedByOther()) return true;
        if (current_.RecNo == 0) return false;
        chain_.clear();
        loads_ = 0;
        if (Locate(current_.Key, current_.RecNo)) return true;
        return SeekChain(current_.Key, false, false);
    };
    switch (code) {
    case kTagNext:
        if (chain_.empty() && wasBof && !wasEof) {
            ok = GoFirst();
        } else if (chain_.empty() && wasEof) {
            ok = false;
        } else {
            ok = ensure() && GoNext();
        }
        if (!ok) eof_ = true;
        break;
    case kTagPrior:
        if (chain_.empty() && wasEof && !wasBof) {
            ok = GoLast();
        } else if (chain_.empty() && wasBof) {
            ok = false;
        } else {
            ok = ensure() && GoPrior();
        }
        if (!ok) bof_ = true;
        break;
    case kTagTop:
        ok = rangeLow_.empty() ? GoFirst() : SeekChain(rangeLow_, true, false);
        if (!ok) bof_ = eof_ = true;
        break;
    case kTagBottom:
        if (rangeHigh_.empty()) {
            ok = GoLast();
        } else {
            ok = SeekChain(rangeHigh_, highPartial_, true) ? GoPrior() : GoLast();
        }
        if (!ok) bof_ = eof_ = true;
        break;
    case kTagCurrent:
        ok = ensure();
        if (!ok) bof_ = eof_ = true;
        break;
    default: return current_.RecNo;
    }
    if (ok) TakeCurrent();
    CheckRange();
    if (code == kTagTop && eof_) bof_ = true;
    if (code == kTagTop && bof_) eof_ = true;
    if (code == kTagBottom && bof_) eof_ = true;
    if (code == kTagBottom && eof_) bof_ = true;
    if (bof_ || eof_) {
        // Off an end: the chain goes, the last entry stays as the place to
        // come back from.
        chain_.clear();
        return 0;
    }
    return current_.RecNo;
}

int DVobjIndexTag::RangeState() {
    if (!HasRange()) return 0;
    if (reverseNavigation_) {
        std::swap(bof_, eof_);
        bool empty = emptyRange_;
        reverseNavigation_ = false;
        int r = RangeState();
        reverseNavigation_ = true;
        std::swap(bof_, eof_);
        return empty ? r : -r;
    }
    if (emptyRange_) return 1;
    if (eof_) return 1;
    if (bof_) return -1;
    if (!rangeHigh_.empty()) {
        int r = Compare(rangeHigh_, current_.Key, highPartial_);
        if (r < 0 || (r == 0 && !highInclusive_)) return 1;
    }
    if (!rangeLow_.empty()) {
        int c = Compare(rangeLow_, current_.Key, true);
        if (c > 0 || (c == 0 && !lowInclusive_)) return -1;
    }
    return 0;
}

void DVobjIndexTag::SetRange(const std::string& low, bool lowInclusive, bool highPartial, bool highInclusive,
                             const std::string& high) {
    emptyRange_ = false;
    rangeLow_ = low;
    rangeHigh_ = high;
    lowInclusive_ = lowInclusive;
    highInclusive_ = highInclusive;
    highPartial_ = highPartial;
}

int32_t DVobjIndexTag::Find(const std::string& searchKey, bool exact) {
    if (!reverseNavigation_) return FindStored(searchKey, exact);
    // Walking backwards, the first key not beyond the search key is the last
    // stored one not above it.
    bof_ = eof_ = false;
    if (emptyRange_) {
        eof_ = true;
        return 0;
    }
    bool ok = SeekChain(searchKey, !exact, true) ? GoPrior() : GoLast();
    if (!ok) {
        eof_ = true;
        chain_.clear();
        return 0;
    }
    TakeCurrent();
    int state = RangeState();
    if (Compare(searchKey, current_.Key, !exact) == 0 && state == 0) return current_.RecNo;
    if (state != 0) eof_ = true;
    return 0;
}

int32_t DVobjIndexTag::FindStored(const std::string& searchKey, bool exact) {
    bof_ = eof_ = false;
    if (emptyRange_) {
        eof_ = true;
        return 0;
    }
    bool ok = SeekChain(searchKey, !exact, false);
    if (!ok) {
        eof_ = true;
        chain_.clear();
        return 0;
    }
    TakeCurrent();
    if (Compare(searchKey, current_.Key, !exact) == 0 && RangeState() == 0) return current_.RecNo;
    if (RangeState() != 0) eof_ = true;
    return 0;
}

int32_t DVobjIndexTag::FindInTag(const std::string& searchKey, bool exact) {
    std::vector<DVobjIndexKey> savedChain;
    savedChain.swap(chain_);
    DVobjIndexKeyData savedCurrent = current_;
    bool savedBof = bof_, savedEof = eof_;
    int32_t result = 0;
    try {
        result = Find(searchKey, exact);
    } catch (...) {
        chain_.swap(savedChain);
        current_ = savedCurrent;
        bof_ = savedBof;
        eof_ = savedEof;
        throw;
    }
    chain_.swap(savedChain);
    current_ = savedCurrent;
    bof_ = savedBof;
    eof_ = savedEof;
    return result;
}

void DVobjIndexTag::WriteChainPage(size_t level) { WritePage(chain_[level]); }

void DVobjIndexTag::FixSeparators(size_t level) {
    for (size_t j = level; j > 0; --j) {
        const DVobjIndexKey& child = chain_[j];
        DVobjIndexKey& parent = chain_[j - 1];
        if (child.Entries.empty()) break;
        DVobjIndexKeyData& e = parent.Entries[static_cast<size_t>(parent.Cursor)];
        if (e.Key == child.Entries.back().Key && (!ordersByRecNo_ || e.RecNo == child.Entries.back().RecNo)) break;
        e.Key = child.Entries.back().Key;
        if (ordersByRecNo_) e.RecNo = child.Entries.back().RecNo;
        WriteChainPage(j - 1);
        if (parent.Cursor + 1 != static_cast<int>(parent.Entries.size())) break;
    }
}

void DVobjIndexTag::SplitSeparatorPage(size_t level) {
    DVobjIndexKey& page = chain_[level];
    size_t leftCount = SplitCount(page);
    DVobjIndexKey left;
    left.Interior = page.Interior;
    left.Entries.assign(page.Entries.begin(), page.Entries.begin() + static_cast<std::ptrdiff_t>(leftCount));
    std::vector<DVobjIndexKeyData> right(page.Entries.begin() + static_cast<std::ptrdiff_t>(leftCount),
                                         page.Entries.end());
    if (level == 0) {
        // The root keeps its place: both halves move to new pages below it.
        DVobjIndexKey rightPage;
        rightPage.Interior = page.Interior;
        rightPage.Entries = std::move(right);
        left.Page = file_.AllocPage();
        rightPage.Page = file_.AllocPage();
        left.Right = rightPage.Page;
        rightPage.Left = left.Page;
        WritePage(left);
        WritePage(rightPage);
        page.Interior = true;
        page.Left = page.Right = -1;
        page.Entries = {DVobjIndexKeyData{left.Entries.back().Key, left.Entries.back().RecNo, left.Page},
                        DVobjIndexKeyData{rightPage.Entries.back().Key, rightPage.Entries.back().RecNo, rightPage.Page}};
        WritePage(page);
        return;
    }
    left.Page = file_.AllocPage();
    left.Left = page.Left;
    left.Right = page.Page;
    page.Left = left.Page;
    WritePage(left);
    if (left.Left != -1) SetSiblingLink(left.Left, true, left.Page);
    page.Entries = std::move(right);
    WritePage(page);
    DVobjIndexKey& parent = chain_[level - 1];
    parent.Entries.insert(parent.Entries.begin() + parent.Cursor,
                          DVobjIndexKeyData{left.Entries.back().Key, left.Entries.back().RecNo, left.Page});
    ++parent.Cursor;
    if (Overfull(parent)) SplitSeparatorPage(level - 1);
    else WritePage(parent);
}

void DVobjIndexTag::SplitBTreePage(size_t level) {
    DVobjIndexKey& page = chain_[level];
    size_t n = page.Entries.size();
    size_t leftPlaced = n - n / 2;
    DVobjIndexKeyData up = page.Entries[leftPlaced - 1];
    DVobjIndexKey left;
    left.Interior = page.Interior;
    left.Entries.assign(page.Entries.begin(), page.Entries.begin() + static_cast<std::ptrdiff_t>(leftPlaced - 1));
    left.Pointer = page.Interior ? up.Ref : 0;
    std::vector<DVobjIndexKeyData> right(page.Entries.begin() + static_cast<std::ptrdiff_t>(leftPlaced),
                                         page.Entries.end());
    if (level == 0) {
        DVobjIndexKey rightPage;
        rightPage.Interior = page.Interior;
        rightPage.Entries = std::move(right);
        rightPage.Pointer = page.Pointer;
        left.Page = file_.AllocPage();
        rightPage.Page = file_.AllocPage();
        WritePage(left);
        WritePage(rightPage);
        up.Ref = left.Page;
        page.Interior = true;
        page.Entries = {up};
        page.Pointer = rightPage.Page;
        WritePage(page);
        return;
    }
    left.Page = file_.AllocPage();
    WritePage(left);
    page.Entries = std::move(right);
    WritePage(page);
    DVobjIndexKey& parent = chain_[level - 1];
    up.Ref = left.Page;
    parent.Entries.insert(parent.Entries.begin() + parent.Cursor, up);
    ++parent.Cursor;
    if (static_cast<int>(parent.Entries.size()) > maxKeys_) SplitBTreePage(level - 1);
    else WritePage(parent);
}

bool DVobjIndexTag::KeyAdd(const std::string& stored, int32_t recNo) {
    chain_.clear();
    loads_ = 0;
    if (unique_ && SeekChain(stored, false, false) && TakeCurrent() && Compare(stored, current_.Key, false) == 0) {
        chain_.clear();
        return false;
    }
    // Equal keys keep record order in an ascending tag and the reverse in a
    // descending one, as the bulk build leaves them.
    DescendForInsert(stored, !storedDescending_, recNo);
    size_t leaf = chain_.size() - 1;
    DVobjIndexKey& page = chain_[leaf];
    bool last = page.Cursor >= static_cast<int>(page.Entries.size());
    page.Entries.insert(page.Entries.begin() + page.Cursor, DVobjIndexKeyData{stored, recNo, 0});
    if (!trueBTree_ && last) FixSeparators(leaf);
    if (Overfull(chain_[leaf])) {
        // The split writes both halves.
        if (trueBTree_) SplitBTreePage(leaf);
        else SplitSeparatorPage(leaf);
    } else {
        WriteChainPage(leaf);
    }
    chain_.clear();
    file_.TreeChanged();
    current_.Key = stored;
    current_.RecNo = recNo;
    bof_ = eof_ = false;
    return true;
}

void DVobjIndexTag::DeleteAtChain() {
    size_t level = chain_.size() - 1;
    if (trueBTree_) {
        DVobjIndexKey& top = chain_[level];
        int c = top.Cursor;
        if (!top.Interior) {
            top.Entries.erase(top.Entries.begin() + c);
            WriteChainPage(level);
            return;
        }
        // An interior item takes the last key of its left subtree.
        Push(ChildAt(top, c));
        if (DescendLast(level + 1)) {
            const DVobjIndexKey& from = chain_.back();
            DVobjIndexKeyData moved = from.Entries[static_cast<size_t>(from.Cursor)];
            DVobjIndexKeyData& item = chain_[level].Entries[static_cast<size_t>(c)];
            item.Key = moved.Key;
            item.RecNo = moved.RecNo;
            WriteChainPage(level);
            DeleteAtChain();
            return;
        }
        // Nothing left below the item: the item and its empty subtree go.
        chain_.resize(level + 1);
        DVobjIndexKey& page = chain_[level];
        page.Entries.erase(page.Entries.begin() + c);
        WriteChainPage(level);
        return;
    }
    DVobjIndexKey* page = &chain_[level];
    page->Entries.erase(page->Entries.begin() + page->Cursor);
    while (page->Entries.empty() && level > 0) {
        // An empty page leaves its parent (it stays unused in the file).
        DropPage(*page);
        --level;
        chain_.resize(level + 1);
        page = &chain_[level];
        page->Entries.erase(page->Entries.begin() + page->Cursor);
    }
    if (level == 0 && page->Interior && page->Entries.empty()) page->Interior = false;
    WriteChainPage(level);
    if (!page->Entries.empty() && page->Cursor >= static_cast<int>(page->Entries.size())) FixSeparators(level);
    MendThinInterior(level);
}

void DVobjIndexTag::MendThinInterior(size_t level) {
    // An interior page of a single (pointer) entry is more than some readers
    // of these files take: it joins a sibling, or takes an entry from a full
    // one; a root of one entry takes over its child's entries.
    for (int guard = 0; guard < kMaxLevels; ++guard) {
        DVobjIndexKey& page = chain_[level];
        if (!page.Interior || page.Entries.size() != 1) return;
        if (level == 0) {
            DVobjIndexKey child;
            ReadPage(page.Entries[0].Ref, child);
            page.Interior = child.Interior;
            page.Entries = std::move(child.Entries);
            WriteChainPage(0);
            chain_.resize(1);
            continue;
        }
        DVobjIndexKey& parent = chain_[level - 1];
        size_t i = static_cast<size_t>(parent.Cursor);
        if (parent.Entries.size() < 2) {
            --level;
            chain_.resize(level + 1);
            continue;
        }
        size_t j = i > 0 ? i - 1 : i + 1;
        DVobjIndexKey sibling;
        ReadPage(parent.Entries[j].Ref, sibling);
        sibling.Page = parent.Entries[j].Ref;
        if (!sibling.Interior) Corrupt();
        if (static_cast<int>(sibling.Entries.size()) < maxKeys_) {
            if (j < i) {
                sibling.Entries.push_back(page.Entries[0]);
                parent.Entries[j].Key = sibling.Entries.back().Key;
                parent.Entries[j].RecNo = sibling.Entries.back().RecNo;
            } else {
                sibling.Entries.insert(sibling.Entries.begin(), page.Entries[0]);
            }
            WritePage(sibling);
            DropPage(page);
            parent.Entries.erase(parent.Entries.begin() + static_cast<std::ptrdiff_t>(i));
            parent.Cursor = static_cast<int>(std::min(j, i));
            --level;
            chain_.resize(level + 1);
            WriteChainPage(level);
            continue;
        }
        if (j < i) {
            page.Entries.insert(page.Entries.begin(), sibling.Entries.back());
            sibling.Entries.pop_back();
            parent.Entries[j].Key = sibling.Entries.back().Key;
            parent.Entries[j].RecNo = sibling.Entries.back().RecNo;
        } else {
            page.Entries.push_back(sibling.Entries.front());
            sibling.Entries.erase(sibling.Entries.begin());
            parent.Entries[i].Key = page.Entries.back().Key;
            parent.Entries[i].RecNo = page.Entries.back().RecNo;
        }
        WritePage(sibling);
        WriteChainPage(level);
        WriteChainPage(level - 1);
        return;
    }
}

void DVobjIndexTag::DropPage(const DVobjIndexKey& page) {
    if (page.Left != -1) SetSiblingLink(page.Left, true, page.Right);
    if (page.Right != -1) SetSiblingLink(page.Right, false, page.Left);
}

bool DVobjIndexTag::KeyDelete(const std::string& stored, int32_t recNo) {
    chain_.clear();
    loads_ = 0;
    if (!Locate(stored, recNo)) {
        chain_.clear();
        return false;
    }
    DeleteAtChain();
    chain_.clear();
    file_.TreeChanged();
    return true;
}

bool DVobjIndexTag::UpdateKey(DVO_dBHandler& table, int32_t recNo, bool newRecord) {
    std::string newKey, oldKey;
    bool newFor = true, oldFor = true;
    if (!EvaluateKey(newKey, newFor)) return false;
    if (newRecord) return newFor && KeyAdd(newKey, recNo);
    table.SwapFormerRecord();
    try {
        EvaluateKey(oldKey, oldFor);
    } catch (...) {
        table.SwapFormerRecord();
        throw;
    }
    table.SwapFormerRecord();
    if (oldKey == newKey && oldFor == newFor) return false;
    bool changed = false;
    if (oldFor) changed = KeyDelete(oldKey, recNo);
    if (newFor) changed = KeyAdd(newKey, recNo) || changed;
    return changed;
}

int32_t DVobjIndexTag::SyncToRecord(DVO_dBHandler& table) {
    int32_t rec = static_cast<int32_t>(table.RecNo());
    if (!chain_.empty() && current_.RecNo == rec && !file_.ChangedByOther()) return rec;
    std::string key;
    bool passes = true;
    chain_.clear();
    loads_ = 0;
    bof_ = eof_ = false;
    if (rec < 1 || !EvaluateKey(key, passes) || !Locate(key, rec)) {
        chain_.clear();
        current_.RecNo = 0;
        return 0;
    }
    TakeCurrent();
    return rec;
}

bool DVobjIndexTag::KeyMatches(const std::string& search, const std::string& stored, bool exact) const {
    return Compare(search, stored, !exact) == 0;
}

void DVobjIndexTag::CheckPage(int32_t page, int depth, int& leafDepth, std::string& last, bool& haveLast,
                              std::vector<int32_t>& seen, int64_t& keys, std::string& error) {
    if (!error.empty()) return;
    if (depth >= kMaxLevels) {
        error = "tree deeper than " + std::to_string(kMaxLevels);
        return;
    }
    if (std::find(seen.begin(), seen.end(), page) != seen.end()) {
        error = "page " + std::to_string(page) + " reached twice";
        return;
    }
    seen.push_back(page);
    DVobjIndexKey p;
    ReadPage(page, p);
    int n = static_cast<int>(p.Entries.size());
    if (Overfull(p)) error = "page " + std::to_string(page) + " holds " + std::to_string(n) + " entries";
    auto key = [&](const std::string& k) {
        if (haveLast) {
            int c = Compare(last, k, false);
            if (c > 0 || (unique_ && c == 0)) error = "keys out of order at page " + std::to_string(page);
        }
        last = k;
        haveLast = true;
        ++keys;
    };
    if (!p.Interior) {
        if (leafDepth < 0) leafDepth = depth;
        else if (leafDepth != depth) error = "leaves on different levels";
        if (n == 0 && depth > 0 && !trueBTree_) error = "empty leaf below the root";
        for (const DVobjIndexKeyData& e : p.Entries) {
            if (e.RecNo < 1) error = "leaf entry without a record at page " + std::to_string(page);
            key(e.Key);
        }
        return;
    }
    if (!trueBTree_) {
        if (n == 0) error = "empty interior page " + std::to_string(page);
        for (const DVobjIndexKeyData& e : p.Entries) {
            CheckPage(e.Ref, depth + 1, leafDepth, last, haveLast, seen, keys, error);
            if (!error.empty()) return;
            // The separator is the highest key of its subtree.
            if (haveLast && Compare(e.Key, last, false) != 0)
                error = "separator at page " + std::to_string(page) + " is not its subtree's highest key";
        }
        return;
    }
    for (int i = 0; i <= n; ++i) {
        int32_t child = ChildAt(p, i);
        if (child == 0) {
            error = "interior item without a child at page " + std::to_string(page);
            return;
        }
        CheckPage(child, depth + 1, leafDepth, last, haveLast, seen, keys, error);
        if (!error.empty()) return;
        if (i < n) {
            if (p.Entries[static_cast<size_t>(i)].RecNo < 1) error = "interior item without a record";
            key(p.Entries[static_cast<size_t>(i)].Key);
        }
    }
}

std::string DVobjIndexTag::CheckTree(int64_t& keys) {
    keys = 0;
    chain_.clear();
    file_.RefreshPlaceLimit();
    int32_t root = ReadRootPage();
    std::string error, last;
    bool haveLast = false;
    int leafDepth = -1;
    std::vector<int32_t> seen;
    CheckPage(root, 0, leafDepth, last, haveLast, seen, keys, error);
    return error;
}

// ---------------------------------------------------------------- file

DVobjIndexFile::DVobjIndexFile(DVO_dBHandler* table) : table_(table) {}

DVobjIndexFile::~DVobjIndexFile() {
    tags_.clear();
    if (disk_) {
        try {
            if (lockHeld_) disk_->Unlock();
            disk_->Close();
        } catch (const Exception&) {
        }
    }
}

const std::string& DVobjIndexFile::Path() const {
    static const std::string none;
    return disk_ ? disk_->FileName() : none;
}

int64_t DVobjIndexFile::FileSize() const { return disk_ ? disk_->FileSize() : 0; }

void DVobjIndexFile::RefreshPlaceLimit() { placeLimit_ = FileSize(); }

bool DVobjIndexFile::OpenDiskFile(const std::string& name, bool overwrite, bool create, bool shared, bool readWrite,
                                  const std::string& defaultExtension) {
    std::string path = DefaultExtension(TrimName(name), defaultExtension);
    size_t slash = path.rfind(kPathDelimiter);
    fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos && table_) {
        const std::string& t = table_->FileName();
        size_t ts = t.rfind(kPathDelimiter);
        if (ts != std::string::npos) path = t.substr(0, ts + 1) + path;
    }
    auto disk = std::make_unique<DVO_DiskFile>(path, create ? true : readWrite, create ? false : shared);
    if (create && (overwrite || !disk->Exists())) {
        disk->CreateAndOpen();
    } else {
        if (!disk->Exists()) return false;
        try {
            disk->Open();
        } catch (const EDravelError&) {
            return false;
        }
    }
    disk_ = std::move(disk);
    placeLimit_ = disk_->FileSize();
    return true;
}

bool DVobjIndexFile::ReadBlock(int64_t place, uint8_t* buffer, int64_t count) {
    if (!disk_) return false;
    int64_t got = disk_->ReadAt(buffer, count, PlaceOffset(place));
    if (got != count) return false;
    if (table_ && table_->IsEncrypted()) {
        for (int64_t at = 0; at < count; at += 512) {
            int32_t piece = static_cast<int32_t>(std::min<int64_t>(512, count - at));
            ScrambleBuffer(table_->ReadKey(), buffer + at, buffer + at, piece, 0);
        }
    }
    return true;
}

void DVobjIndexFile::WriteBlock(int64_t place, const uint8_t* buffer, int64_t count) {
    if (!disk_) return;
    int64_t offset = PlaceOffset(place);
    if (table_ && table_->IsEncrypted()) {
        std::vector<uint8_t> copy(buffer, buffer + count);
        for (int64_t at = 0; at < count; at += 512) {
            int32_t piece = static_cast<int32_t>(std::min<int64_t>(512, count - at));
            ScrambleBuffer(table_->WriteKey(), copy.data() + at, copy.data() + at, piece, 1);
        }
        disk_->WriteAt(copy.data(), count, offset);
    } else {
        disk_->WriteAt(buffer, count, offset);
    }
    placeLimit_ = std::max(placeLimit_, offset + count);
}

namespace {

void ReencryptBlocks(DVO_DiskFile& disk, const std::string& oldKey, const std::string& newKey) {
    int64_t size = disk.FileSize();
    uint8_t block[512];
    for (int64_t at = 0; at + 512 <= size; at += 512) {
        if (disk.ReadAt(block, 512, at) != 512) RaiseError("Error on Read of file %s", disk.FileName().c_str());
        ScrambleBuffer(oldKey, block, block, 512, 0);
        ScrambleBuffer(newKey, block, block, 512, 1);
        disk.WriteAt(block, 512, at);
    }
}

}  // namespace

void DVobjIndexFile::Reencrypt(const std::string& oldKey, const std::string& newKey) {
    if (disk_) ReencryptBlocks(*disk_, oldKey, newKey);
}

void DVobjIndexFile::ReencryptCopy(const std::string& copyPath, const std::string& oldKey, const std::string& newKey) {
    DVO_DiskFile copy(copyPath, true, false);
    copy.Open();
    ReencryptBlocks(copy, oldKey, newKey);
    copy.Flush();
    copy.Close();
}

void DVobjIndexFile::ReopenDisk() {
    if (!disk_) return;
    for (auto& tag : tags_) tag->Release();
    disk_->Close();
    disk_->Open();
    nextFree_ = -1;
    RefreshPlaceLimit();
}

bool DVobjIndexFile::RenameWithTable(const std::string& newTablePath) {
    if (!disk_) return false;
    std::string target = ChangeFileExt(newTablePath, ExtractFileExt(fileName_));
    disk_->Rename(target);
    fileName_ = ExtractFileName(target);
    return true;
}

void DVobjIndexFile::SetLockProtocol(TdvLockProtocol protocol) {
    switch (protocol) {
    case TdvLockProtocol::Default:
    case TdvLockProtocol::FoxLock:
        lockOffset_ = 0x7FFFFFFE;
        lockLength_ = 1;
        break;
    case TdvLockProtocol::DB4Lock:
        lockOffset_ = 0xEFFFFFFELL;
        lockLength_ = 2;
        break;
    case TdvLockProtocol::ClipLock:
        lockOffset_ = 1000000000;
        lockLength_ = 1;
        break;
    }
    protocol_ = protocol;
}

void DVobjIndexFile::LockForUpdate() {
    if (!disk_ || !disk_->IsShared() || lockHeld_) return;
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (disk_->LockRegion(lockOffset_, lockLength_)) {
            lockHeld_ = true;
            return;
        }
        SleepMs(50);
    }
    RaiseError("Can not Lock file %s", disk_->FileName().c_str());
}

void DVobjIndexFile::UnlockUpdate() {
    if (!lockHeld_) return;
    lockHeld_ = false;
    disk_->Unlock();
}

bool DVobjIndexFile::UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord) {
    nextFree_ = -1;
    RefreshPlaceLimit();
    bool changed = false;
    for (auto& tag : tags_) changed = tag->UpdateKey(table, recNo, newRecord) || changed;
    return changed;
}

DVobjIndexTag* DVobjIndexFile::TagByIndex(int i) const {
    return i >= 0 && i < TagCount() ? tags_[static_cast<size_t>(i)].get() : nullptr;
}

DVobjIndexTag* DVobjIndexFile::TagByName(const std::string& name) const {
    for (const auto& tag : tags_)
        if (CompareTextLocaleNoCase(tag->TagName(), name) == 0) return tag.get();
    return nullptr;
}

bool DVobjIndexFile::IsFileName(const std::string& name) const {
    std::string n = TrimName(name);
    size_t slash = n.rfind(kPathDelimiter);
    if (slash != std::string::npos) n = n.substr(slash + 1);
    return CompareTextLocaleNoCase(n, fileName_) == 0;
}

void BuildStatus::Start(int phase, int64_t total) {
    phase_ = phase;
    total_ = total;
    if (table_) Report(kStart, phase, total);
}

void BuildStatus::End() {
    if (table_ && phase_ != 0) Report(kEnd, phase_, total_);
    phase_ = 0;
}

void BuildStatus::Report(int code, int64_t value, int64_t total) { table_->StatusHook(code, value, total); }

TableRecordKeeper::TableRecordKeeper(DVO_dBHandler* table) : table_(table) {
    if (!table_) return;
    number_ = table_->RecNo();
    eof_ = table_->Eof();
    bof_ = table_->Bof();
    buffer_.assign(table_->RecordBuffer(), table_->RecordBuffer() + table_->RecordLength());
}

TableRecordKeeper::~TableRecordKeeper() {
    if (!table_) return;
    try {
        if (number_ >= 1 && number_ <= table_->RecordCount()) table_->DVO_dBaseDBF::GoTo(number_);
    } catch (const Exception&) {
    }
    std::memcpy(table_->RecordBuffer(), buffer_.data(), buffer_.size());
    table_->RestorePosition(number_, eof_, bof_);
}

// ---------------------------------------------------------------- opening

namespace {

std::string UpperExtension(const std::string& name) {
    size_t slash = name.rfind(kPathDelimiter);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return UpperLocale(name.substr(dot));
}

}  // namespace

std::unique_ptr<DVobjIndexFile> OpenIndexFile(DVO_dBHandler& table, const std::string& path,
                                              const std::string& name) {
    std::string full = DefaultExtension(TrimName(path), ".ndx");
    std::string ext = UpperExtension(full);
    std::unique_ptr<DVobjIndexFile> file;
    if (ext == ".NDX") {
        file = std::make_unique<DVobjNDXFile>(&table, false, false, table.IsShared(), table.IsReadWrite(), full);
    } else if (ext == ".NTX") {
        file = std::make_unique<DVobjNTXFile>(&table, false, false, table.IsShared(), table.IsReadWrite(), full);
    } else if (ext == ".MDX") {
        file = std::make_unique<DVobjMDXFile>(&table, false, false, table.IsShared(), table.IsReadWrite(), full);
    } else if (ext == ".CDX") {
        file = std::make_unique<DVobjCDXFile>(&table, false, false, table.IsShared(), table.IsReadWrite(), full);
    }
    if (!file || !file->Opened()) {
        if (file && file->Corrupt()) RaiseError("Index file %s is corrupted", name.c_str());
        RaiseError("File %s could not be found", name.c_str());
    }
    return file;
}

std::unique_ptr<DVobjIndexFile> CreateIndexFile(DVO_dBHandler& table, const std::string& name,
                                                const std::string& keyExpr, const std::string& forExpr,
                                                bool ascending, bool unique) {
    std::string full = DefaultExtension(TrimName(name), ".ndx");
    std::string ext = UpperExtension(full);
    std::unique_ptr<DVobjIndexFile> file;
    if (ext == ".NDX") {
        file = std::make_unique<DVobjNDXFile>(&table, true, true, false, true, full);
    } else if (ext == ".NTX") {
        file = std::make_unique<DVobjNTXFile>(&table, true, true, false, true, full);
    } else if (ext == ".MDX") {
        file = std::make_unique<DVobjMDXFile>(&table, true, true, false, true, full);
    } else if (ext == ".CDX") {
        file = std::make_unique<DVobjCDXFile>(&table, true, true, false, true, full);
    } else {
        RaiseError("File %s could not be found", name.c_str());
    }
    std::string tagName = UpperLocale(BaseName(full));
    file->AddTag(tagName, keyExpr, forExpr, ascending, unique);
    return file;
}

}  // namespace dbf
