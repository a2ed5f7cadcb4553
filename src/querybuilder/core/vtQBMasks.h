#pragma once
// Small text routines shared by the query builder's units: SQL string
// literals, prefix tests, replacement, run-length unpacking, data-type names
// and a wildcard mask with configurable wildcard characters. Field types are
// the ordinals of the data-access layer's TFieldType.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <string>
#include <vector>

std::string WideQuotedStr(const std::string& text);
std::string WideDequotedStr(const std::string& text);
bool WideStartsText(const std::string& prefix, const std::string& text);

enum TvtReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string ReplaceWideText(const std::string& text, const std::string& oldPattern, const std::string& newPattern,
                            int flags);

// Pairs of (repeat count - 1, character); throws on an odd length.
std::string DecodeRunLengthString(const std::string& encoded);

int DbTypeNameToFieldType(const std::string& name);
// A server's type name without its size and schema, in lower case:
// "sys.DateTime2(7)" -> "datetime2".
std::string BaseTypeName(const std::string& name);
int JdbcTypeToFieldType(int code);
std::string GetFieldTypeName(int fieldType);

class TMask {
public:
    // Throws Exception("Invalid Mask") for more than 30 star items.
    TMask(const std::string& mask, char32_t anySequence, char32_t singleChar);
    bool Matches(const std::string& text, bool caseSensitive) const;

private:
    struct Item {
        bool Star = false;
        bool AnyChar = false;
        char32_t Ch = 0;
    };
    std::vector<Item> items_;
};

bool MatchesWideMask(const std::string& text, const std::string& mask, bool caseSensitive, char32_t anySequence = '%',
                     char32_t singleChar = '_');
