#pragma once
// The Oracle corpus, for the corpus checks and the live ones, and the texts
// as the peers get them.

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"

inline const TvtDialectCorpus kOracleCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/oracle/corpus",
                                            {{"statements", TvtParseEntry::SelectStatement}}};

// The texts less the entries of the corpus's reviewed <peer>.differs (lines
// "<entry name>", "#" starting the reason) where our text differs from the
// original in a way the peer does not ignore (a clause written in another
// place, brackets added); a listed entry that is not among the texts fails.
std::vector<TvtReadText> WithoutDiffering(const std::vector<TvtReadText>& texts, const std::string& peer);

// The texts with ours written with keywords in capitals, as the originals
// spell them: sqlglot keeps the spelling of a window frame's words in its
// tree.
std::vector<TvtReadText> WithCapitalKeywords(TvtBaseSyntaxProvider& provider, std::vector<TvtReadText> texts);
