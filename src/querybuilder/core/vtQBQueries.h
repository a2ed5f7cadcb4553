#pragma once
// Whole statements: a sub-query (nested or the main query) and the proxy
// that stands for a nested one in a node the model keeps.
//
// Nested sub-queries: a node the model takes (a row expression, a FROM
// source, a WITH clause) has its sub-selects replaced by proxies
// (TvtSubSelectStatementProxy), each owning a nested TvtSubQuery through the
// model object that loaded it; the proxy writes the sub-query's current
// statement. A proxy copied while a cached tree is built refers to the same
// sub-query without owning it; copied otherwise, it becomes a copy of the
// sub-query's statement.
//
// Single-threaded: the designer's thread only (nothing here locks).

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtQBUnionParts.h"

// A sub-query's tab caption from its SQL: "SELECT " becomes "SEL ", then
// " FROM " becomes " FRM "; more than 25 characters are cut to 25 and " ..."
// follows. Characters are code points: a cut never splits one.
std::string AbbreviateSQLCaption(const std::string& text);

// A whole SELECT statement (nested, or the main query below): its union
// tree, its union parts and its tab caption.
class TvtSubQuery : public TvtUnionGroup {
public:
    virtual bool IsNested() const { return true; }
    bool IsMainQuery() const { return !IsNested(); }
    void LoadFromStatement(std::unique_ptr<TSQLSubSelectStatement> statement);
    TvtUnionSubQuery* GetFirstUnionSubQuery() const;
    // The SELECT node of the last member when that is a union part (not a
    // bracketed group).
    TSQLSubQuerySelectExpression* LastSelect() const;
    std::string GetCaption();
    void SetCaption(const std::string& text);
    void UpdateCaption();
    TvtUnionSubQuery* GetActiveUnionSubQuery() const { return active_; }
    void SetActiveUnionSubQuery(TvtUnionSubQuery* part);
    const std::vector<TvtUnionSubQuery*>& GetUnionSubQueries() const { return unionParts_; }
    void RegisterUnionSubQuery(TvtUnionSubQuery* part);
    void UnregisterUnionSubQuery(TvtUnionSubQuery* part);
    void RenumberUnionSubQueries();
    TvtSubQuery* GetParentSubQuery() const { return parentSubQuery_; }
    int GetChildSubQueryCount() const { return static_cast<int>(childSubQueries_.size()); }
    TvtSubQuery* GetChildSubQuery(int index) const { return childSubQueries_.at(index); }
    TSQLSubSelectStatement* GetSubSelectStatement() const {
        return static_cast<TSQLSubSelectStatement*>(operatorNode_.get());
    }
    void CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) override;

protected:
    friend class TvtQueryBuilderControlOwner;
    TvtSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;

public:
    bool NeedsControls() const override;

protected:
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    bool IsControlInitiallyVisible(int) const override { return false; }
    int GetControlCount() const override { return 1; }
    void Changed() override;
    void Destroying() override;

private:
    TvtSubQuery* parentSubQuery_ = nullptr;
    std::vector<TvtSubQuery*> childSubQueries_;
    TvtUnionSubQuery* active_ = nullptr;
    std::vector<TvtUnionSubQuery*> unionParts_;
    std::string caption_;
};

// The main query: owned by the component (here: by whoever makes it).
class TvtQuery : public TvtSubQuery {
public:
    explicit TvtQuery(TvtQueryBuilderHost* host);
    ~TvtQuery() override;
    bool IsNested() const override { return false; }
    void LoadFromAST(std::unique_ptr<TSQLSubSelectStatement> statement) { LoadFromStatement(std::move(statement)); }
    // Parses the text, binds it to the catalog and loads it, replacing what
    // the query held (EvtSQLError when the text is rejected; the query is
    // then unchanged).
    void LoadFromSQL(const std::string& text);
    void Clear();

protected:
    void Changed() override;
};

// Whether the node refers to the source, also from a sub-query nested in it
// at any depth.
bool RefersToSource(TastNodeBase& node, const TSQLFromSource* source);

// Stands where a nested sub-select was in a node the model keeps.
class TvtSubSelectStatementProxy : public TSQLSubSelectStatementProxy {
    TW_AST_CLASS(TvtSubSelectStatementProxy)
public:
    TvtSubSelectStatementProxy(TastNew key, TvtBaseSQLContext* context) : TSQLSubSelectStatementProxy(key, context) {}
    ~TvtSubSelectStatementProxy() override;
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement(TvtBaseSQLContext* context) const override;
    // Nil once the sub-query has gone with its owner.
    TvtSubQuery* GetSubQuery() const;
    TvtQueryBuilderControlOwner* GetOwner() const { return owner_; }
    const TastNode* GetLoadedFrom() const { return loadedFrom_; }
    void Load(TvtQueryBuilderControlOwner* owner, const TastNode* loadedFrom,
              std::unique_ptr<TSQLSubSelectStatement> statement);

protected:
    std::unique_ptr<TastNodeBase> DoClone(TvtBaseSQLContext* context) const override;
    // The sub-query's cached tree, written where it stands.
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    TvtQueryBuilderControlOwner* owner_ = nullptr;
    const TastNode* loadedFrom_ = nullptr;
    TvtSubQuery* subQuery_ = nullptr;
    std::weak_ptr<char> life_;
    // Whether the proxy owns its sub-query (the model loaded it) or refers
    // to another proxy's (a copy in a cached tree).
    bool owns_ = false;
};
