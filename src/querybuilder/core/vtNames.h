#pragma once
// Identifiers and dotted names. An identifier keeps its text without quotes,
// whether it was quoted in the source (then its case is exact), and whether
// the current dialect could write it without quotes.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLBuilder.h"

class TastTokenIdentifier : public TastToken {
    TW_AST_CLASS(TastTokenIdentifier)
public:
    TastTokenIdentifier(TastNew key, TvtBaseSQLContext* context) : TastToken(key, context) {}

    static std::unique_ptr<TastTokenIdentifier> CreateWith(TvtBaseSQLContext* context, bool caseSensitive,
                                                           const std::string& text);
    // Reads the text as the dialect does (quoted text keeps its case).
    static std::unique_ptr<TastTokenIdentifier> CreateFromText(TvtBaseSQLContext* context, const std::string& text);

    // Empty text clears; otherwise read through the context's identifier
    // reader; throws EConvertError when even the quoted form is not read.
    void SetFromText(const std::string& text);
    void Clear();
    void SetText(const std::string& text) override;
    void ProviderChanged() override;
    void Assign(const TastNodeBase& source) override;
    std::unique_ptr<TastTokenIdentifier> Clone(TvtBaseSQLContext* context) const {
        return CloneAs<TastTokenIdentifier>(context);
    }

    bool GetCaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool v) { caseSensitive_ = v; }
    // Whether the text reads as a name without quotes; worked out when first
    // asked (a tree that is never written never asks).
    bool IsPlain() const;

    // The text as written under the builder's QuoteIdentifiers.
    std::string QuotedText(TvtIdentQuotation quotation) const;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    void RecomputePlain() { plain_ = kPlainUnknown; }
    static constexpr int8_t kPlainUnknown = -1;
    bool caseSensitive_ = false;
    mutable int8_t plain_ = kPlainUnknown;
};

class TastIdentifiersList : public TastTokenList {
    TW_AST_CLASS(TastIdentifiersList)
public:
    TastIdentifiersList(TastNew key, TvtBaseSQLContext* context) : TastTokenList(key, context) {}
    const TastClassInfo* GetItemClass() const override { return &TastTokenIdentifier::StaticClass(); }
    int Add(std::unique_ptr<TastTokenIdentifier> identifier) { return TastNodeWithList::Add(std::move(identifier)); }
    TastTokenIdentifier* GetItem(int index) const { return static_cast<TastTokenIdentifier*>(TastNodeWithList::GetItem(index)); }
    int IndexOf(const TastTokenIdentifier& identifier) const;
};

class TSQLIdentifiersCollection : public TastNodeWithCollection {
    TW_AST_CLASS(TSQLIdentifiersCollection)
public:
    TSQLIdentifiersCollection(TastNew key, TvtBaseSQLContext* context)
        : TastNodeWithCollection(key, context, &TastTokenIdentifier::StaticClass()) {}
    TastTokenIdentifier* GetItem(int index) const { return static_cast<TastTokenIdentifier*>(TastNodeWithCollection::GetItem(index)); }
};

// A dotted name; parts are stored rightmost first (index 0 is the object or
// column, the last index the outermost qualifier).
class TSQLQualifiedName : public TastTokenList {
    TW_AST_CLASS(TSQLQualifiedName)
public:
    TSQLQualifiedName(TastNew key, TvtBaseSQLContext* context);

    void AddPart(std::unique_ptr<TastNode> token) { InsertToken(0, std::move(token)); }
    void AddIdentifierPart(const std::string& text, bool caseSensitive);
    void AddPartText(const std::string& text);
    void AddQualifier(std::unique_ptr<TastNode> token) { AddToken(std::move(token)); }
    void AddQualifierText(const std::string& text);
    void AppendName(const TSQLQualifiedName& other);
    std::unique_ptr<TastNode> ExtractNamePart();
    void DeleteOutermostPart();
    void Clear();
    std::unique_ptr<TSQLQualifiedName> Clone(TvtBaseSQLContext* context) const { return CloneAs<TSQLQualifiedName>(context); }
    bool StartsWith(const TSQLQualifiedName& prefix) const;

    TastTokenIdentifier* GetLinkName() const { return LinkName.Get(); }
    void SetLinkName(std::unique_ptr<TastTokenIdentifier> link) { LinkName.Set(std::move(link)); }

    virtual void WriteParts(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    virtual void WriteLinkName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    virtual void WriteFullName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    // Link name first, then the parts outermost first.
    virtual void CollectNameTokens(std::vector<const TastNode*>& list) const;
    void CollectBaseNameTokens(std::vector<const TastNode*>& list) const;

    std::string GetText() const;
    std::string GetPartsText() const;
    std::string GetExpandedText() const;
    std::string GetUnquotedText() const;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override {
        WriteFullName(builder, format);
    }

private:
    TastChild<TastTokenIdentifier> LinkName;
};

bool IsQualifiedNameEmpty(const TSQLQualifiedName* name);

class TSQLQualifiedNamesList {
public:
    explicit TSQLQualifiedNamesList(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TSQLQualifiedNamesList() = default;

    int Add(std::unique_ptr<TSQLQualifiedName> name);
    TSQLQualifiedName* GetName(int index) const { return names_.at(index).get(); }
    int GetCount() const { return static_cast<int>(names_.size()); }
    void Clear() { names_.clear(); }
    void AddName(const std::string& text, bool caseSensitive);
    void AddBuiltinName(const std::string& text);
    void AssignNames(const TSQLQualifiedNamesList& other);
    int IndexOf(const TSQLQualifiedName& name) const;
    void Sort();
    TvtBaseSQLContext* GetContext() const { return context_; }

private:
    TvtBaseSQLContext* context_;
    std::vector<std::unique_ptr<TSQLQualifiedName>> names_;
};

class TSQLDatabaseObjectsList : public TSQLQualifiedNamesList {
public:
    using TSQLQualifiedNamesList::TSQLQualifiedNamesList;
};

class TvtFieldsList : public TSQLQualifiedNamesList {
public:
    using TSQLQualifiedNamesList::TSQLQualifiedNamesList;
};

// Strips the quotes of a quoted identifier and halves doubled closing quotes;
// only the first character of each quote counts.
std::string UnquoteIdentifierText(const std::string& text, const std::string& openingQuote,
                                  const std::string& closingQuote);
