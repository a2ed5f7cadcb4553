#pragma once
// The InterBase dialect of the query builder: scanner and parser classes,
// InterBase's comparison operators, its capability answers (no derived
// tables, no brackets in unions, no unions in sub-queries, no databases or
// schemas, no CROSS JOIN), the two extenders that keep a SELECT's own parts,
// and the catalog: the server check, objects and relations from the RDB$
// tables, and an object's fields from RDB$RELATION_FIELDS and its neighbours.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

class TvtIBSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    // The server kind of InterBase connections.
    static constexpr int ServerKind = 4;

    TvtIBSyntaxProvider();

    const char* GetClassName() const override { return "TvtIBSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    void GetComparisonOperators(std::vector<std::string>& list) const override;
    TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const override;
    // The words some version of the server reserves.
    bool IsServerKeyword(const std::string& text) const override;
    // A JOIN b JOIN c ON .. ON ..: the grammar reads nested joins without brackets.
    bool BracketsJoinGroups() const override { return false; }
    bool SupportsCrossJoin() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return false; }
    bool SupportsUnionsInSubQueries() const override { return false; }
    bool SupportsUnionBracketsInSubQueries() const override { return false; }
    bool SupportsDerivedTablesInSubQueries() const override { return false; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    bool WritesEmptyFunctionArguments() const override { return false; }
    bool RequiresInnerKeyword() const override { return false; }
    std::string GetDescription() const override { return "Interbase"; }
    // "select * from rdb$relations": 2 when it runs, 0 when it fails; when no
    // SQL can run, the base's answer.
    int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const override;
    // The RDB$ tables first; where they cannot be read, the base's loader.
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    // Names, types, sizes, precisions, nullability, key columns and
    // descriptions from the RDB$ tables; nothing when one of the six cannot
    // be read.
    void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) override;
    // The character types show their length.
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // The six tables the field query reads, in the order they are probed.
    static const char* const FieldQueryTables[6];
    // The field query of the relation (its real name, as a string literal).
    static std::string FieldsSQL(const std::string& relationName);
};

namespace interbase {

// Both dialects' field loading: the probes (before or after the name is
// written), then the field query over the object's real name.
void LoadFieldsFromRDBTables(TvtBaseSQLContext& context, TvtMetadataObject& object, bool probeFirst);
// Both dialects' answer: the character types show their length.
bool IsCharacterType(const std::string& typeName);
// Both dialects' comparison operators, in the order the designer offers them.
std::vector<std::string> ComparisonOperators();
// Both dialects' arithmetic of dates: a date or a timestamp plus or minus a
// number of days is one of its kind; a time plus seconds a time.
TvtValueKind DateArithmeticKind(TvtValueKind date, bool duration);

}  // namespace interbase

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterIBSyntaxProvider();
