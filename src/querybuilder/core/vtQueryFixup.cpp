/*
 * Binds the names in a parsed query to the FROM sources, WITH items and catalog objects they refer
 * to, and works out the fields that sources, selects and WITH items expose. Run seeds a root scope
 * record and walks the tree: Enter gives a node its record, GetChildren fixes the order of its
 * children, and Leave does the binding once the children are done. That order carries the data:
 * WITH items and sources need their fields before columns can bind, and a select's result fields
 * come from its bound columns. Records share their parent's two scope lists, which grow during the
 * walk and are cut back when a statement or select that saved them ends. Fields come from a WITH
 * item, the catalog, an inner select or a query to the server, in an order that depends on the
 * kind of source.
 */
#include "querybuilder/core/vtQueryFixup.h"

#include <algorithm>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtStats.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Loops, so ((x)) unwraps to x. A null node, or brackets without an operand, gives null, which the
// dynamic_cast in the callers turns into "not found".
TastNode* SkipBrackets(TastNode* node) {
    while (auto* b = dynamic_cast<TSQLExpressionBrackets*>(node)) node = b->Operand.Get();
    return node;
}

// Null unless the node is a column by itself: (t.a) gives the column, t.a + 1 does not.
TSQLObjectColumn* ColumnOf(TastNode* node) {
    auto* c = dynamic_cast<TSQLExpressionColumn*>(SkipBrackets(node));
    return c ? c->Column.Get() : nullptr;
}

TSQLExpressionParameter* ParameterOf(TastNode* node) {
    return dynamic_cast<TSQLExpressionParameter*>(SkipBrackets(node));
}

// Null for a source without a name of its own, such as a derived table, so callers must test the
// result.
const TSQLQualifiedName* SourceOwnName(const TSQLFromSource& s) {
    if (auto* o = dynamic_cast<const TSQLFromObject*>(&s)) return o->Name.Get();
    if (auto* f = dynamic_cast<const TSQLFromFunction*>(&s)) return f->Name.Get();
    return nullptr;
}

// An alias node can exist without a name. The result is then null although s.Alias is set, which
// is why the binding code tests both.
const TastTokenIdentifier* AliasName(const TSQLFromSource& s) {
    return s.Alias && s.Alias->Name ? s.Alias->Name.Get() : nullptr;
}

// Without a context or a container the answer is false, so code about to query the server also has
// to ask CanAskFieldsOfSQL.
bool IsOffline(TvtBaseSQLContext* c) { return c && c->GetMetadataContainer() && c->GetMetadataContainer()->GetOffline(); }

// The fields of a text are asked of the server; with no metadata provider to
// ask, a source's fields are unknown, as the program's provider answers when
// it cannot run SQL.
bool CanAskFieldsOfSQL(TvtBaseSQLContext* c) { return c && c->GetMetadataProvider(); }

// Column aliases name the fields in order; fields are appended when there
// are more aliases than fields.
void ApplyColumnAliases(TvtMetadataFieldsList& fields, const TastAliasExpressionsList* aliases) {
    if (!aliases) return;
    // Fields a, b with aliases x, y, z become x, y, z. Fields a, b, c with the single alias x
    // become x, b, c.
    for (int i = 0; i < aliases->GetCount(); ++i) {
        if (i >= fields.GetCount()) fields.AddField();
        fields.GetField(i)->SetNameFromNode(*aliases->GetItem(i));
    }
}

// The column of an ORDER BY item that is a name alone (no qualifier, no
// brackets) and names a select item by its alias: an output column, which no
// source's column of the same name hides. Nil for any other item.
TSQLObjectColumn* OutputColumnName(const TSQLOrderByItem& item, const TSQLSubQuerySelectExpression* select) {
    auto* e = dynamic_cast<TSQLExpressionColumn*>(item.Expression.Get());
    TSQLObjectColumn* column = e ? e->Column.Get() : nullptr;
    if (!column || !select || !select->SelectList || column->GetCount() != 1 || column->GetLinkName()) return nullptr;
    auto* name = dynamic_cast<TastTokenIdentifier*>(column->GetToken(0));
    TvtBaseSQLContext* c = column->GetContext();
    if (!name || !c) return nullptr;
    for (int i = 0; i < select->SelectList->GetCount(); ++i) {
        // An item without an alias does not count: in SELECT a ... ORDER BY a, the name goes on to
        // ordinary column binding.
        auto* s = dynamic_cast<TSQLSelectItemExpression*>(select->SelectList->GetItem(i));
        auto* alias = s && s->Alias ? dynamic_cast<const TastTokenIdentifier*>(s->Alias->Name.Get()) : nullptr;
        if (alias && c->CompareIdentifiers(*alias, *name) == 0) return column;
    }
    return nullptr;
}

// Every source of a FROM group in order, nested groups depth first.
void CollectGroupSources(TSQLFromGroup& group, std::vector<TSQLFromSource*>& out) {
    for (int i = 0; i < group.GetCount(); ++i) {
        TSQLFromSource* s = group.GetItem(i);
        // The nested group itself is left out, and its members take its place in the order.
        if (auto* g = dynamic_cast<TSQLFromGroup*>(s))
            CollectGroupSources(*g, out);
        else
            out.push_back(s);
    }
}

}  // namespace

// ---- field loading of the FROM sources

void TSQLFromSource::RecordLineage(TvtMetadataObject* object, const TSQLQualifiedName* name) {
    // Marks the source's fields with their origin: the catalog object and its matching field when
    // object is given, otherwise just the written name. It walks the fields the source holds now,
    // so it has to run after they are filled in.
    TvtMetadataFieldsList& fields = GetFields();
    const TSQLQualifiedName* objectName = object ? &object->GetFullName() : name;
    for (int i = 0; i < fields.GetCount(); ++i) {
        TvtMetadataField* f = fields.GetField(i);
        if (objectName || object) f->StatsObjects.Add(object, objectName);
        TvtMetadataField* catalogField = nullptr;
        if (object) {
            // The source's field is matched to the catalog object's own by name. A field the
            // object lacks is still recorded, with a null catalog field.
            const int k = object->GetFields().IndexOf(f->GetName());
            if (k >= 0) catalogField = object->GetFields().GetField(k);
        }
        f->StatsColumns.Add(object, objectName, f->GetName().GetCount() > 0 ? f->GetName().GetToken(0) : nullptr,
                            catalogField);
    }
}

// The general way to learn a source's fields: wrap its SQL in the dialect's field query and let
// the context run it. The list is emptied first, so being offline, having no provider or having no
// SQL to ask about leaves the source without fields.
void TSQLFromSource::LoadFields(const TvtCteList&, const TvtSourceList&) {
    TvtBaseSQLContext* c = GetContext();
    fields_->Clear();
    if (IsOffline(c) || !CanAskFieldsOfSQL(c)) return;
    const std::string object = GetObjectSQL(c->SQLBuilderDefault());
    if (object.empty()) return;
    if (!c->GetSyntaxProvider())
        throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    c->LoadFieldsOfSQL(c->GetSyntaxProvider()->GetFieldsQuerySQL("", object), *fields_);
}

// Tries the WITH item, then the catalog object, then the server. BindFromObject must have run
// before, because it sets the CTE binding and the metadata object tested here.
void TSQLFromObject::LoadFields(const TvtCteList& ctes, const TvtSourceList& sources) {
    if (CteBinding) {
        AssignFields(CteBinding->Fields());
        return;
    }
    TvtMetadataObject* object = GetMetadataObject();
    if (object) {
        // The catalog object keeps what it loads, so another source on the same object finds
        // Loaded set. Offline, the object's fields are taken as they stand.
        if (!object->GetFields().Loaded && !IsOffline(GetContext())) object->LoadFields();
        AssignFields(object->GetFields());
        RecordLineage(object, nullptr);
        return;
    }
    // A name the catalog does not know may not exist on the server either. A failed query leaves
    // this source without fields and lets the rest of the pass go on.
    try {
        TSQLFromSource::LoadFields(ctes, sources);
        RecordLineage(nullptr, Name.Get());
    } catch (const std::exception&) {
        GetFields().Clear();
    }
}

void TSQLFromQuery::LoadFields(const TvtCteList&, const TvtSourceList&) {
    // A statement the query model keeps stands as its proxy: the fields the
    // node holds are the datasource's, which follow that statement.
    if (dynamic_cast<const TSQLSubSelectStatementProxy*>(Statement.Get())) return;
    GetFields().Clear();
    // A union takes its field names from its first member. That select's result fields are ready,
    // since the statement is a child of this source and was left before it.
    TSQLSubQuerySelectExpression* first = Statement ? Statement->FirstSelect() : nullptr;
    if (first) AssignFields(first->ResultFields());
}

// Prefers the catalog's fields for the function. If they are still not loaded, it asks the server
// with a call whose arguments are all null, and hands the answer to the catalog object.
void TSQLFromFunction::LoadFields(const TvtCteList&, const TvtSourceList&) {
    TvtBaseSQLContext* c = GetContext();
    TvtMetadataObject* object = GetMetadataObject();
    if (object && !object->GetFields().Loaded && !IsOffline(c)) object->LoadFields();
    if (object && object->GetFields().Loaded) {
        AssignFields(object->GetFields());
        RecordLineage(object, nullptr);
        return;
    }
    GetFields().Clear();
    const int argCount = Arguments ? Arguments->GetCount() : 0;
    std::string args;
    // Just the number of arguments matters for the call: three arguments give "null,null,null",
    // none gives an empty text.
    for (int i = 0; i < argCount; ++i) args += i ? ",null" : "null";
    // Checked before CanAskFieldsOfSQL, so a missing syntax provider throws here even when there
    // is no server to ask.
    if (!c || !c->GetSyntaxProvider())
        throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    if (CanAskFieldsOfSQL(c))
        c->LoadFieldsOfSQL(
            c->GetSyntaxProvider()->GetProcedureFieldsQuerySQL("", GetFunctionNameSQL(c->SQLBuilderDefault()), args),
            GetFields());
    bool objectLoaded = false;
    if (object && GetFields().Loaded) {
        object->SetFields(GetFields());
        objectLoaded = true;
        if (auto* p = dynamic_cast<TvtMetadataProcedure*>(object); p && argCount > 0) {
            // The call shows how many parameters there are and nothing else about them, so one is
            // added per argument.
            for (int i = 0; i < argCount; ++i) p->GetParameters().AddParameter();
            p->GetParameters().Loaded = true;
        }
    }
    // Exactly one of the two is passed. The object is named only when it received these fields,
    // because RecordLineage looks its catalog fields up there.
    RecordLineage(objectLoaded ? object : nullptr, objectLoaded ? nullptr : Name.Get());
}

// A group has no fields of its own. Columns bind to its members, and a bare star gathers them
// through CollectGroupSources.
void TSQLFromGroup::LoadFields(const TvtCteList&, const TvtSourceList&) { GetFields().Clear(); }

// ---- scope records

TvtPrepareAndFixupParam::TvtPrepareAndFixupParam(TvtPrepareAndFixupParam* parent, TastNodeBase* node)
    : Parent(parent), Node(node) {
    // The lists are borrowed by pointer, so what a child adds is seen by siblings visited later,
    // and the parent's record has to outlive the child's.
    if (parent) {
        Ctes = parent->Ctes;
        Sources = parent->Sources;
    } else {
        OwnNewLists();
    }
}

// The scope ends with the record rather than in Leave, so Leave still sees the sources and WITH
// items added below its node.
TvtPrepareAndFixupParam::~TvtPrepareAndFixupParam() {
    if (ScopeSaved) RestoreScope();
}

// Points this record at fresh, empty lists. The parent's lists are left as they were, and records
// made below this one inherit the new pair.
void TvtPrepareAndFixupParam::OwnNewLists() {
    OwnsLists = true;
    ownCtes_ = std::make_unique<TvtCteList>();
    ownSources_ = std::make_unique<TvtSourceList>();
    Ctes = ownCtes_.get();
    Sources = ownSources_.get();
}

// Two counts are enough to undo a scope, because entries are added at the end of the lists.
void TvtPrepareAndFixupParam::SaveScope() {
    ScopeSaved = true;
    SavedCteCount = Ctes->size();
    SavedSourceCount = Sources->size();
}

// With 2 sources saved and 3 added since, the list of 5 is cut back to 2. The size tests keep
// resize from growing a shorter list with empty entries.
void TvtPrepareAndFixupParam::RestoreScope() {
    if (Ctes->size() > SavedCteCount) Ctes->resize(SavedCteCount);
    if (Sources->size() > SavedSourceCount) Sources->resize(SavedSourceCount);
}

void TvtPrepareAndFixupParam::AddCtes(const TvtCteList& list) { Ctes->insert(Ctes->end(), list.begin(), list.end()); }

void TvtPrepareAndFixupParam::AddSources(const TvtSourceList& list) {
    Sources->insert(Sources->end(), list.begin(), list.end());
}

// ---- the pass

void TvtPrepareAndFixupVisitor::Run(TastNodeBase& node, const TvtCteList& ctes, const TvtSourceList& sources) {
    // The root record has no node, so code that climbs to a parent's node must expect null. It
    // lives on the stack here until the walk is over, as the records below it require.
    TvtPrepareAndFixupParam top(nullptr, nullptr);
    top.AddCtes(ctes);
    top.AddSources(sources);
    TvtPrepareAndFixupVisitor visitor;
    visitor.Walk(node, nullptr, &top);
}

void RunPrepareAndFixup(TastNodeBase& node, const TvtCteList& ctes, const TvtSourceList& sources) {
    TvtPrepareAndFixupVisitor::Run(node, ctes, sources);
}

// Creates the node's scope record and decides how far its names reach: new lists, a saved mark to
// cut back to, or plain sharing with the parent.
std::unique_ptr<TastNodeVisitor::TParam> TvtPrepareAndFixupVisitor::Enter(TastNodeBase& node, TastNodeBase* parent,
                                                                          TParam* parentParam) {
    auto scope =
        std::make_unique<TvtPrepareAndFixupParam>(static_cast<TvtPrepareAndFixupParam*>(parentParam), &node);
    if (auto* sub = dynamic_cast<TSQLSubSelectStatement*>(&node)) {
        // The statement of a derived table starts with empty lists, so its columns cannot bind to
        // sources beside it in the outer FROM. Other sub-queries, such as one in a WHERE, keep the
        // outer names in view and drop their own at the end.
        auto* fromQuery = dynamic_cast<TSQLFromQuery*>(parent);
        if (fromQuery && fromQuery->Statement.Get() == sub)
            scope->OwnNewLists();
        else
            scope->SaveScope();
    } else if (dynamic_cast<TSQLSubQuerySelectExpression*>(&node)) {
        // Members of a union each save and restore, so the sources of one are gone before the next
        // is visited.
        scope->SaveScope();
    } else if (auto* source = dynamic_cast<TSQLFromSource*>(&node); source && !dynamic_cast<TSQLFromGroup*>(&node)) {
        // The source joins the list on entry, before its children and before it has fields. Groups
        // stay out, since they hold no fields to bind to.
        scope->AddSource(source);
    }
    return scope;
}

// Puts what defines names ahead of what uses them. For an ORDER BY item it may also drop the
// expression, which keeps the column away from BindColumn.
TastNodeList TvtPrepareAndFixupVisitor::GetChildren(TastNodeBase& node, TParam*, TParam* parentParam, TastNodeBase*) {
    TastNodeList list;
    node.GetChildNodes(list);
    // An ORDER BY name that is a select item's alias names that output
    // column (a union's names the union's), so no source's column binds it.
    if (auto* item = dynamic_cast<TSQLOrderByItem*>(&node)) {
        // The parent record belongs to the ORDER BY clause, and the record above that to the
        // select or statement that owns the clause.
        auto* clause = static_cast<TvtPrepareAndFixupParam*>(parentParam);
        TastNodeBase* owner = clause && clause->Parent ? clause->Parent->Node : nullptr;
        const TSQLSubQuerySelectExpression* select = dynamic_cast<TSQLSubQuerySelectExpression*>(owner);
        bool union_ = false;
        if (auto* st = dynamic_cast<TSQLSubSelectStatement*>(owner)) {
            // For a union the aliases are looked up in the first member's select list, as its
            // result names come from there.
            select = st->FirstSelect();
            union_ = st->GetMemberCount() > 1;
        }
        TvtBaseSyntaxProvider* p = item->GetContext() ? item->GetContext()->GetSyntaxProvider() : nullptr;
        // In a union the alias wins whatever the dialect. For a single select the syntax provider
        // decides.
        if (p && (union_ || p->OrderByNamesOutputColumns()))
            if (TSQLObjectColumn* column = OutputColumnName(*item, select)) {
                // A source left from an earlier pass is cleared too, since BindColumn will not run
                // on this column to do it.
                column->SetSource(nullptr);
                list.erase(std::remove(list.begin(), list.end(), item->Expression.Get()), list.end());
            }
        return list;
    }
    // Moves a child already in the list to one end. A null pointer or a node that is not among the
    // children changes nothing.
    auto moveTo = [&list](TastNodeBase* child, bool first) {
        if (!child) return;
        auto it = std::find(list.begin(), list.end(), child);
        if (it == list.end()) return;
        list.erase(it);
        if (first)
            list.insert(list.begin(), child);
        else
            list.push_back(child);
    };
    if (auto* sub = dynamic_cast<TSQLSubSelectStatement*>(&node)) {
        // Both moves go to the front, so the later one wins: the statement's ORDER BY comes first,
        // then WITH, then the body. The body's FROM sources can therefore find the WITH items.
        moveTo(sub->WithClause.Get(), true);
        moveTo(sub->OrderBy.Get(), true);
    } else if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(&node)) {
        // FROM goes first so that the sources have their fields when the select list and
        // conditions bind.
        moveTo(select->From.Get(), true);
        moveTo(select->OrderBy.Get(), false);
    } else if (auto* with = dynamic_cast<TSQLWithClause*>(&node)) {
        // Moving to the front from last to first keeps the written order: for items 0, 1, 2 the
        // moves are 2, 1, 0. An item can then refer to those before it.
        for (int i = with->GetCount() - 1; i >= 0; --i) moveTo(with->GetItem(i), true);
    } else if (auto* group = dynamic_cast<TSQLFromGroup*>(&node)) {
        // The same reversal for joined sources, which puts the group's other children, such as
        // join conditions, after all its members.
        for (int i = group->GetCount() - 1; i >= 0; --i) moveTo(group->GetItem(i), true);
    }
    return list;
}

// Works bottom up, so a node's children are already bound here. The order of the tests matters:
// objects and groups are sources too and must be caught before the general source branch.
void TvtPrepareAndFixupVisitor::Leave(TastNodeBase& node, TParam* param, TParam*, TastNodeBase*) {
    auto& scope = *static_cast<TvtPrepareAndFixupParam*>(param);
    if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(&node)) {
        ComputeResultFields(*select);
    } else if (auto* cte = dynamic_cast<TSQLWithClauseItem*>(&node)) {
        // The item enters the scope only after its own statement was visited, so a name inside
        // that statement does not bind to the item itself.
        ComputeCteFields(*cte);
        // In scope for the items after it and the statement body: those are
        // visited within the parent's saved scope, so add it there too.
        scope.AddCte(cte);
        // A shared list already has the item from the line above; without the comparison it would
        // be added twice.
        if (scope.Parent && scope.Parent->Ctes != scope.Ctes) scope.Parent->AddCte(cte);
    } else if (auto* object = dynamic_cast<TSQLFromObject*>(&node)) {
        // Binding comes first because loading chooses its path by what was bound.
        BindFromObject(*object, scope);
        LoadSourceFields(*object, scope);
    } else if (dynamic_cast<TSQLFromGroup*>(&node)) {
        static_cast<TSQLFromGroup&>(node).LoadFields(*scope.Ctes, *scope.Sources);
    } else if (auto* source = dynamic_cast<TSQLFromSource*>(&node)) {
        LoadSourceFields(*source, scope);
    } else if (auto* column = dynamic_cast<TSQLObjectColumn*>(&node)) {
        BindColumn(*column, scope);
    } else if (auto* reference = dynamic_cast<TSQLDatabaseObject*>(&node)) {
        BindObjectReference(*reference, scope);
    } else if (dynamic_cast<TSQLExpressionOperatorBinary*>(&node) || dynamic_cast<TSQLExpressionBetween*>(&node) ||
               dynamic_cast<TSQLExpressionLikeTemplate*>(&node) || dynamic_cast<TSQLExpressionInSet*>(&node)) {
        // The columns in the operands have been bound by now, so their source and field can be
        // copied to the parameters.
        DescribeParameters(static_cast<TastNode&>(node));
    }
}

// Decides what a table name in FROM stands for: a WITH item first, then a catalog object by its
// alternative name, then one by its full name. Finding none leaves both bindings null, and the
// fields are then asked of the server.
void TvtPrepareAndFixupVisitor::BindFromObject(TSQLFromObject& source, TvtPrepareAndFixupParam& scope) {
    TvtBaseSQLContext* c = source.GetContext();
    source.CteBinding = nullptr;
    if (TvtMetadataObject* old = source.GetMetadataObject(); old && source.Name) {
        // An earlier pass replaced an alternative name by the object's full name. Putting it back
        // before the object is let go makes the lookup below start from the alternative name
        // again.
        if (!old->GetAltName().empty()) {
            source.Name->Clear();
            source.Name->AddIdentifierPart(old->GetAltName(), false);
        }
    }
    source.SetMetadataObject(nullptr);
    TSQLDatabaseObject* name = source.Name.Get();
    if (!name) return;
    const bool oneIdentifier = name->GetCount() == 1 && dynamic_cast<TastTokenIdentifier*>(name->GetToken(0));
    if (oneIdentifier) {
        const auto& id = *static_cast<TastTokenIdentifier*>(name->GetToken(0));
        // Searched from the end, so of two WITH items with the same name the one added last, the
        // innermost, is taken.
        for (auto it = scope.Ctes->rbegin(); it != scope.Ctes->rend(); ++it) {
            if ((*it)->Name && c->CompareIdentifiers(*(*it)->Name, id) == 0) {
                source.CteBinding = *it;
                break;
            }
        }
    }
    TvtMetadataContainer* container = c ? c->GetMetadataContainer() : nullptr;
    if (!source.CteBinding && container) {
        TvtMetadataObject* found = nullptr;
        if (oneIdentifier) {
            found = container->FindObjectByAltName(static_cast<TastToken*>(name->GetToken(0))->GetText());
            if (found) {
                name->Clear();
                const TSQLQualifiedName& full = found->GetFullName();
                // Parts are stored rightmost first in both names, so copying from index 0 upwards
                // keeps their order.
                for (int i = 0; i < full.GetCount(); ++i) name->AddQualifier(full.GetToken(i)->Clone(c));
                if (full.GetLinkName()) name->SetLinkName(full.GetLinkName()->Clone(c));
            }
        }
        if (!found) found = container->FindObject(*name);
        source.SetMetadataObject(found);
    }
    name->SetSource(&source);
}

void TvtPrepareAndFixupVisitor::LoadSourceFields(TSQLFromSource& source, TvtPrepareAndFixupParam& scope) {
    source.LoadFields(*scope.Ctes, *scope.Sources);
    const TastAliasExpressionsList* aliases = nullptr;
    if (auto* q = dynamic_cast<TSQLFromQuery*>(&source)) aliases = q->ColumnAliases.Get();
    if (auto* n = dynamic_cast<TSQLFromNodesList*>(&source)) aliases = n->ColumnAliases.Get();
    // Renaming comes after loading, which would otherwise overwrite the names: (select a, b ...)
    // t(x, y) exposes x and y.
    ApplyColumnAliases(source.GetFields(), aliases);
}

// Finds the source a column belongs to, takes the qualifier naming that source off the column, and
// then gives the column the field's own spelling. A column that matches no source keeps its
// written text.
void TvtPrepareAndFixupVisitor::BindColumn(TSQLObjectColumn& column, TvtPrepareAndFixupParam& scope) {
    TvtBaseSQLContext* c = column.GetContext();
    TvtBaseSyntaxProvider* p = c ? c->GetSyntaxProvider() : nullptr;
    // Bound before, the column takes back the qualifier of its source, which
    // binding took from it: bound anew, it names the source it named (an
    // outer one from a sub-query), not the first in scope with such a field.
    column.DetachFromSource();
    if (!p) return;
    auto findField = [&](TSQLFromSource& s) { return p->FindFieldIndex(*c, column, s.GetFields()); };
    TSQLFromSource* matched = nullptr;
    const int parts = column.GetCount();
    // Goes from the source added last to the first, so sources of the inner query are tried before
    // those of an outer one. The first match ends the loop.
    for (auto it = scope.Sources->rbegin(); it != scope.Sources->rend() && !matched; ++it) {
        TSQLFromSource& s = **it;
        // Part 0 is the rightmost, so in o.id the part at index 1 is "o". It stays null for a
        // column without a qualifier.
        auto* leftmost = parts > 1 ? dynamic_cast<TastTokenIdentifier*>(column.GetToken(parts - 1)) : nullptr;
        const TastTokenIdentifier* alias = AliasName(s);
        // An alias hides the table's name: with "orders o", o.id matches and is cut to id, while
        // orders.id skips this source.
        if (leftmost && alias) {
            if (c->CompareIdentifiers(*leftmost, *alias) == 0) {
                column.DeleteOutermostPart();
                matched = &s;
            }
            continue;
        }
        if (leftmost && !s.Alias) {
            TvtMetadataObject* o = s.GetMetadataObject();
            if (o && !o->GetAltName().empty() && Utf8SameText(o->GetAltName(), leftmost->GetText())) {
                column.DeleteOutermostPart();
                matched = &s;
                continue;
            }
        }
        if (parts > 1 && !s.Alias) {
            if (auto* fo = dynamic_cast<TSQLFromObject*>(&s); fo && fo->Name) {
                TvtMetadataContainer* container = c->GetMetadataContainer();
                // The result is used as the number of outer parts that name the object. For
                // dbo.orders.id against dbo.orders that is 2, and id remains; a negative result
                // means the qualifiers do not fit.
                const int n = p->CountObjectQualifiers(*c, column, *fo->Name,
                                                       container ? &container->GetDefaultDatabase() : nullptr,
                                                       container ? &container->DefaultSchemas() : nullptr);
                if (n >= 0) {
                    // Has to come before the parts are deleted, since both the test and the count
                    // concern the qualifiers as written.
                    if (c->NamesByTrailingParts(column, 1, *fo->Name)) column.SourceParts = n;
                    for (int k = 0; k < n; ++k) column.DeleteOutermostPart();
                    column.SetLinkName(nullptr);
                    matched = &s;
                } else if (findField(s) >= 0) {
                    // The whole dotted name may itself be a field of the source, in which case no
                    // part is taken off.
                    matched = &s;
                }
                continue;
            }
        }
        if (parts > 1 && s.Alias) continue;
        // Reached by a column without a qualifier, among others: having a field of that name is
        // enough to match.
        if (findField(s) >= 0) matched = &s;
    }
    if (!matched) return;
    column.SetSource(matched);
    // Looked up anew because the qualifier may have been removed since the search. The source
    // stays bound even when it has no such field, and the column then keeps its remaining name.
    const int index = findField(*matched);
    if (index < 0) return;
    TvtMetadataField* field = matched->GetFields().GetField(index);
    const TSQLQualifiedName& fieldName = field->GetName();
    // A name written in quotes stays so where the field's name says nothing
    // of its case (a catalog of names compared without case): bare, the
    // field's text could be another name to a server that folds names.
    std::unique_ptr<TastNode> quoted;
    if (auto* own = dynamic_cast<TastTokenIdentifier*>(column.GetToken(0)); own && own->GetCaseSensitive())
        if (auto* f = fieldName.GetCount() == 1 ? dynamic_cast<const TastTokenIdentifier*>(fieldName.GetToken(0))
                                                : nullptr;
            f && !f->GetCaseSensitive())
            quoted = own->Clone(c);
    while (column.GetCount() > 0) column.Delete(0);
    if (quoted)
        column.AddQualifier(std::move(quoted));
    else
        for (int i = 0; i < fieldName.GetCount(); ++i) column.AddQualifier(fieldName.GetToken(i)->Clone(c));
    column.SetField(field);
}

// Binds a name that refers to a whole source, like the t in t.*, and also visits the names written
// in FROM themselves. Aliases and alternative names are tried before the source's own name.
void TvtPrepareAndFixupVisitor::BindObjectReference(TSQLDatabaseObject& reference, TvtPrepareAndFixupParam& scope) {
    TvtBaseSQLContext* c = reference.GetContext();
    reference.DetachFromSource();
    reference.SetSource(nullptr);
    const bool oneIdentifier = reference.GetCount() == 1 && dynamic_cast<TastTokenIdentifier*>(reference.GetToken(0));
    TSQLFromSource* matched = nullptr;
    for (auto it = scope.Sources->rbegin(); it != scope.Sources->rend() && !matched; ++it) {
        TSQLFromSource& s = **it;
        const TastTokenIdentifier* alias = AliasName(s);
        if (oneIdentifier && alias) {
            if (c->CompareIdentifiers(*static_cast<TastTokenIdentifier*>(reference.GetToken(0)), *alias) == 0)
                matched = &s;
        } else if (oneIdentifier && !s.Alias) {
            TvtMetadataObject* o = s.GetMetadataObject();
            if (o && !o->GetAltName().empty() &&
                Utf8SameText(o->GetAltName(), static_cast<TastToken*>(reference.GetToken(0))->GetText()))
                matched = &s;
        }
        if (matched) break;
        const TSQLQualifiedName* own = SourceOwnName(s);
        // The pointer test catches the source's own name, which is visited as its child while the
        // source is already in the list.
        if (own && (own == &reference || c->SameNames(own, &reference))) matched = &s;
        // Lets a shorter name reach the source, as orders does for dbo.orders, but not past an
        // alias. The number of parts is kept because the text is cleared below.
        if (own && !matched && !s.Alias && c->NamesByTrailingParts(reference, 0, *own)) {
            reference.SourceParts = reference.GetCount();
            matched = &s;
        }
    }
    if (!matched) return;
    reference.SetSource(matched);
    // A reference elsewhere gives up its text once it is bound to the source. The source's own
    // name must keep its parts, or the table would lose its name.
    if (SourceOwnName(*matched) != &reference) reference.Clear();
}

// Builds the fields a select returns from its list, in order. It relies on the columns and t.*
// references in that list being bound already.
void TvtPrepareAndFixupVisitor::ComputeResultFields(TSQLSubQuerySelectExpression& select) {
    TvtMetadataFieldsList& result = select.ResultFields();
    TvtBaseSQLContext* c = select.GetContext();
    result.BeginUpdate();
    result.Clear();
    auto copySourceFields = [&](TSQLFromSource& s) {
        TvtMetadataFieldsList& f = s.GetFields();
        for (int i = 0; i < f.GetCount(); ++i)
            if (!f.GetField(i)->IsVirtualCalculatedField()) result.AddCopy(*f.GetField(i));
    };
    const int count = select.SelectList ? select.SelectList->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        TSQLSelectItem* item = select.SelectList->GetItem(i);
        if (auto* e = dynamic_cast<TSQLSelectItemExpression*>(item)) {
            TSQLObjectColumn* col = ColumnOf(e->Expression.Get());
            const TastNode* aliasToken = e->Alias && e->Alias->Name ? e->Alias->Name.Get() : nullptr;
            if (!col) {
                // An expression that is not a plain column gets a field only through its alias:
                // select a + 1, b yields just b. Positions in the result therefore need not match
                // those in the select list.
                if (aliasToken) result.AddFieldFromToken(*aliasToken);
                continue;
            }
            TvtMetadataField* added = nullptr;
            TSQLFromSource* src = col->GetSource();
            // An unbound column, or one its source does not know, gives -1 and is added below with
            // an unknown type under its written name.
            const int k = src ? src->GetFields().IndexOf(*col) : -1;
            if (k >= 0)
                added = result.AddCopy(*src->GetFields().GetField(k));
            else
                added = result.AddFieldEx(*col, ftUnknown, "", "", "", false, true, 0);
            // The result names a column of this select, so an expression copied along with the
            // source's field must not stay on it.
            added->SetExpression("");
            // The alias replaces the whole name, even one of several parts.
            if (aliasToken) {
                auto name = TastNodeBase::New<TSQLQualifiedName>(c);
                name->AddPart(aliasToken->Clone(c));
                added->SetName(name.get());
            }
        } else if (auto* t = dynamic_cast<TSQLSelectItemAllTableColumns*>(item)) {
            if (select.From && t->Object && t->Object->GetSource()) copySourceFields(*t->Object->GetSource());
        } else if (dynamic_cast<TSQLSelectItemAllColumns*>(item)) {
            if (!select.From) continue;
            std::vector<TSQLFromSource*> sources;
            // A bare star expands in FROM order: a joined to b gives the fields of a, then those
            // of b.
            CollectGroupSources(*select.From, sources);
            for (TSQLFromSource* s : sources) copySourceFields(*s);
        }
    }
    // Set even for an empty list, so an empty result still counts as worked out.
    result.Loaded = true;
    result.EndUpdate();
}

// Takes the first select's result fields and renames them by position: t(x, y) as (select a, b
// ...) exposes x and y. Without a statement, the fields come from the column aliases alone.
void TvtPrepareAndFixupVisitor::ComputeCteFields(TSQLWithClauseItem& cte) {
    TvtMetadataFieldsList& fields = cte.Fields();
    fields.Clear();
    if (cte.Statement)
        if (TSQLSubQuerySelectExpression* first = cte.Statement->FirstSelect()) fields.Assign(first->ResultFields());
    ApplyColumnAliases(fields, cte.ColumnAliases.Get());
}

namespace {

// Operators are recorded as seen from the column: :p < price says the same as price > :p, so "<"
// becomes ">". An operator not listed here gives an empty text.
std::string MirroredOperator(const std::string& op) {
    if (op == "=" || op == "<>" || op == "!=") return op;
    if (op == ">") return "<";
    if (op == "<") return ">";
    if (op == ">=") return "<=";
    if (op == "<=") return ">=";
    return "";
}

// Copies to the parameter what it is compared with: the operator, the source's name and object,
// and the field with its type. An alias is preferred to the source's own name.
void Describe(TSQLExpressionParameter& p, const std::string& op, TSQLObjectColumn& column) {
    TvtBaseSQLContext* c = p.GetContext();
    p.CompareOperator = op;
    auto ownPart = [&] {
        return column.GetCount() > 0 ? BuildNodeSQL(*column.GetToken(0), c->SQLBuilderDefault()) : std::string();
    };
    TSQLFromSource* s = column.GetSource();
    // Without a source just the operator and the column's rightmost part can be filled in.
    if (!s) {
        p.FieldName = ownPart();
        return;
    }
    if (const TastTokenIdentifier* alias = AliasName(*s))
        p.ObjectName = BuildNodeSQL(*alias, c->SQLBuilderDefault());
    else if (const TSQLQualifiedName* own = SourceOwnName(*s))
        p.ObjectName = BuildNodeSQL(*own, c->SQLBuilderDefault());
    else
        p.ObjectName.clear();
    p.MetadataObject = s->GetMetadataObject();
    p.MetadataField = column.GetField();
    const int k = s->GetFields().IndexOf(column);
    if (k >= 0) {
        TvtMetadataField* f = s->GetFields().GetField(k);
        p.DataType = static_cast<unsigned char>(f->FieldType);
        p.FieldName = BuildNodeSQL(f->GetName(), c->SQLBuilderDefault());
    } else {
        p.FieldName = ownPart();
    }
}

}  // namespace

// Looks for a parameter set directly against a column, brackets aside, and passes the pair to
// Describe with the operator read from the column's side.
void TvtPrepareAndFixupVisitor::DescribeParameters(TastNode& node) {
    if (auto* b = dynamic_cast<TSQLExpressionOperatorBinary*>(&node)) {
        // An operator that is not a condition, as in price + :p, says nothing about what the
        // parameter is compared with.
        if (!b->IsCondition() || !b->Operator) return;
        const std::string op = b->Operator->Text;
        // With parameters on both sides the left one is picked, its counterpart is no column, and
        // neither is described.
        if (TSQLExpressionParameter* p = ParameterOf(b->Operand.Get())) {
            if (TSQLObjectColumn* col = ColumnOf(b->Right.Get())) Describe(*p, MirroredOperator(op), *col);
        } else if (TSQLExpressionParameter* q = ParameterOf(b->Right.Get())) {
            if (TSQLObjectColumn* col = ColumnOf(b->Operand.Get())) Describe(*q, op, *col);
        }
        return;
    }
    if (auto* between = dynamic_cast<TSQLExpressionBetween*>(&node)) {
        TSQLObjectColumn* col = ColumnOf(between->Operand.Get());
        if (!col) return;
        // The two bounds are separate comparisons: x between :lo and :hi means x >= :lo and x <=
        // :hi. Negated, it means x < :lo or x > :hi.
        if (TSQLExpressionParameter* p = ParameterOf(between->Low.Get()))
            Describe(*p, between->Negated ? "<" : ">=", *col);
        if (TSQLExpressionParameter* p = ParameterOf(between->High.Get()))
            Describe(*p, between->Negated ? ">" : "<=", *col);
        return;
    }
    if (auto* like = dynamic_cast<TSQLExpressionLikeTemplate*>(&node)) {
        TSQLObjectColumn* col = ColumnOf(like->Operand.Get());
        TSQLExpressionParameter* p = ParameterOf(like->Pattern.Get());
        if (col && p) Describe(*p, (like->Negated ? "Not " : "") + like->Keyword, *col);
        return;
    }
    if (auto* in = dynamic_cast<TSQLExpressionInSet*>(&node)) {
        TSQLObjectColumn* col = ColumnOf(in->Operand.Get());
        if (!col || !in->Values) return;
        // Values that are not parameters are passed over: x in (:a, 5, :b) describes a and b.
        for (int i = 0; i < in->Values->GetCount(); ++i)
            if (TSQLExpressionParameter* p = ParameterOf(in->Values->GetItem(i)))
                Describe(*p, in->Negated ? "Not In" : "In", *col);
    }
}
