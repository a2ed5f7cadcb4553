// The sequence census (DialectKitComponent.h): each statement loaded into the
// query builder component with a catalog of its own sources that carries the
// database's column types, then seeded sequences of two to four gestures
// through the model's own setters, each gesture compared with what the user
// meant by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBQueries.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

// ---- what runs

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, separator);)
        if (!item.empty()) out.push_back(item);
    return out;
}

std::string Upper(const std::string& s) { return Utf8UpperCase(s); }

// FNV-1a: the same number for the same text on every platform.
uint64_t Hash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

uint64_t BaseSeed() {
    const char* seed = std::getenv("TW_SEQUENCE_SEED");
    return seed && *seed ? std::strtoull(seed, nullptr, 10) : 20240101;
}

int SequencesPerStatement(int fallback) {
    const char* count = std::getenv("TW_SEQUENCE_COUNT");
    return count && *count ? std::max(1, std::atoi(count)) : fallback;
}

// ---- the gestures' meanings, built on the text written before them

// A text read in a context of its own, its columns bound to their sources.
struct TParsed {
    std::unique_ptr<TvtBaseSQLContext> Context = std::make_unique<TvtBaseSQLContext>();
    std::unique_ptr<TastNode> Tree;

    TParsed(TvtBaseSyntaxProvider& provider, const std::string& text) {
        Context->SetSyntaxProvider(&provider);
        Tree = Context->ParseSelectStatement(text);
        RunPrepareAndFixup(*Tree);
    }
    std::string Text() const { return BuildNodeSQL(*Tree, Context->SQLBuilderDefault()); }
    std::string Text(const TastNode& node) const { return BuildNodeSQL(node, Context->SQLBuilderDefault()); }
    // A condition as the dialect reads it in a WHERE.
    std::unique_ptr<TastNode> Condition(const std::string& text) const {
        std::unique_ptr<TastNode> statement = Context->ParseSelectStatement("SELECT 1 FROM t WHERE " + text);
        return static_cast<TSQLSubSelectStatement*>(statement.get())->FirstSelect()->Where.Release();
    }
};

// The last part of a qualified name (the object's own name), as written.
std::string LastPart(const TastTokenList& name) {
    auto* token = name.GetCount() > 0 ? dynamic_cast<const TastToken*>(name.GetToken(0)) : nullptr;
    return token ? token->GetText() : std::string();
}

bool IsStatement(const TastNodeBase* node) { return dynamic_cast<const TSQLSubSelectStatement*>(node) != nullptr; }

// The SELECTs of the statement's own union (not those of its sub-queries),
// in the order of the text.
std::vector<TSQLSubQuerySelectExpression*> UnionSelects(TastNode& statement) {
    std::vector<TSQLSubQuerySelectExpression*> out;
    std::function<void(TastNodeBase*)> walk = [&](TastNodeBase* node) {
        if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(node)) {
            out.push_back(select);
            return;
        }
        if (node != &statement && IsStatement(node)) return;
        TastNodeList children;
        node->GetChildNodes(children);
        for (TastNodeBase* child : children)
            if (child) walk(child);
    };
    walk(&statement);
    return out;
}

// The union parts of a sub-query in the order of its text.
std::vector<TvtUnionSubQuery*> PartsInOrder(const TvtUnionGroup& group) {
    std::vector<TvtUnionSubQuery*> out;
    for (int i = 0; i < group.GetCount(); ++i) {
        if (auto* part = dynamic_cast<TvtUnionSubQuery*>(group.GetItem(i))) out.push_back(part);
        if (auto* inner = dynamic_cast<TvtUnionGroup*>(group.GetItem(i))) {
            const std::vector<TvtUnionSubQuery*> more = PartsInOrder(*inner);
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

// The condition joined by AND to the clause (which then holds both).
void AddFactor(const TParsed& p, TastChild<TastNode>& clause, const std::string& factor) {
    clause.Set(p.Condition(clause ? "(" + p.Text(*clause) + ") And (" + factor + ")" : factor));
}

// Whether the node (or a statement nested in it) names a column of the
// source, or all of its columns.
bool RefersTo(const TastNodeBase& node, const TSQLFromSource* source) {
    bool found = false;
    auto check = [&](const TastNodeBase& n) {
        if (auto* column = dynamic_cast<const TSQLObjectColumn*>(&n); column && column->GetSource() == source)
            found = true;
        if (auto* all = dynamic_cast<const TSQLSelectItemAllTableColumns*>(&n);
            all && all->Object && all->Object->GetSource() == source)
            found = true;
    };
    check(node);
    ForEachDescendant(node, [&](TastNodeBase& n) { check(n); });
    return found;
}

void Sources(TSQLFromSource* source, std::vector<std::pair<TSQLFromGroup*, TSQLFromSource*>>& out,
             TSQLFromGroup* group) {
    if (auto* inner = dynamic_cast<TSQLFromGroup*>(source)) {
        for (int i = 0; i < inner->GetCount(); ++i) Sources(inner->GetItem(i), out, inner);
    } else if (source) {
        out.emplace_back(group, source);
    }
}

std::vector<TastNode*> Operands(TastNode* node, bool orChain) {
    while (auto* brackets = dynamic_cast<TSQLExpressionBrackets*>(node)) node = brackets->Operand.Get();
    std::vector<TastNode*> out;
    auto* chain = dynamic_cast<TSQLExpressionLogicalCollection*>(node);
    const bool split = chain && (orChain ? dynamic_cast<TSQLExpressionOr*>(node) != nullptr
                                         : dynamic_cast<TSQLExpressionAnd*>(node) != nullptr);
    if (!split) return {node};
    for (int i = 0; i < chain->GetCount(); ++i) out.push_back(chain->GetItem(i));
    return out;
}

// A WHERE or HAVING read as the grid holds it (criteria columns joined by OR,
// the cells of one column by AND) without every cell that refers to the
// source: a column left without cells goes.
void DropConditionsOn(const TParsed& p, TastChild<TastNode>& clause, const TSQLFromSource* source) {
    if (!clause) return;
    std::string text;
    for (TastNode* column : Operands(clause.Get(), true)) {
        std::string cells;
        for (TastNode* cell : Operands(column, false))
            if (!RefersTo(*cell, source)) cells += (cells.empty() ? "(" : " And (") + p.Text(*cell) + ")";
        if (!cells.empty()) text += (text.empty() ? "(" : " Or (") + cells + ")";
    }
    if (text.empty())
        clause.Release();
    else
        clause.Set(p.Condition(text));
}

// The meaning of removing the source of the SELECT: the source goes from FROM
// with its join condition; the select items, GROUP BY and ORDER BY items and
// the criteria cells that refer to it go (a list left empty selects *).
// Empty when the removal has no such meaning (a source another one is
// joined to).
std::string WithoutSource(TParsed& p, TSQLSubQuerySelectExpression& select, const std::string& reference) {
    std::vector<std::pair<TSQLFromGroup*, TSQLFromSource*>> sources;
    if (select.From) Sources(select.From.Get(), sources, select.From.Get());
    TSQLFromSource* source = nullptr;
    TSQLFromGroup* group = nullptr;
    for (const auto& [g, s] : sources) {
        std::string name;
        if (s->Alias && s->Alias->Name) name = s->Alias->Name->GetText();
        else if (auto* object = dynamic_cast<TSQLFromObject*>(s); object && object->Name)
            name = LastPart(*object->Name);
        if (Upper(name) == Upper(reference)) {
            source = s;
            group = g;
        }
    }
    if (!source || sources.size() < 2) return std::string();
    for (int i = 0; i + 1 < group->GetCount(); ++i)
        if (group->GetItem(i) == source && group->GetItem(i + 1)->JoinKind) return std::string();
    for (const auto& [g, s] : sources)
        if (s != source && s->JoinCondition && RefersTo(*s->JoinCondition, source)) return std::string();
    if (select.SelectList) {
        TSQLSelectItems& items = *select.SelectList;
        for (int i = items.GetCount() - 1; i >= 0; --i)
            if (RefersTo(*items.GetItem(i), source)) items.Delete(i);
        if (items.GetCount() == 0) items.Add(TastNodeBase::New<TSQLSelectItemAllColumns>(p.Context.get()));
    }
    DropConditionsOn(p, select.Where, source);
    DropConditionsOn(p, select.Having, source);
    for (TastNodeWithList* list : {static_cast<TastNodeWithList*>(select.GroupBy.Get()),
                                   static_cast<TastNodeWithList*>(select.OrderBy.Get())})
        if (list)
            for (int i = list->GetCount() - 1; i >= 0; --i)
                if (RefersTo(*list->GetItem(i), source)) list->Delete(i);
    if (select.GroupBy && select.GroupBy->GetCount() == 0) select.GroupBy.Release();
    if (select.OrderBy && select.OrderBy->GetCount() == 0) select.OrderBy.Release();
    group->Extract(source);
    return p.Text();
}

// ---- gestures

// What the rows of the text after a gesture must be: those of the text
// before it, the same set of rows (duplicates aside), those of the meant
// text, or none: the gesture is refused and the text stays.
enum class TExpect { SameRows, SameRowSet, Meant, Refused };

// A gesture is one or two of the user's actions (a rename, then a sort); a
// refused action ends it.
struct TGesture {
    std::string What;
    std::vector<std::function<void()>> Do;
    TExpect Expect = TExpect::SameRows;
    std::string Meant{};
    // What it means that the gesture was taken where it is to be refused.
    std::string Unrefused = "a text that is no value of the column's type was taken";
};

struct TState {
    TvtBaseSyntaxProvider& Provider;
    TvtQueryBuilder& Qb;
    std::mt19937_64& Rng;
    bool Limited;   // the statement keeps a number of rows: a sort chooses which
    bool Brackets;  // the database reads a union member in brackets

    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(Rng)];
    }
    TvtSubQuery* Main() const {
        for (TvtSubQuery* s : Qb.GetSubQueries())
            if (s->IsMainQuery()) return s;
        return nullptr;
    }
    // Every row with an expression: sub-query, part, row.
    struct TRow {
        TvtSubQuery* SubQuery;
        TvtUnionSubQuery* Part;
        size_t PartIndex;  // in the order of the sub-query's text
        TvtSelectItem* Row;
    };
    std::vector<TRow> Rows(bool mainOnly) const {
        std::vector<TRow> out;
        for (TvtSubQuery* s : Qb.GetSubQueries()) {
            if (mainOnly && !s->IsMainQuery()) continue;
            const std::vector<TvtUnionSubQuery*> parts = PartsInOrder(*s);
            for (size_t p = 0; p < parts.size(); ++p) {
                TvtSelectList* list = parts[p]->GetSelectList();
                for (int r = 0; r + 1 < list->GetCount(); ++r)
                    if (list->GetItem(r)->GetExpression()) out.push_back({s, parts[p], p, list->GetItem(r)});
            }
        }
        return out;
    }
};

using TMaker = std::function<std::optional<TGesture>(TState&)>;

// The place of a row: for the report.
std::string Where(const TState::TRow& r) {
    return "row " + std::to_string(r.Row->GetIndex()) + " (" + r.Row->GetExpressionText() + ") of part " +
           std::to_string(r.PartIndex) + (r.SubQuery->IsMainQuery() ? "" : " of a sub-query");
}

// Whether the part's WHERE (kind 1) or HAVING (kind 2) is one criteria column
// without a cell in the row: what is typed there joins it by AND.
bool TypesIntoColumnZero(const TvtSelectItem& row) {
    if (row.GetCriteriaCount() != 0) return false;
    const TvtSelectList& list = *row.GetSelectList();
    for (int r = 0; r < list.GetCount(); ++r)
        if (list.GetItem(r)->GetConditionsType() == row.GetConditionsType() && list.GetItem(r)->GetCriteriaCount() > 1)
            return false;
    return true;
}

std::optional<TGesture> RetypeCell(TState& s) {
    std::vector<std::pair<TvtSelectItem*, int>> cells;
    for (const TState::TRow& r : s.Rows(false))
        for (int k = 0; k < r.Row->GetCriteriaCount(); ++k)
            if (r.Row->GetCriterion(k)) cells.emplace_back(r.Row, k);
    if (cells.empty()) return std::nullopt;
    const auto [row, k] = s.Pick(cells);
    return TGesture{"re-type criteria cell " + std::to_string(k) + " of (" + row->GetExpressionText() + ") as shown: " +
                        row->GetCriterionText(k),
                    {[row, k] { row->SetCriterionText(k, row->GetCriterionText(k)); }}};
}

// A value of each kind as typed, and the condition it means (without the
// column): "" for a text that is no value of the kind.
struct TTypedValue {
    const char* Typed;
    TvtValueLiteral Literal;
    const char* Value;  // the literal's value; nullptr: Meant as it is
    const char* Meant;
};

std::string MeantCondition(const TvtBaseSyntaxProvider& provider, const TTypedValue& v) {
    if (!v.Value) return v.Meant;
    return std::string(v.Meant) + provider.GetValueLiteral(v.Literal, v.Value);
}

std::vector<TTypedValue> ValuesOf(TvtValueKind kind) {
    using L = TvtValueLiteral;
    switch (kind) {
        case TvtValueKind::Number:
            return {{"> 1", L::Text, nullptr, "> 1"},
                    {"<= 12.5", L::Text, nullptr, "<= 12.5"},
                    {"Between -3 And 20", L::Text, nullptr, "Between -3 And 20"},
                    {"> 1,5", L::Text, nullptr, ""}};
        case TvtValueKind::Text:
        case TvtValueKind::NationalText: {
            const L l = kind == TvtValueKind::Text ? L::Text : L::NationalText;
            return {{"> M", l, "M", "> "}, {"00500", l, "00500", "= "}, {"<> 2020-01-15", l, "2020-01-15", "<> "}};
        }
        case TvtValueKind::Date:
            return {{">= 2020-1-1", L::Date, "2020-01-01", ">= "},
                    {"< 2024-02-29", L::Date, "2024-02-29", "< "},
                    {"< 2023-02-29", L::Date, nullptr, ""}};
        case TvtValueKind::DateTime:
            return {{">= 2021-03-04 05:06:07", L::DateTime, "2021-03-04 05:06:07", ">= "},
                    {"> yesterday", L::DateTime, nullptr, ""}};
        case TvtValueKind::Time:
            return {{"> 9:05", L::Time, "09:05:00", "> "}, {"> 25:00", L::Time, nullptr, ""}};
        case TvtValueKind::Bit: return {{"= true", L::Text, nullptr, "= 1"}, {"= 2", L::Text, nullptr, ""}};
        case TvtValueKind::Boolean: return {{"= 1", L::Text, nullptr, "= TRUE"}, {"= 2", L::Text, nullptr, ""}};
        default: return {};
    }
}

std::optional<TGesture> TypeValue(TState& s) {
    std::vector<std::pair<TState::TRow, TvtValueKind>> rows;
    for (const TState::TRow& r : s.Rows(true)) {
        const TvtMetadataField* field = r.Row->GetField();
        if (!field || !r.Row->IsExpression() || r.Row->HasAggregate() || !TypesIntoColumnZero(*r.Row)) continue;
        const TvtValueKind kind = s.Provider.GetValueKind(field->FieldType, field->FieldTypeName);
        if (!ValuesOf(kind).empty()) rows.emplace_back(r, kind);
    }
    if (rows.empty()) return std::nullopt;
    const auto [r, kind] = s.Pick(rows);
    const TTypedValue value = s.Pick(ValuesOf(kind));
    TvtSelectItem* row = r.Row;
    const std::string typed = value.Typed;
    TGesture g{"type " + typed + " into criteria cell 0 of " + Where(r), {[row, typed] { row->SetCriterionText(0, typed); }}};
    const std::string condition = MeantCondition(s.Provider, value);
    if (condition.empty()) {
        g.Expect = TExpect::Refused;
        return g;
    }
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (r.PartIndex >= selects.size()) return std::nullopt;
    TSQLSubQuerySelectExpression& select = *selects[r.PartIndex];
    AddFactor(meant, row->GetConditionsType() == TvtSelectItem::ctHaving ? select.Having : select.Where,
              row->GetExpressionText() + " " + condition);
    g.Expect = TExpect::Meant;
    g.Meant = meant.Text();
    return g;
}

TFieldType DataTypeOf(const std::string& declared);
bool OnlyRowOfItsExpression(const TvtSelectItem& row);

// A text that begins with an operator, typed into a criteria cell, with
// items of every shape (blanks, dashes, apostrophes, leading digits, letters
// of other scripts, %, date-times, times, GUIDs), and the condition it means:
// $ the row's full expression, {v} the literal of the value v of the kind
// (a pattern's a text). Empty: the text is to be refused. Word: the
// operator only some dialects read.
struct TOperatorText {
    const char* Typed;
    const char* Meant;
    const char* Word = nullptr;
};

std::vector<TOperatorText> OperatorTextsOf(TvtValueKind kind) {
    switch (kind) {
        case TvtValueKind::Text:
        case TvtValueKind::NationalText:
            return {{"Not Like P%", "$ Not Like {P%}"},
                    {"Like a% Or Like 1%", "($ Like {a%} Or $ Like {1%})"},
                    {"In (New York, O'Brien, 1st, Größe)", "$ In ({New York}, {O'Brien}, {1st}, {Größe})"},
                    {"Not In (A-1, ß)", "$ Not In ({A-1}, {ß})"},
                    {"Between A-1 And New York", "$ Between {A-1} And {New York}"},
                    {"<> O'Brien", "$ <> {O'Brien}"},
                    {"Not In (6F9619FF-8B86-D011-B42D-00C04FC964FF, 10:30:00, 2024-01-01 00:00:00)",
                     "$ Not In ({6F9619FF-8B86-D011-B42D-00C04FC964FF}, {10:30:00}, {2024-01-01 00:00:00})"},
                    // A value beside Not or Or is compared with the row; a blank of
                    // another script parts an operator from its values.
                    {"Not O'Brien", "Not $ = {O'Brien}"},
                    {"A-1 Or New York", "($ = {A-1} Or $ = {New York})"},
                    {"In\u3000(ß,\u00a0Größe)", "$ In ({ß}, {Größe})"},
                    {"A-1 And New York", ""},
                    {"Ilike %e%", "$ ILike {%e%}", "Ilike"},
                    {"Starting With B", "$ Starting With {B}", "Starting With"},
                    {"Not Containing er", "$ Not Containing {er}", "Containing"}};
        case TvtValueKind::Number:
            return {{"Not Between -3 And 20", "$ Not Between -3 And 20"},
                    {"In (1, 2.5, 40)", "$ In (1, 2.5, 40)"},
                    {">= 1 And < 1000", "($ >= 1 And $ < 1000)"},
                    {"= 1 Or 40", "($ = 1 Or $ = 40)"},
                    {"Not\u30002", "Not $ = 2"},
                    {"> 1 And 1000", ""},
                    {"Not In (1st, 2)", ""}};
        case TvtValueKind::Date:
            return {{"Between 2020-1-1 And 2024-12-31", "$ Between {2020-01-01} And {2024-12-31}"},
                    {"Not In (2024-01-06, 1999-12-31)", "$ Not In ({2024-01-06}, {1999-12-31})"},
                    {"2024-01-06 Or 1999-12-31", "($ = {2024-01-06} Or $ = {1999-12-31})"},
                    {"In (2024-02-30)", ""}};
        case TvtValueKind::DateTime:
            return {{"Between 2021-01-01 00:00:00 And 2024-02-29 12:00:00",
                     "$ Between {2021-01-01 00:00:00} And {2024-02-29 12:00:00}"},
                    {"In (2021-03-04 05:06:07, 2024-01-01 00:00:00)",
                     "$ In ({2021-03-04 05:06:07}, {2024-01-01 00:00:00})"},
                    {"Between 2024-01-01 25:00:00 And 2024-12-31", ""}};
        case TvtValueKind::Time:
            return {{"Between 08:00:00 And 12:00:00", "$ Between {08:00:00} And {12:00:00}"},
                    {"Not In (10:30:00, 12:00)", "$ Not In ({10:30:00}, {12:00:00})"},
                    {"In (10:60:00)", ""}};
        case TvtValueKind::Guid:
            return {{"In ({6F9619FF-8B86-D011-B42D-00C04FC964FF}, 0e984725-c51c-4bf4-9960-e1c80e27aba0)",
                     "$ In ({6F9619FF-8B86-D011-B42D-00C04FC964FF}, {0e984725-c51c-4bf4-9960-e1c80e27aba0})"},
                    {"Not In (6F9619FF)", ""}};
        case TvtValueKind::Unknown:  // numbers read as numbers wherever the type is not known
            return {{"Not Between -3 And 20", "$ Not Between -3 And 20"},
                    {"In (1, 2.5)", "$ In (1, 2.5)"},
                    {"= 1 Or 2.5", "($ = 1 Or $ = 2.5)"}};
        default: return {};
    }
}

// The dialects that read an operator only some read.
bool ReadsWord(const TvtBaseSyntaxProvider& provider, const char* word) {
    if (!word) return true;
    const std::string dialect = provider.GetClassName();
    if (std::string(word) == "Ilike") return dialect == "TvtPGSQLSyntaxProvider";
    return dialect == "TvtFirebirdSyntaxProvider" || dialect == "TvtIBSyntaxProvider";
}

// The kind of value a row gives as the census knows it from the database's
// column types: a column's; a count's, sum's or average's a number, the
// greatest's and least's the column's; a CAST's by the type it names.
// False for a row it does not know (COALESCE and its kin, a column the
// database gives no type): the row is left alone.
bool CensusValueKind(const TvtBaseSyntaxProvider& provider, const TvtSelectItem& row, TvtValueKind& kind) {
    auto fieldKind = [&](const TastNode* e) {
        auto* column = dynamic_cast<const TSQLExpressionColumn*>(SkipExpressionBrackets(const_cast<TastNode*>(e)));
        const TvtMetadataField* field = column && column->Column ? column->Column->GetField() : nullptr;
        return field && field->FieldType != ftUnknown ? provider.GetValueKind(field->FieldType, field->FieldTypeName)
                                                      : TvtValueKind::Unknown;
    };
    if (row.GetAggregate()) {
        std::string aggregate = Upper(row.GetAggregateText());
        aggregate = aggregate.substr(0, aggregate.find(' '));
        if (aggregate == "COUNT" || aggregate == "SUM" || aggregate == "AVG") kind = TvtValueKind::Number;
        else if (aggregate == "MAX" || aggregate == "MIN") kind = fieldKind(row.GetExpression());
        else return false;
        return kind != TvtValueKind::Unknown;
    }
    if (!row.IsExpression()) return false;
    const TastNode* e = SkipExpressionBrackets(row.GetExpression());
    if (dynamic_cast<const TSQLExpressionColumn*>(e)) {
        kind = fieldKind(e);
        return kind != TvtValueKind::Unknown;
    }
    if (auto* cast = dynamic_cast<const TSQLExpressionTypeCast*>(e); cast && cast->TargetType) {
        const std::string type = BuildNodeSQL(*cast->TargetType, row.GetContext()->SQLBuilderDefault());
        kind = provider.GetValueKind(DataTypeOf(type), type);
        return kind != TvtValueKind::Unknown;
    }
    // Any other expression that is no condition: only numbers are typed for
    // it, which every reading takes for numbers; an aggregate inside or
    // COALESCE would give a type the census does not follow.
    if (IsConditionNode(e)) return false;
    bool aggregates = false, coalesces = false;
    ForEachDescendant(*e, [&](TastNodeBase& n) {
        aggregates = aggregates || dynamic_cast<TSQLExpressionAggregate*>(&n);
        if (auto* f = dynamic_cast<TSQLExpressionFunction*>(&n); f && f->Name && f->Name->GetCount() > 0)
            if (auto* name = dynamic_cast<const TastToken*>(f->Name->GetToken(0))) {
                const std::string n2 = Upper(name->GetText());
                coalesces = coalesces || n2 == "COALESCE" || n2 == "IFNULL" || n2 == "NVL" || n2 == "ISNULL";
            }
    });
    if (aggregates || coalesces || dynamic_cast<const TSQLExpressionFunction*>(e)) return false;
    kind = TvtValueKind::Unknown;
    return true;
}

std::string MeantOperatorCondition(const TvtBaseSyntaxProvider& provider, TvtValueKind kind, const std::string& meant,
                                   const std::string& expression) {
    using L = TvtValueLiteral;
    std::string out;
    for (size_t i = 0; i < meant.size(); ++i) {
        if (meant[i] == '$') {
            out += expression;
        } else if (meant[i] == '{') {
            const size_t close = meant.find('}', i);
            const std::string value = meant.substr(i + 1, close - i - 1);
            const bool pattern = out.size() >= 5 && Upper(out.substr(out.size() - 5)) == "LIKE ";
            L literal = kind == TvtValueKind::NationalText ? L::NationalText : L::Text;
            if (!pattern && kind == TvtValueKind::Date) literal = L::Date;
            if (!pattern && kind == TvtValueKind::DateTime) literal = L::DateTime;
            if (!pattern && kind == TvtValueKind::Time) literal = L::Time;
            out += provider.GetValueLiteral(literal, value);
            i = close;
        } else {
            out += meant[i];
        }
    }
    return out;
}

std::optional<TGesture> TypeOperatorText(TState& s) {
    std::vector<std::pair<TState::TRow, TvtValueKind>> rows;
    for (const TState::TRow& r : s.Rows(true)) {
        TvtValueKind kind = TvtValueKind::Unknown;
        if (!r.Row->CanHaveCriteria() || !TypesIntoColumnZero(*r.Row) || !OnlyRowOfItsExpression(*r.Row) ||
            !CensusValueKind(s.Provider, *r.Row, kind))
            continue;
        if (!OperatorTextsOf(kind).empty()) rows.emplace_back(r, kind);
    }
    if (rows.empty()) return std::nullopt;
    const auto [r, kind] = s.Pick(rows);
    // An item that names a column in reach ("A-1" beside a column a) is that
    // column's expression, as it would be in a text that reads whole: the
    // texts whose words name none.
    std::set<std::string> columns;
    for (TvtDatasource* ds : r.Part->GetDatasources())
        if (TvtMetadataFieldsList* fields = ds->GetFieldsList())
            for (int f = 0; f < fields->GetCount(); ++f)
                columns.insert(Upper(fields->GetField(f)->GetNameStrNotQuoted()));
    auto namesNoColumn = [&](const std::string& typed) {
        static const std::set<std::string> operators = {"NOT", "LIKE", "IN", "BETWEEN", "AND", "OR",
                                                        "ILIKE", "STARTING", "WITH", "CONTAINING"};
        std::string word;
        for (size_t i = 0; i <= typed.size(); ++i) {
            const char c = i < typed.size() ? typed[i] : ' ';
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
                word += c;
                continue;
            }
            if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) &&
                !operators.count(Upper(word)) && columns.count(Upper(word)))
                return false;
            word.clear();
        }
        return true;
    };
    std::vector<TOperatorText> texts;
    for (const TOperatorText& t : OperatorTextsOf(kind))
        if (ReadsWord(s.Provider, t.Word) && namesNoColumn(t.Typed)) texts.push_back(t);
    if (texts.empty()) return std::nullopt;
    const TOperatorText text = s.Pick(texts);
    TvtSelectItem* row = r.Row;
    const std::string typed = text.Typed;
    TGesture g{"type " + typed + " into criteria cell 0 of " + Where(r),
               {[row, typed] { row->SetCriterionText(0, typed); }}};
    if (!*text.Meant) {
        g.Expect = TExpect::Refused;
        return g;
    }
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (r.PartIndex >= selects.size()) return std::nullopt;
    TSQLSubQuerySelectExpression& select = *selects[r.PartIndex];
    const std::string expression =
        BuildNodeSQL(*row->BuildFullExpression(), s.Qb.GetSQLContext().SQLBuilderDefault());
    AddFactor(meant, row->GetConditionsType() == TvtSelectItem::ctHaving ? select.Having : select.Where,
              MeantOperatorCondition(s.Provider, kind, text.Meant, expression));
    g.Expect = TExpect::Meant;
    g.Meant = meant.Text();
    return g;
}

std::optional<TGesture> RenameAliasAndSort(TState& s) {
    if (s.Limited) return std::nullopt;
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(true))
        if (r.Row->IsSelected() && r.Row->CanHaveAlias() && r.Row->CanSort()) rows.push_back(r);
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    const std::string alias = row->GetSelectList()->MakeUniqueAlias("renamed");
    return TGesture{"rename " + Where(r) + " to " + alias + " and sort by it",
                    {[row, alias] { row->SetAliasText(alias); },
                     [row] {
                         if (row->GetSortType() == TvtSelectItem::stNone) row->SetSortTypeText("Ascending");
                     }}};
}

// Whether no other row of the list has the row's expression: the uses of
// the expression in its SELECT are then the row's.
bool OnlyRowOfItsExpression(const TvtSelectItem& row) {
    const TvtSelectList& list = *row.GetSelectList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItem(i) != &row && list.GetItem(i)->GetExpressionKey() == row.GetExpressionKey()) return false;
    return true;
}

std::optional<TGesture> AggregateAndCriterion(TState& s) {
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(true)) {
        const std::string aggregate = Upper(r.Row->GetAggregateText());
        if (r.Row->IsExpression() && TypesIntoColumnZero(*r.Row) && OnlyRowOfItsExpression(*r.Row) &&
            (aggregate == "SUM" || aggregate == "MIN" || aggregate == "MAX" || aggregate == "AVG"))
            rows.push_back(r);
    }
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    const std::string to = Upper(row->GetAggregateText()) == "MAX" ? "Min" : "Max";
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (r.PartIndex >= selects.size()) return std::nullopt;
    // The row stands for every use of its expression in its SELECT.
    const std::string was = BuildNodeSQL(*row->BuildFullExpression(), s.Qb.GetSQLContext().SQLBuilderDefault());
    std::string now;
    std::function<void(TastNodeBase&)> rename = [&](TastNodeBase& node) {
        if (auto* aggregate = dynamic_cast<TSQLExpressionAggregate*>(&node); aggregate && meant.Text(*aggregate) == was) {
            aggregate->Name.Set(meant.Context->StrToQualifiedName(to));
            now = meant.Text(*aggregate);
        }
        if (IsStatement(&node)) return;
        TastNodeList children;
        node.GetChildNodes(children);
        for (TastNodeBase* child : children)
            if (child) rename(*child);
    };
    TSQLSubQuerySelectExpression& select = *selects[r.PartIndex];
    rename(select);
    if (now.empty()) return std::nullopt;
    AddFactor(meant, select.Having, now + " > 0");
    TGesture g{"change the aggregate of " + Where(r) + " to " + to + " and type > 0 into its criteria cell 0",
               {[row, to] { row->SetAggregateText(to); }, [row] { row->SetCriterionText(0, "> 0"); }}};
    g.Expect = TExpect::Meant;
    g.Meant = meant.Text();
    return g;
}

std::optional<TGesture> GroupTickUntick(TState& s) {
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(false)) {
        bool grouped = false;
        TvtSelectList& list = *r.Row->GetSelectList();
        for (int i = 0; i < list.GetCount(); ++i) grouped = grouped || list.GetItem(i)->GetGrouping();
        if (!grouped && r.Row->IsSelected() && r.Row->IsExpression() && !r.Row->HasAggregate()) rows.push_back(r);
    }
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    return TGesture{"tick and untick Group By of " + Where(r),
                    {[row] { row->SetGrouping(true); }, [row] { row->SetGrouping(false); }}};
}

std::optional<TGesture> RemoveSource(TState& s) {
    TvtSubQuery* main = s.Main();
    if (!main) return std::nullopt;
    const std::vector<TvtUnionSubQuery*> parts = PartsInOrder(*main);
    std::vector<std::pair<size_t, TvtDatasource*>> sources;
    for (size_t p = 0; p < parts.size(); ++p)
        for (TvtDatasource* ds : parts[p]->GetDatasources()) sources.emplace_back(p, ds);
    if (sources.empty()) return std::nullopt;
    const auto [p, ds] = s.Pick(sources);
    std::string reference = ds->GetAliasText();
    if (reference.empty())
        if (auto* object = dynamic_cast<TvtDataSourceObject*>(ds); object && object->GetObjectName())
            reference = LastPart(*object->GetObjectName());
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (p >= selects.size()) return std::nullopt;
    TGesture g{"remove the source " + reference + " of part " + std::to_string(p), {[ds] { ds->Remove(); }}};
    g.Meant = WithoutSource(meant, *selects[p], reference);
    if (g.Meant.empty()) return std::nullopt;
    g.Expect = TExpect::Meant;
    return g;
}

// The names sources are referred to by in a sub-query: aliases, else the
// object's name.
std::vector<std::string> ReferenceNames(const TvtSubQuery& sub) {
    std::vector<std::string> out;
    for (TvtUnionSubQuery* part : sub.GetUnionSubQueries())
        for (TvtDatasource* ds : part->GetDatasources()) {
            std::string name = ds->GetAliasText();
            if (name.empty())
                if (auto* object = dynamic_cast<TvtDataSourceObject*>(ds); object && object->GetObjectName())
                    name = LastPart(*object->GetObjectName());
            if (!name.empty()) out.push_back(name);
        }
    return out;
}

std::optional<TGesture> RenameSourceAlias(TState& s) {
    std::vector<std::pair<TvtDatasource*, std::string>> renames;
    for (TvtSubQuery* sub : s.Qb.GetSubQueries())
        for (TvtSubQuery* other : s.Qb.GetSubQueries()) {
            if (other == sub) continue;
            for (const std::string& name : ReferenceNames(*other))
                for (TvtUnionSubQuery* part : sub->GetUnionSubQueries())
                    for (TvtDatasource* ds : part->GetDatasources())
                        if (Upper(ds->GetAliasText()) != Upper(name)) renames.emplace_back(ds, name);
        }
    if (renames.empty()) return std::nullopt;
    const auto [ds, name] = s.Pick(renames);
    return TGesture{"give the source " + ds->GetCaptionText() + " the alias " + name + " of another scope",
                    {[ds, name] { ds->SetAliasText(name); }}};
}

std::optional<TGesture> RenameDerivedColumn(TState& s) {
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(false))
        if (!r.SubQuery->IsMainQuery() && r.Row->IsSelected() && r.Row->CanHaveAlias()) rows.push_back(r);
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    // Another output name of the same list when there is one: the names swap.
    std::vector<std::string> names;
    TvtSelectList& list = *row->GetSelectList();
    for (int i = 0; i + 1 < list.GetCount(); ++i)
        if (list.GetItem(i) != row && !list.GetItem(i)->GetAliasText().empty())
            names.push_back(list.GetItem(i)->GetAliasText());
    const std::string alias = names.empty() ? list.MakeUniqueAlias("renamed") : s.Pick(names);
    return TGesture{"rename " + Where(r) + " to " + alias, {[row, alias] { row->SetAliasText(alias); }}};
}

bool UnionsOnly(const TvtUnionGroup& group) {
    for (int i = 0; i < group.GetCount(); ++i) {
        const TvtQueryBase* member = group.GetItem(i);
        if (i > 0 && Upper(member->GetOperatorText()) != "UNION") return false;
        if (auto* inner = dynamic_cast<const TvtUnionGroup*>(member); inner && !UnionsOnly(*inner)) return false;
    }
    return true;
}

std::optional<TGesture> MoveUnionPart(TState& s) {
    TvtSubQuery* main = s.Main();
    if (!main) return std::nullopt;
    const std::vector<TvtUnionSubQuery*> parts = PartsInOrder(*main);
    if (parts.size() < 2) return std::nullopt;
    TvtUnionSubQuery* part = s.Pick(parts);
    const size_t index = std::find(parts.begin(), parts.end(), part) - parts.begin();
    const int action = std::uniform_int_distribution<int>(0, s.Brackets ? 3 : 1)(s.Rng);
    TvtUnionGroup* group = part->GetOwnerGroup();
    const std::string where = "part " + std::to_string(index);
    switch (action) {
        case 0: return TGesture{"Move Left on " + where, {[part] { part->MoveLeft(); }}};
        case 1: return TGesture{"Move Right on " + where, {[part] { part->MoveRight(); }}};
        case 2: return TGesture{"Enclose In Brackets on " + where, {[part] { part->EncloseInBrackets(); }}};
        default:
            if (!group || group == main) return std::nullopt;
            return TGesture{"Remove Brackets around " + where, {[group] { group->RemoveBrackets(); }}};
    }
}

std::optional<TGesture> AddUnionPart(TState& s) {
    TvtSubQuery* main = s.Main();
    if (!main || !UnionsOnly(*main)) return std::nullopt;
    const std::vector<TvtUnionSubQuery*> parts = PartsInOrder(*main);
    TvtUnionSubQuery* part = s.Pick(parts);
    TGesture g{"add a union part copied from part " +
                   std::to_string(std::find(parts.begin(), parts.end(), part) - parts.begin()),
               {[part] { part->CopyToNewUnionSubQuery(); }}};
    g.Expect = TExpect::SameRowSet;
    return g;
}

// ---- Group By and Output beside aggregates and ORs, a union part beside a
// row limit

// Group By ticked on a row whose values are aggregated: refused (no query
// groups by them); or its Output turned off and on: the same rows.
std::optional<TGesture> GroupTickAggregated(TState& s) {
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(false))
        if (r.Row->HasAggregate()) rows.push_back(r);
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    if (!row->IsSelected() || std::uniform_int_distribution<int>(0, 1)(s.Rng) == 0) {
        TGesture g{"tick Group By of the aggregated " + Where(r), {[row] { row->SetGrouping(true); }}};
        g.Expect = TExpect::Refused;
        g.Unrefused = "a row whose values are aggregated was grouped by";
        return g;
    }
    return TGesture{"turn Output off and on of the aggregated " + Where(r),
                    {[row] { row->SetSelectedByUser(false); }, [row] { row->SetSelectedByUser(true); }}};
}

// A part of the main query whose rows are all output columns, none sorted,
// filtered, grouped or aggregated (the meant texts below build on it), with
// two of them.
std::optional<std::pair<TState::TRow, TState::TRow>> TwoPlainColumns(TState& s) {
    if (s.Limited) return std::nullopt;
    std::map<size_t, std::vector<TState::TRow>> byPart;
    std::set<size_t> spoilt;
    for (const TState::TRow& r : s.Rows(true)) {
        const TvtSelectItem& row = *r.Row;
        if (!row.IsSelected() || !row.GetColumnName() || row.GetAggregate() || row.GetGrouping() ||
            row.GetSortType() != TvtSelectItem::stNone || row.GetCriteriaCount() > 0)
            spoilt.insert(r.PartIndex);
        byPart[r.PartIndex].push_back(r);
    }
    std::vector<size_t> parts;
    for (const auto& [part, rows] : byPart)
        if (!spoilt.count(part) && rows.size() >= 2 && rows.front().Row->GetSelectList()->GetSortOrder().empty())
            parts.push_back(part);
    if (parts.empty()) return std::nullopt;
    const std::vector<TState::TRow>& rows = byPart[s.Pick(parts)];
    const size_t a = std::uniform_int_distribution<size_t>(0, rows.size() - 1)(s.Rng);
    size_t b = std::uniform_int_distribution<size_t>(0, rows.size() - 2)(s.Rng);
    if (b >= a) ++b;
    return std::make_pair(rows[a], rows[b]);
}

// The meant text of grouping the part by its output columns, with a WHERE
// of two criteria columns joined by OR; `without` a row the user no longer
// outputs (nil: every row stays).
std::optional<std::string> GroupedBesideAnOr(TState& s, const TState::TRow& grouped, const TState::TRow& other,
                                             const TvtSelectItem* without) {
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (grouped.PartIndex >= selects.size()) return std::nullopt;
    TSQLSubQuerySelectExpression& select = *selects[grouped.PartIndex];
    if (!select.SelectList || select.Where || select.GroupBy || select.Having) return std::nullopt;
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(true))
        if (r.PartIndex == grouped.PartIndex) rows.push_back(r);
    if (static_cast<int>(rows.size()) != select.SelectList->GetCount()) return std::nullopt;
    std::string groupBy;
    for (size_t i = rows.size(); i-- > 0;) {
        if (rows[i].Row == without) {
            select.SelectList->Delete(static_cast<int>(i));
            continue;
        }
        groupBy = rows[i].Row->GetExpressionText() + (groupBy.empty() ? "" : ", " + groupBy);
    }
    select.Where.Set(meant.Condition("(" + grouped.Row->GetExpressionText() + " Is Not Null) Or (" +
                                     other.Row->GetExpressionText() + " Is Null)"));
    std::unique_ptr<TastNode> statement = meant.Context->ParseSelectStatement("SELECT 1 FROM t GROUP BY " + groupBy);
    select.GroupBy.Set(static_cast<TSQLSubSelectStatement*>(statement.get())->FirstSelect()->GroupBy.Release());
    return meant.Text();
}

// Criteria in two columns of the grid (one row "Is Not Null", another "Is
// Null" in Or...), the other row's Output off, and Group By ticked on the
// first: the part grouped by its output columns with the OR whole; with the
// other row's Output then on again, grouped by that one too.
std::optional<TGesture> GroupBesideAnOr(TState& s, bool outputAgain) {
    const auto pair = TwoPlainColumns(s);
    if (!pair) return std::nullopt;
    const auto& [grouped, other] = *pair;
    const std::optional<std::string> meant = GroupedBesideAnOr(s, grouped, other, outputAgain ? nullptr : other.Row);
    if (!meant) return std::nullopt;
    TvtSelectItem* a = grouped.Row;
    TvtSelectItem* b = other.Row;
    TGesture g{"type Is Not Null into criteria cell 0 of " + Where(grouped) + " and Is Null into cell 1 of " +
                   Where(other) + ", turn its Output off and tick Group By of the first" +
                   (outputAgain ? ", then turn the Output of the second on" : ""),
               {[a] { a->SetCriterionText(0, "Is Not Null"); }, [b] { b->SetCriterionText(1, "Is Null"); },
                [b] { b->SetSelectedByUser(false); }, [a] { a->SetGrouping(true); }}};
    if (outputAgain) g.Do.push_back([b] { b->SetSelectedByUser(true); });
    g.Expect = TExpect::Meant;
    g.Meant = *meant;
    return g;
}

std::optional<TGesture> GroupTickBesideAnOr(TState& s) { return GroupBesideAnOr(s, false); }
std::optional<TGesture> OutputTickBesideAnOr(TState& s) { return GroupBesideAnOr(s, true); }

// Whether the text limits or locks its rows after them (LIMIT, OFFSET,
// FETCH FIRST, Firebird's ROWS, FOR UPDATE, ...), reads them in an index's
// order for its sort (a PLAN's ORDER), or takes its first rows in the order
// it sorts them (TOP, FIRST or SKIP with an ORDER BY): as a part of a union
// it would take other rows, or none.
bool LimitsOrLocksAsAWhole(const std::string& text) {
    // The words outside quoted names and strings.
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (const char c : Upper(text) + " ") {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            quote = c == '[' ? ']' : c;
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    const auto at = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const auto number = [](const std::string& w) {
        return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos;
    };
    bool sorted = false, leading = false, plan = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        plan = plan || w == "PLAN";
        if (w == "LIMIT" || w == "OFFSET" || w == "PROCEDURE" || (w == "FETCH" && at(i + 1) == "FIRST") ||
            (w == "ROWS" && number(at(i + 1))) || (w == "FOR" && at(i + 1) == "UPDATE") ||
            (w == "LOCK" && at(i + 1) == "IN") || (w == "WITH" && at(i + 1) == "LOCK") ||
            (plan && w == "ORDER" && at(i + 1) != "BY"))
            return true;
        // TOP, FIRST or SKIP right after SELECT (and DISTINCT or ALL).
        const std::string before = i > 0 ? words[i - 1] : std::string();
        if ((w == "TOP" || w == "FIRST" || w == "SKIP") &&
            (before == "SELECT" || before == "DISTINCT" || before == "ALL" || (leading && number(before))))
            leading = true;
        if (w == "ORDER" && at(i + 1) == "BY") sorted = true;
    }
    return leading && sorted;
}

// A union part, copied or new, added beside the row limit of a SELECT that
// stands alone: refused where the limit or lock would be the union's, else
// the copy's rows are the part's own again.
std::optional<TGesture> AddUnionPartBesideALimit(TState& s) {
    TvtSubQuery* main = s.Main();
    if (!main) return std::nullopt;
    const std::vector<TvtUnionSubQuery*> parts = PartsInOrder(*main);
    const std::string before = s.Qb.GetSQL();
    if (parts.size() != 1 || (!s.Limited && !LimitsOrLocksAsAWhole(before))) return std::nullopt;
    TvtUnionSubQuery* part = parts.front();
    const bool refused = LimitsOrLocksAsAWhole(before);
    if (refused && std::uniform_int_distribution<int>(0, 1)(s.Rng) == 0) {
        TGesture g{"add a new union part beside the row limit", {[part] { part->AddNewUnionSubQuery(); }}};
        g.Expect = TExpect::Refused;
        g.Unrefused = "a union part was added where the limit or lock would be the union's";
        return g;
    }
    TGesture g{"add a union part copied from the part beside its row limit",
               {[part] { part->CopyToNewUnionSubQuery(); }}};
    g.Expect = refused ? TExpect::Refused : TExpect::SameRowSet;
    g.Unrefused = "a union part was added where the limit or lock would be the union's";
    return g;
}

std::optional<TGesture> AddSourceInSubQuery(TState& s) {
    // Only where the sub-query is an EXISTS: one more source there (whose
    // table has rows) keeps the rows.
    TParsed written(s.Provider, s.Qb.GetSQL());
    std::set<std::string> exists;
    ForEachDescendant(*written.Tree, [&](TastNodeBase& node) {
        if (auto* e = dynamic_cast<TSQLExpressionExists*>(&node); e && e->SubQuery)
            exists.insert(written.Text(*e->SubQuery));
    });
    std::vector<std::pair<TvtSubQuery*, std::string>> adds;
    for (TvtSubQuery* sub : s.Qb.GetSubQueries()) {
        TvtSubQuery* parent = sub->GetParentSubQuery();
        if (!parent || !sub->GetSubSelectStatement() ||
            !exists.count(BuildNodeSQL(*sub->GetSubSelectStatement(), s.Qb.GetSQLContext().SQLBuilderDefault())))
            continue;
        for (TvtUnionSubQuery* part : parent->GetUnionSubQueries())
            for (TvtDatasource* ds : part->GetDatasources())
                if (auto* object = dynamic_cast<TvtDataSourceObject*>(ds); object && object->GetObjectName())
                    adds.emplace_back(sub, BuildNodeSQL(*object->GetObjectName(), s.Qb.GetSQLContext().SQLBuilderDefault()));
    }
    if (adds.empty()) return std::nullopt;
    const auto [sub, name] = s.Pick(adds);
    TvtQueryBuilder* qb = &s.Qb;
    return TGesture{"add the table " + name + " inside an EXISTS sub-query", {[qb, sub, name] {
                        sub->GetUnionSubQueries().at(0)->AddObject(*qb->GetSQLContext().StrToQualifiedName(name));
                    }}};
}

// ---- columns left out of a derived table, aggregates typed, condition rows

// Output turned off on a column of a derived table of the main query (its
// query one SELECT) while the main query outputs no column set (* or t.*):
// where the main query names the column it would then name none, so the
// gesture is refused (the server would refuse the text); else the rows are
// the same, duplicates aside (a DISTINCT derived table keeps as many rows
// as its columns left tell apart).
std::optional<TGesture> HideDerivedColumn(TState& s) {
    // (A part without output rows is written SELECT *.)
    std::set<TvtUnionSubQuery*> outputs;
    for (const TState::TRow& r : s.Rows(true)) {
        if (dynamic_cast<TSQLSelectItem*>(r.Row->GetExpression())) return std::nullopt;
        if (r.Row->IsSelected()) outputs.insert(r.Part);
    }
    for (TvtUnionSubQuery* part : s.Main()->GetUnionSubQueries())
        if (!outputs.count(part)) return std::nullopt;
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(false)) {
        auto* table = dynamic_cast<TvtDataSourceQuery*>(r.SubQuery->GetParent());
        TvtUnionSubQuery* outside = table ? table->GetUnionSubQuery() : nullptr;
        if (outside && outside->GetSubQuery()->IsMainQuery() && r.SubQuery->GetUnionSubQueries().size() == 1 &&
            r.Row->IsSelected())
            rows.push_back(r);
    }
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectItem* row = r.Row;
    TGesture g{"turn Output off on " + Where(r) + " of a derived table", {[row] { row->SetSelectedByUser(false); }}};
    g.Expect = TExpect::SameRowSet;
    return g;
}

// An aggregate typed as the expression of the empty row of a grouped part
// of the main query, with a criterion: the criterion is for groups, in
// HAVING (where COUNT(*) > 0 keeps every group). The part's HAVING must be
// one criteria column, which the cell joins by AND.
std::optional<TGesture> TypeAggregateRow(TState& s) {
    std::vector<TState::TRow> rows;
    for (const TState::TRow& r : s.Rows(true))
        if (r.Row->GetGrouping()) rows.push_back(r);
    if (rows.empty()) return std::nullopt;
    const TState::TRow r = s.Pick(rows);
    TvtSelectList& list = *r.Row->GetSelectList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItem(i)->GetConditionsType() == TvtSelectItem::ctHaving && list.GetItem(i)->GetCriteriaCount() > 1)
            return std::nullopt;
    TvtSelectItem* row = list.GetItem(list.GetCount() - 1);
    if (row->GetExpression()) return std::nullopt;
    TParsed meant(s.Provider, s.Qb.GetSQL());
    const std::vector<TSQLSubQuerySelectExpression*> selects = UnionSelects(*meant.Tree);
    if (r.PartIndex >= selects.size()) return std::nullopt;
    AddFactor(meant, selects[r.PartIndex]->Having, "COUNT(*) > 0");
    TGesture g{"type COUNT(*) into the empty row of part " + std::to_string(r.PartIndex) +
                   " and > 0 into its criteria cell 0",
               {[row] { row->SetExpressionText("COUNT(*)"); }, [row] { row->SetCriterionText(0, "> 0"); }}};
    g.Expect = TExpect::Meant;
    g.Meant = meant.Text();
    return g;
}

// A row that is itself a condition of the query (WHERE EXISTS (...)) with
// criteria takes only a condition: a value typed into its criteria cell, or
// an expression that is no condition typed into its Expression, is refused.
std::optional<TGesture> TypeIntoConditionRow(TState& s) {
    std::vector<std::pair<TState::TRow, int>> cells;
    for (const TState::TRow& r : s.Rows(false))
        if (r.Row->IsExpression() && IsConditionNode(r.Row->GetExpression()))
            for (int k = 0; k < r.Row->GetCriteriaCount(); ++k)
                if (r.Row->GetCriterion(k)) cells.emplace_back(r, k);
    if (cells.empty()) return std::nullopt;
    const auto [r, k] = s.Pick(cells);
    TvtSelectItem* row = r.Row;
    const bool expression = std::uniform_int_distribution<int>(0, 1)(s.Rng) == 0;
    TGesture g = expression ? TGesture{"type 1 + 1 into the Expression of the condition " + Where(r),
                                       {[row] { row->SetExpressionText("1 + 1"); }}}
                            : TGesture{"type abc into criteria cell " + std::to_string(k) + " of the condition " +
                                           Where(r),
                                       {[row, k] { row->SetCriterionText(k, "abc"); }}};
    g.Expect = TExpect::Refused;
    g.Unrefused = expression ? "an expression that is no condition was taken for a condition's row"
                             : "a value was taken for a condition";
    return g;
}

const std::vector<std::pair<std::string, TMaker>>& Kinds() {
    static const std::vector<std::pair<std::string, TMaker>> kinds = {
        {"retype-cell", RetypeCell},
        {"type-value", TypeValue},
        {"type-operator-text", TypeOperatorText},
        {"rename-alias-sort", RenameAliasAndSort},
        {"aggregate-criterion", AggregateAndCriterion},
        {"group-tick-untick", GroupTickUntick},
        {"remove-source", RemoveSource},
        {"rename-source-alias", RenameSourceAlias},
        {"rename-derived-column", RenameDerivedColumn},
        {"union-move", MoveUnionPart},
        {"add-union-part", AddUnionPart},
        {"add-source-in-subquery", AddSourceInSubQuery},
        {"group-tick-aggregated", GroupTickAggregated},
        {"group-tick-beside-or", GroupTickBesideAnOr},
        {"output-tick-beside-or", OutputTickBesideAnOr},
        {"add-union-part-beside-limit", AddUnionPartBesideALimit},
        {"hide-derived-column", HideDerivedColumn},
        {"type-aggregate-row", TypeAggregateRow},
        {"type-into-condition-row", TypeIntoConditionRow},
    };
    return kinds;
}

// The kinds the census makes: all but those of the reviewed pending list,
// unless TW_SEQUENCE_KINDS names them ("all", or kinds separated by commas).
std::vector<std::pair<std::string, TMaker>> KindsOn() {
    std::set<std::string> on;
    const char* asked = std::getenv("TW_SEQUENCE_KINDS");
    if (asked && *asked && std::string(asked) != "all") {
        for (const std::string& kind : Split(asked, ',')) on.insert(kind);
    } else {
        for (const auto& [name, make] : Kinds()) on.insert(name);
        if (!(asked && *asked))
            for (const std::string& line : ReadReviewedList(TW_DIALECT_KIT_DIR "/sequence.pending"))
                on.erase(line.substr(0, line.find('\t')));
    }
    std::vector<std::pair<std::string, TMaker>> out;
    for (const auto& kind : Kinds())
        if (on.count(kind.first)) out.push_back(kind);
    return out;
}

// ---- the catalog, with the database's column types

TFieldType DataTypeOf(const std::string& declared) {
    const std::string t = Upper(declared);
    if (t == "UNIQUEIDENTIFIER" || t == "UUID") return ftGuid;
    if (t.find("INT") != std::string::npos) return ftInteger;
    if (t.find("CHAR") != std::string::npos || t.find("TEXT") != std::string::npos || t.find("CLOB") != std::string::npos)
        return ftString;
    if (t.find("DATETIME") != std::string::npos || t.find("TIMESTAMP") != std::string::npos) return ftDateTime;
    if (t.find("DATE") != std::string::npos) return ftDate;
    if (t.find("TIME") != std::string::npos) return ftTime;
    if (t.find("BOOL") != std::string::npos) return ftBoolean;
    if (t.find("DEC") != std::string::npos || t.find("NUMERIC") != std::string::npos) return ftBCD;
    if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos || t.find("DOUB") != std::string::npos)
        return ftFloat;
    if (t.find("BLOB") != std::string::npos) return ftBlob;
    return ftUnknown;
}

void AddColumnTypes(TvtQueryBuilder& qb, const std::map<std::string, std::string>& types) {
    TvtMetadataContainer& catalog = qb.GetMetadataContainer();
    for (int i = 0; i < catalog.GetCount(); ++i) {
        TvtMetadataObject& object = *catalog.GetObject(i);
        TvtMetadataFieldsList& fields = object.GetFields();
        for (int f = 0; f < fields.GetCount(); ++f) {
            TvtMetadataField& field = *fields.GetField(f);
            const auto it = types.find(Upper(object.GetObjectName()) + "." + Upper(field.GetNameStrNotQuoted()));
            if (it == types.end()) continue;
            field.FieldType = DataTypeOf(it->second);
            field.FieldTypeName = it->second;
        }
    }
}

// ---- the census

struct TRowsCheck {
    std::string Report;
    std::string Want, Got;
    bool AsSet;
};

bool Limits(const std::string& text) {
    const std::string t = " " + Upper(text) + " ";
    for (const char* word : {" TOP ", " LIMIT ", " FETCH ", " FIRST ", "ROWNUM", " OFFSET ", " SKIP "})
        if (t.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

std::vector<std::string> CheckSequences(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                        TvtRowsRunner* runner, int sequences) {
    std::map<std::string, std::string> types;
    if (runner)
        for (const std::string& line : runner->ColumnTypes())
            if (const std::vector<std::string> parts = Split(line, '|'); parts.size() == 3)
                types[Upper(parts[0]) + "." + Upper(parts[1])] = parts[2];
    const std::vector<std::pair<std::string, TMaker>> kinds = KindsOn();
    const uint64_t base = BaseSeed();
    sequences = SequencesPerStatement(sequences);
    std::vector<TRowsCheck> checks;
    std::vector<std::string> made;
    for (const TvtReadText& t : texts) {
        if (t.Entry != TvtParseEntry::SelectStatement) continue;
        for (int n = 0; n < sequences; ++n) {
            const uint64_t seed = base ^ Hash(t.Name + "#" + std::to_string(n));
            std::mt19937_64 rng(seed);
            TvtQueryBuilder qb;
            qb.SetSyntaxProvider(&provider);
            try {
                AddOwnCatalog(qb, t.Original);
                AddColumnTypes(qb, types);
                qb.SetSQL(t.Original);
            } catch (const std::exception&) {
                break;  // the edit census reports what the component makes of it
            }
            if (qb.IsAsleep()) break;
            // SQLite reads no union member in brackets.
            TState state{provider, qb, rng, Limits(t.Original), !runner || runner->Name() != "sqlite"};
            std::string report = t.Name + ", sequence " + std::to_string(n) + " (seed " + std::to_string(seed) +
                                 "; TW_SEQUENCE_SEED=" + std::to_string(base) + "): " + t.Original;
            const int steps = std::uniform_int_distribution<int>(2, 4)(rng);
            for (int step = 0; step < steps; ++step) {
                std::optional<TGesture> g;
                std::string kind;
                for (int attempt = 0; attempt < 8 && !g && !kinds.empty(); ++attempt) {
                    const auto& k = state.Pick(kinds);
                    kind = k.first;
                    try {
                        g = k.second(state);
                    } catch (const EvtSQLError&) {
                        g.reset();  // a meaning the dialect cannot write
                    }
                }
                if (!g) break;
                const std::string before = qb.GetSQL();
                report += "\n  " + std::to_string(step + 1) + ". " + kind + ": " + g->What;
                made.push_back(kind);
                // Each action refused leaves the text as it was before it.
                std::string after = before, refusal;
                bool changed = false;
                for (const std::function<void()>& action : g->Do) {
                    const std::string was = after;
                    try {
                        action();
                        after = qb.GetSQL();
                    } catch (const Exception& e) {
                        refusal = e.Message();
                        try {
                            after = qb.GetSQL();
                        } catch (const Exception& e2) {
                            after = "(no text: " + e2.Message() + ")";
                        }
                        changed = after != was;
                        break;
                    }
                }
                const std::string shown = report + "\n  before: " + before + "\n  after:  " + after;
                if (changed) {
                    ADD_FAILURE() << shown << "\nrefused (" << refusal << ") but the text changed";
                    break;
                }
                if (!refusal.empty() && (g->Expect != TExpect::SameRows || after == before)) continue;
                if (g->Expect == TExpect::Refused) {
                    ADD_FAILURE() << shown << "\n" << g->Unrefused;
                    break;
                }
                if (!ReadsStatement(provider, after)) {
                    ADD_FAILURE() << shown << "\nthe dialect does not read the text written";
                    break;
                }
                if (after == before && g->Expect != TExpect::Meant) continue;
                checks.push_back({shown + (g->Expect == TExpect::Meant ? "\n  meant:  " + g->Meant : ""),
                                  g->Expect == TExpect::Meant ? g->Meant : before, after,
                                  g->Expect == TExpect::SameRowSet});
            }
        }
    }
    std::map<std::string, int> byKind;
    for (const std::string& kind : made) ++byKind[kind];
    std::string summary;
    for (const auto& [kind, n] : byKind) summary += " " + kind + " " + std::to_string(n);
    std::cout << "[ sequences ] " << made.size() << " gestures" << (runner ? ", " + std::to_string(checks.size()) + " compared on " + runner->Name() : std::string()) << ":" << summary
              << std::endl;
    if (!runner || checks.empty()) return made;
    std::vector<std::string> queries;
    for (const TRowsCheck& c : checks) {
        queries.push_back(c.Want);
        queries.push_back(c.Got);
    }
    const auto results = runner->Run(queries);
    if (results.size() != queries.size()) {
        ADD_FAILURE() << runner->Name() << " answered " << results.size() << " of " << queries.size() << " queries";
        return made;
    }
    for (size_t i = 0; i < checks.size(); ++i) {
        std::optional<std::vector<std::string>> want = results[2 * i], got = results[2 * i + 1];
        if (!want) continue;  // the text before (or the meant one) does not run there
        if (!got) {
            ADD_FAILURE() << checks[i].Report << "\n" << runner->Name() << " runs the text before but not the text after";
            continue;
        }
        for (auto* rows : {&*want, &*got}) {
            std::sort(rows->begin(), rows->end());
            if (checks[i].AsSet) rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
        }
        if (*want != *got) {
            std::string w, g;
            for (size_t k = 0; k < std::min<size_t>(want->size(), 8); ++k) w += "\n    " + (*want)[k];
            for (size_t k = 0; k < std::min<size_t>(got->size(), 8); ++k) g += "\n    " + (*got)[k];
            ADD_FAILURE() << checks[i].Report << "\n" << runner->Name() << " returns " << got->size() << " rows for "
                          << want->size() << ":\n  meant" << w << "\n  got" << g;
        }
    }
    return made;
}

void CheckCorpusSequences(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus, TvtRowsRunner* runner,
                          int sequences) {
    if (runner && !runner->Unavailable().empty()) GTEST_SKIP() << runner->Name() << ": " << runner->Unavailable();
    std::set<std::string> ran, skipped;
    try {
        if (runner)
            for (const std::string& line : ReadReviewedList(corpus.ListPath(runner->Name(), "ran"))) ran.insert(line);
        // What the server reads otherwise, and what a single gesture changes
        // on purpose, the other censuses review.
        std::vector<std::string> lists = {corpus.ListPath("edit", "asleep"), corpus.ListPath("edit", "pending"),
                                          corpus.ListPath("sequence", "pending")};
        if (runner)
            for (const std::string& name : {runner->Name(), runner->Name() + ".edit", runner->Name() + ".sequence"})
                lists.push_back(corpus.ListPath(name, "differs"));
        for (const std::string& path : lists)
            if (std::ifstream(path))
                for (const std::string& line : ReadReviewedList(path)) skipped.insert(line.substr(0, line.find("\t#")));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
        return;
    }
    std::vector<TvtReadText> texts;
    for (TvtReadText& t : CheckCorpus(provider, corpus))
        if ((!runner || ran.count(t.Name)) && !skipped.count(t.Name)) texts.push_back(std::move(t));
    const std::vector<std::string> made = CheckSequences(provider, texts, runner, sequences);
    EXPECT_FALSE(made.empty()) << "no gesture was made";
}
