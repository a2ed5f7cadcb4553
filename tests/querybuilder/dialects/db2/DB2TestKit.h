#pragma once
// What the DB2 test files share: the corpus and its folder.

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"

namespace db2testkit {

std::string CorpusDir();
// expressions.sql (the expression entry), statements.sql (forms Derby runs
// too) and db2only.sql.
const TvtDialectCorpus& Corpus();

// The texts as node-sql-parser reads them: our text with its keywords in
// capitals (the peer knows some words in capitals only), the entries of the
// reviewed <peer>.differs list (read otherwise than DB2 reads them) left out.
std::vector<TvtReadText> ForNodeSqlParser(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts);

}  // namespace db2testkit
