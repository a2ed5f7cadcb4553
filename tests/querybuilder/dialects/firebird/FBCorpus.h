#pragma once
// The corpora the Firebird dialect reads: its own, and InterBase's with its
// own list of what Firebird refuses (interbase/corpus/statements.firebird.rejected).

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

inline const TvtDialectCorpus kFirebirdCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/firebird/corpus",
                                              {{"statements", TvtParseEntry::SelectStatement}}};
inline const TvtDialectCorpus kInterBaseCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/interbase/corpus",
                                               {{"statements", TvtParseEntry::SelectStatement}},
                                               false,
                                               "firebird"};
