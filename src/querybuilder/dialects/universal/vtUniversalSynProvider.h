#pragma once
// The universal dialect of the query builder: one grammar and one scanner for
// any server, and a descriptor per server kind that answers what differs
// between servers (identifier quotes and case rule, designer capabilities,
// databases and schemas, how the catalog is read). The provider keeps one
// descriptor current and forwards those questions to it; everything else it
// answers itself, the same for every server.
//
// The current descriptor is chosen again at each database-list request and
// catalog load: with AutoDetectServer, by probing the connected server
// (DetectServer), else the preferred server's. A change of the current
// descriptor notifies every SQL context, which drops what it learnt from the
// previous one (plain-identifier answers, name lists), so names are written
// by the new server's rules. Setting PreferredServer or AutoDetectServer
// changes nothing until then.
//
// The program registers the dialect; its factory never creates it.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"

enum TvtUniversalSyntaxServerType : int {
    ustMSSQL = 0,
    ustMSAccess = 1,
    ustMySQL = 2,
    ustOracle = 3,
    ustPostgreSQL = 4,
    ustFirebird = 5,
    ustInterbase = 6,
    ustDB2 = 7,
    ustSybase = 8,
    ustInformix = 9,
    ustSQLite = 10,
    ustUnknown = 11
};

// The per-server catalog routines of vtQBCatalogSQL.h a descriptor reads the
// catalog with; a null one: the descriptor answers false or no name without
// sending anything.
struct TvtServerCatalog {
    int (*IsSupportConnectedServer)(TvtBaseMetadataProvider*) = nullptr;
    std::unique_ptr<TSQLQualifiedName> (*GetDefaultDatabaseName)(TvtBaseSQLContext&) = nullptr;
    bool (*GetDefaultSchemaNames)(TvtBaseSQLContext&, TSQLIdentifiersCollection&) = nullptr;
    bool (*GetDatabasesList)(TvtBaseSQLContext&, TSQLQualifiedNamesList&) = nullptr;
    bool (*LoadMetadataObjects)(TvtBaseSQLContext&, TvtMetadataContainer&, const TvtMetadataFilter*,
                                const TSQLQualifiedName*) = nullptr;
    bool (*LoadMetadataRelations)(TvtBaseSQLContext&, TvtMetadataContainer&, const TvtMetadataFilter*,
                                  const TSQLQualifiedName*) = nullptr;
};

// What the universal dialect knows of one server kind. Descriptors keep no
// state: each answer is a constant or a call of the server's catalog
// routines, which send their SQL through the context's metadata provider.
class TvtServerDescriptor {
public:
    virtual ~TvtServerDescriptor() = default;

    virtual TvtUniversalSyntaxServerType ServerType() const = 0;
    virtual TvtIdentCaseSensitivity CaseSensitivity() const { return icsNonSensitive; }
    virtual bool NestedJoinGroups() const { return false; }
    virtual bool SupportsCrossJoin() const { return true; }
    virtual bool AllowsPredicateColumns() const { return false; }
    virtual bool OrderByNamesOutputColumns() const { return true; }
    virtual bool GroupByNamesOutputColumns() const { return false; }
    virtual bool HavingNamesOutputColumns() const { return false; }
    virtual bool NamesExpressionColumnsByText() const { return false; }
    virtual bool SupportsDatabases() const { return true; }
    virtual bool SupportsSchemas() const { return true; }
    virtual std::string GetOpeningQuote() const { return "\""; }
    virtual std::string GetClosingQuote() const { return "\""; }
    // Whether a quoted name so spelled keeps its quotes: the words the
    // server reserves. Without a table of them, every quoted name keeps its
    // quotes.
    virtual bool IsServerKeyword(const std::string& text) const { return true; }
    virtual TvtIdentCaseSensitivity ServerNameFolding() const { return CaseSensitivity(); }
    virtual std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const;

    // 2 this server, 1 another product, 0 the probe failed, 3 the metadata
    // provider cannot run SQL (also when the descriptor has no probe).
    virtual int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const;
    // A new name owned by the caller, or none.
    virtual std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) const;
    // True when answered (the list filled).
    virtual bool GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) const;
    virtual bool GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) const;
    virtual bool LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                     const TSQLQualifiedName* database, const TvtMetadataFilter* filter) const;
    virtual bool LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                       const TSQLQualifiedName* database, const TvtMetadataFilter* filter) const;

protected:
    virtual const TvtServerCatalog& Catalog() const;
};

// A server no probe recognises: the base answers, every catalog question
// left to the metadata provider; names are quoted as the standard has them.
class TvtUnknownServerDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustUnknown; }
    bool IsServerKeyword(const std::string& text) const override;
    TvtIdentCaseSensitivity ServerNameFolding() const override { return icsSensitiveUpperCase; }
};

class TvtMSSQLDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustMSSQL; }
    bool IsServerKeyword(const std::string& text) const override;
    std::string GetOpeningQuote() const override { return "["; }
    std::string GetClosingQuote() const override { return "]"; }
    std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const override;

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtMSAccessDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustMSAccess; }
    bool IsServerKeyword(const std::string& text) const override;
    bool NestedJoinGroups() const override { return true; }
    bool SupportsCrossJoin() const override { return false; }
    bool AllowsPredicateColumns() const override { return true; }
    bool OrderByNamesOutputColumns() const override { return false; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
    std::string GetOpeningQuote() const override { return "["; }
    std::string GetClosingQuote() const override { return "]"; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtMySQLDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustMySQL; }
    bool IsServerKeyword(const std::string& text) const override;
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }
    bool AllowsPredicateColumns() const override { return true; }
    bool GroupByNamesOutputColumns() const override { return true; }
    bool HavingNamesOutputColumns() const override { return true; }
    bool NamesExpressionColumnsByText() const override { return true; }
    bool SupportsSchemas() const override { return false; }
    std::string GetOpeningQuote() const override { return "`"; }
    std::string GetClosingQuote() const override { return "`"; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtOracleDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustOracle; }
    bool IsServerKeyword(const std::string& text) const override;
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }
    bool NamesExpressionColumnsByText() const override { return true; }
    bool SupportsDatabases() const override { return false; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtPostgreSQLDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustPostgreSQL; }
    bool IsServerKeyword(const std::string& text) const override;
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveLowerCase; }
    bool AllowsPredicateColumns() const override { return true; }
    bool GroupByNamesOutputColumns() const override { return true; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

// InterBase and Firebird answer alike; only their probes differ (Firebird's
// never answers 2, so detection never picks it).
class TvtInterbaseFamilyDescriptor : public TvtServerDescriptor {
public:
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }
    bool IsServerKeyword(const std::string& text) const override;
    bool SupportsCrossJoin() const override { return false; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }
};

class TvtFirebirdDescriptor : public TvtInterbaseFamilyDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustFirebird; }
    bool GroupByNamesOutputColumns() const override { return true; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtInterbaseDescriptor : public TvtInterbaseFamilyDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustInterbase; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtDB2Descriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustDB2; }
    bool IsServerKeyword(const std::string& text) const override;
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtSybaseDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustSybase; }
    std::string GetOpeningQuote() const override { return "["; }
    std::string GetClosingQuote() const override { return "]"; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

// Its probe never answers 2: detection never picks it.
class TvtInformixDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustInformix; }
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtSQLiteDescriptor : public TvtServerDescriptor {
public:
    TvtUniversalSyntaxServerType ServerType() const override { return ustSQLite; }
    TvtIdentCaseSensitivity CaseSensitivity() const override { return icsSensitiveUpperCase; }
    bool NamesExpressionColumnsByText() const override { return true; }
    bool SupportsDatabases() const override { return false; }
    bool SupportsSchemas() const override { return false; }

protected:
    const TvtServerCatalog& Catalog() const override;
};

class TvtUniversalSyntaxProvider : public TvtBaseSyntaxProvider {
public:
    TvtUniversalSyntaxProvider();
    ~TvtUniversalSyntaxProvider() override;

    // The names GetBuiltinFunctions lists, read at each request.
    std::vector<std::string> BuiltinFunctionNames;
    // Probe the connected server at the next database-list request or
    // catalog load.
    bool AutoDetectServer = true;

    TvtUniversalSyntaxServerType GetPreferredServer() const { return preferred_->ServerType(); }
    // Throws for a type outside the enumeration, keeping the setting.
    void SetPreferredServer(TvtUniversalSyntaxServerType value);
    // The unknown descriptor for ustUnknown, else the list's descriptor of
    // the type; throws for a type outside the enumeration.
    TvtServerDescriptor& FindServerDescriptorByServerType(TvtUniversalSyntaxServerType type) const;
    // The preferred, then the current, then each other descriptor of the
    // list in order, asked whether the connected server is theirs: the
    // first that answers 2, else the unknown descriptor. Without a metadata
    // provider that can run SQL, the preferred one. Never throws: a probe
    // that fails is a "no".
    TvtServerDescriptor& DetectServer(TvtBaseSQLContext& context);
    // Detection with AutoDetectServer, else the preferred descriptor;
    // notifies the contexts when the current descriptor changes.
    void ChooseCurrentDescriptor(TvtBaseSQLContext& context);
    const TvtServerDescriptor& GetCurrentDescriptor() const { return *current_; }

    // Also PreferredServer, AutoDetectServer and BuiltinFunctionNames from
    // another universal provider; its current descriptor is its own.
    void Assign(const TvtBaseSyntaxProvider& source) override;
    const char* GetClassName() const override { return "TvtUniversalSyntaxProvider"; }
    std::unique_ptr<TvtBaseScanner> NewScanner() const override;
    std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const override;
    // The current descriptor's rule; setting it changes no answer.
    TvtIdentCaseSensitivity GetIdentCaseSens() const override { return current_->CaseSensitivity(); }
    std::string GetOpeningQuote() const override { return current_->GetOpeningQuote(); }
    std::string GetClosingQuote() const override { return current_->GetClosingQuote(); }
    bool IsServerKeyword(const std::string& text) const override { return current_->IsServerKeyword(text); }
    TvtIdentCaseSensitivity GetServerNameFolding() const override { return current_->ServerNameFolding(); }
    // A text that starts with one of the three quotes reads as another name.
    bool AcceptsPlainIdentifier(const std::string& text) const override;
    void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override;
    void GetSetOperators(std::vector<std::string>& list) const override;
    bool NestedJoinGroups() const override { return current_->NestedJoinGroups(); }
    bool SupportsCrossJoin() const override { return current_->SupportsCrossJoin(); }
    bool AllowsPredicateColumns() const override { return current_->AllowsPredicateColumns(); }
    bool OrderByNamesOutputColumns() const override { return current_->OrderByNamesOutputColumns(); }
    bool GroupByNamesOutputColumns() const override { return current_->GroupByNamesOutputColumns(); }
    bool HavingNamesOutputColumns() const override { return current_->HavingNamesOutputColumns(); }
    bool NamesExpressionColumnsByText() const override { return current_->NamesExpressionColumnsByText(); }
    bool SupportsDatabases() const override { return current_->SupportsDatabases(); }
    bool SupportsSchemas() const override { return current_->SupportsSchemas(); }
    bool RequiresOuterKeyword() const override { return true; }
    bool RequiresAsInExpressionAlias() const override { return true; }
    std::string GetDescription() const override { return "Universal Syntax"; }
    bool IsTypeWithoutLength(const std::string& typeName) const override;

    // Catalog operations: the current descriptor's, the base answer when it
    // gives none. The database list and the objects choose it first.
    void GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) override;
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override;
    void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) override;

private:
    // The eleven descriptors of real servers, in detection order.
    std::vector<std::unique_ptr<TvtServerDescriptor>> descriptors_;
    std::unique_ptr<TvtUnknownServerDescriptor> unknown_;
    TvtServerDescriptor* preferred_;
    TvtServerDescriptor* current_;
};

// Adds the dialect to the query builder's registry once; the program calls
// it at start-up.
void RegisterUniversalSyntaxProvider();
