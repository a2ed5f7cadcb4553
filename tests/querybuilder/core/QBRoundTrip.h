#pragma once
// Round-trip harness for dialect tests: a table of (dialect, input, expected
// one-line text, expected formatted text). For each case it parses the input
// with replay verification on, writes the tree with a fast builder (one line)
// and a formatting builder (line ends compared as "\n"), and checks that
// parsing either output again writes the same output again.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtParser.h"

class TvtBaseSyntaxProvider;
class TvtBaseSQLContext;
class TastNode;

struct TvtRoundTripCase {
    std::string Dialect;
    std::string Input;
    std::string OneLine;
    std::string Formatted;  // empty: not checked
    TvtParseEntry Entry = TvtParseEntry::SelectStatement;
};

using TvtDialectFactory = std::function<std::unique_ptr<TvtBaseSyntaxProvider>()>;

// Parses through the context's entry; every entry throws EvtSQLError when the
// text is rejected (the context answers nil for some of them).
std::unique_ptr<TastNode> ParseWithEntry(TvtBaseSQLContext& context, TvtParseEntry entry, const std::string& text);

// Any input is either read through each entry (and then writes a text that
// reads back to the same text) or rejected with a syntax error at a
// position inside the text; anything else fails the test, naming the input.
// Entries in `notWrittenBack` are only read. `checkWritten`, when given, is
// called with the input and each text written of it.
using TvtWrittenCheck = std::function<void(const std::string& text, const std::string& written)>;
void CheckReadOrRejected(TvtBaseSQLContext& context, const std::string& text,
                         const std::vector<TvtParseEntry>& entries,
                         const std::vector<TvtParseEntry>& notWrittenBack = {},
                         const TvtWrittenCheck& checkWritten = {});

// Reports failures through GoogleTest, naming the case.
void CheckRoundTrips(const std::map<std::string, TvtDialectFactory>& dialects,
                     const std::vector<TvtRoundTripCase>& cases);
