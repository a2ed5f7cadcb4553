#pragma once
// The Access (Jet) dialect of the query builder: scanner and parser classes,
// the Jet version the grammar follows (derived tables from Jet 4), bracket
// quotes, Access's aggregates, its capability answers and the TOP/INTO
// extender of its SELECT.

#include <memory>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

enum TvtQBServerVersionMSAccess : unsigned char { svMSJET3 = 0, svMSJET4 = 1 };

class TvtMSAccessSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of Access connections.
    static constexpr int ServerKind = 2;

    TvtMSAccessSyntaxProvider();

    TvtQBServerVersionMSAccess GetServerVersion() const { return serverVersion_; }
    // Notifies every context, also when the version stays the same.
    void SetServerVersion(TvtQBServerVersionMSAccess value);
    // The parser's dialect version number: 3 or 4.
    int GetVersionNumber() const { return serverVersion_ == svMSJET3 ? 3 : 4; }
    // Settings of the component, stored and copied; no operation of the
    // dialect reads them (catalog loading is the base provider's).
    bool LoadQueriesWithParameters = false;
    bool LoadLinkedTables = true;

    // The base's settings, then, from another Access provider, the version
    // (notifying) and the two Load flags.
    void Assign(const TvtBaseSyntaxProvider& source) override;

    const char* GetClassName() const override { return "TvtMSAccessSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    // Names never differ by case in Jet.
    TvtIdentCaseSensitivity GetIdentCaseSens() const override { return icsNonSensitive; }
    std::string GetOpeningQuote() const override { return "["; }
    std::string GetClosingQuote() const override { return "]"; }
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    // Access's five aggregates, in the list every caller merges with the others.
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    std::string GetValueLiteral(TvtValueLiteral kind, const std::string& value) const override;
    // A name holding '_' is written in brackets.
    bool AcceptsPlainIdentifier(const std::string& text) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // A name with a '!' separator that binds to no source: a form's or a
    // report's control ([Forms]![Orders]![CustomerID]), which the database
    // engine asks for as a parameter.
    bool IsOutsideReference(const TSQLObjectColumn& column) const override;
    bool NestedJoinGroups() const override { return true; }
    bool SupportsCrossJoin() const override { return false; }
    bool AllowsPredicateColumns() const override { return true; }
    bool OrderByNamesOutputColumns() const override { return false; }
    bool SupportsDerivedTables() const override { return serverVersion_ == svMSJET4; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    bool RequiresAsInExpressionAlias() const override { return true; }
    std::string GetUpperFunctionName() const override { return "UCase"; }
    std::string GetDescription() const override { return "MS Access"; }
    // "select #01/01/01# as AccessDate"; when no SQL can run, the base's answer.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;

private:
    TvtQBServerVersionMSAccess serverVersion_ = svMSJET4;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterMSAccessSyntaxProvider();
