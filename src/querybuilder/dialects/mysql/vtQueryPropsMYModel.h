#pragma once
// What the MySQL query properties dialog shows and edits for one SELECT of
// the visual query (a union part), on three pages: the select options and
// WITH ROLLUP; INTO OUTFILE or DUMPFILE with the FIELDS and LINES options;
// LIMIT with OFFSET and the lock mode. Load reads them from the part's tree
// (the SELECT node's MySQL extender and the extender of the part's GROUP BY
// list), Validate checks what was typed (throwing the message the dialog
// shows, so that it stays open), Apply writes them into the tree. Free of
// Qt: the dialog (designer/widgets/vtQueryPropsMY.h) only moves these values
// to and from its controls.
//
// The file name and the FIELDS and LINES texts are shown as the string
// holds them: without the quotes, an apostrophe single; backslashes stay as
// typed, since "\t", "\n" and "\\" are MySQL's own escapes.

#include <string>

class TvtBaseSQLContext;
class TvtQueryBuilderControlOwner;
class TMYSQLSubQuerySelectExpressionExtender;
class TMYSQLGroupByListExtender;

struct TvtQueryPropsMYValues {
    bool HighPriority = false;
    bool StraightJoin = false;
    bool SmallResult = false;
    bool BigResult = false;
    bool BufferResult = false;
    bool CalcFoundRows = false;
    // SQL_CALC_FOUND_ROWS is offered above version 4.0 (40000); a set one
    // shows and stays also below.
    bool CalcFoundRowsEnabled = true;
    // SQL_CACHE, or SQL_NO_CACHE with NoCache.
    bool CacheOption = false;
    bool NoCache = false;
    bool WithRollup = false;

    // False while the dialect denies INTO: the dialog leaves out its INTO
    // page, and applying removes any INTO clause.
    bool IntoShown = true;
    bool Into = false;
    bool DumpFile = false;  // INTO DUMPFILE, else INTO OUTFILE
    std::string FileName = "filename.dat";
    struct TFileOption {
        bool On = false;
        std::string Text;
    };
    TFileOption FieldsTerminated{false, "\\t"};
    TFileOption FieldsEnclosed;
    bool FieldsOptionallyEnclosed = false;
    TFileOption FieldsEscaped{false, "\\\\"};
    TFileOption LinesStarting;
    TFileOption LinesTerminated{false, "\\n"};

    bool Limit = false;
    std::string LimitText = "0";
    bool Offset = false;
    std::string OffsetText = "0";
    bool Lock = false;
    bool LockInShareMode = false;  // else FOR UPDATE
};

// The FIELDS and LINES options, in the order they are written.
inline constexpr TvtQueryPropsMYValues::TFileOption TvtQueryPropsMYValues::* kMYFileOptions[] = {
    &TvtQueryPropsMYValues::FieldsTerminated, &TvtQueryPropsMYValues::FieldsEnclosed,
    &TvtQueryPropsMYValues::FieldsEscaped,    &TvtQueryPropsMYValues::LinesStarting,
    &TvtQueryPropsMYValues::LinesTerminated,
};

class TvtQueryPropsMYModel {
public:
    // A model object that is no union part, or a SELECT that the MySQL
    // dialect did not make, has no MySQL options: Load gives the defaults
    // and Validate refuses to set them.
    TvtQueryPropsMYModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsMYValues Load() const;
    // LIMIT and OFFSET must be whole numbers from 0 to 2^64-1; a file text
    // must not end in a backslash that would take its closing quote.
    void Validate(const TvtQueryPropsMYValues& values) const;
    // Validates, then writes the values into the tree.
    void Apply(const TvtQueryPropsMYValues& values);

    // A string literal's text as the dialog shows it, and the literal of a
    // text typed (each apostrophe no backslash takes doubled).
    static std::string ShownText(const std::string& literal);
    static std::string Literal(const std::string& text);

private:
    TvtBaseSQLContext* context_;
    TMYSQLSubQuerySelectExpressionExtender* extender_ = nullptr;
    TMYSQLGroupByListExtender* groupBy_ = nullptr;
};
