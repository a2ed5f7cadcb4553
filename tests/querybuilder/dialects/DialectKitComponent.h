#pragma once
// The query builder component over the statements a dialect reads: each one
// is set into the component (SetSQL) and read back (GetSQL), once as loaded
// and once more after every union part was marked changed and its FROM
// regrouped, as the designer does after an edit. The component either keeps
// a text it cannot design asleep and unchanged, or writes a text that reads
// again and means what the original means (MeaningOf): the same union
// members and set operators, select items with the same aliases, sources
// with the same outer-join sides, the same literals, names and operators in
// each clause (columns without the qualifiers the component writes for the
// sources it binds them to; a union's ORDER BY with its own). Where a
// database runs the originals, the component's texts return the same rows.
//
// A dialect's tests call CheckCorpusComponent over their corpus (and, with a
// database, CheckCorpusComponentRows), and CheckComponentTable for the
// shapes whose text they fix.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DialectKit.h"

class TvtQueryBuilder;
class TvtSelectItem;

// What the component makes of one text.
struct TvtComponentText {
    std::string Name;
    std::string Original;
    std::string Loaded;  // GetSQL after SetSQL
    std::string Edited;  // GetSQL after every union part was marked changed
    bool Asleep = false;
    std::string Error;  // the exception SetSQL or GetSQL raised, if any
    std::string Fast;   // the parser's own round trip (the fast builder's text)
};

TvtComponentText ComponentText(TvtBaseSyntaxProvider& provider, const std::string& text);

// The meaning of a statement as the dialect reads it, one clause a line;
// EvtSQLError when the dialect refuses the text. Columns are named without
// their qualifiers, unless `qualifiers` (two texts the component wrote, whose
// qualifiers name the sources it bound the columns to).
std::string MeaningOf(TvtBaseSyntaxProvider& provider, const std::string& text, bool qualifiers = false);

// Every statement through the component: kept asleep as it was, or written
// (as loaded and after the edit) to texts that mean what the original means.
// Answers the component's texts.
std::vector<TvtComponentText> CheckComponent(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts);
// The same over the statements of a corpus (CheckCorpus reads them); those
// kept asleep are the reviewed list <Dir>/component[.<Reader>].asleep
// ("<file> <entry>" a line, "\t# why" after it; no file: none).
std::vector<TvtComponentText> CheckCorpusComponent(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus);

// Where the database runs an original of the corpus's <runner>.ran list
// (and its <runner>.differs does not list it), the component's texts of it
// return the same rows; a text the parser's round trip wrote as well is
// CheckCorpusRows's.
void CheckCorpusComponentRows(const TvtDialectCorpus& corpus, const std::vector<TvtComponentText>& texts,
                              TvtRowsRunner& runner);

// The database runs each statement, and the component's texts of it return
// its rows, those its edits write (EditText) too.
void CheckComponentRows(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& statements,
                        TvtRowsRunner& runner);

// A shape and the text the component writes of it, as loaded and after the
// edit; an empty Written: the component keeps the text asleep unchanged
// (whether or not the dialect refuses it with a syntax error). Each shape
// also passes the edit census (EditText).
struct TvtComponentCase {
    std::string Text;
    std::string Written;
};
void CheckComponentTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtComponentCase>& cases);

// Random runs of SQL words (and the words given) and random bytes through
// the component: never a crash; a text is kept asleep unchanged, refused with
// a syntax error, or written as CheckComponent asks. The same texts every run.
void FuzzComponent(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& words, int texts = 600);

// ---- the edit census

// What the designer's edits make of one statement. It is loaded into the
// component with a catalog made from its own sources (a table for each FROM
// object, with the columns the statement names in it: qualified, or
// unqualified in a SELECT of that one table), as the query dialog always has
// one. Then, one gesture at a time, each from the statement as loaded, on
// every row of every union part of every sub-query, through the select
// list's own setters: every cell re-typed with the text the grid shows
// (expression, aggregate, alias, sort type and order, each criteria cell),
// the output toggled and restored, a sort set and cleared (a sort there
// cleared and set again), the row moved down and back, its alias renamed and
// restored. Every text written, as loaded and after each gesture, must mean
// what the original means (MeaningOf).
struct TvtEditText {
    std::string Name;
    std::string Original;
    bool Designed = false;              // loaded awake (a text asleep has nothing to edit)
    std::vector<std::string> Written;   // the distinct texts written, as loaded first
    std::vector<std::string> Faults;    // each: where, the gesture, the text written, what it lost
};
TvtEditText EditText(TvtBaseSyntaxProvider& provider, const std::string& name, const std::string& text);
// Empty when the written text means `want` (MeaningOf the original); else
// what differs.
std::string EditFault(TvtBaseSyntaxProvider& provider, const std::string& want, const std::string& written,
                      bool withoutOrderBy = false);

// Each statement's edits keep its meaning, except those of the statements
// `changing` names, which must still change.
std::vector<TvtEditText> CheckEdits(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                    const std::set<std::string>& changing = {});
// The same over a corpus's statements (CheckCorpus reads them). The reviewed
// <Dir>/edit[.<Reader>].asleep lists ("<file> <entry>" a line, "\t# why"
// after it) the statements a gesture may change on purpose, and
// edit[.<Reader>].pending those whose fault another change mends (a list
// kept only until it lands).
std::vector<TvtEditText> CheckCorpusEdits(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus);
// Where the database runs an original of the corpus's <runner>.ran list
// (and its <runner>.differs does not list it), every text the edits wrote of
// it returns the same rows.
void CheckCorpusEditRows(const TvtDialectCorpus& corpus, const std::vector<TvtEditText>& texts, TvtRowsRunner& runner);

// ---- the sequence census

// Seeded sequences of two to four gestures on each statement, loaded as the
// edit census loads it and with the database's column types on the
// catalog's columns (TvtRowsRunner::ColumnTypes), as the query dialog passes
// them. Each gesture, through the model's own setters, is compared with what
// the user meant by it:
//   retype-cell            a criteria cell typed again as it shows: the same rows;
//   type-value             a value of the column's type typed with an operator
//                          into an empty cell: the rows of the text before with
//                          that condition joined by AND (the dialect's literal of
//                          the type); a text that is no value of it is refused;
//   type-operator-text     a text that begins with a comparison or an operator
//                          word the dialect reads (Not Like, In, Not Between,
//                          Ilike, Starting With, Containing, Like ... Or Like),
//                          its items of every shape (blanks, dashes, apostrophes,
//                          leading digits, other scripts, %, date-times, times,
//                          GUIDs), typed into an empty cell of a plain, an
//                          aggregated or an expression row whose type the
//                          database's column types tell (numbers only where
//                          they do not): the rows of the text before with each
//                          item as the literal of the type; an item that is no
//                          value of it is refused;
//   rename-alias-sort      a row of the main query renamed and sorted by (where
//                          no row limit makes the sort choose rows): the same rows;
//   aggregate-criterion    an aggregate changed (Max, or Min for Max) and "> 0"
//                          typed for it: the text before with the aggregate
//                          changed wherever the row stands for it, and the
//                          condition joined to HAVING;
//   group-tick-untick      Group By ticked and unticked: the same rows;
//   remove-source          a source of the main query removed: the rows of the
//                          text before without the source, the join condition
//                          that joins it, and every select item, GROUP BY and
//                          ORDER BY item and criteria cell that refers to it
//                          (sub-queries included);
//   rename-source-alias    a source given the name of one of another scope: the
//                          same rows;
//   rename-derived-column  a row of a sub-query renamed (to another row's name
//                          where there is one): the same rows;
//   union-move             Move Left, Move Right, Enclose In Brackets, Remove
//                          Brackets on a union part: the same rows;
//   add-union-part         a part copied into a new one of a UNION: the same set
//                          of rows;
//   add-source-in-subquery an outer table added inside an EXISTS sub-query: the
//                          same rows;
//   group-tick-aggregated  Group By ticked on a row whose values are aggregated:
//                          refused; or its Output turned off and on: the same rows;
//   group-tick-beside-or   "Is Not Null" typed for one output column, "Is Null"
//                          in Or... for another, whose Output is turned off,
//                          and Group By ticked on the first: the rows of the
//                          text before filtered by the OR and grouped by the
//                          output columns;
//   output-tick-beside-or  the same, then the other column's Output turned on
//                          again: grouped by it too;
//   add-union-part-beside-limit  a part (copied or new) added to a SELECT that
//                          limits or locks its rows: refused where the limit
//                          or lock would be the union's (LIMIT, OFFSET, FETCH,
//                          ROWS, FOR UPDATE, TOP or FIRST with its sort, ...),
//                          else the same set of rows;
//   hide-derived-column    Output turned off on a column of a derived table of
//                          the main query, which outputs no column set:
//                          refused where the main query names the column (the
//                          server would refuse the text), else the same set of
//                          rows;
//   type-aggregate-row     COUNT(*) typed as the expression of the empty row of
//                          a grouped part and "> 0" into its criteria: the text
//                          before with COUNT(*) > 0 joined to HAVING;
//   type-into-condition-row  "abc" typed into a criteria cell of a row that is
//                          itself a condition (WHERE EXISTS (...)), or "1 + 1"
//                          into its Expression: refused.
// A gesture refused leaves the text as it was; every text written reads in
// the dialect. With a runner, every text before and after a gesture (or the
// meant one) runs there and their rows are compared as multisets. A failure
// names the statement, the sequence's seed, each gesture, and the texts; a
// run reproduces with TW_SEQUENCE_SEED (the base seed), TW_SEQUENCE_COUNT
// (sequences per statement) and TW_SEQUENCE_KINDS ("all" or kinds separated
// by commas; by default every kind but those the reviewed
// tests/querybuilder/dialects/sequence.pending lists). Answers the kind of
// every gesture made.
std::vector<std::string> CheckSequences(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                        TvtRowsRunner* runner, int sequences = 6);
// The same over the statements of a corpus (CheckCorpus reads them): with a
// runner those its <runner>.ran lists, without one all; those the corpus's
// edit and differs lists name left out, and those its reviewed
// <runner>.sequence.differs names (a gesture's text the database reads
// otherwise than the dialect's server) or sequence.pending names (a fault
// reported for mending, kept only until the mending lands).
void CheckCorpusSequences(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus, TvtRowsRunner* runner,
                          int sequences = 6);

// The catalog EditText loads a statement with, added to the component's.
void AddOwnCatalog(TvtQueryBuilder& qb, const std::string& text);
// A row of the main query's grid (of its union part `part`), or nil.
TvtSelectItem* GridRow(TvtQueryBuilder& qb, int row, int part = 0);

// A statement loaded with its own catalog (AddOwnCatalog), or with the one
// `Catalog` gives ("table(column, column); table(column)", each name read
// as the dialect reads a typed one), edited by `Edit` when given, and the
// text the component writes then; an empty Written: the component keeps the
// text asleep as written. A case without an edit or catalog of its own must
// also pass the edit census.
struct TvtEditCase {
    std::string Text;
    std::string Written;
    std::function<void(TvtQueryBuilder&)> Edit = nullptr;
    std::string Catalog{};
};
void CheckEditTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtEditCase>& cases);
