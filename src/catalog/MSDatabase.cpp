// TMSDatabase (declared in MSSQLMeta.h beside the item and collection bases
// its objects build on): the connection, properties, collections and change
// script of one SQL Server database.

#include "catalog/MSSQLMeta.h"

#include "catalog/CatalogRows.h"
#include "catalog/MSPartitions.h"
#include "catalog/MSPrincipals.h"
#include "catalog/MSSchemas.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MSStorage.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using catalogrows::RequiredInt;
using catalogrows::RequiredText;

namespace {

// The default opener of a session. It expects a TOdbcConnection and throws std::bad_cast for any
// other kind. The given provider and the connection's own timeout replace whatever the connection
// string says about them, and the settings must be in place before Open.
void OpenOdbc(TDbConnection& connection, const std::string& provider, const std::string& connectionString) {
    auto& odbc = dynamic_cast<TOdbcConnection&>(connection);
    TSqlServerSettings settings = ParseAdoConnectionString(connectionString);
    settings.Provider = provider;
    settings.ConnectionTimeout = connection.ConnectionTimeout();
    odbc.SetSqlServer(settings);
    odbc.Open();
}

}  // namespace

// Uses ODBC by delegating to the other constructor, which accepts any connection together with an
// opener that fits it.
TMSDatabase::TMSDatabase() : TMSDatabase(std::make_unique<TOdbcConnection>(), OpenOdbc) {}

// Takes ownership of the connection. The session is made first, then the collections, then the
// options; a collection's constructor receives this database while options_ is still null, so it
// must not use the options.
TMSDatabase::TMSDatabase(std::unique_ptr<TDbConnection> connection, TConnectionOpener opener)
    : TManagerDatabase(false), session_(std::make_unique<TMSSession>(std::move(connection), std::move(opener))) {
    CreateCollections();
    options_ = std::make_unique<TMSDBOptions>(this);
}

TMSDatabase::~TMSDatabase() = default;

// ---- The collections ----

namespace {

using TCollectionMaker = std::unique_ptr<TRefreshableMetaCollection> (*)(TMSDatabase*);

// Gives every collection with its own item class the same function signature, so that a plain
// function pointer can stand in the constexpr table.
template <class Collection, class Item>
std::unique_ptr<TRefreshableMetaCollection> Make(TMSDatabase* db) {
    return std::make_unique<Collection>(db, ItemsOf<Item>());
}

// The same for the name lists, which are built from the database alone, without an item class.
template <class List>
std::unique_ptr<TRefreshableMetaCollection> MakeList(TMSDatabase* db) {
    return std::make_unique<List>(db);
}

enum TCollectionFlag : unsigned {
    cfSql2005 = 1,   // exists from SQL Server 2005 on: refreshed, checked and scripted only there
    cfNoOwners = 2,  // names without a schema or owner
    cfNameList = 4,  // a list of names of other collections' objects: never changed itself
    cfReadOnly = 8,  // read, never changed: not in the change script
};

// One row a collection, in TMSDatabase::TCollectionId order; a place of -1
// leaves the collection out of that order.
struct TCollectionRow {
    // Called once per database by CreateCollections; the new collection belongs to the database.
    TCollectionMaker Make;
    int RefreshPlace;  // Refresh
    int ScriptPlace;   // the change script
    int KindPlace;     // the object kinds from SQL Server 2005 on
    int OldKindPlace;  // the object kinds before
    unsigned Flags;
};

// clang-format off
constexpr TCollectionRow Collections[] = {
    //  made by                                       refresh script kind old kind  flags
    {Make<TMSTables, TMSTable>,                             5,    13,    0,    0,   0},
    {Make<TMSViews, TMSView>,                               9,    14,    1,    1,   0},
    {Make<TMSProcedures, TMSProcedure>,                     4,    15,    2,    2,   0},
    {MakeList<TMSTriggerList>,                              6,    -1,    3,    3,   cfNameList},
    {MakeList<TMSIndexList>,                                2,    -1,    4,    4,   cfNameList},
    {Make<TMSDomains, TMSDomain>,                           1,    11,    5,    5,   0},
    {Make<TMSUDFs, TMSUDF>,                                 7,    12,    6,    9,   0},
    {Make<TMSUsers, TMSUser>,                               8,     8,    8,    6,   cfNoOwners},
    {Make<TMSDefaults, TMSDefault>,                         0,    10,    9,    7,   0},
    {Make<TMSRules, TMSRule>,                               3,     9,   10,    8,   0},
    {Make<TMSSchemas, TMSSchema>,                          11,     0,    7,   -1,   cfSql2005},
    {Make<TMSAssemblies, TMSAssembly>,                     12,     1,   11,   -1,   cfSql2005},
    {Make<TMSPartitionFuncs, TMSPartitionFunc>,            13,     3,   12,   -1,   cfSql2005},
    {Make<TMSPartitionSchemes, TMSPartitionScheme>,        14,     4,   13,   -1,   cfSql2005},
    {Make<TMSSynonyms, TMSSynonym>,                        15,    17,   14,   -1,   cfSql2005},
    {Make<TMSDDLTriggers, TMSDDLTrigger>,                  16,    16,   15,   -1,   cfSql2005},
    {Make<TMSAggregates, TMSAggregate>,                    17,     5,   16,   -1,   cfSql2005},
    {Make<TMSXMLSchemaColls, TMSXMLSchemaColl>,            18,     2,   17,   -1,   cfSql2005},
    {Make<TMSReports, TMSReport>,                          10,    -1,   -1,   -1,   cfReadOnly},
    {Make<TMSFiles, TMSFile>,                              19,     7,   -1,   -1,   cfNoOwners},
    {Make<TMSFileGroups, TMSFileGroup>,                    20,     6,   -1,   -1,   cfNoOwners},
};
// clang-format on
static_assert(std::size(Collections) == TMSDatabase::mcCount);

// The collections that have a place in an order, in that order; those of
// SQL Server 2005 only when the server has them.
std::vector<TRefreshableMetaCollection*> InOrder(const TMSDatabase& db, int TCollectionRow::*place, bool sql2005) {
    // AllCollections returns the collections in table order, so index i addresses the same
    // collection in both arrays.
    const std::vector<TRefreshableMetaCollection*> all = db.AllCollections();
    std::vector<std::pair<int, TRefreshableMetaCollection*>> placed;
    for (size_t i = 0; i < all.size(); ++i)
        if (Collections[i].*place >= 0 && (sql2005 || !(Collections[i].Flags & cfSql2005)))
            placed.emplace_back(Collections[i].*place, all[i]);
    // Places are sort keys and unique within a column, so the pointers in the pairs never decide
    // the order. Before SQL Server 2005 the change script runs from file groups (6), files (7) and
    // users (8) to tables (13), views (14) and procedures (15).
    std::sort(placed.begin(), placed.end());
    std::vector<TRefreshableMetaCollection*> r;
    for (const auto& p : placed)
        r.push_back(p.second);
    return r;
}

// The flags of one of the database's collections (0 for any other).
unsigned FlagsOf(const TMSDatabase& db, const TMetaNamedItemCollection* collection) {
    // The collection is found by address, and its position is its row in the table.
    const std::vector<TRefreshableMetaCollection*> all = db.AllCollections();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == collection)
            return Collections[i].Flags;
    return 0;
}

// Counts the rows that have a place in the given column: 18 for KindPlace and 10 for OldKindPlace.
int KindCount(int TCollectionRow::*place) {
    return static_cast<int>(std::count_if(std::begin(Collections), std::end(Collections),
                                          [place](const TCollectionRow& row) { return row.*place >= 0; }));
}

}  // namespace

// Fills the array in table order. The typed accessors below index it by TCollectionId, so a new
// collection needs its row and its enumerator at the same position.
void TMSDatabase::CreateCollections() {
    for (size_t i = 0; i < collections_.size(); ++i)
        collections_[i] = Collections[i].Make(this);
}

// The pointers are borrowed: the database keeps ownership, and callers rely on the order being
// that of the table.
std::vector<TRefreshableMetaCollection*> TMSDatabase::AllCollections() const {
    std::vector<TRefreshableMetaCollection*> r;
    for (const auto& c : collections_)
        r.push_back(c.get());
    return r;
}

// This cast and the ones below are unchecked. They hold only while the table row at each mc index
// makes exactly that class; the static_assert above compares the number of rows, not their order.
TMSTables& TMSDatabase::MSTables() const { return static_cast<TMSTables&>(*collections_[mcTables]); }
TMSViews& TMSDatabase::Views() const { return static_cast<TMSViews&>(*collections_[mcViews]); }
TMSProcedures& TMSDatabase::Procedures() const { return static_cast<TMSProcedures&>(*collections_[mcProcedures]); }
TMSTriggerList& TMSDatabase::TriggerList() const { return static_cast<TMSTriggerList&>(*collections_[mcTriggerList]); }
TMSIndexList& TMSDatabase::IndexList() const { return static_cast<TMSIndexList&>(*collections_[mcIndexList]); }
TMSDomains& TMSDatabase::Domains() const { return static_cast<TMSDomains&>(*collections_[mcDomains]); }
TMSUDFs& TMSDatabase::UDFs() const { return static_cast<TMSUDFs&>(*collections_[mcUDFs]); }
TMSUsers& TMSDatabase::Users() const { return static_cast<TMSUsers&>(*collections_[mcUsers]); }
TMSDefaults& TMSDatabase::Defaults() const { return static_cast<TMSDefaults&>(*collections_[mcDefaults]); }
TMSRules& TMSDatabase::Rules() const { return static_cast<TMSRules&>(*collections_[mcRules]); }
TMSSchemas& TMSDatabase::Schemas() const { return static_cast<TMSSchemas&>(*collections_[mcSchemas]); }
TMSAssemblies& TMSDatabase::Assemblies() const { return static_cast<TMSAssemblies&>(*collections_[mcAssemblies]); }
TMSPartitionFuncs& TMSDatabase::PartitionFuncs() const { return static_cast<TMSPartitionFuncs&>(*collections_[mcPartitionFuncs]); }
TMSPartitionSchemes& TMSDatabase::PartitionSchemes() const { return static_cast<TMSPartitionSchemes&>(*collections_[mcPartitionSchemes]); }
TMSSynonyms& TMSDatabase::Synonyms() const { return static_cast<TMSSynonyms&>(*collections_[mcSynonyms]); }
TMSDDLTriggers& TMSDatabase::DDLTriggers() const { return static_cast<TMSDDLTriggers&>(*collections_[mcDDLTriggers]); }
TMSAggregates& TMSDatabase::Aggregates() const { return static_cast<TMSAggregates&>(*collections_[mcAggregates]); }
TMSXMLSchemaColls& TMSDatabase::XMLSchemaColls() const { return static_cast<TMSXMLSchemaColls&>(*collections_[mcXMLSchemaColls]); }
TMSReports& TMSDatabase::MSReports() const { return static_cast<TMSReports&>(*collections_[mcReports]); }
TMSFiles& TMSDatabase::Files() const { return static_cast<TMSFiles&>(*collections_[mcFiles]); }
TMSFileGroups& TMSDatabase::FileGroups() const { return static_cast<TMSFileGroups&>(*collections_[mcFileGroups]); }

// -- Connection --

void TMSDatabase::SetupConnection() { session_->Setup(winAuth_, GetHost(), Name(), GetLogin(), GetPassword()); }

bool TMSDatabase::GetConnected() const { return session_ && session_->Connected(); }

std::string TMSDatabase::IdentitySQL() const {
    std::string sql = "SELECT USER AS usr, SYSTEM_USER AS lgn";
    if (SupportsServerProperty(GetServerVersion()))
        sql += ", SERVERPROPERTY('MachineName') AS host, SERVERPROPERTY('InstanceName') AS instance";
    else
        sql += ", HOST_NAME() AS host";
    return sql;
}

// Only the first row counts. The user name found here is what GetDefaultSchema looks up later.
void TMSDatabase::ReadIdentity() {
    RunQuery(IdentitySQL(), [this](TDataSet& ds) {
        if (ds.RecNo() == 1)
            currentUser_ = RequiredText(ds, "usr");
    });
}

// Opens the session and reads, in this order, the version, the identity, the properties and, where
// supported, the collations. The version comes first because it decides the provider and the text
// of the later queries. False means that the base class or the connection attempt gave up; an
// error after opening leaves the database disconnected and cleared.
bool TMSDatabase::DoConnect() {
    if (!TManagerDatabase::DoConnect())
        return false;
    session_->SetLoginPrompt(GetLoginPrompt());
    session_->Close();
    SetupConnection();
    if (!ConnectWithProviderFallback())
        return false;
    const IClock& clock = GetClock();
    try {
        try {
            ReadVersion(false);
        } catch (const EVersionNotSupported&) {
            // The connection is closed at once for an unsupported version; the rethrown exception
            // then passes through the outer handler, which clears the catalog too.
            session_->Connection().Close();
            throw;
        }
        AdjustProviderForVersion(GetServerVersion());
        // The identity and property queries double as a speed test of the server, so each is timed
        // separately.
        uint64_t t0 = clock.TickCount();
        ReadIdentity();
        uint64_t identityTime = clock.TickCount() - t0;
        t0 = clock.TickCount();
        RefreshProperties();
        uint64_t propertiesTime = clock.TickCount() - t0;
        if (IsSql2005OrLater(GetServerVersion())) {
            // One measure at or over its limit is enough to call the server slow. On SQL Server
            // 2005 or later, an identity time of 2000 ticks gives slowServer_ and an interval of
            // 4500, however quick the properties were.
            slowServer_ = !(identityTime < 1900 && propertiesTime < 4500);
            refreshInterval_ = slowServer_ ? 4500 : 1800;
        } else {
            // Older servers get tighter limits: 1200 ticks for the identity already count as slow
            // here, which sets the interval to 1800 instead of 900.
            slowServer_ = !(identityTime < 1000 && propertiesTime < 1500);
            refreshInterval_ = slowServer_ ? 1800 : 900;
        }
        // The question is put only for a slow server or a large catalog. The objects are counted
        // last, so a slow server is spared that extra query.
        if (RefreshOnConnect && !AskedNotToRefreshOnConnect && (slowServer_ || CountSysObjects() >= 10000))
            AskRefreshOnConnect();
        if (SupportsCollations(GetServerVersion()))
            LoadCollations();
    } catch (...) {
        // Nothing half-read stays behind: the database is cleanly disconnected.
        session_->Close();
        ClearCatalog();
        throw;
    }
    // The database exists on the server: a creation pending since the
    // object was made no longer applies.
    if (ModifyList().HasKind(mkCreate))
        ModifyList().Clear();
    return true;
}

// Brings the object back to its state before a connection: empty collections, no version or user,
// default interval and zeroed options. DoConnect uses it after a failure, and DoDisconnect when
// ClearOnDisconnect is set.
void TMSDatabase::ClearCatalog() {
    for (TRefreshableMetaCollection* c : AllCollections()) {
        c->Clear();
        c->Invalidate(false);
    }
    session_->ClearVersion();
    currentUser_.clear();
    collations_.clear();
    refreshInterval_ = 900;
    slowServer_ = false;
    ResetProperties();
    options_->Load(0, 0, {}, 0, 0);
}

// Without ClearOnDisconnect the loaded catalog stays readable after the session is closed; only
// the refresh interval goes back to its default.
bool TMSDatabase::DoDisconnect() {
    refreshInterval_ = 900;
    session_->Close();
    if (ClearOnDisconnect)
        ClearCatalog();
    return TManagerDatabase::DoDisconnect();
}

// -- Queries --

// -- Version --

// -- Properties --

void TMSDatabase::ResetProperties() {
    status_ = status2_ = 0;
    category_ = 0;
    crdate_ = 0;
    cmptLevel_ = 0;
    fileName_.clear();
    collation_.clear();
    propertyFlags_ = 0;
}

// Opens the one sysdatabases row of this database, with the columns the server version offers.
// RefreshProperties reads the same columns under the same version tests, so a column added here or
// there must be changed in both.
void TMSDatabase::OpenDatabaseRow(TDbQuery& query, bool fromMaster) {
    std::string n = QuoteSqlString(Name());
    std::string sql = "SELECT d.status, d.status2, d.category, d.crdate, d.cmptlevel, d.filename";
    std::string join;
    if (SupportsCollations(GetServerVersion()))
        sql += ", DATABASEPROPERTYEX('" + n + "', 'Collation') as cln";
    if (IsSql2005OrLater(GetServerVersion())) {
        sql += ", DATABASEPROPERTYEX('" + n + "', 'Status') as dbstatus, d2.is_trustworthy_on, " +
               "d2.is_db_chaining_on, d2.is_auto_update_stats_async_on, d2.page_verify_option, " +
               "d2.snapshot_isolation_state, d2.is_read_committed_snapshot_on, " +
               "d2.is_supplemental_logging_enabled, d2.is_broker_enabled, " +
               "d2.is_date_correlation_on, d2.is_parameterization_forced";
        // Appended only together with the d2 columns above, which cannot be resolved without it.
        join = " INNER JOIN sys.databases d2 ON d.dbid = d2.database_id";
    }
    sql += std::string(" FROM ") + (fromMaster ? "master." : "") + "dbo.sysdatabases d" + join + " WHERE d.name = N'" +
           n + "'";
    query.Close();
    query.SetSQL(sql);
    try {
        // The exception is caught by reference, so what NameQuery adds to it is still there when
        // it is rethrown.
        OpenQueryReconnecting(query, true);
    } catch (Exception& e) {
        NameQuery(e, sql);
        throw;
    }
}

// Reads everything anew with two queries on one leased query object: first the flag functions,
// then the database row. Both feed the single flags word handed to options_. Pending property
// changes are forgotten at the end.
void TMSDatabase::RefreshProperties() {
    ResetProperties();
    TMSQueryLease q = AcquireQuery();
    std::string n = QuoteSqlString(Name());
    std::string flagSql = "SELECT DATABASEPROPERTY('" + n + "', 'IsAutoCreateStatistics')," + " DATABASEPROPERTY('" + n +
                          "', 'IsAutoUpdateStatistics')," + " DATABASEPROPERTY('" + n + "', 'IsAutoShrink')";
    // These three columns exist from SQL Server 2000 on; the loop below makes up for their absence
    // on older servers.
    if (IsSql2000OrLater(GetServerVersion()))
        flagSql += std::string(",") + " DATABASEPROPERTYEX('" + n + "', 'IsAnsiPaddingEnabled')," +
                   " DATABASEPROPERTYEX('" + n + "', 'IsArithmeticAbortEnabled')," + " DATABASEPROPERTYEX('" + n +
                   "', 'IsNumericRoundAbortEnabled')";
    uint32_t flags = 0;
    std::string stateText;
    try {
        q->SetSQL(flagSql);
        OpenQueryReconnecting(*q, true);
        if (!q->IsEmpty()) {
            int columns = q->FieldCount();
            for (int i = 0; i < columns; ++i) {
                const TField& f = q->Fields(i);
                // Each column shifts the earlier ones up by one bit, and a null counts as off. Six
                // columns thus end with the first at 32 and the last at 1.
                flags = flags * 2 + (!f.IsNull() && f.AsLargeInt() == 1 ? 1 : 0);
            }
            // Keeps the bit positions the same for every version. With three columns reading 1, 0,
            // 1 the loop gives 5, and the shift by 3 makes it 40, that is 32 + 8.
            if (columns < 6)
                flags <<= (6 - columns);
        }
    } catch (Exception& e) {
        NameQuery(e, flagSql);
        throw;
    }
    // The query must be closed before it is reused for the second statement.
    q->Close();
    // The plain dbo.sysdatabases is tried first, and any failure leads to a second try with the
    // master prefix. An error from that one goes to the caller.
    try {
        OpenDatabaseRow(*q, false);
    } catch (const Exception&) {
        OpenDatabaseRow(*q, true);
    }
    // Without a row the fields keep their reset values, but the flags from the first query are
    // still stored.
    if (!q->IsEmpty()) {
        try {
            status_ = static_cast<uint32_t>(RequiredInt(*q, "status"));
            status2_ = static_cast<uint32_t>(RequiredInt(*q, "status2"));
            category_ = static_cast<uint16_t>(RequiredInt(*q, "category"));
            const TField& cr = q->FieldByName("crdate");
            // A null creation date is kept as 0, the value ResetProperties uses as well.
            crdate_ = cr.IsNull() ? 0 : cr.AsDateTime();
            cmptLevel_ = static_cast<int16_t>(RequiredInt(*q, "cmptlevel"));
            fileName_ = q->FieldByName("filename").IsNull() ? std::string() : q->FieldByName("filename").AsString();
            if (SupportsCollations(GetServerVersion()))
                collation_ = RequiredText(*q, "cln");
            if (IsSql2005OrLater(GetServerVersion())) {
                stateText = RequiredText(*q, "dbstatus");
                // The first query filled the bits up to 32, so these start at 64. Each value is
                // added at most once, which makes the additions equal to setting bits.
                if ((RequiredInt(*q, "is_db_chaining_on") != 0)) flags += 64;
                if ((RequiredInt(*q, "is_trustworthy_on") != 0)) flags += 128;
                if ((RequiredInt(*q, "is_auto_update_stats_async_on") != 0)) flags += 256;
                int64_t pv = RequiredInt(*q, "page_verify_option");
                // Values 1 and 2 become 512 and 1024, two neighbouring bits of which at most one
                // is set; other values set neither.
                if (pv == 1 || pv == 2) flags += static_cast<uint32_t>(pv) * 512;
                int64_t si = RequiredInt(*q, "snapshot_isolation_state");
                // Values 1 and 3 both set the bit; any other value leaves it clear.
                if (si == 1 || si == 3) flags += 2048;
                if ((RequiredInt(*q, "is_read_committed_snapshot_on") != 0)) flags += 4096;
                if ((RequiredInt(*q, "is_supplemental_logging_enabled") != 0)) flags += 8192;
                if ((RequiredInt(*q, "is_broker_enabled") != 0)) flags += 16384;
                if ((RequiredInt(*q, "is_date_correlation_on") != 0)) flags += 32768;
                if ((RequiredInt(*q, "is_parameterization_forced") != 0)) flags += 65536;
            }
        } catch (Exception& e) {
            // Some fields may already be filled when a column fails, so all are reset before the
            // error goes on with the query text.
            ResetProperties();
            NameQuery(e, q->SQL());
            throw;
        }
    }
    // Stored only after both reads have succeeded, so the member and the options never get a
    // half-built word.
    propertyFlags_ = flags;
    options_->Load(status_, status2_, stateText, category_, flags);
    // What was just read is the new baseline; a leftover bit would make GetOptionsSQL script a
    // change nobody made.
    changedProps_ = 0;
}

// Setting the present value is no change. Otherwise bit 2 of changedProps_ makes GetOptionsSQL
// write the COLLATE statement, and the mkAlter entry makes GetModifySQL call it.
void TMSDatabase::SetCollation(const std::string& value) {
    if (value == collation_)
        return;
    collation_ = value;
    changedProps_ |= 2;
    Modified(mkAlter);
}

// Works like SetCollation, with bit 4 standing for the compatibility level.
void TMSDatabase::SetCompatibilityLevel(int16_t value) {
    if (value == cmptLevel_)
        return;
    cmptLevel_ = value;
    changedProps_ |= 4;
    Modified(mkAlter);
}

// Bit 1 stands for the options as a whole; which of them changed is worked out by options_ when it
// writes its ALTER statements.
void TMSDatabase::MarkOptionsChanged() {
    changedProps_ |= 1;
    Modified(mkAlter);
}

// The list is emptied first, so connecting again does not double it.
void TMSDatabase::LoadCollations() {
    collations_.clear();
    RunQuery("SELECT * FROM ::fn_helpcollations()", [this](TDataSet& ds) { collations_.push_back(RequiredText(ds, "name")); });
}

// Replaces the content of the list with all databases in sysdatabases and passes on the result of
// RunQuery.
int TMSDatabase::GetDatabaseList(std::vector<TMSDatabaseInfo>& list) {
    list.clear();
    return RunQuery("SELECT * FROM master..sysdatabases", [&list](TDataSet& ds) {
        list.push_back({RequiredText(ds, "name"), static_cast<int>(RequiredInt(ds, "CmptLevel"))});
    });
}

// -- Lookups --

std::string TMSDatabase::GetDefaultSchema() {
    // Loads only what it needs: the user names if they are missing, then the details of the
    // current user if they were never read. Servers without schemas and users not in the list give
    // an empty string.
    if (!SupportsSchemas(GetServerVersion()))
        return {};
    if (!Users().IsNamesLoaded())
        Users().RefreshNames();
    TMSUser* user = Users().Find(currentUser_);
    if (!user)
        return {};
    if (!user->WasRefreshed())
        user->RefreshSelf();
    return user->DefaultSchema();
}

// A collection that belongs to another database, or to something inside this one such as a table,
// gives false.
bool TMSDatabase::UsesOwners(const TMetaNamedItemCollection* collection) const {
    auto* c = dynamic_cast<const TRefreshableMetaCollection*>(collection);
    if (!c || c->GetOwnerObject() != this)
        return false;
    return !(FlagsOf(*this, c) & cfNoOwners);
}

bool TMSDatabase::IsSystemDatabase() const {
    for (const char* n : {"master", "model", "msdb", "tempdb"})
        if (SameText(Name(), n))
            return true;
    return false;
}

// A lower kind means a newer level. Levels outside the list, including the 0 held before the
// properties are read, count as kind 1 from SQL Server 2000 on and as 2 before.
int TMSDatabase::GetCompatibilityKind() const {
    switch (cmptLevel_) {
    case 90: return 0;
    case 80: return 1;
    case 70: return 2;
    case 65: return 3;
    case 60: return 4;
    default: return IsSql2000OrLater(GetServerVersion()) ? 1 : 2;
    }
}

int TMSDatabase::GetObjectKindCount() const {
    if (SupportsSchemas(GetServerVersion()))
        return KindCount(&TCollectionRow::KindPlace);
    // User functions are the last of the older kinds.
    const int count = KindCount(&TCollectionRow::OldKindPlace);
    // User functions hold old place 9, the highest, so without them the count drops from ten to
    // nine and the other indexes stay valid.
    return SupportsUserFunctions(GetServerVersion()) ? count : count - 1;
}

// The index runs along the kind column for the server's version, whose places have no gaps.
// Passing true is harmless for old servers, because the rows flagged cfSql2005 have an old kind
// place of -1 and drop out anyway.
TRefreshableMetaCollection* TMSDatabase::GetObjectKindCollection(int index) const {
    if (index < 0 || index >= GetObjectKindCount())
        return nullptr;
    const bool schemas = SupportsSchemas(GetServerVersion());
    return InOrder(*this, schemas ? &TCollectionRow::KindPlace : &TCollectionRow::OldKindPlace, true)[index];
}

// Looks for a table of that name first and for a view only if there is none. Null means that
// neither was found or that the object has no collection of this kind.
TMetaItemsCollection* TMSDatabase::FindSubCollection(int kind, const std::string& objectName, const std::string& owner,
                                                     bool force) {
    TMetaItemsCollection* collection = nullptr;
    if (TMSTable* table = MSTables().Find(objectName, owner))
        collection = table->GetCollectionFor(static_cast<TMSSubKind>(kind));
    else if (TMSView* view = Views().Find(objectName, owner))
        collection = view->GetCollectionFor(static_cast<TMSSubKind>(kind));
    // A collection not loaded yet is refreshed in any case. With force, a loaded one is checked as
    // well, but still reread only if stale.
    if (collection && (force || !collection->IsLoaded()))
        collection->RefreshIfStale();
    return collection;
}

TMetaItemsCollection* TMSDatabase::GetIndexes(const std::string& table, const std::string& owner, bool force) {
    return FindSubCollection(mskIndexes, table, owner, force);
}

TMetaItemsCollection* TMSDatabase::GetTriggers(const std::string& table, const std::string& owner, bool force) {
    return FindSubCollection(mskTriggers, table, owner, force);
}

// -- Maintenance --

void TMSDatabase::Refresh() {
    TManagerDatabase::Refresh();
    for (TRefreshableMetaCollection* c : InOrder(*this, &TCollectionRow::RefreshPlace, SupportsSchemas(GetServerVersion())))
        c->Refresh();
    RefreshProperties();
}

// The database counts as modified by its own change log or by a collection that can be changed.
// Name lists and read-only collections are left out, and so are the newer collections on a server
// without schemas.
bool TMSDatabase::IsModified() const {
    if (TManagerDatabase::IsModified())
        return true;
    const bool schemas = SupportsSchemas(GetServerVersion());
    for (size_t i = 0; i < collections_.size(); ++i) {
        const unsigned flags = Collections[i].Flags;
        if (!(flags & (cfNameList | cfReadOnly)) && (schemas || !(flags & cfSql2005)) && collections_[i]->IsModified())
            return true;
    }
    return false;
}

std::string TMSDatabase::GetCreateSQL() {
    std::string alter, on;
    // The file groups split their text in two: on goes into the CREATE DATABASE itself, while
    // alter holds statements that can run only once the database exists and so follow its GO.
    FileGroups().GetDatabaseFileSpec(alter, on);
    const std::string log = FileGroups().GetLogFileSpec();
    std::string clause;
    if (!on.empty())
        clause += "\r\nON " + on;
    if (!log.empty())
        clause += "\r\nLOG ON\r\n" + log;
    // COLLATE must come after the ON and LOG ON clauses in CREATE DATABASE.
    if (!collation_.empty())
        clause += "\r\nCOLLATE " + collation_;
    std::string sql = "CREATE DATABASE " + BracketIdent(Name()) + clause + "\r\nGO";
    if (!alter.empty())
        sql += "\r\n\r\n" + alter;
    return sql;
}

// Writes the property changes marked in changedProps_: bit 1 for options, 2 for collation, 4 for
// compatibility level. The name is a parameter because GetModifySQL passes the one recorded with
// the change.
std::string TMSDatabase::GetOptionsSQL(const std::string& name) {
    std::string r;
    if (changedProps_ & 1) {
        std::string options = options_->GetAlterSQL();
        if (!options.empty())
            r += options + "\r\n\r\n";
    }
    if ((changedProps_ & 2) && SupportsCollations(GetServerVersion()))
        r += "ALTER DATABASE " + BracketIdent(name) + "\r\nCOLLATE " + collation_ + "\r\nGO\r\n\r\n";
    if (changedProps_ & 4)
        r += "EXEC sp_dbcmptlevel '" + QuoteSqlString(name) + "', " + std::to_string(cmptLevel_) + "\r\nGO\r\n\r\n";
    // Each statement ends with two line breaks, four characters; the last pair is cut off because
    // the caller adds its own.
    if (!r.empty())
        r.resize(r.size() - 4);
    return r;
}

// Scripts the database's own log entries in their order, then the modified objects of the
// collections in script order. It changes nothing, which lets Apply call it twice.
std::string TMSDatabase::GetModifySQL() {
    std::string sql;
    const TModifyList& log = ModifyList();
    bool created = false;
    for (int i = 0; i < log.Count(); ++i) {
        const TModifyItem& e = log.Items(i);
        // CREATE DATABASE is written from the present state, so later entries in the log are
        // already part of it. The collections are then not scripted either.
        if (e.Kind == mkCreate) {
            sql += GetCreateSQL();
            created = true;
            break;
        }
        switch (e.Kind) {
        case mkDrop: sql += "DROP DATABASE " + BracketIdent(Name()) + "\r\nGO"; break;
        // The entry holds the old name, and Name() already returns the new one.
        case mkRename: sql += "ALTER DATABASE " + BracketIdent(e.Text) + "\r\nMODIFY NAME = " + BracketIdent(Name()) + "\r\nGO"; break;
        case mkAlter: sql += GetOptionsSQL(e.Text); break;
        case mkChildSQL: sql += e.Text; break;
        default: break;
        }
        sql += "\r\n\r\n";
    }
    if (!created) {
        for (TRefreshableMetaCollection* c : InOrder(*this, &TCollectionRow::ScriptPlace, SupportsSchemas(GetServerVersion())))
            for (int i = 0; i < c->Count(); ++i)
                if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified()) {
                    // An object can be modified and still have nothing to script; the test keeps
                    // such objects from leaving blank lines.
                    std::string s = TrimBlankLines(o->GetModifySQL());
                    if (!s.empty())
                        sql += s + "\r\n\r\n";
                }
    }
    return TrimTrailingCRLFs(sql);
}

// A pending creation keeps its log until the database exists. With flag set, only the database's
// own changes are cleared and those in the collections stay.
void TMSDatabase::ClearChanges(bool flag) {
    if (ModifyList().HasKind(mkCreate))
        return;
    TManagerDatabase::ClearChanges(flag);
    if (flag)
        return;
    for (size_t i = 0; i < collections_.size(); ++i)
        if (!(Collections[i].Flags & (cfNameList | cfReadOnly)))
            collections_[i]->ClearChanges(false);
}

// Returns the first registered database on the same host that can be opened with the same
// credentials. An empty login stands for Windows authentication and matches only entries using it;
// otherwise the login must be equal, including case. An empty registry gives master.
std::string FindRegisteredDatabaseName(const std::vector<TRegisteredDatabase>& registry, const std::string& host,
                                       const std::string& login, const std::string& excludedName) {
    for (const TRegisteredDatabase& d : registry) {
        if (d.Name.empty() || !SameText(d.Host, host) || SameText(d.Name, excludedName))
            continue;
        if (login.empty() ? d.WinAuth : (!d.WinAuth && d.Login == login))
            return d.Name;
    }
    return "master";
}

// There are two ways: creating a database that does not exist yet, through a temporary connection
// to another one, or running the change script on the open connection. The change bits are cleared
// only after success, so a failed attempt can be repeated.
void TMSDatabase::Apply() {
    if (!GetConnected() && ModifyList().HasKind(mkCreate)) {
        // The server version is unknown before connecting, so the script is prepared with and
        // without the collation. Both must be made now, while Name() still returns the database's
        // own name.
        std::string script = GetModifySQL();
        std::string collation = collation_;
        collation_.clear();
        std::string withoutCollation = GetModifySQL();
        collation_ = collation;
        const std::string ownName = Name();
        // No database of this program registers itself, so the database
        // to connect to while this one does not exist yet is master.
        std::string tried = FindRegisteredDatabaseName({}, GetHost(), winAuth_ ? std::string() : GetLogin(), ownName);
        // SetupConnection takes the database from Name(), so the object carries the other
        // database's name for as long as that connection is needed. The last name tried is kept
        // for the error message.
        auto openOn = [this, &tried](const std::string& name) {
            tried = name;
            SetItemName(name);
            session_->Close();
            SetupConnection();
            session_->Open();
        };
        try {
            try {
                try {
                    openOn(tried);
                } catch (const Exception&) {
                    // When master itself has failed there is nothing left to fall back on.
                    if (tried == "master")
                        throw;
                    openOn("master");
                }
            } catch (const Exception& e) {
                throw EDatabaseError("Cannot connect to server '" + GetHost() + "' by using database '" + tried +
                                     "'.\r\n" + e.Message());
            }
            try {
                // A failure to read the version does not stop the creation; it only leaves the
                // choice of script below to the version already held.
                ReadVersion(false);
            } catch (const Exception&) {
            }
            if (!SupportsCollations(GetServerVersion()))
                script = withoutCollation;
            // Statement by statement: the file groups' ALTER DATABASE follows
            // the CREATE DATABASE behind its own GO.
            RunScript(script, false);
        } catch (...) {
            // The own name and connection settings come back on every failure; otherwise the
            // object would go on as if it were the other database.
            session_->Close();
            session_->ClearVersion();
            SetItemName(ownName);
            SetupConnection();
            throw;
        }
        // The temporary connection ends here, and the settings point to the new database before
        // the base class accepts the changes.
        session_->Close();
        SetItemName(ownName);
        SetupConnection();
        TManagerDatabase::Apply();
        // Connecting once reads the version and properties of the new database and drops the
        // pending creation; disconnecting then returns to the state before the call.
        Connect();
        Disconnect();
    } else {
        // Application-role passwords in the script reach only the server.
        std::vector<std::string>& secrets = session_->Runner().Secrets;
        for (int i = 0; i < Users().Count(); ++i)
            if (TMSUser* u = Users().Items(i); u->UserKind() == msutAppRole && !u->Password().empty())
                secrets.push_back("'" + QuoteSqlString(u->Password()) + "'");
        // The secrets are cleared on both ways out, so the passwords are not held longer than the
        // run.
        try {
            ExecScript(GetModifySQL());
        } catch (...) {
            secrets.clear();
            throw;
        }
        secrets.clear();
        TManagerDatabase::Apply();
        // The options take their present values as the baseline only after the script has
        // succeeded.
        options_->AcceptChanges();
    }
    changedProps_ = 0;
}

// A database still to be created has no server state to return to, so only its files and collation
// are emptied. Otherwise the server is read again, as sparingly as the number of changes allows.
void TMSDatabase::CancelChanges() {
    if (ModifyList().HasKind(mkCreate)) {
        Files().Clear();
        collation_.clear();
    } else {
        for (TRefreshableMetaCollection* c : AllCollections()) {
            if ((FlagsOf(*this, c) & cfNameList) || !c->IsModified())
                continue;
            // Counts the modified objects to choose the cheapest way back. With 50 of 50 items
            // loaded and 2 changed, those two are refreshed singly; with 4 changed, the whole
            // collection is read once.
            int changed = 0;
            for (int i = 0; i < c->Count(); ++i)
                if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified())
                    ++changed;
            // The collection is modified but none of its objects is, so rereading the names is
            // enough.
            if (changed == 0) {
                c->RefreshNames();
            } else if (c->Count() != c->LoadedCount() || changed > 3) {
                c->Refresh();
            } else {
                for (int i = 0; i < c->Count(); ++i)
                    if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified())
                        o->RefreshSelf();
            }
        }
        // Dropping the edited options comes first; RefreshProperties then loads them with what the
        // server has now.
        options_->Revert();
        RefreshProperties();
    }
    changedProps_ = 0;
    Modified(mkCancel);
}

// Copies the whole catalog, not just settings. Both databases build their collections from the
// same table, so equal indexes mean equal classes. A source of another type gets only the base
// class part.
void TMSDatabase::Assign(const TMetaNamedItem& source) {
    TManagerDatabase::Assign(source);
    auto* s = dynamic_cast<const TMSDatabase*>(&source);
    if (!s)
        return;
    std::vector<TRefreshableMetaCollection*> mine = AllCollections(), theirs = s->AllCollections();
    for (size_t i = 0; i < mine.size(); ++i)
        mine[i]->Assign(*theirs[i]);
    options_->Assign(*s->options_);
    winAuth_ = s->winAuth_;
    ShowSysObjects = s->ShowSysObjects;
    AutoCommit = s->AutoCommit;
    ScriptDir = s->ScriptDir;
    status_ = s->status_;
    status2_ = s->status2_;
    category_ = s->category_;
    crdate_ = s->crdate_;
    cmptLevel_ = s->cmptLevel_;
    fileName_ = s->fileName_;
    propertyFlags_ = s->propertyFlags_;
    currentUser_ = s->currentUser_;
    changedProps_ = s->changedProps_;
    collation_ = s->collation_;
    session_->Assign(*s->session_);
}

// Takes over settings without the catalog. Whether a reconnect is needed must be decided before
// copying, because afterwards both sides would compare equal. A connection closed here is opened
// again even if the copying fails.
void TMSDatabase::AssignSettings(const TMetaDatabase& source) {
    auto* s = dynamic_cast<const TMSDatabase*>(&source);
    bool reconnect = s && GetConnected() && !SameConnectionSettings(*this, *s);
    if (reconnect)
        Disconnect();
    try {
        TManagerDatabase::AssignSettings(source);
        if (s) {
            winAuth_ = s->winAuth_;
            ShowSysObjects = s->ShowSysObjects;
        }
    } catch (...) {
        if (reconnect)
            Connect();
        throw;
    }
    if (reconnect)
        Connect();
}

// Login and password matter only without Windows authentication. Two databases on one host that
// both use it are the same here, even if old logins differ; the database name takes no part.
bool SameConnectionSettings(const TMSDatabase& a, const TMSDatabase& b) {
    if (a.GetHost() != b.GetHost() || a.GetWinAuth() != b.GetWinAuth())
        return false;
    return a.GetWinAuth() || (a.GetLogin() == b.GetLogin() && a.GetPassword() == b.GetPassword());
}
