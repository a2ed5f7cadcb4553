/*
 * Reads catalog listings row by row into the query model: objects, relations, databases, schemas
 * and columns. Each base fetcher owns the loop and calls virtual steps in a fixed order: Prepare,
 * Open, then read and advance until Eof, and at last Close, which also runs when the loop throws.
 * The data set variants supply those steps from configured column names, and the query variants
 * add running the SQL in Prepare and freeing the result in Close. Column pointers are looked up in
 * Prepare and belong to the current data set, so they must not be used after it is closed. Objects
 * have to be in the container before relations are fetched, as a relation is stored on the key
 * object found there.
 */
#include "querybuilder/core/vtQBFetchers.h"

#include <climits>

#include "platform/db/DbError.h"
#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

// Markers that the SQL of an object query may contain. ExpandedSQL replaces each one with the
// filter condition for its kind of object, so the texts must match those in the queries exactly.
const char* const kvtTablesFilterPlaceholder = "{D2A96EA6-30C3-45CB-9C88-C71927284386}";
const char* const kvtViewsFilterPlaceholder = "{ECDC625C-F3BD-4A65-AC25-828D3C06DAD0}";
const char* const kvtProceduresFilterPlaceholder = "{C9B6D410-A51F-4FD8-9A70-F947D847697A}";
const char* const kvtSynonymsFilterPlaceholder = "{9A785FEF-8428-4D8A-8059-21AA7B87C31E}";

namespace {

// Runs `body`; once Prepare has returned, `close` runs on every way out.
template <class Body, class Close>
void WithClose(Body&& body, Close&& close) {
    try {
        body();
    } catch (...) {
        close();
        throw;
    }
    // Stands outside the try block, so a close that throws on the normal way out is not run a
    // second time by the handler above.
    close();
}

// Closes an update bracket on every way out.
class UpdateBracket {
public:
    explicit UpdateBracket(TvtUpdatablePersistent& target) : target_(target) { target_.BeginUpdate(); }
    ~UpdateBracket() { target_.EndUpdate(); }
    // A copy would call EndUpdate a second time for a single BeginUpdate.
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    TvtUpdatablePersistent& target_;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Nil stands for "no such column", whether the name is not configured or the data set lacks it.
// FieldText and FieldNumber accept that nil and give an empty text or 0.
TField* Optional(TDataSet* ds, const std::string& name) {
    return ds && !name.empty() ? ds->FindField(name) : nullptr;
}

// A configured column that must be there: the data set's field-not-found error.
TField* Required(TDataSet* ds, const std::string& name) {
    // A name that is not configured gives nil without an error; only a configured name that is
    // missing from the data set raises one.
    if (!ds || name.empty()) return nullptr;
    return &ds->FieldByName(name);
}

// Common entry of the query fetchers. A context that is nil, has no provider, or has one that
// cannot run SQL ends in EvtCannotExecSQL, before any statement is sent.
std::unique_ptr<TDataSet> RunCatalogQuery(TvtBaseSQLContext* context, const std::string& sql) {
    TvtBaseMetadataProvider* provider = context ? context->GetMetadataProvider() : nullptr;
    if (!provider || !provider->CanExecSQL())
        throw EvtCannotExecSQL("Executing SQL queries is not supported by this metadata provider.");
    return provider->OpenQuery(sql);
}

std::string FieldText(TField* field, bool trim) {
    if (!field || field->IsNull()) return std::string();
    return TrimFetchedText(field->AsString(), trim);
}

int FieldNumber(TField* field) {
    if (!field || field->IsNull()) return 0;
    // Text made of blanks counts as 0 here, so AsInteger is not asked to convert it. Other text
    // goes on to AsInteger.
    if (field->Value().Kind() == TDbValueKind::String && Trimmed(field->Value().RawText()).empty()) return 0;
    return field->AsInteger();
}

// Without a dialect names are taken as case-sensitive, while the two tests below then answer that
// databases and schemas are not supported.
bool DialectCaseSensitive(TvtBaseSQLContext* context) {
    TvtBaseSyntaxProvider* p = context ? context->GetSyntaxProvider() : nullptr;
    return !p || p->CatalogNamesCaseSensitive();
}

bool DialectSupportsDatabases(TvtBaseSQLContext* context) {
    TvtBaseSyntaxProvider* p = context ? context->GetSyntaxProvider() : nullptr;
    return p && p->SupportsDatabases();
}

bool DialectSupportsSchemas(TvtBaseSQLContext* context) {
    TvtBaseSyntaxProvider* p = context ? context->GetSyntaxProvider() : nullptr;
    return p && p->SupportsSchemas();
}

// Gives nil for a class outside these four. FetchObjects skips mokOther rows before it calls this,
// as it uses the result without a test.
std::unique_ptr<TvtMetadataObject> NewObject(TvtMetadataObjectClass cls, TvtMetadataContainer* owner,
                                             TvtBaseSQLContext* context) {
    switch (cls) {
        case mokTable: return std::make_unique<TvtMetadataTable>(owner, context);
        case mokView: return std::make_unique<TvtMetadataView>(owner, context);
        case mokProcedure: return std::make_unique<TvtMetadataProcedure>(owner, context);
        case mokSynonym: return std::make_unique<TvtMetadataSynonym>(owner, context);
        default: return nullptr;
    }
}

// Splits at semicolons and trims each part: "ID; Code" gives ID and Code. Empty parts are kept, so
// "A;;C" gives three entries and the positions still match those of the other list of the pair. An
// empty text gives one empty entry, not none.
std::vector<std::string> SplitFieldList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t semi = text.find(';', start);
        out.push_back(Trimmed(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

}  // namespace

std::string TrimFetchedText(const std::string& text, bool trim) { return trim ? Trimmed(text) : text; }

// ---- objects

TvtBaseMetadataObjectsFetcher::TvtBaseMetadataObjectsFetcher(TvtBaseSQLContext* context)
    : context_(context), systemSchemas_(TastNodeBase::New<TSQLIdentifiersCollection>(context)) {}

TvtBaseMetadataObjectsFetcher::~TvtBaseMetadataObjectsFetcher() = default;

bool TvtBaseMetadataObjectsFetcher::CaseSensitive() const { return DialectCaseSensitive(context_); }

// Replaces the earlier list. FetchObjects marks an object as system when its schema is in it; an
// empty list turns that test off.
void TvtBaseMetadataObjectsFetcher::SetSystemSchemas(const std::vector<std::string>& names) {
    systemSchemas_->Clear();
    for (const std::string& n : names) systemSchemas_->AddIdentifierText(n);
}

// The default gives no name, and FetchObjects passes over rows without one, so a fetcher that is
// to deliver objects has to override this.
void TvtBaseMetadataObjectsFetcher::GetSchemaAndName(TastTokenIdentifier& schema, TastTokenIdentifier& name) {
    schema.Clear();
    name.Clear();
}

void TvtBaseMetadataObjectsFetcher::GetSynonymTarget(TSQLQualifiedName& database, TastTokenIdentifier& schema,
                                                     TastTokenIdentifier& name) {
    database.Clear();
    schema.Clear();
    name.Clear();
}

// Reads the rows into `container`, adding the objects that `filter` accepts; a nil filter accepts
// all. Objects already there are not removed. Without a `database`, a dialect that supports
// databases supplies the default one, and each object read is then labelled with it.
void TvtBaseMetadataObjectsFetcher::FetchObjects(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                                                 const TSQLQualifiedName* database) {
    // Set before Prepare, because the query fetcher builds its SQL conditions from Filter there.
    Filter = filter;
    Container = &container;
    UpdateBracket bracket(container);
    TvtBaseSyntaxProvider* dialect = context_ ? context_->GetSyntaxProvider() : nullptr;
    const bool schemas = DialectSupportsSchemas(context_);
    std::unique_ptr<TSQLQualifiedName> databaseCopy;
    if (dialect && dialect->SupportsDatabases() && IsQualifiedNameEmpty(database)) {
        // The dialect is asked only while the container has no default database, so a default set
        // earlier is kept. The same holds for the default schemas below.
        if (IsQualifiedNameEmpty(&container.GetDefaultDatabase())) {
            std::unique_ptr<TSQLQualifiedName> d = dialect->GetDefaultDatabaseName(*context_);
            container.SetDefaultDatabase(d.get());
        }
        // The copy is owned by this call, so `database` stays valid through the loop whatever
        // happens to the container's own default.
        databaseCopy = container.GetDefaultDatabase().Clone(context_);
        database = databaseCopy.get();
    }
    if (dialect && schemas && container.DefaultSchemas().GetCount() == 0)
        dialect->GetDefaultSchemaNames(*context_, container.DefaultSchemas());

    Prepare();
    WithClose(
        [&] {
            Open();
            std::unique_ptr<TastTokenIdentifier> publicSchema =
                dialect ? dialect->GetPublicSchemaName(*context_) : nullptr;
            // An empty public schema counts as none. Otherwise it could be compared with the empty
            // schema of objects that have none.
            if (publicSchema && publicSchema->IsEmpty()) publicSchema.reset();
            auto schema = TastNodeBase::New<TastTokenIdentifier>(context_);
            auto name = TastNodeBase::New<TastTokenIdentifier>(context_);
            // StopLoading is looked at before each row, so a stopped load keeps the objects added
            // so far and still goes through Close.
            while (!Eof() && !container.StopLoading) {
                const TvtMetadataObjectClass cls = GetObjectClass();
                if (cls == mokOther) {
                    Next();
                    continue;
                }
                bool system = IsSystemObject();
                // Both identifiers are reused for all rows. GetSchemaAndName of the data set
                // fetcher leaves the schema alone when its column is blank, so without this the
                // schema of the previous row would stick to this object.
                schema->Clear();
                name->Clear();
                GetSchemaAndName(*schema, *name);
                if (name->IsEmpty()) {
                    Next();
                    continue;
                }
                std::unique_ptr<TvtMetadataObject> object = NewObject(cls, &container, context_);
                // Must come before the public schema is cleared below, since the test needs the
                // schema as it was read. It can only turn the mark on; a row already marked as
                // system stays so.
                if (!system && schemas && !schema->IsEmpty() && systemSchemas_->GetCount() > 0)
                    system = systemSchemas_->ContainsIdentifier(*schema);
                // Objects of the public schema are stored without a schema. With PUBLIC as that
                // schema, PUBLIC.EMP becomes plain EMP, while HR.EMP keeps HR.
                if (publicSchema && context_->SameIdentifiers(publicSchema.get(), schema.get())) schema->Clear();
                object->SetDatabase(database);
                // Objects read over a server link keep the link (the
                // catalog's database names carry none).
                if (database && database->GetLinkName() && !database->GetLinkName()->IsEmpty())
                    object->SetLinkName(database->GetLinkName());
                object->SetSchema(schema.get());
                object->SetName(name.get());
                object->System = system;
                object->Description = GetDescription();
                object->LongDescription = GetLongDescription();
                // Asked once names, System and both descriptions are set, so the filter can judge
                // by them. A rejected object is freed at the end of the pass.
                if (!filter || filter->Accepts(*object)) {
                    // Taken before the move, which leaves `object` empty; from then on the
                    // container holds the object.
                    TvtMetadataObject* added = object.get();
                    container.AddObject(std::move(object));
                    if (auto* synonym = dynamic_cast<TvtMetadataSynonym*>(added)) {
                        auto refDatabase = TastNodeBase::New<TSQLQualifiedName>(context_);
                        auto refSchema = TastNodeBase::New<TastTokenIdentifier>(context_);
                        auto refName = TastNodeBase::New<TastTokenIdentifier>(context_);
                        // Read only for accepted synonyms, and while the data set still stands on
                        // their row, so it has to come before Next.
                        GetSynonymTarget(*refDatabase, *refSchema, *refName);
                        // A target that names no database is taken to lie in the database being
                        // read.
                        if (IsQualifiedNameEmpty(refDatabase.get()) && !IsQualifiedNameEmpty(database))
                            refDatabase = database->Clone(context_);
                        if (publicSchema && context_->SameIdentifiers(publicSchema.get(), refSchema.get()))
                            refSchema->Clear();
                        synonym->SetRefDatabase(refDatabase.get());
                        synonym->SetRefSchema(refSchema.get());
                        synonym->SetRefName(refName.get());
                        // A synonym not marked so far becomes a system object when the schema of
                        // its target is in the system list.
                        if (!synonym->System && schemas && !refSchema->IsEmpty() && systemSchemas_->GetCount() > 0)
                            synonym->System = systemSchemas_->ContainsIdentifier(*refSchema);
                    }
                    // Worked out last, after the synonym's target is in place. If the check
                    // throws, the object is shown and the load goes on.
                    try {
                        added->Visible = container.IsObjectVisible(*added);
                    } catch (const std::exception&) {
                        added->Visible = true;
                    }
                }
                Next();
            }
        },
        [&] { Close(); });
    // Offline, the columns are loaded at once, after Close has released the listing. A failure
    // here is swallowed, so the objects already read are kept.
    if (container.GetOffline()) {
        try {
            container.LoadAllFields();
        } catch (const std::exception&) {
        }
    }
}

// Compares the type value with the configured lists in the order table, view, procedure, synonym;
// the first list that holds it wins. The system lists count too, as the System mark is worked out
// apart from this. No type value, or one in no list, gives DefaultObjectClass; if that is
// mokOther, FetchObjects skips the row.
TvtMetadataObjectClass TvtBaseMetadataObjectsFetcherVariants::GetObjectClass() {
    const TvtVariant t = GetObjectTypeValue();
    if (t.IsUnassigned()) return DefaultObjectClass;
    if (VariantInValues(t, TableTypeValues) || VariantInValues(t, SystemTableTypeValues)) return mokTable;
    if (VariantInValues(t, ViewTypeValues) || VariantInValues(t, SystemViewTypeValues)) return mokView;
    if (VariantInValues(t, ProcedureTypeValues) || VariantInValues(t, SystemProcedureTypeValues)) return mokProcedure;
    if (VariantInValues(t, SynonymTypeValues) || VariantInValues(t, SystemSynonymTypeValues)) return mokSynonym;
    return DefaultObjectClass;
}

// Takes the first source that has a value: the user flag, then the system flag, then the object
// type. The user flag works in reverse: with UserFlagValues holding "Y", a row with "N" is a
// system object, and the system flag is not looked at any more. With no source at all the object
// is not a system one.
bool TvtBaseMetadataObjectsFetcherVariants::IsSystemObject() {
    const TvtVariant u = GetUserValue();
    if (!u.IsUnassigned()) return !VariantInValues(u, UserFlagValues);
    const TvtVariant s = GetSystemValue();
    if (!s.IsUnassigned()) return VariantInValues(s, SystemFlagValues);
    const TvtVariant t = GetObjectTypeValue();
    if (!t.IsUnassigned())
        return VariantInValues(t, SystemTableTypeValues) || VariantInValues(t, SystemViewTypeValues) ||
               VariantInValues(t, SystemProcedureTypeValues) || VariantInValues(t, SystemSynonymTypeValues);
    return false;
}

// Looks up all columns as optional, so a listing may lack any of them. The pointers belong to
// Dataset and have to be looked up again whenever it is replaced.
void TvtMetadataObjectFetcherFromDataset::ResolveFields() {
    schemaField_ = Optional(Dataset, SchemaFieldName);
    nameField_ = Optional(Dataset, NameFieldName);
    typeField_ = Optional(Dataset, TypeFieldName);
    systemField_ = Optional(Dataset, SystemFieldName);
    userField_ = Optional(Dataset, UserFieldName);
    descriptionField_ = Optional(Dataset, DescriptionFieldName);
    longDescriptionField_ = Optional(Dataset, LongDescriptionFieldName);
    targetNameField_ = Optional(Dataset, SynonymTargetNameFieldName);
    targetSchemaField_ = Optional(Dataset, SynonymTargetSchemaFieldName);
    targetDatabaseField_ = Optional(Dataset, SynonymTargetDatabaseFieldName);
    targetField_ = Optional(Dataset, SynonymTargetFieldName);
}

void TvtMetadataObjectFetcherFromDataset::Prepare() { ResolveFields(); }

void TvtMetadataObjectFetcherFromDataset::Open() {
    if (Dataset && !Dataset->Active()) Dataset->Open();
}

bool TvtMetadataObjectFetcherFromDataset::Eof() {
    return !Dataset || !Dataset->Active() || Dataset->Eof() || Dataset->IsEmpty();
}

void TvtMetadataObjectFetcherFromDataset::Next() {
    if (Dataset) Dataset->Next();
}

std::string TvtMetadataObjectFetcherFromDataset::TextOf(TField* field, bool trim) const {
    return FieldText(field, trim);
}

// A missing column gives an unassigned variant, which GetObjectClass and IsSystemObject read as
// "no information" and pass over.
TvtVariant TvtMetadataObjectFetcherFromDataset::ValueOf(TField* field) {
    if (!field) return TvtVariant();
    return TvtVariant(field->Value());
}

void TvtMetadataObjectFetcherFromDataset::GetSchemaAndName(TastTokenIdentifier& schema, TastTokenIdentifier& name) {
    const bool cs = CaseSensitive();
    name.SetCaseSensitive(cs);
    name.SetText(TextOf(nameField_, TrimValues));
    const std::string s = TextOf(schemaField_, TrimValues);
    // A blank schema leaves `schema` as the caller passed it, so the caller has to clear it first.
    if (!s.empty()) {
        schema.SetCaseSensitive(cs);
        schema.SetText(s);
    }
}

// Reads the target in one of two layouts: separate columns for name, schema and database, or one
// column with the whole name, which the dialect parses. Parts that are not found stay as passed
// in, empty in the case of FetchObjects.
void TvtMetadataObjectFetcherFromDataset::GetSynonymTarget(TSQLQualifiedName& database, TastTokenIdentifier& schema,
                                                           TastTokenIdentifier& name) {
    const bool cs = CaseSensitive();
    // A configured name column selects the first layout even when the data set lacks it; the
    // target name is then empty and the single column is not tried.
    if (targetNameField_ || !SynonymTargetNameFieldName.empty()) {
        name.SetCaseSensitive(cs);
        name.SetText(TextOf(targetNameField_, TrimValues));
        const std::string s = TextOf(targetSchemaField_, TrimValues);
        if (!s.empty()) {
            schema.SetCaseSensitive(cs);
            schema.SetText(s);
        }
        const std::string d = TextOf(targetDatabaseField_, TrimValues);
        if (!d.empty()) database.AddIdentifierPart(d, cs);
        return;
    }
    if (!targetField_) return;
    const std::string text = TextOf(targetField_, TrimValues);
    if (text.empty()) return;
    std::unique_ptr<TSQLQualifiedName> full;
    try {
        full = context_->StrToQualifiedName(text);
    } catch (const std::exception&) {
        return;  // a target the dialect cannot read: no target
    }
    if (!full || full->GetCount() == 0) return;
    // Takes the name from the right end, then the schema, and leaves the rest as the database.
    // "SALES.HR.EMP" gives EMP, HR and SALES. In a dialect without schemas, "HR.EMP" gives the
    // name EMP and the database HR.
    std::unique_ptr<TastNode> part = full->ExtractNamePart();
    if (auto* id = dynamic_cast<TastTokenIdentifier*>(part.get())) name.Assign(*id);
    if (DialectSupportsSchemas(context_) && full->GetCount() > 0) {
        part = full->ExtractNamePart();
        if (auto* id = dynamic_cast<TastTokenIdentifier*>(part.get())) schema.Assign(*id);
    }
    if (full->GetCount() > 0) database.Assign(*full);
}

TvtMetadataObjectFetcherFromQuery::~TvtMetadataObjectFetcherFromQuery() = default;

// Puts the filter into the SQL text, so that the server can leave out rows early. FetchObjects
// still asks the filter for each object, so a query without markers gives the right objects too,
// only by reading more rows.
std::string TvtMetadataObjectFetcherFromQuery::ExpandedSQL() const {
    // The position in this array is also the kind number handed to BuildFilterSQL, so the order
    // must not change: tables, views, procedures, synonyms.
    static const char* const tokens[4] = {kvtTablesFilterPlaceholder, kvtViewsFilterPlaceholder,
                                          kvtProceduresFilterPlaceholder, kvtSynonymsFilterPlaceholder};
    std::string text = SQL;
    for (int kind = 0; kind < 4; ++kind) {
        if (text.find(tokens[kind]) == std::string::npos) continue;
        std::string condition = Filter ? TvtMetadataFilter::BuildFilterSQL(Filter, context_, SchemaFieldName,
                                                                           NameFieldName, kind, "%", "_")
                                       : std::string();
        // A condition that is always true keeps the statement valid when there is nothing to
        // filter: "WHERE X AND marker" becomes "WHERE X AND (0=0)".
        if (condition.empty()) condition = "(0=0)";
        text = ReplaceWideText(text, tokens[kind], condition, rfReplaceAll);
    }
    return text;
}

void TvtMetadataObjectFetcherFromQuery::Prepare() {
    // A result that is still open is used again; otherwise the query runs now. Dataset must point
    // to it before the columns are looked up.
    if (!ownDataset_ || !ownDataset_->Active()) {
        ownDataset_ = RunCatalogQuery(context_, ExpandedSQL());
        Dataset = ownDataset_.get();
    }
    ResolveFields();
}

void TvtMetadataObjectFetcherFromQuery::Close() {
    // Dataset only borrows the owned result, so it is cleared along with it. The next Prepare
    // finds no result and runs the query anew.
    ownDataset_.reset();
    Dataset = nullptr;
}

// ---- relations

bool TvtBaseMetadataRelationsFetcher::CaseSensitive() const { return DialectCaseSensitive(context_); }

// Moves past a relation that is not stored, using nil for object and relation. The step comes
// before the test because BeginRelation was not called: NextFieldPair first records the current
// row's ordinal and id, and only then can EndOfFieldPairs tell whether the next row still belongs
// to it. This also makes sure that at least one row is consumed where each row holds one pair.
void TvtBaseMetadataRelationsFetcher::SkipRelation() {
    BeginFieldPairs(nullptr, nullptr);
    do {
        NextFieldPair(nullptr, nullptr);
    } while (!EndOfFieldPairs(nullptr, nullptr));
    EndFieldPairs(nullptr, nullptr);
}

// Stores each relation on its key object, which must already be in `container`; rows whose key
// object is not found there, or which name no child, are skipped. The child is kept by name only
// and is not looked up.
void TvtBaseMetadataRelationsFetcher::FetchRelations(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                                                     const TSQLQualifiedName* database) {
    Filter = filter;
    Container = &container;
    UpdateBracket bracket(container);
    const bool databases = DialectSupportsDatabases(context_);
    std::unique_ptr<TSQLQualifiedName> fallback;
    if (databases && IsQualifiedNameEmpty(database) && !IsQualifiedNameEmpty(&container.GetDefaultDatabase()))
        fallback = container.GetDefaultDatabase().Clone(context_);
    // Fills in a database that the row left out: the one asked for, else a copy of the container's
    // default. A dialect without databases leaves it empty.
    auto withDefault = [&](TSQLQualifiedName& db) {
        if (!databases || !IsQualifiedNameEmpty(&db)) return;
        if (!IsQualifiedNameEmpty(database))
            db.Assign(*database);
        else if (fallback)
            db.Assign(*fallback);
    };

    Prepare();
    WithClose(
        [&] {
            Open();
            auto keyDb = TastNodeBase::New<TSQLQualifiedName>(context_);
            auto keySchema = TastNodeBase::New<TastTokenIdentifier>(context_);
            auto keyName = TastNodeBase::New<TastTokenIdentifier>(context_);
            auto childDb = TastNodeBase::New<TSQLQualifiedName>(context_);
            auto childSchema = TastNodeBase::New<TastTokenIdentifier>(context_);
            auto childName = TastNodeBase::New<TastTokenIdentifier>(context_);
            auto keyField = TastNodeBase::New<TSQLQualifiedName>(context_);
            auto childField = TastNodeBase::New<TSQLQualifiedName>(context_);
            while (!Eof() && !container.StopLoading) {
                keyDb->Clear();
                keySchema->Clear();
                keyName->Clear();
                GetKeyObjectName(*keyDb, *keySchema, *keyName);
                withDefault(*keyDb);
                TvtMetadataObject* key =
                    keyName->IsEmpty() ? nullptr : container.FindObjectByParts(keyName.get(), keySchema.get(), keyDb.get());
                // The child is read only when the key object was found. The test below looks at
                // `key` first, so a child name left from an earlier row is never used.
                if (key) {
                    childDb->Clear();
                    childSchema->Clear();
                    childName->Clear();
                    GetChildObjectName(*childDb, *childSchema, *childName);
                    withDefault(*childDb);
                }
                if (!key || childName->IsEmpty()) {
                    SkipRelation();
                    NextRelation();
                    continue;
                }
                TvtMetadataRelationsList& relations = key->GetRelations();
                // The relation joins the list before it is filled, so the search for an equal one
                // further down can also find this one.
                TvtMetadataRelation* relation = relations.AddRelation();
                relation->SetChildSchema(childSchema.get());
                relation->SetChildName(childName.get());
                relation->SetChildDatabase(childDb.get());
                // Must come before the first EndOfFieldPairs, as it resets the state by which the
                // data set fetcher sees where a relation ends.
                BeginRelation(key, relation);
                BeginFieldPairs(key, relation);
                while (!EndOfFieldPairs(key, relation)) {
                    keyField->Clear();
                    childField->Clear();
                    // The child field comes before the key field in this call, the reverse of the
                    // two lines that follow.
                    ReadFieldPair(key, relation, *childField, *keyField);
                    relation->KeyFields.Add(*keyField);
                    relation->ChildFields.Add(*childField);
                    NextFieldPair(key, relation);
                }
                EndFieldPairs(key, relation);
                EndRelation(key, relation);
                // The newer of two equal relations stays.
                const int earlier = relations.IndexOfRelation(relation->KeyFields.Names(), &relation->GetChildSchema(),
                                                              &relation->GetChildDatabase(),
                                                              relation->ChildFields.Names(), &relation->GetChildName());
                if (earlier >= 0 && relations.GetRelation(earlier) != relation) relations.Delete(earlier);
                // Moves the data set only when one row holds a whole relation; with one pair per
                // row, reading the pairs has already moved it to the next relation.
                NextRelation();
            }
        },
        [&] { Close(); });
}

std::string TvtMetadataRelationsFetcherFromDataset::TextOf(TField* field) const { return FieldText(field, TrimValues); }

// The names of both objects and both fields must exist if they are configured. Databases, schemas,
// ordinal and relation id may be missing, and EndOfFieldPairs then does without them.
void TvtMetadataRelationsFetcherFromDataset::Prepare() {
    keyDatabase_ = Optional(Dataset, KeyDatabaseFieldName);
    keySchema_ = Optional(Dataset, KeySchemaFieldName);
    keyName_ = Required(Dataset, KeyNameFieldName);
    childDatabase_ = Optional(Dataset, ChildDatabaseFieldName);
    childSchema_ = Optional(Dataset, ChildSchemaFieldName);
    childName_ = Required(Dataset, ChildNameFieldName);
    keyField_ = Required(Dataset, KeyFieldFieldName);
    childField_ = Required(Dataset, ChildFieldFieldName);
    ordinal_ = Optional(Dataset, OrdinalFieldName);
    relationId_ = Optional(Dataset, RelationIdFieldName);
}

void TvtMetadataRelationsFetcherFromDataset::Open() {
    if (Dataset && !Dataset->Active()) Dataset->Open();
    // Both values mean "no relation begun": an ordinal cannot exceed INT_MAX and an index that
    // high is past the end of a list, so EndOfFieldPairs answers true until BeginRelation or
    // BeginFieldPairs sets them.
    lastOrdinal_ = INT_MAX;
    pairIndex_ = INT_MAX;
}

bool TvtMetadataRelationsFetcherFromDataset::Eof() { return !Dataset || !Dataset->Active() || Dataset->Eof(); }

// Shared by the key and the child side. Schema and database are left alone when blank, so the
// caller must pass them cleared; FetchRelations then fills in the database.
void TvtMetadataRelationsFetcherFromDataset::ReadName(TField* database, TField* schema, TField* name,
                                                      TSQLQualifiedName& db, TastTokenIdentifier& s,
                                                      TastTokenIdentifier& n) {
    const bool cs = CaseSensitive();
    n.SetCaseSensitive(cs);
    n.SetText(TextOf(name));
    const std::string st = TextOf(schema);
    if (!st.empty()) {
        s.SetCaseSensitive(cs);
        s.SetText(st);
    }
    const std::string dt = TextOf(database);
    if (!dt.empty()) db.AddIdentifierPart(dt, cs);
}

void TvtMetadataRelationsFetcherFromDataset::GetKeyObjectName(TSQLQualifiedName& database, TastTokenIdentifier& schema,
                                                              TastTokenIdentifier& name) {
    ReadName(keyDatabase_, keySchema_, keyName_, database, schema, name);
}

void TvtMetadataRelationsFetcherFromDataset::GetChildObjectName(TSQLQualifiedName& database,
                                                                TastTokenIdentifier& schema, TastTokenIdentifier& name) {
    ReadName(childDatabase_, childSchema_, childName_, database, schema, name);
}

void TvtMetadataRelationsFetcherFromDataset::BeginRelation(TvtMetadataObject*, TvtMetadataRelation*) {
    // Lies below any int ordinal, so the first row of a relation is accepted whatever its number.
    // EndOfFieldPairs also reads it as "no pair read yet" and leaves the id test out.
    lastOrdinal_ = INT64_MIN;
    pairIndex_ = INT_MIN + 1;
    lastRelationId_ = relationId_ && !Eof() ? TextOf(relationId_) : std::string();
}

// Matters only in the layered layout, where one row holds all fields of a relation as lists split
// at semicolons. The nil arguments of SkipRelation leave both lists empty, so its walk ends at
// once and NextRelation moves on.
void TvtMetadataRelationsFetcherFromDataset::BeginFieldPairs(TvtMetadataObject* keyObject,
                                                             TvtMetadataRelation* relation) {
    if (!Layered()) return;
    keyNames_.clear();
    childNames_.clear();
    if (keyObject && relation && keyField_ && childField_ && !Eof()) {
        keyNames_ = SplitFieldList(TextOf(keyField_));
        childNames_ = SplitFieldList(TextOf(childField_));
    }
    pairIndex_ = 0;
}

void TvtMetadataRelationsFetcherFromDataset::ReadFieldPair(TvtMetadataObject*, TvtMetadataRelation*,
                                                           TSQLQualifiedName& childField, TSQLQualifiedName& keyField) {
    const bool cs = CaseSensitive();
    std::string k, c;
    if (Layered()) {
        // A pair needs an entry in both lists. Outside that range the two names are left empty, as
        // the caller cleared them.
        if (pairIndex_ < 0 || pairIndex_ >= static_cast<int>(keyNames_.size()) ||
            pairIndex_ >= static_cast<int>(childNames_.size()))
            return;
        k = keyNames_[static_cast<size_t>(pairIndex_)];
        c = childNames_[static_cast<size_t>(pairIndex_)];
    } else {
        k = TextOf(keyField_);
        c = TextOf(childField_);
    }
    keyField.AddIdentifierPart(k, cs);
    childField.AddIdentifierPart(c, cs);
}

// In the layered layout the shorter list decides: "A;B" against "X" gives the single pair A and X.
// Otherwise the pairs lie in successive rows, and a relation ends at the end of the data, at an
// ordinal that does not rise, or at a new relation id.
bool TvtMetadataRelationsFetcherFromDataset::EndOfFieldPairs(TvtMetadataObject*, TvtMetadataRelation*) {
    if (Layered())
        return pairIndex_ >= static_cast<int>(keyNames_.size()) || pairIndex_ >= static_cast<int>(childNames_.size());
    if (Eof()) return true;
    // Rows with ordinals 1, 2, 1 give two relations. 1 and 2 each exceed the last ordinal; the
    // third row has 1, which is not above 2, so it begins the next relation.
    if (ordinal_ && FieldNumber(ordinal_) <= lastOrdinal_) return true;
    // Catches a change of relation that the ordinal misses, as when relation A ends with 1 and the
    // next row has 2 but belongs to B.
    if (relationId_ && lastOrdinal_ != INT64_MIN && TextOf(relationId_) != lastRelationId_) return true;
    return false;
}

void TvtMetadataRelationsFetcherFromDataset::NextFieldPair(TvtMetadataObject*, TvtMetadataRelation*) {
    if (Layered()) {
        if (pairIndex_ < static_cast<int>(keyNames_.size()) && pairIndex_ < static_cast<int>(childNames_.size()))
            ++pairIndex_;
        return;
    }
    if (Eof()) return;
    // Remembers the row just read before the data set moves, for the comparison in
    // EndOfFieldPairs. Without an ordinal column the value is one above the starting mark, which
    // says that a pair has been read and turns the id test on.
    lastOrdinal_ = ordinal_ ? FieldNumber(ordinal_) : INT64_MIN + 1;
    if (relationId_) lastRelationId_ = TextOf(relationId_);
    Dataset->Next();
}

void TvtMetadataRelationsFetcherFromDataset::NextRelation() {
    // In the flat layout NextFieldPair has already passed the last row of the relation; another
    // step here would lose the first pair of the next one.
    if (Layered() && Dataset && !Eof()) Dataset->Next();
}

void TvtMetadataRelationsFetcherFromQuery::Prepare() {
    // The SQL runs as it stands, without the filter markers that object queries may hold. The
    // column lookup follows, as it needs the new Dataset.
    if (!ownDataset_ || !ownDataset_->Active()) {
        ownDataset_ = RunCatalogQuery(context_, SQL);
        Dataset = ownDataset_.get();
    }
    TvtMetadataRelationsFetcherFromDataset::Prepare();
}

void TvtMetadataRelationsFetcherFromQuery::Close() {
    ownDataset_.reset();
    Dataset = nullptr;
}

// ---- databases and schemas

void TvtBaseMetadataDatabasesFetcher::FetchDatabases(TSQLQualifiedNamesList& list) {
    Prepare();
    WithClose(
        [&] {
            Open();
            while (!Eof()) {
                // Made anew for each row because the list takes it over. Rows without a name are
                // passed over.
                auto name = TastNodeBase::New<TSQLQualifiedName>(context_);
                GetDatabaseName(*name);
                if (!IsQualifiedNameEmpty(name.get())) list.Add(std::move(name));
                Next();
            }
        },
        [&] { Close(); });
}

void TvtMetadataDatabasesFetcherFromDataset::Prepare() { name_ = Required(Dataset, NameFieldName); }
void TvtMetadataDatabasesFetcherFromDataset::Open() {
    if (Dataset && !Dataset->Active()) Dataset->Open();
}
bool TvtMetadataDatabasesFetcherFromDataset::Eof() { return !Dataset || !Dataset->Active() || Dataset->Eof(); }
void TvtMetadataDatabasesFetcherFromDataset::Next() {
    if (Dataset) Dataset->Next();
}
void TvtMetadataDatabasesFetcherFromDataset::GetDatabaseName(TSQLQualifiedName& name) {
    name.Clear();
    const std::string text = FieldText(name_, TrimValues);
    if (!text.empty()) name.AddIdentifierPart(text, DialectCaseSensitive(context_));
}

void TvtMetadataDatabasesFetcherFromQuery::Prepare() {
    // With no SQL the query step is left out. If Dataset is nil as well, the name column stays nil
    // and Eof is true at once, so the list gets no entries instead of an error.
    if ((!ownDataset_ || !ownDataset_->Active()) && !SQL.empty()) {
        ownDataset_ = RunCatalogQuery(context_, SQL);
        Dataset = ownDataset_.get();
    }
    TvtMetadataDatabasesFetcherFromDataset::Prepare();
}
void TvtMetadataDatabasesFetcherFromQuery::Close() {
    ownDataset_.reset();
    Dataset = nullptr;
}

void TvtBaseMetadataSchemasFetcher::FetchSchemas(TSQLIdentifiersCollection& list) {
    Prepare();
    WithClose(
        [&] {
            Open();
            auto name = TastNodeBase::New<TastTokenIdentifier>(context_);
            while (!Eof()) {
                name->Clear();
                GetSchemaName(*name);
                // One identifier serves all rows, so its content is copied into a new entry of the
                // list. Rows without a name add nothing.
                if (!name->IsEmpty()) static_cast<TastTokenIdentifier*>(list.AddNew())->Assign(*name);
                Next();
            }
        },
        [&] { Close(); });
}

void TvtMetadataSchemasFetcherFromDataset::Prepare() { name_ = Required(Dataset, NameFieldName); }
void TvtMetadataSchemasFetcherFromDataset::Open() {
    if (Dataset && !Dataset->Active()) Dataset->Open();
}
bool TvtMetadataSchemasFetcherFromDataset::Eof() { return !Dataset || !Dataset->Active() || Dataset->Eof(); }
void TvtMetadataSchemasFetcherFromDataset::Next() {
    if (Dataset) Dataset->Next();
}
void TvtMetadataSchemasFetcherFromDataset::GetSchemaName(TastTokenIdentifier& name) {
    name.Clear();
    const std::string text = FieldText(name_, TrimValues);
    if (text.empty()) return;
    name.SetCaseSensitive(DialectCaseSensitive(context_));
    name.SetText(text);
}

void TvtMetadataSchemasFetcherFromQuery::Prepare() {
    // As for databases, an empty SQL text runs nothing, and with no Dataset the result is an empty
    // list.
    if ((!ownDataset_ || !ownDataset_->Active()) && !SQL.empty()) {
        ownDataset_ = RunCatalogQuery(context_, SQL);
        Dataset = ownDataset_.get();
    }
    TvtMetadataSchemasFetcherFromDataset::Prepare();
}
void TvtMetadataSchemasFetcherFromQuery::Close() {
    ownDataset_.reset();
    Dataset = nullptr;
}

// ---- columns

void TvtBaseMetadataFieldsFetcher::FetchFields(TvtMetadataFieldsList& list) {
    // Merges the rows into `list` by column name without clearing it first: a known field is
    // updated, an unknown one is added. Two rows with the same name therefore end in one field,
    // not two.
    Prepare();
    WithClose(
        [&] {
            // Opened inside the body, so the update of the list ends before Close runs, also when
            // a row throws.
            UpdateBracket bracket(list);
            Open();
            auto name = TastNodeBase::New<TSQLQualifiedName>(context_);
            while (!Eof()) {
                name->Clear();
                GetFieldName(*name);
                if (!IsQualifiedNameEmpty(name.get())) {
                    int index = list.IndexOf(*name);
                    TvtMetadataField* field = nullptr;
                    if (index < 0) {
                        field = list.AddField();
                        field->SetName(name.get());
                    } else {
                        field = list.GetField(index);
                    }
                    UpdateBracket fieldBracket(*field);
                    // Descriptions only fill gaps, so a text the field already has is kept. The
                    // values below replace the old ones, but only where the fetcher says it has
                    // them; otherwise the field keeps what it had.
                    if (field->ShortDescription.empty() && HasDescription()) field->ShortDescription = GetDescription();
                    if (field->LongDescription.empty() && HasLongDescription())
                        field->LongDescription = GetLongDescription();
                    if (HasTypeName()) {
                        std::string type = GetTypeName();
                        // Keeps the bare type name, as size and scale have values of their own:
                        // "VARCHAR(20)" becomes VARCHAR, and "NUMERIC (10,2)" becomes NUMERIC once
                        // the blank is trimmed.
                        const size_t paren = type.find('(');
                        if (paren != std::string::npos) type.resize(paren);
                        field->FieldTypeName = Trimmed(type);
                    }
                    if (HasSize()) field->Size = GetSize();
                    if (HasPrecision()) field->Precision = GetPrecision();
                    if (HasScale()) field->Scale = GetScale();
                    if (HasPrimaryKey()) field->PrimaryKey = GetPrimaryKey();
                    if (HasNullable()) field->Nullable = GetNullable();
                    if (HasReadOnly()) field->ReadOnly = GetReadOnly();
                }
                Next();
            }
        },
        [&] { Close(); });
}

namespace {

// Turns a catalog value into a flag, and the first rule that applies decides. No value gives
// `base`, and a real Boolean is taken as it is, whatever the lists say. With a list of true
// values, only its members are true: "YES" in the list makes "NO" false. With only a list of false
// values, all but its members are true: "N" in the list makes "Y" true. With no list the value is
// converted, and `base` is used if that fails.
bool ClassifyFlag(const TvtVariant& v, const TvtVariant& trueValues, const TvtVariant& falseValues, bool base) {
    if (v.IsUnassigned()) return base;
    if (v.GetKind() == TvtVariant::Kind::Value && v.Value().Kind() == TDbValueKind::Boolean)
        return v.Value().RawBoolean();
    if (!trueValues.IsUnassigned()) return VariantInValues(v, trueValues);
    if (!falseValues.IsUnassigned()) return !VariantInValues(v, falseValues);
    bool b = base;
    return v.TryAsBoolean(b) ? b : base;
}

}  // namespace

bool TvtBaseMetadataFieldsFetcherVariants::GetPrimaryKey() {
    return ClassifyFlag(GetPrimaryKeyValue(), PrimaryKeyTrueValues, PrimaryKeyFalseValues, false);
}
bool TvtBaseMetadataFieldsFetcherVariants::GetNullable() {
    // Nullable falls back to true, unlike the other two flags: a column is taken to accept nulls
    // unless the catalog says otherwise.
    return ClassifyFlag(GetNullableValue(), NullableTrueValues, NullableFalseValues, true);
}
bool TvtBaseMetadataFieldsFetcherVariants::GetReadOnly() {
    return ClassifyFlag(GetReadOnlyValue(), ReadOnlyTrueValues, ReadOnlyFalseValues, false);
}

void TvtMetadataFieldsFetcherFromDataset::Prepare() {
    // A missing data set is an error here, where the other data set fetchers would read it as an
    // empty listing. Only the name column is mandatory; the others may be absent.
    if (!Dataset) throw EDatabaseError("Field '" + NameFieldName + "' not found");
    name_ = &Dataset->FieldByName(NameFieldName);
    primaryKey_ = Optional(Dataset, PrimaryKeyFieldName);
    nullable_ = Optional(Dataset, NullableFieldName);
    readOnly_ = Optional(Dataset, ReadOnlyFieldName);
    typeName_ = Optional(Dataset, TypeNameFieldName);
    size_ = Optional(Dataset, SizeFieldName);
    precision_ = Optional(Dataset, PrecisionFieldName);
    scale_ = Optional(Dataset, ScaleFieldName);
    defaultValue_ = Optional(Dataset, DefaultValueFieldName);
    description_ = Optional(Dataset, DescriptionFieldName);
    longDescription_ = Optional(Dataset, LongDescriptionFieldName);
}

void TvtMetadataFieldsFetcherFromDataset::Open() {
    if (Dataset && !Dataset->Active()) Dataset->Open();
}
bool TvtMetadataFieldsFetcherFromDataset::Eof() {
    // An empty data set counts as finished, so FetchFields does not read a name from it.
    return !Dataset || !Dataset->Active() || Dataset->Eof() || Dataset->IsEmpty();
}
void TvtMetadataFieldsFetcherFromDataset::Next() {
    if (Dataset) Dataset->Next();
}
void TvtMetadataFieldsFetcherFromDataset::GetFieldName(TSQLQualifiedName& name) {
    name.Clear();
    const std::string text = FieldText(name_, TrimValues);
    // A blank name leaves `name` empty, and FetchFields then skips the row.
    if (!text.empty()) name.AddIdentifierPart(text, DialectCaseSensitive(context_));
}
// For the three flags a missing column gives an unassigned variant, so ClassifyFlag answers with
// its default.
TvtVariant TvtMetadataFieldsFetcherFromDataset::GetPrimaryKeyValue() {
    return primaryKey_ ? TvtVariant(primaryKey_->Value()) : TvtVariant();
}
TvtVariant TvtMetadataFieldsFetcherFromDataset::GetNullableValue() {
    return nullable_ ? TvtVariant(nullable_->Value()) : TvtVariant();
}
TvtVariant TvtMetadataFieldsFetcherFromDataset::GetReadOnlyValue() {
    return readOnly_ ? TvtVariant(readOnly_->Value()) : TvtVariant();
}
std::string TvtMetadataFieldsFetcherFromDataset::GetTypeName() { return FieldText(typeName_, TrimValues); }
// The three numbers are 0 when the column is missing, null or blank.
int TvtMetadataFieldsFetcherFromDataset::GetSize() { return FieldNumber(size_); }
int TvtMetadataFieldsFetcherFromDataset::GetPrecision() { return FieldNumber(precision_); }
int TvtMetadataFieldsFetcherFromDataset::GetScale() { return FieldNumber(scale_); }
std::string TvtMetadataFieldsFetcherFromDataset::GetDefaultValue() { return FieldText(defaultValue_, TrimValues); }
// Descriptions keep their blanks whatever TrimValues says, unlike names and types.
std::string TvtMetadataFieldsFetcherFromDataset::GetDescription() { return FieldText(description_, false); }
std::string TvtMetadataFieldsFetcherFromDataset::GetLongDescription() { return FieldText(longDescription_, false); }

void TvtMetadataFieldsFetcherFromQuery::Prepare() {
    // An open result is reused, otherwise the query runs. This must come before the inherited
    // Prepare, which throws when Dataset is nil.
    if (!ownDataset_ || !ownDataset_->Active()) {
        ownDataset_ = RunCatalogQuery(context_, SQL);
        Dataset = ownDataset_.get();
    }
    TvtMetadataFieldsFetcherFromDataset::Prepare();
}
void TvtMetadataFieldsFetcherFromQuery::Close() {
    // Frees the result and the columns with it; the pointers found in Prepare are void until the
    // next Prepare sets them again.
    ownDataset_.reset();
    Dataset = nullptr;
}
