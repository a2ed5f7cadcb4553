#pragma once
// What the PostgreSQL query properties dialog shows and edits for one SELECT
// of the visual query (a union part): the select mode (DISTINCT or ALL),
// LIMIT and OFFSET, and INTO [TEMPORARY] TABLE. LIMIT and OFFSET belong to
// the statement of the part's sub-query, so every union part of it shows and
// edits the same ones; the mode and INTO belong to the part. Load reads them
// from the nodes and their PostgreSQL extenders, Validate checks what was
// typed (throwing the message the dialog shows, so that it stays open),
// Apply writes them into the tree. Free of Qt: the dialog
// (designer/widgets/vtQueryPropsPg.h) only moves these values to and from
// its controls.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "querybuilder/core/vtQueryPropsKit.h"

class TPgSQLSubQuerySelectExpressionExtender;
class TPgSQLSubSelectStatementExtender;

struct TvtQueryPropsPgValues {
    TvtSelectMode SelectMode = TvtSelectMode::Default;
    bool Limit = false;
    std::string LimitText = "0";
    bool Offset = false;
    std::string OffsetText = "0";
    // False while the dialect denies INTO: the dialog hides its INTO panel,
    // and applying removes any INTO clause.
    bool IntoShown = true;
    bool Into = false;
    bool Temporary = false;
    std::string TableName;
};

class TvtQueryPropsPgModel {
public:
    // The largest LIMIT or OFFSET the server takes: its bigint.
    static constexpr uint64_t kMaxRows = std::numeric_limits<int64_t>::max();

    // A model object that is no union part, or a tree that the PostgreSQL
    // dialect did not make, has no PostgreSQL options: Load gives the
    // defaults and Validate refuses to set them.
    TvtQueryPropsPgModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsPgValues Load() const;
    // LIMIT and OFFSET must be whole numbers from 0 to kMaxRows; INTO's
    // table a name ("INTO TABLE: Invalid object name" otherwise, also for
    // an empty one).
    void Validate(const TvtQueryPropsPgValues& values) const;
    // Validates, then writes the values into the tree: LIMIT and OFFSET
    // nodes that were there keep their place and take the new count; INTO
    // is always a new clause.
    void Apply(const TvtQueryPropsPgValues& values);

private:
    // The table name typed, quoted as PostgreSQL needs: a text that is no
    // name as written is taken as one identifier, its double quotes doubled.
    // A name with an empty part is refused.
    std::unique_ptr<TSQLQualifiedName> TableName(const std::string& text) const;

    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
    TPgSQLSubQuerySelectExpressionExtender* selectExtender_ = nullptr;
    TPgSQLSubSelectStatementExtender* statementExtender_ = nullptr;
};
