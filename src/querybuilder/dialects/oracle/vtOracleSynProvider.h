#pragma once
// The Oracle dialect of the query builder: scanner and parser classes, the
// server version the grammar follows (WITH, CONNECT BY, ANSI joins and WAIT
// from 9, NOCYCLE and SEED from 10), the aggregate and built-in functions by
// version, operators, capability answers (outer links written with "(+)"
// while the version has no join syntax), the node extenders of the dialect
// and the Oracle catalog.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

enum TvtQBServerVersionOracle : unsigned char { svOracle7, svOracle8, svOracle9, svOracle10, svOracle11 };

class TvtOracleSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of Oracle connections.
    static constexpr int ServerKind = 3;

    TvtOracleSyntaxProvider();

    TvtQBServerVersionOracle GetServerVersion() const { return serverVersion_; }
    // Notifies every context when the version changes.
    void SetServerVersion(TvtQBServerVersionOracle value);
    // The parser's dialect version number: 7, 8, 9 or 10 (11 reads as 10).
    int GetVersionNumber() const;

    // From another Oracle provider also the server version.
    void Assign(const TvtBaseSyntaxProvider& source) override;
    const char* GetClassName() const override { return "TvtOracleSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    std::string GetValueLiteral(TvtValueLiteral kind, const std::string& value) const override;
    bool UsesJoinSyntax() const override { return serverVersion_ >= svOracle9; }
    bool WhereOuterJoinOracleStyle() const override { return true; }
    bool SupportsCrossJoin() const override { return serverVersion_ >= svOracle9; }
    bool SupportsNullsOrdering() const override { return true; }
    bool NamesExpressionColumnsByText() const override { return true; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return true; }
    std::string GetDescription() const override { return "Oracle"; }
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    // Only the character and raw types show their size.
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations: the Oracle catalog first, the base answer when it
    // gives none.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                        TSQLIdentifiersCollection& list) override;
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) override;
    // The columns of a table or view from ALL_TAB_COLUMNS, key columns first
    // (ALL_IND_COLUMNS of the primary key in ALL_CONSTRAINTS), with their
    // comments; the field list stays as it was when one of the three views
    // cannot be read.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    // PUBLIC: the owner of an object named without one.
    std::unique_ptr<TastTokenIdentifier> GetPublicSchemaName(TvtBaseSQLContext& context) override;

    // The texts of the field query for an owner and object name, as they are
    // (the query writes them as string literals).
    static std::string FieldsSQL(const std::string& owner, const std::string& name);
    // The names GetBuiltinFunctions lists, in order.
    static const std::vector<std::string>& BuiltinFunctionNames();

private:
    TvtQBServerVersionOracle serverVersion_ = svOracle11;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterOracleSyntaxProvider();
