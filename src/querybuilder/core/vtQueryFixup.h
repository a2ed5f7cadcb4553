#pragma once
// The prepare-and-fixup pass: one walk over a parsed (or edited) tree that
// binds its names. It binds every FROM object to a common table expression
// of the statement or to a catalog object, loads the field list of every
// FROM source, binds object references (the t of t.*) and column references
// to the FROM source they belong to and each column to its catalog field,
// computes the result fields of every SELECT and every common table
// expression, and describes each query parameter by the column it is
// compared with (operator mirrored when the parameter is on the left).
//
//   auto tree = context.ParseSelectStatement(text);
//   RunPrepareAndFixup(*tree);          // bindings now hold
//
// The pass can run again on the same tree: bindings are cleared and
// resolved anew. Names that no lookup resolves stay unbound and unchanged;
// errors of field loading pass out, except for unbound FROM objects.
//
// Scope: a derived table sees neither the sources nor the common table
// expressions of the enclosing query; a sub-query elsewhere (WHERE, select
// list, a CTE body) sees the enclosing sources, and what it adds vanishes
// when it is left. Sources and CTEs are searched from the last in scope to
// the first.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"

class TSQLSubQuerySelectExpression;
class TSQLObjectColumn;
class TSQLDatabaseObject;

// The scope record of one visited node; shares its lists with the parent's
// record unless it made its own.
class TvtPrepareAndFixupParam : public TastNodeVisitor::TParam {
public:
    TvtPrepareAndFixupParam(TvtPrepareAndFixupParam* parent, TastNodeBase* node);
    ~TvtPrepareAndFixupParam() override;
    void OwnNewLists();
    void SaveScope();
    void RestoreScope();
    void AddCte(TSQLWithClauseItem* cte) { Ctes->push_back(cte); }
    void AddCtes(const TvtCteList& list);
    void AddSource(TSQLFromSource* source) { Sources->push_back(source); }
    void AddSources(const TvtSourceList& list);

    TvtPrepareAndFixupParam* Parent;
    TastNodeBase* Node;
    bool ScopeSaved = false;
    size_t SavedCteCount = 0;
    size_t SavedSourceCount = 0;
    bool OwnsLists = false;
    TvtCteList* Ctes = nullptr;
    TvtSourceList* Sources = nullptr;

private:
    std::unique_ptr<TvtCteList> ownCtes_;
    std::unique_ptr<TvtSourceList> ownSources_;
};

class TvtPrepareAndFixupVisitor : public TastNodeVisitor {
public:
    // Runs the pass over the node with the given CTEs and sources visible
    // (those of an enclosing query when only a sub-query is prepared).
    static void Run(TastNodeBase& node, const TvtCteList& ctes, const TvtSourceList& sources);

protected:
    TastNodeList GetChildren(TastNodeBase& node, TParam* param, TParam* parentParam, TastNodeBase* parent) override;
    std::unique_ptr<TParam> Enter(TastNodeBase& node, TastNodeBase* parent, TParam* parentParam) override;
    void Leave(TastNodeBase& node, TParam* param, TParam* parentParam, TastNodeBase* parent) override;

private:
    void BindFromObject(TSQLFromObject& source, TvtPrepareAndFixupParam& scope);
    void LoadSourceFields(TSQLFromSource& source, TvtPrepareAndFixupParam& scope);
    void BindColumn(TSQLObjectColumn& column, TvtPrepareAndFixupParam& scope);
    void BindObjectReference(TSQLDatabaseObject& reference, TvtPrepareAndFixupParam& scope);
    void ComputeResultFields(TSQLSubQuerySelectExpression& select);
    void ComputeCteFields(TSQLWithClauseItem& cte);
    void DescribeParameters(TastNode& condition);
};

// TastNodeBase::PrepareAndFixup: the pass with empty scope lists (or the given ones).
void RunPrepareAndFixup(TastNodeBase& node, const TvtCteList& ctes = {}, const TvtSourceList& sources = {});
