/*
 * Turns the lists that a host puts into event arguments into catalog objects, relations and
 * columns, so the query model can be filled without a server. Names are first collected in a
 * temporary list and the model's own objects are then built from it. Loading one object runs the
 * base loader, then the host's object event, and falls back to the columns of the object's query
 * when its fields are still not loaded. Relations are matched against objects already in the
 * container, so the objects have to be loaded before them.
 */
#include "querybuilder/core/vtQBEventMetaProvider.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"

namespace {

// The part `fromRight` places left of the rightmost one, as an identifier;
// nil when the name is shorter or the part is not an identifier.
const TastTokenIdentifier* PartFromRight(const TSQLQualifiedName& name, int fromRight) {
    // For "dbo.Orders" the count is 2, so 0 gives Orders and 1 gives dbo. For plain "Orders" the
    // count is 1, so asking for 1 gives nil and the caller leaves the schema unset.
    if (name.GetCount() <= fromRight) return nullptr;
    return dynamic_cast<const TastTokenIdentifier*>(name.GetToken(fromRight));
}

}  // namespace

// The SQL text fills the first %s and the message the second, so a translated text has to keep
// that order.
std::string TvtEventMetadataProvider::QueryErrorText(const std::string& sql, const std::string& message) const {
    return vtQBFormat(vtQBLocalizedString("vtQBErrorExecQuery", "Error executing query:\r%s\rMessage:\r%s"),
                      {sql, message});
}

// The result is nil when no handler is set, and also when the handler returns without filling
// `ds`.
std::unique_ptr<TDataSet> TvtEventMetadataProvider::CreateDataset(const std::string& sql) {
    if (!OnExecSQLEvent) return nullptr;
    std::unique_ptr<TDataSet> ds;
    try {
        OnExecSQLEvent(*this, sql, ds);
    } catch (const Exception& e) {
        // Drops whatever the handler had already built, then reports the failure together with the
        // SQL text. Exceptions not derived from Exception pass through unchanged.
        ds.reset();
        throw EvtQueryBuilderError(QueryErrorText(sql, e.what()));
    }
    return ds;
}

void TvtEventMetadataProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                   const TSQLQualifiedName* database,
                                                   const TvtMetadataFilter* filter) {
    if (!IsQualifiedNameEmpty(database))
        return TvtBaseMetadataProvider::LoadMetadataObjects(context, container, database, filter);
    TSQLDatabaseObjectsList names(&context);
    struct Kind {
        const GetObjectNamesEvent* Event;
        int Kind;
        bool System;
    };
    // Pairs each event with the class of object to create and the System mark to give it. A new
    // kind needs a row here and a case in the switch below, whose default makes synonyms.
    const Kind kinds[] = {{&OnGetTables, mokTable, false},         {&OnGetSystemTables, mokTable, true},
                          {&OnGetViews, mokView, false},           {&OnGetSystemViews, mokView, true},
                          {&OnGetProcedures, mokProcedure, false}, {&OnGetSystemProcedures, mokProcedure, true},
                          {&OnGetSynonyms, mokSynonym, false},     {&OnGetSystemSynonyms, mokSynonym, true}};
    for (const Kind& k : kinds) {
        if (!*k.Event) continue;
        // One list serves all events, so it is emptied first; otherwise the tables would come back
        // as system tables, then as views.
        names.Clear();
        (*k.Event)(*this, names);
        for (int i = 0; i < names.GetCount(); ++i) {
            const TSQLQualifiedName& n = *names.GetName(i);
            std::unique_ptr<TvtMetadataObject> o;
            switch (k.Kind) {
                case mokTable: o = std::make_unique<TvtMetadataTable>(&container, &context); break;
                case mokView: o = std::make_unique<TvtMetadataView>(&container, &context); break;
                case mokProcedure: o = std::make_unique<TvtMetadataProcedure>(&container, &context); break;
                default: o = std::make_unique<TvtMetadataSynonym>(&container, &context); break;
            }
            if (const TastTokenIdentifier* schema = PartFromRight(n, 1)) o->SetSchema(schema);
            if (const TastTokenIdentifier* name = PartFromRight(n, 0)) o->SetName(name);
            o->System = k.System;
            // The filter is asked last because it judges the finished object, with schema, name
            // and System set. A rejected object is freed at the end of the pass.
            if (!filter || filter->Accepts(*o)) container.AddObject(std::move(o));
        }
    }
}

void TvtEventMetadataProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                     const TSQLQualifiedName* database, const TvtMetadataFilter*) {
    if (!IsQualifiedNameEmpty(database) || !OnGetTableRelations) return;
    std::vector<std::unique_ptr<TSQLMetadataRelation>> relations;
    for (int i = 0; i < container.GetCount(); ++i) {
        TvtMetadataObject* table = container.GetObject(i);
        if (table->GetKind() != mokTable) continue;
        // The vector is shared by all tables, so the answers for the previous table must go before
        // the next one is asked.
        relations.clear();
        OnGetTableRelations(*this, table->GetFullName(), relations);
        for (const auto& r : relations) {
            if (!r) continue;
            const bool sameTable = (IsQualifiedNameEmpty(r->TableName.get()) && IsQualifiedNameEmpty(&table->GetFullName())) ||
                                   (r->TableName && context.SameNames(r->TableName.get(), &table->GetFullName()));
            if (!sameTable || !r->RefTableName) continue;
            // A foreign key of the table asked: the referenced table holds the
            // relation as its key ("one") end and the table asked is the child
            // ("many") end, as every other loader stores relations.
            TvtMetadataObject* key = container.FindTable(*r->RefTableName);
            if (!key) continue;
            TvtMetadataRelation* rel = key->GetRelations().AddRelation();
            // The two field lists change sides here. If Orders.CustomerID refers to Customers.ID,
            // the host gives KeyFields CustomerID and RefFields ID; the relation stored on
            // Customers gets KeyFields ID and ChildFields CustomerID.
            for (int k = 0; k < r->RefFields.GetCount(); ++k) rel->KeyFields.Add(*r->RefFields.GetName(k));
            rel->SetChildSchema(&table->GetSchema());
            rel->SetChildName(&table->GetName());
            for (int k = 0; k < r->KeyFields.GetCount(); ++k) rel->ChildFields.Add(*r->KeyFields.GetName(k));
        }
    }
}

// Second half of the four object loaders. A handler that returns false ends the load with the
// fields still unloaded. A handler that returns true but does not set Loaded, or no handler at
// all, leads to the columns being taken from the object's own field query.
void TvtEventMetadataProvider::AfterBaseLoad(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    if (OnLoadObjectMetadata && !OnLoadObjectMetadata(*this, context, object)) return;
    if (!object.GetFields().Loaded) LoadFieldsOfSQL(context, object.GetFieldsQuerySQL(""), object.GetFields());
}

void TvtEventMetadataProvider::LoadTableMetadata(TvtBaseSQLContext& c, TvtMetadataTable& t) {
    TvtBaseMetadataProvider::LoadTableMetadata(c, t);
    AfterBaseLoad(c, t);
}

void TvtEventMetadataProvider::LoadViewMetadata(TvtBaseSQLContext& c, TvtMetadataView& v) {
    TvtBaseMetadataProvider::LoadViewMetadata(c, v);
    AfterBaseLoad(c, v);
}

void TvtEventMetadataProvider::LoadProcedureMetadata(TvtBaseSQLContext& c, TvtMetadataProcedure& p) {
    TvtBaseMetadataProvider::LoadProcedureMetadata(c, p);
    AfterBaseLoad(c, p);
}

void TvtEventMetadataProvider::LoadSynonymMetadata(TvtBaseSQLContext& c, TvtMetadataSynonym& s) {
    TvtBaseMetadataProvider::LoadSynonymMetadata(c, s);
    AfterBaseLoad(c, s);
}

void TvtEventMetadataProvider::LoadFieldsOfSQL(TvtBaseSQLContext& context, const std::string& sql,
                                               TvtMetadataFieldsList& fields) {
    if (CanExecSQL()) return TvtBaseMetadataProvider::LoadFieldsOfSQL(context, sql, fields);
    TvtFieldsList names(&context);
    // The host is asked before the field list is touched, so a handler that throws leaves the old
    // fields in place and no update open.
    if (OnGetSQLFieldNames) OnGetSQLFieldNames(*this, sql, names);
    fields.BeginUpdate();
    fields.Clear();
    for (int i = 0; i < names.GetCount(); ++i)
        fields.AddFieldEx(*names.GetName(i), ftUnknown, "", "", "", false, true, 0);
    // Set even when no names came back, so an empty answer counts as loaded and AfterBaseLoad does
    // not ask for it again.
    fields.Loaded = true;
    fields.EndUpdate();
}

void RegisterEventMetadataProvider() {
    GetMetadataProvidersList().RegisterProvider("TvtEventMetadataProvider",
                                                [] { return std::make_unique<TvtEventMetadataProvider>(); });
}
