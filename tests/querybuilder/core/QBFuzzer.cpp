// libFuzzer entry over the scanner and parser of the test dialect:
//   qbcore_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TestSyntaxProvider provider;
    static TvtBaseSQLContext context;
    if (!context.GetSyntaxProvider()) {
        context.VerifyReplay = true;
        context.SetSyntaxProvider(&provider);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ParseWithEntry(context, TvtParseEntry::SelectStatement, text);
    } catch (const EvtSQLError&) {
    }
    try {
        ParseWithEntry(context, TvtParseEntry::Condition, text);
    } catch (const EvtSQLError&) {
    }
    return 0;
}
