#pragma once
// A SQL Server database object over recorded catalog conversations
// (tests/fixtures/catalog/*.conv), with a provider stand-in that can refuse
// SQL Native Client, and a clock that moves a fixed step per reading.

#include "catalog/MSPartitions.h"
#include "catalog/MSPrincipals.h"
#include "catalog/MSSQLMeta.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MSSchemas.h"
#include "catalog/MSStorage.h"
#include "platform/db/ScriptedConnection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cattest {

std::string FixturePath(const std::string& name);

// A golden text of tests/fixtures/catalog/golden (kept with LF line ends)
// with CR LF line ends, as the scripts write them.
std::string ReadGolden(const std::string& name);
// With TW_WRITE_GOLDEN=dir set, writes the text there (LF line ends) for review.
void WriteGolden(const std::string& name, const std::string& text);

// The statements a scripted connection was sent, line ends as LF.
std::vector<std::string> Sent(const TScriptedConnection& connection);

// The statements of a script as the SQL Server splitter cuts it.
std::vector<std::string> Batches(const std::string& script);

// The SQL texts of a conversation file, in the order recorded.
std::vector<std::string> RecordedTexts(const std::string& file);

// Sets the process-wide provider record for one test and restores it.
class ProviderScope {
public:
    ProviderScope(bool ncli, bool oledb);
    ~ProviderScope();

private:
    TSqlProviderRegistry saved_;
};

class StepClock : public IClock {
public:
    explicit StepClock(uint64_t step) : step_(step) {}
    uint64_t TickCount() const override { return tick_ += step_; }
    TDateTime Now() const override { return 0; }

private:
    uint64_t step_;
    mutable uint64_t tick_ = 1000;
};

struct Server {
    TScriptedConnection* Connection = nullptr;  // owned by Database
    std::unique_ptr<TMSDatabase> Database;
    // Every open the database asked for: provider and connection string.
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> Opens;
    std::shared_ptr<bool> RefuseNcli;
};

// A database named Sales on host DB1 (Windows authentication) over the given
// conversation files, loaded in order (a text recorded in an earlier file is
// answered first).
Server MakeServer(const std::vector<std::string>& files, bool refuseNcli = false);

// One recorded answer of a conversation: the query, its columns ("name\ttype"
// lines) and its rows (tab-separated, \N for NULL).
std::string RecordedQuery(const std::string& sql, const std::string& columns, const std::vector<std::string>& rows);
// A recorded statement without rows.
std::string RecordedExec(const std::string& sql, int affected = -1);
// Asks python3-sqlglot (read "tsql") for the kind of each statement; the
// answer lists every statement that did not parse into its expected kind
// (expression class name such as "Create", "Drop", "Insert"), empty when all
// did.
std::string SqlglotMismatches(const std::vector<std::pair<std::string, std::string>>& kindAndStatement);
// Splits each script with the script runner's splitter and expects one batch
// per GO line, none holding a GO line, and its first batch (the CREATE
// statement) read by sqlglot as a statement it has no grammar for
// ("Command"): for those the golden texts and the splitter are the checks.
void ExpectBatchesOfUnparsedCreates(const std::vector<std::string>& scripts);

}  // namespace cattest
