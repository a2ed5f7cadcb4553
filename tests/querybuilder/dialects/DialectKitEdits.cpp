// The edit census (DialectKitComponent.h): each statement loaded into the
// query builder component with a catalog made from its own sources, edited
// through the select list's own setters one gesture at a time, each gesture
// leaving a text that means what the original means.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <typeinfo>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/MeaningCensus.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBQueries.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : separator) + item;
    return s;
}

// ---- the catalog a statement's own sources give

// A table of the catalog: its name parts as written (outermost first) and
// the columns the statement names in it, each as it spelled the column.
struct TTable {
    std::vector<std::unique_ptr<TastTokenIdentifier>> Parts;
    std::vector<std::unique_ptr<TastTokenIdentifier>> Columns;
};

class TStatementCatalog {
public:
    explicit TStatementCatalog(TvtBaseSyntaxProvider& provider) { context_.SetSyntaxProvider(&provider); }

    // The tables of the text's FROM objects (not its common table
    // expressions), each with the columns bound to it by a qualifier, and the
    // unqualified columns of a SELECT that reads one table only. A name in a
    // SELECT's ORDER BY may be an output column, and so may one in GROUP BY
    // or HAVING that an output column is named after: neither makes a column.
    void Read(const std::string& text) {
        std::unique_ptr<TastNode> tree = context_.ParseSelectStatement(text);
        RunPrepareAndFixup(*tree);
        ForEachDescendant(*tree, [&](TastNodeBase& node) {
            if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(&node)) ReadSelect(*select);
        });
    }

    // Adds the tables to the component's catalog, named as a server's
    // catalog names them: a name written bare in the case the server folds
    // it to, a quoted one as written; case-sensitive as the catalog loaders
    // make them.
    void AddTo(TvtQueryBuilder& qb) const {
        TvtBaseSQLContext& c = qb.GetSQLContext();
        for (const auto& [key, table] : tables_) {
            auto object = std::make_unique<TvtMetadataTable>(&qb.GetMetadataContainer(), &c);
            const size_t n = table.Parts.size();
            object->SetName(CatalogName(*table.Parts[n - 1], c).get());
            if (n >= 2) object->SetSchema(CatalogName(*table.Parts[n - 2], c).get());
            if (n >= 3) {
                auto database = TastNodeBase::New<TSQLQualifiedName>(&c);
                for (size_t i = 0; i + 2 < n; ++i) database->AddPart(CatalogName(*table.Parts[i], c));
                object->SetDatabase(database.get());
            }
            for (const auto& column : table.Columns) object->GetFields().AddFieldFromToken(*CatalogName(*column, c));
            object->GetFields().Loaded = true;
            qb.GetMetadataContainer().AddObject(std::move(object));
        }
    }

private:
    static std::unique_ptr<TastTokenIdentifier> CatalogName(const TastTokenIdentifier& name, TvtBaseSQLContext& c) {
        const TvtBaseSyntaxProvider& p = *c.GetSyntaxProvider();
        std::string text = name.GetText();
        if (!name.GetCaseSensitive()) {
            if (p.GetServerNameFolding() == icsSensitiveUpperCase) text = Utf8UpperCase(text);
            if (p.GetServerNameFolding() == icsSensitiveLowerCase) text = Utf8LowerCase(text);
        }
        return TastTokenIdentifier::CreateWith(&c, p.CatalogNamesCaseSensitive(), text);
    }

    static bool IsNestedStatement(const TastNodeBase& node) {
        return dynamic_cast<const TSQLSubSelectStatement*>(&node) != nullptr;
    }

    // The column references of a clause, not those of the statements
    // nested in it.
    static void Columns(TastNodeBase* node, std::vector<TSQLObjectColumn*>& out) {
        if (!node) return;
        if (auto* column = dynamic_cast<TSQLObjectColumn*>(node)) out.push_back(column);
        TastNodeList children;
        node->GetChildNodes(children);
        for (TastNodeBase* child : children)
            if (child && !IsNestedStatement(*child)) Columns(child, out);
    }

    static void Sources(TSQLFromSource* source, std::vector<TSQLFromSource*>& out) {
        if (auto* group = dynamic_cast<TSQLFromGroup*>(source)) {
            for (int i = 0; i < group->GetCount(); ++i) Sources(group->GetItem(i), out);
        } else if (source) {
            out.push_back(source);
        }
    }

    TTable* TableOf(TSQLFromSource* source) {
        auto* object = dynamic_cast<TSQLFromObject*>(source);
        if (!object || object->CteBinding || !object->Name || object->Name->GetCount() == 0) return nullptr;
        TSQLDatabaseObject& name = *object->Name;
        std::vector<const TastTokenIdentifier*> parts;
        for (int i = name.GetCount() - 1; i >= 0; --i) {
            auto* id = dynamic_cast<const TastTokenIdentifier*>(name.GetToken(i));
            if (!id) return nullptr;
            parts.push_back(id);
        }
        const std::string key = BuildNodeSQL(name, context_.SQLBuilderServer());
        TTable& table = tables_[key];
        if (table.Parts.empty())
            for (const TastTokenIdentifier* id : parts) table.Parts.push_back(id->Clone(&context_));
        return &table;
    }

    void AddColumn(TTable& table, const TastTokenIdentifier& name) {
        for (const auto& known : table.Columns)
            if (context_.CompareIdentifiers(*known, name) == 0) return;
        table.Columns.push_back(name.Clone(&context_));
    }

    void ReadSelect(TSQLSubQuerySelectExpression& select) {
        std::vector<TSQLFromSource*> sources;
        if (select.From) Sources(select.From.Get(), sources);
        std::set<std::string> aliases;
        if (select.SelectList)
            for (int i = 0; i < select.SelectList->GetCount(); ++i)
                if (auto* e = dynamic_cast<TSQLSelectItemExpression*>(select.SelectList->GetItem(i)); e && e->Alias)
                    if (auto* name = dynamic_cast<const TastToken*>(e->Alias->Name.Get()))
                        aliases.insert(Utf8UpperCase(name->GetText()));
        TTable* only = sources.size() == 1 ? TableOf(sources.front()) : nullptr;
        auto read = [&](TastNodeBase* clause, bool outputNames) {
            std::vector<TSQLObjectColumn*> columns;
            Columns(clause, columns);
            for (TSQLObjectColumn* column : columns) {
                if (column->GetCount() == 0) continue;
                auto* name = dynamic_cast<const TastTokenIdentifier*>(column->GetToken(0));
                if (!name) continue;
                if (TSQLFromSource* bound = column->GetSource()) {
                    if (TTable* table = TableOf(bound)) AddColumn(*table, *name);
                } else if (only && column->GetCount() == 1 && !outputNames) {
                    AddColumn(*only, *name);
                } else if (only && column->GetCount() == 1 && !aliases.count(Utf8UpperCase(name->GetText()))) {
                    AddColumn(*only, *name);
                }
            }
        };
        read(select.SelectList.Get(), false);
        read(select.From.Get(), false);
        read(select.Where.Get(), false);
        read(select.GroupBy.Get(), true);
        read(select.Having.Get(), true);
        // ORDER BY: only columns bound by a qualifier.
        std::vector<TSQLObjectColumn*> ordered;
        Columns(select.OrderBy.Get(), ordered);
        for (TSQLObjectColumn* column : ordered)
            if (TSQLFromSource* bound = column->GetSource(); bound && column->GetCount() > 0)
                if (auto* name = dynamic_cast<const TastTokenIdentifier*>(column->GetToken(0)))
                    if (TTable* table = TableOf(bound)) AddColumn(*table, *name);
    }

    TvtBaseSQLContext context_;
    std::map<std::string, TTable> tables_;
};

// ---- gestures

// One gesture on one row of one union part: the sub-query, the part and the
// row by their indexes in the component, and what is done.
struct TGesture {
    size_t SubQuery = 0, Part = 0;
    int Row = 0;
    std::string What;
    std::function<void(TvtSelectItem&)> Do;
    bool SortSetAgain = false;  // the row's sort cleared and set anew
};

// Every row's sort as the grid shows it, part by part.
std::string SortsOf(TvtQueryBuilder& qb) {
    std::string out;
    const std::vector<TvtSubQuery*>& subs = qb.GetSubQueries();
    for (size_t s = 0; s < subs.size(); ++s) {
        const std::vector<TvtUnionSubQuery*>& parts = subs[s]->GetUnionSubQueries();
        for (size_t p = 0; p < parts.size(); ++p) {
            TvtSelectList* list = parts[p]->GetSelectList();
            for (int r = 0; r + 1 < list->GetCount(); ++r) {
                TvtSelectItem& row = *list->GetItem(r);
                if (row.GetSortType() == TvtSelectItem::stNone) continue;
                // What the row sorts by: its aggregate of its expression, as
                // a sort read from ORDER BY may stand in a row of its own.
                std::string by = row.GetAggregateText().empty()
                                     ? row.GetExpressionText()
                                     : row.GetAggregateText() + "(" + row.GetExpressionText() + ")";
                by.erase(std::remove(by.begin(), by.end(), ' '), by.end());
                out += std::to_string(s) + "." + std::to_string(p) + " " + Utf8UpperCase(by) + " " +
                       row.GetSortTypeText() + " " + row.GetSortOrderText() + "\n";
            }
        }
    }
    return out;
}

// A meaning's text without its ORDER BY lines.
std::string WithoutOrderBy(const std::string& meaning) {
    std::string out;
    size_t at = 0;
    while (at < meaning.size()) {
        size_t end = meaning.find('\n', at);
        end = end == std::string::npos ? meaning.size() : end + 1;
        const std::string line = meaning.substr(at, end - at);
        if (line.rfind("order by: ", 0) != 0) out += line;
        at = end;
    }
    return out;
}

std::vector<TGesture> GesturesOf(TvtQueryBuilder& qb) {
    std::vector<TGesture> out;
    const std::vector<TvtSubQuery*>& subs = qb.GetSubQueries();
    for (size_t s = 0; s < subs.size(); ++s) {
        const std::vector<TvtUnionSubQuery*>& parts = subs[s]->GetUnionSubQueries();
        for (size_t p = 0; p < parts.size(); ++p) {
            TvtSelectList* list = parts[p]->GetSelectList();
            for (int r = 0; r + 1 < list->GetCount(); ++r) {
                TvtSelectItem& row = *list->GetItem(r);
                auto add = [&](const std::string& what, std::function<void(TvtSelectItem&)> act) {
                    out.push_back({s, p, r, what, std::move(act)});
                };
                // The cells re-typed with the text the grid shows.
                add("re-type the expression", [](TvtSelectItem& i) { i.SetExpressionText(i.GetExpressionText()); });
                if (!row.GetAggregateText().empty())
                    add("re-type the aggregate", [](TvtSelectItem& i) { i.SetAggregateText(i.GetAggregateText()); });
                add("re-type the alias", [](TvtSelectItem& i) { i.SetAliasText(i.GetAliasText()); });
                if (row.GetSortType() != TvtSelectItem::stNone) {
                    add("re-type the sort type", [](TvtSelectItem& i) { i.SetSortTypeText(i.GetSortTypeText()); });
                    add("re-type the sort order", [](TvtSelectItem& i) { i.SetSortOrderText(i.GetSortOrderText()); });
                }
                for (int k = 0; k < row.GetCriteriaCount(); ++k)
                    if (row.GetCriterion(k))
                        add("re-type criteria cell " + std::to_string(k),
                            [k](TvtSelectItem& i) { i.SetCriterionText(k, i.GetCriterionText(k)); });
                // Output toggled and restored.
                if (row.CanSelect())
                    add("toggle and restore the output", [](TvtSelectItem& i) {
                        const bool was = i.IsSelected();
                        i.SetSelectedByUser(!was);
                        i.SetSelectedByUser(was);
                    });
                // A sort set and cleared; a sort there cleared and set again.
                if (row.CanSort()) {
                    if (row.GetSortType() == TvtSelectItem::stNone) {
                        add("set and clear a sort", [](TvtSelectItem& i) {
                            i.SetSortTypeText("Ascending");
                            i.SetSortTypeText("");
                        });
                    } else {
                        add("clear and restore the sort", [](TvtSelectItem& i) {
                            const std::string type = i.GetSortTypeText(), order = i.GetSortOrderText();
                            i.SetSortTypeText("");
                            i.SetSortTypeText(type);
                            i.SetSortOrderText(order);
                        });
                        out.back().SortSetAgain = true;
                    }
                }
                // Moved down and back.
                if (row.CanMoveDown())
                    add("move down and back", [](TvtSelectItem& i) {
                        TvtSelectList* l = i.GetSelectList();
                        const int at = i.GetIndex();
                        i.MoveDown();
                        l->GetItem(at + 1)->MoveUp();
                    });
                // Renamed and restored.
                if (row.CanHaveAlias())
                    add("rename and restore the alias", [](TvtSelectItem& i) {
                        const std::string was = i.GetAliasText();
                        i.SetAliasText(i.GetSelectList()->MakeUniqueAlias("renamed"));
                        i.SetAliasText(was);
                    });
            }
        }
    }
    return out;
}

TvtSelectItem* RowOf(TvtQueryBuilder& qb, const TGesture& g) {
    const std::vector<TvtSubQuery*>& subs = qb.GetSubQueries();
    if (g.SubQuery >= subs.size()) return nullptr;
    const std::vector<TvtUnionSubQuery*>& parts = subs[g.SubQuery]->GetUnionSubQueries();
    if (g.Part >= parts.size()) return nullptr;
    TvtSelectList* list = parts[g.Part]->GetSelectList();
    return g.Row + 1 < list->GetCount() ? list->GetItem(g.Row) : nullptr;
}

// The component with the statement loaded and the catalog in place.
struct TLoaded {
    std::unique_ptr<TvtQueryBuilder> Qb;
    std::string Text;
};

TLoaded Load(TvtBaseSyntaxProvider& provider, const TStatementCatalog& catalog, const std::string& text) {
    TLoaded out;
    out.Qb = std::make_unique<TvtQueryBuilder>();
    out.Qb->SetSyntaxProvider(&provider);
    catalog.AddTo(*out.Qb);
    out.Qb->SetSQL(text);
    out.Text = out.Qb->GetSQL();
    return out;
}

}  // namespace

void AddOwnCatalog(TvtQueryBuilder& qb, const std::string& text) {
    TvtBaseSyntaxProvider* provider = qb.GetSyntaxProvider();
    if (!provider) return;
    TStatementCatalog catalog(*provider);
    catalog.Read(text);
    catalog.AddTo(qb);
}

TvtSelectItem* GridRow(TvtQueryBuilder& qb, int row, int part) {
    const std::vector<TvtUnionSubQuery*>& parts = qb.GetQuery().GetUnionSubQueries();
    if (part < 0 || static_cast<size_t>(part) >= parts.size()) return nullptr;
    TvtSelectList* list = parts[static_cast<size_t>(part)]->GetSelectList();
    return row >= 0 && row < list->GetCount() ? list->GetItem(row) : nullptr;
}

namespace {

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') + 1 - a);
}

// "table(column, column); table(column)" into the component's catalog.
void AddCatalog(TvtQueryBuilder& qb, const std::string& spec) {
    TvtBaseSQLContext& c = qb.GetSQLContext();
    size_t at = 0;
    while (at < spec.size()) {
        const size_t open = spec.find('(', at), close = spec.find(')', open);
        if (open == std::string::npos || close == std::string::npos) break;
        std::unique_ptr<TSQLQualifiedName> name = c.StrToQualifiedName(Trimmed(spec.substr(at, open - at)));
        auto object = std::make_unique<TvtMetadataTable>(&qb.GetMetadataContainer(), &c);
        object->SetName(static_cast<const TastTokenIdentifier*>(name->GetToken(0)));
        if (name->GetCount() > 1) object->SetSchema(static_cast<const TastTokenIdentifier*>(name->GetToken(1)));
        const std::string columns = spec.substr(open + 1, close - open - 1);
        for (size_t from = 0; from <= columns.size();) {
            const size_t comma = std::min(columns.find(',', from), columns.size());
            if (const std::string column = Trimmed(columns.substr(from, comma - from)); !column.empty())
                object->GetFields().AddFieldByName(column);
            from = comma + 1;
        }
        qb.GetMetadataContainer().AddObject(std::move(object));
        at = spec.find(';', close);
        at = at == std::string::npos ? spec.size() : at + 1;
    }
}

}  // namespace

void CheckEditTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtEditCase>& cases) {
    for (const TvtEditCase& k : cases) {
        SCOPED_TRACE(k.Text);
        TvtQueryBuilder qb;
        qb.SetSyntaxProvider(&provider);
        std::string written;
        try {
            if (k.Catalog.empty())
                AddOwnCatalog(qb, k.Text);
            else
                AddCatalog(qb, k.Catalog);
            qb.SetSQL(k.Text);
            if (k.Edit) k.Edit(qb);
            written = qb.GetSQL();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(qb.IsAsleep(), k.Written.empty());
        EXPECT_EQ(written, k.Written.empty() ? k.Text : k.Written);
        if (!k.Edit && k.Catalog.empty()) {
            EXPECT_EQ(Joined(EditText(provider, k.Text, k.Text).Faults, "\n\n"), "") << "the edit census";
        }
    }
}

TvtEditText EditText(TvtBaseSyntaxProvider& provider, const std::string& name, const std::string& text) {
    TvtEditText out;
    out.Name = name;
    out.Original = text;
    TStatementCatalog catalog(provider);
    std::string want;
    try {
        catalog.Read(text);
        want = MeaningOf(provider, text);
    } catch (const EvtSQLError&) {
        return out;  // the dialect refuses it: nothing to edit
    }
    TLoaded loaded;
    try {
        loaded = Load(provider, catalog, text);
    } catch (const std::exception& e) {
        out.Faults.push_back(std::string("the component refuses it: ") + e.what());
        return out;
    }
    if (loaded.Qb->IsAsleep()) return out;
    out.Designed = true;
    TvtMeaningCensus census(provider);
    auto check = [&](const std::string& what, const std::string& written) {
        if (std::find(out.Written.begin(), out.Written.end(), written) == out.Written.end())
            out.Written.push_back(written);
        std::string fault = EditFault(provider, want, written);
        if (fault.empty()) fault = census.CompareUnordered(text, written);
        if (!fault.empty()) out.Faults.push_back(what + ": " + written + "\n" + fault);
        return fault.empty();
    };
    if (!check("as loaded with the catalog", loaded.Text)) return out;
    const std::string base = loaded.Text;
    // A gesture keeps each column bound to the source it was bound to.
    const std::string bound = MeaningOf(provider, base, true);
    const std::vector<TGesture> gestures = GesturesOf(*loaded.Qb);
    for (const TGesture& g : gestures) {
        TvtSelectItem* row = RowOf(*loaded.Qb, g);
        if (!row) {
            loaded = Load(provider, catalog, text);
            row = RowOf(*loaded.Qb, g);
        }
        if (!row) continue;
        const std::string where = "sub-query " + std::to_string(g.SubQuery) + " part " + std::to_string(g.Part) +
                                  " row " + std::to_string(g.Row) + " (" + row->GetExpressionText() + "), " + g.What;
        std::string written;
        try {
            g.Do(*row);
            written = loaded.Qb->GetSQL();
        } catch (const std::exception& e) {
            // A gesture the model cannot write without changing what the
            // query means is refused, and the query stays as it was.
            std::string after;
            try {
                after = loaded.Qb->GetSQL();
            } catch (const std::exception&) {
            }
            if (after != base)
                out.Faults.push_back(where + ": " + e.what() + "\nrefused, but the text became:\n" + after);
            loaded = Load(provider, catalog, text);
            continue;
        }
        if (written == base) continue;
        if (g.SortSetAgain) {
            // A sort cleared and set again is the user's new sort: written by
            // its row's expression, name or place as the query allows, so
            // ORDER BY may take another form. It must sort the same rows
            // the same way, and the rest must mean what it meant.
            std::string fault = EditFault(provider, WithoutOrderBy(want), written, true);
            if (fault.empty()) {
                const std::string was = SortsOf(*Load(provider, catalog, base).Qb);
                const std::string now = SortsOf(*Load(provider, catalog, written).Qb);
                if (was != now) fault = "sorts otherwise:\n--- as loaded\n" + was + "--- written\n" + now;
            }
            if (!fault.empty()) out.Faults.push_back(where + ": " + written + "\n" + fault);
            loaded = Load(provider, catalog, text);
            continue;
        }
        if (check(where, written))
            if (const std::string got = MeaningOf(provider, written, true); got != bound)
                out.Faults.push_back(where + ": " + written + "\nbinds otherwise:\n--- as loaded\n" + bound +
                                     "--- written\n" + got);
        // Each gesture starts from the statement as loaded.
        loaded = Load(provider, catalog, text);
    }
    return out;
}

std::string EditFault(TvtBaseSyntaxProvider& provider, const std::string& want, const std::string& written,
                      bool withoutOrderBy) {
    try {
        const std::string got =
            withoutOrderBy ? WithoutOrderBy(MeaningOf(provider, written)) : MeaningOf(provider, written);
        if (got == want) return std::string();
        return "means otherwise:\n--- original\n" + want + "--- written\n" + got;
    } catch (const EvtSQLError& e) {
        return std::string("does not read: ") + e.what();
    }
}

std::vector<TvtEditText> CheckEdits(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                    const std::set<std::string>& changing) {
    std::vector<TvtEditText> out;
    for (const TvtReadText& t : texts) {
        if (t.Entry != TvtParseEntry::SelectStatement) continue;
        out.push_back(EditText(provider, t.Name, t.Original));
        const TvtEditText& e = out.back();
        if (changing.count(e.Name)) {
            EXPECT_FALSE(e.Faults.empty()) << e.Name << ": listed as changed by a gesture, but none changes it";
            continue;
        }
        EXPECT_EQ(Joined(e.Faults, "\n\n"), "") << e.Name << ": " << e.Original;
    }
    return out;
}

std::vector<TvtEditText> CheckCorpusEdits(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus) {
    // The census of a corpus is the costly part: a second test of the same
    // program (the rows its texts return) takes the texts the first checked.
    static std::map<std::string, std::vector<TvtEditText>> done;
    const std::string key = std::string(typeid(provider).name()) + "|" + corpus.Dir + "|" + corpus.Reader;
    if (auto it = done.find(key); it != done.end()) return it->second;
    std::set<std::string> changing;
    for (const char* list : {"asleep", "pending"}) {
        const std::string path = corpus.ListPath("edit", list);
        if (std::ifstream(path))
            for (const std::string& line : ReadReviewedList(path)) changing.insert(line.substr(0, line.find("\t#")));
    }
    return done[key] = CheckEdits(provider, CheckCorpus(provider, corpus), changing);
}

void CheckCorpusEditRows(const TvtDialectCorpus& corpus, const std::vector<TvtEditText>& texts, TvtRowsRunner& runner) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Name() << ": " << runner.Unavailable();
    std::set<std::string> ran, differs, changing;
    try {
        for (const std::string& line : ReadReviewedList(corpus.ListPath(runner.Name(), "ran"))) ran.insert(line);
        // The server's own reading of an entry differs from the dialect's,
        // for our texts in general or for those written with a catalog.
        for (const std::string& name : {runner.Name(), runner.Name() + ".edit"})
            if (std::ifstream(corpus.ListPath(name, "differs")))
                for (const std::string& line : ReadReviewedList(corpus.ListPath(name, "differs")))
                    differs.insert(line.substr(0, line.find("\t#")));
        for (const char* list : {"asleep", "pending"})
            if (std::ifstream(corpus.ListPath("edit", list)))
                for (const std::string& line : ReadReviewedList(corpus.ListPath("edit", list)))
                    changing.insert(line.substr(0, line.find("\t#")));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
        return;
    }
    std::vector<TvtRowsCase> cases;
    for (const TvtEditText& t : texts)
        if (ran.count(t.Name) && !differs.count(t.Name) && !changing.count(t.Name) && !t.Written.empty())
            cases.push_back({t.Name, t.Original, t.Written});
    // Each original here ran in the corpus's own rows check: it runs here too,
    // or nothing was compared.
    const std::vector<std::string> names = CheckSameRows(runner, cases);
    const std::set<std::string> ranNow(names.begin(), names.end());
    for (const TvtRowsCase& c : cases)
        EXPECT_TRUE(ranNow.count(c.Name)) << runner.Name() << " does not run the original of " << c.Name;
}
