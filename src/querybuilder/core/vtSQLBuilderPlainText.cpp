/*
 * Ties a text builder to a query builder host and announces through one callback that the SQL may
 * have changed, either because the host reports a new query or because an option changed. The SQL
 * is rendered on demand in GetSQL, so no text is cached here.
 */
#include "querybuilder/core/vtSQLBuilderPlainText.h"

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtQBHost.h"

TvtBaseSQLBuilder::~TvtBaseSQLBuilder() { SetQueryBuilder(nullptr); }

// Kept apart from the base constructor, where a virtual call would not reach the concrete class's
// CreateSQLBuilder.
void TvtBaseSQLBuilder::Init() {
    builder_ = CreateSQLBuilder();
    builder_->OnChange = [this](TvtUpdatablePersistent*) { OptionsChanged(); };
}

void TvtBaseSQLBuilder::Assign(const TvtBaseSQLBuilder& source) { builder_->Assign(*source.builder_); }

void TvtBaseSQLBuilder::SetQueryBuilder(TvtQueryBuilderHost* queryBuilder) {
    if (queryBuilder == queryBuilder_) return;
    if (queryBuilder_) queryBuilder_->RemoveSQLBuilder(this);
    queryBuilder_ = queryBuilder;
    if (queryBuilder_) {
        queryBuilder_->AddSQLBuilder(this);
        DoSQLUpdated();
    }
}

void TvtBaseSQLBuilder::DoSQLUpdated() {
    if (OnSQLUpdated) OnSQLUpdated(this);
}

void TvtBaseSQLBuilder::OptionsChanged() {
    // Silent while loading, however many options are set; Loaded clears the flag and then calls
    // this once.
    if (OnSQLUpdated && !loading_) OnSQLUpdated(this);
}

void TvtBaseSQLBuilder::Loaded() {
    loading_ = false;
    OptionsChanged();
}

void TvtBaseSQLBuilder::SetMainQueryFormat(const TSQLBuilderSelectFormat& f) { builder_->SetMainQueryFormat(f); }

void TvtBaseSQLBuilder::SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat& f) {
    builder_->SetExpressionsSubQueryFormat(f);
}

void TvtBaseSQLBuilder::SetFromSubQueryFormat(const TSQLBuilderSelectFormat& f) { builder_->SetFromSubQueryFormat(f); }

std::string TvtBaseSQLBuilder::GetSQL() {
    if (!queryBuilder_) return std::string();
    // Asked before the statement, so a sleeping host gives its own text and nothing is rebuilt.
    if (queryBuilder_->IsAsleep()) return queryBuilder_->GetSleepingSQL();
    if (!queryBuilder_->HasSelectStatement()) queryBuilder_->RebuildSelectStatement();
    if (queryBuilder_->IsEmptySelectStatement()) return std::string();
    const TastNode* statement = queryBuilder_->GetSelectStatement();
    return statement ? BuildNodeSQL(*statement, *builder_) : std::string();
}
