#pragma once
// The filter builder's criteria: a tree of condition groups (AND, OR and
// NOT-AND lists) holding field items (a field, one of seven comparison
// operators and a value text) and free items (a condition kept as written),
// written back as the text of a WHERE condition; and the walk that turns a
// parsed filter into such a tree.
//
// A value typed for a condition is taken as a value of its field's type and
// written as the dialect's literal of that type; a text the user quoted, a
// parameter or a field's name stays as typed.
//
// A filter is parsed as the WHERE clause of "select * from <object> where
// <filter>" with the connection's dialect. Only what the tree can carry
// reaches it: a filter whose statement holds more than that WHERE (ORDER
// BY, a set operation, a second statement, anything the dialect adds after
// the condition) or a comparison the tree cannot show is refused with a
// message, and the caller keeps the text in its SQL view.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtBaseSQLContext;
class TastNode;

enum class TFilterOperator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like };
enum class TFilterBoolKind { And, Or, NotAnd };

// "=", "<>", "<", "<=", ">", ">=", "LIKE".
const char* FilterOperatorText(TFilterOperator op);
// The operator an operator text means: "=", "<>", "!=", "<", "<=", "!>",
// ">", ">=", "!<" and "LIKE" (without regard to case); with Swapped the
// operator read with its sides exchanged (a constant before the field).
// False for any other text.
bool FilterOperatorOf(const std::string& text, bool swapped, TFilterOperator& op);

struct TFilterCriteriaList;

struct TFilterCriteriaNode {
    virtual ~TFilterCriteriaNode() = default;
    TFilterCriteriaList* Parent = nullptr;
};

// A field item (Field not empty) or a free item (Field empty, Value the
// condition as written).
struct TFilterCriteriaItem : TFilterCriteriaNode {
    std::string Field;  // the field's name as the object has it
    TFilterOperator Operator = TFilterOperator::Equal;
    std::string Value;  // SQL text of the value (or the whole free condition)
    // The value as typed into the value box (empty for one read from SQL):
    // the box shows it again, the tree the SQL it gave.
    std::string Typed;
    // Why the value last typed was refused (Value is then the one before);
    // empty while Value is what was typed.
    std::string Refusal;
    bool IsFree() const { return Field.empty(); }
};

struct TFilterCriteriaList : TFilterCriteriaNode {
    TFilterBoolKind Kind = TFilterBoolKind::And;
    std::vector<std::unique_ptr<TFilterCriteriaNode>> Items;

    TFilterCriteriaItem& AddItem();
    TFilterCriteriaList& AddList(TFilterBoolKind kind);
    void Clear() { Items.clear(); }
    bool IsEmpty() const { return Items.empty(); }
};

// The whole criteria tree with the fields its items may name.
class TFilterCriteria {
public:
    TFilterCriteria();

    TFilterCriteriaList& Root() { return root_; }
    const TFilterCriteriaList& Root() const { return root_; }
    void Clear();

    // The fields of the object, in order; names as the catalog has them,
    // with the kinds of their types (Unknown where none is given).
    void SetFields(std::vector<std::string> names, std::vector<TvtValueKind> kinds = {});
    const std::vector<std::string>& Fields() const { return fields_; }
    TvtValueKind KindOf(const std::string& field) const;
    // The context whose dialect writes and reads field names (the dialog's;
    // ParseFilterIntoCriteria sets it too). Not owned.
    void SetContext(TvtBaseSQLContext* context) { context_ = context; }
    // A field as the dialect writes it: plain when the dialect reads the
    // name as one (not a keyword, no blank), else in its quotes. Without a
    // context the name as it is.
    std::string FieldSQL(const std::string& name) const;
    // The field a written name stands for: its name, its written form, or
    // a quoted or unquoted name the dialect reads as the same identifier;
    // empty when none.
    std::string FindField(const std::string& text) const;

    // The SQL of a value typed for a condition on the field: a text in
    // apostrophes (N'...' too), a parameter or a field's name as typed;
    // else a value of the field's type (ReadTypedValue; any value for LIKE
    // is a text). Answers the reason when the text is no value of the type,
    // with sql untouched; else an empty text.
    std::string TypedValueSQL(const std::string& field, TFilterOperator op, const std::string& typed,
                              std::string& sql) const;
    // Why the criteria cannot be written as SQL: the first condition whose
    // value was refused or that has no value, said with its field; empty
    // when they can.
    std::string Incomplete() const;

    // The criteria as a WHERE condition: root items joined by AND or OR,
    // nested lists in brackets, NOT-AND lists as NOT (...), field items as
    // field, operator and value, free items verbatim. Empty lists write
    // nothing.
    std::string FilterText() const;
    // A one-line-per-node outline of the tree for tests and screenshots:
    // "AND[a = 1, OR[b < 2, FREE(c LIKE 'x')], NOT[d = 3]]".
    std::string Outline() const;

private:
    TFilterCriteriaList root_;
    std::vector<std::string> fields_;
    std::vector<TvtValueKind> kinds_;
    TvtBaseSQLContext* context_ = nullptr;
};

// Fills the criteria from a filter text parsed in the context (which must
// have a syntax provider and becomes the criteria's): the statement
// "select * from <objectSQL> where <filter>". An empty filter clears the
// criteria. Throws Exception with the
// message the user sees: the parser's message after "Parser error: ", or
// the unsupported-condition text; the criteria are then left empty.
void ParseFilterIntoCriteria(TvtBaseSQLContext& context, const std::string& objectSQL, const std::string& filter,
                             TFilterCriteria& criteria);
