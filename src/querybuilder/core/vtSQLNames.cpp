/*
 * Writes names that are bound to a FROM source, and keeps them in step with that source. While the
 * binding holds, the qualifier is not stored in the name but taken from the source at writing
 * time, so a changed alias shows up in every bound reference. Detaching copies the qualifier into
 * the name as tokens and then ends the binding. A name that belongs to the source itself is the
 * exception: it is written from its own parts, with the default database and schemas left out as
 * the builder asks. Statistics follow the same binding to the catalog object.
 */
#include "querybuilder/core/vtSQLNames.h"

#include <algorithm>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtStats.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Skips nil and keeps the list free of duplicates, in the order in which sources are first met.
void AddSourceRef(TastNodeList& list, TSQLFromSource* source) {
    if (source && std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
}

// The object name of a source without alias whose rightmost `parts` parts
// a reference is written with; nil when it is written as the source writes
// its reference (an alternate name under UseAltNames included).
const TSQLDatabaseObject* PartlyWrittenName(const TSQLFromSource& source, int parts, const TSQLBuilder* builder) {
    // For a three-part name only 1 or 2 qualify; 0 and 3 give nil, and the source then writes its
    // reference itself. The builder may be nil when tokens are wanted rather than text, and
    // alternate names then play no part.
    if (parts <= 0 || source.Alias || (builder && builder->GetUseAltNames())) return nullptr;
    auto* o = dynamic_cast<const TSQLFromObject*>(&source);
    return o && o->Name && parts < o->Name->GetCount() ? o->Name.Get() : nullptr;
}

// Writes a bound reference's qualifier: answers whether one was written.
bool WriteSourceReference(const TSQLFromSource& source, int parts, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    const TSQLDatabaseObject* name = PartlyWrittenName(source, parts, &b);
    if (!name) return source.WriteReference(b, f);
    // Parts are stored object first, so the loop runs downwards: with a.b.c and two parts it
    // writes b.c.
    for (int i = parts - 1; i >= 0; --i) {
        name->GetToken(i)->WriteSQL(b, f);
        if (i > 0) b.WriteSymbol(".");
    }
    return true;
}

void WriteSourceReferenceSuffix(const TSQLFromSource& source, int parts, TSQLBuilder& b,
                                TSQLBuilderSelectFormat& f) {
    // The suffix belongs to the reference as the source writes it, so a partly written name goes
    // without.
    if (!PartlyWrittenName(source, parts, &b)) source.WriteReferenceSuffix(b, f);
}

// The tokens by which a bound reference is written from its source.
void CollectSourceTokens(const TSQLFromSource& source, int parts, std::vector<const TastNode*>& list) {
    // The alias wins, as it does in writing: once a source has one, its object name no longer
    // appears in references.
    if (source.Alias && source.Alias->Name) {
        list.push_back(source.Alias->Name.Get());
        return;
    }
    if (const TSQLDatabaseObject* name = PartlyWrittenName(source, parts, nullptr)) {
        for (int i = parts - 1; i >= 0; --i) list.push_back(name->GetToken(i));
        return;
    }
    if (auto* o = dynamic_cast<const TSQLFromObject*>(&source); o && o->Name) o->Name->CollectBaseNameTokens(list);
}

const TSQLQualifiedName* SourceName(const TSQLFromSource& source) {
    if (auto* o = dynamic_cast<const TSQLFromObject*>(&source)) return o->Name.Get();
    if (auto* fn = dynamic_cast<const TSQLFromFunction*>(&source)) return fn->Name.Get();
    return nullptr;
}

// The source's catalog object, or without one its name and alias, in the
// node's object statistics; answers the number of new entries.
int AddSourceStatistics(TastNodeBase& node, const TSQLFromSource& source) {
    const TastTokenIdentifier* alias = source.Alias ? source.Alias->Name.Get() : nullptr;
    TvtMetadataObject* object = source.GetMetadataObject();
    const TSQLQualifiedName* name = SourceName(source);
    // Leaves before EnsureStatistics, so a source with nothing to identify it, such as a derived
    // table without alias, creates no statistics on the node.
    if (!object && !name && !alias) return 0;
    node.EnsureStatistics();
    return node.GetObjectStatistics()->AddWithAlias(object, name, alias) ? 1 : 0;
}

}  // namespace

// Makes the qualifier that the binding supplied part of the name itself. Tokens are cloned into
// the name's context, since the source keeps its own. They are added object first, then outwards:
// column id over s.t gets t, then s. Only the full object name brings its link name along; an
// alias or a partly written name does not.
void DetachNameFromSource(TSQLQualifiedName& name, TSQLFromSource& source, int sourceParts) {
    TvtBaseSQLContext* c = name.GetContext();
    if (source.Alias && source.Alias->Name) {
        name.AddQualifier(source.Alias->Name->Clone(c));
        return;
    }
    if (const TSQLDatabaseObject* partly = PartlyWrittenName(source, sourceParts, nullptr)) {
        for (int i = 0; i < sourceParts; ++i) name.AddQualifier(partly->GetToken(i)->Clone(c));
        return;
    }
    auto* object = dynamic_cast<TSQLFromObject*>(&source);
    if (!object || !object->Name) return;
    const TSQLDatabaseObject& sourceName = *object->Name;
    for (int i = 0; i < sourceName.GetCount(); ++i) name.AddQualifier(sourceName.GetToken(i)->Clone(c));
    if (sourceName.GetLinkName()) name.SetLinkName(sourceName.GetLinkName()->Clone(c));
}

TvtSourceRef& TvtSourceRef::operator=(TSQLFromSource* source) {
    source_ = source;
    // The weak token lets the reference notice that the source has been freed, so pointer and
    // token must be set together.
    life_ = source ? source->LifeToken() : std::weak_ptr<char>();
    return *this;
}

// ---- TSQLDatabaseObject

TW_AST_CLASS_IMPL(TSQLDatabaseObject, TSQLQualifiedName)

void TSQLDatabaseObject::Assign(const TastNodeBase& source) {
    TSQLQualifiedName::Assign(source);
    // A copy of a source's own name names the object itself; bound to the
    // source it would write the source's alias instead.
    if (auto* s = dynamic_cast<const TSQLDatabaseObject*>(&source)) {
        source_ = s->IsSourceOwnName() ? nullptr : s->source_;
        SourceParts = s->SourceParts;
    }
}

// Compares by address, not by text: an equal name elsewhere in the tree is still a reference and
// is written through the source.
bool TSQLDatabaseObject::IsSourceOwnName() const {
    if (auto* o = dynamic_cast<const TSQLFromObject*>(source_.get())) return o->Name.Get() == this;
    if (auto* fn = dynamic_cast<const TSQLFromFunction*>(source_.get())) return fn->Name.Get() == this;
    return false;
}

void TSQLDatabaseObject::WriteParts(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (source_ && !IsSourceOwnName())
        WriteSourceReference(*source_, SourceParts, b, f);
    else
        WriteObjectName(b, f);
}

void TSQLDatabaseObject::WriteSourceSuffix(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (source_ && !IsSourceOwnName()) WriteSourceReferenceSuffix(*source_, SourceParts, b, f);
}

void TSQLDatabaseObject::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (source_ && !IsSourceOwnName()) {
        WriteSourceReference(*source_, SourceParts, b, f);
        WriteSourceSuffix(b, f);
        return;
    }
    WriteObjectName(b, f);
    WriteLinkName(b, f);
}

// Leaves out leading parts that match the context's defaults. Take db.sch.tab where both databases
// and schemas are supported: if db is the default database, opsSkipAll gives tab when sch is a
// default schema and sch.tab when it is not, while opsSkipNone writes all three parts. Names too
// short to hold the part in question, such as sch.tab in that case, are written whole, as is
// everything when catalog defaults are not available.
void TSQLDatabaseObject::WriteObjectName(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TvtBaseSQLContext* c = GetContext();
    TvtBaseSyntaxProvider* p = c ? c->GetSyntaxProvider() : nullptr;
    const int n = GetCount();
    auto writeWhole = [&] { TSQLQualifiedName::WriteParts(b, f); };
    if (!c || !p || !c->HasCatalogDefaults()) return writeWhole();
    const bool D = p->SupportsDatabases();
    const bool S = p->SupportsSchemas();
    if (!((S && D && n >= 3) || (D && !S && n >= 2) || (S && !D && n >= 2))) return writeWhole();

    const TvtObjectPrefixSkipping skipping = b.GetObjectPrefixSkipping();
    const TSQLQualifiedName* defaultDatabase = c->GetDefaultDatabaseName();
    const TSQLIdentifiersCollection* defaultSchemas = c->GetDefaultSchemas();

    // Parts are stored object first: 0 object, 1 schema (when S), the rest the database.
    const int firstDatabasePart = S ? 2 : 1;
    bool databaseLeftOut = false;
    if (n <= firstDatabasePart) {
        databaseLeftOut = !D;
    } else {
        // A copy is cut down to the database parts for the comparison: object and schema are
        // deleted from the front, and the link name is dropped so that it cannot affect the match.
        auto qualifier = Clone(c);
        for (int i = 0; i < firstDatabasePart; ++i) qualifier->Delete(0);
        qualifier->SetLinkName(nullptr);
        const bool noDefault = !defaultDatabase || IsQualifiedNameEmpty(defaultDatabase);
        if (skipping == opsSkipNone || noDefault || !c->SameNames(qualifier.get(), defaultDatabase)) {
            // The qualified call bypasses this class's WriteParts, which would apply the skipping
            // rules again to what is left of the copy.
            qualifier->TSQLQualifiedName::WriteParts(b, f);
            b.WriteSymbol(".");
        } else {
            databaseLeftOut = true;
        }
    }
    if (S && n >= 2) {
        const TastNode* schema = GetToken(1);
        bool write = true;
        // The schema may go only if the database went too; db.tab would otherwise read as schema
        // and object.
        if (skipping == opsSkipAll && databaseLeftOut && defaultSchemas && defaultSchemas->GetCount() > 0) {
            auto* id = dynamic_cast<const TastTokenIdentifier*>(schema);
            write = !(id && defaultSchemas->ContainsIdentifier(*id));
        }
        if (write) {
            schema->WriteSQL(b, f);
            b.WriteSymbol(".");
        }
    }
    if (n > 0) GetToken(0)->WriteSQL(b, f);
}

void TSQLDatabaseObject::CollectNameTokens(std::vector<const TastNode*>& list) const {
    if (source_ && !IsSourceOwnName())
        CollectSourceTokens(*source_, SourceParts, list);
    else
        CollectBaseNameTokens(list);
}

void TSQLDatabaseObject::DetachFromSource() {
    // The source's own name stays bound: detaching a tree keeps its sources whole.
    if (!source_ || IsSourceOwnName()) return;
    // The source must still be bound here, as its alias or name is read; only then is the binding
    // cleared.
    DetachNameFromSource(*this, *source_, SourceParts);
    source_ = nullptr;
    SourceParts = 0;
}

// Unlike DetachFromSource this copies nothing from the source: the name keeps just the parts it
// has.
void TSQLDatabaseObject::SourceRemoved(TastNodeBase* source) {
    if (source_ && static_cast<TastNodeBase*>(source_) == source) source_ = nullptr;
}

void TSQLDatabaseObject::CollectSourceRefs(TastNodeList& list) { AddSourceRef(list, source_); }

int TSQLDatabaseObject::GetOwnStatistics() {
    int added = TSQLQualifiedName::GetOwnStatistics();
    if (source_) added += AddSourceStatistics(*this, *source_);
    return added;
}

// ---- TSQLObjectColumn

TW_AST_CLASS_IMPL(TSQLObjectColumn, TSQLQualifiedName)

TSQLObjectColumn::TSQLObjectColumn(TastNew key, TvtBaseSQLContext* context) : TSQLQualifiedName(key, context) {}
TSQLObjectColumn::~TSQLObjectColumn() = default;

void TSQLObjectColumn::Assign(const TastNodeBase& source) {
    TSQLQualifiedName::Assign(source);
    if (auto* s = dynamic_cast<const TSQLObjectColumn*>(&source)) {
        source_ = s->source_;
        OuterJoin = s->OuterJoin;
        SourceParts = s->SourceParts;
        // A copy of the node shares the field's copy: nothing changes one
        // once made (SetField makes a new one where another node holds it).
        if (s->field_ && s->field_->GetContext() == GetContext())
            field_ = s->field_;
        else
            SetField(s->field_.get());
    }
}

// Copies the field instead of keeping the caller's pointer. The present copy is reused only while
// this node is its sole holder; otherwise a new one is made, so that nodes sharing the old one see
// no change.
void TSQLObjectColumn::SetField(const TvtMetadataField* field) {
    if (!field) {
        field_.reset();
        return;
    }
    // Passing the column's own field is a no-op, which also avoids assigning it to itself.
    if (field == field_.get()) return;
    if (!field_ || field_.use_count() > 1) field_ = std::make_shared<TvtMetadataField>(nullptr, GetContext());
    field_->Assign(*field);
}

void TSQLObjectColumn::WriteParts(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // The alternate name replaces all the column's parts. It is written bare under icNone or
    // without a syntax provider, always quoted under icAll, and in the other modes quoted only if
    // it is not a plain identifier.
    if (source_ && GetCount() > 0 && field_ && b.GetUseAltNames() && !field_->AltName.empty()) {
        const std::string& alt = field_->AltName;
        TvtBaseSQLContext* c = GetContext();
        TvtBaseSyntaxProvider* p = c ? c->GetSyntaxProvider() : nullptr;
        const TvtIdentQuotation q = b.GetQuoteIdentifiers();
        if (q == icNone || !p || (q != icAll && c->IsPlainIdentifier(alt)))
            b.WriteText(alt);
        else
            b.WriteText(p->QuoteName(alt));
        return;
    }
    TSQLQualifiedName::WriteParts(b, f);
}

void TSQLObjectColumn::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (source_ && field_ && field_->IsVirtualCalculatedField() && b.GetExpandVirtualFields()) {
        // The field's expression over the bound source, written in its place.
        TSQLFromSource* src = source_.get();
        auto expr = field_->GetExpressionAST()->Clone(GetContext());
        // With the alias taken off, the source is exposed by its object's own name while the
        // expression's names are resolved against it. The source is shared with the rest of the
        // tree, so the alias must come back on the failure path too.
        auto hiddenAlias = src->Alias.Release();
        try {
            std::vector<TSQLWithClauseItem*> ctes;
            std::vector<TSQLFromSource*> sources{src};
            TvtPrepareAndFixupVisitor::Run(*expr, ctes, sources);
        } catch (...) {
            src->Alias.Set(std::move(hiddenAlias));
            throw;
        }
        // Restored before writing, so that references in the expression bound to this source are
        // written with its alias.
        src->Alias.Set(std::move(hiddenAlias));
        expr->WriteSQL(b, f);
        if (OuterJoin) b.WriteSymbol("(+)");
        return;
    }
    if (source_) {
        // The dot depends on a qualifier having been written: a source with alias o gives o.id, a
        // derived table without alias just id.
        if (WriteSourceReference(*source_, SourceParts, b, f)) b.WriteSymbol(".");
        WriteParts(b, f);
        WriteSourceReferenceSuffix(*source_, SourceParts, b, f);
    } else {
        WriteFullName(b, f);
    }
    if (OuterJoin) b.WriteSymbol("(+)");
}

void TSQLObjectColumn::CollectNameTokens(std::vector<const TastNode*>& list) const {
    if (!source_) return CollectBaseNameTokens(list);
    CollectSourceTokens(*source_, SourceParts, list);
    // The order is qualifier, link name, then the column's parts from the outermost inwards.
    if (GetLinkName()) list.push_back(GetLinkName());
    for (int i = GetCount() - 1; i >= 0; --i) list.push_back(GetToken(i));
}

void TSQLObjectColumn::DetachFromSource() {
    if (!source_) return;
    DetachNameFromSource(*this, *source_, SourceParts);
    source_ = nullptr;
    SourceParts = 0;
}

void TSQLObjectColumn::SourceRemoved(TastNodeBase* source) {
    if (source_ && static_cast<TastNodeBase*>(source_) == source) source_ = nullptr;
}

void TSQLObjectColumn::CollectSourceRefs(TastNodeList& list) { AddSourceRef(list, source_); }

// Duplicates are judged by node, so two columns with the same text are both listed.
void TSQLObjectColumn::CollectColumnRefs(TastNodeList& list) {
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

int TSQLObjectColumn::GetOwnStatistics() {
    int added = TSQLQualifiedName::GetOwnStatistics();
    if (!source_ || GetCount() == 0) return added;
    added += AddSourceStatistics(*this, *source_);
    // The catalog's own field, never the column's copy: the statistics
    // outlive this tree.
    TvtMetadataObject* object = source_->GetMetadataObject();
    TvtMetadataField* field = nullptr;
    if (object) {
        // The column is looked up by name in the catalog object's list; if it is not found, the
        // entry is still added, with a nil field.
        const int k = object->GetFields().IndexOf(*this);
        if (k >= 0) field = object->GetFields().GetField(k);
    }
    // Needed although AddSourceStatistics may have done it, because that function returns early
    // for a source without object, name or alias.
    EnsureStatistics();
    added += GetColumnStatistics()->Add(object, SourceName(*source_), GetToken(0), field);
    return added;
}
