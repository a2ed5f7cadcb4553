/*
 * Builds lists of what a statement uses: parameters come from a walk over its tree, used objects
 * and columns from the statistics its nodes gather, and output columns from the select list of its
 * first SELECT. TvtQueryStatistics::Update sets the order: clear, gather until stable, build the
 * three lists, then drop the statistics below the statement. UpdateColumns also reads the
 * statistics of single select items, so it must run before that drop. Names are cloned into the
 * lists, while catalog objects and fields are kept as plain pointers.
 */
#include "querybuilder/core/vtQueryStatistics.h"

#include <algorithm>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// ((a.id)) gives the column node; a null node, or brackets without an operand, gives null.
TastNode* SkipBrackets(TastNode* node) {
    while (auto* b = dynamic_cast<TSQLExpressionBrackets*>(node)) node = b->Operand.Get();
    return node;
}

// A plain copy of the name's parts and link: no source binding comes along.
std::unique_ptr<TSQLQualifiedName> PlainCopy(const TSQLQualifiedName& name, TvtBaseSQLContext* c) {
    auto copy = TastNodeBase::New<TSQLQualifiedName>(c);
    // Token 0 is the object end of a name, as SplitWrittenName reads it, so db.dbo.t is copied as
    // t, dbo, db, each one qualifying those before it.
    for (int i = 0; i < name.GetCount(); ++i) copy->AddQualifier(name.GetToken(i)->Clone(c));
    if (name.GetLinkName()) copy->SetLinkName(name.GetLinkName()->Clone(c));
    return copy;
}

// Empty for a source without an alias; UpdateOutputColumns then falls back to the object name.
std::string AliasText(const TSQLFromSource& s) {
    return s.Alias && s.Alias->Name ? s.Alias->Name->GetText() : std::string();
}

std::string NodeText(const TastNode* node, TSQLBuilder& b) { return node ? BuildNodeSQL(*node, b) : std::string(); }

// Every SELECT of a union chain, chains searched recursively.
void CollectSelects(TSQLSubQueryExpressions& chain, std::vector<TSQLSubQuerySelectExpression*>& out) {
    // Only members of the chain are visited; a SELECT inside the FROM or WHERE of a member is not
    // collected.
    for (int i = 0; i < chain.GetMemberCount(); ++i) {
        TSQLSubQueryExpression* m = chain.GetMember(i);
        if (auto* s = dynamic_cast<TSQLSubQuerySelectExpression*>(m))
            out.push_back(s);
        else if (auto* nested = dynamic_cast<TSQLSubQueryExpressions*>(m))
            CollectSelects(*nested, out);
    }
}

// Flattens nested groups depth first in item order, which becomes the order of the output columns
// listed for a bare *.
void CollectGroupSources(TSQLFromGroup& group, std::vector<TSQLFromSource*>& out) {
    for (int i = 0; i < group.GetCount(); ++i) {
        TSQLFromSource* s = group.GetItem(i);
        if (auto* g = dynamic_cast<TSQLFromGroup*>(s))
            CollectGroupSources(*g, out);
        else
            out.push_back(s);
    }
}

}  // namespace

// ---- parameters

TvtParameter::TvtParameter(const TSQLExpressionParameter& node) {
    TvtBaseSQLContext* c = node.GetContext();
    // Writing the nodes as text takes a builder of the context; without a context Prefix and Name
    // stay empty and the rest is still copied.
    if (c) {
        Prefix = NodeText(node.Prefix.Get(), c->SQLBuilderNoQuotes());
        Name = NodeText(node.Name.Get(), c->SQLBuilderNoQuotes());
    }
    DataType = node.DataType;
    CompareOperator = node.CompareOperator;
    FieldName = node.FieldName;
    ObjectName = node.ObjectName;
    MetadataObject = node.MetadataObject;
    MetadataField = node.MetadataField;
}

// Items(i) and Nodes()[i] describe the same parameter. The items are copies, but the nodes belong
// to the statement, so Nodes() may be used only while that statement lives.
void TvtParametersList::LoadFromStatement(const TastNodeBase* statement) {
    Clear();
    nodes_.clear();
    if (statement) {
        // Pre-order: the order of the text.
        std::vector<const TastNodeBase*> stack{statement};
        while (!stack.empty()) {
            const TastNodeBase* n = stack.back();
            stack.pop_back();
            if (auto* p = dynamic_cast<const TSQLExpressionParameter*>(n))
                nodes_.push_back(const_cast<TSQLExpressionParameter*>(p));
            TastNodeList children;
            n->GetChildNodes(children);
            // Pushed last to first, so that the first child is popped next and its whole subtree
            // is visited before its siblings.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
        for (TSQLExpressionParameter* p : nodes_) parameters_.push_back(std::make_unique<TvtParameter>(*p));
    }
    // Reached for a null statement too: an empty list is then a valid result.
    SetValid();
}

void TvtParametersList::EnableAndRefresh() {
    valid_ = false;
    Clear();
    // Clear drops only the parameter copies; the node pointers must go as well, since they point
    // into the statement being given up.
    nodes_.clear();
}

// ---- statistics

void TvtQueryStatistics::Invalidate() {
    valid_ = false;
    statement_ = nullptr;
    UsedObjects.clear();
    UsedColumns.clear();
    OutputColumns.clear();
}

void TvtQueryStatistics::Update(TSQLSubSelectStatement* statement) {
    Invalidate();
    statement_ = statement;
    if (statement) {
        // Must come before gathering, or entries from an earlier run would be merged into the new
        // result.
        statement->ClearStatisticsTree();
        // Each call makes one merging pass and does the work in the condition. Passes that add 5,
        // 2 and 0 entries mean three calls; stopping earlier could leave names that have not yet
        // reached the statement.
        while (statement->GetTotalStatistics() > 0) {
        }
        UpdateObjects(*statement->GetObjectStatistics());
        UpdateColumns(*statement, *statement->GetColumnStatistics());
        UpdateOutputColumns(*statement);
        // The lists hold what was gathered; the statement keeps its own
        // statistics, the nodes below it theirs no longer (each reference's
        // ancestors held a copy of its names).
        statement->DropStatisticsBelow();
    }
    // Set last, so an exception on the way leaves the lists marked out of date.
    valid_ = true;
}

// With schemas, db.dbo.t gives object t, schema dbo and database db. On true all three results are
// non-null, though they may be empty, and callers dereference them without a test.
bool TvtQueryStatistics::SplitWrittenName(const TSQLQualifiedName* name, std::unique_ptr<TastTokenIdentifier>& object,
                                          std::unique_ptr<TastTokenIdentifier>& schema,
                                          std::unique_ptr<TSQLQualifiedName>& database) {
    if (!name || name->GetCount() == 0) return false;
    // Works on a copy because parts are deleted as they are taken; what remains becomes the
    // database.
    auto rest = PlainCopy(*name, context_);
    rest->SetLinkName(nullptr);
    object = TastNodeBase::New<TastTokenIdentifier>(context_);
    if (auto* id = dynamic_cast<TastTokenIdentifier*>(rest->GetToken(0))) {
        object = id->Clone(context_);
        rest->Delete(0);
    }
    schema = TastNodeBase::New<TastTokenIdentifier>(context_);
    TvtBaseSyntaxProvider* p = context_ ? context_->GetSyntaxProvider() : nullptr;
    // In a dialect without schemas the second part stays in the database: db.t gives object t and
    // database db. Without a syntax provider schemas are assumed.
    if (rest->GetCount() > 0 && (!p || p->SupportsSchemas())) {
        if (auto* id = dynamic_cast<TastTokenIdentifier*>(rest->GetToken(0))) schema = id->Clone(context_);
        // Deleted even when it is not an identifier; the schema then stays empty and the part does
        // not slip into the database.
        rest->Delete(0);
    }
    database = std::move(rest);
    return true;
}

void TvtQueryStatistics::UpdateObjects(const TvtStatsObjects& stats) {
    for (int i = 0; i < stats.GetCount(); ++i) {
        const TvtStatsObject& s = *stats.GetItem(i);
        TvtStatisticsDatabaseObject e;
        // A bound object is listed under its catalog name, an unbound one under the name as
        // written.
        if (s.MetadataObject) {
            e.Schema = s.MetadataObject->GetSchema().Clone(context_);
            e.ObjectName = s.MetadataObject->GetName().Clone(context_);
            e.Database = PlainCopy(s.MetadataObject->GetDatabase(), context_);
            e.FullName = PlainCopy(s.MetadataObject->GetFullName(), context_);
            e.MetadataObject = s.MetadataObject;
        } else {
            // Skips an entry with a null or empty name, so s.Name can be dereferenced below.
            if (!SplitWrittenName(s.Name.get(), e.ObjectName, e.Schema, e.Database)) continue;
            e.FullName = PlainCopy(*s.Name, context_);
        }
        // Created even when there are no aliases, so Aliases is non-null in each listed entry.
        e.Aliases = TastNodeBase::New<TastIdentifiersList>(context_);
        if (s.Aliases)
            for (int k = 0; k < s.Aliases->GetCount(); ++k) e.Aliases->Add(s.Aliases->GetItem(k)->Clone(context_));
        UsedObjects.push_back(std::move(e));
    }
}

// Works in two steps: first it finds which entries of the statement's statistics the select lists
// use, then it lists all entries with that mark. For SELECT a.id FROM a WHERE a.x = 1, id is
// marked Selected and x is not.
void TvtQueryStatistics::UpdateColumns(TSQLSubSelectStatement& statement, const TvtStatsColumns& stats) {
    std::vector<const TvtStatsColumn*> selected;
    std::vector<TSQLSubQuerySelectExpression*> selects;
    CollectSelects(statement, selects);
    for (TSQLSubQuerySelectExpression* s : selects) {
        if (!s->SelectList) continue;
        for (int i = 0; i < s->SelectList->GetCount(); ++i) {
            TvtStatsColumns* own = s->SelectList->GetItem(i)->GetColumnStatistics();
            if (!own) continue;
            for (int k = 0; k < own->GetCount(); ++k) {
                const TvtStatsColumn* c = own->GetItem(k);
                // A select item has column records of its own, so the statement's matching entry
                // is looked up by object, name and field; the address of that entry is what gets
                // remembered.
                const TvtStatsColumn* found =
                    stats.Find(c->MetadataObject, c->ObjectName.get(), c->ColumnName.get(), c->MetadataField);
                if (found && std::find(selected.begin(), selected.end(), found) == selected.end())
                    selected.push_back(found);
            }
        }
    }
    for (int i = 0; i < stats.GetCount(); ++i) {
        const TvtStatsColumn& s = *stats.GetItem(i);
        TvtStatisticsColumn e;
        e.Selected = std::find(selected.begin(), selected.end(), &s) != selected.end();
        if (s.MetadataObject) {
            e.Database = PlainCopy(s.MetadataObject->GetDatabase(), context_);
            e.ObjectName = s.MetadataObject->GetName().Clone(context_);
            e.Schema = s.MetadataObject->GetSchema().Clone(context_);
            // The catalog's name of the field wins over the written one, which serves only when no
            // named field is bound.
            if (s.MetadataField && s.MetadataField->GetName().GetCount() > 0)
                e.ColumnName = PlainCopy(s.MetadataField->GetName(), context_);
            else if (s.ColumnName)
                e.ColumnName = s.ColumnName->Clone(context_);
            e.MetadataField = s.MetadataField;
            e.MetadataObject = s.MetadataObject;
        } else {
            // A column with neither a catalog object nor a written object name is left out of the
            // list.
            if (!SplitWrittenName(s.ObjectName.get(), e.ObjectName, e.Schema, e.Database)) continue;
            if (s.ColumnName) e.ColumnName = s.ColumnName->Clone(context_);
        }
        // Parts are added from the outside in: database db, schema dbo, object t and column id
        // give db.dbo.t.id. An empty schema is skipped so that it leaves no empty part.
        e.FullName = PlainCopy(*e.Database, context_);
        if (!e.Schema->IsEmpty()) e.FullName->AddPart(e.Schema->Clone(context_));
        e.FullName->AddPart(e.ObjectName->Clone(context_));
        if (auto* n = dynamic_cast<const TSQLQualifiedName*>(e.ColumnName.get())) {
            // Token 0 is the innermost part, so the loop runs down to keep the written order.
            for (int k = n->GetCount() - 1; k >= 0; --k) e.FullName->AddPart(n->GetToken(k)->Clone(context_));
        } else if (e.ColumnName) {
            e.FullName->AddPart(e.ColumnName->Clone(context_));
        }
        UsedColumns.push_back(std::move(e));
    }
}

void TvtQueryStatistics::UpdateOutputColumns(TSQLSubSelectStatement& statement) {
    // In a union the first SELECT names the result columns, so the other members add nothing here.
    TSQLSubQuerySelectExpression* first = statement.FirstSelect();
    if (!first || !first->SelectList || !context_) return;
    TSQLBuilder& b = context_->SQLBuilderServer();
    // Expands one source into an output column per field, for t.* and for each source of a bare *.
    auto addSource = [&](TSQLFromSource& s) {
        TvtStatisticsOutputColumn base;
        base.ObjectAlias = AliasText(s);
        // Null for a derived table or an unbound object; the fields then come from the source
        // itself.
        TvtMetadataObject* object = dynamic_cast<TSQLFromObject*>(&s) ? s.GetMetadataObject() : nullptr;
        if (object) {
            base.MetadataObject = object;
            base.ObjectName = object->GetNameStr();
        }
        TvtMetadataFieldsList& fields = object ? object->GetFields() : s.GetFields();
        // The alias goes before the object name: a field id of orders aliased o is listed as o.id,
        // without an alias as orders.id, and with neither as id.
        const std::string prefix = !base.ObjectAlias.empty() ? base.ObjectAlias + "."
                                   : !base.ObjectName.empty() ? base.ObjectName + "."
                                                              : std::string();
        for (int i = 0; i < fields.GetCount(); ++i) {
            TvtStatisticsOutputColumn col = base;
            col.FieldName = fields.GetField(i)->GetName().GetExpandedText();
            col.Expression = prefix + col.FieldName;
            // Fields of the source's own list are not catalog fields, so MetadataField stays null
            // for them.
            if (object) col.MetadataField = fields.GetField(i);
            OutputColumns.push_back(std::move(col));
        }
    };
    for (int i = 0; i < first->SelectList->GetCount(); ++i) {
        TSQLSelectItem* item = first->SelectList->GetItem(i);
        if (auto* e = dynamic_cast<TSQLSelectItemExpression*>(item)) {
            TvtStatisticsOutputColumn col;
            col.Expression = NodeText(e->Expression.Get(), b);
            col.Alias = e->Alias && e->Alias->Name ? NodeText(e->Alias->Name.Get(), b) : std::string();
            // (a.id) is still described as a column, while a.id + 1 gets only its text and alias.
            if (auto* ce = dynamic_cast<TSQLExpressionColumn*>(SkipBrackets(e->Expression.Get())); ce && ce->Column) {
                TSQLObjectColumn& column = *ce->Column;
                col.FieldName = column.GetPartsText();
                if (TSQLFromSource* s = column.GetSource()) {
                    col.ObjectAlias = AliasText(*s);
                    if (dynamic_cast<TSQLFromObject*>(s)) col.MetadataObject = s->GetMetadataObject();
                    if (col.MetadataObject) {
                        col.ObjectName = col.MetadataObject->GetNameStr();
                        // A negative index means the object has no such field; the object is then
                        // listed without one.
                        const int k = col.MetadataObject->GetFields().IndexOf(column);
                        if (k >= 0) col.MetadataField = col.MetadataObject->GetFields().GetField(k);
                    }
                }
            }
            OutputColumns.push_back(std::move(col));
        } else if (auto* t = dynamic_cast<TSQLSelectItemAllTableColumns*>(item)) {
            // A t.* whose t is not bound to a source adds no output columns.
            if (t->Object && t->Object->GetSource()) addSource(*t->Object->GetSource());
        } else if (dynamic_cast<TSQLSelectItemAllColumns*>(item)) {
            if (!first->From) continue;
            std::vector<TSQLFromSource*> sources;
            CollectGroupSources(*first->From, sources);
            for (TSQLFromSource* s : sources) addSource(*s);
        }
    }
}
