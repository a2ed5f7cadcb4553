#pragma once
// What only MySQL queries have: the select options, INTO OUTFILE and INTO
// DUMPFILE, LIMIT, PROCEDURE and the locking clause of a SELECT, WITH ROLLUP
// after GROUP BY, and the character-set introducer and COLLATE of a string
// literal. The nodes hold them; the extenders, attached by the MySQL provider
// to the generic classes, keep them with their node and write them back.
// DISTINCTROW is the core's select mode; LIMIT the core's three nodes.

#include <cstdint>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLSelect.h"

// INTO OUTFILE or DUMPFILE 'file name' (the string token, quotes included).
class TMYSQLSelectIntoFile : public TastNode {
    TW_AST_CLASS(TMYSQLSelectIntoFile)
public:
    TMYSQLSelectIntoFile(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenString> FileName;
};

// INTO OUTFILE 'f' [FIELDS ...] [LINES ...]: each option a string token or
// empty; OPTIONALLY is written only with ENCLOSED BY.
class TMYSQLSelectIntoOutfile : public TMYSQLSelectIntoFile {
    TW_AST_CLASS(TMYSQLSelectIntoOutfile)
public:
    TMYSQLSelectIntoOutfile(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TastTokenString> FieldsTerminatedBy;
    TastChild<TastTokenString> FieldsEnclosedBy;
    TastChild<TastTokenString> FieldsEscapedBy;
    TastChild<TastTokenString> LinesStartingBy;
    TastChild<TastTokenString> LinesTerminatedBy;
    bool FieldsOptionallyEnclosed = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TMYSQLSelectIntoDumpFile : public TMYSQLSelectIntoFile {
    TW_AST_CLASS(TMYSQLSelectIntoDumpFile)
public:
    using TMYSQLSelectIntoFile::TMYSQLSelectIntoFile;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The MySQL parts of one SELECT; writes the whole SELECT: Select, mode,
// options, list, INTO, FROM, WHERE, GROUP BY [WITH ROLLUP], HAVING,
// ORDER BY, LIMIT, PROCEDURE, the lock.
class TMYSQLSubQuerySelectExpressionExtender : public TastExtender {
    TW_AST_CLASS(TMYSQLSubQuerySelectExpressionExtender)
public:
    // The select options, one bit each, written in this order.
    enum : uint8_t {
        soHighPriority = 1,
        soStraightJoin = 2,
        soSmallResult = 4,
        soBigResult = 8,
        soBufferResult = 16,
        soCache = 32,
        soNoCache = 64,
        soCalcFoundRows = 128,
    };
    enum : uint8_t { lmNone = 0, lmForUpdate = 1, lmShareMode = 2 };

    TMYSQLSubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    bool HoldsTrailingRowLimit() const override { return LimitClause.Get() != nullptr; }
    std::unique_ptr<TastNode> TakeTrailingRowLimit() override { return LimitClause.Release(); }
    void PutTrailingRowLimit(std::unique_ptr<TastNode> limit) override;
    std::string ClauseRefusingUnion() const override;
    std::string ClauseRefusingOrderBy() const override { return ProcedureClause ? "PROCEDURE" : std::string(); }
    void MoveFirstSelectOptions(TastExtender* to) override;

    uint8_t SelectOptions = 0;
    TastChild<TMYSQLSelectIntoFile> IntoClause;
    // A TSQLLimit, TSQLOffsetLimit (LIMIT m, n) or TSQLLimitOffset (LIMIT n OFFSET m).
    TastChild<TSQLLimit> LimitClause;
    TastChild<TastNode> ProcedureClause;
    uint8_t LockMode = lmNone;
};

// GROUP BY ... WITH ROLLUP.
class TMYSQLGroupByListExtender : public TastExtender {
    TW_AST_CLASS(TMYSQLGroupByListExtender)
public:
    using TastExtender::TastExtender;
    void Assign(const TastNodeBase& source) override;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string ClauseRefusingOrderBy() const override { return WithRollup ? "WITH ROLLUP" : std::string(); }
    bool WithRollup = false;
};

// The character-set introducer (_latin1 'abc') and the COLLATE of a string
// literal; on every string literal of the tree.
class TMYSQLastTokenStringExtender : public TastExtender {
    TW_AST_CLASS(TMYSQLastTokenStringExtender)
public:
    TMYSQLastTokenStringExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TastTokenIdentifier> Introducer;
    TastChild<TastTokenIdentifier> Collation;
};

// The bitwise NOT keeps a blank before its operand: '~' is also a name
// character here, so "~a" would read as one name.
class TMYSQLExpressionOperatorPrefixExtender : public TastExtender {
    TW_AST_CLASS(TMYSQLExpressionOperatorPrefixExtender)
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};
