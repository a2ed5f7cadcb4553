#pragma once
// Shared helpers of the DBF engine tests.

#include "dbf/DbeDataSet.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace dbftest {

// Deterministic memo text of n bytes (letters, blanks and line breaks).
std::string MemoText(size_t n, int seed);

// The message of what the call throws, or "no error".
std::string ErrorOf(const std::function<void()>& call);
inline TDbValue S(const std::string& text) { return TDbValue::FromString(text); }
inline TDbValue I(int64_t v) { return TDbValue::FromInteger(v); }

// Creates a table through the creator; returns the table file name.
std::string CreateTable(const std::string& path, dbf::TdvDBFTypes type, const std::vector<std::string>& fields);

std::string FileBytes(const std::string& path);
uint32_t LE32(const std::string& bytes, size_t at);
uint32_t BE32(const std::string& bytes, size_t at);
uint16_t LE16(const std::string& bytes, size_t at);

// JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);

}  // namespace dbftest

namespace dbftest {

// The rows every flavour is written with: every field type, memos of 0, 510,
// 511 and 100,000 bytes, text outside ASCII, the widest values the fields
// hold, blanks.
struct SampleRow {
    std::string name;
    int64_t qty;
    double price;
    double rate;
    int32_t born;  // Julian day, 0 for none
    bool ok;
    std::string note;
};

const std::vector<std::string>& SampleFieldLines();
const std::vector<SampleRow>& SampleRows();

// Creates the sample table at path and appends the sample rows through the
// record table; returns the table file name.
std::string WriteSampleTable(const std::string& path, dbf::TdvDBFTypes type, const std::string& key = {});

// The sample rows as the independent readers' comparison scripts expect them:
// {"fields": [[name, type, length, decimals], ...], "records": [[...], ...]}.
std::string SampleExpectationJson();

// The index tests' table: NAME C 10, AMT N 12,2 and BORN D. Rows come from a
// seeded generator (a Julian day of 0 leaves the date empty); the table is
// created at path and the rows appended through the record table.
struct IndexRow {
    std::string name;
    double amt;
    int32_t born;  // Julian day, 0 for none
};
std::vector<IndexRow> MakeIndexRows(int n, unsigned seed);
std::string WriteIndexTable(const std::string& path, dbf::TdvDBFTypes type, const std::vector<IndexRow>& rows);

// Works the index files (names as the table's OpenIndexes takes them) of an
// index table that may be damaged: walks every tag (at most 100,000 steps),
// seeks, checks the tree, appends a row and rewrites one. The engine's
// errors pass through; an endless walk throws std::logic_error.
void WorkIndexes(const std::string& tablePath, const std::string& indexFiles);

}  // namespace dbftest

namespace dbftest {

// One tag as python3 computes its keys from python3-dbfread's rows. The key
// form says how numbers and dates become keys: "ntx" (numbers with two
// decimals, dates as YYYYMMDD), "ndx" (numbers and Julian days printed with
// 10 significant digits and ordered by that text's value, no date 1e100),
// "mdx" (the same, ordered by the exact value) and "cdx" (as mdx, no date 0).
struct DbfreadTag {
    std::string field;
    std::string kind;  // chr, num, date
    bool ascending = true;
    bool positiveAmtOnly = false;  // the tests' FOR AMT > 0
    std::string form;
};

using KeyPairs = std::vector<std::pair<std::string, int32_t>>;

// Every (key, record) pair of each tag in key order, records in record order
// within a key; deleted records keep their keys.
std::vector<KeyPairs> DbfreadKeyPairs(const std::vector<DbfreadTag>& tags, const std::string& table);

}  // namespace dbftest
