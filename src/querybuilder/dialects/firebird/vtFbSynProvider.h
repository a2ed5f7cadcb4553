#pragma once
// The Firebird dialect of the query builder: InterBase's answers (Firebird
// grew out of InterBase 6) but for a server version that gates CASE (1.5),
// derived tables (2) and SIMILAR TO (2.5) in the grammar and derived tables
// and NULLS FIRST/LAST in the designer, the built-in functions, unions in
// sub-queries, the "select first 1" fields probe, and its own node and
// extender classes.

#include <memory>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

enum TvtFirebirdVersion : unsigned char { svFirebird1 = 0, svFirebird1_5 = 1, svFirebird2 = 2, svFirebird2_5 = 3 };

class TvtFirebirdSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of Firebird connections.
    static constexpr int ServerKind = 10;

    TvtFirebirdSyntaxProvider();

    TvtFirebirdVersion GetServerVersion() const { return serverVersion_; }
    // Notifies every context when the version changes. With
    // AutoCalcServerVersion the first catalog load that can run SQL sets the
    // version the server answers.
    void SetServerVersion(TvtFirebirdVersion value);
    // The parser's version number: 10, 15, 20 or 25.
    int GetVersionNumber() const;
    // Read the version from the server at the first catalog load; off, the
    // version set (by the user, or from a stored setting) stays.
    bool AutoCalcServerVersion = true;

    // The base's settings, then, from another Firebird provider, the version
    // and AutoCalcServerVersion.
    void Assign(const TvtBaseSyntaxProvider& source) override;

    const char* GetClassName() const override { return "TvtFirebirdSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    // Appends the 54 built-in functions (the list is not cleared).
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // A JOIN b JOIN c ON .. ON ..: the grammar reads nested joins without brackets.
    bool BracketsJoinGroups() const override { return false; }
    bool SupportsCrossJoin() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return serverVersion_ >= svFirebird2; }
    bool SupportsNullsOrdering() const override { return serverVersion_ >= svFirebird1_5; }
    bool GroupByNamesOutputColumns() const override { return serverVersion_ >= svFirebird2; }
    bool SupportsUnionBracketsInSubQueries() const override { return false; }
    bool SupportsDerivedTablesInSubQueries() const override { return serverVersion_ >= svFirebird2; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    bool WritesEmptyFunctionArguments() const override { return false; }
    bool RequiresInnerKeyword() const override { return false; }
    bool WithReferenceMayGoByItsTablesNames() const override { return false; }
    std::string GetDescription() const override { return "Firebird"; }
    // "select * from rdb$relations": 1 (a related server) when it runs, 0
    // when it fails; when no SQL can run, the base's answer.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    // InterBase's field query, the six tables probed before the name is written.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    static const char* const BuiltinFunctions[54];

private:
    TvtFirebirdVersion serverVersion_ = svFirebird2;
    bool serverVersionRead_ = false;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterFirebirdSyntaxProvider();
