#pragma once
// The universal grammar: the SQL-92 grammar (SQL92Pars.h) read with the
// universal scanner's tokens, and where it reads otherwise: names in
// brackets, double quotes or backquotes, whatever the server; parameters
// after '@' as after ':'; EXTRACT, LEFT, RIGHT, the date-time fields and
// MICROSECOND are function words with an ordinary argument list; the first
// argument of a call may be a condition. It reads no dialect version and no
// setting of the provider: only FullExpressions changes what it reads.

#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"

namespace universal {

// The grammar's tokens and readings, made once.
const sql92::Grammar& UniversalGrammar();

// The function words with the text the builders give them.
extern const KeywordEntry BuiltinFunctions[25];

}  // namespace universal

class UNIVERSALParser : public SQL92Parser {
public:
    UNIVERSALParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
};
