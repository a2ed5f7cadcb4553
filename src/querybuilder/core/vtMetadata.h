#pragma once
// The query builder's own catalog of the database: the objects a query can
// select from (tables, views, procedures, synonyms), their columns, the
// foreign-key relations between them and the parameters of procedures, and
// the container that owns them, finds them by the names written in a query
// and stores itself as XML (vtMetadataXML.cpp).
//
// Every catalog object belongs to one SQL context, which supplies the dialect
// (syntax provider), the metadata provider and the identifier comparison.
// Names are syntax-tree nodes: an identifier is a TastTokenIdentifier, a
// dotted name a TSQLQualifiedName whose parts are stored rightmost first.
//
//   TvtBaseSQLContext context;               // with a syntax provider set
//   TvtMetadataContainer catalog(&context);  // binds itself to the context
//   auto* t = new TvtMetadataTable(&catalog, &context);
//   t->SetSchema(context.StrToIdentifier("dbo").get());
//   t->SetName(context.StrToIdentifier("orders").get());
//   catalog.AddObject(t);                    // the container owns it now
//   t->GetFields().AddFieldByName("id");     // marks the field list loaded
//   catalog.FindObject(*context.ParseQualifiedName("dbo.orders"));
//
// Changes of plain values (the public data members) do not notify; the
// setters named Set... do, through TvtUpdatablePersistent::Changed, which
// reaches the owner when the outermost update bracket closes.
//
// Lifetime: a FROM source that binds to a catalog object keeps a weak handle
// (GetLifeToken) with the pointer, so a binding to an object that has been
// freed reads as unbound instead of dangling.
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/FieldType.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtStats.h"

class TvtBaseSQLContext;
class TvtBaseSyntaxProvider;
class TvtMetadataContainer;
class TvtMetadataObject;
class TSQLFromSource;
class TSQLFromObject;
class TXMLNode;
class TvtXMLElement;

enum TParamType { ptUnknown = 0, ptInput, ptOutput, ptInputOutput, ptResult };
enum TvtCardinality { cardNone = 0, cardOne, cardMany };

// "" for none, "1" for one, "*" for many; reading trims and upper-cases, and
// anything else reads as none.
std::string CardinalityToText(TvtCardinality value);
TvtCardinality TextToCardinality(const std::string& text);

class TvtMetadataBase : public TvtUpdatablePersistent {
public:
    TvtMetadataBase(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context)
        : TvtUpdatablePersistent(owner), context_(context) {}
    TvtBaseSQLContext* GetContext() const { return context_; }
    // A new element named `tag` holding this object; the caller appends it.
    virtual std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag);

protected:
    TvtBaseSQLContext* context_;
};

class TvtMetadataCollectionBase;

class TvtMetadataCollectionItemBase : public TvtMetadataBase {
public:
    TvtMetadataCollectionItemBase(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context);
    TvtMetadataCollectionBase* GetCollection() const { return collection_; }
    virtual void LoadFromXML(const TXMLNode& element) {}

private:
    TvtMetadataCollectionBase* collection_;
};

// An owned list of items of one class; every change notifies.
class TvtMetadataCollectionBase : public TvtMetadataBase {
public:
    using TvtMetadataBase::TvtMetadataBase;
    ~TvtMetadataCollectionBase() override;

    virtual std::string GetItemTag() const { return "item"; }
    int GetCount() const { return static_cast<int>(items_.size()); }
    TvtMetadataCollectionItemBase* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    int IndexOf(const TvtMetadataCollectionItemBase* item) const;
    void Clear();
    void Delete(int index);
    void Remove(TvtMetadataCollectionItemBase* item);
    void Move(int fromIndex, int toIndex);
    void SetCapacity(int capacity) { items_.reserve(static_cast<size_t>(capacity)); }
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;

protected:
    // Makes an item of the list's class (not yet in the list).
    virtual std::unique_ptr<TvtMetadataCollectionItemBase> NewItem() = 0;
    TvtMetadataCollectionItemBase* AddItem();
    TvtMetadataCollectionItemBase* Append(std::unique_ptr<TvtMetadataCollectionItemBase> item);

private:
    std::vector<std::unique_ptr<TvtMetadataCollectionItemBase>> items_;
};

// An owned list of qualified names: the key and child field lists of
// relations and the container's custom aggregate functions.
class TvtMetadataQualifiedNamesList : public TvtMetadataBase {
public:
    TvtMetadataQualifiedNamesList(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context)
        : TvtMetadataBase(owner, context), names_(context) {}
    // Appends a copy made in the list's context.
    int Add(const TSQLQualifiedName& name);
    int AddIdentifier(const TastTokenIdentifier& identifier);
    // Looks only at the entries whose object name (the rightmost part) is the
    // name's, through an index of the entries' upper-cased object names made
    // on the first look-up after a change (names equal under the dialect's
    // comparison have equal upper-cased parts): a name that no entry ends in
    // costs one hash look-up, so a call can be checked against a catalog of
    // many custom aggregates.
    int IndexOf(const TSQLQualifiedName& name) const;
    bool HasObjectNameOf(const TSQLQualifiedName& name) const;
    int Count() const { return names_.GetCount(); }
    TSQLQualifiedName* Items(int index) const { return names_.GetName(index); }
    void Clear();
    void Assign(const TvtMetadataQualifiedNamesList& source);
    const TSQLQualifiedNamesList& Names() const { return names_; }
    using TvtMetadataBase::SaveToXML;
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag, const std::string& itemTag) const;
    void LoadFromXML(const TXMLNode& element, const std::string& itemTag);

private:
    const std::vector<int>* EntriesNamed(const TSQLQualifiedName& name) const;
    void Indexed(int index) const;

    TSQLQualifiedNamesList names_;
    // The entries by the hash of their upper-cased object name; valid while
    // indexed_ (Add keeps it, the other changes drop it).
    mutable std::unordered_map<uint32_t, std::vector<int>> byObjectName_;
    mutable bool indexed_ = false;
};

// One column of a catalog object (or a result column of a query).
class TvtMetadataField : public TvtMetadataCollectionItemBase {
public:
    TvtMetadataField(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context);
    ~TvtMetadataField() override;

    const TSQLQualifiedName& GetName() const { return *name_; }
    // Copies the parts (nil clears).
    void SetName(const TSQLQualifiedName* name);
    // SQL text with identifier quotes where needed.
    std::string GetNameStr() const;
    std::string GetNameStrNotQuoted() const;
    // Empty text clears; text that is no name throws "Invalid object name".
    void SetNameStr(const std::string& text);
    // One identifier part from the node's token, else NameStr := its text.
    void SetNameFromNode(const TastNode& node);
    void SetNameFromToken(const TastTokenIdentifier& token);

    const std::string& GetExpression() const { return expression_; }
    // A non-empty text is parsed as an expression (a syntax error propagates
    // and nothing changes); empty clears. No notification.
    void SetExpression(const std::string& text);
    TastNode* GetExpressionAST() const { return expressionAST_.get(); }
    bool IsVirtualCalculatedField() const { return expressionAST_ != nullptr; }

    void Assign(const TvtMetadataField& source);
    // From a data set's column description (field or field definition):
    // name (case-sensitive unless the dialect folds case), type, size,
    // precision, nullable, read-only.
    void AssignFromColumn(const TColumnInfo& column, bool readOnly = false);

    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;
    void LoadFromXML(const TXMLNode& element) override;

    std::string AltName;
    std::string ShortDescription;
    std::string LongDescription;
    std::string FieldTypeName;
    TFieldType FieldType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    bool PrimaryKey = false;
    bool Nullable = true;
    bool ReadOnly = false;
    // The objects and columns this field's values come from.
    TvtStatsObjects StatsObjects;
    TvtStatsColumns StatsColumns;

private:
    std::unique_ptr<TSQLQualifiedName> name_;
    std::string expression_;
    std::unique_ptr<TastNode> expressionAST_;
};

class TvtMetadataFieldsList : public TvtMetadataCollectionBase {
public:
    using TvtMetadataCollectionBase::TvtMetadataCollectionBase;
    std::string GetItemTag() const override { return "field"; }

    // False until a field is added through one of the Add... operations; an
    // empty list that is loaded means the object has no columns. Clear keeps it.
    bool Loaded = false;

    TvtMetadataField* GetField(int index) const { return static_cast<TvtMetadataField*>(Items(index)); }
    TvtMetadataField* AddField();
    TvtMetadataField* AddFieldEx(const TSQLQualifiedName& name, TFieldType type, const std::string& altName,
                                 const std::string& longDescription, const std::string& shortDescription,
                                 bool readOnly, bool nullable, int size);
    // Throws "Invalid object name" for text that is no name.
    TvtMetadataField* AddFieldByName(const std::string& text);
    TvtMetadataField* AddFieldFromToken(const TastNode& token);
    TvtMetadataField* AddFieldFromColumn(const TColumnInfo& column, bool readOnly = false);
    // A copy of the field.
    TvtMetadataField* AddCopy(const TvtMetadataField& field);
    // By the dialect's name comparison, a field of exactly that name first
    // and one the comparison takes for it (case aside) only where it is the
    // only one; without a syntax provider the upper-cased text is compared
    // with one-part names only.
    int IndexOfName(const std::string& text) const;
    int IndexOf(const TSQLQualifiedName& name) const;
    using TvtMetadataCollectionBase::IndexOf;
    // Copies the items and the Loaded flag.
    void Assign(const TvtMetadataFieldsList& source);

protected:
    std::unique_ptr<TvtMetadataCollectionItemBase> NewItem() override;
};

// One foreign key, kept on its key (referenced) object; the child is the
// referencing object.
class TvtMetadataRelation : public TvtMetadataCollectionItemBase {
public:
    TvtMetadataRelation(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context);

    bool IsForeignKey = false;
    TvtMetadataQualifiedNamesList KeyFields;
    TvtMetadataQualifiedNamesList ChildFields;

    TvtCardinality GetKeyCardinality() const { return keyCardinality_; }
    void SetKeyCardinality(TvtCardinality value);
    TvtCardinality GetChildCardinality() const { return childCardinality_; }
    void SetChildCardinality(TvtCardinality value);
    const TSQLQualifiedName& GetChildDatabase() const { return *childDatabase_; }
    const TastTokenIdentifier& GetChildSchema() const { return *childSchema_; }
    const TastTokenIdentifier& GetChildName() const { return *childName_; }
    // Database parts, the schema when not empty, the name.
    const TSQLQualifiedName& GetChildFullName() const { return *childFullName_; }
    void SetChildDatabase(const TSQLQualifiedName* name);
    void SetChildSchema(const TastTokenIdentifier* schema);
    void SetChildName(const TastTokenIdentifier* name);

    void Assign(const TvtMetadataRelation& source);
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;
    void LoadFromXML(const TXMLNode& element) override;

private:
    void UpdateChildFullName();
    TvtCardinality keyCardinality_ = cardOne;
    TvtCardinality childCardinality_ = cardMany;
    std::unique_ptr<TSQLQualifiedName> childDatabase_;
    std::unique_ptr<TastTokenIdentifier> childSchema_;
    std::unique_ptr<TastTokenIdentifier> childName_;
    std::unique_ptr<TSQLQualifiedName> childFullName_;
};

class TvtMetadataRelationsList : public TvtMetadataCollectionBase {
public:
    using TvtMetadataCollectionBase::TvtMetadataCollectionBase;
    std::string GetItemTag() const override { return "relation"; }
    TvtMetadataRelation* AddRelation() { return static_cast<TvtMetadataRelation*>(AddItem()); }
    TvtMetadataRelation* GetRelation(int index) const { return static_cast<TvtMetadataRelation*>(Items(index)); }
    // The first relation with the same child and the same key and child
    // fields, pairwise in order; -1 when none.
    int IndexOfRelation(const TSQLQualifiedNamesList& keyFields, const TastTokenIdentifier* childSchema,
                        const TSQLQualifiedName* childDatabase, const TSQLQualifiedNamesList& childFields,
                        const TastTokenIdentifier* childName) const;
    void Assign(const TvtMetadataRelationsList& source);

protected:
    std::unique_ptr<TvtMetadataCollectionItemBase> NewItem() override;
};

class TvtMetadataParameter : public TvtMetadataCollectionItemBase {
public:
    TvtMetadataParameter(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context);
    const TastTokenIdentifier& GetName() const { return *name_; }
    void SetName(const TastTokenIdentifier* name);
    void Assign(const TvtMetadataParameter& source);
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;
    void LoadFromXML(const TXMLNode& element) override;

    std::string AltName;
    TFieldType FieldType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    TParamType ParamType = ptUnknown;
    std::string ShortDescription;
    std::string LongDescription;

private:
    std::unique_ptr<TastTokenIdentifier> name_;
};

class TvtMetadataParametersList : public TvtMetadataCollectionBase {
public:
    using TvtMetadataCollectionBase::TvtMetadataCollectionBase;
    std::string GetItemTag() const override { return "parameters"; }
    bool Loaded = false;
    // Sets Loaded.
    TvtMetadataParameter* AddParameter();
    TvtMetadataParameter* GetParameter(int index) const { return static_cast<TvtMetadataParameter*>(Items(index)); }
    void Assign(const TvtMetadataParametersList& source);

protected:
    std::unique_ptr<TvtMetadataCollectionItemBase> NewItem() override;
};

enum TvtMetadataObjectKind { mokTable = 0, mokView = 1, mokProcedure = 2, mokSynonym = 3, mokOther = 4 };

// A catalog object: a server object, or a virtual object defined by a FROM
// expression (Expression) over other objects.
class TvtMetadataObject : public TvtMetadataBase {
public:
    // The owner is normally the container; the object enters its list only
    // through TvtMetadataContainer::AddObject.
    TvtMetadataObject(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context);
    ~TvtMetadataObject() override;

    virtual TvtMetadataObjectKind GetKind() const { return mokOther; }
    // A new object of the same class in the owner and context.
    virtual std::unique_ptr<TvtMetadataObject> NewOfSameClass(TvtUpdatablePersistent* owner,
                                                              TvtBaseSQLContext* context) const;
    static std::unique_ptr<TvtMetadataObject> CloneMetadata(const TvtMetadataObject& source,
                                                            TvtUpdatablePersistent* owner,
                                                            TvtBaseSQLContext* context);

    TvtMetadataContainer* GetContainer() const { return container_; }
    // For a container that takes the object over from another.
    void RebindContainer(TvtMetadataContainer* container);
    // Expires when the object is freed.
    std::weak_ptr<void> GetLifeToken() const { return lifeToken_; }

    // Names. The setters copy (nil clears), rebuild FullName and re-file the
    // object in its container's hash.
    const TastTokenIdentifier& GetLinkName() const { return *linkName_; }
    const TSQLQualifiedName& GetDatabase() const { return *database_; }
    const TastTokenIdentifier& GetSchema() const { return *schema_; }
    const TastTokenIdentifier& GetName() const { return *name_; }
    const TSQLQualifiedName& GetFullName() const { return *fullName_; }
    void SetLinkName(const TastTokenIdentifier* link);
    void SetDatabase(const TSQLQualifiedName* database);
    void SetSchema(const TastTokenIdentifier* schema);
    void SetName(const TastTokenIdentifier* name);
    void UpdateFullName();
    std::string GetObjectName() const { return name_->GetText(); }
    std::string GetSchemaName() const { return schema_->GetText(); }
    std::string GetNameStr() const { return fullName_->GetText(); }

    const std::string& GetAltName() const { return altName_; }
    // Re-files the object under the new alt name.
    void SetAltName(const std::string& text);

    // A virtual object's FROM expression; a non-empty text is parsed (a
    // failure throws "Invalid FROM object expression" and keeps the old one).
    const std::string& GetExpression() const { return expression_; }
    void SetExpression(const std::string& text);
    TSQLFromSource* GetExpressionAST() const { return expressionAST_.get(); }
    bool IsVirtual() const { return expressionAST_ != nullptr; }

    bool System = false;
    bool Visible = true;
    std::string Description;
    std::string LongDescription;

    virtual TvtMetadataFieldsList& GetFields() { return fields_; }
    virtual void SetFields(const TvtMetadataFieldsList& fields);
    virtual TvtMetadataRelationsList& GetRelations() { return relations_; }
    virtual void SetRelations(const TvtMetadataRelationsList& relations);
    virtual std::string GetXMLTag() const { return "object"; }
    virtual void LoadFromXML(const TXMLNode& element);
    // Asks the dialect to load the columns.
    virtual void LoadObjectMetadata();
    // Loads the columns unless the field list is loaded already; throws
    // "Syntax provider is not specified" / "Metadata provider is not
    // specified" for a server object without them, and "Invalid FROM object
    // expression" for a virtual object whose columns depend on themselves
    // (its expression reads it, directly or through other objects).
    virtual void LoadFields();
    // SQL returning the columns without rows (empty field list: all).
    virtual std::string GetFieldsQuerySQL(const std::string& fieldList);

    // The name with or without database and schema, leaving out the
    // container's defaults by `skipping`; the caller owns it.
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName(bool withDatabase, bool withSchema,
                                                          TvtObjectPrefixSkipping skipping, bool withName) const;
    std::string GetQualifiedNameSQL(bool withDatabase, bool withSchema, TSQLBuilder& builder, bool withName) const;

    void Assign(const TvtMetadataObject& source);
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;

    // Hash filing, kept by the container: the buckets the object is in (-1
    // none) and whether it is in the container's list.
    int NameBucket = -1;
    int AltNameBucket = -1;
    uint32_t NameHash = 0;  // HashText of the name, a quick test before comparing
    bool InContainerList = false;

protected:
    // The catalog field list the XML writer writes (a synonym's referenced one).
    virtual TvtMetadataFieldsList* FieldsForXML() { return &fields_; }
    virtual void SaveExtraXML(TvtXMLElement& element) {}
    virtual void LoadExtraXML(const TXMLNode& element) {}
    void LoadOwnFields();

private:
    TvtMetadataContainer* container_ = nullptr;
    std::shared_ptr<char> lifeToken_;
    std::unique_ptr<TastTokenIdentifier> linkName_;
    std::unique_ptr<TSQLQualifiedName> database_;
    std::unique_ptr<TastTokenIdentifier> schema_;
    std::unique_ptr<TastTokenIdentifier> name_;
    std::unique_ptr<TSQLQualifiedName> fullName_;
    std::string altName_;
    std::string expression_;
    std::unique_ptr<TSQLFromSource> expressionAST_;
    TvtMetadataFieldsList fields_;
    TvtMetadataRelationsList relations_;
    bool loadingFields_ = false;
};

class TvtMetadataTable : public TvtMetadataObject {
public:
    using TvtMetadataObject::TvtMetadataObject;
    TvtMetadataObjectKind GetKind() const override { return mokTable; }
    std::unique_ptr<TvtMetadataObject> NewOfSameClass(TvtUpdatablePersistent* owner,
                                                      TvtBaseSQLContext* context) const override;
    std::string GetXMLTag() const override { return "table"; }
    void LoadObjectMetadata() override;
    std::string GetFieldsQuerySQL(const std::string& fieldList) override;
};

class TvtMetadataView : public TvtMetadataObject {
public:
    using TvtMetadataObject::TvtMetadataObject;
    TvtMetadataObjectKind GetKind() const override { return mokView; }
    std::unique_ptr<TvtMetadataObject> NewOfSameClass(TvtUpdatablePersistent* owner,
                                                      TvtBaseSQLContext* context) const override;
    std::string GetXMLTag() const override { return "view"; }
    void LoadObjectMetadata() override;
    std::string GetFieldsQuerySQL(const std::string& fieldList) override;
};

class TvtMetadataProcedure : public TvtMetadataObject {
public:
    TvtMetadataProcedure(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context);
    TvtMetadataObjectKind GetKind() const override { return mokProcedure; }
    std::unique_ptr<TvtMetadataObject> NewOfSameClass(TvtUpdatablePersistent* owner,
                                                      TvtBaseSQLContext* context) const override;
    std::string GetXMLTag() const override { return "procedure"; }
    void LoadObjectMetadata() override;
    // Empty while the parameters are not loaded; else called with one null
    // per parameter.
    std::string GetFieldsQuerySQL(const std::string& fieldList) override;
    TvtMetadataParametersList& GetParameters() { return parameters_; }
    void SetParameters(const TvtMetadataParametersList& parameters);
    void AssignProcedure(const TvtMetadataProcedure& source);

private:
    TvtMetadataParametersList parameters_;
};

// Another name of an object; its fields and relations are those of the
// referenced object while that object is in the container.
class TvtMetadataSynonym : public TvtMetadataObject {
public:
    TvtMetadataSynonym(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context);
    TvtMetadataObjectKind GetKind() const override { return mokSynonym; }
    std::unique_ptr<TvtMetadataObject> NewOfSameClass(TvtUpdatablePersistent* owner,
                                                      TvtBaseSQLContext* context) const override;
    std::string GetXMLTag() const override { return "synonym"; }

    const TSQLQualifiedName& GetRefDatabase() const { return *refDatabase_; }
    const TastTokenIdentifier& GetRefSchema() const { return *refSchema_; }
    const TastTokenIdentifier& GetRefName() const { return *refName_; }
    const TSQLQualifiedName& GetRefShortName() const { return *refShortName_; }
    const TSQLQualifiedName& GetRefFullName() const { return *refFullName_; }
    void SetRefDatabase(const TSQLQualifiedName* name);
    void SetRefSchema(const TastTokenIdentifier* schema);
    void SetRefName(const TastTokenIdentifier* name);
    // Looked up in the container every time; nil when absent, and when the
    // chain of synonyms it starts comes back to this one.
    TvtMetadataObject* GetReferencedObject() const;

    TvtMetadataFieldsList& GetFields() override;
    void SetFields(const TvtMetadataFieldsList& fields) override;
    TvtMetadataRelationsList& GetRelations() override;
    void SetRelations(const TvtMetadataRelationsList& relations) override;
    void LoadObjectMetadata() override;
    std::string GetFieldsQuerySQL(const std::string& fieldList) override;
    void AssignSynonym(const TvtMetadataSynonym& source);

protected:
    TvtMetadataFieldsList* FieldsForXML() override;
    void SaveExtraXML(TvtXMLElement& element) override;
    void LoadExtraXML(const TXMLNode& element) override;

private:
    void UpdateRefNames();
    std::unique_ptr<TSQLQualifiedName> refDatabase_;
    std::unique_ptr<TastTokenIdentifier> refSchema_;
    std::unique_ptr<TastTokenIdentifier> refName_;
    std::unique_ptr<TSQLQualifiedName> refShortName_;
    std::unique_ptr<TSQLQualifiedName> refFullName_;
};

// A new FROM object naming the catalog object (by its alt name when it has
// one), bound to it, with a copy of the alias when one is given.
std::unique_ptr<TSQLFromObject> CreateFromObjectNode(TvtBaseSQLContext* context, TvtMetadataObject& object,
                                                     const TastTokenIdentifier* alias);

class TvtMetadataFilter;

// The 1024-bucket hash of the container, keyed by the upper-cased object
// name (and, separately, the upper-cased alt name).
class TvtMetadataObjectHash {
public:
    explicit TvtMetadataObjectHash(int bucketCount) : buckets_(static_cast<size_t>(bucketCount)) {}
    static uint32_t HashText(const std::string& text);
    int BucketOf(const std::string& key) const;
    int GetBucketCount() const { return static_cast<int>(buckets_.size()); }
    int CalcUsedBuckets() const;
    void FileName(TvtMetadataObject& object);
    void FileAltName(TvtMetadataObject& object);
    void Unfile(TvtMetadataObject& object);
    void RefileName(TvtMetadataObject& object);
    void RefileAltName(TvtMetadataObject& object);
    // Empties every bucket (the slots stay created).
    void Clear();
    const std::vector<TvtMetadataObject*>* Bucket(int index) const {
        return buckets_[static_cast<size_t>(index)].get();
    }

private:
    std::vector<TvtMetadataObject*>& Slot(int index);
    static void RemoveFrom(std::vector<TvtMetadataObject*>* bucket, TvtMetadataObject* object);
    std::vector<std::unique_ptr<std::vector<TvtMetadataObject*>>> buckets_;
};

// Restricts a lookup to objects of a kind; nullptr accepts any object.
using TvtMetadataClassFilter = bool (*)(const TvtMetadataObject&);
// Whether the two names have the same parts, each of exactly the same text.
bool SameNameTexts(const TSQLQualifiedName& a, const TSQLQualifiedName& b);
bool IsMetadataTable(const TvtMetadataObject& o);
bool IsMetadataView(const TvtMetadataObject& o);
bool IsMetadataProcedure(const TvtMetadataObject& o);

// The in-memory catalog of one query builder.
class TvtMetadataContainer : public TvtMetadataBase {
public:
    using ObjectNotification = std::function<void(TvtMetadataContainer&, TvtMetadataObject&)>;

    // Binds itself to the context as its container, unless the context has
    // one already or bindToContext is false (and unbinds when freed).
    explicit TvtMetadataContainer(TvtBaseSQLContext* context, TvtUpdatablePersistent* owner = nullptr,
                                  bool bindToContext = true);
    ~TvtMetadataContainer() override;

    // Takes ownership; answers the index. Constant time.
    int AddObject(TvtMetadataObject* object);
    int AddObject(std::unique_ptr<TvtMetadataObject> object) { return AddObject(object.release()); }
    // Frees every object; keeps the custom aggregate functions.
    void Clear();
    int GetCount() const { return static_cast<int>(objects_.size()); }
    TvtMetadataObject* GetObject(int index) const { return objects_.at(static_cast<size_t>(index)).get(); }
    int IndexOfObject(const TvtMetadataObject* object) const;
    int Capacity() const { return static_cast<int>(objects_.capacity()); }
    void SetCapacity(int capacity) { objects_.reserve(static_cast<size_t>(capacity)); }
    void Rehash();
    int CalcUsedBuckets() const { return hash_.CalcUsedBuckets(); }
    const TvtMetadataObjectHash& Hash() const { return hash_; }

    const TSQLQualifiedName& GetDefaultDatabase() const { return *defaultDatabase_; }
    void SetDefaultDatabase(const TSQLQualifiedName* name);
    TSQLIdentifiersCollection& DefaultSchemas() { return *defaultSchemas_; }
    const TSQLIdentifiersCollection& DefaultSchemas() const { return *defaultSchemas_; }
    TvtMetadataQualifiedNamesList CustomAggregateFunctions;

    bool GetOffline() const { return offline_; }
    void SetOffline(bool value) { offline_ = value; }
    bool HasMetadata = false;
    bool StructureChanged = false;
    bool StopLoading = false;

    // A copy of the other catalog (objects, defaults; not the custom aggregates).
    void Assign(const TvtMetadataContainer& source);

    // Lookups answer the first match or nil. FindObject completes a name as
    // written in a query with the default database and schemas and tries,
    // in order: the name as written, then the completed forms.
    TvtMetadataObject* FindObject(const TSQLQualifiedName& name, TvtMetadataClassFilter cls = nullptr) const;
    TvtMetadataObject* FindTable(const TSQLQualifiedName& name) const { return FindObject(name, IsMetadataTable); }
    TvtMetadataObject* FindView(const TSQLQualifiedName& name) const { return FindObject(name, IsMetadataView); }
    TvtMetadataObject* FindProcedure(const TSQLQualifiedName& name) const {
        return FindObject(name, IsMetadataProcedure);
    }
    TvtMetadataObject* FindObjectByFullName(const TSQLQualifiedName& name, TvtMetadataClassFilter cls = nullptr) const;
    TvtMetadataObject* FindObjectByParts(const TastTokenIdentifier* name, const TastTokenIdentifier* schema,
                                         const TSQLQualifiedName* database,
                                         TvtMetadataClassFilter cls = nullptr) const;
    TvtMetadataObject* FindObjectByAltName(const std::string& text, TvtMetadataClassFilter cls = nullptr) const;
    // The candidate names FindObject tries, in order (for tests and tools).
    std::vector<std::unique_ptr<TSQLQualifiedName>> CandidateNames(const TSQLQualifiedName& name) const;

    // Adds the dialect's objects, relations and custom aggregates (does not
    // clear first).
    void LoadMetadata(const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
    void LoadAllFields();
    void CheckSyntaxProvider() const;
    void CheckMetadataProvider() const;
    bool IsObjectVisible(TvtMetadataObject& object);

    // XML text of the catalog (root "metadata"); no declaration, no indent.
    std::string SaveToXMLText();
    // Reads the whole text into a fresh catalog and takes it over only when
    // that succeeded: on any error (parse error, "Bad XML file: tag
    // \"metadata\" not found.", a bad value) this catalog stays as it was.
    void LoadFromXMLText(const std::string& text);
    // The same without clearing: the objects of the text are added.
    void LoadXMLText(const std::string& text);
    std::unique_ptr<TvtXMLElement> SaveToXML(const std::string& tag) override;
    void ReadXMLRoot(const TXMLNode& element);

    // Set by the component's visibility handler.
    std::function<void(TvtMetadataContainer&, TvtMetadataObject&, bool& visible)> GetMetadataObjectVisible;
    ObjectNotification OnObjectAdded, OnObjectDeleted, OnObjectExtracted;
    ObjectNotification OnObjectMetadataLoading, OnObjectMetadataLoaded;
    void DoObjectMetadataLoading(TvtMetadataObject& o) { if (OnObjectMetadataLoading) OnObjectMetadataLoading(*this, o); }
    void DoObjectMetadataLoaded(TvtMetadataObject& o) { if (OnObjectMetadataLoaded) OnObjectMetadataLoaded(*this, o); }

    // Kept by the objects' name setters.
    void ObjectNameChanged(TvtMetadataObject& object);
    void ObjectAltNameChanged(TvtMetadataObject& object);

protected:
    void DoChanged() override;

private:
    // The object whose full name has these parts (rightmost first).
    TvtMetadataObject* FindByParts(const std::vector<const TastNode*>& parts, TvtMetadataClassFilter cls) const;
    void ReadObjectsInto(const TXMLNode& root);
    std::vector<std::unique_ptr<TvtMetadataObject>> objects_;
    TvtMetadataObjectHash hash_{1024};
    bool offline_ = false;
    std::unique_ptr<TSQLQualifiedName> defaultDatabase_;
    std::unique_ptr<TSQLIdentifiersCollection> defaultSchemas_;
};

enum TvtMetadataFilterApplyFor { mfTables = 1, mfViews = 2, mfProcedures = 4, mfSynonyms = 8 };

struct TvtMetadataFilterItem {
    unsigned ApplyFor = mfTables | mfViews | mfProcedures | mfSynonyms;
    std::string SchemaMask = "%";
    bool SchemaMaskCaseSensitive = true;
    std::string ObjectMask = "%";
    bool ObjectMaskCaseSensitive = true;
    bool Exclude = false;
};

// Mask rules that decide which catalog objects are loaded. Masks use "%" for
// any sequence and "_" for one character; a run in [ ] or " " is literal.
class TvtMetadataFilter {
public:
    std::vector<TvtMetadataFilterItem> Items;
    TvtMetadataFilterItem& Add() { return Items.emplace_back(); }
    int GetCount() const { return static_cast<int>(Items.size()); }

    bool Accepts(const TvtMetadataObject& object) const;
    // The same test on a kind (0 table .. 3 synonym) and two texts.
    bool AcceptsNames(int kind, const std::string& schema, const std::string& name) const;
    // An SQL condition over the schema and name column expressions that
    // selects what Accepts accepts; empty when nothing restricts. An include
    // rule with no condition of its own (both masks "%" or empty) lifts the
    // include restriction.
    static std::string BuildFilterSQL(const TvtMetadataFilter* filter, TvtBaseSQLContext* context,
                                      const std::string& schemaColumn, const std::string& nameColumn, int kind,
                                      const std::string& anyText = "%", const std::string& oneText = "_");
};

// The mask as an SQL LIKE pattern (apostrophes doubled).
std::string MaskToLikePattern(const std::string& mask, const std::string& anyText, const std::string& oneText);
