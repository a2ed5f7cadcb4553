#pragma once
// A non-visual component that renders the query of a bound query builder
// (through its host) as SQL text with formatting options of its own,
// independent of how the query builder itself formats. It announces every
// change of the query or of one of its options through OnSQLUpdated, once
// per change.
//
//   TvtSQLBuilderPlainText sql;
//   sql.SetRightMargin(40);
//   sql.OnSQLUpdated = [&](TvtBaseSQLBuilder*) { view.setText(sql.GetSQL()); };
//   sql.SetQueryBuilder(&host);
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <functional>
#include <memory>
#include <string>

#include "querybuilder/core/vtSQLBuilder.h"

class TvtQueryBuilderHost;

class TvtBaseSQLBuilder {
public:
    TvtBaseSQLBuilder() = default;
    virtual ~TvtBaseSQLBuilder();
    TvtBaseSQLBuilder(const TvtBaseSQLBuilder&) = delete;
    TvtBaseSQLBuilder& operator=(const TvtBaseSQLBuilder&) = delete;

    // Copies the other component's formatting options.
    void Assign(const TvtBaseSQLBuilder& source);

    TvtQueryBuilderHost* GetQueryBuilder() const { return queryBuilder_; }
    // Binds (or, with nil, unbinds) and announces the text at once.
    void SetQueryBuilder(TvtQueryBuilderHost* queryBuilder);
    // Empty without a query builder or with an empty query; the sleeping
    // text while the query builder sleeps.
    std::string GetSQL();
    // Called by the query builder after every change of its query.
    void DoSQLUpdated();

    // While options are read from a stored form, changes are not announced;
    // Loaded announces once.
    void BeginLoading() { loading_ = true; }
    void Loaded();

    std::function<void(TvtBaseSQLBuilder*)> OnSQLUpdated;

    TSQLBuilder& SQLBuilder() { return *builder_; }
    int GetRightMargin() const { return builder_->GetRightMargin(); }
    void SetRightMargin(int v) { builder_->SetRightMargin(v); }
    TvtKeywordFormat GetKeywordFormat() const { return builder_->GetKeywordFormat(); }
    void SetKeywordFormat(TvtKeywordFormat v) { builder_->SetKeywordFormat(v); }
    bool GetQuoteAllIdentifiers() const { return builder_->GetQuoteIdentifiers() == icAll; }
    void SetQuoteAllIdentifiers(bool v) { builder_->SetQuoteIdentifiers(v ? icAll : icIfNeed); }
    TvtObjectPrefixSkipping GetObjectPrefixSkipping() const { return builder_->GetObjectPrefixSkipping(); }
    void SetObjectPrefixSkipping(TvtObjectPrefixSkipping v) { builder_->SetObjectPrefixSkipping(v); }
    bool GetUseAltNames() const { return builder_->GetUseAltNames(); }
    void SetUseAltNames(bool v) { builder_->SetUseAltNames(v); }
    bool GetExpandVirtualFields() const { return builder_->GetExpandVirtualFields(); }
    void SetExpandVirtualFields(bool v) { builder_->SetExpandVirtualFields(v); }
    bool GetExpandVirtualObjects() const { return builder_->GetExpandVirtualObjects(); }
    void SetExpandVirtualObjects(bool v) { builder_->SetExpandVirtualObjects(v); }
    TvtSkipKeywordMode GetOuterKeywordInLinks() const { return builder_->GetOuterKeywordInLinks(); }
    void SetOuterKeywordInLinks(TvtSkipKeywordMode v) { builder_->SetOuterKeywordInLinks(v); }
    TvtSkipKeywordMode GetInnerKeywordInLinks() const { return builder_->GetInnerKeywordInLinks(); }
    void SetInnerKeywordInLinks(TvtSkipKeywordMode v) { builder_->SetInnerKeywordInLinks(v); }
    TvtSkipKeywordMode GetAsKeywordInExpressionAlias() const { return builder_->GetAsKeywordInExpressionAlias(); }
    void SetAsKeywordInExpressionAlias(TvtSkipKeywordMode v) { builder_->SetAsKeywordInExpressionAlias(v); }
    TvtSkipKeywordMode GetAsKeywordInObjectAlias() const { return builder_->GetAsKeywordInObjectAlias(); }
    void SetAsKeywordInObjectAlias(TvtSkipKeywordMode v) { builder_->SetAsKeywordInObjectAlias(v); }
    bool GetParenthesizeANDGroups() const { return builder_->GetParenthesizeANDGroups(); }
    void SetParenthesizeANDGroups(bool v) { builder_->SetParenthesizeANDGroups(v); }
    bool GetParenthesizeSingleCriterion() const { return builder_->GetParenthesizeSingleCriterion(); }
    void SetParenthesizeSingleCriterion(bool v) { builder_->SetParenthesizeSingleCriterion(v); }
    void SetMainQueryFormat(const TSQLBuilderSelectFormat& f);
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat& f);
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat& f);

protected:
    // Makes the SQL builder; the concrete class calls it from its constructor.
    void Init();
    virtual std::unique_ptr<TSQLBuilder> CreateSQLBuilder() = 0;
    void OptionsChanged();

private:
    std::unique_ptr<TSQLBuilder> builder_;
    TvtQueryBuilderHost* queryBuilder_ = nullptr;
    bool loading_ = false;
};

// Wraps lines at the right margin (a piped builder).
class TvtSQLBuilderPlainText : public TvtBaseSQLBuilder {
public:
    TvtSQLBuilderPlainText() { Init(); }

protected:
    std::unique_ptr<TSQLBuilder> CreateSQLBuilder() override { return std::make_unique<TSQLBuilderPiped>(); }
};
