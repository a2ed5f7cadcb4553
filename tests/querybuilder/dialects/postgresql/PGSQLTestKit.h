#pragma once
// What the PostgreSQL tests share: the corpus files, PostgreSQL 15's own
// parser (libpg_query, where it is installed) as the judge of trees, and the
// view bodies of Debian's postgresql-15 (system_views.sql and
// information_schema.sql, read at test time, never copied into the tests).

#include <optional>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"

namespace pgsqltestkit {

std::string CorpusDir();
const TvtDialectCorpus& Corpus();

// Whether libpg_query is linked in.
bool HavePgQuery();
// The tree PostgreSQL's parser gives for the text, as its JSON without
// source locations and with an explicit ASC spelled as the default; none
// when the parser refuses the text.
std::optional<std::string> PgTree(const std::string& sql);

// The views the two installed scripts create, in their order, named
// "<script> <view>", each the query after AS (without its ';') that
// libpg_query reads; none when the scripts or libpg_query are missing.
std::vector<TvtNamedText> ServerViews();
// CheckNamedTexts against corpus/server-views.rejected.
std::vector<TvtReadText> CheckServerViews(TvtBaseSyntaxProvider& provider, const std::vector<TvtNamedText>& views);

// libpg_query gives our texts (fast and formatted) of each the tree it gives
// the original.
void CheckSameTrees(const std::vector<TvtReadText>& texts);

// The texts as a peer gets them: ours written with keywords in capitals, as
// the originals spell them (the peers keep a keyword's spelling in their
// trees: NULLS LAST, CROSS JOIN), less those with an explicit ASC, which
// node-sql-parser keeps in its tree while we leave the default unwritten,
// and those with INTO, which it reads only without the TABLE we write.
std::vector<TvtReadText> ForPeer(TvtBaseSyntaxProvider& provider, std::vector<TvtReadText> texts);

}  // namespace pgsqltestkit
