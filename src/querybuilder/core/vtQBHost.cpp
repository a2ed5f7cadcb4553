/*
 * Keeps the state that the query model shares with its host: the popup menu, controls waiting to
 * be freed, the registered sub-queries, the bound SQL builders and a cached statement tree. A
 * model change enters through QueryChanged, which drops the cache and then notifies the builders;
 * the tree is rebuilt when GetSelectStatement next needs it. Sub-queries and builders are held as
 * plain pointers, so they must be unregistered before they die.
 */
#include "querybuilder/core/vtQBHost.h"

#include <algorithm>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"

// The pointer leads into the menu's own vector, so adding items or clearing the menu can
// invalidate it.
TvtMenuItem* TvtMenuModel::Find(const std::string& caption) {
    for (auto& item : items_)
        if (item.Caption == caption) return &item;
    return nullptr;
}

bool TvtMenuModel::Click(const std::string& caption) {
    TvtMenuItem* item = Find(caption);
    if (!item || !item->Enabled || !item->Handler) return false;
    // The handler may refill the menu: run a copy.
    std::function<void()> handler = item->Handler;
    // From here on item may dangle, so nothing below may read it.
    handler();
    return true;
}

TvtQueryBuilderHost::~TvtQueryBuilderHost() {
    // Bound builders forget this host; they stay usable and answer empty texts.
    for (TvtBaseSQLBuilder* b : std::vector<TvtBaseSQLBuilder*>(sqlBuilders_)) b->SetQueryBuilder(nullptr);
}

void TvtQueryBuilderHost::ScheduleFree(std::unique_ptr<IvtControl> control) {
    if (control) trash_.push_back(std::move(control));
}

void TvtQueryBuilderHost::FreeScheduled() {
    // Emptying the member first means a control whose destructor schedules another one adds to a
    // fresh list, which waits for the next call.
    auto trash = std::move(trash_);
    trash_.clear();
}

void TvtQueryBuilderHost::RegisterSubQuery(TvtSubQuery* subQuery) { subQueries_.push_back(subQuery); }

void TvtQueryBuilderHost::UnregisterSubQuery(TvtSubQuery* subQuery) {
    subQueries_.erase(std::remove(subQueries_.begin(), subQueries_.end(), subQuery), subQueries_.end());
    // When the active sub-query goes, the main query takes over; when the main query itself goes,
    // nothing is active.
    if (activeSubQuery_ == subQuery) activeSubQuery_ = subQuery == mainQuery_ ? nullptr : mainQuery_;
}

void TvtQueryBuilderHost::SetActiveSubQuery(TvtSubQuery* subQuery) { activeSubQuery_ = subQuery; }

void TvtQueryBuilderHost::AddSQLBuilder(TvtBaseSQLBuilder* builder) {
    if (std::find(sqlBuilders_.begin(), sqlBuilders_.end(), builder) == sqlBuilders_.end())
        sqlBuilders_.push_back(builder);
}

void TvtQueryBuilderHost::RemoveSQLBuilder(TvtBaseSQLBuilder* builder) {
    sqlBuilders_.erase(std::remove(sqlBuilders_.begin(), sqlBuilders_.end(), builder), sqlBuilders_.end());
}

void TvtQueryBuilderHost::QueryChanged() {
    // The reset comes first so that a builder asking for the statement during the loop gets the
    // changed query.
    statement_.reset();
    // Looping over a copy lets a builder add or remove itself while being notified.
    for (TvtBaseSQLBuilder* b : std::vector<TvtBaseSQLBuilder*>(sqlBuilders_)) b->DoSQLUpdated();
}

void TvtQueryBuilderHost::RebuildSelectStatement() {
    statement_.reset();
    if (mainQuery_) statement_ = mainQuery_->GetASTCopy();
}

void TvtQueryBuilderHost::SetSelectStatement(std::unique_ptr<TastNode> statement) { statement_ = std::move(statement); }

void TvtQueryBuilderHost::DropSelectStatement() { statement_.reset(); }

const TastNode* TvtQueryBuilderHost::GetSelectStatement() {
    // Null is not remembered: without a main query, each call tries again.
    if (!statement_) RebuildSelectStatement();
    return statement_.get();
}

bool TvtQueryBuilderHost::IsEmptySelectStatement() {
    // The cast also yields null for a null statement, which then counts as empty.
    const auto* st = dynamic_cast<const TSQLSubQueryExpressions*>(GetSelectStatement());
    if (!st || st->GetMemberCount() == 0) return true;
    if (st->GetMemberCount() != 1) return false;
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(st->GetMember(0));
    if (!select || !select->SelectList || select->From) return false;
    const TSQLSelectItems& items = *select->SelectList;
    // With no FROM, "SELECT *" is empty but "SELECT 1" is not; two union members already returned
    // false above.
    return items.GetCount() == 0 ||
           (items.GetCount() == 1 && dynamic_cast<const TSQLSelectItemAllColumns*>(items.GetItem(0)));
}

// Without a metadata container no name matches, but the context itself must not be null.
bool TvtQueryBuilderHost::IsTableName(const TSQLQualifiedName& name) {
    TvtMetadataContainer* c = context_->GetMetadataContainer();
    return c && c->FindTable(name);
}

bool TvtQueryBuilderHost::IsViewName(const TSQLQualifiedName& name) {
    TvtMetadataContainer* c = context_->GetMetadataContainer();
    return c && c->FindView(name);
}

bool TvtQueryBuilderHost::IsProcedureName(const TSQLQualifiedName& name) {
    TvtMetadataContainer* c = context_->GetMetadataContainer();
    return c && c->FindProcedure(name);
}

// Without a window there is nobody to accept the form.
bool TvtQueryBuilderHost::ExecutePropertiesForm(TvtQBPropertiesForm&, TvtQueryBuilderControlOwner*, int) {
    return false;
}
