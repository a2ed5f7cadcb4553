#pragma once
// The MySQL dialect of the query builder: the scanner by the ANSI-quotes
// setting, the parser, backquotes, the aggregate and built-in function lists,
// operators, capability answers gated by the server version, the extenders
// of the dialect's nodes and its catalog operations (SHOW COLUMNS for the
// fields of an object, the version read from the server at each object load).

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtMYSQLSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of MySQL and MariaDB connections.
    static constexpr int ServerKind = 5;

    TvtMYSQLSyntaxProvider();

    // The version as a number: a.b.c is a * 10000 + b * 1000 (one digit) or
    // b * 100 + c * 10 (one digit) or c: 5.1.7 is 51070, 5.0.51 50051.
    int GetServerVersionNumber() const { return versionNumber_; }
    // Notifies every context when the number changes.
    void SetServerVersionNumber(int value);
    // The number as text ("5.02"), and set from a version text; a text
    // without digits throws "<text> is invalid version value" and changes
    // nothing.
    std::string GetServerVersion() const { return FormatMySQLVersion(versionNumber_); }
    void SetServerVersion(const std::string& text);
    // The inverse of the version number: 50200 "5.02", 51070 "5.1.7".
    static std::string FormatMySQLVersion(int number);

    // Read the version from the server at each object load.
    bool AutoCalcServerVersion = true;
    // When the catalog query for foreign keys fails, let the metadata
    // provider load them.
    bool TryToSelectLinksViaDriver = false;
    // Double-quoted text is a name (the server's ANSI_QUOTES mode); a change
    // notifies every context, which then scans with the other scanner.
    bool GetAnsiQuotes() const { return ansiQuotes_; }
    void SetAnsiQuotes(bool value);

    // The base's settings, then, from another MySQL provider, the version
    // (notifying when it changes), AutoCalcServerVersion and AnsiQuotes.
    void Assign(const TvtBaseSyntaxProvider& source) override;

    const char* GetClassName() const override { return "TvtMYSQLSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    // Backquotes, whatever AnsiQuotes says.
    std::string GetOpeningQuote() const override { return "`"; }
    std::string GetClosingQuote() const override { return "`"; }
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    // Date arithmetic as the base has it: a date plus an INTERVAL is a date;
    // plus a number it is a number (20240131 for 2024-01-01 + 30).
    // A name that begins with a quote is never written bare, also where the
    // scanner reads a double-quoted text as a name; nor one the servers
    // reserve (KEY, DIV, TRUE, RANK, ...), though the grammar reads some of
    // them bare.
    bool AcceptsPlainIdentifier(const std::string& text) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // A backslash escapes the next character in a string: it is doubled.
    std::string QuoteString(const std::string& text) const override;
    // "/*!" followed by a version number, and MariaDB's "/*M!".
    bool HoldsVersionedCode(const std::string& text) const override;
    bool AllowsPredicateColumns() const override { return true; }
    bool GroupByNamesOutputColumns() const override { return true; }
    bool HavingNamesOutputColumns() const override { return true; }
    bool NamesExpressionColumnsByText() const override { return true; }
    bool SupportsUnions() const override { return versionNumber_ >= 40000; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return versionNumber_ > 40100; }
    bool SupportsUnionsInSubQueries() const override { return versionNumber_ >= 40000; }
    bool SupportsUnionBracketsInSubQueries() const override { return false; }
    bool SupportsDerivedTablesInSubQueries() const override { return versionNumber_ >= 40100; }
    bool SupportsSchemas() const override { return false; }
    bool RequiresInnerKeyword() const override { return false; }
    std::string GetDescription() const override { return "MySQL"; }
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    // CHAR, VARCHAR, BINARY and VARBINARY show their size.
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations: the server's own catalog first, the base answer
    // when it gives none.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    void GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) override;
    // With AutoCalcServerVersion, reads the server's version first; when no
    // SQL can run the version stays as set.
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    // SHOW COLUMNS: names, types (without their length), nullability and the
    // primary key.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;

    // The names GetBuiltinFunctions lists, in order.
    static const std::vector<std::string>& BuiltinFunctionNames();

private:
    int versionNumber_ = 50200;
    bool ansiQuotes_ = false;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterMYSQLSyntaxProvider();
