#pragma once
// The IBM DB2 dialect of the query builder: scanner and parser, the
// extenders that keep DB2's own clauses (FETCH FIRST, the statement tail,
// TABLESAMPLE, ONLY and OUTER, LATERAL and TABLE, table functions), the
// aggregate and set-operator lists, and the catalog read from DB2's SYSIBM
// and SYSCAT views, the metadata provider answering where they give nothing.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtDB2SyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of DB2 connections.
    static constexpr int ServerKind = 9;

    TvtDB2SyntaxProvider();

    const char* GetClassName() const override { return "TvtDB2SyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const override;
    void GetExtraAggregates(TSQLQualifiedNamesList& list) const override;
    TvtValueKind GetFunctionValueKind(const std::string& name, const std::vector<TvtValueKind>& arguments) const override;
    // Date arithmetic as the base has it: a date plus a labeled duration (30
    // DAYS) is a date; DB2 adds no bare number to a date.
    void GetAggregateFunctions(TSQLQualifiedNamesList& list) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    // A name spelled as a keyword that begins another reading where a name
    // could stand keeps its quotes ("DISTINCT" a, "NULL", "FROM"): written
    // bare it would change the statement. Other keywords read as names.
    bool AcceptsPlainIdentifier(const std::string& text) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    bool SupportsNullsOrdering() const override { return true; }
    std::string GetDescription() const override { return "IBM DB2"; }
    // The field probe reads at most one row.
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;
    // A procedure is read as a table function: TABLE(P(1, 'a')).
    std::string GetProcedureCallText(const std::string& text) const override { return "TABLE(" + text + ")"; }
    // CHAR, CHARACTER, VARCHAR, GRAPHIC and VARGRAPHIC show their size.
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations: DB2's catalog first, the base answer when it gives
    // none.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                        TSQLIdentifiersCollection& list) override;
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    // The columns of a table or view from SYSIBM.SYSCOLUMNS: names, types
    // (a user's type as "schema"."type"), sizes, scales, defaults,
    // nullability, key and generated columns, remarks. Nothing when the view
    // cannot be read.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;
    void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) override;

    // The column query for a schema and object as the catalog stores them
    // (DB2 keeps an unquoted name in upper case); an empty schema reads the
    // current one.
    static std::string FieldsSQL(const std::string& schema, const std::string& object);
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterDB2SyntaxProvider();
