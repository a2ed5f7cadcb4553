#pragma once
// The statement that counts the rows of a query before it is exported.
// (A unit of its own: the tokenizer's kind names clash with the storage's.)

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ServerKind.h"

// The select list replaced by " count(*) as cfield1 " and an ORDER BY cut
// off with everything after it, found by the keyword tokens of the server
// kind's tokenizer: "select a, b from t where x > 1 order by a" becomes
// "select count(*) as cfield1 from t where x > 1 ". A text without FROM is
// kept as it is.
std::string BuildQueryCountSQL(std::string_view sql, TServerKind serverKind);
