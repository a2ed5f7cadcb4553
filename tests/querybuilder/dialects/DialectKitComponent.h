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

#include <string>
#include <vector>

#include "DialectKit.h"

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
// EvtSQLError when the dialect refuses the text.
std::string MeaningOf(TvtBaseSyntaxProvider& provider, const std::string& text);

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
// its rows.
void CheckComponentRows(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& statements,
                        TvtRowsRunner& runner);

// A shape and the text the component writes of it, as loaded and after the
// edit; an empty Written: the component keeps the text asleep unchanged
// (whether or not the dialect refuses it with a syntax error).
struct TvtComponentCase {
    std::string Text;
    std::string Written;
};
void CheckComponentTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtComponentCase>& cases);

// Random runs of SQL words (and the words given) and random bytes through
// the component: never a crash; a text is kept asleep unchanged, refused with
// a syntax error, or written as CheckComponent asks. The same texts every run.
void FuzzComponent(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& words, int texts = 600);
