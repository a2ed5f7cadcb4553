/*
 * Loads metadata on two levels: the syntax provider decides what must be read, and the context's
 * metadata provider connects, runs queries and turns result columns into fields. With a provider
 * that can execute SQL, an object's fields come from the dialect's catalog first, and the provider
 * then merges in what a query on the object tells about its columns. Without SQL the whole load is
 * handed to the provider. Errors in the SQL-based field loads are swallowed, so a list can end up
 * partial, while a missing provider throws. A registry keeps provider factories by name.
 */
#include "querybuilder/core/vtMetaProvider.h"

#include "platform/db/DbError.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

[[noreturn]] void ThrowNoMetadataProvider() {
    throw Exception(vtQBLocalizedString("vtQBNoMetadataProvider", "Metadata provider is not specified"));
}

// Turns a missing provider into an exception with a readable message, so the callers below can use
// the reference without a check of their own.
TvtBaseMetadataProvider& RequireMetadata(TvtBaseSQLContext& context) {
    if (!context.GetMetadataProvider()) ThrowNoMetadataProvider();
    return *context.GetMetadataProvider();
}

// Clears the list and runs the loaders inside its update bracket, ignoring
// their errors: each adds what it can.
template <class... Loaders>
void LoadIgnoringErrors(TvtMetadataCollectionBase& list, Loaders&&... loaders) {
    list.BeginUpdate();
    // Cleared once, before the first loader: the later ones must find what the earlier ones added,
    // since they update those entries instead of adding them again.
    list.Clear();
    auto run = [](auto& loader) {
        try {
            loader();
        } catch (const std::exception&) {
        }
    };
    (run(loaders), ...);
    list.EndUpdate();
}

// Updates an existing field from a later description: the type always; size
// and precision only where they are unknown; nullable only where set;
// read-only only where not set.
void UpdateField(TvtMetadataField& f, const TColumnInfo& c) {
    f.FieldType = c.DataType;
    // A known size wins: 20 stays 20 when the column reports 50, while 0 becomes 50.
    if (f.Size == 0) f.Size = c.Size;
    if (f.Precision == 0) f.Precision = c.Precision;
    // Can only turn nullable off: a field already marked as not nullable stays so, even if a query
    // reports its column as nullable.
    if (f.Nullable) f.Nullable = c.Nullable;
}

}  // namespace

// ---- base provider

TvtBaseMetadataProvider::~TvtBaseMetadataProvider() { destroyingEvent_.Fire(this); }

// Both callbacks are skipped when the connection is already there, and an exception from DoConnect
// leaves OnAfterConnect uncalled.
void TvtBaseMetadataProvider::Connect() {
    if (GetConnected()) return;
    if (OnBeforeConnect) OnBeforeConnect(*this);
    DoConnect();
    if (OnAfterConnect) OnAfterConnect(*this);
}

// Opening the data set is what executes the statement; the result is dropped at once. This path
// bypasses RunQuery, so database errors reach the caller without the query text added.
void TvtBaseMetadataProvider::ExecSQL(const std::string& sql) {
    auto ds = CreateDataset(sql);
    if (ds) ds->Open();
}

std::string TvtBaseMetadataProvider::QueryErrorText(const std::string& sql, const std::string& message) const {
    return vtQBFormat("Error executing query:\r%s\rMessage:\r%s", {sql, message});
}

// Common path of OpenQuery and PrepareQuery. The connection is made on demand and outside the try
// block, so a failure to connect is reported as it is and not as an error of this query.
std::unique_ptr<TDataSet> TvtBaseMetadataProvider::RunQuery(const std::string& sql, bool open) {
    BeforeExecute();
    if (!GetConnected()) Connect();
    std::unique_ptr<TDataSet> ds;
    try {
        ds = CreateDataset(sql);
        if (!ds) throw EDatabaseError("No data set");
        // Our data sets describe their columns only when opened.
        (void)open;
        ds->Open();
    } catch (const EvtQueryBuilderError&) {
        // Passed on untouched, so that an error already in the query builder's own form does not
        // get the query text wrapped around it again.
        throw;
    } catch (const Exception& e) {
        // The failed data set is released before the new error leaves; the message then carries
        // both the SQL and the original text.
        ds.reset();
        throw EvtQueryBuilderError(QueryErrorText(sql, e.what()));
    }
    return ds;
}

std::unique_ptr<TDataSet> TvtBaseMetadataProvider::OpenQuery(const std::string& sql) { return RunQuery(sql, true); }
// The data set comes back opened here too, which lets the field loaders below read its columns
// straight away.
std::unique_ptr<TDataSet> TvtBaseMetadataProvider::PrepareQuery(const std::string& sql) { return RunQuery(sql, false); }

// The base provider knows no databases or schemas. It still clears the list, so entries from an
// earlier call do not pass for an answer.
void TvtBaseMetadataProvider::GetDatabasesList(TvtBaseSQLContext&, TSQLQualifiedNamesList& list) { list.Clear(); }

void TvtBaseMetadataProvider::GetSchemasList(TvtBaseSQLContext&, const TSQLQualifiedName*,
                                             TSQLIdentifiersCollection& list) {
    list.Clear();
}

void TvtBaseMetadataProvider::GetDefaultSchemaNames(TvtBaseSQLContext&, TSQLIdentifiersCollection& list) {
    list.Clear();
}

void TvtBaseMetadataProvider::LoadMetadataObjects(TvtBaseSQLContext&, TvtMetadataContainer&,
                                                  const TSQLQualifiedName* database, const TvtMetadataFilter*) {
    // Both branches throw; the split merely keeps the database name out of the message when there
    // is none to show.
    if (IsQualifiedNameEmpty(database))
        throw Exception("Automatic loading of metadata is not supported by this metadata provider");
    throw Exception(vtQBFormat("Automatic loading of metadata is not supported for database %s by this metadata provider",
                               {database->GetText()}));
}

// Does nothing without SQL. The syntax provider calls this method for just such providers, so one
// that gets its fields in another way has to supply its own version.
void TvtBaseMetadataProvider::LoadTableMetadata(TvtBaseSQLContext& c, TvtMetadataTable& t) {
    if (CanExecSQL()) LoadTableFields(c, t);
}
void TvtBaseMetadataProvider::LoadViewMetadata(TvtBaseSQLContext& c, TvtMetadataView& v) {
    if (CanExecSQL()) LoadViewFields(c, v);
}
void TvtBaseMetadataProvider::LoadProcedureMetadata(TvtBaseSQLContext& c, TvtMetadataProcedure& p) {
    if (!CanExecSQL()) return;
    // The update bracket must be closed on failure too, hence the catch that ends it and rethrows.
    // If the parameters fail, the fields are not tried.
    p.BeginUpdate();
    try {
        LoadProcedureParameters(c, p);
        LoadProcedureFields(c, p);
    } catch (...) {
        p.EndUpdate();
        throw;
    }
    p.EndUpdate();
}
void TvtBaseMetadataProvider::LoadSynonymMetadata(TvtBaseSQLContext& c, TvtMetadataSynonym& s) {
    if (CanExecSQL()) LoadSynonymFields(c, s);
}
void TvtBaseMetadataProvider::LoadTableFields(TvtBaseSQLContext& c, TvtMetadataTable& t) { LoadObjectFields(c, t); }
void TvtBaseMetadataProvider::LoadViewFields(TvtBaseSQLContext& c, TvtMetadataView& v) { LoadObjectFields(c, v); }
void TvtBaseMetadataProvider::LoadProcedureFields(TvtBaseSQLContext& c, TvtMetadataProcedure& p) {
    LoadObjectFields(c, p);
}
void TvtBaseMetadataProvider::LoadSynonymFields(TvtBaseSQLContext& c, TvtMetadataSynonym& s) { LoadObjectFields(c, s); }

// Merges query columns into the object's fields in two stages: one query describing the whole
// object, then, if that gave nothing usable, a query per field already known. Errors stay inside,
// so callers see the outcome in the list alone.
void TvtBaseMetadataProvider::LoadObjectFields(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    TvtMetadataFieldsList& fields = object.GetFields();
    bool done = false;
    try {
        const std::string sql = object.GetFieldsQuerySQL("");
        if (!sql.empty()) {
            auto ds = PrepareQuery(sql);
            TvtBaseSyntaxProvider* p = context.GetSyntaxProvider();
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const TColumnInfo& c = ds->Fields(i).Info();
                // The column's name as one quoted part, whatever characters
                // it holds (a quote too).
                int index;
                // With a syntax provider the lookup goes through qualified names; without one, the
                // plain name text has to do.
                if (p) {
                    auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
                    name->AddIdentifierPart(c.Name, true);
                    index = fields.IndexOf(*name);
                } else {
                    index = fields.IndexOfName(c.Name);
                }
                if (index < 0)
                    fields.AddFieldFromColumn(c);
                else
                    UpdateField(*fields.GetField(index), c);
            }
            // Reached only after the last column was merged. An error halfway leaves Loaded as it
            // was, keeps the columns merged so far and leads to the second stage.
            fields.Loaded = true;
            done = true;
        }
    } catch (const std::exception&) {
        done = false;
    }
    // The second stage needs names to ask for. If the catalog load left three fields and the
    // whole-object query failed, up to three queries follow; with an empty or unloaded list there
    // is nothing to go on.
    if (done || !fields.Loaded || fields.GetCount() == 0) return;
    // One query per known field.
    for (int i = 0; i < fields.GetCount(); ++i) {
        // The try block sits inside the loop so that one field the server rejects does not cost
        // the others their description.
        try {
            TvtMetadataField& f = *fields.GetField(i);
            const std::string sql = object.GetFieldsQuerySQL(f.GetNameStr());
            if (sql.empty()) continue;
            auto ds = PrepareQuery(sql);
            // The query asks about a single field, so its first column is the one that describes
            // it.
            if (ds->FieldCount() > 0) UpdateField(f, ds->Fields(0).Info());
        } catch (const std::exception&) {
        }
    }
}

void TvtBaseMetadataProvider::LoadFieldsOfSQL(TvtBaseSQLContext&, const std::string& sql,
                                              TvtMetadataFieldsList& fields) {
    fields.BeginUpdate();
    // Clearing comes before the checks: empty SQL or a provider without SQL yields an empty list,
    // not the fields of the previous statement.
    fields.Clear();
    if (CanExecSQL() && !sql.empty()) {
        try {
            auto ds = PrepareQuery(sql);
            for (int i = 0; i < ds->FieldCount(); ++i) fields.AddFieldFromColumn(ds->Fields(i).Info());
            // Set after the last column is in, so a query that fails does not mark the list as
            // loaded here.
            fields.Loaded = true;
        } catch (const std::exception&) {
        }
    }
    fields.EndUpdate();
}

// ---- registry

void TvtMetadataProvidersList::RegisterProvider(const std::string& name, Factory create) {
    // The first registration of a name wins; a later one is ignored without an error and its
    // factory is dropped.
    if (Find(name)) return;
    entries_.push_back({name, std::move(create)});
}

// Answers the address of the entry within entries_, not a copy, or null for an unknown name.
const TvtMetadataProvidersList::Entry* TvtMetadataProvidersList::Find(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.Name == name) return &e;
    return nullptr;
}

TvtMetadataProvidersList& GetMetadataProvidersList() {
    // Built on the first call, so providers may register from static initializers of other source
    // files whatever order those run in.
    static TvtMetadataProvidersList list;
    return list;
}

// ---- catalog operations of the syntax provider

int TvtBaseSyntaxProvider::FindFieldIndex(TvtBaseSQLContext& context, const TSQLQualifiedName& columnRef,
                                          TvtMetadataFieldsList& fields) const {
    // The field of exactly that name first; one the dialect's comparison
    // takes for it (case aside) only where it is the only one: ID, İd and
    // ıd are three columns, each named by its own name.
    int found = -1, matches = 0;
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TSQLQualifiedName& n = fields.GetField(i)->GetName();
        // An unnamed column is found by an empty reference; the first unnamed field is taken.
        if (IsQualifiedNameEmpty(&n) && IsQualifiedNameEmpty(&columnRef)) return i;
        if (!context.SameNames(&n, &columnRef)) continue;
        // An exact match returns at once, even if inexact ones were counted before it.
        if (SameNameTexts(n, columnRef)) return i;
        if (matches++ == 0) found = i;
    }
    // Example: if the dialect ignores case and the fields are Id and ID, the reference id matches
    // both and neither exactly, so matches is 2 and the answer is -1 rather than a guess.
    if (matches == 1) return found;
    // Alternative names are a last resort: they are tried when no field name matched at all, and
    // for a reference of one part, as AltName is a single plain text.
    if (matches > 1 || columnRef.GetCount() != 1) return -1;
    const std::string upper = Utf8UpperCase(static_cast<const TastToken*>(columnRef.GetToken(0))->GetText());
    for (int i = 0; i < fields.GetCount(); ++i) {
        const std::string& alt = fields.GetField(i)->AltName;
        // Fields without an alternative name are skipped; among equal ones the first wins.
        if (!alt.empty() && Utf8UpperCase(alt) == upper) return i;
    }
    return -1;
}

void TvtBaseSyntaxProvider::GetDatabasesList(TvtBaseSQLContext& c, TSQLQualifiedNamesList& list) {
    RequireMetadata(c).GetDatabasesList(c, list);
}

void TvtBaseSyntaxProvider::GetSchemasList(TvtBaseSQLContext& c, const TSQLQualifiedName* database,
                                           TSQLIdentifiersCollection& list) {
    RequireMetadata(c).GetSchemasList(c, database, list);
}

void TvtBaseSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& c, TvtMetadataContainer& container,
                                                const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    RequireMetadata(c).LoadMetadataObjects(c, container, database, filter);
}

void TvtBaseSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& c, TvtMetadataContainer& container,
                                                  const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    RequireMetadata(c).LoadMetadataRelations(c, container, database, filter);
}

void TvtBaseSyntaxProvider::LoadTableMetadata(TvtBaseSQLContext& c, TvtMetadataTable& t) {
    TvtBaseMetadataProvider& m = RequireMetadata(c);
    // A provider without SQL does the whole load itself, including any check whether the fields
    // are loaded already.
    if (!m.CanExecSQL()) return m.LoadTableMetadata(c, t);
    if (t.GetFields().Loaded) return;
    t.BeginUpdate();
    // The order matters: the provider's load updates the fields the catalog load put in, and its
    // per-field fallback depends on them. It runs even if the catalog load failed.
    LoadIgnoringErrors(t.GetFields(), [&] { LoadTableFields(c, t); }, [&] { m.LoadTableFields(c, t); });
    t.EndUpdate();
}

void TvtBaseSyntaxProvider::LoadViewMetadata(TvtBaseSQLContext& c, TvtMetadataView& v) {
    TvtBaseMetadataProvider& m = RequireMetadata(c);
    if (!m.CanExecSQL()) return m.LoadViewMetadata(c, v);
    // Loaded fields are kept as they are; reading them again would first clear the list.
    if (v.GetFields().Loaded) return;
    v.BeginUpdate();
    LoadIgnoringErrors(v.GetFields(), [&] { LoadViewFields(c, v); }, [&] { m.LoadViewFields(c, v); });
    v.EndUpdate();
}

void TvtBaseSyntaxProvider::LoadProcedureMetadata(TvtBaseSQLContext& c, TvtMetadataProcedure& p) {
    TvtBaseMetadataProvider& m = RequireMetadata(c);
    if (!m.CanExecSQL()) return m.LoadProcedureMetadata(c, p);
    p.BeginUpdate();
    // Parameters and fields are checked separately, so a procedure with one list loaded gets just
    // the other, and the loaded one is not cleared.
    if (!p.GetParameters().Loaded)
        LoadIgnoringErrors(p.GetParameters(), [&] { LoadProcedureParameters(c, p); },
                           [&] { m.LoadProcedureParameters(c, p); });
    if (!p.GetFields().Loaded)
        LoadIgnoringErrors(p.GetFields(), [&] { LoadProcedureFields(c, p); }, [&] { m.LoadProcedureFields(c, p); });
    p.EndUpdate();
}

void TvtBaseSyntaxProvider::LoadSynonymMetadata(TvtBaseSQLContext& c, TvtMetadataSynonym& s) {
    TvtBaseMetadataProvider& m = RequireMetadata(c);
    if (!m.CanExecSQL()) return m.LoadSynonymMetadata(c, s);
    if (s.GetFields().Loaded) return;
    s.BeginUpdate();
    LoadIgnoringErrors(s.GetFields(), [&] { LoadSynonymFields(c, s); }, [&] { m.LoadSynonymFields(c, s); });
    s.EndUpdate();
}

void TvtBaseSyntaxProvider::LoadFieldsOfSQL(TvtBaseSQLContext& c, const std::string& sql,
                                            TvtMetadataFieldsList& fields) {
    // No check for SQL support is needed here, as the base provider's method makes it and then
    // answers an empty list.
    RequireMetadata(c).LoadFieldsOfSQL(c, sql, fields);
}

// Tables, views, procedures and synonyms share one catalog load; the separate methods give a place
// to treat one kind differently.
void TvtBaseSyntaxProvider::LoadTableFields(TvtBaseSQLContext& c, TvtMetadataTable& t) { LoadFieldsFromCatalog(c, t); }
void TvtBaseSyntaxProvider::LoadViewFields(TvtBaseSQLContext& c, TvtMetadataView& v) { LoadFieldsFromCatalog(c, v); }
void TvtBaseSyntaxProvider::LoadProcedureFields(TvtBaseSQLContext& c, TvtMetadataProcedure& p) {
    LoadFieldsFromCatalog(c, p);
}
void TvtBaseSyntaxProvider::LoadSynonymFields(TvtBaseSQLContext& c, TvtMetadataSynonym& s) {
    LoadFieldsFromCatalog(c, s);
}

std::unique_ptr<TSQLQualifiedName> TvtBaseSyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& c) {
    // Checked before the provider is looked up, so an unsupported server is reported as such even
    // where no provider is set.
    if (!SupportsDatabases()) throw Exception("The server doesn't support queries with objects from different databases.");
    return RequireMetadata(c).GetDefaultDatabaseName(c);
}

void TvtBaseSyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& c, TSQLIdentifiersCollection& list) {
    if (!SupportsSchemas()) throw Exception("The server doesn't support schemas.");
    RequireMetadata(c).GetDefaultSchemaNames(c, list);
}

// Null stands for no public schema in this dialect, so callers have to test the result.
std::unique_ptr<TastTokenIdentifier> TvtBaseSyntaxProvider::GetPublicSchemaName(TvtBaseSQLContext&) { return nullptr; }
