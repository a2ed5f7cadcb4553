#pragma once
// The ANSI SQL-92 dialect of the query builder and the fallback dialect of
// the program: every server kind without a dialect of its own reads and
// writes its SQL through it. Scanner and parser classes, function lists, set
// operators, how a type is shown; no extenders, no dialect version and no
// properties dialog for a union part.
//
// With UseInformationSchema on (off by default, and off in every provider the
// program's factory makes) it reads the catalog's objects, relations, current
// database and the fields of an object through the standard INFORMATION_SCHEMA
// views, and falls back to the metadata provider where they give nothing.

#include <memory>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtSQL92SyntaxProvider : public TvtBaseSyntaxProvider {
public:
    TvtSQL92SyntaxProvider();

    // Read at each catalog call; changing it notifies nobody.
    bool UseInformationSchema = false;

    // Also UseInformationSchema, from another SQL-92 provider.
    void Assign(const TvtBaseSyntaxProvider& source) override;

    const char* GetClassName() const override { return "TvtSQL92SyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    std::string GetValueLiteral(TvtValueLiteral kind, const std::string& value) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // Names compare without case, but the standard's servers fold a name
    // written bare to upper case.
    TvtIdentCaseSensitivity GetServerNameFolding() const override { return icsSensitiveUpperCase; }
    std::string GetDescription() const override { return "ANSI SQL92"; }
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // The INFORMATION_SCHEMA readers when UseInformationSchema is on, the
    // base answer when it is off or they report failure.
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;
    // The object's columns, types, sizes, nullability and key columns from
    // INFORMATION_SCHEMA.COLUMNS with the primary-key constraints; nothing
    // when UseInformationSchema is off or the server refuses the views.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;

    // The field query: `prefix` ("" or the database as written, and a dot)
    // names the views; the catalog is compared only with a prefix. The names
    // are the real ones and become string literals.
    static std::string FieldsSQL(const std::string& prefix, const std::string& database, const std::string& schema,
                                 const std::string& object);
};

// Whether a type of that name is shown without its length: every type but
// the standard character and binary strings (case ignored).
bool IsStandardTypeWithoutLength(const std::string& typeName);

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterSQL92SyntaxProvider();
