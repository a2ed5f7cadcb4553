/*
 * Binds a query model to a syntax provider, a metadata provider and a metadata container, none of
 * which is freed here, and does the parsing, name comparison and function look-up that depend on
 * them. Text becomes a tree through RunParse, which borrows a spare scanner and makes a parser for
 * the call; the entries around it differ in whether a bad text throws or gives nil. Comparisons of
 * names come down to single tokens, folded by the provider's case rules. Scanners,
 * plain-identifier answers and function lists are cached per provider set-up, so a provider change
 * drops them before the nodes hear of it. The tree visitor's walk is here too.
 */
#include "querybuilder/core/vtSQLContext.h"

#include <algorithm>

#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLFrom.h"

#include "platform/sys/Sanitizer.h"
#include "platform/sys/Threads.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

std::string NoSyntaxProviderText() {
    return vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified");
}

// Gives the spelling under which two identifiers are compared. Under a case-sensitive provider
// that folds to lower case, an unmarked Abc becomes abc: it equals a case-sensitive "abc" but not
// a case-sensitive "Abc". Under a case-insensitive provider the identifier's own flag is ignored
// and everything goes to upper case.
std::string NormalisedIdentifier(const TvtBaseSyntaxProvider* p, const TastTokenIdentifier& id) {
    if (p && p->IsIdentCaseSensitive()) {
        if (id.GetCaseSensitive()) return id.GetText();
        return p->GetIdentCaseSens() == icsSensitiveLowerCase ? Utf8LowerCase(id.GetText())
                                                              : Utf8UpperCase(id.GetText());
    }
    // With no provider to ask, the identifier's own flag decides: a case-sensitive one keeps its
    // spelling, any other is folded to upper case.
    if (!p && id.GetCaseSensitive()) return id.GetText();
    return Utf8UpperCase(id.GetText());
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

TvtBaseSQLContext::TvtBaseSQLContext(TvtUpdatablePersistent* owner)
    : TvtUpdatablePersistent(owner), builders_{TSQLBuilderFast(this), TSQLBuilderFast(this), TSQLBuilderFast(this),
                                               TSQLBuilderFast(this), TSQLBuilderFast(this), TSQLBuilderFast(this)} {
    // The set-up of the six builders runs inside one update, closed by EndUpdate once the last of
    // them has its settings.
    BeginUpdate();
    for (TSQLBuilderFast& b : builders_) {
        b.SetParenthesizeANDGroups(false);
        b.SetParenthesizeSingleCriterion(false);
    }
    SQLBuilderQuoteAll().SetQuoteIdentifiers(icAll);
    SQLBuilderNoQuotes().SetQuoteIdentifiers(icNone);
    for (TSQLBuilderFast* b : {&SQLBuilderServer(), &SQLBuilderServerNoQuotes()}) {
        b->SetUseAltNames(false);
        b->SetExpandVirtualFields(true);
        b->SetExpandVirtualObjects(true);
    }
    SQLBuilderServerNoQuotes().SetQuoteIdentifiers(icNone);
    SQLBuilderDisplay().SetQuoteIdentifiers(icNone);
    EndUpdate();
}

// The providers are not owned and may outlive the context, so the handlers bound to this object
// must come off their events; left there, a later change or destruction of a provider would call
// into freed memory.
TvtBaseSQLContext::~TvtBaseSQLContext() {
    // The parser was made on the cached scanner, so it goes first.
    cachedParser_.reset();
    cachedScanner_.reset();
    if (syntaxProvider_) {
        syntaxProvider_->DestroyingEvent().RemoveHandler(
            -1, TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnProviderDestroying>(this));
        syntaxProvider_->ChangeEvent().RemoveHandler(
            -1, TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnProviderChanged>(this));
    }
    if (metadataProvider_)
        metadataProvider_->DestroyingEvent().RemoveHandler(
            -1, TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnMetadataProviderDestroying>(this));
}

// Setting nil does the whole clean-up: the handlers come off, the caches built from the provider
// go and the nodes are told, all while the provider is still in its destroying event.
void TvtBaseSQLContext::OnProviderDestroying(void*) { SetSyntaxProvider(nullptr); }
void TvtBaseSQLContext::OnMetadataProviderDestroying(void*) { SetMetadataProvider(nullptr); }

// The provider is the same object but its settings differ, which is treated like a switch to
// another one. Nothing is dropped here: DoChanged does that when it finds the mark.
void TvtBaseSQLContext::OnProviderChanged(void*) {
    BeginUpdate();
    ProviderChanged();
    EndUpdate();
}

// The provider is kept by pointer and may be nil. Setting the one already held returns at once, so
// its handlers are not added twice and no change is reported.
void TvtBaseSQLContext::SetSyntaxProvider(TvtBaseSyntaxProvider* provider) {
    if (provider == syntaxProvider_) return;
    const auto destroying = TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnProviderDestroying>(this);
    const auto changed = TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnProviderChanged>(this);
    BeginUpdate();
    if (syntaxProvider_) {
        syntaxProvider_->DestroyingEvent().RemoveHandler(-1, destroying);
        syntaxProvider_->ChangeEvent().RemoveHandler(-1, changed);
    }
    syntaxProvider_ = provider;
    if (provider) {
        provider->DestroyingEvent().AddHandler(destroying);
        provider->ChangeEvent().AddHandler(changed);
    }
    // The cached scanner came from the old provider: drop it before anyone
    // (the notified nodes) asks for a plain-identifier test.
    DropCaches();
    // Sets the mark that makes DoChanged tell the nodes. By then the provider pointer, its
    // handlers and the caches already belong to the new state.
    ProviderChanged();
    EndUpdate();
}

void TvtBaseSQLContext::SetMetadataProvider(TvtBaseMetadataProvider* provider) {
    if (provider == metadataProvider_) return;
    const auto destroying = TvtNotifyMethod::Of<TvtBaseSQLContext, &TvtBaseSQLContext::OnMetadataProviderDestroying>(this);
    if (metadataProvider_) metadataProvider_->DestroyingEvent().RemoveHandler(-1, destroying);
    metadataProvider_ = provider;
    if (provider) provider->DestroyingEvent().AddHandler(destroying);
    Changed();
}

// Unlike the two providers, the container gets no destroying handler here, so the pointer must be
// replaced or cleared through this method before the container is freed.
void TvtBaseSQLContext::SetMetadataContainer(TvtMetadataContainer* container) {
    if (container == metadataContainer_) return;
    metadataContainer_ = container;
    Changed();
}

void TvtBaseSQLContext::ProviderChanged() {
    providerChangedMark_ = true;
    Changed();
}

// Frees whatever was made from the provider's present set-up. Parser goes before scanner, as in
// the destructor. Lists handed out by FindInList die here, so a pointer to one must not be kept
// across a provider change.
void TvtBaseSQLContext::DropCaches() {
    cachedParser_.reset();
    cachedScanner_.reset();
    for (auto& spare : spareScanners_) spare.reset();
    plainCache_.clear();
    providerLists_.clear();
}

void TvtBaseSQLContext::TellNodes() {
    // A node made meanwhile has its extender from the new provider already,
    // so telling it too or not comes to the same; a node freed meanwhile is
    // never told.
    nodePool_->ForEachMarked([](void* node) { static_cast<TastNode*>(node)->ProviderChanged(); });
}

void TvtBaseSQLContext::DoChanged() {
    // The drop is needed here although SetSyntaxProvider has done one: a change of the provider's
    // settings comes without it, and the caches may have been filled again in between. Nodes are
    // told before the event fires, so its handlers find them up to date. The mark is cleared last;
    // if a node or handler throws, it stays set and the next change repeats the work.
    if (providerChangedMark_) {
        DropCaches();
        TellNodes();
        providerChangedEvent_.Fire(this);
        providerChangedMark_ = false;
    }
    TvtUpdatablePersistent::DoChanged();
}

// The index must be 0 to 5 and is not checked. Passing a builder to its own slot is a no-op, so
// nothing is assigned to itself and no change is reported.
void TvtBaseSQLContext::SetBuilder(int index, const TSQLBuilder& b) {
    if (&b == &builders_[index]) return;
    builders_[index].Assign(b);
    Changed();
}

// Both contexts share the providers afterwards, while the builders' settings are copied. The
// metadata container and the catalog defaults of this context stay as they were. One update
// encloses all the steps.
void TvtBaseSQLContext::Assign(const TvtBaseSQLContext& source) {
    if (&source == this) return;
    BeginUpdate();
    SetSyntaxProvider(source.syntaxProvider_);
    SetMetadataProvider(source.metadataProvider_);
    for (int i = 0; i < 6; ++i) SetBuilder(i, source.builders_[i]);
    EndUpdate();
}

TvtBaseSyntaxProvider& TvtBaseSQLContext::RequireProvider() const {
    if (!syntaxProvider_) throw Exception(NoSyntaxProviderText());
    return *syntaxProvider_;
}

// A nil errorToken means that the caller takes a nil result for a bad text. With an errorToken, a
// text nested too deeply throws from here, and any other failure fills in the token so that the
// caller can throw its own message. Throws at once when no syntax provider is set.
std::unique_ptr<TastNode> TvtBaseSQLContext::RunParse(TvtParseEntry entry, const std::string& text,
                                                      TvtHeldToken* errorToken, bool fullExpressions,
                                                      uint8_t expressionKind) {
    TvtBaseSyntaxProvider& p = RequireProvider();
    // A scanner builds its tables when made: the parses of one provider
    // set-up share one (a parse started while another runs makes its own).
    // Identifiers are scanned with other settings and share another.
    const bool identifier = entry == TvtParseEntry::Identifier;
    std::unique_ptr<TvtBaseScanner>& spare = spareScanners_[identifier ? 1 : 0];
    std::unique_ptr<TvtBaseScanner> scanner = std::move(spare);
    if (!scanner) {
        scanner = p.CreateScanner();
        if (identifier) {
            scanner->ScanComments = false;
            scanner->SkipIgnored = false;
        }
    }
    // Returns the scanner on every way out, exceptions included. It is declared before the parser,
    // so the parser is destroyed first and never outlives its hold on the scanner. The slot may
    // have been filled meanwhile by a parse that ran inside this one; then this scanner is simply
    // freed.
    struct GiveBack {
        std::unique_ptr<TvtBaseScanner>& spare;
        std::unique_ptr<TvtBaseScanner>& s;
        // A scanner that held a long text would keep its token list: not kept.
        ~GiveBack() {
            if (s && !spare && s->GetTokenCount() < 65536) spare = std::move(s);
        }
    } giveBack{spare, scanner};
    scanner->ScanText(text);
    std::unique_ptr<TvtBaseParser> parser = p.CreateParser(*scanner, this);
    parser->VerifyReplay = VerifyReplay;
    parser->FullExpressions = fullExpressions;
    parser->ExpressionKind = expressionKind;
    std::unique_ptr<TastNode> node = parser->Parse(entry);
    // The record describes the last parse only, so a later good parse clears it. It outlives this
    // call for RefuseLastParseTooDeep.
    tooDeep_.reset();
    if (!node && parser->NestedTooDeeply())
        tooDeep_ = std::make_unique<EvtSQLTooDeep>(parser->MaxNesting, parser->GetErrorToken());
    // The entries that refuse a text say that it is too deep.
    if (tooDeep_ && errorToken) throw *tooDeep_;
    if (!node && errorToken) *errorToken = parser->GetErrorToken();
    // The hooks see finished trees only; a failed parse never reaches them.
    if (node) CallAfterParseHooks(*node);
    return node;
}

namespace {

// The stack a level of the tree takes in the designer's deepest walk: about
// 300 bytes in an optimised build (a criterion typed over a chain of 3,600
// operators fills a 1 MB stack), given twice that; 600 to 800 under the
// address sanitizer, given three times that, as is a build without
// optimisation, whose frames are larger too.
#if TW_ADDRESS_SANITIZER || !defined(__OPTIMIZE__)
constexpr size_t kStackPerLevel = 2400;
#else
constexpr size_t kStackPerLevel = 600;
#endif
// What the bound leaves of the stack below the caller: room for the walks
// that start deeper than the check (a grid's repaint, a dialog over the
// designer), and for a signal handler or a sanitizer's report.
constexpr size_t kStackReserve = 256 * 1024;

}  // namespace

// Works from the stack left at the moment of the call. With 1 MB left, 256 KB are set aside and
// 786,432 bytes remain: 1,310 levels at 600 bytes each, or 327 at 2,400, cut to
// kMaxDesignerTreeDepth if that is lower. With 256 KB or less the bound is 0; the test before the
// subtraction keeps the unsigned value from wrapping around.
size_t DesignerTreeDepthBound() {
    const size_t left = StackLeft();
    const size_t held = left > kStackReserve ? (left - kStackReserve) / kStackPerLevel : 0;
    return std::min(kMaxDesignerTreeDepth, held);
}

// The bound is measured anew on each call, so a tree accepted from a shallow caller can be refused
// from one deeper in the stack. It is read once, so the test and the number in the message agree.
// The error carries no token, as it concerns the tree as a whole.
void RefuseTreeTooDeepForTheDesigner(const TastNodeBase& tree) {
    const size_t bound = DesignerTreeDepthBound();
    if (TreeDeeperThan(tree, bound))
        throw EvtSQLError(vtQBFormat(vtQBLocalizedString("vtQBTooDeepForTheDesigner",
                                                         "The text is nested too deeply or holds too long a chain of "
                                                         "operators for the designer: it takes expressions %s levels "
                                                         "deep at most."),
                                     {std::to_string(bound)}),
                          nullptr);
}

// For callers of the entries that answer nil, such as ParseConditionExpression: called after a nil
// result, it throws if depth was the reason and returns quietly if the text was bad in another
// way. It must be called before the next parse, which overwrites the record.
void TvtBaseSQLContext::RefuseLastParseTooDeep() const {
    if (tooDeep_) throw *tooDeep_;
}

// Never answers nil: a text that does not parse throws, with the token where the parser stopped.
// ParseExpression and ParseFromSource work the same way.
std::unique_ptr<TastNode> TvtBaseSQLContext::ParseSelectStatement(const std::string& text) {
    TvtHeldToken err;
    auto node = RunParse(TvtParseEntry::SelectStatement, text, &err);
    if (!node) throw EvtSQLError(vtQBLocalizedString("vtQBBadSelectStatement", "Invalid SELECT statement."), &err);
    return node;
}

std::unique_ptr<TastNode> TvtBaseSQLContext::ParseExpression(const std::string& text) {
    TvtHeldToken err;
    auto node = RunParse(TvtParseEntry::Expression, text, &err);
    if (!node) throw EvtSQLError("Bad expression", &err);
    return node;
}

std::unique_ptr<TastNode> TvtBaseSQLContext::ParseFromSource(const std::string& text) {
    TvtHeldToken err;
    auto node = RunParse(TvtParseEntry::FromSource, text, &err);
    if (!node)
        throw EvtSQLError(vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression"), &err);
    return node;
}

// A bad text gives nil rather than an exception, and so does one nested too deeply;
// RefuseLastParseTooDeep tells the two apart.
std::unique_ptr<TastNode> TvtBaseSQLContext::ParseSelectItem(const std::string& text) {
    return RunParse(TvtParseEntry::SelectItem, text, nullptr);
}

std::unique_ptr<TastNode> TvtBaseSQLContext::ParseConditionExpression(const std::string& text, bool fullExpressions,
                                                                      uint8_t expressionKind) {
    return RunParse(TvtParseEntry::Condition, text, nullptr, fullExpressions, expressionKind);
}

// Without a provider there are no rules for splitting, so the whole text becomes one part: a.b is
// then a single identifier with a dot in it, and an empty text still gives a name. With a provider
// an empty or bad text gives nil.
std::unique_ptr<TSQLQualifiedName> TvtBaseSQLContext::ParseQualifiedName(const std::string& text) {
    if (!syntaxProvider_) {
        auto name = TastNodeBase::New<TSQLQualifiedName>(this);
        name->AddIdentifierPart(text, false);
        return name;
    }
    if (text.empty()) return nullptr;
    std::unique_ptr<TastNode> node = RunParse(TvtParseEntry::QualifiedName, text, nullptr);
    // The static cast relies on the QualifiedName entry producing this node class. A nil node
    // passes through as nil.
    return std::unique_ptr<TSQLQualifiedName>(static_cast<TSQLQualifiedName*>(node.release()));
}

// As with qualified names, the text is taken literally when there is no provider, even if empty;
// with one, an empty or unreadable text gives nil.
std::unique_ptr<TastTokenIdentifier> TvtBaseSQLContext::ParseIdentifier(const std::string& text) {
    if (!syntaxProvider_) return TastTokenIdentifier::CreateWith(this, false, text);
    if (text.empty()) return nullptr;
    std::unique_ptr<TastNode> node = RunParse(TvtParseEntry::Identifier, text, nullptr);
    return std::unique_ptr<TastTokenIdentifier>(static_cast<TastTokenIdentifier*>(node.release()));
}

// Tries the text as written first, then once more as one quoted identifier. With square brackets
// as quotes, Order Details fails as a name and is read again as [Order Details]. If a.b parses at
// the first try, it keeps its two parts. The result can still be nil.
std::unique_ptr<TSQLQualifiedName> TvtBaseSQLContext::StrToQualifiedName(const std::string& text) {
    if (text.empty()) return nullptr;
    auto name = ParseQualifiedName(text);
    if (!name && syntaxProvider_)
        name = ParseQualifiedName(syntaxProvider_->GetOpeningQuote() + text + syntaxProvider_->GetClosingQuote());
    return name;
}

// The same two attempts for a single identifier. An empty text is not retried in quotes; it gives
// nil with a provider and an empty identifier without one.
std::unique_ptr<TastTokenIdentifier> TvtBaseSQLContext::StrToIdentifier(const std::string& text) {
    auto id = ParseIdentifier(text);
    if (!id && syntaxProvider_ && !text.empty())
        id = ParseIdentifier(syntaxProvider_->GetOpeningQuote() + text + syntaxProvider_->GetClosingQuote());
    return id;
}

// Tells whether a text can stand as an identifier without quotes. The answer rests on the grammar
// and on the provider's own veto, and is remembered until the provider changes or the cache fills
// up.
bool TvtBaseSQLContext::IsPlainIdentifier(const std::string& text) {
    TvtBaseSyntaxProvider& p = RequireProvider();
    if (text.empty()) return false;
    const std::string open = p.GetOpeningQuote();
    // A provider without an opening quote needs the emptiness test: comparing zero characters
    // always matches, and every text would be turned down.
    if (!open.empty() && text.compare(0, open.size(), open) == 0) return false;
    auto hit = plainCache_.find(text);
    if (hit != plainCache_.end()) return hit->second;
    if (!cachedScanner_) {
        cachedScanner_ = p.CreateScanner();
        cachedScanner_->ScanComments = false;
        cachedScanner_->SkipIgnored = false;
    }
    // The parser stays bound to the cached scanner, so a new text only has to be scanned into it.
    // This is why the two are always dropped together.
    if (!cachedParser_) cachedParser_ = p.CreateParser(*cachedScanner_, this);
    cachedScanner_->ScanText(text);
    // The provider is asked only about texts that already read as one identifier.
    const bool plain = cachedParser_->Recognize(TvtParseEntry::Identifier) && p.AcceptsPlainIdentifier(text);
    // Bounded: a long text of distinct names would otherwise grow the cache
    // (and the cost of each look-up) with the text.
    if (plainCache_.size() >= kPlainCacheLimit) plainCache_.clear();
    plainCache_.emplace(text, plain);
    return plain;
}

int TvtBaseSQLContext::CompareIdentifiers(const TastTokenIdentifier& a, const TastTokenIdentifier& b) const {
    return Sign(NormalisedIdentifier(syntaxProvider_, a).compare(NormalisedIdentifier(syntaxProvider_, b)));
}

// Two identifiers are compared by the provider's case rules, any other pair by their texts. A node
// that is no token counts as empty text, so two such nodes are equal.
int TvtBaseSQLContext::CompareTokens(const TastNode& a, const TastNode& b) const {
    // By the node classes rather than dynamic_cast: a parse compares names
    // for every function call it reads.
    const TastClassInfo& ca = a.ClassType();
    const TastClassInfo& cb = b.ClassType();
    const TastClassInfo& identifier = TastTokenIdentifier::StaticClass();
    if (ca.InheritsFrom(identifier) && cb.InheritsFrom(identifier))
        return CompareIdentifiers(static_cast<const TastTokenIdentifier&>(a), static_cast<const TastTokenIdentifier&>(b));
    const TastClassInfo& token = TastToken::StaticClass();
    const std::string_view ta = ca.InheritsFrom(token) ? static_cast<const TastToken&>(a).GetText() : std::string_view();
    const std::string_view tb = cb.InheritsFrom(token) ? static_cast<const TastToken&>(b).GetText() : std::string_view();
    return Sign(Utf8CompareText(ta, tb));
}

namespace {

// The number of tokens decides first: a list of two sorts before a list of three whatever the
// texts. For equal lengths the tokens are compared from the last to the first, and the first
// difference met gives the result. Two empty lists are equal.
int CompareTokenLists(const TvtBaseSQLContext& c, const std::vector<const TastNode*>& a,
                      const std::vector<const TastNode*>& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        const int r = c.CompareTokens(*a[i], *b[i]);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

// Compares the base-name tokens, whereas CompareWrittenNames takes the tokens CollectNameTokens
// gives. In both, nil contributes no tokens and so equals a name that has none.
int TvtBaseSQLContext::CompareNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const {
    std::vector<const TastNode*> ta, tb;
    if (a) a->CollectBaseNameTokens(ta);
    if (b) b->CollectBaseNameTokens(tb);
    return CompareTokenLists(*this, ta, tb);
}

int TvtBaseSQLContext::CompareWrittenNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const {
    std::vector<const TastNode*> ta, tb;
    if (a) a->CollectNameTokens(ta);
    if (b) b->CollectNameTokens(tb);
    return CompareTokenLists(*this, ta, tb);
}

// Nil and a name without parts count as the same here. The first test has dealt with two nils, so
// the other pointer can be used once one is found nil.
bool TvtBaseSQLContext::SameNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const {
    if (a == b) return true;
    if (!a) return b->GetCount() == 0;
    if (!b) return a->GetCount() == 0;
    return CompareNames(a, b) == 0;
}

// Stricter than SameNames: nil equals only nil, not an empty name.
bool TvtBaseSQLContext::SameWrittenNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const {
    if (a == b) return true;
    if (!a || !b) return false;
    return CompareWrittenNames(a, b) == 0;
}

// Parts are numbered from the object name outwards, so index 0 is the object and 1 its schema. A
// three-part reference with skip 1 leaves two parts, and its tokens 1 and 2 are compared with
// tokens 0 and 1 of the object. The object must have more parts than are left: an equally long
// name answers false, as does a skip that leaves nothing.
bool TvtBaseSQLContext::NamesByTrailingParts(const TSQLQualifiedName& reference, int skip,
                                             const TSQLQualifiedName& object) const {
    const int parts = reference.GetCount() - skip;
    if (parts < 1 || parts >= object.GetCount()) return false;
    for (int i = 0; i < parts; ++i)
        if (CompareTokens(*reference.GetToken(skip + i), *object.GetToken(i)) != 0) return false;
    return true;
}

bool TvtBaseSQLContext::SameIdentifiers(const TastTokenIdentifier* a, const TastTokenIdentifier* b) const {
    if (a == b) return true;
    if (!a || !b) return false;
    return CompareIdentifiers(*a, *b) == 0;
}

std::unique_ptr<TastNode> TvtBaseSQLContext::GetObjectNamePart(const TSQLQualifiedName& name) {
    if (name.GetCount() == 0) return nullptr;
    auto* t = dynamic_cast<const TastToken*>(name.GetToken(0));
    if (!t || t->IsEmpty()) return nullptr;
    return t->Clone(this);
}

// Part 1 is a schema only if the provider supports schemas; otherwise, or with no provider set,
// the answer is nil even for a name of several parts.
std::unique_ptr<TastNode> TvtBaseSQLContext::GetSchemaPart(const TSQLQualifiedName& name) {
    if (!syntaxProvider_ || !syntaxProvider_->SupportsSchemas() || name.GetCount() < 2) return nullptr;
    auto* t = dynamic_cast<const TastToken*>(name.GetToken(1));
    if (!t || t->IsEmpty()) return nullptr;
    return t->Clone(this);
}

// Works on a copy and deletes index 0 twice, since the remaining parts move down: object, schema,
// database becomes schema, database and then database. Without schema support only the object
// goes, and the rest is the qualifier. Nil means that nothing but empty parts was left.
std::unique_ptr<TSQLQualifiedName> TvtBaseSQLContext::GetDatabaseQualifier(const TSQLQualifiedName& name) {
    auto q = name.Clone(this);
    if (q->GetCount() > 0) q->Delete(0);
    if (syntaxProvider_ && syntaxProvider_->SupportsSchemas() && q->GetCount() > 0) q->Delete(0);
    if (IsQualifiedNameEmpty(q.get())) return nullptr;
    return q;
}

// Answers the index of the name in the list the filler produces, or -1. The list itself is set in
// both cases and stays owned by the cache. The provider fills each list once; later calls find it
// by the filler's member pointer.
int TvtBaseSQLContext::FindInList(ListFiller filler, const TSQLQualifiedName& name,
                                  const TSQLQualifiedNamesList*& list) {
    TvtBaseSyntaxProvider& p = RequireProvider();
    const ProviderList* found = nullptr;
    for (const ProviderList& cached : providerLists_)
        if (cached.Filler == filler) found = &cached;
    if (!found) {
        // The list sits behind a unique_ptr so that its address, and the nodes the collected
        // tokens point to, stay the same when the entry is moved into the cache.
        ProviderList made{filler, std::make_unique<TSQLQualifiedNamesList>(this), {}};
        (p.*filler)(*made.List);
        // One entry per list position, left empty for a nil name, so that an index into Tokens is
        // also an index into the list.
        made.Tokens.resize(static_cast<size_t>(made.List->GetCount()));
        for (int i = 0; i < made.List->GetCount(); ++i)
            if (const TSQLQualifiedName* n = made.List->GetName(i))
                n->CollectBaseNameTokens(made.Tokens[static_cast<size_t>(i)]);
        providerLists_.push_back(std::move(made));
        found = &providerLists_.back();
    }
    list = found->List.get();
    // The list's IndexOf, without collecting the tokens of both names anew
    // for every name of the list.
    std::vector<const TastNode*> tokens;
    name.CollectBaseNameTokens(tokens);
    for (size_t i = 0; i < found->Tokens.size(); ++i)
        if (CompareTokenLists(*this, found->Tokens[i], tokens) == 0) return static_cast<int>(i);
    return -1;
}

// This and the three provider look-ups below throw when no syntax provider is set; the custom
// aggregate test needs only a metadata container.
bool TvtBaseSQLContext::IsCountLikeAggregate(const TSQLQualifiedName& name) {
    const TSQLQualifiedNamesList* l = nullptr;
    return FindInList(&TvtBaseSyntaxProvider::GetCountLikeAggregates, name, l) >= 0;
}

bool TvtBaseSQLContext::IsExtraAggregateFunction(const TSQLQualifiedName& name) {
    const TSQLQualifiedNamesList* l = nullptr;
    return FindInList(&TvtBaseSyntaxProvider::GetExtraAggregates, name, l) >= 0;
}

bool TvtBaseSQLContext::IsAggregateFunction(const TSQLQualifiedName& name) {
    const TSQLQualifiedNamesList* l = nullptr;
    return FindInList(&TvtBaseSyntaxProvider::GetAggregateFunctions, name, l) >= 0;
}

bool TvtBaseSQLContext::IsBuiltinFunction(const TSQLQualifiedName& name) {
    const TSQLQualifiedNamesList* l = nullptr;
    return FindInList(&TvtBaseSyntaxProvider::GetBuiltinFunctions, name, l) >= 0;
}

// Replaces the name with the spelling of the list that knows it. The provider's lists come first,
// in this order, and the first match ends the search; custom aggregates are consulted last. A name
// found nowhere is left untouched.
void TvtBaseSQLContext::NormalizeAggregateName(TSQLQualifiedName& name) {
    for (ListFiller f : {&TvtBaseSyntaxProvider::GetCountLikeAggregates, &TvtBaseSyntaxProvider::GetExtraAggregates,
                         &TvtBaseSyntaxProvider::GetAggregateFunctions}) {
        const TSQLQualifiedNamesList* l = nullptr;
        const int i = FindInList(f, name, l);
        if (i >= 0) {
            name.Clear();
            name.Assign(*l->GetName(i));
            return;
        }
    }
    if (const int i = FindCustomAggregate(name); i >= 0) {
        // An index of 0 or more is only returned when there is a container, so the pointer can be
        // used without a test.
        const TSQLQualifiedName& custom = *metadataContainer_->CustomAggregateFunctions.Items(i);
        name.Clear();
        name.Assign(custom);
    }
}

bool TvtBaseSQLContext::IsCustomAggregateFunction(const TSQLQualifiedName& name) {
    return FindCustomAggregate(name) >= 0;
}

// Answers an index into the container's custom aggregates, or -1. Candidates are tried in the
// order they were built, so an earlier one wins even if a later one stands nearer the front of the
// list.
int TvtBaseSQLContext::FindCustomAggregate(const TSQLQualifiedName& name) {
    if (!metadataContainer_) return -1;
    const TvtMetadataQualifiedNamesList& custom = metadataContainer_->CustomAggregateFunctions;
    // Most calls are of no custom aggregate: one look-up in the list's index
    // answers them before any candidate name is built.
    if (custom.Count() == 0 || !custom.HasObjectNameOf(name)) return -1;
    auto candidates = BuildCandidateNames(name);
    for (int c = 0; c < candidates->GetCount(); ++c)
        if (const int i = custom.IndexOf(*candidates->GetName(c)); i >= 0) return i;
    return -1;
}

// The result holds at least one name: where the container is absent or offers no candidates, a
// copy of the name itself is added.
std::unique_ptr<TSQLQualifiedNamesList> TvtBaseSQLContext::BuildCandidateNames(const TSQLQualifiedName& name) {
    auto list = std::make_unique<TSQLQualifiedNamesList>(this);
    if (metadataContainer_) {
        for (auto& n : metadataContainer_->CandidateNames(name)) list->Add(std::move(n));
        if (list->GetCount() > 0) return list;
    }
    list->Add(name.Clone(this));
    return list;
}

// Name and alias are copied, so the caller keeps its own. With a nil alias the Alias slot stays
// unset.
std::unique_ptr<TSQLFromObject> TvtBaseSQLContext::CreateFromObject(const TSQLQualifiedName& name,
                                                                    const TastTokenIdentifier* alias) {
    auto node = TastNodeBase::New<TSQLFromObject>(this);
    auto objectName = TastNodeBase::New<TSQLDatabaseObject>(this);
    objectName->Assign(name);
    node->SetName(std::move(objectName));
    if (alias) {
        node->Alias.Set(TastNodeBase::New<TSQLAliasObjectAlias>(this));
        node->Alias->Name.Set(alias->Clone(this));
    }
    return node;
}

// The loaders from here on hand the work to the syntax provider, passing this context along, and
// throw when none is set.
void TvtBaseSQLContext::LoadMetadataObjects(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                                            const TSQLQualifiedName* database) {
    RequireProvider().LoadMetadataObjects(*this, container, database, filter);
}

void TvtBaseSQLContext::LoadMetadataRelations(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                                              const TSQLQualifiedName* database) {
    RequireProvider().LoadMetadataRelations(*this, container, database, filter);
}

void TvtBaseSQLContext::LoadCustomAggregates(TvtMetadataContainer& container, const TSQLQualifiedName* database) {
    RequireProvider().LoadCustomAggregates(*this, container, database);
}

void TvtBaseSQLContext::LoadTableMetadata(TvtMetadataTable& t) { RequireProvider().LoadTableMetadata(*this, t); }
void TvtBaseSQLContext::LoadViewMetadata(TvtMetadataView& v) { RequireProvider().LoadViewMetadata(*this, v); }
void TvtBaseSQLContext::LoadProcedureMetadata(TvtMetadataProcedure& p) {
    RequireProvider().LoadProcedureMetadata(*this, p);
}
void TvtBaseSQLContext::LoadSynonymMetadata(TvtMetadataSynonym& s) { RequireProvider().LoadSynonymMetadata(*this, s); }
void TvtBaseSQLContext::LoadFieldsOfSQL(const std::string& sql, TvtMetadataFieldsList& fields) {
    RequireProvider().LoadFieldsOfSQL(*this, sql, fields);
}

// Tests an object by running a query on it. The condition 0<>0 is never true, so no rows come back
// and only the statement's acceptance counts. The text goes in as it stands and must already be
// written the way the server expects. Any failure answers false, a lost connection as much as an
// unknown object.
bool TvtBaseSQLContext::CanSelectFrom(const std::string& objectText) {
    if (!metadataProvider_ || !metadataProvider_->CanExecSQL()) return false;
    try {
        auto ds = metadataProvider_->OpenQuery("select 1 as dummy_value from " + objectText + " where 0<>0");
        return true;
    } catch (...) {
        return false;
    }
}

// A container's own default takes precedence; the values from SetCatalogDefaults serve only while
// there is no container, and can be nil. GetDefaultSchemas chooses in the same way.
const TSQLQualifiedName* TvtBaseSQLContext::GetDefaultDatabaseName() const {
    return metadataContainer_ ? &metadataContainer_->GetDefaultDatabase() : defaultDatabase_.get();
}

const TSQLIdentifiersCollection* TvtBaseSQLContext::GetDefaultSchemas() const {
    return metadataContainer_ ? &metadataContainer_->DefaultSchemas() : defaultSchemas_.get();
}

void TvtBaseSQLContext::NormalizeBuiltinFunctionName(TSQLQualifiedName& name) {
    const TSQLQualifiedNamesList* l = nullptr;
    const int i = FindInList(&TvtBaseSyntaxProvider::GetBuiltinFunctions, name, l);
    if (i >= 0) {
        name.Clear();
        name.Assign(*l->GetName(i));
    }
}

TastNodeList TastNodeVisitor::GetChildren(TastNodeBase& node, TParam*, TParam*, TastNodeBase*) {
    TastNodeList list;
    node.GetChildNodes(list);
    return list;
}

// Goes depth first: Enter on a node, then its children, then Leave. What Enter returns is handed
// to the children as their parent's parameter and lives until the node's Leave is over. If Enter
// throws, that node gets no Leave, but the ancestors already entered do. Each level of the tree
// takes a stack frame.
void TastNodeVisitor::Walk(TastNodeBase& node, TastNodeBase* parent, TParam* parentParam) {
    // The parameter is freed last, when Leave has run, also when Leave fails.
    std::unique_ptr<TParam> param = Enter(node, parent, parentParam);
    try {
        // The children are collected once, after Enter, so changes Enter makes to the node are
        // seen. The list holds plain pointers: a child must not be freed before its turn.
        TastNodeList children = GetChildren(node, param.get(), parentParam, parent);
        for (TastNodeBase* child : children) Walk(*child, &node, param.get());
    } catch (...) {
        // Leave still runs; the failure of the walk below is the one reported.
        try {
            Leave(node, param.get(), parentParam, parent);
        } catch (...) {
        }
        throw;
    }
    // Stands outside the try block so that a Leave that throws is not called a second time by the
    // handler above.
    Leave(node, param.get(), parentParam, parent);
}

// Takes ownership of both; either may be nil. The flag records that the defaults were supplied,
// which nil pointers alone could not show.
void TvtBaseSQLContext::SetCatalogDefaults(std::unique_ptr<TSQLQualifiedName> database,
                                           std::unique_ptr<TSQLIdentifiersCollection> schemas) {
    defaultDatabase_ = std::move(database);
    defaultSchemas_ = std::move(schemas);
    catalogDefaultsSet_ = true;
}
