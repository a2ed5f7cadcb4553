/*
 * Answers the query builder's dialect questions for the server in use by forwarding them to one
 * current descriptor. A descriptor replies with constants or through a static table of catalog
 * routines; where that gives no answer, the provider turns to its base class. Listing databases or
 * loading objects first chooses the descriptor again, probing the server when AutoDetectServer is
 * set. Relations, the default database and default schemas use whatever descriptor the last choice
 * left, so they belong after such a call. The preferred and current pointers both refer to
 * descriptors the provider owns.
 */
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

#include <exception>

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/access/ACCESSScan.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "querybuilder/dialects/universal/UNIVERSALPars.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"

// ---- descriptors

std::string TvtServerDescriptor::GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
    // The condition is false for every row, so the query yields the columns and no data: an empty
    // list and the object T give "select * from T a where 0<>0". Both texts go in unchanged, so
    // the caller must already have quoted them for the server.
    return "select " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName + " a where 0<>0";
}

const TvtServerCatalog& TvtServerDescriptor::Catalog() const {
    // All pointers are null here, so a descriptor that does not override this answers no catalog
    // question and sends no SQL.
    static const TvtServerCatalog none;
    return none;
}

int TvtServerDescriptor::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const TvtServerCatalog& c = Catalog();
    // Without a probe the answer is kvtServerNoSQL, which detection counts as a "no".
    return c.IsSupportConnectedServer ? c.IsSupportConnectedServer(metadataProvider) : kvtServerNoSQL;
}

std::unique_ptr<TSQLQualifiedName> TvtServerDescriptor::GetDefaultDatabaseName(TvtBaseSQLContext& context) const {
    const TvtServerCatalog& c = Catalog();
    return c.GetDefaultDatabaseName ? c.GetDefaultDatabaseName(context) : nullptr;
}

bool TvtServerDescriptor::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) const {
    const TvtServerCatalog& c = Catalog();
    // The null test comes first, so a missing routine gives false and the provider asks its base
    // class instead.
    return c.GetDefaultSchemaNames && c.GetDefaultSchemaNames(context, list);
}

bool TvtServerDescriptor::GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) const {
    const TvtServerCatalog& c = Catalog();
    return c.GetDatabasesList && c.GetDatabasesList(context, list);
}

bool TvtServerDescriptor::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                              const TSQLQualifiedName* database,
                                              const TvtMetadataFilter* filter) const {
    const TvtServerCatalog& c = Catalog();
    // The routines take the filter before the database, the reverse of this method's own order.
    return c.LoadMetadataObjects && c.LoadMetadataObjects(context, container, filter, database);
}

bool TvtServerDescriptor::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                const TSQLQualifiedName* database,
                                                const TvtMetadataFilter* filter) const {
    const TvtServerCatalog& c = Catalog();
    return c.LoadMetadataRelations && c.LoadMetadataRelations(context, container, filter, database);
}

// Sybase, Informix and SQLite have no such override: they inherit the base's true, so every quoted
// name keeps its quotes there.
bool TvtUnknownServerDescriptor::IsServerKeyword(const std::string& text) const { return sql92::IsReservedWord(text); }
bool TvtMSSQLDescriptor::IsServerKeyword(const std::string& text) const { return mssql::IsReservedWord(text); }
bool TvtMSAccessDescriptor::IsServerKeyword(const std::string& text) const { return jetsql::IsReservedWord(text); }
bool TvtMySQLDescriptor::IsServerKeyword(const std::string& text) const { return mysql::IsReservedWord(text); }
bool TvtOracleDescriptor::IsServerKeyword(const std::string& text) const { return oracle::IsReservedWord(text); }
bool TvtPostgreSQLDescriptor::IsServerKeyword(const std::string& text) const { return pgsql::IsReservedWord(text); }
// One word list serves both Firebird and InterBase, which derive from this class.
bool TvtInterbaseFamilyDescriptor::IsServerKeyword(const std::string& text) const {
    return interbase::IsReservedWord(text);
}
bool TvtDB2Descriptor::IsServerKeyword(const std::string& text) const { return db2::IsReservedWord(text); }

std::string TvtMSSQLDescriptor::GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
    // Asks for no rows twice over, by "top 0" and by the false condition: the field id of T gives
    // "select top 0 id from T a where 0<>0".
    return "select top 0 " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0";
}

// The routines of each server, as its descriptor reads the catalog with
// them: probe, default database, default schemas, databases, objects,
// relations.
const TvtServerCatalog& TvtMSSQLDescriptor::Catalog() const {
    // The entries are matched to the struct's fields by position, so a routine the server lacks
    // needs a nullptr in its place unless it is at the end.
    static const TvtServerCatalog c{MSSQLIsSupportConnectedServer, MSSQLGetDefaultDatabaseName,
                                    MSSQLGetDefaultSchemaNames,    MSSQLGetDatabasesList,
                                    MSSQLLoadMetadataObjects,      MSSQLLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtMSAccessDescriptor::Catalog() const {
    // Only the probe is given and the remaining fields default to null, so this server can be
    // detected while its objects and relations come from the provider's base class.
    static const TvtServerCatalog c{AccessIsSupportConnectedServer};
    return c;
}

const TvtServerCatalog& TvtMySQLDescriptor::Catalog() const {
    // The null stands for the default schemas, in line with SupportsSchemas being false for this
    // server.
    static const TvtServerCatalog c{MySQLIsSupportConnectedServer, MySQLGetDefaultDatabaseName, nullptr,
                                    MySQLGetDatabasesList,         MySQLLoadMetadataObjects,    MySQLLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtOracleDescriptor::Catalog() const {
    // The nulls are the default database and the database list; SupportsDatabases is false here
    // too.
    static const TvtServerCatalog c{OracleIsSupportConnectedServer, nullptr, OracleGetDefaultSchemaNames, nullptr,
                                    OracleLoadMetadataObjects,      OracleLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtPostgreSQLDescriptor::Catalog() const {
    // The default database can be read, but there is no routine to list databases, so that request
    // goes to the base class.
    static const TvtServerCatalog c{PostgreSQLIsSupportConnectedServer, PostgreSQLGetDefaultDatabaseName,
                                    PostgreSQLGetDefaultSchemaNames,    nullptr,
                                    PostgreSQLLoadMetadataObjects,      PostgreSQLLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtFirebirdDescriptor::Catalog() const {
    // Neither databases nor schemas are read, as the family class reports support for neither.
    static const TvtServerCatalog c{FirebirdIsSupportConnectedServer, nullptr, nullptr, nullptr,
                                    FirebirdLoadMetadataObjects,      FirebirdLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtInterbaseDescriptor::Catalog() const {
    static const TvtServerCatalog c{InterbaseIsSupportConnectedServer, nullptr, nullptr, nullptr,
                                    InterbaseLoadMetadataObjects,      InterbaseLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtDB2Descriptor::Catalog() const {
    // As with PostgreSQL, the default database is known but the database list is left to the base
    // class.
    static const TvtServerCatalog c{DB2IsSupportConnectedServer, DB2GetDefaultDatabaseName, DB2GetDefaultSchemaNames,
                                    nullptr, DB2LoadMetadataObjects, DB2LoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtSybaseDescriptor::Catalog() const {
    // All six routines are present, so every catalog question is first put to the server.
    static const TvtServerCatalog c{SybaseIsSupportConnectedServer, SybaseGetDefaultDatabaseName,
                                    SybaseGetDefaultSchemaNames,    SybaseGetDatabasesList,
                                    SybaseLoadMetadataObjects,      SybaseLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtInformixDescriptor::Catalog() const {
    // This descriptor keeps the inherited true for databases and schemas, yet has no routines for
    // them: those questions fall through to the base class.
    static const TvtServerCatalog c{InformixIsSupportConnectedServer, nullptr, nullptr, nullptr,
                                    InformixLoadMetadataObjects,      InformixLoadMetadataRelations};
    return c;
}

const TvtServerCatalog& TvtSQLiteDescriptor::Catalog() const {
    // The relations field is omitted and so null; loading relations falls back to the base class.
    static const TvtServerCatalog c{SQLiteIsSupportConnectedServer, nullptr, nullptr, nullptr,
                                    SQLiteLoadMetadataObjects};
    return c;
}

// ---- the provider

TvtUniversalSyntaxProvider::TvtUniversalSyntaxProvider()
    : BuiltinFunctionNames{"Position", "Char_Length", "Character_Length", "Octet_Length", "Bit_Length", "Extract",
                           "SubString", "Upper", "Lower", "Convert", "Translate", "Trim", "Current_Time",
                           "Current_Timestamp", "NullIf", "Coalesce"} {
    // The order matters: detection goes through the list from the front, and the first entry
    // becomes the preferred server. The function names set above are 16 of the grammar's 25,
    // leaving out Left, Right, Microsecond and the six date-time fields from Year to Second.
    descriptors_.push_back(std::make_unique<TvtMSSQLDescriptor>());
    descriptors_.push_back(std::make_unique<TvtMSAccessDescriptor>());
    descriptors_.push_back(std::make_unique<TvtMySQLDescriptor>());
    descriptors_.push_back(std::make_unique<TvtOracleDescriptor>());
    descriptors_.push_back(std::make_unique<TvtPostgreSQLDescriptor>());
    descriptors_.push_back(std::make_unique<TvtFirebirdDescriptor>());
    descriptors_.push_back(std::make_unique<TvtInterbaseDescriptor>());
    descriptors_.push_back(std::make_unique<TvtDB2Descriptor>());
    descriptors_.push_back(std::make_unique<TvtSybaseDescriptor>());
    descriptors_.push_back(std::make_unique<TvtInformixDescriptor>());
    descriptors_.push_back(std::make_unique<TvtSQLiteDescriptor>());
    unknown_ = std::make_unique<TvtUnknownServerDescriptor>();
    // Points at the object the unique_ptr owns, not at the vector's slot. Starting current_ at the
    // same descriptor means it can be used before any choice has been made.
    preferred_ = descriptors_.front().get();
    current_ = preferred_;
}

TvtUniversalSyntaxProvider::~TvtUniversalSyntaxProvider() = default;

TvtServerDescriptor& TvtUniversalSyntaxProvider::FindServerDescriptorByServerType(
    TvtUniversalSyntaxServerType type) const {
    // The unknown descriptor is kept outside the list, so the loop below would not find it.
    if (type == ustUnknown) return *unknown_;
    for (const std::unique_ptr<TvtServerDescriptor>& d : descriptors_)
        if (d->ServerType() == type) return *d;
    throw Exception("TvtUniversalSyntaxProvider.FindServerDescriptorByServerType: unknown server type");
}

void TvtUniversalSyntaxProvider::SetPreferredServer(TvtUniversalSyntaxServerType value) {
    // The lookup throws before the assignment takes place, which is what keeps the old setting.
    // The current descriptor is left alone until the next choice.
    if (value != preferred_->ServerType()) preferred_ = &FindServerDescriptorByServerType(value);
}

TvtServerDescriptor& TvtUniversalSyntaxProvider::DetectServer(TvtBaseSQLContext& context) {
    TvtBaseMetadataProvider* metadata = context.GetMetadataProvider();
    // With no means of probing, the user's preference is the best answer, rather than the unknown
    // descriptor.
    if (!metadata || !metadata->CanExecSQL()) return *preferred_;
    // Only kvtServerThisProduct counts as a match; another product, a failed probe and a missing
    // probe all count as "no".
    auto isTheServer = [metadata](const TvtServerDescriptor& d) {
        try {
            return d.IsSupportConnectedServer(metadata) == kvtServerThisProduct;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The likeliest servers are asked first to save probes, and the loop skips both so neither is
    // asked twice. With MSSQL preferred, Oracle current and a DB2 server connected, the order is
    // MSSQL, Oracle, Access, MySQL, PostgreSQL, Firebird, InterBase, DB2, if none before DB2
    // claims it.
    if (isTheServer(*preferred_)) return *preferred_;
    if (current_ != preferred_ && isTheServer(*current_)) return *current_;
    for (const std::unique_ptr<TvtServerDescriptor>& d : descriptors_)
        if (d.get() != preferred_ && d.get() != current_ && isTheServer(*d)) return *d;
    return *unknown_;
}

void TvtUniversalSyntaxProvider::ChooseCurrentDescriptor(TvtBaseSQLContext& context) {
    TvtServerDescriptor* chosen = AutoDetectServer ? &DetectServer(context) : preferred_;
    // Without this test every catalog load would notify the contexts and make them drop names they
    // could have kept.
    if (chosen == current_) return;
    // Set before the notification, so a context that asks the provider again while handling it
    // gets the new server's answers.
    current_ = chosen;
    NotifyChanged();
}

void TvtUniversalSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    // The base part is copied from any provider; the settings below only when the source is
    // another universal one.
    TvtBaseSyntaxProvider::Assign(source);
    if (const auto* s = dynamic_cast<const TvtUniversalSyntaxProvider*>(&source); s && s != this) {
        // Goes by server type, not by pointer: the source's descriptor belongs to the source, and
        // a copied pointer would dangle once that is destroyed.
        SetPreferredServer(s->GetPreferredServer());
        AutoDetectServer = s->AutoDetectServer;
        BuiltinFunctionNames = s->BuiltinFunctionNames;
    }
}

std::unique_ptr<TvtBaseScanner> TvtUniversalSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<UNIVERSALScanner>();
}

std::unique_ptr<TvtBaseParser> TvtUniversalSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                     TvtBaseSQLContext* context) const {
    // The grammar is written in the universal scanner's token kinds, so the scanner passed in must
    // be one that NewScanner makes.
    return std::make_unique<UNIVERSALParser>(scanner, context);
}

bool TvtUniversalSyntaxProvider::AcceptsPlainIdentifier(const std::string& text) const {
    // Only the first character decides: "[dbo]" is refused, "a[b" is accepted. The empty test also
    // guards the read of text[0].
    return text.empty() || std::string("[\"`").find(text[0]) == std::string::npos;
}

void TvtUniversalSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    TvtBaseSyntaxProvider::GetBuiltinFunctions(list);
    for (const std::string& name : BuiltinFunctionNames) list.AddBuiltinName(name);
}

void TvtUniversalSyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    // The base fills in its operators first and these two are added after them; the scanner has a
    // keyword for each.
    TvtBaseSyntaxProvider::GetSetOperators(list);
    list.push_back("Except");
    list.push_back("Intersect");
}

bool TvtUniversalSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    return IsStandardTypeWithoutLength(typeName);
}

void TvtUniversalSyntaxProvider::GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    // Must come before the request, since it may replace the descriptor that answers it.
    ChooseCurrentDescriptor(context);
    if (!current_->GetDatabasesList(context, list)) TvtBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TvtUniversalSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                     const TSQLQualifiedName* database,
                                                     const TvtMetadataFilter* filter) {
    // May send probe queries before the load itself, and notifies the contexts if the server turns
    // out to be another one.
    ChooseCurrentDescriptor(context);
    if (!current_->LoadMetadataObjects(context, container, database, filter))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtUniversalSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                       const TSQLQualifiedName* database,
                                                       const TvtMetadataFilter* filter) {
    // Makes no choice of its own, so relations are read with the same descriptor as the objects
    // loaded just before. Called before any choice, it would use the constructor's default.
    if (!current_->LoadMetadataRelations(context, container, database, filter))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

std::unique_ptr<TSQLQualifiedName> TvtUniversalSyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    std::unique_ptr<TSQLQualifiedName> name = current_->GetDefaultDatabaseName(context);
    // An empty name is treated like no answer, so the base class gets its turn.
    if (!IsQualifiedNameEmpty(name.get())) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TvtUniversalSyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    // The base class is asked only when the descriptor answers false, so a list the server has
    // filled is kept as it is.
    if (!current_->GetDefaultSchemaNames(context, list)) TvtBaseSyntaxProvider::GetDefaultSchemaNames(context, list);
}

void RegisterUniversalSyntaxProvider() {
    // The static's initialiser does the registering, so later calls do nothing. If it throws, the
    // static stays uninitialised and the next call tries again.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtUniversalSyntaxProvider",
                                                  [] { return std::make_unique<TvtUniversalSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
