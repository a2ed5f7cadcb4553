/*
 * Keeps an SQL text and an editable query design in step. SetSQL parses a text, compares it with
 * the design and loads it only when it differs, and GetSQL writes the design back as text. A
 * change of the design ends in QueryChanged, which drops the cached statement, tells the listeners
 * and leaves the rebuilding to the next request. A text the design cannot give back puts the
 * component to sleep: the text is held as written over an emptied design until a change or a new
 * text wakes it. Changes are grouped by nested update scopes, and windows are reached through
 * panes that may be absent.
 */
#include "querybuilder/designer/vtQueryBuilder.h"

#include <algorithm>

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtQueryStatistics.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

// ---- deferred calls

void TvtDeferredCallList::Post(int message, std::function<void()> call) {
    // The message numbers are recorded apart from the calls, and Drain takes nothing off this
    // record.
    posted_.push_back(message);
    calls_.emplace_back(message, std::move(call));
}

int TvtDeferredCallList::Drain() {
    int ran = 0;
    while (!calls_.empty()) {
        // The call leaves the list before it runs, so it may post further calls, which run in the
        // same drain, and a call that throws is not run a second time.
        auto call = std::move(calls_.front());
        calls_.erase(calls_.begin());
        if (call.second) call.second();
        ++ran;
    }
    return ran;
}

namespace {

// The component's BeginUpdate/EndUpdate as a scope.
class BuilderUpdate {
public:
    explicit BuilderUpdate(TvtQueryBuilder& qb) : qb_(qb) { qb_.BeginUpdate(); }
    // Ending an update can run much code that may throw, so the destructor is allowed to throw.
    // While another exception is unwinding the scope, a second one would end the program, so it is
    // swallowed and the first goes on.
    ~BuilderUpdate() noexcept(false) {
        if (std::uncaught_exceptions() > exceptions_) {
            try {
                qb_.EndUpdate();
            } catch (...) {
            }
        } else {
            qb_.EndUpdate();
        }
    }
    BuilderUpdate(const BuilderUpdate&) = delete;
    BuilderUpdate& operator=(const BuilderUpdate&) = delete;

private:
    TvtQueryBuilder& qb_;
    // The count at construction, not zero, is the yardstick: a scope opened inside a destructor
    // during unwinding still reports its own errors.
    int exceptions_ = std::uncaught_exceptions();
};

// The context's BeginUpdate/EndUpdate as a scope.
class ContextUpdate {
public:
    explicit ContextUpdate(TvtBaseSQLContext& c) : c_(c) { c_.BeginUpdate(); }
    ~ContextUpdate() { c_.EndUpdate(); }
    ContextUpdate(const ContextUpdate&) = delete;
    ContextUpdate& operator=(const ContextUpdate&) = delete;

private:
    TvtBaseSQLContext& c_;
};

// Sets a flag for the scope and clears it again, also on an exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears the flag instead of restoring its former value, so scopes on the same flag must not
    // be nested: the inner one would end the outer one's effect.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// Only the blanks every dialect's scanner skips: a control character is
// text the dialect refuses, not an empty statement.
bool IsBlank(const std::string& s) {
    // An empty string has no other character either and counts as blank.
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The sources a FROM group holds, inside its bracketed groups too.
int CountSources(const TSQLFromGroup& group) {
    // A bracketed group adds what it holds and not itself: a group with a source and a nested
    // group of two sources gives 3, and an empty group gives 0.
    int n = 0;
    for (int i = 0; i < group.GetCount(); ++i)
        if (auto* nested = dynamic_cast<const TSQLFromGroup*>(group.GetItem(i)))
            n += CountSources(*nested);
        else
            ++n;
    return n;
}

// What a design must give back of the statement it was read from: its
// literals and parameters, and for each SELECT its number of select items
// and whether it has a FROM and how many sources, each a multiset. A design that gives back others lost or
// made up part of the statement.
std::vector<std::string> Census(const TastNode& statement) {
    // Entries are plain strings so that two censuses compare with one vector comparison. A select
    // of two items from one source with the literal 5 in its condition gives "number 5" and
    // "select 2 from 1".
    std::vector<std::string> out;
    ForEachDescendant(statement, [&](TastNodeBase& n) {
        if (auto* number = dynamic_cast<TastTokenNumber*>(&n)) {
            out.push_back("number " + number->GetText());
        } else if (auto* string = dynamic_cast<TastTokenString*>(&n)) {
            out.push_back("string " + string->GetText());
        } else if (dynamic_cast<TSQLExpressionParameter*>(&n)) {
            out.push_back("parameter");
        } else if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(&n)) {
            // A missing FROM leaves out the " from" part altogether, which keeps it apart from a
            // FROM without sources, written " from 0".
            const int items = select->SelectList ? select->SelectList->GetCount() : 0;
            out.push_back("select " + std::to_string(items) +
                          (select->From ? " from " + std::to_string(CountSources(*select->From)) : ""));
        }
    });
    // Sorting makes the order in the tree irrelevant, while repeated entries still count.
    std::sort(out.begin(), out.end());
    return out;
}

[[noreturn]] void ThrowNoSyntaxProvider() {
    throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
}

}  // namespace

// ---- construction and destruction

TvtQueryBuilderContextHolder::TvtQueryBuilderContextHolder() : OwnedContext(std::make_unique<TvtBaseSQLContext>()) {}
TvtQueryBuilderContextHolder::~TvtQueryBuilderContextHolder() = default;

// The host base takes the context in its initializer, so the context has to exist by then. That is
// why the holder, not a member of this class, owns it.
TvtQueryBuilder::TvtQueryBuilder() : TvtQueryBuilderHost(OwnedContext.get()) {
    if (TvtQBLocalizerStandalone* localizer = GetQBLocalizer())
        languageSubscription_ = localizer->AddLocalizeHandler([this](TvtQBLocalizerBase&) { LanguageChanged(); });
    // From here on context changes reach QueryChanged, which returns at once until query_ and
    // statistics_ are both set.
    OwnedContext->AddChangeHandler(TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::ContextChanged>(this));
    container_ = std::make_unique<TvtMetadataContainer>(OwnedContext.get());
    container_->GetMetadataObjectVisible = [this](TvtMetadataContainer& c, TvtMetadataObject& o, bool& visible) {
        IsMetadataObjectVisible(c, o, visible);
    };
    OwnedContext->SetMetadataContainer(container_.get());
    metadataFilter_ = std::make_unique<TvtMetadataFilter>();
    addObjectFormOptions_ = std::make_unique<TvtAddObjectFormOptions>();
    parameters_ = std::make_unique<TvtParametersList>(OwnedContext.get());
    statistics_ = std::make_unique<TvtQueryStatistics>(OwnedContext.get());
    query_ = std::make_unique<TvtQuery>(this);
    {
        // The starting design is an empty statement with one active union part. The scope needs
        // query_ to be assigned already, because BeginUpdate and EndUpdate pass the count on to
        // it.
        BuilderUpdate update(*this);
        query_->LoadFromAST(TastNodeBase::New<TSQLSelectStatement>(OwnedContext.get()));
        SetActiveSubQuery(query_.get());
        TvtUnionSubQuery* part = query_->AddUnionSubQuery();
        query_->SetActiveUnionSubQuery(part);
    }
    // MetadataChanged uses statistics_ and container_ without a test, so the handler is attached
    // only once both exist.
    container_->AddChangeHandler(TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::MetadataChanged>(this));
    appearance_.SetLinkPainter(std::make_unique<vtqblink::TvtQueryBuilderLinkPainterAccess>(this));
    treeOptions_ = std::make_unique<TvtTreeOptions>(this);
    treeOptionsMetadata_ = std::make_unique<TvtMetadataTreeOptions>(this);
    selectListOptions_ = std::make_unique<TvtSelectListOptions>(this);
    fieldsListOptions_ = std::make_unique<TvtFieldsListOptions>(this);
    linkOptions_ = std::make_unique<TvtLinkOptions>();
    linkOptions_->OnChange = [this](TvtUpdatablePersistent*) { SyncModelOptions(); };
    addObjectFormOptions_->OnChange = [this](TvtUpdatablePersistent*) { SyncModelOptions(); };
    // The handlers above cover later changes, so the starting values are copied here once.
    SyncModelOptions();
}

TvtQueryBuilder::~TvtQueryBuilder() {
    // The incoming notifications are cut first, so the teardown below does not come back as
    // context, metadata or language changes.
    OwnedContext->RemoveChangeHandler(TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::ContextChanged>(this));
    container_->RemoveChangeHandler(TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::MetadataChanged>(this));
    languageSubscription_.Reset();
    // Must precede ClearQuery: with the flag set, ClearQuery adds no new part, QueryChanged
    // returns at once and Post takes nothing more.
    destroying_ = true;
    // Nothing posted from here on, and calls posted before do nothing.
    queue_ = nullptr;
    // Expires the weak pointer that each posted call holds, which turns calls still waiting in the
    // queue into no-ops.
    life_.reset();
    ClearQuery();
    {
        ContextUpdate update(*OwnedContext);
        DestroyControls();
        FreeScheduled();
        // The loop runs over a copy, so it stays valid if a builder takes itself out of the list
        // when it is detached.
        for (TvtBaseSQLBuilder* b : std::vector<TvtBaseSQLBuilder*>(GetSQLBuilders())) b->SetQueryBuilder(nullptr);
        if (watchedSubQuery_) {
            // The handler goes before query_ is freed, so the end of the watched sub-query does
            // not call into a half-destroyed builder.
            watchedSubQuery_->DestroyNotification().RemoveHandler(
                -1, TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::ActiveSubQueryDestroying>(this));
            watchedSubQuery_ = nullptr;
        }
        OwnedContext->SetMetadataProvider(nullptr);
        OwnedContext->SetSyntaxProvider(nullptr);
        // The design and the cached statement are freed before the container, which is first taken
        // out of the context so that the context keeps no pointer to it.
        query_.reset();
        DropSelectStatement();
        OwnedContext->SetMetadataContainer(nullptr);
        container_.reset();
    }
}

// ---- window, panes, deferred calls

void TvtQueryBuilder::Post(int message, void (TvtQueryBuilder::*handler)()) {
    if (destroying_ || !queue_) return;
    // The queue can outlive the component, so the call carries a weak pointer and tests it before
    // it touches this.
    std::weak_ptr<char> life = life_;
    queue_->Post(message, [this, life, handler] {
        if (life.expired()) return;
        (this->*handler)();
    });
}

void TvtQueryBuilder::CreateControls(IvtQueryBuilderPanes* panes, IvtControlFactory* factory) {
    // A second call is ignored until DestroyControls has run, so the panes and the factory cannot
    // be exchanged in between.
    if (controlsCreated_) return;
    panes_ = panes;
    SetControlFactory(factory);
    if (events_.OnBeforeCreateControls) events_.OnBeforeCreateControls(*this);
    // Set before the query makes its controls, because ShowsControls goes by this flag and by the
    // factory set above.
    controlsCreated_ = true;
    query_->CreateControls();
    if (TvtSubQuery* active = GetActiveSubQuery())
        if (auto* tab = dynamic_cast<IvtSubQueryControl*>(active->GetMainControl())) tab->Activate();
    // Comes after the controls are made, since it passes the look on to those that exist.
    AppearanceChanged();
    if (events_.OnAfterCreateControls) events_.OnAfterCreateControls(*this);
}

void TvtQueryBuilder::DestroyControls() {
    if (!controlsCreated_) return;
    // Lowered first, so ShowsControls already answers false to the handler and to the code that
    // takes the controls down.
    controlsCreated_ = false;
    if (events_.OnBeforeDestroyControls) events_.OnBeforeDestroyControls(*this);
    query_->DestroyControls();
    // Controls still waiting to be freed go now, while the panes and the factory are still set.
    FreeScheduled();
    panes_ = nullptr;
    SetControlFactory(nullptr);
    if (events_.OnAfterDestroyControls) events_.OnAfterDestroyControls(*this);
}

bool TvtQueryBuilder::ShowsControls() const { return controlsCreated_ && GetControlFactory(); }

void TvtQueryBuilder::SetBounds(int width, int height) {
    width_ = width;
    height_ = height;
}

void TvtQueryBuilder::AppearanceChanged() {
    if (IvtQueryBuilderPanes* p = GetPanes()) p->ApplyAppearance();
    // Every control takes the new look (windows their colour, width and
    // caption; panes their background).
    if (ShowsControls() && query_) query_->NotifyControlsRecursive();
}

void TvtQueryBuilder::ScheduleFree(std::unique_ptr<IvtControl> control) {
    TvtQueryBuilderHost::ScheduleFree(std::move(control));
    // From the 17th waiting control on, a purge is posted instead of run inside this call. During
    // destruction none is needed, as the destructor frees the waiting controls itself.
    if (!destroying_ && GetScheduledCount() > 16) Post(qbmPurgeTrash, &TvtQueryBuilder::PurgeTrash);
}

void TvtQueryBuilder::PurgeTrash() { FreeScheduled(); }

// ---- SQL text

bool TvtQueryBuilder::IsSelectStatementText(const std::string& text) {
    // Judges the text by its tokens without parsing it, so a broken SELECT still counts as one and
    // its error is left to ParseSQL. Without a syntax provider it throws.
    TvtBaseSyntaxProvider* provider = GetSyntaxProvider();
    if (!provider) ThrowNoSyntaxProvider();
    std::unique_ptr<TvtBaseScanner> scanner = provider->CreateScanner();
    scanner->ScanText(text);
    int i = 0;
    while (scanner->GetToken(i).Kind != 0 && scanner->GetToken(i).Text == "(") ++i;
    // The first token behind any opening brackets decides, so "((SELECT" passes. A text of nothing
    // but brackets ends at the closing token and is no SELECT.
    const TvtToken& first = scanner->GetToken(i);
    if (first.Kind == 0) return false;
    const std::string word = UpperCase(first.Text);
    if (word == "SELECT") return true;
    if (word != "WITH") return false;
    // After WITH the kind of statement is not known from the first word, so all the tokens are
    // searched: an INSERT or UPDATE anywhere among them refuses the text.
    for (int k = 0; scanner->GetToken(k).Kind != 0; ++k) {
        const std::string t = UpperCase(scanner->GetToken(k).Text);
        if (t == "INSERT" || t == "UPDATE") return false;
    }
    return true;
}

// Takes a text through token check, parsing, comparison and loading, and each stage can end in
// sleep when mayKeep is set. Without it, errors go to the caller or to the OnSQLError handler. A
// blank text is not kept asleep; it resets the design to an empty statement.
void TvtQueryBuilder::SetSQL(const std::string& text) {
    // Giving the sleeping text back changes nothing: no new parse, no wake and no events.
    if (asleep_ && text == sleepingText_) return;
    // A text the design cannot show as written stays asleep, unchanged.
    const bool mayKeep = allowSleepMode_ && !IsBlank(text);
    // IsSelectStatementText throws when there is no syntax provider, so the provider used after it
    // is not null.
    if (mayKeep && (!IsSelectStatementText(text) || GetSyntaxProvider()->HoldsVersionedCode(text))) {
        KeepAsleep(text);
        return;
    }
    std::unique_ptr<TSQLSubSelectStatement> statement;
    try {
        // A syntax error arrives in one of two ways: as an exception when nobody handles
        // OnSQLError, or as a null statement when a handler has taken it. Both keep the text
        // asleep if that is allowed, and otherwise leave the present design untouched.
        statement = ParseSQL(text);
    } catch (const EvtSQLError&) {
        if (mayKeep) KeepAsleep(text);
        throw;
    }
    if (!statement) {
        if (mayKeep) KeepAsleep(text);
        return;
    }
    // Only a text that has parsed wakes the component, so a faulty one does not throw away what is
    // asleep.
    WakeUp();
    TSQLBuilder& server = OwnedContext->SQLBuilderServer();
    // Compared as the design writes it: an expression whose text names its
    // column, as it was read.
    std::string incoming = BuildNodeSQL(*statement, server);
    bool written = false;
    ForEachDescendant(*statement, [&](TastNodeBase& n) {
        if (auto* item = dynamic_cast<TSQLSelectItemExpression*>(&n); item && KeepsWrittenText(*item)) written = true;
    });
    if (written) {
        // The wrapping is done on a copy because the statement itself may still be loaded into the
        // design below.
        std::unique_ptr<TastNode> copy = statement->Clone(OwnedContext.get());
        WrapWrittenExpressions(*copy);
        incoming = BuildNodeSQL(*copy, server);
    }
    // The same design, or the text the component gives out (rebuilt from the
    // design, as the bound SQL builders write it) given back, leaves the
    // design as it is.
    bool same = query_->GetSQLText(server) == incoming;
    if (!same)
        if (const TastNode* rebuilt = GetSelectStatement()) same = BuildNodeSQL(*rebuilt, server) == incoming;
    if (!same) {
        // Taken now because loading moves the statement away and leaves the pointer null.
        const std::vector<std::string> read = Census(*statement);
        bool loaded = true;
        {
            // Clearing the old design and loading the new one form a single update. The block
            // closes before the census below, so that one sees the finished design.
            BuilderUpdate update(*this);
            query_->RecreateControls();
            try {
                query_->LoadFromAST(std::move(statement));
            } catch (const std::exception&) {
                // Without permission to sleep the error goes to the caller. With it, the failure
                // is only noted, and the text is put to sleep after the update has ended.
                if (!mayKeep) throw;
                loaded = false;
            }
        }
        Post(qbmPurgeTrash, &TvtQueryBuilder::PurgeTrash);
        // A failed load is tested first, so no copy is asked of a half-loaded design. After a
        // successful one the two censuses must agree: if the text had three literals and the
        // design gives back two, the text stays asleep as written.
        if (mayKeep && (!loaded || Census(*query_->GetASTCopy()) != read)) {
            KeepAsleep(text);
            return;
        }
    }
    // A text the design builds back as nothing (a SELECT of all columns from
    // no object) would be replaced by the empty text: it stays asleep as it
    // was written instead.
    if (mayKeep && IsEmptyStatement(query_->GetASTCopy().get())) KeepAsleep(text);
}

void TvtQueryBuilder::KeepAsleep(const std::string& text) {
    // Must come first: SetSleepingText empties the design and runs QueryChanged, whose listeners
    // then already find the component asleep.
    FallAsleep();
    SetSleepingText(text);
}

std::string TvtQueryBuilder::GetSQL() {
    // The sleeping text goes out exactly as it came in. Otherwise the statement is rebuilt on
    // demand, and an empty one gives an empty string instead of a bare SELECT.
    if (asleep_) return sleepingText_;
    if (!HasSelectStatement()) RebuildSelectStatement();
    if (IsEmptySelectStatement()) return std::string();
    return query_->GetSQLText(OwnedContext->SQLBuilderServer());
}

const TSQLSubSelectStatement* TvtQueryBuilder::GetSelectStatementNode() {
    return dynamic_cast<const TSQLSubSelectStatement*>(GetSelectStatement());
}

void TvtQueryBuilder::FallAsleep() {
    // OnSleep marks the passage from awake to asleep, so a second sleeping text does not raise it
    // again.
    if (asleep_) return;
    asleep_ = true;
    if (events_.OnSleep) events_.OnSleep(*this);
}

void TvtQueryBuilder::WakeUp() {
    if (!asleep_) return;
    asleep_ = false;
    // Cleared before the event, so an OnWake handler that asks for the SQL gets the design's text.
    sleepingText_.clear();
    if (events_.OnWake) events_.OnWake(*this);
}

void TvtQueryBuilder::SetSleepingText(const std::string& text) {
    if (text == sleepingText_) return;
    // Without this flag, emptying the design would count as a change that wakes the component and
    // discards the text being kept. The update scope is declared after it and so closes first,
    // while waking is still suppressed.
    FlagScope suppress(suppressWake_);
    BuilderUpdate update(*this);
    ClearQuery();
    sleepingText_ = text;
    QueryChanged();
}

// Returns a prepared statement, or null when the OnSQLError handler has taken the error.
// Exceptions of other types than EvtSQLError pass through unhandled.
std::unique_ptr<TSQLSubSelectStatement> TvtQueryBuilder::ParseSQL(const std::string& text) {
    if (!GetSyntaxProvider()) ThrowNoSyntaxProvider();
    std::unique_ptr<TSQLSubSelectStatement> statement;
    try {
        if (!IsBlank(text)) {
            std::unique_ptr<TastNode> tree = OwnedContext->ParseSelectStatement(text);
            if (!dynamic_cast<TSQLSubSelectStatement*>(tree.get()))
                throw EvtSQLError::CreateForToken("Invalid SELECT statement.", text);
            // Ownership passes over only after the type test, so a tree of the wrong type is still
            // freed by its own pointer when the error is thrown.
            statement.reset(static_cast<TSQLSubSelectStatement*>(tree.release()));
            RefuseTreeTooDeepForTheDesigner(*statement);
        }
        // Reached with a blank text. It gets a complete statement with one select, an empty item
        // list and an empty FROM, so the steps below run on it as on a parsed one.
        if (!statement) {
            statement = TastNodeBase::New<TSQLSelectStatement>(OwnedContext.get());
            auto select = TastNodeBase::New<TSQLSubQuerySelectExpression>(OwnedContext.get());
            select->SelectList.Set(TastNodeBase::New<TSQLSelectItems>(OwnedContext.get()));
            select->From.Set(TastNodeBase::New<TSQLFromClause>(OwnedContext.get()));
            statement->AddMember(std::move(select));
        }
        CallAfterParseHooks(*statement);
        RunPrepareAndFixup(*statement);
        // Follows the preparation and fixup, since it asks each object for the metadata found for
        // it. References to a common table expression and objects without a name are passed over,
        // and the first unknown name ends the search.
        if (parsingErrorOnUnknownObjects_) {
            TastNodeList nodes;
            CollectDescendantNodes(*statement, nodes);
            for (TastNodeBase* node : nodes) {
                auto* object = dynamic_cast<TSQLFromObject*>(node);
                if (!object || object->CteBinding || !object->GetName() || object->GetMetadataObject()) continue;
                const std::string name = BuildNodeSQL(*object->GetName(), OwnedContext->SQLBuilderDefault());
                throw EvtSQLError::CreateForToken(
                    vtQBFormat(vtQBLocalizedString("vtQBUnknownObjectName", "Unknown object name: \"%s\""), {name}),
                    name);
            }
        }
    } catch (const EvtSQLError& e) {
        // The partly prepared tree is dropped before the handler runs, and the null result tells
        // SetSQL that the error has been dealt with.
        statement.reset();
        if (!events_.OnSQLError) throw;
        events_.OnSQLError(*this, text, e.what(), e.TokenText, TvtPos{e.Line, e.Column, e.Position});
        return nullptr;
    }
    return statement;
}

void TvtQueryBuilder::RebuildSelectStatement() {
    DropSelectStatement();
    // Works on a copy, so that preparation and fixup do not alter the design's own tree. If there
    // is no query or the copy is of another type, no statement is left cached.
    std::unique_ptr<TastNode> copy = query_ ? query_->GetASTCopy() : nullptr;
    auto* statement = dynamic_cast<TSQLSubSelectStatement*>(copy.get());
    if (!statement) return;
    statement->DetachAll(true);
    RunPrepareAndFixup(*statement);
    // Clears the tree's statistics and gathers them until nothing is added.
    statistics_->Update(statement);
    parameters_->LoadFromStatement(statement);
    // Stored last, after statistics and parameters have read it. The raw pointer they were given
    // stays good, since only the ownership moves.
    SetSelectStatement(std::move(copy));
}

bool TvtQueryBuilder::IsEmptyStatement(const TastNode* node) {
    // A null or foreign node counts as empty, and so does one select without FROM that has no
    // items or just the all-columns item. "SELECT 1" is not empty, and neither is a union of two
    // selects.
    const auto* st = dynamic_cast<const TSQLSubQueryExpressions*>(node);
    if (!st) return true;
    if (st->GetMemberCount() != 1) return false;
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(st->GetMember(0));
    if (!select || !select->SelectList || select->From) return false;
    const TSQLSelectItems& items = *select->SelectList;
    return items.GetCount() == 0 ||
           (items.GetCount() == 1 && dynamic_cast<const TSQLSelectItemAllColumns*>(items.GetItem(0)));
}

// ---- the change protocol

void TvtQueryBuilder::BeginUpdate() {
    // The component and the query keep their counts in step, so each call needs its matching
    // EndUpdate. The query is still missing early in the constructor, hence the test.
    ++updateCount_;
    if (query_) query_->BeginUpdate();
}

void TvtQueryBuilder::EndUpdate() {
    // A surplus call does not take the count below zero. It is lowered before the query's own
    // EndUpdate, so whatever the query reports from there meets the lowered count.
    if (updateCount_ > 0) --updateCount_;
    if (query_) query_->EndUpdate();
}

void TvtQueryBuilder::ClearQuery() {
    if (!query_) return;
    BuilderUpdate update(*this);
    query_->RecreateControls();
    // A cleared design still needs one active part to work on, except when the component is going
    // away.
    if (!destroying_) query_->SetActiveUnionSubQuery(query_->AddUnionSubQuery());
}

void TvtQueryBuilder::InvalidateStatement() {
    // Only throws away what was derived from the design; the statement is built again when GetSQL
    // next asks for it.
    DropSelectStatement();
    statistics_->Invalidate();
    parameters_->EnableAndRefresh();
}

void TvtQueryBuilder::QueryChanged() {
    // Also reached while the parts are made and while the component goes.
    if (destroying_ || !query_ || !statistics_) return;
    bool allow = true;
    // The application is asked only when a sleeping component is changed from outside. The
    // component's own clearing runs under suppressWake_ and does not ask.
    if (asleep_ && !suppressWake_ && events_.OnWakeQuery) events_.OnWakeQuery(*this, allow);
    if (allow) {
        if (!suppressWake_) WakeUp();
        // Comes before the listeners are told, so one that asks for the SQL straight away gets it
        // from the changed design, not from the old statement.
        InvalidateStatement();
        if (IvtQueryBuilderPanes* p = GetPanes()) p->RefreshStructureTree();
        if (events_.OnSQLUpdated) events_.OnSQLUpdated(*this);
        for (TvtBaseSQLBuilder* b : std::vector<TvtBaseSQLBuilder*>(GetSQLBuilders())) b->DoSQLUpdated();
        // Sends the notice held back during an update. While the main query is active, each change
        // counts as a change of the active sub-query as well.
        if (pendingActiveSubQueryChange_ || GetActiveSubQuery() == query_.get()) NotifyActiveSubQueryChanged();
    } else if (asleep_) {
        // Waking was refused, so the edit has to be undone. The design is still in the middle of
        // its change here, so it is emptied later from the queue, and the sleeping text stays.
        Post(qbmResetSleepingDesign, &TvtQueryBuilder::ResetSleepingDesign);
    }
}

void TvtQueryBuilder::ResetSleepingDesign() {
    // The clearing is itself a change, and without the flag it would ask the application about
    // waking a second time.
    FlagScope suppress(suppressWake_);
    ClearQuery();
}

void TvtQueryBuilder::ContextChanged(void*) {
    // The context decides how the SQL is written, so a change there is treated like a change of
    // the query.
    if (!destroying_) QueryChanged();
}

void TvtQueryBuilder::MetadataChanged(void*) {
    // Done for each metadata change, whereas the tree is reloaded only when the container reports
    // a changed structure.
    statistics_->Invalidate();
    // Objects came or went: the metadata tree shows the catalog anew.
    if (container_->StructureChanged)
        if (IvtQueryBuilderPanes* p = GetPanes()) p->ReloadMetadataTree();
}

void TvtQueryBuilder::NotifyActiveSubQueryChanged() {
    if (IsUpdating()) {
        // Remembered instead of sent, so a run of switches inside one update gives one notice,
        // which QueryChanged sends.
        pendingActiveSubQueryChange_ = true;
        return;
    }
    pendingActiveSubQueryChange_ = false;
    if (events_.OnActiveSubQueryChanged) events_.OnActiveSubQueryChanged(*this);
}

void TvtQueryBuilder::SetActiveSubQuery(TvtSubQuery* subQuery) {
    if (subQuery == GetActiveSubQuery()) return;
    const TvtNotifyMethod watch = TvtNotifyMethod::Of<TvtQueryBuilder, &TvtQueryBuilder::ActiveSubQueryDestroying>(this);
    // The watch on the former sub-query is lifted before the switch, so at most one sub-query is
    // watched at a time.
    if (watchedSubQuery_) {
        watchedSubQuery_->DestroyNotification().RemoveHandler(-1, watch);
        watchedSubQuery_ = nullptr;
    }
    TvtQueryBuilderHost::SetActiveSubQuery(subQuery);
    if (!subQuery) return;
    if (GetPanes()) {
        if (auto* tab = dynamic_cast<IvtSubQueryControl*>(subQuery->GetMainControl())) tab->Activate();
        if (TvtUnionSubQuery* part = subQuery->GetActiveUnionSubQuery()) subQuery->SetActiveUnionSubQuery(part);
    }
    // A nested sub-query can be destroyed while it is active, so its end is watched. The main
    // query needs no watch, because the component owns it.
    if (subQuery != query_.get() && query_) {
        subQuery->DestroyNotification().AddHandler(watch);
        watchedSubQuery_ = subQuery;
    }
    SelectInStructureTree(subQuery);
    NotifyActiveSubQueryChanged();
}

void TvtQueryBuilder::ActiveSubQueryDestroying(void* sender) {
    if (sender != watchedSubQuery_) return;
    watchedSubQuery_ = nullptr;
    // Falls back to the main query through the host's setter. This class's own would go through
    // the watch and the tabs while the old sub-query is being destroyed.
    TvtQueryBuilderHost::SetActiveSubQuery(query_.get());
    if (!destroying_) NotifyActiveSubQueryChanged();
}

// ---- operations other parts call

TvtMenuItem& TvtQueryBuilder::AddPopupMenuItem(TvtMenuItem* parent, const std::string& caption,
                                               TvtQueryBuilderControlOwner* object, bool enabled, bool checked,
                                               bool isDefault, std::function<void()> onClick) {
    TvtMenuItem item;
    item.Caption = caption;
    item.Object = object;
    item.Enabled = enabled;
    item.Checked = checked;
    item.Default = isDefault;
    item.Handler = std::move(onClick);
    // With a parent the item goes into that item's submenu, without one to the top level of the
    // popup menu.
    if (parent) return parent->Items.emplace_back(std::move(item));
    return PopupMenu().Add(std::move(item));
}

void TvtQueryBuilder::ClearPopupMenu() {
    auto& items = PopupMenu().GetItems();
    while (!items.empty()) items.pop_back();
}

void TvtQueryBuilder::PopupMenuAt(int screenX, int screenY) {
    if (IvtQueryBuilderPanes* p = GetPanes()) p->PopupMenuAt(screenX, screenY);
}

void TvtQueryBuilder::BeforeAddDatasource(TvtUnionSubQuery* part, int& x, int& y, bool& allow, TastNode* node) {
    if (!events_.OnBeforeAddDatasource) return;
    // The handler sees the position as one point and may move it. It is copied back whether or not
    // the handler allows the source, and the node arrives as null if it is not a FROM source.
    TvtPoint position{x, y};
    events_.OnBeforeAddDatasource(*this, part, dynamic_cast<TSQLFromSource*>(node), allow, position);
    x = position.X;
    y = position.Y;
}

void TvtQueryBuilder::AfterAddDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) {
    events_.DoAfterAddDatasource(part, datasource);
}

void TvtQueryBuilder::ShowAddObjectForm(TvtUnionSubQuery*) {
    if (IvtQueryBuilderPanes* p = GetPanes()) p->ShowAddObjectForm();
}

void TvtQueryBuilder::RefreshMetadata(const TSQLQualifiedName* database) {
    container_->LoadMetadata(metadataFilter_.get(), database);
    // All sources are refreshed in one update, after the new metadata is in place. The sub-query
    // list is copied, so the loop does not depend on it staying the same.
    BuilderUpdate update(*this);
    for (TvtSubQuery* sub : std::vector<TvtSubQuery*>(GetSubQueries()))
        for (TvtUnionSubQuery* part : sub->GetUnionSubQueries())
            for (TvtDatasource* ds : part->GetDatasources()) ds->RefreshAST();
}

std::string TvtQueryBuilder::GetStoredMetadata() {
    // An empty string stands for a container without metadata.
    return container_->HasMetadata ? container_->SaveToXMLText() : std::string();
}

void TvtQueryBuilder::SetStoredMetadata(const std::string& xmlText) { container_->LoadFromXMLText(xmlText); }

void TvtQueryBuilder::IsMetadataObjectVisible(TvtMetadataContainer&, TvtMetadataObject& object, bool& visible) {
    // Objects are visible unless a filter says otherwise: kinds without a filter event, and events
    // without a handler, keep this value.
    visible = true;
    const TvtQueryBuilderEvents::TFilterObject* event = nullptr;
    switch (object.GetKind()) {
        case mokTable: event = &events_.OnFilterTable; break;
        case mokView: event = &events_.OnFilterView; break;
        case mokProcedure: event = &events_.OnFilterProcedure; break;
        case mokSynonym: event = &events_.OnFilterSynonym; break;
        default: return;
    }
    if (*event) (*event)(*this, object.GetFullName().GetText(), visible);
}

void TvtQueryBuilder::ImageListFreed(TvtImageList* list) {
    // The options hold plain pointers to lists they do not own, so each one that points at the
    // freed list is cleared.
    if (!list) return;
    if (addObjectFormOptions_->GetImageListSmall() == list) addObjectFormOptions_->SetImageListSmall(nullptr);
    if (addObjectFormOptions_->GetImageListLarge() == list) addObjectFormOptions_->SetImageListLarge(nullptr);
    if (treeOptions_->GetImageList() == list) treeOptions_->SetImageList(nullptr);
    if (treeOptionsMetadata_->GetImageList() == list) treeOptionsMetadata_->SetImageList(nullptr);
}

void TvtQueryBuilder::SelectListOptionsChanged() {
    // The values are copied first, so the controls take their new look from the current options.
    SyncModelOptions();
    AppearanceChanged();
}

void TvtQueryBuilder::FieldsListOptionsChanged() { SyncModelOptions(); }

void TvtQueryBuilder::SyncModelOptions() {
    // Brings the settings together in the options the model reads. The groups are tested for null
    // because a call can come while the constructor is still making them. CanReorderDatasources
    // and TableChecksCountInCaption are missing here because their setters write to these options
    // directly.
    TvtModelOptions& o = Options();
    o.UseAltNames = GetUseAltNames();
    o.SnapToGrid = snapToGrid_;
    o.GridSize = gridSize_;
    o.DefaultTableWidth = defaultTableWidth_;
    if (linkOptions_) o.CreateLinksFromRelations = linkOptions_->GetCreateLinksFromRelations();
    if (addObjectFormOptions_) o.AddObjectFormEnabled = addObjectFormOptions_->GetEnabled();
    if (selectListOptions_) {
        o.CreateColumnAliasesFromAltNames = selectListOptions_->GetCreateColumnAliasesFromAltNames();
        o.UseMSStyleGrouping = selectListOptions_->GetUseMSStyleGrouping();
    }
    if (fieldsListOptions_) {
        // The cast carries the number over unchanged, so both enumerations must keep their values
        // in the same order.
        o.FieldsSortType = static_cast<TvtFieldsSortType>(fieldsListOptions_->GetSortType());
        o.KeyFieldsFirst = fieldsListOptions_->GetKeyFieldsFirst();
        o.ShowLongDescription = fieldsListOptions_->DescriptionColumnOptions().GetShowLongDescription();
    }
}

// ---- the language

void TvtQueryBuilder::LanguageChanged() {
    TvtQBLanguageManager* manager = GetLanguageManager();
    TvtQBLanguageSourceBase* language = manager ? manager->GetCurrentLanguage() : nullptr;
    // Without a manager or a current language the look falls back to character set 1, written left
    // to right.
    appearance_.ApplyLanguage(language ? language->GetCharSet() : 1, language && language->GetRightToLeft());
}

// ---- the host seam

bool TvtQueryBuilder::ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object,
                                            int position) {
    IvtQueryBuilderPanes* p = GetPanes();
    // Without panes no form can be shown, and the answer is false.
    return p && p->ExecutePropertiesForm(form, object, position);
}

bool TvtQueryBuilder::ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                             std::string& callText) {
    if (IvtQueryBuilderPanes* p = GetPanes()) return p->ExecuteProcedureParams(part, procedureName, callText);
    return TvtQueryBuilderHost::ExecuteProcedureParams(part, procedureName, callText);
}

void TvtQueryBuilder::AfterCreateControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) {
    if (events_.OnAfterCreateControl) events_.OnAfterCreateControl(*this, owner, control);
}

void TvtQueryBuilder::BeforeDestroyControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) {
    if (events_.OnBeforeDestroyControl) events_.OnBeforeDestroyControl(*this, owner, control);
}

bool TvtQueryBuilder::BeforePropertiesDialog(TvtQueryBuilderControlOwner* owner) {
    // Allowed by default, so only a handler can stop the dialog.
    bool allow = true;
    if (events_.OnBeforePropertiesDialog) events_.OnBeforePropertiesDialog(*this, owner, allow);
    return allow;
}

void TvtQueryBuilder::AfterPropertiesDialog(TvtQueryBuilderControlOwner* owner) {
    if (events_.OnAfterPropertiesDialog) events_.OnAfterPropertiesDialog(*this, owner);
}

bool TvtQueryBuilder::BeforeDeleteDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) {
    bool allow = true;
    if (events_.OnBeforeDeleteDatasource) events_.OnBeforeDeleteDatasource(*this, part, datasource, allow);
    return allow;
}

void TvtQueryBuilder::CustomizeDatasourceCaption(TvtUnionSubQuery* part, TvtDatasource* datasource,
                                                 std::string& caption) {
    if (events_.OnCustomizeDatasourceCaption) events_.OnCustomizeDatasourceCaption(*this, part, datasource, caption);
}

void TvtQueryBuilder::CustomizeDatasourceFieldsList(TvtDatasource* datasource, TvtMetadataFieldsList* fields) {
    events_.DoCustomizeDatasourceFieldsList(datasource, fields);
}

void TvtQueryBuilder::GetTabHeaderText(TvtSubQuery* subQuery, std::string& caption) {
    events_.DoGetTabHeaderText(subQuery, caption);
}

void TvtQueryBuilder::ValidatePopupMenu(TvtQueryBuilderControlOwner* owner, IvtControl* control) {
    events_.DoValidatePopupMenu(owner, control);
}

void TvtQueryBuilder::SelectInStructureTree(TvtQueryBuilderControlOwner* object) {
    // The main query is made active in the constructor before treeOptions_ exists, hence the null
    // test.
    if (!treeOptions_ || !treeOptions_->GetTreeVisible()) return;
    if (IvtQueryBuilderPanes* p = GetPanes()) p->SelectInStructureTree(object);
}

// ---- properties

bool TvtQueryBuilder::GetWorkOffline() const { return container_->GetOffline(); }
void TvtQueryBuilder::SetWorkOffline(bool value) { container_->SetOffline(value); }

TvtBaseSyntaxProvider* TvtQueryBuilder::GetSyntaxProvider() const { return OwnedContext->GetSyntaxProvider(); }
void TvtQueryBuilder::SetSyntaxProvider(TvtBaseSyntaxProvider* provider) { OwnedContext->SetSyntaxProvider(provider); }

TvtBaseMetadataProvider* TvtQueryBuilder::GetMetadataProvider() const { return OwnedContext->GetMetadataProvider(); }

void TvtQueryBuilder::SetMetadataProvider(TvtBaseMetadataProvider* provider) {
    if (provider == GetMetadataProvider()) return;
    // The context watches the provider's destruction itself.
    OwnedContext->SetMetadataProvider(provider);
}

void TvtQueryBuilder::SetMetadataFilter(const TvtMetadataFilter& filter) {
    // Copies the filter's contents and loads nothing; the next RefreshMetadata applies it.
    if (&filter != metadataFilter_.get()) *metadataFilter_ = filter;
}

void TvtQueryBuilder::SetCanReorderDatasources(bool value) {
    if (Options().CanReorderDatasources == value) return;
    Options().CanReorderDatasources = value;
    // A real change of this setting discards the present design, while setting the same value
    // again leaves it alone.
    ClearQuery();
}

void TvtQueryBuilder::SetGridSize(int value) {
    // Out-of-range values are pulled to the nearer end: 150 becomes 100 and -5 becomes 0.
    gridSize_ = std::clamp(value, 0, 100);
    Options().GridSize = gridSize_;
}

void TvtQueryBuilder::SetSnapToGrid(bool value) {
    snapToGrid_ = value;
    Options().SnapToGrid = value;
}

void TvtQueryBuilder::SetDefaultTableWidth(int value) {
    defaultTableWidth_ = value;
    Options().DefaultTableWidth = value;
    AppearanceChanged();
}

void TvtQueryBuilder::SetTableChecksCountInCaption(bool value) {
    Options().TableChecksCountInCaption = value;
    AppearanceChanged();
}

void TvtQueryBuilder::SetDefColumnsPaneHeight(int value) {
    // Heights under 60 become 0, which ColumnsPanelHeight takes as not configured. The upper limit
    // is three quarters of the component's height: at 800 a value of 700 becomes 600. While the
    // height is 0 the limit is 0 too.
    if (value < 60) value = 0;
    const int limit = height_ * 6 / 8;
    if (value > limit) value = limit;
    if (value == defColumnsPaneHeight_) return;
    defColumnsPaneHeight_ = value;
    AppearanceChanged();
}

int TvtQueryBuilder::GetColumnWidthExpression() const { return selectListOptions_->GetExpressionColumnWidth(); }
void TvtQueryBuilder::SetColumnWidthExpression(int value) { selectListOptions_->SetExpressionColumnWidth(value); }

void TvtQueryBuilder::SetFieldsListOptions(const TvtFieldsListOptions& v) {
    if (&v != fieldsListOptions_.get()) fieldsListOptions_->Assign(v);
}

void TvtQueryBuilder::SetLinkOptions(const TvtLinkOptions& v) {
    if (&v != linkOptions_.get()) linkOptions_->Assign(v);
}

bool TvtQueryBuilder::GetUseAltNames() const { return OwnedContext->SQLBuilderDefault().GetUseAltNames(); }

void TvtQueryBuilder::SetUseAltNames(bool value) {
    {
        // One context update spans the four builders, so they change together. The server builders
        // are left out and keep their own setting.
        ContextUpdate update(*OwnedContext);
        OwnedContext->SQLBuilderDefault().SetUseAltNames(value);
        OwnedContext->SQLBuilderQuoteAll().SetUseAltNames(value);
        OwnedContext->SQLBuilderNoQuotes().SetUseAltNames(value);
        OwnedContext->SQLBuilderDisplay().SetUseAltNames(value);
    }
    // Runs after the builders are set, because the model's copy is read back from the default
    // builder.
    SyncModelOptions();
    if (IvtQueryBuilderPanes* p = GetPanes()) p->ReloadMetadataTree();
    AppearanceChanged();
}

bool TvtQueryBuilder::GetQuoteAllIdentifiers() const {
    return OwnedContext->SQLBuilderDefault().GetQuoteIdentifiers() == icAll;
}

void TvtQueryBuilder::SetQuoteAllIdentifiers(bool value) {
    if (value == GetQuoteAllIdentifiers()) return;
    {
        ContextUpdate update(*OwnedContext);
        // Only the default and the server builder follow this setting. The design is then cleared,
        // so a text that is still wanted has to be set again.
        const TvtIdentQuotation q = value ? icAll : icIfNeed;
        OwnedContext->SQLBuilderDefault().SetQuoteIdentifiers(q);
        OwnedContext->SQLBuilderServer().SetQuoteIdentifiers(q);
    }
    ClearQuery();
}

void TvtQueryBuilder::SetAllBuilders(const std::function<void(TSQLBuilder&)>& apply, bool) {
    // The getters read the default builder alone, so a value must go to all six for them to answer
    // for the others. The scope makes it one change of the context.
    ContextUpdate update(*OwnedContext);
    apply(OwnedContext->SQLBuilderDefault());
    apply(OwnedContext->SQLBuilderQuoteAll());
    apply(OwnedContext->SQLBuilderNoQuotes());
    apply(OwnedContext->SQLBuilderServer());
    apply(OwnedContext->SQLBuilderServerNoQuotes());
    apply(OwnedContext->SQLBuilderDisplay());
}

TvtObjectPrefixSkipping TvtQueryBuilder::GetObjectPrefixSkipping() const {
    return OwnedContext->SQLBuilderDefault().GetObjectPrefixSkipping();
}

void TvtQueryBuilder::SetObjectPrefixSkipping(TvtObjectPrefixSkipping value) {
    // The test matters because a new value clears the design, which an unchanged one must not do.
    if (value == GetObjectPrefixSkipping()) return;
    SetAllBuilders([value](TSQLBuilder& b) { b.SetObjectPrefixSkipping(value); });
    ClearQuery();
}

// Makes a getter and a setter for each keyword setting. Unlike SetObjectPrefixSkipping, the
// setters neither compare with the old value nor clear the design.
#define TW_QB_KEYWORD_PROPERTY(Name)                                                                         \
    TvtSkipKeywordMode TvtQueryBuilder::Get##Name() const { return OwnedContext->SQLBuilderDefault().Get##Name(); } \
    void TvtQueryBuilder::Set##Name(TvtSkipKeywordMode value) {                                              \
        SetAllBuilders([value](TSQLBuilder& b) { b.Set##Name(value); });                                     \
    }

TW_QB_KEYWORD_PROPERTY(OuterKeywordInLinks)
TW_QB_KEYWORD_PROPERTY(InnerKeywordInLinks)
TW_QB_KEYWORD_PROPERTY(AsKeywordInExpressionAlias)
TW_QB_KEYWORD_PROPERTY(AsKeywordInObjectAlias)
#undef TW_QB_KEYWORD_PROPERTY

void TvtQueryBuilder::SetOnObjectMetadataLoading(
    std::function<void(TvtMetadataContainer&, TvtMetadataObject&)> handler) {
    // The container holds a single handler, so a new one replaces the one before it and an empty
    // one removes it.
    container_->OnObjectMetadataLoading = std::move(handler);
}

void TvtQueryBuilder::SetOnObjectMetadataLoaded(
    std::function<void(TvtMetadataContainer&, TvtMetadataObject&)> handler) {
    container_->OnObjectMetadataLoaded = std::move(handler);
}
