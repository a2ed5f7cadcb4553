#pragma once
// The PostgreSQL dialect of the query builder: scanner and parser classes,
// the comparison operators each parser gets a copy of, the aggregate lists,
// the capability answers (conditions as values, NULLS FIRST / LAST, AS
// before every select-list alias), how a type is shown, the extenders of the
// statement and the SELECT, and the catalog operations
// (vtPGSQLCatalog.cpp).

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtPGSQLSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of PostgreSQL connections.
    static constexpr int ServerKind = 6;

    TvtPGSQLSyntaxProvider();

    // The texts of the binary operators that are comparisons, in order (the
    // designer's criteria cells test them from the last to the first). Each
    // new parser gets a copy: an operand never begins with one of them.
    std::vector<std::string> ComparisonOperators;

    // From another PostgreSQL provider also its comparison operators.
    void Assign(const TvtBaseSyntaxProvider& source) override;
    const char* GetClassName() const override { return "TvtPGSQLSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void SetupParser(TvtBaseParser& parser) override;
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    // The words PostgreSQL reserves in any way (all but its unreserved
    // keywords): a case-sensitive name spelled so is written in quotes.
    bool IsServerKeyword(const std::string& text) const override;
    bool ReadsAsOneToken(const std::string& before, const std::string& after) const override;
    bool AllowsPredicateColumns() const override { return true; }
    bool GroupByNamesOutputColumns() const override { return true; }
    bool SupportsNullsOrdering() const override { return true; }
    bool RequiresAsInExpressionAlias() const override { return true; }
    std::string GetDescription() const override { return "PostgreSQL"; }
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations (vtPGSQLCatalog.cpp): the server's own catalog
    // first, the base answer when it gives none.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                        TSQLIdentifiersCollection& list) override;
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;
    void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) override;
    // The columns of a table or view from pg_attribute: types, sizes
    // (characters of char and varchar, bits of bit and varbit), precision
    // and scale of numeric, nullability, primary key, default and comment.
    // A name typed without quotes is looked up folded to lower case; an
    // object without schema in the schemas of the search path, the first
    // that holds it. Nothing is loaded when a catalog table cannot be read.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;

    // The column query of LoadFieldsFromCatalog for the names as the catalog
    // holds them (an empty schema: the search path's).
    static std::string FieldsSQL(const std::string& schema, const std::string& object);
    // The text as a string literal the server reads alike whatever its
    // standard_conforming_strings: E'...' with quotes and backslashes doubled.
    static std::string StringLiteral(const std::string& text);
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterPGSQLSyntaxProvider();
