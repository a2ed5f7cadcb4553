#pragma once
// The SQL context ties a syntax tree to its dialect (syntax provider), its
// catalog and six preset builders. Texts are parsed here, one entry per
// grammar entry, and identifiers and names are compared here.
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtEvents.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLBuilder.h"

class TvtBaseSyntaxProvider;
class TvtBaseMetadataProvider;
class TvtMetadataContainer;
class TvtMetadataFilter;
class TvtMetadataObject;
class TvtMetadataTable;
class TvtMetadataView;
class TvtMetadataProcedure;
class TvtMetadataSynonym;
class TvtMetadataFieldsList;
class TSQLFromObject;

class TvtBaseSQLContext : public TvtUpdatablePersistent {
public:
    explicit TvtBaseSQLContext(TvtUpdatablePersistent* owner = nullptr);
    ~TvtBaseSQLContext() override;

    TvtBaseSyntaxProvider* GetSyntaxProvider() const { return syntaxProvider_; }
    void SetSyntaxProvider(TvtBaseSyntaxProvider* provider);
    TvtBaseMetadataProvider* GetMetadataProvider() const { return metadataProvider_; }
    void SetMetadataProvider(TvtBaseMetadataProvider* provider);
    TvtMetadataContainer* GetMetadataContainer() const { return metadataContainer_; }
    void SetMetadataContainer(TvtMetadataContainer* container);
    void ProviderChanged();
    // Fired once the context's nodes have taken the new syntax provider
    // (every live node re-attaches its extender first, in the order made).
    TvtNotificationEvent& ProviderChangedEvent() { return providerChangedEvent_; }
    // Where the context's nodes are allocated.
    TastNodePool* GetNodePool() const { return nodePool_.get(); }

    // Copies the providers and the six builders (not the container).
    void Assign(const TvtBaseSQLContext& source);

    TSQLBuilderFast& SQLBuilderDefault() { return builders_[0]; }
    TSQLBuilderFast& SQLBuilderQuoteAll() { return builders_[1]; }
    TSQLBuilderFast& SQLBuilderNoQuotes() { return builders_[2]; }
    TSQLBuilderFast& SQLBuilderServer() { return builders_[3]; }
    TSQLBuilderFast& SQLBuilderServerNoQuotes() { return builders_[4]; }
    TSQLBuilderFast& SQLBuilderDisplay() { return builders_[5]; }
    void SetSQLBuilderDefault(const TSQLBuilder& b) { SetBuilder(0, b); }
    void SetSQLBuilderQuoteAll(const TSQLBuilder& b) { SetBuilder(1, b); }
    void SetSQLBuilderNoQuotes(const TSQLBuilder& b) { SetBuilder(2, b); }
    void SetSQLBuilderServer(const TSQLBuilder& b) { SetBuilder(3, b); }
    void SetSQLBuilderServerNoQuotes(const TSQLBuilder& b) { SetBuilder(4, b); }
    void SetSQLBuilderDisplay(const TSQLBuilder& b) { SetBuilder(5, b); }

    // Parse entries. Without a syntax provider they throw the no-provider
    // error (except the name and identifier entries, see there).
    std::unique_ptr<TastNode> ParseSelectStatement(const std::string& text);       // EvtSQLError when rejected
    std::unique_ptr<TastNode> ParseExpression(const std::string& text);            // EvtSQLError when rejected
    std::unique_ptr<TastNode> ParseFromSource(const std::string& text);            // EvtSQLError when rejected
    std::unique_ptr<TastNode> ParseSelectItem(const std::string& text);            // nil when rejected
    std::unique_ptr<TastNode> ParseConditionExpression(const std::string& text, bool fullExpressions,
                                                       uint8_t expressionKind);    // nil when rejected
    // The entries that throw refuse a text nested past the parser's bound
    // with EvtSQLTooDeep; after one that answers nil, this throws it where
    // the last parse was so refused, and does nothing otherwise.
    void RefuseLastParseTooDeep() const;
    // Without a provider: one identifier part holding the text.
    std::unique_ptr<TSQLQualifiedName> ParseQualifiedName(const std::string& text);
    // Blanks and comments are never skipped: such a text is never one identifier.
    std::unique_ptr<TastTokenIdentifier> ParseIdentifier(const std::string& text);
    // Retry with the text in the dialect's quotes when it does not parse as is.
    std::unique_ptr<TSQLQualifiedName> StrToQualifiedName(const std::string& text);
    std::unique_ptr<TastTokenIdentifier> StrToIdentifier(const std::string& text);

    // Whether the dialect can write the text without quotes; answers are
    // remembered until the provider changes.
    bool IsPlainIdentifier(const std::string& text);

    int CompareIdentifiers(const TastTokenIdentifier& a, const TastTokenIdentifier& b) const;
    int CompareTokens(const TastNode& a, const TastNode& b) const;
    int CompareNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const;
    int CompareWrittenNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const;
    bool SameNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const;
    bool SameWrittenNames(const TSQLQualifiedName* a, const TSQLQualifiedName* b) const;
    bool SameIdentifiers(const TastTokenIdentifier* a, const TastTokenIdentifier* b) const;
    // Whether the parts of `reference` left of its `skip` rightmost ones are
    // the rightmost parts of `object`, fewer than all: how every server names
    // a FROM object by its own name without schema (orders.id for dbo.orders).
    bool NamesByTrailingParts(const TSQLQualifiedName& reference, int skip, const TSQLQualifiedName& object) const;

    std::unique_ptr<TastNode> GetObjectNamePart(const TSQLQualifiedName& name);
    std::unique_ptr<TastNode> GetSchemaPart(const TSQLQualifiedName& name);
    std::unique_ptr<TSQLQualifiedName> GetDatabaseQualifier(const TSQLQualifiedName& name);

    bool IsCountLikeAggregate(const TSQLQualifiedName& name);
    bool IsExtraAggregateFunction(const TSQLQualifiedName& name);
    bool IsAggregateFunction(const TSQLQualifiedName& name);
    bool IsBuiltinFunction(const TSQLQualifiedName& name);
    // Also the catalog's custom aggregate functions (any candidate name).
    void NormalizeAggregateName(TSQLQualifiedName& name);
    void NormalizeBuiltinFunctionName(TSQLQualifiedName& name);
    // The catalog's custom aggregate the name stands for, tried as each of
    // its candidate names in turn (BuildCandidateNames).
    bool IsCustomAggregateFunction(const TSQLQualifiedName& name);

    // The names a written object name may stand for, in the order the
    // catalog tries them: the name itself, then completed with the default
    // database and each default schema (see TvtMetadataContainer::FindObject).
    std::unique_ptr<TSQLQualifiedNamesList> BuildCandidateNames(const TSQLQualifiedName& name);
    // A FROM source naming the object, bound to it as its own name.
    std::unique_ptr<TSQLFromObject> CreateFromObject(const TSQLQualifiedName& name, const TastTokenIdentifier* alias);

    // Catalog operations, handed to the dialect (no-provider error without one).
    void LoadMetadataObjects(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                             const TSQLQualifiedName* database = nullptr);
    void LoadMetadataRelations(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                               const TSQLQualifiedName* database = nullptr);
    void LoadCustomAggregates(TvtMetadataContainer& container, const TSQLQualifiedName* database = nullptr);
    void LoadTableMetadata(TvtMetadataTable& table);
    void LoadViewMetadata(TvtMetadataView& view);
    void LoadProcedureMetadata(TvtMetadataProcedure& procedure);
    void LoadSynonymMetadata(TvtMetadataSynonym& synonym);
    void LoadFieldsOfSQL(const std::string& sql, TvtMetadataFieldsList& fields);
    // Whether "select 1 as dummy_value from <object> where 0<>0" runs; false
    // on any error and when the metadata provider cannot run SQL.
    bool CanSelectFrom(const std::string& objectText);

    // The default database and schemas by which written object names leave
    // out their prefixes: those of the metadata container when one is bound,
    // else those set here (trees made without a catalog); until either
    // exists names are written whole.
    void SetCatalogDefaults(std::unique_ptr<TSQLQualifiedName> database,
                            std::unique_ptr<TSQLIdentifiersCollection> schemas);
    bool HasCatalogDefaults() const { return catalogDefaultsSet_ || metadataContainer_; }
    const TSQLQualifiedName* GetDefaultDatabaseName() const;
    const TSQLIdentifiersCollection* GetDefaultSchemas() const;

    // Turns on the replay verification of every parse (the tests do).
    bool VerifyReplay = false;

protected:
    void DoChanged() override;

private:
    using ListFiller = void (TvtBaseSyntaxProvider::*)(TSQLQualifiedNamesList&) const;
    void SetBuilder(int index, const TSQLBuilder& b);
    TvtBaseSyntaxProvider& RequireProvider() const;
    std::unique_ptr<TastNode> RunParse(TvtParseEntry entry, const std::string& text, TvtHeldToken* errorToken,
                                       bool fullExpressions = true, uint8_t expressionKind = 0);
    // The index of the name in the provider's list, which `list` then names;
    // the lists are filled once per provider set-up, not per question.
    int FindInList(ListFiller filler, const TSQLQualifiedName& name, const TSQLQualifiedNamesList*& list);
    // The index of the custom aggregate the name stands for, -1.
    int FindCustomAggregate(const TSQLQualifiedName& name);
    void OnProviderDestroying(void* sender);
    void OnMetadataProviderDestroying(void* sender);
    void OnProviderChanged(void* sender);
    void DropCaches();
    friend class TastNode;
    // Inline: every node made passes here. The nodes to tell of a new
    // syntax provider are marked in the pool.
    void MarkLiveNode(TastNode* node, bool live) { TastNodePool::Mark(node, live); }
    void TellNodes();

    // First: the members below may hold nodes.
    std::unique_ptr<TastNodePool, TastNodePool::Detacher> nodePool_{TastNodePool::Create()};
    TvtBaseSyntaxProvider* syntaxProvider_ = nullptr;
    TvtBaseMetadataProvider* metadataProvider_ = nullptr;
    TvtMetadataContainer* metadataContainer_ = nullptr;
    bool providerChangedMark_ = false;
    TvtNotificationEvent providerChangedEvent_;
    std::unique_ptr<TvtBaseScanner> cachedScanner_;
    // Spare scanners: [0] for statements and their parts, [1] for identifiers.
    std::unique_ptr<TvtBaseScanner> spareScanners_[2];
    std::unique_ptr<EvtSQLTooDeep> tooDeep_;  // the last parse's, when it stopped so
    std::unique_ptr<TvtBaseParser> cachedParser_;
    static constexpr size_t kPlainCacheLimit = 4096;
    std::unordered_map<std::string, bool> plainCache_;
    struct ProviderList {
        ListFiller Filler;
        std::unique_ptr<TSQLQualifiedNamesList> List;
        // The base-name tokens of each name of the list, collected once: a
        // parse asks of every function call.
        std::vector<std::vector<const TastNode*>> Tokens;
    };
    std::vector<ProviderList> providerLists_;
    bool catalogDefaultsSet_ = false;
    std::unique_ptr<TSQLQualifiedName> defaultDatabase_;
    std::unique_ptr<TSQLIdentifiersCollection> defaultSchemas_;
    // Last: they tell the context of their set-up.
    TSQLBuilderFast builders_[6];
};

// How deep a tree the designer takes: the walks that load, edit and write a
// query go down the tree as it is deep, and a chain of operators (a + b + c
// ...) is as deep as it is long. Twice what the nesting bound of 1,000
// levels gives (5,006 for scalar sub-queries), and well under half of what
// a thread's 8 MB stack holds.
constexpr size_t kMaxDesignerTreeDepth = 10000;
// The bound on the calling thread: kMaxDesignerTreeDepth, or the levels the
// stack left below the caller holds where that is fewer (a thread made with
// a small stack, a main thread under a small `ulimit -s`), keeping room for
// the walks that start from elsewhere in the program.
size_t DesignerTreeDepthBound();
// Refuses a parsed text deeper than that bound (EvtSQLError with the
// reason), before any of the designer's walks goes down it.
void RefuseTreeTooDeepForTheDesigner(const TastNodeBase& tree);

// A depth-first walk with a parameter object per visited node.
class TastNodeVisitor {
public:
    struct TParam {
        virtual ~TParam() = default;
    };
    virtual ~TastNodeVisitor() = default;
    void Visit(TastNodeBase& node) { Walk(node, nullptr, nullptr); }

protected:
    virtual TastNodeList GetChildren(TastNodeBase& node, TParam* param, TParam* parentParam, TastNodeBase* parent);
    virtual std::unique_ptr<TParam> Enter(TastNodeBase& node, TastNodeBase* parent, TParam* parentParam) = 0;
    virtual void Leave(TastNodeBase& node, TParam* param, TParam* parentParam, TastNodeBase* parent) {}
    void Walk(TastNodeBase& node, TastNodeBase* parent, TParam* parentParam);
};
