#pragma once
// Parser base of the SQL dialects. Not a backtracking parser: a recogniser
// moves a list of live parse paths through the grammar all at once; every
// token test drops the paths that do not fit and every choice splits a path
// into one path per branch. Each path is a chain of way points that hold its
// recorded decisions in order, a few per way point: a path's last way point
// is its own (a fork copies it), so a decision is mostly written in place
// and a parse keeps a few bytes per decision. When the text is recognised,
// the first surviving path
// is chosen and a separate tree builder replays its decisions to build the
// tree, never looking at the text again. The order of the paths decides which
// reading wins: taken options before skipped ones, fewer loop passes before
// more, earlier alternatives before later ones.
//
// Writing a dialect grammar: each rule is a pair.
//
//   void RecognizeItem(TvtWayPointsList& L) {            // recogniser
//       Expect(L, tkIdent);
//       Option(L, tkAs, [&](TvtWayPointsList& L) {        // [ AS ident ]
//           Expect(L, tkAs);
//           Expect(L, tkIdent);
//       });
//       Loop(L, tkComma, [&](TvtWayPointsList& L) {       // { , ident }
//           Expect(L, tkComma);
//           Expect(L, tkIdent);
//       });
//       Alternatives(L, {{tkNumber, [&](TvtWayPointsList& L) { Expect(L, tkNumber); }},
//                        {TvtFirst::Any(), [&](TvtWayPointsList& L) { RecognizeOther(L); }}});
//   }
//   std::unique_ptr<TastNode> BuildItem() {                // builder
//       const TvtToken& name = TakeToken(tkIdent);
//       if (TakeOption()) { TakeToken(tkAs); TakeToken(tkIdent); }
//       while (LoopAgain()) { TakeToken(tkComma); TakeToken(tkIdent); }
//       switch (TakeAlternative(2)) { case 0: TakeToken(tkNumber); break; default: BuildOther(); }
//       ...
//   }
//
// The combinators mark a decision on every path before their body expects a
// token and take their spare lists from the parse's pool and give them back
// on every way out; a recogniser never raises. When no path enters an option
// or a loop, or one branch fits every path, the paths go on in place with no
// copies: the order and the decisions are those of the general way. A builder replays, in the
// same order, one TakeOption / LoopAgain / TakeAlternative per combinator and
// one TakeToken per Expect. TakeToken checks the kind and the replay helpers
// check the recorded decision, so a builder that drifts from its recogniser
// fails at once with EvtReplayError; with VerifyReplay on (the tests turn it
// on) the driver also checks that the builder consumed every decision and
// every token of the chosen path.
//
// Other names the dialect descriptions use for these members are mapped in
// the table at the top of vtSyntaxProvider.h.
//
// Recognition depth is bounded by the text's nesting. A level is one
// construct opened inside another: a bracket, whatever it holds (a value, a
// condition, a query, a call's arguments, a list), counted from the text
// with the kinds the dialect names (SetBrackets); and what the grammar reads
// in Nest (a CASE, a prefix operator such as NOT or a sign, an operand
// nested to the right) or in a pass of a NestingLoop (a postfix operator
// applied to what the passes before it read). So a level is the same in
// every dialect, however many rules read the construct: 1,000 brackets
// round a value, 1,000 scalar sub-queries or 1,000 NOTs are 1,000 levels
// everywhere, while a long chain of binary operators or of AND, a long list,
// opens none. A text that opens more than MaxNesting levels in any reading
// tried is rejected as a syntax error at the token that opens the level past
// the bound, at once: the recognition stops there, with no more work spent
// (NestedTooDeeply() tells). The recognition also stops where the thread's
// stack runs low, so a small stack refuses a deep text instead of
// overflowing (a level takes 1 to 6 KB of stack in the dialects, so 8 MB
// holds the bound's levels of any construct). A rule that calls itself
// with no bracket between must do so inside Nest.
//
// Recognition work is bounded too. Paths are not merged, so a text that an
// ambiguous grammar can read in many ways (each choice point open to several
// readings that all go on for a while) makes the recogniser's work grow with
// the product of its choices, not with its length: 240 bytes of nested
// brackets that SQL Server's grammar reads as conditions, expressions and
// queries would keep it busy for a minute. Every combinator (and every pass
// of a loop) counts one unit per path it is given; the steps between two
// combinators are few, as a rule recurses only inside one, so this counts
// the work up to a constant of the grammar. A parse may spend
// MaxWorkPerToken units per token of the text (the end token included).
// Once that is spent every list is emptied and the text is rejected like a
// text nested too deeply, at the farthest token reached (WorkExhausted()
// tells the two apart). So any text is read or refused in time linear in its
// length. The bound is far above what statements people write need: the SQL
// Server corpus spends at most about 20 units a token, and so do texts
// nested as deep as the depth bound lets them, as the rules that brackets
// open are memoised; the bracket text above is refused in a fraction of a
// second.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtScanner.h"

class TvtBaseSQLContext;
class TastNode;
class TastTokenIdentifier;
class TSQLQualifiedName;
class TvtQBWayPointsCache;

class TvtWayPoint {
public:
    static constexpr int kPack = 14;
    // Three slots of a way point's decisions that stand for the decisions of
    // a memoised reading (TvtBaseParser::Memo): this mark, then the
    // reading's number in two slots, low half first. Decisions are never
    // negative.
    static constexpr int16_t kReadingMark = -1;
    // The last decision recorded here.
    int GetDecision() const { return count_ ? decisions_[count_ - 1] : 0; }
    int GetDecisionCount() const { return count_; }
    int GetDecisionAt(int index) const { return decisions_[index]; }
    int GetTokenIndex() const { return tokenIndex_; }
    TvtWayPoint* GetParent() const { return parent_; }
    int GetRefCount() const { return refCount_; }
    int Advance() { return ++tokenIndex_; }
    void AddRef() { ++refCount_; }
    void Release();

private:
    friend class TvtQBWayPointsCache;
    friend class TvtBaseParser;
    friend class TvtWayPointsList;
    TvtWayPoint* parent_ = nullptr;
    TvtQBWayPointsCache* cache_ = nullptr;
    int refCount_ = 0;
    int tokenIndex_ = -1;
    int16_t decisions_[kPack] = {};
    uint8_t count_ = 0;
    bool pooled_ = false;
};

// The way points of one parse: recycled while the parse runs, freed all at
// once with the parse, whatever state a failed parse left them in.
class TvtQBWayPointsCache {
public:
    TvtQBWayPointsCache() = default;
    TvtQBWayPointsCache(const TvtQBWayPointsCache&) = delete;
    TvtQBWayPointsCache& operator=(const TvtQBWayPointsCache&) = delete;

    // A way point with the parent (referenced) and decision; its own count is
    // 0 and the taker adds its reference.
    TvtWayPoint* Acquire(TvtWayPoint* parent, int decision);
    // A copy of the way point (same parent, position and decisions), count 0.
    TvtWayPoint* Clone(const TvtWayPoint* wayPoint);
    void Release(TvtWayPoint* wayPoint);
    // Frees the way points' memory; only when every one is back in the pool.
    void Reset();
    // The most way points that were made at once, and how many of those are
    // not in use.
    size_t GetAllocated() const { return allocated_; }
    size_t GetPooled() const { return allocated_ - live_; }

private:
    // The first chunk comes from the heap, so that a short parse maps
    // nothing; the others are mapped of their own (and kept for later
    // parses, up to a bound), so that a long parse's way points leave no
    // holes in the heap for the tree to be built round.
    struct ChunkFree {
        bool Mapped = false;
        void operator()(TvtWayPoint* chunk) const;
    };
    std::vector<std::unique_ptr<TvtWayPoint[], ChunkFree>> chunks_;
    size_t chunkUsed_ = 0;
    size_t made_ = 0;
    size_t allocated_ = 0;
    size_t live_ = 0;
    std::vector<TvtWayPoint*> free_;
};

// An ordered list of paths (their last way points), holding one reference
// on each.
class TvtWayPointsList {
public:
    TvtWayPointsList() = default;
    TvtWayPointsList(const TvtWayPointsList&) = delete;
    TvtWayPointsList& operator=(const TvtWayPointsList&) = delete;
    ~TvtWayPointsList() = default;  // the parse's cache frees the way points

    void Add(TvtWayPoint* wayPoint);
    void Delete(int index);
    void Clear();
    TvtWayPoint* GetPath(int index) const { return paths_.at(index); }
    int GetCount() const { return static_cast<int>(paths_.size()); }
    bool IsEmpty() const { return paths_.empty(); }
    void AddFrom(const TvtWayPointsList& other);
    void CopyFrom(const TvtWayPointsList& other);
    void MoveFrom(TvtWayPointsList& other);

private:
    friend class TvtBaseParser;
    friend class TvtQBWayPointListsCache;
    std::vector<TvtWayPoint*> paths_;
    bool pooled_ = false;
};

class TvtQBWayPointListsCache {
public:
    // Inline: every combinator that copies paths takes lists from here.
    TvtWayPointsList* Acquire() {
        if (free_.empty()) [[unlikely]]
            return Make();
        TvtWayPointsList* l = free_.back();
        free_.pop_back();
        l->pooled_ = false;
        return l;
    }
    void Release(TvtWayPointsList* list) {
        if (!list || list->pooled_) return;
        if (!list->paths_.empty()) list->Clear();
        list->pooled_ = true;
        free_.push_back(list);
    }
    size_t GetAllocated() const { return all_.size(); }
    size_t GetPooled() const { return free_.size(); }

private:
    TvtWayPointsList* Make();
    std::vector<std::unique_ptr<TvtWayPointsList>> all_;
    std::vector<TvtWayPointsList*> free_;
};

// A set of token kinds for lookaheads (up to 32 kinds).
class TvtKinds {
public:
    // Inline: grammars build these at every token test.
    TvtKinds(std::initializer_list<int> kinds) {
        for (int k : kinds)
            if (count_ < 32) kinds_[count_++] = k;
    }
    bool Contains(int kind) const {
        for (int i = 0; i < count_; ++i)
            if (kinds_[i] == kind) return true;
        return false;
    }
    int Count() const { return count_; }
    int operator[](int index) const { return kinds_[index]; }

private:
    int count_ = 0;
    int kinds_[32];
};

// A set of token kinds of any size for the lookaheads of large grammars (an
// expression start of a few hundred keywords): a bitset over the kinds
// 0..MaxKind-1, tested at a constant cost. Build each one once (a static) and
// pass it by reference; a TvtFirst made from one refers to it.
class TvtKindSet {
public:
    static constexpr int MaxKind = 1024;
    TvtKindSet() = default;
    TvtKindSet(std::initializer_list<int> kinds) {
        for (int k : kinds) Add(k);
    }
    TvtKindSet& Add(int kind) {
        if (kind >= 0 && kind < MaxKind) bits_[kind >> 6] |= uint64_t(1) << (kind & 63);
        return *this;
    }
    TvtKindSet& AddRange(int from, int to) {
        for (int k = from; k <= to; ++k) Add(k);
        return *this;
    }
    TvtKindSet& Add(const TvtKindSet& other) {
        for (int i = 0; i < kWords; ++i) bits_[i] |= other.bits_[i];
        return *this;
    }
    TvtKindSet& Remove(int kind) {
        if (kind >= 0 && kind < MaxKind) bits_[kind >> 6] &= ~(uint64_t(1) << (kind & 63));
        return *this;
    }
    bool Contains(int kind) const {
        return static_cast<unsigned>(kind) < static_cast<unsigned>(MaxKind) && (bits_[kind >> 6] >> (kind & 63)) & 1;
    }
    int Count() const;

private:
    static constexpr int kWords = MaxKind / 64;
    uint64_t bits_[kWords] = {};
};

// The lookahead that decides whether a path enters a branch: one token kind,
// a few kinds (up to MaxKinds; a larger set is a TvtKindSet), a kind set
// (referred to, not copied), a kind set whose token is followed by one of a
// second set, or every path. Small: a rule's alternatives stand on the stack
// for every level of nesting the rule is read at.
class TvtFirst {
public:
    static constexpr int MaxKinds = 12;
    TvtFirst(int kind) : mode_(OneKind), count_(1) { kinds_[0] = static_cast<int16_t>(kind); }
    TvtFirst(std::initializer_list<int> kinds) : mode_(Set) {
        if (kinds.size() > MaxKinds) [[unlikely]]
            TooManyKinds();
        for (int k : kinds) kinds_[count_++] = static_cast<int16_t>(k);
    }
    TvtFirst(const TvtKindSet& kinds) : mode_(BigSet) { sets_ = {&kinds, nullptr}; }
    // A name, say, that a branch reads only before "(" or ".".
    TvtFirst(const TvtKindSet& kinds, const TvtKindSet& then) : mode_(Pair) { sets_ = {&kinds, &then}; }
    // A set made on the spot would be gone before the lookahead reads it.
    TvtFirst(TvtKindSet&&) = delete;
    TvtFirst(TvtKindSet&&, const TvtKindSet&) = delete;
    TvtFirst(const TvtKindSet&, TvtKindSet&&) = delete;
    TvtFirst(TvtKindSet&&, TvtKindSet&&) = delete;
    static TvtFirst Any() { return TvtFirst(); }

private:
    friend class TvtBaseParser;
    TvtFirst() : mode_(All) {}
    [[noreturn]] static void TooManyKinds();
    enum Mode : uint8_t { All, OneKind, Set, BigSet, Pair } mode_;
    uint8_t count_ = 0;
    struct Sets {
        const TvtKindSet* First;
        const TvtKindSet* Then;
    };
    union {
        int16_t kinds_[MaxKinds];
        Sets sets_;
    };
};

// A recogniser body, kept by value so that a list of alternatives can never
// outlive its lambdas. Bodies are small lambdas capturing by reference.
class TvtRule {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TvtRule>)
    TvtRule(F&& f) {
        using D = std::decay_t<F>;
        static_assert(sizeof(D) <= sizeof(storage_) && alignof(D) <= alignof(void*) &&
                          std::is_trivially_copyable_v<D> && std::is_trivially_destructible_v<D>,
                      "a recogniser body must be a small lambda capturing by reference");
        new (storage_) D(std::forward<F>(f));
        call_ = [](const void* o, TvtWayPointsList& l) { (*static_cast<const D*>(o))(l); };
    }
    void operator()(TvtWayPointsList& l) const { call_(storage_, l); }

private:
    alignas(void*) unsigned char storage_[4 * sizeof(void*)];
    void (*call_)(const void*, TvtWayPointsList&);
};

struct TvtAlternative {
    TvtFirst First;
    TvtRule Body;
};

// A rejected SQL text, with the offending token.
class EvtSQLError : public Exception {
public:
    EvtSQLError(const std::string& message, const TvtHeldToken* token);
    static EvtSQLError CreateForToken(const std::string& message, const std::string& tokenText);

    int Position = -1;
    int Column = -1;
    int Line = 0;
    std::string TokenText;

private:
    explicit EvtSQLError(const std::string& message) : Exception(message) {}
};

// A text nested past what the parser reads (TvtBaseParser::MaxNesting
// levels, or what the thread's stack holds): refused as too deep rather than
// at the token where the recognition stopped, which tells the user nothing.
// The error keeps the token that opened the level past the bound.
class EvtSQLTooDeep : public EvtSQLError {
public:
    EvtSQLTooDeep(int levels, const TvtHeldToken& token);
};

// A tree builder that does not replay its recogniser's path: a fault of the
// dialect, never of the text.
class EvtReplayError : public Exception {
public:
    using Exception::Exception;
};

enum class TvtParseEntry { SelectStatement, QualifiedName, Expression, SelectItem, Condition, FromSource, Identifier };

class TvtBaseParser {
public:
    TvtBaseParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    virtual ~TvtBaseParser();
    TvtBaseParser(const TvtBaseParser&) = delete;
    TvtBaseParser& operator=(const TvtBaseParser&) = delete;

    // The parse driver over the scanner's tokens: recognise the entry and the
    // end of the text, replay the first surviving path through the entry's
    // builder. Answers nil when no path survives; then GetErrorToken() names
    // the first token that no path could consume.
    std::unique_ptr<TastNode> Parse(TvtParseEntry entry);
    // Recognition only (the plain-identifier test).
    bool Recognize(TvtParseEntry entry);
    const TvtToken& GetErrorToken() const { return scanner_.GetToken(GetErrorTokenIndex()); }
    int GetErrorTokenIndex() const { return farthestToken_ + 1; }

    TvtBaseScanner& GetScanner() const { return scanner_; }
    TvtBaseSQLContext* GetContext() const { return context_; }
    const TvtQBWayPointsCache& GetWayPointsCache() const { return wayPoints_; }
    const TvtQBWayPointListsCache& GetListsCache() const { return lists_; }

    // Grammar flags of the condition entry.
    bool FullExpressions = true;
    uint8_t ExpressionKind = 0;
    // The dialect's server version, set by the provider's SetupParser.
    int VersionNumber = 0;
    bool VerifyReplay = false;
    // Levels of the text's nesting a recognition may open (see above).
    int MaxNesting = 1000;
    // Units of recognition work a parse may spend per token (see above).
    int64_t MaxWorkPerToken = 20000;
    // The work the last parse spent, and whether it stopped because it had
    // spent all it may.
    int64_t GetWorkSpent() const { return work_; }
    bool WorkExhausted() const { return exhausted_; }
    // Whether the last parse stopped at a text nested deeper than MaxNesting
    // levels (or than the stack holds); GetErrorToken() is the token that
    // opened the level past the bound.
    bool NestedTooDeeply() const { return tooDeep_; }

    // The kinds of the keywords that begin or join a predicate as the
    // dialect's server reads one (NOT, EXISTS, IS, LIKE, BETWEEN, IN, AND, OR,
    // ESCAPE and the dialect's own), also those its server reads there though
    // this grammar does not. A criteria cell's text that holds one is no
    // value of the whole text. The base knows none.
    virtual TvtKindSet PredicateWordKinds() const { return {}; }

    // The fourteen entry points, recogniser then builder. The base recognises
    // nothing, so a dialect without an entry rejects every text there.
    virtual void RecognizeSelectStatement(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastNode> BuildSelectStatement();
    virtual void RecognizeQualifiedName(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TSQLQualifiedName> BuildQualifiedName();
    virtual void RecognizeExpression(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastNode> BuildExpression();
    virtual void RecognizeSelectItem(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastNode> BuildSelectItem();
    virtual void RecognizeCondition(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastNode> BuildCondition();
    virtual void RecognizeFromSource(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastNode> BuildFromSource();
    virtual void RecognizeIdentifier(TvtWayPointsList& list) { list.Clear(); }
    virtual std::unique_ptr<TastTokenIdentifier> BuildIdentifier();

protected:
    // The kinds of the dialect's opening and closing brackets: each bracket
    // the text opens is a level of its nesting (see above).
    void SetBrackets(const TvtKinds& open, const TvtKinds& close) {
        openBrackets_ = open;
        closeBrackets_ = close;
    }
    // Recognition primitives.
    // Inline for a path of its own that fits (the common case); else the
    // general way.
    void Expect(TvtWayPointsList& list, int kind) {
        if (list.paths_.size() == 1) [[likely]] {
            TvtWayPoint* w = list.paths_[0];
            const int next = w->tokenIndex_ + 1;
            if (KindAt(next) == kind && next < tokenCount_ && w->refCount_ <= 1) [[likely]] {
                w->tokenIndex_ = next;
                if (next > farthestToken_) farthestToken_ = next;
                return;
            }
        }
        ExpectPaths(list, kind);
    }
    bool Lookahead(TvtWayPointsList& list, int kind);
    bool LookaheadInSet(TvtWayPointsList& list, const TvtKinds& kinds);
    bool LookaheadNot(TvtWayPointsList& list, int kind);
    bool LookaheadNotInSet(TvtWayPointsList& list, const TvtKinds& kinds);
    bool Lookahead2NotInSet(TvtWayPointsList& list, const TvtKinds& kinds);
    bool LookaheadInSet(TvtWayPointsList& list, const TvtKindSet& kinds);
    bool LookaheadNotInSet(TvtWayPointsList& list, const TvtKindSet& kinds);
    bool Lookahead2NotInSet(TvtWayPointsList& list, const TvtKindSet& kinds);
    // Drops the paths whose token after the next one has another kind.
    bool Lookahead2(TvtWayPointsList& list, int kind);
    // Texts compared case-insensitively.
    bool LookaheadTextNotIn(TvtWayPointsList& list, const std::vector<std::string>& texts);
    // Drops the paths whose first token past a run of `run` tokens (none or
    // more, from the next token on) has a kind outside `kinds`: a branch for
    // a query in brackets, say, is dropped before it follows brackets that
    // open no query. Each token is looked at once per parse.
    bool LookaheadPastRun(TvtWayPointsList& list, int run, const TvtKindSet& kinds);
    // Keeps the paths whose next token (its index in the scanner's list) the
    // test accepts: a test on a token's text, or on a table the dialect
    // builds over the tokens once per parse.
    template <class Test>
    bool LookaheadWhere(TvtWayPointsList& list, Test accepts) {
        size_t kept = 0;
        for (TvtWayPoint* w : list.paths_) {
            if (accepts(w->GetTokenIndex() + 1))
                list.paths_[kept++] = w;
            else
                w->Release();
        }
        list.paths_.resize(kept);
        return kept > 0;
    }
    void MarkDecision(TvtWayPointsList& list, int decision) {
        if (list.paths_.size() == 1) [[likely]] {
            TvtWayPoint* w = list.paths_[0];
            if (w->refCount_ == 1 && w->count_ < TvtWayPoint::kPack) [[likely]] {
                w->decisions_[w->count_++] = static_cast<int16_t>(decision);
                return;
            }
        }
        MarkPaths(list, decision);
    }

    // Combinators: [ body ], { body }, first matching of several, in order.
    // Inline for a path of its own (the common case): one that skips goes on
    // with no call; else the general way.
    [[gnu::always_inline]] void Option(TvtWayPointsList& list, const TvtFirst& first, const TvtRule& body) {
        OptionOrLoop<false>(list, first, nullptr, body);
    }
    // [ body ] whose skipping readings go on only where the next token is in
    // `follow`: the ones that could not take that token after the option end
    // here, before they are carried further. Replayed by TakeOption.
    [[gnu::always_inline]] void Option(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst& follow,
                                       const TvtRule& body) {
        OptionOrLoop<false>(list, first, &follow, body);
    }
    [[gnu::always_inline]] void Loop(TvtWayPointsList& list, const TvtFirst& first, const TvtRule& body) {
        OptionOrLoop<true>(list, first, nullptr, body);
    }
    // { body } whose exits go on only where the next token is in `follow`,
    // as the option's skips above. Replayed by LoopAgain.
    [[gnu::always_inline]] void Loop(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst& follow,
                                     const TvtRule& body) {
        OptionOrLoop<true>(list, first, &follow, body);
    }
    void Alternatives(TvtWayPointsList& list, std::initializer_list<TvtAlternative> alternatives);
    // The steps in order, stopping once no path is left. It records no
    // decision.
    void Sequence(TvtWayPointsList& list, std::initializer_list<TvtRule> steps);
    // The body read one level of nesting deeper: a construct opened inside
    // another without a bracket (a CASE, a prefix operator, an operand
    // nested to the right). Records no decision.
    void Nest(TvtWayPointsList& list, const TvtRule& body);
    // { body } whose passes nest: each wraps what the passes before it read
    // (a chain of postfix operators), so the n-th pass is read n levels
    // deeper. Replayed by LoopAgain.
    void NestingLoop(TvtWayPointsList& list, const TvtFirst& first, const TvtRule& body);
    // The rule `body` read once per position (packrat): the readings it gives
    // a path at a token are kept, and every later path at that token takes
    // them over instead of reading the rule again. A bracket that may open a
    // condition, a value or a query is then read once, not once per reading
    // of the brackets round it. `rule` names the rule (0..MaxMemoRules-1); a
    // memoised rule reads the same whatever called it: it depends on the
    // tokens and the grammar flags alone, never on a caller's arguments.
    // Records no decision of its own; the builder replays the body as is.
    static constexpr int MaxMemoRules = 8;
    void Memo(TvtWayPointsList& list, int rule, TvtRule body);
    // One token of any of the kinds (an operator, say); records which one.
    void ExpectOneOf(TvtWayPointsList& list, const TvtKinds& kinds);
    // One token of any kind of the set (a name that may be any keyword);
    // records no decision, so the builder takes it with TakeTokenInSet.
    void ExpectInSet(TvtWayPointsList& list, const TvtKindSet& kinds);
    // One of several phrases (runs of token kinds, a phrase of one word
    // included), tried in order; records which. A table of phrases stands
    // where an alternative per phrase would be written out.
    using TvtPhrases = std::vector<std::vector<int>>;
    void ExpectPhrase(TvtWayPointsList& list, const TvtPhrases& phrases);

    // A spare list from the parse's pool, given back when it goes out of scope.
    class SpareList {
    public:
        explicit SpareList(TvtBaseParser& p) : p_(p), list_(p.lists_.Acquire()) {}
        ~SpareList() { p_.lists_.Release(list_); }
        SpareList(const SpareList&) = delete;
        SpareList& operator=(const SpareList&) = delete;
        TvtWayPointsList& operator*() const { return *list_; }
        TvtWayPointsList* operator->() const { return list_; }

    private:
        TvtBaseParser& p_;
        TvtWayPointsList* list_;
    };

    // Replay primitives and helpers.
    void SelectPath(TvtWayPoint* wayPoint);
    // The next recorded decision of the chosen path.
    int NextDecision() {
        if (decisionIndex_ + 1 >= static_cast<int>(replay_.size())) ThrowNoDecision();
        return replay_[static_cast<size_t>(++decisionIndex_)];
    }
    void NextToken() {
        ++currentTokenIndex_;
        currentToken_ = &scanner_.GetToken(currentTokenIndex_);
    }
    const TvtToken& CurrentToken() const { return *currentToken_; }
    // The index of the last token taken, and the text as written (comments
    // and spaces included) from the token after `before` to the last one
    // taken since: where a server names a thing by the text it was given.
    int TakenTokenIndex() const { return currentTokenIndex_; }
    std::string TextTakenSince(int before) const;
    bool TakeOption() {
        const int d = NextDecision();
        CheckDecisionRange(d, 2);
        return d == 1;
    }
    bool LoopAgain() { return TakeOption(); }
    int TakeAlternative(int count) {
        const int d = NextDecision();
        CheckDecisionRange(d, count);
        return d;
    }
    // NextToken, checked against the kind the recogniser expected there.
    const TvtToken& TakeToken(int kind) {
        NextToken();
        if (currentToken_->Kind != kind || currentTokenIndex_ >= scanner_.GetTokenCount() - 1) ThrowWrongToken(kind);
        return *currentToken_;
    }
    // Replays ExpectOneOf with the same kinds.
    const TvtToken& TakeOneOf(const TvtKinds& kinds);
    // Replays ExpectInSet.
    const TvtToken& TakeTokenInSet(const TvtKindSet& kinds);
    // Replays ExpectPhrase: takes the phrase's tokens and answers its index.
    int TakePhrase(const TvtPhrases& phrases);

private:
    bool CheckDecisionRange(int decision, int count) {
        if (decision < 0 || decision >= count) ThrowDecisionRange(decision, count);
        return true;
    }
    [[noreturn]] static void ThrowNoDecision();
    [[noreturn]] static void ThrowDecisionRange(int decision, int count);
    [[noreturn]] void ThrowWrongToken(int kind) const;
    // Counts the list's paths as work; false (and the list emptied) once the
    // parse's work is spent or the recognition stopped.
    bool Spend(TvtWayPointsList& list) {
        const int64_t units = static_cast<int64_t>(list.paths_.size());
        if (work_ + units <= workBudget_) [[likely]] {
            work_ += units;
            return true;
        }
        return Exhaust(list);
    }
    bool Exhaust(TvtWayPointsList& list);
    // Ends the recognition at a text nested too deeply: the token opens the
    // level past the bound. Every list is emptied from here on, as when the
    // work is spent.
    bool StopTooDeep(TvtWayPointsList& list, int token);
    bool Stopped() const { return exhausted_ || tooDeep_; }
    // Where a combinator starts (with `opened` levels more for Nest): the
    // levels open there, those the grammar opened and the brackets open at
    // the list's first path's next token, must be within the bound, and the
    // stack must hold more. Otherwise the recognition stops (false).
    bool Deepen(TvtWayPointsList& list, int opened) {
        const int at = list.paths_[0]->tokenIndex_ + 1;
        const int reach = level_ + opened + brackets_[static_cast<size_t>(at)];
        if (reach > MaxNesting || reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackLimit_) [[unlikely]]
            return StopTooDeep(list, PastTheBound(at));
        level_ += opened;
        if (reach > deepest_) deepest_ = reach;
        return true;
    }
    // The token that opens the level past the bound at `at`: the outermost
    // bracket round it that does, else `at` itself (a Nest, a pass of a
    // NestingLoop, or the stack).
    int PastTheBound(int at) const;
    // The check of Deepen for as long as a combinator runs; converts to
    // false when the recognition stopped there.
    class Level {
    public:
        Level(TvtBaseParser& p, TvtWayPointsList& list, int opened = 0)
            : p_(p), level_(p.level_), entered_(p.Deepen(list, opened)) {}
        ~Level() { p_.level_ = level_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        explicit operator bool() const { return entered_; }

    private:
        TvtBaseParser& p_;
        int level_;
        bool entered_;
    };
    void StartRecognition();
    // Fills the bracket tables from the token kinds.
    void CountBrackets();
    // Frees what only the recogniser reads (way points, memo and run
    // tables) once the chosen path's decisions are copied out, so that it
    // is gone before the tree, the larger, is built.
    void DropRecognition();
    // Appends the decisions of the path's way points from `first` (the one
    // whose parent is `stop`), past its first `skip` slots, to the end way
    // point to replay_, a memoised reading's in place of its mark.
    void AppendDecisions(const TvtWayPoint* end, const TvtWayPoint* stop, int skip);
    // Drops every path that follows an earlier one at the same token: both
    // go on alike from here, so the earlier one's readings always come first.
    void DropLaterAtSameToken(TvtWayPointsList& list);
    // The readings of one rule at one token, each the path it ended in (held
    // until the recognition ends). Its decisions are those the path recorded
    // since the rule started: on the way points below the one whose parent
    // is StartParent, and on that one past its first StartCount slots.
    // Another path takes a reading over with a mark of it (kReadingMark),
    // at a constant cost however long the reading is.
    struct MemoReading {
        int End;
        int StartCount;
        TvtWayPoint* StartParent;
        TvtWayPoint* Path;
    };
    struct MemoEntry {
        uint32_t First = 0, Count = 0;
        int Farthest = -1;
        // The levels the rule's readings reached, less those the grammar
        // had opened where the rule started.
        int Depth = 0;
    };
    void TakeReadings(TvtWayPointsList& list, TvtWayPoint* from, const MemoEntry& entry);
    void ForgetReadings();
    // A combinator's entry for a list of one path within the bound: counts
    // its unit of work as Spend does.
    bool StartsAlone(TvtWayPointsList& list) {
        if (list.paths_.size() != 1 || work_ >= workBudget_) return false;
        ++work_;
        return true;
    }
    // An option or a loop: inline for a list of one path, which goes on
    // past it where the follow set lets it if it does not enter.
    template <bool IsLoop>
    [[gnu::always_inline]] void OptionOrLoop(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                             const TvtRule& body) {
        if (!StartsAlone(list)) {
            if (IsLoop)
                LoopPaths(list, first, follow, body, false);
            else
                OptionPaths(list, first, follow, body);
            return;
        }
        const int next = list.paths_[0]->tokenIndex_ + 1;
        if (!Enters(first, next)) {
            if (follow && !Enters(*follow, next))
                list.Clear();
            else
                MarkDecision(list, 0);
        } else if (IsLoop) {
            LoopEntered(list, first, follow, body, false);
        } else {
            OptionEntered(list, first, follow, body);
        }
    }
    // At an option or a loop: a path that enters stays in the list and
    // leaves a copy that skips (or exits) in `out`, one that does not goes
    // to `out` itself, each marked 0 and in order; no such reading is made
    // where the follow set rules it out.
    [[gnu::always_inline]] void SplitEntering(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow,
                                              TvtWayPointsList& out);
    // The general ways, and what follows once a path enters (the work
    // counted); `nests`: a NestingLoop.
    void OptionPaths(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow, const TvtRule& body);
    void OptionEntered(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow, const TvtRule& body);
    void LoopPaths(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow, const TvtRule& body,
                   bool nests);
    void LoopEntered(TvtWayPointsList& list, const TvtFirst& first, const TvtFirst* follow, const TvtRule& body,
                     bool nests);
    // Reads each path of the list in every branch (0..count-1) that
    // enters(branch, index of its next token, its kind) accepts, branch by branch: the
    // branch's paths are marked with it and read by run(branch, list), and
    // the list ends with every branch's readings in branch order.
    template <class EntersBranch, class Run>
    void Branch(TvtWayPointsList& list, int count, bool stopWhenExhausted, EntersBranch enters, Run run);
    // Whether a path whose next token is at `next` enters.
    bool Enters(const TvtFirst& first, int next) const { return Enters(first, next, KindAt(next)); }
    // The same, the next token's kind known.
    bool Enters(const TvtFirst& first, int next, int kind) const {
        switch (first.mode_) {
            case TvtFirst::OneKind: return kind == first.kinds_[0];
            case TvtFirst::Set:
                for (int i = 0; i < first.count_; ++i)
                    if (first.kinds_[i] == kind) return true;
                return false;
            case TvtFirst::BigSet: return first.sets_.First->Contains(kind);
            case TvtFirst::Pair: return first.sets_.First->Contains(kind) && first.sets_.Then->Contains(KindAt(next + 1));
            case TvtFirst::All: break;
        }
        return true;
    }
    bool AnyEnters(const TvtWayPointsList& list, const TvtFirst& first) const {
        if (first.mode_ == TvtFirst::All) return true;
        for (const TvtWayPoint* w : list.paths_)
            if (Enters(first, w->tokenIndex_ + 1)) return true;
        return false;
    }
    // The kind of the token at the index (at most two past the last token,
    // where it is the end token's).
    int KindAt(int index) const { return kinds_[static_cast<size_t>(index)]; }
    void ExpectPaths(TvtWayPointsList& list, int kind);
    void MarkPaths(TvtWayPointsList& list, int decision);
    // The path `w` (whose reference the caller holds) with the decision
    // added: in place where the way point is its own and has room.
    TvtWayPoint* Marked(TvtWayPoint* w, int decision);
    // A new path (one reference, the caller's) that goes on from `w` with the
    // decision added, leaving `w` as it is.
    TvtWayPoint* Forked(TvtWayPoint* w, int decision);
    // Moves the paths of `from`, with their references, to the end of `to`.
    static void TakeOver(TvtWayPointsList& to, TvtWayPointsList& from) {
        if (to.paths_.empty())
            to.paths_.swap(from.paths_);
        else
            for (TvtWayPoint* w : from.paths_) to.paths_.push_back(w);
        from.paths_.clear();
    }
    // Drops the paths that do not enter.
    void KeepEntering(TvtWayPointsList& list, const TvtFirst& first);
    TvtWayPoint* MakeOwn(TvtWayPointsList& list, size_t index);
    bool RunRecognizer(TvtParseEntry entry, TvtWayPointsList& list);
    std::unique_ptr<TastNode> RunBuilder(TvtParseEntry entry);
    void VerifyReplayComplete(int endIndex) const;

    TvtBaseScanner& scanner_;
    TvtBaseSQLContext* context_;
    int farthestToken_ = -1;
    // The levels the grammar opened (Nest, NestingLoop) on the way to the
    // combinator running.
    int level_ = 0;
    // The deepest level reached since the memoised rule being read started.
    int deepest_ = 0;
    // The dialect's bracket kinds; per token, the brackets open before it
    // and the innermost of them (its index, -1 for none; a bracket's own
    // entry is the one round it); and the first bracket that opens a level
    // past the bound (-1 for none).
    TvtKinds openBrackets_{}, closeBrackets_{};
    std::vector<int> brackets_;
    std::vector<int> openBracket_;
    int firstTooDeepBracket_ = -1;
    bool tooDeep_ = false;
    int deepToken_ = -1;
    // Below this address the stack is too low for another level.
    uintptr_t stackLimit_ = 0;
    // Per memoised rule, per token: the entry's index + 1, 0 when not read.
    std::vector<uint32_t> memoIndex_[MaxMemoRules];
    std::vector<MemoEntry> memoEntries_;
    std::vector<MemoReading> memoReadings_;
    std::vector<uint32_t> memoSeen_;
    // SelectPath's way points, a run per reading being unfolded.
    std::vector<const TvtWayPoint*> replayPath_;
    // Branch's next branch per path, a segment per call still running.
    std::vector<int> nextBranch_;
    uint32_t memoStamp_ = 0;
    int64_t work_ = 0;
    int64_t workBudget_ = 0;
    bool exhausted_ = false;
    int currentTokenIndex_ = -1;
    const TvtToken* currentToken_ = nullptr;
    int decisionIndex_ = -1;
    std::vector<int16_t> replay_;
    TvtQBWayPointsCache wayPoints_;
    TvtQBWayPointListsCache lists_;
    // LookaheadPastRun's table: per token, the first one past the run of
    // runKind_ tokens that starts there.
    int runKind_ = -1;
    std::vector<int> runEnds_;
    // The scanner's token kinds in order, read far more often than the
    // tokens themselves: a recognition looks at nothing else.
    std::vector<int> kinds_;
    int tokenCount_ = 0;
};
