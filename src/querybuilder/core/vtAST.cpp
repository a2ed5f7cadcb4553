#include "querybuilder/core/vtAST.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtStats.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

EConvertError AssignError(const TastNodeBase& source, const TastNodeBase& target) {
    return EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + target.ClassName());
}

}  // namespace

int TastClassInfo::DistanceTo(const TastClassInfo& ancestor) const {
    int d = 0;
    for (const TastClassInfo* c = this; c; c = c->Parent, ++d)
        if (c == &ancestor) return d;
    return -1;
}

TastChildBase::~TastChildBase() { delete node_; }

void TastChildBase::SetNode(std::unique_ptr<TastNodeBase> node) {
    TastNodeBase* old = node_;
    node_ = node.release();
    delete old;
}

std::unique_ptr<TastNodeBase> TastChildBase::ReleaseNode() {
    TastNodeBase* n = node_;
    node_ = nullptr;
    return std::unique_ptr<TastNodeBase>(n);
}

int TastFieldsList::Add(TastChildBase& field, const TastClassInfo& declaringClass) {
    if (count_ < kInline)
        inline_[count_] = {&field, &declaringClass};
    else
        more_.push_back({&field, &declaringClass});
    return count_++;
}

const TastClassInfo& TastNodeBase::StaticClass() {
    static const TastClassInfo info("TastNodeBase", nullptr, nullptr);
    return info;
}

TastNodeBase::TastNodeBase(TastNew, TvtBaseSQLContext* context) : context_(context) {}

TastNodeBase::~TastNodeBase() = default;

void TastNodeBase::Assign(const TastNodeBase& source) {
    if (&source == this) return;
    ModelLink = source.ModelLink;
    if (source.objectStats_ || source.columnStats_) {
        EnsureStatistics();
        if (source.objectStats_)
            objectStats_->Assign(*source.objectStats_);
        else
            objectStats_->Clear();
        if (source.columnStats_)
            columnStats_->Assign(*source.columnStats_);
        else
            columnStats_->Clear();
    }
    for (int i = 0; i < fields_.GetCount(); ++i) {
        TastChildBase& own = fields_.GetFieldAddress(i);
        if (i < source.fields_.GetCount() && &source.fields_.GetDeclaringClass(i) == &fields_.GetDeclaringClass(i)) {
            const TastNodeBase* child = source.fields_.GetFieldAddress(i).GetNode();
            own.SetNode(child ? child->Clone(context_) : nullptr);
        } else {
            own.SetNode(nullptr);
        }
    }
}

std::unique_ptr<TastNodeBase> TastNodeBase::DoClone(TvtBaseSQLContext* context) const {
    const TastClassInfo& cls = ClassType();
    if (!cls.Create) throw AssignError(*this, *this);
    std::unique_ptr<TastNodeBase> copy = cls.Create(context);
    copy->Assign(*this);
    return copy;
}

void TastNodeBase::GetChildNodes(TastNodeList& list) const {
    for (int i = 0; i < fields_.GetCount(); ++i)
        if (TastNodeBase* n = fields_.GetFieldAddress(i).GetNode()) list.push_back(n);
}

void TastNodeBase::EnsureStatistics() {
    if (!objectStats_) objectStats_ = std::make_unique<TvtStatsObjects>(context_);
    if (!columnStats_) columnStats_ = std::make_unique<TvtStatsColumns>(context_);
}

int TastNodeBase::GetOwnStatistics() {
    EnsureStatistics();
    int added = 0;
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) {
        c->EnsureStatistics();
        added += objectStats_->Merge(*c->objectStats_);
        added += columnStats_->Merge(*c->columnStats_);
    }
    return added;
}

int TastNodeBase::GetTotalStatistics() {
    int sum = 0;
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) sum += c->GetTotalStatistics();
    return sum + GetOwnStatistics();
}

void TastNodeBase::ClearStatisticsTree() {
    EnsureStatistics();
    objectStats_->Clear();
    columnStats_->Clear();
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) c->ClearStatisticsTree();
}

void TastNodeBase::DetachAll(bool includeSelf) {
    if (includeSelf) DetachFromSource();
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) c->DetachAll(true);
}

void TastNodeBase::ReplaceChildren(const TastClassInfo& cls,
                                   std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*), void* data) {
    for (int i = 0; i < fields_.GetCount(); ++i) {
        TastChildBase& f = fields_.GetFieldAddress(i);
        if (f.GetNode() && f.GetNode()->ClassType().InheritsFrom(cls)) {
            std::unique_ptr<TastNode> old(static_cast<TastNode*>(f.ReleaseNode().release()));
            f.SetNode(make(std::move(old), data));
        }
    }
}

void TastNodeBase::WriteChildSQL(const TastNode* child, TSQLBuilder& builder, bool requestSpace,
                                 TSQLBuilderSelectFormat& format) {
    if (!child) return;
    child->WriteSQL(builder, format);
    if (requestSpace) builder.RequestSpace(3);
}

TW_AST_CLASS_IMPL(TastExtender, TastNodeBase)

int TastExtender::GetNodeIntValue(const TastNode& node) const { return node.GetIntValue(); }

void TastExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    WriteOwn(node, builder, format);
}

void TastExtender::WriteOwn(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) {
    node.WriteOwnSQL(builder, format);
}

void TastExtender::WriteGroupBy(TSQLBuilder& builder) {
    builder.WriteKeyword("Group");
    builder.RequestSpace(3);
    builder.WriteKeyword("By");
}

TW_AST_CLASS_IMPL(TastNode, TastExtender)

TastNode::TastNode(TastNew key, TvtBaseSQLContext* context) : TastExtender(key, context) {
    RegisterField(Extender, StaticClass());
}

void TastNode::AfterConstruction() {
    AttachExtender();
    if (GetContext())
        handlerSlot_ = GetContext()->ProviderChangedEvent().AddHandler({&TastNode::OnProviderChanged, this});
}

TastNode::~TastNode() {
    if (GetContext() && handlerSlot_ >= 0)
        GetContext()->ProviderChangedEvent().RemoveHandler(handlerSlot_, {&TastNode::OnProviderChanged, this});
}

void TastNode::OnProviderChanged(void* self, void*) { static_cast<TastNode*>(self)->ProviderChanged(); }

void TastNode::ProviderChanged() { AttachExtender(); }

void TastNode::AttachExtender() {
    TvtBaseSyntaxProvider* provider = GetContext() ? GetContext()->GetSyntaxProvider() : nullptr;
    const TastClassInfo* cls = provider ? provider->FindExtenderClass(ClassType(), true) : nullptr;
    if (!cls) {
        Extender.Set(nullptr);
        return;
    }
    if (Extender && &Extender->ClassType() == cls) return;
    std::unique_ptr<TastNodeBase> made = cls->Create(GetContext());
    std::unique_ptr<TastExtender> ext(static_cast<TastExtender*>(made.release()));
    if (Extender) ext->Assign(*Extender.Get());
    Extender.Set(std::move(ext));
}

void TastNode::WriteSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    if (Extender)
        Extender->WriteNodeSQL(*this, builder, format);
    else
        WriteOwnSQL(builder, format);
}

TW_AST_CLASS_IMPL(TastNodeWithList, TastNode)

TastNodeWithList::~TastNodeWithList() { Clear(); }

void TastNodeWithList::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (&source == this) return;
    if (auto* s = dynamic_cast<const TastNodeWithList*>(&source)) {
        Clear();
        items_.reserve(s->items_.size());
        for (TastNode* item : s->items_) items_.push_back(item->Clone(GetContext()).release());
    }
}

void TastNodeWithList::GetChildNodes(TastNodeList& list) const {
    TastNode::GetChildNodes(list);
    list.insert(list.end(), items_.begin(), items_.end());
}

void TastNodeWithList::ReplaceChildren(const TastClassInfo& cls,
                                       std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*),
                                       void* data) {
    TastNode::ReplaceChildren(cls, make, data);
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->ClassType().InheritsFrom(cls)) {
            std::unique_ptr<TastNode> old(items_[i]);
            items_[i] = nullptr;
            items_[i] = make(std::move(old), data).release();
        }
    }
}

int TastNodeWithList::Add(std::unique_ptr<TastNode> node) {
    items_.push_back(node.release());
    return static_cast<int>(items_.size()) - 1;
}

void TastNodeWithList::Insert(int index, std::unique_ptr<TastNode> node) {
    if (index < 0 || index > GetCount()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, node.release());
}

void TastNodeWithList::Delete(int index) { Extract(index); }

std::unique_ptr<TastNode> TastNodeWithList::Extract(int index) {
    if (index < 0 || index >= GetCount()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    std::unique_ptr<TastNode> n(items_[index]);
    items_.erase(items_.begin() + index);
    return n;
}

void TastNodeWithList::Clear() {
    std::vector<TastNode*> old;
    old.swap(items_);
    for (TastNode* n : old) delete n;
}

void TastNodeWithList::AddSpaceIf(bool addSpace, int kind) {
    if (addSpace) AddSpace(kind);
}

int TastNodeWithList::AddKeyword(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    return Add(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), text));
}

int TastNodeWithList::AddSymbol(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    return Add(TastToken::CreateWithText<TastTokenSymbol>(GetContext(), text));
}

void TastNodeWithList::AddBuiltin(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenBuiltin>(GetContext(), text));
}

void TastNodeWithList::AddNumber(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenNumber>(GetContext(), text));
}

void TastNodeWithList::AddString(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenString>(GetContext(), text));
}

void TastNodeWithList::AddIdentifier(const std::string& text, bool addSpace, int kind) {
    auto id = TastTokenIdentifier::CreateFromText(GetContext(), text);
    AddSpaceIf(addSpace, kind);
    Add(std::move(id));
}

void TastNodeWithList::AddNode(std::unique_ptr<TastNode> node, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(std::move(node));
}

void TastNodeWithList::AddSpace(int kind) { Add(New<TastNodeSpace>(GetContext(), kind)); }

void TastNodeWithList::AddNewLine() { Add(New<TastNodeNewLine>(GetContext())); }

void TastNodeWithList::InsertIdentifier(int index, const std::string& text, int kind, bool addSpace) {
    Insert(index, TastTokenIdentifier::CreateFromText(GetContext(), text));
    if (addSpace) InsertSpace(index, kind);
}

void TastNodeWithList::InsertKeyword(int index, const std::string& text, int kind, bool addSpace) {
    Insert(index, TastToken::CreateWithText<TastTokenKeyword>(GetContext(), text));
    if (addSpace) InsertSpace(index, kind);
}

void TastNodeWithList::InsertSpace(int index, int kind) { Insert(index, New<TastNodeSpace>(GetContext(), kind)); }

void TastNodeWithList::WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    for (TastNode* n : items_) n->WriteSQL(builder, format);
}

void TastNodeWithList::WriteItemsSeparated(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                                           const TastNode* separator) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0 && separator) separator->WriteSQL(builder, format);
        items_[i]->WriteSQL(builder, format);
    }
}

TW_AST_CLASS_IMPL(TastTokenList, TastNodeWithList)

TW_AST_CLASS_IMPL(TastNodeWithCollection, TastNode)

TastNodeWithCollection::TastNodeWithCollection(TastNew key, TvtBaseSQLContext* context, const TastClassInfo* itemClass)
    : TastNode(key, context), itemClass_(itemClass) {}

TastNodeWithCollection::~TastNodeWithCollection() { Clear(); }

void TastNodeWithCollection::Clear() {
    std::vector<TastNode*> old;
    old.swap(items_);
    for (TastNode* n : old) delete n;
}

TastNode* TastNodeWithCollection::AddNew() {
    if (!itemClass_ || !itemClass_->Create) throw Exception("Collection has no item class");
    std::unique_ptr<TastNodeBase> n = itemClass_->Create(GetContext());
    items_.push_back(static_cast<TastNode*>(n.release()));
    return items_.back();
}

void TastNodeWithCollection::SetItemClass(const TastClassInfo* cls) {
    if (cls == itemClass_) return;
    itemClass_ = cls;
    for (TastNode*& item : items_) {
        std::unique_ptr<TastNodeBase> n = cls->Create(GetContext());
        n->Assign(*item);
        delete item;
        item = static_cast<TastNode*>(n.release());
    }
}

void TastNodeWithCollection::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (&source == this) return;
    if (auto* s = dynamic_cast<const TastNodeWithCollection*>(&source)) {
        Clear();
        for (TastNode* item : s->items_) AddNew()->Assign(*item);
    }
}

void TastNodeWithCollection::GetChildNodes(TastNodeList& list) const {
    TastNode::GetChildNodes(list);
    list.insert(list.end(), items_.begin(), items_.end());
}

void TastNodeWithCollection::ReplaceChildren(const TastClassInfo& cls,
                                             std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*),
                                             void* data) {
    TastNode::ReplaceChildren(cls, make, data);
    if (!itemClass_ || !itemClass_->InheritsFrom(cls)) return;
    for (TastNode*& item : items_) {
        std::unique_ptr<TastNode> old(item);
        item = nullptr;
        item = make(std::move(old), data).release();
    }
}

TastTokenIdentifier* TastNodeWithCollection::AddIdentifierText(const std::string& text) {
    auto* id = static_cast<TastTokenIdentifier*>(AddNew());
    id->SetFromText(text);
    return id;
}

bool TastNodeWithCollection::ContainsIdentifier(const TastTokenIdentifier& identifier) const {
    for (TastNode* item : items_) {
        if (item == &identifier) return true;
        if (auto* id = dynamic_cast<const TastTokenIdentifier*>(item))
            if (GetContext() && GetContext()->CompareIdentifiers(*id, identifier) == 0) return true;
    }
    return false;
}

bool TastNodeWithCollection::ContainsText(const std::string& text) const {
    if (!GetContext()) return false;
    std::unique_ptr<TastTokenIdentifier> id = GetContext()->StrToIdentifier(text);
    return id && ContainsIdentifier(*id);
}

TW_AST_CLASS_IMPL(TastToken, TastNode)

void TastToken::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TastToken*>(&source)) SetText(s->text_);
}

void TastToken::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteText(text_); }

TW_AST_CLASS_IMPL(TastTokenSymbol, TastToken)
void TastTokenSymbol::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteSymbol(text_); }
TW_AST_CLASS_IMPL(TastTokenKeyword, TastToken)
void TastTokenKeyword::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteKeyword(text_); }
TW_AST_CLASS_IMPL(TastTokenBuiltin, TastToken)
void TastTokenBuiltin::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteBuiltin(text_); }
TW_AST_CLASS_IMPL(TastTokenNumber, TastToken)
void TastTokenNumber::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteNumber(text_); }
TW_AST_CLASS_IMPL(TastTokenString, TastToken)
void TastTokenString::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteString(text_); }

TW_AST_CLASS_IMPL(TastNodeSpace, TastNode)

void TastNodeSpace::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TastNodeSpace*>(&source)) kind_ = s->kind_;
}

void TastNodeSpace::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.RequestSpace(kind_); }

TW_AST_CLASS_IMPL(TastNodeNewLine, TastNode)
void TastNodeNewLine::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.NewLine(); }

void CollectDescendantNodes(const TastNodeBase& node, TastNodeList& list) {
    size_t first = list.size();
    node.GetChildNodes(list);
    size_t last = list.size();
    for (size_t i = first; i < last; ++i) CollectDescendantNodes(*list[i], list);
}

void CallAfterParseHooks(TastNodeBase& node) {
    node.AfterParse();
    TastNodeList children;
    node.GetChildNodes(children);
    for (TastNodeBase* c : children) CallAfterParseHooks(*c);
}

void ForEachDescendant(const TastNodeBase& node, void (*routine)(void*, TastNodeBase*), void* data) {
    TastNodeList children;
    node.GetChildNodes(children);
    for (TastNodeBase* c : children) {
        routine(data, c);
        ForEachDescendant(*c, routine, data);
    }
}

void CollectSourceRefsTree(TastNodeBase& node, TastNodeList& list) {
    node.CollectSourceRefs(list);
    TastNodeList all;
    CollectDescendantNodes(node, all);
    for (TastNodeBase* n : all) n->CollectSourceRefs(list);
}

void CollectColumnRefsTree(TastNodeBase& node, TastNodeList& list) {
    node.CollectColumnRefs(list);
    TastNodeList all;
    CollectDescendantNodes(node, all);
    for (TastNodeBase* n : all) n->CollectColumnRefs(list);
}

namespace {

struct ReplaceWalk {
    std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*);
    void* data;
    std::vector<const TastNodeBase*> made;

    static std::unique_ptr<TastNode> Make(std::unique_ptr<TastNode> old, void* self) {
        auto* walk = static_cast<ReplaceWalk*>(self);
        std::unique_ptr<TastNode> n = walk->make(std::move(old), walk->data);
        walk->made.push_back(n.get());
        return n;
    }

    void Walk(TastNodeBase& node, const TastClassInfo& cls) {
        const size_t before = made.size();
        node.ReplaceChildren(cls, &ReplaceWalk::Make, this);
        TastNodeList children;
        node.GetChildNodes(children);
        for (TastNodeBase* c : children) {
            bool fresh = false;
            for (size_t i = before; i < made.size() && !fresh; ++i) fresh = made[i] == c;
            if (!fresh) Walk(*c, cls);
        }
        made.resize(before);
    }
};

}  // namespace

void ReplaceChildrenTree(TastNodeBase& node, const TastClassInfo& cls,
                         std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*), void* data) {
    ReplaceWalk walk{make, data, {}};
    walk.Walk(node, cls);
}

void TastOwnedNodes::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

int TastOwnedNodes::Add(std::unique_ptr<TastNode> node) {
    items_.push_back(node.release());
    return GetCount() - 1;
}

void TastOwnedNodes::Insert(int index, std::unique_ptr<TastNode> node) {
    CheckIndex(index, GetCount() + 1);
    items_.insert(items_.begin() + index, node.release());
}

std::unique_ptr<TastNode> TastOwnedNodes::Extract(int index) {
    CheckIndex(index, GetCount());
    std::unique_ptr<TastNode> n(items_[index]);
    items_.erase(items_.begin() + index);
    return n;
}

void TastOwnedNodes::Set(int index, std::unique_ptr<TastNode> node) {
    CheckIndex(index, GetCount());
    std::unique_ptr<TastNode> old(items_[index]);
    items_[index] = node.release();
}

void TastOwnedNodes::Clear() {
    std::vector<TastNode*> old;
    old.swap(items_);
    for (TastNode* n : old) delete n;
}

TastNode* TastOwnedNodes::GetItem(int index) const {
    CheckIndex(index, GetCount());
    return items_[index];
}

int TastOwnedNodes::IndexOf(const TastNode* node) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == node) return static_cast<int>(i);
    return -1;
}

void TastOwnedNodes::AssignClones(const TastOwnedNodes& source, TvtBaseSQLContext* context) {
    if (&source == this) return;
    Clear();
    items_.reserve(source.items_.size());
    for (TastNode* item : source.items_) items_.push_back(item->Clone(context).release());
}

void TastOwnedNodes::Replace(const TastClassInfo& cls,
                             std::unique_ptr<TastNode> (*make)(std::unique_ptr<TastNode>, void*), void* data) {
    for (TastNode*& item : items_) {
        if (!item->ClassType().InheritsFrom(cls)) continue;
        std::unique_ptr<TastNode> old(item);
        item = nullptr;
        item = make(std::move(old), data).release();
    }
}

std::string BuildNodeSQL(const TastNode& node, TSQLBuilder& builder) {
    builder.Reset();
    struct Finisher {
        TSQLBuilder& b;
        ~Finisher() { b.Finish(); }
    };
    {
        Finisher f{builder};
        node.WriteSQL(builder, builder.MainQueryFormat());
    }
    return builder.GetText();
}
