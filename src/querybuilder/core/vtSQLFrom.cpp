/*
 * Holds the nodes that make up a FROM clause and writes them back as SQL text. A source's
 * WriteOwnSQL calls WriteObject and then WriteAlias; tables, subqueries, functions and node lists
 * supply their own WriteObject, while a group replaces WriteOwnSQL and walks its sources. Each
 * source carries the join kind and condition that link it to the source before it, so a group only
 * has to keep them in order. Optional keywords and brackets are decided from what was parsed, the
 * builder's settings and the syntax provider reached through the node's context. A source's link
 * to a metadata object is non-owning and is checked again on every read.
 */
#include "querybuilder/core/vtSQLFrom.h"

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Gives null for a node without a context, so callers test the result. Without a provider no
// optional keyword counts as required, alternate names are written unquoted and groups get
// brackets.
TvtBaseSyntaxProvider* ProviderOf(const TastNodeBase& n) {
    return n.GetContext() ? n.GetContext()->GetSyntaxProvider() : nullptr;
}

// The optional-keyword rule shared by INNER, OUTER and AS.
bool KeywordWanted(bool written, TvtSkipKeywordMode mode, bool required) {
    // A provider's requirement beats the builder's mode. For example, written = true with
    // skSkipIfPossible gives false, but with required = true the keyword still appears; under
    // skDontCare the parsed spelling decides.
    return required || mode == skPrintAlways || (written && mode == skDontCare);
}

// Shared by subqueries and node lists, which call it after the alias, giving text such as q (a,
// b). An absent list writes nothing, not even the brackets.
void WriteColumnAliases(const TastChild<TastAliasExpressionsList>& aliases, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (!aliases) return;
    b.WriteSymbol("(");
    b.PushIndent(f.GetIndentInPart());
    WriteNodeList(aliases.Get(), b, f, 2);
    b.PopIndent();
    b.WriteSymbol(")");
}

}  // namespace

// ---- join kinds

TW_AST_CLASS_IMPL(TSQLJoinKind, TastNode)
TW_AST_CLASS_IMPL(TSQLJoinKindCross, TSQLJoinKind)

void TSQLJoinKindCross::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    b.WriteKeyword("Cross");
    b.RequestSpace(3);
    b.WriteKeyword("Join");
}

TW_AST_CLASS_IMPL(TSQLJoinKindInner, TSQLJoinKind)

void TSQLJoinKindInner::Assign(const TastNodeBase& source) {
    TSQLJoinKind::Assign(source);
    // InnerWritten is a plain member, not a registered child node, so it has to be copied by hand.
    // A new plain member needs a line here too, or copies lose it.
    if (auto* s = dynamic_cast<const TSQLJoinKindInner*>(&source)) InnerWritten = s->InnerWritten;
}

void TSQLJoinKindInner::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    const TvtSkipKeywordMode mode = b.GetInnerKeywordInLinks();
    // INNER written by the parse counts unless the builder skips it.
    if ((InnerWritten && mode != skSkipIfPossible) || KeywordWanted(false, mode, p && p->RequiresInnerKeyword())) {
        b.WriteKeyword("Inner");
        b.RequestSpace(3);
    }
    // JOIN is written in every case; only INNER is optional. With InnerWritten set,
    // skSkipIfPossible and a provider that does not require INNER, the result is a bare Join.
    b.WriteKeyword("Join");
}

TW_AST_CLASS_IMPL(TSQLJoinKindOuter, TSQLJoinKind)

void TSQLJoinKindOuter::Assign(const TastNodeBase& source) {
    TSQLJoinKind::Assign(source);
    if (auto* s = dynamic_cast<const TSQLJoinKindOuter*>(&source)) OuterWritten = s->OuterWritten;
}

// Requests its own trailing space, and only when OUTER is written, so callers can go straight on
// with the next keyword.
void TSQLJoinKindOuter::WriteOuterKeyword(TSQLBuilder& b) const {
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    if (KeywordWanted(OuterWritten, b.GetOuterKeywordInLinks(), p && p->RequiresOuterKeyword())) {
        b.WriteKeyword("Outer");
        b.RequestSpace(3);
    }
}

// With side "Left" this gives Left Outer Join or Left Join, depending on WriteOuterKeyword.
void TSQLJoinKindOuter::WriteSide(const char* side, TSQLBuilder& b) const {
    b.WriteKeyword(side);
    b.RequestSpace(3);
    WriteOuterKeyword(b);
    b.WriteKeyword("Join");
}

TW_AST_CLASS_IMPL(TSQLJoinKindLeft, TSQLJoinKindOuter)
TW_AST_CLASS_IMPL(TSQLJoinKindRight, TSQLJoinKindOuter)
TW_AST_CLASS_IMPL(TSQLJoinKindFull, TSQLJoinKindOuter)

// ---- object alias

TW_AST_CLASS_IMPL(TSQLAliasObjectAlias, TastNode)

TSQLAliasObjectAlias::TSQLAliasObjectAlias(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(Name, StaticClass());
}

void TSQLAliasObjectAlias::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    // Only a source of the same class has the flag; for other node types the current value stays.
    if (auto* s = dynamic_cast<const TSQLAliasObjectAlias*>(&source)) AsWritten = s->AsWritten;
}

// Writes the bare name without AS, as needed where the alias is used to refer to the source and
// not to declare it.
void TSQLAliasObjectAlias::WriteName(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (Name) Name->WriteSQL(b, f);
}

void TSQLAliasObjectAlias::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    // Only the value 1 counts as a parsed AS; any other value is treated as not written.
    if (KeywordWanted(AsWritten == 1, b.GetAsKeywordInObjectAlias(), p && p->RequiresAsInObjectAlias())) {
        b.WriteKeyword("As");
        b.RequestSpace(3);
    }
    WriteName(b, f);
}

// ---- TSQLFromSource

TW_AST_CLASS_IMPL(TSQLFromSource, TastNode)

TSQLFromSource::TSQLFromSource(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context), fields_(std::make_unique<TvtMetadataFieldsList>(nullptr, context)) {
    // Registered fields are the child nodes that the base class handles, which is why Assign below
    // copies only the metadata binding and the field list itself.
    RegisterField(JoinKind, StaticClass());
    RegisterField(JoinCondition, StaticClass());
    RegisterField(Alias, StaticClass());
}

TSQLFromSource::~TSQLFromSource() = default;

void TSQLFromSource::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TSQLFromSource*>(&source)) {
        // Reads through GetMetadataObject, so a binding that is no longer valid is copied as null
        // and not as a stale pointer.
        SetMetadataObject(s->GetMetadataObject());
        AssignFields(*s->fields_);
    }
}

TvtMetadataObject* TSQLFromSource::GetMetadataObject() const {
    // The life token must be tested before metadataObject_ is dereferenced: the pointer is
    // non-owning, and the object may already have been destroyed.
    if (!metadataObject_ || metadataLife_.expired()) return nullptr;
    TvtBaseSQLContext* c = GetContext();
    // A living object still counts only if it belongs to the container of this node's current
    // context and is still in that container's list. A source copied into a context with another
    // container therefore reads as unbound.
    if (!c || !c->GetMetadataContainer() || metadataObject_->GetContainer() != c->GetMetadataContainer() ||
        !metadataObject_->InContainerList)
        return nullptr;
    return metadataObject_;
}

// Pointer and life token must change together, because GetMetadataObject relies on the token to
// tell whether the pointer can be used. Null clears both.
void TSQLFromSource::SetMetadataObject(TvtMetadataObject* object) {
    metadataObject_ = object;
    metadataLife_ = object ? std::weak_ptr<void>(object->GetLifeToken()) : std::weak_ptr<void>();
}

void TSQLFromSource::AssignFields(const TvtMetadataFieldsList& fields) {
    // Passing this source's own list is a no-op, which avoids assigning the list to itself.
    if (&fields != fields_.get()) fields_->Assign(fields);
}

// Writes how other parts of the query name this source: the alias if there is one, else the object
// itself. The result tells the caller whether a reference could be written; overrides return false
// when an alias is needed but absent.
bool TSQLFromSource::WriteReference(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (Alias)
        Alias->WriteName(b, f);
    else
        WriteObject(b, f);
    return true;
}

void TSQLFromSource::WriteAlias(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Alias) return;
    b.RequestSpace(3);
    Alias->WriteSQL(b, f);
}

void TSQLFromSource::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteObject(b, f);
    WriteAlias(b, f);
}

// Returns the object's text without alias or join. It resets the builder first, so do not pass one
// that is in the middle of other output.
std::string TSQLFromSource::GetObjectSQL(TSQLBuilder& b) const {
    b.Reset();
    struct Finisher {
        TSQLBuilder& b;
        ~Finisher() { b.Finish(); }
    };
    {
        // The inner block makes Finish run before GetText is read. Being in a destructor, Finish
        // also runs if WriteObject throws.
        Finisher fin{b};
        WriteObject(b, b.MainQueryFormat());
    }
    return b.GetText();
}

void TSQLFromSource::SetAliasText(const std::string& text, bool asWritten) {
    // Empty text removes the alias altogether, so Alias being set means that a non-empty text was
    // given here or that a node was put in directly.
    if (text.empty()) {
        Alias.Set(nullptr);
        return;
    }
    auto a = New<TSQLAliasObjectAlias>(GetContext());
    a->Name.Set(TastTokenIdentifier::CreateFromText(GetContext(), text));
    a->AsWritten = asWritten ? 1 : 0;
    Alias.Set(std::move(a));
}

// ---- TSQLFromObject

TW_AST_CLASS_IMPL(TSQLFromObject, TSQLFromSource)

TSQLFromObject::TSQLFromObject(TastNew key, TvtBaseSQLContext* context) : TSQLFromSource(key, context) {
    RegisterField(Name, StaticClass());
}

std::unique_ptr<TSQLFromObject> TSQLFromObject::CreateNamed(TvtBaseSQLContext* context, const std::string& name,
                                                            const std::string& alias) {
    auto o = New<TSQLFromObject>(context);
    auto n = New<TSQLDatabaseObject>(context);
    // Parts are read one by one so that a name needing quotes stays one part.
    size_t start = 0;
    // For "a.b" the first pass takes "a" and moves start to 2, the second finds no further dot,
    // takes "b" and stops. The test uses <= so that an empty name still yields one empty part, and
    // "a." yields "a" and an empty part.
    while (start <= name.size()) {
        const size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        n->AddQualifier(TastTokenIdentifier::CreateFromText(context, part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // AddQualifier appends outward: turn into object-first order.
    std::vector<std::unique_ptr<TastNode>> parts;
    while (n->GetCount() > 0) parts.push_back(n->Extract(0));
    for (auto& p : parts) n->AddPart(std::move(p));
    o->SetName(std::move(n));
    o->SetAliasText(alias);
    return o;
}

void TSQLFromObject::SetName(std::unique_ptr<TSQLDatabaseObject> name) {
    // Bind the name to its source before the move; afterwards the local pointer is null.
    if (name) name->SetSource(this);
    Name.Set(std::move(name));
}

void TSQLFromObject::Assign(const TastNodeBase& source) {
    TSQLFromSource::Assign(source);
    // A copy does not inherit the CTE binding of its original; it stays null until it is set
    // again.
    CteBinding = nullptr;
    // The copied name is bound to this source, not to the original.
    if (Name) Name->SetSource(this);
}

namespace {

// The bound object's alternate name when the builder writes those.
const TvtMetadataObject* AltNamedObject(const TSQLFromSource& source, const TSQLBuilder& b) {
    const TvtMetadataObject* o = source.GetMetadataObject();
    return o && b.GetUseAltNames() && !o->GetAltName().empty() ? o : nullptr;
}

void WriteAltName(const std::string& alt, const TastNode& node, TSQLBuilder& b) {
    TvtBaseSQLContext* c = node.GetContext();
    TvtBaseSyntaxProvider* p = ProviderOf(node);
    const TvtIdentQuotation q = b.GetQuoteIdentifiers();
    // With icNone the text goes out as it is, with icAll it is always quoted, and otherwise only
    // when it is not a plain identifier. Using c here relies on the test of p before it: a
    // provider is only found through a non-null context.
    if (q == icNone || !p || (q != icAll && c->IsPlainIdentifier(alt)))
        b.WriteText(alt);
    else
        b.WriteText(p->QuoteName(alt));
}

}  // namespace

// The name by which the query knows this source: the alias hides the object's own name completely,
// even if the alias has no name node. Otherwise it is part 0, the object itself without its
// qualifiers.
const TastTokenIdentifier* TSQLFromObject::GetExposedName() const {
    if (Alias) return Alias->Name.Get();
    return Name && Name->GetCount() > 0 ? dynamic_cast<const TastTokenIdentifier*>(Name->GetToken(0)) : nullptr;
}

// Leaves out the link name, which WriteReferenceSuffix writes separately, so that a caller can put
// text between the two.
bool TSQLFromObject::WriteReference(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (Alias)
        Alias->WriteName(b, f);
    else if (const TvtMetadataObject* o = AltNamedObject(*this, b))
        WriteAltName(o->GetAltName(), *this, b);
    else if (Name)
        Name->WriteObjectName(b, f);
    return true;
}

void TSQLFromObject::WriteReferenceSuffix(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Must mirror the choices in WriteReference: an alias or alternate name replaces the whole
    // name, so only a reference by the object's own name gets the link.
    if (!Alias && Name && !AltNamedObject(*this, b)) Name->WriteLinkName(b, f);
}

// Three forms in order of priority: the expanded definition of a virtual object, the alternate
// name, then the parsed name with its link.
void TSQLFromObject::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const TvtMetadataObject* o = GetMetadataObject();
    if (o && o->IsVirtual() && b.GetExpandVirtualObjects()) {
        // A view-like object is written as its defining source.
        o->GetExpressionAST()->WriteObject(b, f);
        return;
    }
    if (o && AltNamedObject(*this, b)) return WriteAltName(o->GetAltName(), *this, b);
    if (!Name) return;
    Name->WriteObjectName(b, f);
    Name->WriteLinkName(b, f);
}

void TSQLFromObject::WriteAlias(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const TvtMetadataObject* o = GetMetadataObject();
    // This test must match the expansion test in WriteObject. If they differ, an expanded
    // definition loses its name, or a plain table gets its own name as an alias.
    if (Alias || !o || !o->IsVirtual() || !b.GetExpandVirtualObjects()) return TSQLFromSource::WriteAlias(b, f);
    // An expanded virtual object keeps its name as the alias.
    auto alias = New<TSQLAliasObjectAlias>(GetContext());
    // The alias node is temporary and never attached to this source, so writing leaves the tree
    // unchanged. A virtual object V with no alias comes out as its definition followed by V, with
    // AS decided by the usual keyword rule.
    if (AltNamedObject(*this, b))
        alias->Name.Set(TastTokenIdentifier::CreateWith(GetContext(), false, o->GetAltName()));
    else
        alias->Name.Set(o->GetName().Clone(GetContext()));
    b.RequestSpace(3);
    alias->WriteSQL(b, f);
}

// ---- TSQLFromQuery

TW_AST_CLASS_IMPL(TSQLFromQuery, TSQLFromSource)

TSQLFromQuery::TSQLFromQuery(TastNew key, TvtBaseSQLContext* context) : TSQLFromSource(key, context) {
    RegisterField(Statement, StaticClass());
    RegisterField(ColumnAliases, StaticClass());
}

bool TSQLFromQuery::WriteReference(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A subquery has no name of its own, so without an alias nothing is written and the caller is
    // told so.
    if (!Alias) return false;
    Alias->WriteName(b, f);
    return true;
}

void TSQLFromQuery::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    b.WriteSymbol("(");
    // The inner statement uses the builder's format for subqueries in FROM, not the format of the
    // enclosing query.
    if (Statement) Statement->WriteSQL(b, b.FromSubQueryFormat());
    b.WriteSymbol(")");
}

void TSQLFromQuery::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLFromSource::WriteOwnSQL(b, f);
    // Column aliases come last, since they follow the table alias: (Select ...) q (a, b).
    WriteColumnAliases(ColumnAliases, b, f);
}

// ---- TSQLFromFunction

TW_AST_CLASS_IMPL(TSQLFromFunction, TSQLFromSource)
TW_AST_CLASS_IMPL(TSQLFromBuiltInFunction, TSQLFromFunction)

TSQLFromFunction::TSQLFromFunction(TastNew key, TvtBaseSQLContext* context) : TSQLFromSource(key, context) {
    RegisterField(Name, StaticClass());
    RegisterField(Arguments, StaticClass());
}

void TSQLFromFunction::SetName(std::unique_ptr<TSQLDatabaseObject> name) {
    if (name) name->SetSource(this);
    Name.Set(std::move(name));
}

// Creates the argument list on first use, so a null Arguments and an empty list both mean a call
// without arguments; WriteArguments treats them alike.
TastNodeWithList& TSQLFromFunction::EnsureArguments() {
    if (!Arguments) Arguments.Set(New<TastNodeWithList>(GetContext()));
    return *Arguments;
}

bool TSQLFromFunction::WriteReference(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Unlike a table, a function is not referred to by its own name here: without an alias the
    // result is false and nothing is written.
    if (!Alias) return false;
    Alias->WriteName(b, f);
    return true;
}

void TSQLFromFunction::WriteFunctionName(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Name) return;
    Name->WriteObjectName(b, f);
    Name->WriteLinkName(b, f);
}

void TSQLFromFunction::WriteArguments(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const bool none = !Arguments || Arguments->GetCount() == 0;
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    // An empty call keeps its brackets only if the provider asks for them: f() with such a
    // provider, plain f otherwise or with no provider.
    if (none && !(p && p->WritesEmptyFunctionArguments())) return;
    b.WriteSymbol("(");
    WriteNodeList(Arguments.Get(), b, f, 2);
    b.WriteSymbol(")");
}

void TSQLFromFunction::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteFunctionName(b, f);
    WriteArguments(b, f);
}

// Works like GetObjectSQL, including the reset of the builder and Finish before GetText, but
// leaves out the arguments.
std::string TSQLFromFunction::GetFunctionNameSQL(TSQLBuilder& b) const {
    b.Reset();
    struct Finisher {
        TSQLBuilder& b;
        ~Finisher() { b.Finish(); }
    };
    {
        Finisher fin{b};
        WriteFunctionName(b, b.MainQueryFormat());
    }
    return b.GetText();
}

// ---- TSQLFromNodesList

TW_AST_CLASS_IMPL(TSQLFromNodesList, TSQLFromSource)

TSQLFromNodesList::TSQLFromNodesList(TastNew key, TvtBaseSQLContext* context) : TSQLFromSource(key, context) {
    RegisterField(Node, StaticClass());
    RegisterField(ColumnAliases, StaticClass());
}

TastNodeWithList& TSQLFromNodesList::EnsureNode() {
    if (!Node) Node.Set(New<TastNodeWithList>(GetContext()));
    return *Node;
}

void TSQLFromNodesList::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (Node) Node->WriteSQL(b, f);
}

void TSQLFromNodesList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLFromSource::WriteOwnSQL(b, f);
    WriteColumnAliases(ColumnAliases, b, f);
}

// ---- TSQLFromGroup

TW_AST_CLASS_IMPL(TSQLFromGroup, TSQLFromSource)
TW_AST_CLASS_IMPL(TSQLFromClause, TSQLFromGroup)

void TSQLFromGroup::Assign(const TastNodeBase& source) {
    TSQLFromSource::Assign(source);
    // sources_ is kept outside the registered fields, so copying, child listing and replacement
    // each have to pass it on explicitly. The clones are made in this group's context, not in that
    // of the original.
    if (auto* s = dynamic_cast<const TSQLFromGroup*>(&source)) sources_.AssignClones(s->sources_, GetContext());
}

void TSQLFromGroup::GetChildNodes(TastNodeList& list) const {
    TSQLFromSource::GetChildNodes(list);
    sources_.AppendTo(list);
}

void TSQLFromGroup::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    TSQLFromSource::ReplaceChildren(cls, make);
    sources_.Replace(cls, make);
}

// Takes ownership of all three nodes and returns a pointer that stays owned by the group. source
// must not be null; a null kind means the source is joined by a comma.
TSQLFromSource* TSQLFromGroup::AddJoined(std::unique_ptr<TSQLFromSource> source, std::unique_ptr<TSQLJoinKind> kind,
                                         std::unique_ptr<TastNode> condition) {
    TSQLFromSource* raw = source.get();
    raw->JoinKind.Set(std::move(kind));
    raw->JoinCondition.Set(std::move(condition));
    sources_.Add(std::move(source));
    return raw;
}

// Hands ownership back to the caller, or returns null if source is not directly in this group;
// nested groups are not searched.
std::unique_ptr<TSQLFromSource> TSQLFromGroup::Extract(TSQLFromSource* source) {
    const int i = sources_.IndexOf(source);
    if (i < 0) return nullptr;
    return ExtractAt(i);
}

std::unique_ptr<TSQLFromSource> TSQLFromGroup::ExtractAt(int index) {
    // The cast is unchecked, so sources_ must hold nothing but TSQLFromSource nodes.
    return std::unique_ptr<TSQLFromSource>(static_cast<TSQLFromSource*>(sources_.Extract(index).release()));
}

// Here WriteObject leads to the group's own writing, the reverse of the base class, whose
// WriteOwnSQL calls WriteObject. The group therefore needs its own WriteOwnSQL; the inherited one
// would come back here without end.
void TSQLFromGroup::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteSQL(b, f); }

void TSQLFromGroup::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLBuilderFromClauseFormat& F = f.FromClauseFormat;
    TSQLBuilderConditionFormat& J = F.JoinConditionFormat();
    // A group written anywhere but as the FROM clause itself stands in
    // brackets, also on its own (a from-source text, an expanded virtual
    // object): without them it would join its neighbours.
    const TvtBaseSyntaxProvider* p = ProviderOf(*this);
    const bool brackets = (!p || p->BracketsJoinGroups()) && !dynamic_cast<const TSQLFromClause*>(this);
    if (brackets) b.WriteSymbol("(");
    for (int i = 0; i < GetCount(); ++i) {
        const TSQLFromSource* s = GetItem(i);
        // The join kind of the first source is ignored, as there is nothing before it to join. If
        // the first source is extracted, the next one moves up and its join is no longer written.
        if (i > 0) {
            if (s->JoinKind) {
                b.NewLineOrSpace(F.GetNewLineAfterDatasource(), 1);
                s->JoinKind->WriteSQL(b, f);
                b.NewLineOrSpace(F.GetNewLineAfterJoin(), 1);
            } else {
                b.WriteSymbol(",");
                // A comma has no join keyword to break around, so either of the two line settings
                // is enough for a new line.
                b.NewLineOrSpace(F.GetNewLineAfterJoin() || F.GetNewLineAfterDatasource(), 1);
            }
        }
        b.PushIndent(f.GetIndentInPart());
        s->WriteSQL(b, f);
        b.PopIndent();
        // The condition follows its own source, so A and B with a left join on c give A Left Join
        // B On c. For a nested group, the condition lands after the closing bracket.
        if (i > 0 && s->JoinCondition) {
            b.RequestSpace(3);
            b.WriteKeyword("On");
            b.RequestSpace(3);
            b.PushIndent(J.GetIndentNestedConditions());
            WriteNodeCondition(s->JoinCondition.Get(), b, f, J, 0);
            b.PopIndent();
        }
    }
    if (brackets) b.WriteSymbol(")");
}

TSQLMetadataRelation::TSQLMetadataRelation(TvtBaseSQLContext* context) : KeyFields(context), RefFields(context) {}
