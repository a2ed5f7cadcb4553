#pragma once
// The SQL Server dialect of the query builder: scanner and parser classes,
// the server version the grammar follows, quotes, function lists, operators,
// capability answers and the node extenders of the dialect.

#include <memory>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

enum TvtQBServerVersionMSSQL : unsigned char { svMSSQLAuto, svMSSQL7, svMSSQL2000, svMSSQL2005, svMSSQL2008 };

class TvtMSSQLSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of SQL Server connections.
    static constexpr int ServerKind = 1;

    TvtMSSQLSyntaxProvider();

    TvtQBServerVersionMSSQL GetServerVersion() const { return serverVersion_; }
    // Notifies every context when the version changes.
    void SetServerVersion(TvtQBServerVersionMSSQL value);
    // The parser's dialect version number for the server version.
    int GetVersionNumber() const;
    std::string DefaultSchema = "dbo";

    // From another SQL Server provider also the server version (notifying
    // when it changes) and the default schema.
    void Assign(const TvtBaseSyntaxProvider& source) override;
    const char* GetClassName() const override { return "TvtMSSQLSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    std::string GetOpeningQuote() const override { return "["; }
    std::string GetClosingQuote() const override { return "]"; }
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // A name that begins with a double quote, which the scanner reads as a
    // quoted name ("a" is a), is never written bare.
    bool AcceptsPlainIdentifier(const std::string& text) const override {
        return text.empty() || text[0] != '"';
    }
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    std::string GetValueLiteral(TvtValueLiteral kind, const std::string& value) const override;
    TvtValueKind GetValueKind(TFieldType type, const std::string& typeName) const override;
    bool WhereOuterJoinMSStyle() const override;
    bool SupportsSchemas() const override { return true; }
    bool RequiresInnerKeyword() const override { return false; }
    std::string GetDescription() const override { return "MS SQL Server"; }
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations (vtMSSQLCatalog.cpp): the server's own catalog first,
    // the base answer when it gives none.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    void GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) override;
    void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                        TSQLIdentifiersCollection& list) override;
    // Resolves an automatic server version first.
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadCustomAggregates(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TSQLQualifiedName* database) override;
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;
    // Always ends holding "dbo".
    void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) override;
    // The release the server reports (7 to 10, a later one as 2008, 2005
    // when it cannot be asked).
    static TvtQBServerVersionMSSQL DetectServerVersion(TvtBaseMetadataProvider* metadataProvider);

    // The names GetBuiltinFunctions lists, in order.
    static const std::vector<std::string>& BuiltinFunctionNames();

private:
    TvtQBServerVersionMSSQL serverVersion_ = svMSSQLAuto;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterMSSQLSyntaxProvider();
