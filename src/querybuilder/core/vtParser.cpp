/*
 * Reads a token sequence in two phases. Recognition carries a list of parallel paths, made of
 * reference-counted way points, through combinators that filter, fork and mark them with the
 * choices taken. The first path left at the end is then flattened into a list of decisions, which
 * the builders replay in the same order to make the tree. Both phases must therefore ask for the
 * same choices in the same sequence. StartRecognition sets up the shared state (token kinds,
 * budgets, memoised readings) that the combinators rely on, and Parse gives that memory back
 * before it builds.
 */
#include "querybuilder/core/vtParser.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "platform/sys/Sanitizer.h"
#include "platform/sys/Threads.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBMessages.h"

namespace {

// 14 pages of way points.
constexpr size_t kChunk = 1024;
constexpr size_t kChunkBytes = kChunk * sizeof(TvtWayPoint);
// With 1024 way points this holds a TvtWayPoint to 56 bytes. Chunks are mapped and unmapped by
// whole pages, so a new field that changes the size needs another chunk count.
static_assert(kChunkBytes == 14 * 4096, "a chunk of way points is 14 pages");
// A mapped chunk is kept or unmapped as raw memory, so a way point must own nothing that a
// destructor would free.
static_assert(std::is_trivially_destructible_v<TvtWayPoint>, "a chunk goes without its way points' destructors");

// Mapped chunks kept for the next parse, about 28 MB at most: a parser lives
// for one parse, and mapping a long parse's chunks anew every time (faulting
// in their pages, unmapping them after) costs more than the parse itself.
// A kept chunk is poisoned for the address sanitizer until it is taken.
class TKeptChunks {
public:
    static constexpr size_t kMost = 512;
    // Gives null when nothing is kept, and the caller then maps a chunk itself. The bytes still
    // hold the previous parse's way points, so they have to be constructed again before use.
    void* Take() {
        std::lock_guard<std::mutex> hold(lock_);
        if (chunks_.empty()) return nullptr;
        void* chunk = chunks_.back();
        chunks_.pop_back();
        TW_UNPOISON(chunk, kChunkBytes);
        return chunk;
    }
    // On true the store owns the chunk. On false, when 512 are held already, it stays with the
    // caller, who has to unmap it.
    bool Keep(void* chunk) {
        std::lock_guard<std::mutex> hold(lock_);
        if (chunks_.size() >= kMost) return false;
        TW_POISON(chunk, kChunkBytes);
        chunks_.push_back(chunk);
        return true;
    }

private:
    std::mutex lock_;
    std::vector<void*> chunks_;
};
static_assert(TKeptChunks::kMost * kChunkBytes == 28 << 20, "the kept chunks hold 28 MB at most");

// Never destroyed: parsers may go after it would have, at exit.
TKeptChunks& KeptChunks() {
    static TKeptChunks* kept = new TKeptChunks;
    return *kept;
}

}  // namespace

// Mapped must tell how the chunk was obtained: the first chunk of a cache comes from new[] and the
// later ones from mmap, and neither can be given back the other's way.
void TvtQBWayPointsCache::ChunkFree::operator()(TvtWayPoint* chunk) const {
    if (!Mapped) {
        delete[] chunk;
    } else if (!KeptChunks().Keep(chunk)) {
        TW_UNPOISON(chunk, kChunkBytes);  // the addresses may be mapped again
        munmap(chunk, kChunkBytes);
    }
}

// A way point handed out by the cache starts at count zero, so the test is for zero or less:
// releasing one that nobody referenced recycles it too.
void TvtWayPoint::Release() {
    if (--refCount_ <= 0) cache_->Release(this);
}

// Starts a way point after `parent`, which it keeps alive with a reference of its own. Without a
// parent the last consumed token is -1, so the path's next token is token 0. The result has no
// reference yet: the caller adds the first one.
TvtWayPoint* TvtQBWayPointsCache::Acquire(TvtWayPoint* parent, int decision) {
    TvtWayPoint* w = Clone(nullptr);
    w->parent_ = parent;
    if (parent) parent->AddRef();
    w->tokenIndex_ = parent ? parent->tokenIndex_ : -1;
    // Decisions are stored in 16 bits, so a choice number has to fit there and must differ from
    // kReadingMark, which AppendDecisions takes for a memoised reading.
    w->decisions_[0] = static_cast<int16_t>(decision);
    w->count_ = 1;
    return w;
}

// Takes a recycled way point first, then the next unused one of the last chunk, then a new chunk.
// With a null source the result has no parent and no decisions, and its token index is left for
// the caller to set, as Acquire does.
TvtWayPoint* TvtQBWayPointsCache::Clone(const TvtWayPoint* source) {
    TvtWayPoint* w;
    if (!free_.empty()) {
        w = free_.back();
        free_.pop_back();
        // Release poisoned it when it went into the free list.
        TW_UNPOISON(w, sizeof(TvtWayPoint));
    } else {
        if (chunks_.empty() || chunkUsed_ == kChunk) {
            std::unique_ptr<TvtWayPoint[], ChunkFree> chunk;
            if (chunks_.empty()) {
                // A parse that has at most 1024 way points at a time stays in this heap chunk and
                // needs neither the mapping nor the lock on the kept chunks.
                chunk.reset(new TvtWayPoint[kChunk]);
            } else {
                void* raw = KeptChunks().Take();
                if (!raw) raw = mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                // mmap reports failure with MAP_FAILED, which is not null, so a null test would
                // not catch it.
                if (raw == MAP_FAILED) throw std::bad_alloc();
                chunk = {static_cast<TvtWayPoint*>(raw), ChunkFree{true}};
                // Needed for both sources: a kept chunk holds stale way points, and a fresh
                // mapping has no constructed objects.
                for (size_t i = 0; i < kChunk; ++i) new (&chunk[i]) TvtWayPoint();
            }
            chunks_.push_back(std::move(chunk));
            chunkUsed_ = 0;
        }
        w = &chunks_.back()[chunkUsed_++];
        w->cache_ = this;
        // Counts way points taken from chunks, not recycled ones. Reset zeroes made_ but not
        // allocated_, which thus keeps the highest count over several parses.
        allocated_ = std::max(allocated_, ++made_);
    }
    ++live_;
    w->pooled_ = false;
    w->refCount_ = 0;
    if (!source) {
        w->parent_ = nullptr;
        w->count_ = 0;
        return w;
    }
    w->parent_ = source->parent_;
    // The copy is a sibling of its source: both point to the same parent, so the parent needs one
    // more reference.
    if (w->parent_) w->parent_->AddRef();
    w->tokenIndex_ = source->tokenIndex_;
    w->count_ = source->count_;
    for (int i = 0; i < source->count_; ++i) w->decisions_[i] = source->decisions_[i];
    return w;
}

// Puts a way point back in the free list and takes its reference off the parent, going on up while
// a parent loses its last one. With A, B and C in a chain, each held just by the next, releasing C
// recycles all three; if another path also holds B, the walk stops there. The pooled_ test keeps a
// way point from entering the free list twice.
void TvtQBWayPointsCache::Release(TvtWayPoint* wayPoint) {
    // Iterative: a long path releases its whole chain here.
    while (wayPoint && !wayPoint->pooled_) {
        wayPoint->pooled_ = true;
        wayPoint->refCount_ = 0;
        free_.push_back(wayPoint);
        --live_;
        // Read before the way point is poisoned, since its fields are out of bounds after that.
        TvtWayPoint* parent = wayPoint->parent_;
        wayPoint->parent_ = nullptr;
        TW_POISON(wayPoint, sizeof(TvtWayPoint));
        if (!parent || --parent->refCount_ > 0) break;
        wayPoint = parent;
    }
}

void TvtQBWayPointsCache::Reset() {
    // Some list or reading still points into the chunks, so nothing is freed. Callers that want
    // the memory back must drop those references first.
    if (live_ > 0) return;
    // Swapping with a temporary frees the storage, which clear() would keep. The free list points
    // into these chunks and has to go with them.
    decltype(chunks_)().swap(chunks_);
    std::vector<TvtWayPoint*>().swap(free_);
    chunkUsed_ = 0;
    made_ = 0;
}

// A list holds one reference for each of its entries; code that writes to paths_ directly has to
// keep that balance itself.
void TvtWayPointsList::Add(TvtWayPoint* wayPoint) {
    wayPoint->AddRef();
    paths_.push_back(wayPoint);
}

void TvtWayPointsList::Delete(int index) {
    // at() throws for an index out of range, negative ones included, before anything is changed.
    TvtWayPoint* w = paths_.at(index);
    paths_.erase(paths_.begin() + index);
    w->Release();
}

// The entries must not be null here, unlike in AddFrom, which skips nulls.
void TvtWayPointsList::Clear() {
    for (TvtWayPoint* w : paths_) w->Release();
    paths_.clear();  // keeps the capacity
}

void TvtWayPointsList::AddFrom(const TvtWayPointsList& other) {
    // Adding a list to itself would grow the vector during the walk over it and invalidate the
    // iterators.
    if (&other == this) return;
    for (TvtWayPoint* w : other.paths_)
        if (w) Add(w);
}

void TvtWayPointsList::CopyFrom(const TvtWayPointsList& other) {
    if (&other == this) return;
    Clear();
    for (TvtWayPoint* w : other.paths_) Add(w);
}

// The references move with the pointers, so no count changes. The other list is left empty and
// gets this one's storage.
void TvtWayPointsList::MoveFrom(TvtWayPointsList& other) {
    if (&other == this) return;
    Clear();
    paths_.swap(other.paths_);
}

// Lists are held through unique_ptr so that the pointers handed out stay good while all_ grows.
TvtWayPointsList* TvtQBWayPointListsCache::Make() {
    all_.push_back(std::make_unique<TvtWayPointsList>());
    return all_.back().get();
}

void TvtFirst::TooManyKinds() {
    throw std::logic_error("A lookahead of more than " + std::to_string(MaxKinds) + " kinds is a TvtKindSet");
}

int TvtKindSet::Count() const {
    int n = 0;
    for (uint64_t w : bits_) n += __builtin_popcountll(w);
    return n;
}

// Without a token the message stays as given and no position is set here. With one, the number
// shown as "pos" is the token's column, while Position holds its separate Pos value.
EvtSQLError::EvtSQLError(const std::string& message, const TvtHeldToken* token) : Exception(message) {
    if (!token) return;
    Position = token->Pos;
    Column = token->Col;
    Line = token->Line;
    TokenText = token->Text;
    SetMessage(message + "\r\n" +
               vtQBFormat(vtQBLocalizedString("vtQBUnexpectedTokenAt", " Unexpected token \"%s\" at line %d, pos %d"),
                          {token->Text, std::to_string(token->Line), std::to_string(token->Col)}));
}

// Passes no token to the base, which would otherwise add the "Unexpected token" line to the
// message, and fills in the place itself.
EvtSQLTooDeep::EvtSQLTooDeep(int levels, const TvtHeldToken& token)
    : EvtSQLError(vtQBFormat(vtQBLocalizedString("vtQBNestedTooDeeply",
                                                 "The text is nested too deeply to be read: brackets, sub-queries "
                                                 "and operators such as Not nest %s levels deep at most."),
                             {std::to_string(levels)}),
                  nullptr) {
    Position = token.Pos;
    Column = token.Col;
    Line = token.Line;
    TokenText = token.Text;
}

// For callers that have just the token's text: line, column and position are not set here.
EvtSQLError EvtSQLError::CreateForToken(const std::string& message, const std::string& tokenText) {
    EvtSQLError e(message + "\r\n" +
                  vtQBFormat(vtQBLocalizedString("vtQBUnexpectedToken", " Unexpected token \"%s\""), {tokenText}));
    e.TokenText = tokenText;
    return e;
}

TvtBaseParser::TvtBaseParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : scanner_(scanner), context_(context) {}

TvtBaseParser::~TvtBaseParser() = default;

namespace {

// Being noreturn, it lets the builders below have no return statement. An entry that the dialect
// parser does not build ends in an exception instead of a null tree, which Parse uses to say that
// the text was not read.
[[noreturn]] void MissingEntry(const char* name) {
    throw EvtReplayError(std::string("The dialect parser has no builder for ") + name);
}

}  // namespace

std::unique_ptr<TastNode> TvtBaseParser::BuildSelectStatement() { MissingEntry("SELECT statements"); }
std::unique_ptr<TSQLQualifiedName> TvtBaseParser::BuildQualifiedName() { MissingEntry("qualified names"); }
std::unique_ptr<TastNode> TvtBaseParser::BuildExpression() { MissingEntry("expressions"); }
std::unique_ptr<TastNode> TvtBaseParser::BuildSelectItem() { MissingEntry("select items"); }
std::unique_ptr<TastNode> TvtBaseParser::BuildCondition() { MissingEntry("conditions"); }
std::unique_ptr<TastNode> TvtBaseParser::BuildFromSource() { MissingEntry("FROM sources"); }
std::unique_ptr<TastTokenIdentifier> TvtBaseParser::BuildIdentifier() { MissingEntry("identifiers"); }

// Call before changing a way point in place. A count of 1 is the list's own reference; with 2 or
// more the entry is replaced by a copy with the same parent, decisions and token index, and the
// list's reference moves to it.
TvtWayPoint* TvtBaseParser::MakeOwn(TvtWayPointsList& list, size_t index) {
    TvtWayPoint* w = list.paths_[index];
    if (w->GetRefCount() <= 1) return w;
    // Shared with another list or with a later way point: advancing it in
    // place would move those paths too, so this list gets its own copy.
    TvtWayPoint* copy = wayPoints_.Clone(w);
    copy->AddRef();
    list.paths_[index] = copy;
    w->Release();
    return copy;
}

// Consumes one token of `kind` on the paths that have it next and drops the others, compacting the
// vector in place without changing the order. The survivors' token index rises by one.
void TvtBaseParser::ExpectPaths(TvtWayPointsList& list, int kind) {
    auto& paths = list.paths_;
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        TvtWayPoint* w = paths[i];
        const int next = w->GetTokenIndex() + 1;
        // kinds_ has two entries of kind 0 after the last token, so without the bound a path could
        // consume an end token that does not exist.
        if (KindAt(next) == kind && next < tokenCount_) {
            w = MakeOwn(list, i);
            w->Advance();
            // The farthest token consumed by any path, even one that is dropped later; it tells
            // where a text that fails stopped being readable.
            if (next > farthestToken_) farthestToken_ = next;
            paths[kept++] = w;
        } else {
            w->Release();
        }
    }
    paths.resize(kept);
}

// Records no decision for the kind that matched: the builder sees it on the token itself in
// TakeTokenInSet.
void TvtBaseParser::ExpectInSet(TvtWayPointsList& list, const TvtKindSet& kinds) {
    auto& paths = list.paths_;
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        TvtWayPoint* w = paths[i];
        const int next = w->GetTokenIndex() + 1;
        if (kinds.Contains(KindAt(next)) && next < tokenCount_) {
            w = MakeOwn(list, i);
            w->Advance();
            if (next > farthestToken_) farthestToken_ = next;
            paths[kept++] = w;
        } else {
            w->Release();
        }
    }
    paths.resize(kept);
}

namespace {

// Keeps the paths whose token index (the last consumed) `keep` accepts.
template <class Keep>
bool FilterAt(std::vector<TvtWayPoint*>& paths, Keep keep) {
    // The order of the surviving paths is kept, and it matters: Parse builds from the first path
    // left. Dropped paths give up the list's reference here.
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        TvtWayPoint* w = paths[i];
        if (keep(w->GetTokenIndex()))
            paths[kept++] = w;
        else
            w->Release();
    }
    paths.resize(kept);
    return kept > 0;
}

template <class Keep>
bool Filter(std::vector<TvtWayPoint*>& paths, const TvtBaseScanner& scanner, int ahead, Keep keep) {
    return FilterAt(paths, [&](int index) { return keep(scanner.GetToken(index + ahead)); });
}

}  // namespace

// The lookaheads consume nothing and record no decision. They just drop paths, so a builder has
// nothing to replay for them.
bool TvtBaseParser::Lookahead(TvtWayPointsList& list, int kind) {
    return FilterAt(list.paths_, [&](int index) { return KindAt(index + 1) == kind; });
}

bool TvtBaseParser::LookaheadInSet(TvtWayPointsList& list, const TvtKinds& kinds) {
    return FilterAt(list.paths_, [&](int index) { return kinds.Contains(KindAt(index + 1)); });
}

// Past the last token the kind is 0, so a path at the end of the text stays unless `kind` is 0.
bool TvtBaseParser::LookaheadNot(TvtWayPointsList& list, int kind) {
    return FilterAt(list.paths_, [&](int index) { return KindAt(index + 1) != kind; });
}

bool TvtBaseParser::LookaheadNotInSet(TvtWayPointsList& list, const TvtKinds& kinds) {
    return FilterAt(list.paths_, [&](int index) { return !kinds.Contains(KindAt(index + 1)); });
}

// Looks at the token after the next one. With 5 tokens, a path that consumed token 4 looks at
// entry 6, the last of the 7 in kinds_.
bool TvtBaseParser::Lookahead2NotInSet(TvtWayPointsList& list, const TvtKinds& kinds) {
    return FilterAt(list.paths_, [&](int index) { return !kinds.Contains(KindAt(index + 2)); });
}

bool TvtBaseParser::LookaheadInSet(TvtWayPointsList& list, const TvtKindSet& kinds) {
    return FilterAt(list.paths_, [&](int index) { return kinds.Contains(KindAt(index + 1)); });
}

bool TvtBaseParser::LookaheadNotInSet(TvtWayPointsList& list, const TvtKindSet& kinds) {
    return FilterAt(list.paths_, [&](int index) { return !kinds.Contains(KindAt(index + 1)); });
}

bool TvtBaseParser::Lookahead2NotInSet(TvtWayPointsList& list, const TvtKindSet& kinds) {
    return FilterAt(list.paths_, [&](int index) { return !kinds.Contains(KindAt(index + 2)); });
}

bool TvtBaseParser::Lookahead2(TvtWayPointsList& list, int kind) {
    return FilterAt(list.paths_, [&](int index) { return KindAt(index + 2) == kind; });
}

// Tests the first token after a run of `run` tokens, which may be of length zero. For kinds R R X
// the run ends are 2, 2, 2, so a path before the first R is judged by X. A path with no token left
// is dropped.
bool TvtBaseParser::LookaheadPastRun(TvtWayPointsList& list, int run, const TvtKindSet& kinds) {
    const int count = scanner_.GetTokenCount();
    if (runKind_ != run || static_cast<int>(runEnds_.size()) != count) {
        runKind_ = run;
        runEnds_.assign(static_cast<size_t>(count), 0);
        // Filled from the back, so each entry takes its answer from the next one and a long run
        // costs no more than one pass. A run that reaches the last token ends on that token.
        for (int i = count - 1; i >= 0; --i)
            runEnds_[static_cast<size_t>(i)] =
                scanner_.GetToken(i).Kind == run && i + 1 < count ? runEnds_[static_cast<size_t>(i) + 1] : i;
    }
    return FilterAt(list.paths_, [&](int index) {
        const int next = index + 1;
        return next < count && kinds.Contains(scanner_.GetToken(runEnds_[static_cast<size_t>(next)]).Kind);
    });
}

bool TvtBaseParser::LookaheadTextNotIn(TvtWayPointsList& list, const std::vector<std::string>& texts) {
    return Filter(list.paths_, scanner_, 1, [&texts](const TvtToken& t) {
        for (const std::string& s : texts)
            if (Utf8SameText(s, t.Text)) return false;
        return true;
    });
}

// Records a decision on a path and returns the way point to hold instead of `w`. The caller's
// reference goes along, so it must store the result and forget `w`.
TvtWayPoint* TvtBaseParser::Marked(TvtWayPoint* w, int decision) {
    // A way point of this path alone, with room: written in place.
    if (w->refCount_ == 1 && w->count_ < TvtWayPoint::kPack) {
        w->decisions_[w->count_++] = static_cast<int16_t>(decision);
        return w;
    }
    TvtWayPoint* made = wayPoints_.Acquire(w, decision);
    // Acquire has given the new way point its own reference on `w`, so the release below cannot
    // recycle it.
    made->AddRef();
    w->Release();  // the caller's reference moves to the new way point
    return made;
}

void TvtBaseParser::MarkPaths(TvtWayPointsList& list, int decision) {
    for (TvtWayPoint*& w : list.paths_) w = Marked(w, decision);
}

// Makes a second path that goes on from `w` with a decision, leaving `w` and the caller's
// reference as they are. With room for the decision the copy is a sibling of `w`; when `w` is full
// it is a way point after it. The result carries one reference for the list it goes into.
TvtWayPoint* TvtBaseParser::Forked(TvtWayPoint* w, int decision) {
    TvtWayPoint* copy;
    if (w->count_ < TvtWayPoint::kPack) {
        copy = wayPoints_.Clone(w);
        copy->decisions_[copy->count_++] = static_cast<int16_t>(decision);
    } else {
        copy = wayPoints_.Acquire(w, decision);
    }
    copy->AddRef();
    return copy;
}

void TvtBaseParser::KeepEntering(TvtWayPointsList& list, const TvtFirst& first) {
    if (first.mode_ == TvtFirst::All) return;
    FilterAt(list.paths_, [&](int index) { return Enters(first, index + 1); });
}

// Returns false so that a failed check can return it directly. After a stop for depth the budget
// is spent as well, so tooDeep_ is tested to keep the first reason.
bool TvtBaseParser::Exhaust(TvtWayPointsList& list) {
    if (!tooDeep_) exhausted_ = true;
    list.Clear();
    return false;
}

// Records the refused token unless the recognition has stopped already, in which case the earlier
// reason stands.
bool TvtBaseParser::StopTooDeep(TvtWayPointsList& list, int token) {
    if (!Stopped()) {
        tooDeep_ = true;
        deepToken_ = token;
    }
    // No combinator spends anything more: each empties its list.
    workBudget_ = -1;
    list.Clear();
    return false;
}

namespace {

// What a recognition leaves of the stack: room for the rules read between
// two levels of nesting, and for what runs on the stack meanwhile (a signal
// handler, the sanitizers' reports).
constexpr uintptr_t kStackReserve = 256 * 1024;

}  // namespace

// Resets what an earlier run left and must come before any combinator. The kinds are filled in
// before the brackets are counted, since CountBrackets reads them.
void TvtBaseParser::StartRecognition() {
    farthestToken_ = -1;
    level_ = 0;
    deepest_ = 0;
    tooDeep_ = false;
    deepToken_ = -1;
    const uintptr_t floor = ThreadStackFloor();
    // A floor of 0 gives no limit to add the reserve to, so the limit stays 0 as well.
    stackLimit_ = floor ? floor + kStackReserve : 0;
    work_ = 0;
    exhausted_ = false;
    ForgetReadings();
    tokenCount_ = scanner_.GetTokenCount();
    // Two more end tokens: a lookahead looks up to two tokens past the last
    // one consumed.
    kinds_.assign(static_cast<size_t>(tokenCount_) + 2, 0);
    for (int i = 0; i < tokenCount_; ++i) kinds_[static_cast<size_t>(i)] = scanner_.GetToken(i).Kind;
    CountBrackets();
    // One more than the tokens, so that an empty text has a budget too and the division below is
    // not by zero.
    const int64_t tokens = tokenCount_ + 1;
    // Tests by division, since the product itself could overflow: a large MaxWorkPerToken gives
    // the largest budget instead of a negative one.
    workBudget_ = MaxWorkPerToken > INT64_MAX / tokens ? INT64_MAX : MaxWorkPerToken * tokens;
}

// Sorts the paths before an optional part. One that can enter stays in the list, unmarked; one
// that can skip goes to `out` with decision 0; one that can do both is forked; one that can do
// neither is dropped. If path A can do both and B can just skip, the list keeps A and `out` gets a
// copy of A and then B.
inline void TvtBaseParser::SplitEntering(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                  TvtWayPointsList& out) {
    std::vector<TvtWayPoint*>& paths = list.paths_;
    size_t kept = 0;
    for (TvtWayPoint* w : paths) {
        const int next = w->tokenIndex_ + 1;
        const int kind = KindAt(next);
        // Without a follow set, skipping is allowed before any token.
        const bool follows = !follow || Enters(*follow, next, kind);
        if (Enters(first, next, kind)) {
            if (follows) out.paths_.push_back(Forked(w, 0));
            paths[kept++] = w;
        } else if (follows) {
            out.paths_.push_back(Marked(w, 0));
        } else {
            w->Release();
        }
    }
    paths.resize(kept);
}

// The decision is 0 for skipping the option and 1 for reading it. When no path can enter, the body
// is not run at all.
void TvtBaseParser::OptionPaths(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                const TvtRule& body) {
    if (list.IsEmpty() || !Spend(list)) return;
    // No path enters: every one skips, in its order, without copies.
    if (!AnyEnters(list, first)) {
        if (follow) KeepEntering(list, *follow);
        MarkDecision(list, 0);
        return;
    }
    OptionEntered(list, first, follow, body);
}

void TvtBaseParser::OptionEntered(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                  const TvtRule& body) {
    const Level level(*this, list);
    if (!level) return;
    SpareList skipped(*this);
    SplitEntering(list, first, follow, *skipped);
    MarkDecision(list, 1);
    body(list);
    // Paths that read the option come before those that skipped it, so reading it is preferred
    // when both survive to the end.
    TakeOver(list, *skipped);
}

// Each pass records 1 and leaving records 0, so three items replay as 1, 1, 1, 0 and no items as
// 0.
void TvtBaseParser::LoopPaths(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                              const TvtRule& body, bool nests) {
    if (list.IsEmpty() || !Spend(list)) return;
    if (!AnyEnters(list, first)) {
        if (follow) KeepEntering(list, *follow);
        MarkDecision(list, 0);
        return;
    }
    LoopEntered(list, first, follow, body, nests);
}

// With no follow set, leaving is open to every path. The lone path is tested directly and goes
// straight to LoopEntered, whose passes each ask for one more level of nesting.
void TvtBaseParser::NestingLoop(TvtWayPointsList& list, const TvtFirst& first, const TvtRule& body) {
    if (!StartsAlone(list))
        LoopPaths(list, first, nullptr, body, true);
    else if (Enters(first, list.paths_[0]->tokenIndex_ + 1))
        LoopEntered(list, first, nullptr, body, true);
    else
        MarkDecision(list, 0);
}

// Runs the body on all the paths still in the loop together, pass by pass. Those that can leave
// are gathered in `exits` before each pass, so in the result paths that left sooner come first.
void TvtBaseParser::LoopEntered(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                const TvtRule& body, bool nests) {
    // Restores the levels a NestingLoop's passes open once the loop ends.
    const Level level(*this, list);
    if (!level) return;
    SpareList exits(*this);
    // Every pass that a path survives consumes a token, so more passes than
    // tokens means a body that consumes nothing: those paths would loop for ever.
    int passes = 0;
    for (;;) {
        SplitEntering(list, first, follow, *exits);
        if (list.IsEmpty()) break;
        // In a text of 5 tokens a sixth pass empties the list. Paths that had left by then are in
        // `exits` and still go on.
        if (++passes > tokenCount_ || !Spend(list)) {
            list.Clear();
            break;
        }
        if (nests && !Deepen(list, 1)) break;
        MarkDecision(list, 1);
        body(list);
        if (!AnyEnters(list, first)) {
            // Every path leaves the loop here: they follow the earlier exits
            // as they are, with no copies made for a pass none of them takes.
            if (follow) KeepEntering(list, *follow);
            MarkDecision(list, 0);
            TakeOver(*exits, list);
            break;
        }
    }
    list.MoveFrom(*exits);
}

// The decision is the alternative's position in the list, so reordering alternatives changes both
// the preference and the numbers a builder has to expect. Paths that fit none are dropped.
void TvtBaseParser::Alternatives(TvtWayPointsList& list, std::initializer_list<TvtAlternative> alternatives) {
    if (list.IsEmpty() || !Spend(list)) return;
    const Level level(*this, list);
    if (!level) return;
    // Mostly one alternative fits every path: its paths go on in place.
    const TvtAlternative* only = nullptr;
    int onlyIndex = -1, n = 0;
    bool several = false;
    const bool single = list.paths_.size() == 1;
    const int next = single ? list.paths_[0]->tokenIndex_ + 1 : 0;
    const int kind = single ? KindAt(next) : 0;
    for (const TvtAlternative& alt : alternatives) {
        if (single ? Enters(alt.First, next, kind) : AnyEnters(list, alt.First)) {
            if (only) {
                several = true;
                break;
            }
            only = &alt;
            onlyIndex = n;
        }
        ++n;
    }
    if (!several) {
        if (!only) {
            list.Clear();
            return;
        }
        // The lone path was tested above. With several, some may not fit the one alternative found
        // and must go before it is marked.
        if (!single) KeepEntering(list, only->First);
        MarkDecision(list, onlyIndex);
        only->Body(list);
        return;
    }
    // The array behind an initializer_list lives until the caller's expression ends, so the
    // pointer holds throughout Branch.
    const TvtAlternative* alts = alternatives.begin();
    Branch(
        list, static_cast<int>(alternatives.size()), true,
        [this, alts](int k, int next, int kind) { return Enters(alts[k].First, next, kind); },
        [alts](int k, TvtWayPointsList& l) { alts[k].Body(l); });
}

// Runs the branches in rising order, each once, on all the paths that enter it, and appends the
// results in that order: lower branches come first whichever path they started from. If P enters
// branches 0 and 2 of 3 and Q enters 2, branch 0 runs on a copy of P, branch 1 is skipped and
// branch 2 runs on P itself and Q.
template <class EntersBranch, class Run>
void TvtBaseParser::Branch(TvtWayPointsList& list, int count, bool stopWhenExhausted, EntersBranch enters, Run run) {
    // The list's paths wait in `originals` (each with the next branch it
    // enters in nextBranch_), the readings in `results`.
    SpareList originals(*this);
    SpareList results(*this);
    originals->MoveFrom(list);
    std::vector<TvtWayPoint*>& from = originals->paths_;
    const auto nextEntered = [&](int k, const TvtWayPoint* w) {
        const int next = w->tokenIndex_ + 1;
        const int kind = KindAt(next);
        while (k < count && !enters(k, next, kind)) ++k;
        return k;
    };
    // nextBranch_ is shared as a stack: a branch's body may call Branch again, which works above
    // this call's entries and cuts back to its own base.
    const size_t base = nextBranch_.size();
    int n = count;
    for (const TvtWayPoint* w : from) {
        nextBranch_.push_back(nextEntered(0, w));
        // The lowest branch that any path enters. If there is none it stays at `count`, the loop
        // does not run and the result is empty.
        n = std::min(n, nextBranch_.back());
    }
    while (n < count && !(stopWhenExhausted && Stopped())) {
        int after = count;
        for (size_t i = 0; i < from.size(); ++i) {
            // Good just until run(), where a nested Branch can grow the vector and move its
            // entries.
            int& next = nextBranch_[base + i];
            if (next == n) {
                TvtWayPoint*& w = from[i];
                // Moved on before the path is used, because only then is it known whether this is
                // its last branch.
                next = nextEntered(n + 1, w);
                // A path's last branch takes the path itself, the others copies.
                if (next == count) {
                    list.paths_.push_back(Marked(w, n));
                    w = nullptr;
                } else {
                    list.paths_.push_back(Forked(w, n));
                }
            }
            // The next branch some path still waits for; those in between are not run.
            after = std::min(after, next);
        }
        run(n, list);
        TakeOver(*results, list);
        n = after;
    }
    nextBranch_.resize(base);
    // Paths that were handed over left null entries, and Clear calls Release on its entries
    // without a test.
    from.erase(std::remove(from.begin(), from.end(), nullptr), from.end());
    list.MoveFrom(*results);
}

// The steps run in order on the same list and record no decision of their own; the rest are
// skipped once no path is left.
void TvtBaseParser::Sequence(TvtWayPointsList& list, std::initializer_list<TvtRule> steps) {
    if (list.IsEmpty() || !Spend(list)) return;
    const Level level(*this, list);
    if (!level) return;
    for (const TvtRule& step : steps) {
        if (list.IsEmpty()) return;
        step(list);
    }
}

// Like a sequence of one step, but its Level is opened with one level of nesting, which counts
// towards MaxNesting.
void TvtBaseParser::Nest(TvtWayPointsList& list, const TvtRule& body) {
    if (list.IsEmpty() || !Spend(list)) return;
    const Level level(*this, list, 1);
    if (!level) return;
    body(list);
}

// Finds the token to blame for nesting too deep, going out from `at` through the brackets around
// it while they are past the bound too. Were MaxNesting 3 and level_ 1, brackets with 2 or more
// around them count (1 + 2 >= 3), so the third bracket is returned even if `at` is inside the
// fifth.
int TvtBaseParser::PastTheBound(int at) const {
    int token = at;
    for (int b = openBracket_[static_cast<size_t>(at)]; b >= 0 && level_ + brackets_[static_cast<size_t>(b)] >= MaxNesting;
         b = openBracket_[static_cast<size_t>(b)])
        token = b;
    return token;
}

// Paths at the same token can read the same things from there on, so the first stands for them
// all: of paths at tokens 4, 7 and 4 the third is dropped.
void TvtBaseParser::DropLaterAtSameToken(TvtWayPointsList& list) {
    if (list.paths_.size() < 2) return;
    const size_t tokens = static_cast<size_t>(scanner_.GetTokenCount()) + 1;
    // A stamp per call saves clearing memoSeen_ each time. When the stamp wraps to 0 old marks
    // could match again, so the table is cleared and counting restarts at 1.
    if (memoSeen_.size() != tokens || ++memoStamp_ == 0) {
        memoSeen_.assign(tokens, 0);
        memoStamp_ = 1;
    }
    size_t kept = 0;
    for (TvtWayPoint* w : list.paths_) {
        // Shifted by one, since a path that has consumed nothing is at -1.
        uint32_t& seen = memoSeen_[static_cast<size_t>(w->GetTokenIndex() + 1)];
        if (seen == memoStamp_) {
            w->Release();
            continue;
        }
        seen = memoStamp_;
        list.paths_[kept++] = w;
    }
    list.paths_.resize(kept);
}

// Runs a rule once per token and keeps the paths it gave, so that a later path at that token takes
// them over without running the body. What is kept also includes how far and how deep the body
// reached, so a reused reading leaves the same farthest token and depth as a real one.
void TvtBaseParser::Memo(TvtWayPointsList& list, int rule, TvtRule body) {
    // Not a level of nesting of its own: the body's combinators count those
    // (a memoised rule recurses inside one).
    if (list.IsEmpty() || !Spend(list)) return;
    DropLaterAtSameToken(list);
    // Paths at several tokens come out of the rule interleaved by its own
    // choices, which only reading them together tells: read as is.
    if (list.paths_.size() > 1) {
        body(list);
        return;
    }
    TvtWayPoint* from = list.paths_[0];
    const size_t at = static_cast<size_t>(from->GetTokenIndex() + 1);
    std::vector<uint32_t>& index = memoIndex_[rule];
    if (index.empty()) index.assign(static_cast<size_t>(scanner_.GetTokenCount()) + 1, 0);
    // 0 means the rule was not read at this token; otherwise this is the entry's place in
    // memoEntries_ plus one.
    const uint32_t known = index[at];
    // A path nested deeper than the one that read the rule could pass the
    // depth bound with its readings: it reads the rule in place, where the
    // bound refuses the text at its token.
    if (known) {
        const MemoEntry& entry = memoEntries_[known - 1];
        // Depth is relative to the level where the rule was read: read at level 2 and reaching 5
        // it is 3, so taking it at level 4 reaches 7.
        const int reach = level_ + entry.Depth;
        if (reach <= MaxNesting) {
            deepest_ = std::max(deepest_, reach);
            TakeReadings(list, from, entry);
            return;
        }
    }
    // Read in place, so that the first path at a token pays nothing more.
    TvtWayPoint* const startParent = from->parent_;
    // Noted before the body runs, since the body may write its decisions into `from` itself.
    // Parent and count together tell later where the rule's own decisions begin.
    const int startCount = from->count_;
    MemoEntry entry;
    const int farthest = farthestToken_;
    const int deepest = deepest_;
    // The outer values are set aside so that the body's own reach can be measured, and merged back
    // afterwards by maximum.
    farthestToken_ = -1;
    deepest_ = level_ + brackets_[at];
    body(list);
    entry.Farthest = farthestToken_;
    farthestToken_ = std::max(farthest, entry.Farthest);
    entry.Depth = deepest_ - level_;
    deepest_ = std::max(deepest, deepest_);
    // A run that was cut short may lack readings and must not be reused. A rule that was already
    // known keeps its first entry.
    if (Stopped() || known) return;
    DropLaterAtSameToken(list);
    entry.First = static_cast<uint32_t>(memoReadings_.size());
    entry.Count = static_cast<uint32_t>(list.paths_.size());
    for (TvtWayPoint* end : list.paths_) {
        end->AddRef();  // held until the recognition ends
        memoReadings_.push_back({end->tokenIndex_, startCount, startParent, end});
    }
    memoEntries_.push_back(entry);
    // The size after the push, which is the new entry's place plus one, so 0 stays free for "not
    // read".
    index[at] = static_cast<uint32_t>(memoEntries_.size());
}

// Replaces the path with one per kept reading. The reading's decisions are not copied: its number
// is stored after a mark, and AppendDecisions unfolds it if the path is chosen. An entry with no
// readings leaves the list empty, as the rule is known to fail at this token.
void TvtBaseParser::TakeReadings(TvtWayPointsList& list, TvtWayPoint* from, const MemoEntry& entry) {
    // The list's reference on `from` is kept here until every reading is made from it.
    list.paths_.clear();
    if (entry.Farthest > farthestToken_) farthestToken_ = entry.Farthest;
    const int64_t units = entry.Count;
    // Each path made costs one unit. Exhaust sees an empty list, so the reference on `from` has to
    // be released separately.
    if (work_ + units > workBudget_) {
        Exhaust(list);
        from->Release();
        return;
    }
    work_ += units;
    for (uint32_t r = 0; r < entry.Count; ++r) {
        // The path goes on from `from` with the reading's mark: in a copy
        // of `from` where it has room, else in a way point after it.
        const uint32_t reading = entry.First + r;
        TvtWayPoint* w;
        // The mark and the two halves of the number must lie in one way point, because
        // AppendDecisions reads them from adjacent slots.
        if (from->count_ + 3 <= TvtWayPoint::kPack) {
            w = wayPoints_.Clone(from);
            w->decisions_[w->count_++] = TvtWayPoint::kReadingMark;
        } else {
            w = wayPoints_.Acquire(from, TvtWayPoint::kReadingMark);
        }
        // The number is split over two 16-bit slots: reading 70000 is stored as 4464 and 1, since
        // 65536 + 4464 = 70000.
        w->decisions_[w->count_++] = static_cast<int16_t>(reading & 0xffff);
        w->decisions_[w->count_++] = static_cast<int16_t>(reading >> 16);
        w->tokenIndex_ = memoReadings_[reading].End;
        list.Add(w);
    }
    from->Release();
}

// Releases the references that keep the readings' way points alive. Marks in a path cannot be
// unfolded after this, so SelectPath has to run first.
void TvtBaseParser::ForgetReadings() {
    for (MemoReading& reading : memoReadings_) reading.Path->Release();
    for (std::vector<uint32_t>& index : memoIndex_) index.clear();
    memoEntries_.clear();
    memoReadings_.clear();
}

// Consumes one token whose kind is in the set and records the kind's place in the set, which
// TakeOneOf replays.
void TvtBaseParser::ExpectOneOf(TvtWayPointsList& list, const TvtKinds& kinds) {
    if (list.paths_.size() == 1) {
        // One path: the one kind of the set that its next token has, unless
        // the set holds that kind twice (then the general way reads both).
        const int kind = KindAt(list.paths_[0]->tokenIndex_ + 1);
        int only = -1;
        for (int n = 0; n < kinds.Count(); ++n) {
            if (kinds[n] != kind) continue;
            if (only >= 0) {
                only = -2;
                break;
            }
            only = n;
        }
        if (only == -1) {
            list.Clear();
            return;
        }
        if (only >= 0) {
            MarkDecision(list, only);
            Expect(list, kind);
            return;
        }
    }
    if (list.IsEmpty()) return;
    // Mostly one of the kinds fits every path: those paths go on in place.
    int only = -1;
    bool several = false;
    for (int n = 0; n < kinds.Count() && !several; ++n) {
        for (const TvtWayPoint* w : list.paths_)
            if (KindAt(w->GetTokenIndex() + 1) == kinds[n]) {
                // True at the second entry that fits some path, so a kind listed twice counts as
                // several and gets both readings.
                several = only >= 0;
                only = n;
                break;
            }
    }
    if (!several) {
        if (only < 0) {
            list.Clear();
            return;
        }
        // Drops the paths that do not fit before the marking, so no way point is made for them.
        Lookahead(list, kinds[only]);
        MarkDecision(list, only);
        Expect(list, kinds[only]);
        return;
    }
    Branch(
        list, kinds.Count(), false, [&kinds](int k, int, int kind) { return kinds[k] == kind; },
        [this, &kinds](int k, TvtWayPointsList& l) { Expect(l, kinds[k]); });
}

// A phrase is entered on its first kind alone and the remaining kinds then drop the paths that
// differ, so phrases with a common start are tried side by side. A phrase must hold at least one
// kind.
void TvtBaseParser::ExpectPhrase(TvtWayPointsList& list, const TvtPhrases& phrases) {
    if (list.IsEmpty()) return;
    Branch(
        list, static_cast<int>(phrases.size()), false,
        [&phrases](int k, int, int kind) { return phrases[static_cast<size_t>(k)].front() == kind; },
        [this, &phrases](int k, TvtWayPointsList& l) {
            for (int kind : phrases[static_cast<size_t>(k)]) Expect(l, kind);
        });
}

// The builder's side of ExpectPhrase: replays which phrase was read, takes all its tokens and
// returns its number.
int TvtBaseParser::TakePhrase(const TvtPhrases& phrases) {
    const int n = TakeAlternative(static_cast<int>(phrases.size()));
    for (int kind : phrases[static_cast<size_t>(n)]) TakeToken(kind);
    return n;
}

const TvtToken& TvtBaseParser::TakeOneOf(const TvtKinds& kinds) { return TakeToken(kinds[TakeAlternative(kinds.Count())]); }

// Appends a path's decisions to replay_, oldest first, unfolding readings on the way. The walk
// goes from `end` back to the way point whose parent is `stop`; the first `skip` decisions of that
// one were taken before the reading began and are left out.
void TvtBaseParser::AppendDecisions(const TvtWayPoint* end, const TvtWayPoint* stop, int skip) {
    // Readings inside readings nest as deep as the text: unfolded with a
    // stack of runs, each the way points of one path from its end back to
    // its first, read from the first.
    struct Run {
        size_t First, At;  // in replayPath_: the run's first entry, and the way point read
        int Slot;
    };
    std::vector<Run> runs;
    const auto push = [&](const TvtWayPoint* last, const TvtWayPoint* parent, int slot) {
        const size_t first = replayPath_.size();
        // Pushed newest first, so reading starts at the last entry pushed and works down to First.
        for (const TvtWayPoint* w = last; w; w = w->parent_) {
            replayPath_.push_back(w);
            if (w->parent_ == parent) break;
        }
        runs.push_back({first, replayPath_.size() - 1, slot});
    };
    push(end, stop, skip);
    while (!runs.empty()) {
        Run& run = runs.back();
        const TvtWayPoint* w = replayPath_[run.At];
        if (run.Slot >= w->count_) {
            if (run.At == run.First) {
                // This run's entries are on top, as the runs unfolded inside it have removed
                // theirs.
                replayPath_.resize(run.First);
                runs.pop_back();
            } else {
                --run.At;
                run.Slot = 0;
            }
            continue;
        }
        const int16_t decision = w->decisions_[run.Slot];
        if (decision != TvtWayPoint::kReadingMark) {
            replay_.push_back(decision);
            ++run.Slot;
            continue;
        }
        // The casts through uint16_t undo the sign: a low half of 40000 is stored as -25536 and
        // would otherwise set the upper bits of the number.
        const uint32_t reading = static_cast<uint16_t>(w->decisions_[run.Slot + 1]) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(w->decisions_[run.Slot + 2])) << 16;
        // Stepped past the mark before the push, which can move `runs` and leave `run` dangling.
        run.Slot += 3;
        const MemoReading& r = memoReadings_[reading];
        push(r.Path, r.StartParent, r.StartCount);
    }
}

// Turns the chosen path into replay_ and puts the builder's cursors before the first token and
// decision. It needs the way points and the memoised readings intact, but nothing of them
// afterwards.
void TvtBaseParser::SelectPath(TvtWayPoint* wayPoint) {
    // The decisions in the order they were taken, a memoised reading's
    // where its mark stands.
    replay_.clear();
    AppendDecisions(wayPoint, nullptr, 0);
    currentTokenIndex_ = -1;
    currentToken_ = nullptr;
    decisionIndex_ = -1;
    farthestToken_ = -1;
}

void TvtBaseParser::ThrowNoDecision() {
    throw EvtReplayError("The tree builder asked for a decision the recogniser did not record");
}

void TvtBaseParser::ThrowDecisionRange(int decision, int count) {
    throw EvtReplayError("The tree builder replays decision " + std::to_string(decision) + " as one of " +
                         std::to_string(count) + " choices");
}

// The source text from the token after `before` to the current one, with whatever stands between
// them. Passing -1 starts at token 0; if nothing was taken since, the result is empty.
std::string TvtBaseParser::TextTakenSince(int before) const {
    if (currentTokenIndex_ <= before || before + 1 < 0) return std::string();
    const TvtToken& first = scanner_.GetToken(before + 1);
    const TvtToken& last = scanner_.GetToken(currentTokenIndex_);
    // Both views lie in the scanned text (a token made up elsewhere gives none).
    const std::string& text = scanner_.GetScannedText();
    const auto at = [&text](const char* p) {
        // Subtracted as integers, because pointers into different buffers may not be. An address
        // below the text wraps to a huge offset, which the range test below refuses.
        return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(text.data());
    };
    if (!first.Text.data() || !last.Text.data()) return std::string();
    const uintptr_t begin = at(first.Text.data()), end = at(last.Text.data()) + last.Text.size();
    if (begin >= end || end > text.size()) return std::string();
    return text.substr(begin, end - begin);
}

void TvtBaseParser::ThrowWrongToken(int kind) const {
    throw EvtReplayError("The tree builder takes a token of kind " + std::to_string(kind) + " where the text has \"" +
                         currentToken_->Text + "\" (kind " + std::to_string(currentToken_->Kind) + ")");
}

const TvtToken& TvtBaseParser::TakeTokenInSet(const TvtKindSet& kinds) {
    NextToken();
    // The last token is the end token, which belongs to the recogniser; a builder may not take it
    // even if the set holds its kind.
    if (!kinds.Contains(currentToken_->Kind) || currentTokenIndex_ >= scanner_.GetTokenCount() - 1)
        throw EvtReplayError("The tree builder takes a token of a kind set where the text has \"" +
                             currentToken_->Text + "\" (kind " + std::to_string(currentToken_->Kind) + ")");
    return *currentToken_;
}

// Runs the entry's rule and then decides whether its paths count as a reading. False means that no
// path may be used, either because none got through or because the recognition was stopped.
bool TvtBaseParser::RunRecognizer(TvtParseEntry entry, TvtWayPointsList& list) {
    switch (entry) {
        case TvtParseEntry::SelectStatement: RecognizeSelectStatement(list); break;
        case TvtParseEntry::QualifiedName: RecognizeQualifiedName(list); break;
        case TvtParseEntry::Expression: RecognizeExpression(list); break;
        case TvtParseEntry::SelectItem: RecognizeSelectItem(list); break;
        case TvtParseEntry::Condition: RecognizeCondition(list); break;
        case TvtParseEntry::FromSource: RecognizeFromSource(list); break;
        case TvtParseEntry::Identifier: RecognizeIdentifier(list); break;
    }
    // Consumes the end token, so a path that read just the beginning of the text is dropped.
    Expect(list, 0);
    // A reading that took a bracket past the bound in tokens alone (a
    // type's length, say) reads no further level in it, but is past the
    // bound all the same.
    if (!list.IsEmpty() && firstTooDeepBracket_ >= 0) StopTooDeep(list, firstTooDeepBracket_);
    // Paths that got through before the work ran out are not all the
    // readings: the one chosen could be the wrong one, so none is.
    if (Stopped()) list.Clear();
    // A text nested too deeply is refused where the bound was passed.
    if (tooDeep_) farthestToken_ = deepToken_ - 1;
    return !list.IsEmpty();
}

std::unique_ptr<TastNode> TvtBaseParser::RunBuilder(TvtParseEntry entry) {
    switch (entry) {
        case TvtParseEntry::SelectStatement: return BuildSelectStatement();
        case TvtParseEntry::QualifiedName: return BuildQualifiedName();
        case TvtParseEntry::Expression: return BuildExpression();
        case TvtParseEntry::SelectItem: return BuildSelectItem();
        case TvtParseEntry::Condition: return BuildCondition();
        case TvtParseEntry::FromSource: return BuildFromSource();
        case TvtParseEntry::Identifier: return BuildIdentifier();
    }
    return nullptr;
}

// Tells whether the text can be read, without building a tree. farthestToken_ keeps how far it
// got.
bool TvtBaseParser::Recognize(TvtParseEntry entry) {
    StartRecognition();
    SpareList list(*this);
    // The root way point: nothing consumed yet, and a decision 0 that Parse skips before it calls
    // the builder.
    list->Add(wayPoints_.Acquire(nullptr, 0));
    const bool read = RunRecognizer(entry, *list);
    ForgetReadings();
    return read;
}

// Returns null when the text cannot be read, with farthestToken_ showing how far it got. A builder
// that disagrees with the recogniser throws EvtReplayError instead.
std::unique_ptr<TastNode> TvtBaseParser::Parse(TvtParseEntry entry) {
    StartRecognition();
    SpareList list(*this);
    list->Add(wayPoints_.Acquire(nullptr, 0));
    if (!RunRecognizer(entry, *list)) {
        ForgetReadings();
        return nullptr;
    }
    // Saved because SelectPath resets farthestToken_; put back at the end so that callers see the
    // recognition's value.
    const int errorIndex = farthestToken_;
    const int endIndex = list->GetPath(0)->GetTokenIndex();
    SelectPath(list->GetPath(0));
    // The list and the kept readings hold references on way points. Both must let go before
    // DropRecognition, or Reset finds live way points and frees nothing.
    list->Clear();
    ForgetReadings();
    DropRecognition();
    NextDecision();  // the root's
    std::unique_ptr<TastNode> node = RunBuilder(entry);
    if (VerifyReplay) VerifyReplayComplete(endIndex);
    replay_.clear();
    farthestToken_ = errorIndex;
    return node;
}

// Notes for every token how many brackets are open before it and which is the innermost, -1 for
// none. For ( a ( b ) ) the counts are 0 1 1 2 2 1 and the innermost brackets -1 0 0 2 2 0.
void TvtBaseParser::CountBrackets() {
    const size_t tokens = kinds_.size();
    brackets_.assign(tokens, 0);
    openBracket_.assign(tokens, -1);
    firstTooDeepBracket_ = -1;
    int depth = 0, open = -1;
    for (size_t i = 0; i < tokens; ++i) {
        brackets_[i] = depth;
        openBracket_[i] = open;
        // The entries past the last token are filled in too, so a path at the end of the text can
        // look them up.
        if (static_cast<int>(i) >= tokenCount_) continue;
        const int kind = kinds_[i];
        if (openBrackets_.Contains(kind)) {
            if (++depth > MaxNesting && firstTooDeepBracket_ < 0) firstTooDeepBracket_ = static_cast<int>(i);
            open = static_cast<int>(i);
        } else if (closeBrackets_.Contains(kind) && depth > 0) {
            // Reached with a bracket open, so `open` is a valid index; a closing bracket without
            // one is ignored. Any closing kind closes the innermost bracket, whatever kind opened
            // it.
            --depth;
            open = openBracket_[static_cast<size_t>(open)];
        }
    }
}

// Frees the recognition's storage, not just its contents, so the combinators cannot run again
// before StartRecognition has refilled it.
void TvtBaseParser::DropRecognition() {
    wayPoints_.Reset();
    // The tables are emptied one by one and memoIndex_ keeps its size, since Memo indexes it by
    // rule.
    for (std::vector<uint32_t>& index : memoIndex_) std::vector<uint32_t>().swap(index);
    std::vector<MemoEntry>().swap(memoEntries_);
    std::vector<MemoReading>().swap(memoReadings_);
    std::vector<uint32_t>().swap(memoSeen_);
    std::vector<const TvtWayPoint*>().swap(replayPath_);
    // Makes the next LookaheadPastRun build its table again.
    runKind_ = -1;
    std::vector<int>().swap(runEnds_);
    std::vector<int>().swap(kinds_);
    std::vector<int>().swap(brackets_);
    std::vector<int>().swap(openBracket_);
}

// Checks that the builder used up exactly what the recogniser recorded. With the end token at
// index 3, the builder must stop on token 2, having taken 3 tokens.
void TvtBaseParser::VerifyReplayComplete(int endIndex) const {
    const int decisions = static_cast<int>(replay_.size());
    // decisionIndex_ is the last decision replayed. The root's is number 0, so of 5 recorded
    // decisions the message counts 4.
    if (decisionIndex_ != decisions - 1)
        throw EvtReplayError("The tree builder replayed " + std::to_string(decisionIndex_) + " of " +
                             std::to_string(decisions - 1) + " decisions");
    // The driver itself consumed the end token.
    if (currentTokenIndex_ != endIndex - 1)
        throw EvtReplayError("The tree builder consumed " + std::to_string(currentTokenIndex_ + 1) + " of " +
                             std::to_string(endIndex) + " tokens");
}
