/*
 * Checks that the query builder component writes a SELECT back without changing what it says.
 * ComponentText loads a text into a builder, takes the SQL it gives back, marks the parts of the
 * design changed and takes the SQL again. MeaningOf parses a text with the dialect's own grammar
 * and TMeaning turns the tree into a normalised string, so two texts mean the same when their
 * strings are equal; Fault and CheckOne make that comparison. The corpus, table, rows and fuzz
 * entry points differ in where their texts come from and in what they check besides. The rows
 * checks hand original and written texts to a runner instead of comparing strings.
 */
#include "DialectKitComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

// Changes ASCII letters alone, so bytes of other characters pass through untouched whatever the
// locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The separator is left out while the result is still empty, so empty items at the front leave no
// trace: {"", "a"} gives "a".
std::string Joined(const std::vector<std::string>& items, const char* separator = " ") {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : separator) + item;
    return s;
}

// Takes the list by value: the sort works on a copy and the caller's order stays.
std::string Sorted(std::vector<std::string> items, const char* separator = " ") {
    std::sort(items.begin(), items.end());
    return Joined(items, separator);
}

// A string literal keeps its text; any other token is compared without the
// quotes of a name and without case, so that the spelling a builder picks
// for a name changes nothing.
std::string NormalToken(const std::string& t) {
    // The quote may follow a prefix of up to two characters, as in N'abc' where it is at index 1.
    // Such a token is returned with its case kept.
    const size_t quote = t.find('\'');
    if (quote != std::string::npos && quote < 3) return t;
    // [Name], "name" and NAME all become NAME. The size test keeps a lone quote character as it is
    // instead of turning it into an empty token.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '[' || t.front() == '`'))
        return Upper(t.substr(1, t.size() - 2));
    return Upper(t);
}

// The meaning of a statement: built over a tree of the dialect's own reading.
class TMeaning {
public:
    // The provider is held by reference here and by pointer in the context, so it has to outlive
    // this object.
    TMeaning(TvtBaseSyntaxProvider& provider, bool qualifiers) : provider_(provider), qualifiers_(qualifiers) {
        context_.SetSyntaxProvider(&provider);
    }

    // Statement takes the parsed tree apart, so the tree is made afresh for the call and dropped
    // after it. Syntax errors are not caught here: Fault and FuzzComponent handle EvtSQLError
    // themselves.
    std::string Of(const std::string& text) {
        std::unique_ptr<TastNode> tree = context_.ParseSelectStatement(text);
        auto* st = dynamic_cast<TSQLSubSelectStatement*>(tree.get());
        if (!st) return "not a statement: " + std::string(tree->ClassName());
        return Statement(*st);
    }

private:
    // The tokens of a node as the default builder writes it, brackets,
    // commas and the AND and OR words left out (the component may regroup
    // a condition's factors).
    std::vector<std::string> Tokens(const TastNode* node) {
        // A null node gives no tokens, which lets callers pass an absent clause or join kind
        // without testing it first.
        std::vector<std::string> out;
        if (!node) return out;
        // Writing the node and scanning it again, rather than walking its fields, makes layout
        // irrelevant and splits the text by the dialect's own token rules.
        const std::string text = BuildNodeSQL(*node, context_.SQLBuilderDefault());
        std::unique_ptr<TvtBaseScanner> scanner = provider_.CreateScanner();
        scanner->ScanText(text);
        // Kind 0 ends the token list, even when the scanner counts further tokens.
        for (int i = 0; i < scanner->GetTokenCount() && scanner->GetToken(i).Kind != 0; ++i) {
            const std::string t = NormalToken(scanner->GetToken(i).Text);
            if (t == "(" || t == ")" || t == "," || t == "AND" || t == "OR") continue;
            out.push_back(t);
        }
        return out;
    }

    // A condition in negation normal form: NOT pushed down to the
    // predicates (De Morgan), AND and OR chains flattened and their operands
    // sorted, a predicate as the multiset of its tokens. The component may
    // rewrite a condition into any of its equal forms.
    std::string Condition(const TastNode* node, bool negated) {
        // Brackets around a condition carry no meaning once the tree is built, so "((a))" and "a"
        // come out alike. The cast only satisfies the parameter type; the result is held as const
        // again.
        const TastNode* n = SkipExpressionBrackets(const_cast<TastNode*>(node));
        if (auto* chain = dynamic_cast<const TSQLExpressionLogicalCollection*>(n)) {
            // Negation swaps the two operators. For "not (a = 1 and b)" the chain is an AND
            // reached with negated true, so isAnd is false and the result is "OR{NOT 1 = A; NOT
            // B}". A chain that is not an AND is taken as an OR.
            const bool isAnd = (dynamic_cast<const TSQLExpressionAnd*>(n) != nullptr) != negated;
            const std::string op = isAnd ? "AND" : "OR";
            std::vector<std::string> operands;
            for (int i = 0; i < chain->GetCount(); ++i) {
                const std::string c = Condition(chain->GetItem(i), negated);
                // An operand that came back with the same operator is merged into this chain, so
                // "a and (b and c)" and "(a and b) and c" both give "AND{A; B; C}". The test is
                // made on the result, after negation, because an OR under NOT may have become an
                // AND.
                if (c.rfind(op + "{", 0) == 0) {
                    for (const std::string& inner : Operands(c)) operands.push_back(inner);
                } else {
                    operands.push_back(c);
                }
            }
            // A chain of one operand is that operand, without a wrapper, so that it equals the
            // bare predicate.
            if (operands.size() == 1) return operands.front();
            return op + "{" + Sorted(operands, "; ") + "}";
        }
        // NOT leaves no text of its own here, it only flips the flag; two of them cancel out.
        if (auto* no = dynamic_cast<const TSQLExpressionNot*>(n)) return Condition(no->Operand.Get(), !negated);
        return (negated ? "NOT " : "") + Sorted(Tokens(n));
    }

    // The operands of "AND{a; b}" or "OR{a; b}", nested chains kept whole.
    static std::vector<std::string> Operands(const std::string& chain) {
        // Splits at "; " outside inner braces: "AND{A; OR{B; C}; D}" gives "A", "OR{B; C}" and
        // "D". The loop stops before the closing brace of the chain itself, and the last operand,
        // which no separator follows, is added after it.
        std::vector<std::string> out;
        const size_t open = chain.find('{');
        int depth = 0;
        size_t start = open + 1;
        for (size_t i = start; i + 1 < chain.size(); ++i) {
            if (chain[i] == '{') ++depth;
            if (chain[i] == '}') --depth;
            if (depth == 0 && chain.compare(i, 2, "; ") == 0) {
                out.push_back(chain.substr(start, i - start));
                start = i + 2;
            }
        }
        out.push_back(chain.substr(start, chain.size() - 1 - start));
        return out;
    }

    // The factors of a condition: the operands of its top AND.
    std::vector<std::string> Factors(const TastNode* node) {
        // "a and b" gives the two factors A and B, while "a or b" is the single factor "OR{A; B}".
        // No condition gives no factors, so an absent WHERE adds nothing.
        if (!node) return {};
        const std::string c = Condition(node, false);
        if (c.rfind("AND{", 0) == 0) return Operands(c);
        return {c};
    }

    // Nested statements become a literal of their meaning, so that the
    // clause around them compares what they mean.
    void ReplaceNestedStatements(TastNode& node) {
        ReplaceChildrenTree(node, TSQLSubSelectStatement::StaticClass(), [this](std::unique_ptr<TastNode> old) {
            // Statement calls ReplaceNestedStatements in turn, so deeper levels are already
            // literals when this one is described. The meaning is taken as a string before the old
            // node goes away.
            const std::string meaning = Statement(*static_cast<TSQLSubSelectStatement*>(old.get()));
            auto st = TastNodeBase::New<TSQLSubSelectStatement>(&context_);
            auto select = TastNodeBase::New<TSQLSubQuerySelectExpression>(&context_);
            auto k = TastNodeBase::New<TSQLExpressionConstant>(&context_);
            k->AddString(WideQuotedStr(meaning));
            select->EnsureSelectList().Add(TSQLSelectItemExpression::CreateWith(&context_, std::move(k)));
            st->AddMember(std::move(select));
            return std::unique_ptr<TastNode>(std::move(st));
        });
    }

    // A column named by its own name only: the component writes the
    // qualifier of the source it binds a column to (unless the qualifiers
    // are compared: two texts the component wrote).
    void DropColumnQualifiers(TastNode& node) {
        if (qualifiers_) return;
        ReplaceChildrenTree(node, TSQLObjectColumn::StaticClass(), [this](std::unique_ptr<TastNode> old) {
            auto* column = static_cast<TSQLObjectColumn*>(old.get());
            auto bare = TastNodeBase::New<TSQLObjectColumn>(&context_);
            // Part 0 is the column's own name, so "t.a" and "a" both become "a". A column without
            // parts stays without parts.
            if (column->GetCount() > 0) bare->AddPart(column->GetItem(0)->Clone(&context_));
            return std::unique_ptr<TastNode>(std::move(bare));
        });
    }

    // Describes the statement in lines of text and uses it up on the way: ORDER BY is detached,
    // nested statements are replaced and qualifiers may go. The order of the steps matters, and
    // the tree is not to be used for anything else afterwards.
    std::string Statement(TSQLSubSelectStatement& st) {
        // Has to come before ORDER BY is released, since a sub-query inside that clause would no
        // longer be reached from the statement.
        ReplaceNestedStatements(st);
        // A union's ORDER BY names the union's columns: compared as written.
        std::unique_ptr<TSQLOrderByClause> order = st.OrderBy.Release();
        // With a union, the detached ORDER BY escapes the DropColumnQualifiers call on the
        // statement and keeps its qualifiers. Without one it is handled by a call of its own.
        const bool union_ = st.GetMemberCount() > 1;
        if (order && !union_) DropColumnQualifiers(*order);
        DropColumnQualifiers(st);
        std::string out;
        if (st.WithClause) out += "with: " + Joined(Tokens(st.WithClause.Get())) + "\n";
        // One SELECT reads its ORDER BY as its own or as the statement's.
        auto* only = st.GetMemberCount() == 1 ? dynamic_cast<TSQLSubQuerySelectExpression*>(st.GetMember(0)) : nullptr;
        // Moving the clause leaves order null, so it is written once, by Select. If the SELECT
        // already has its own ORDER BY, both are kept and the statement's is written after the
        // chain.
        if (only && order && !only->OrderBy) {
            only->OrderBy.Set(std::move(order));
        }
        out += Chain(st);
        if (order) out += "order by: " + Joined(Tokens(order.get())) + "\n";
        // What is left of a copy once the parts compared above are removed. A clause this class
        // has no rule for thus still shows up as a difference instead of being lost.
        auto rest = st.CloneAs<TSQLSubSelectStatement>(&context_);
        rest->ClearMembers();
        rest->WithClause.Set(nullptr);
        rest->OrderBy.Set(nullptr);
        const std::vector<std::string> tail = Tokens(rest.get());
        if (!tail.empty()) out += "statement: " + Joined(tail) + "\n";
        return out;
    }

    // Members stay in their written order, with the set operator on a line between them; union
    // parts are not sorted. Statement calls this for the whole statement, and it calls itself for
    // bracketed groups.
    std::string Chain(const TSQLSubQueryExpressions& chain) {
        std::string out;
        for (int i = 0; i < chain.GetMemberCount(); ++i) {
            TSQLSubQueryExpression* m = chain.GetMember(i);
            if (i > 0) out += Upper(m->SetOperator) + (m->All ? " ALL" : "") + "\n";
            if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(m)) {
                out += Select(*select);
            } else if (auto* group = dynamic_cast<TSQLSubQueryExpressions*>(m)) {
                out += "(\n" + Chain(*group);
                // What the bracket says besides its members goes after the closing bracket, so
                // that it is told apart from the same words on the outer statement.
                auto rest = group->CloneAs<TSQLSubQueryExpressions>(&context_);
                rest->ClearMembers();
                const std::vector<std::string> tail = Tokens(rest.get());
                out += ")" + (tail.empty() ? std::string() : " " + Joined(tail)) + "\n";
            } else {
                // A member of another kind is compared by its class name alone.
                out += std::string("member ") + m->ClassName() + "\n";
            }
        }
        return out;
    }

    // Sources with their outer-join sides, and the factors of the ON and
    // WHERE conditions per scope: an inner join's condition filters the
    // rows as WHERE does, an outer join's belongs to the sources it makes
    // nullable.
    struct TFrom {
        // A map, so sources are listed by key and "t, u" reads like "u, t".
        std::map<std::string, std::string> Sources;  // key -> body
        // Keys of the sources an outer join may fill with nulls.
        std::set<std::string> Nullable;
        // By scope: "" holds what filters the rows of the whole SELECT, "on U" the condition of an
        // outer join that makes U nullable. A "{" is added to the scope for inner joins inside an
        // outer-joined bracket.
        std::map<std::string, std::vector<std::string>> Filters;
    };

    // The alias names a source, else its object name, else its class name. A key already taken
    // gets a number: "from t, t" gives T and T#2. The caller must store the source before asking
    // for the next key, since uniqueness is judged by what Sources holds.
    std::string KeyOf(const TSQLFromSource& s, TFrom& from) {
        std::string key;
        if (s.Alias && s.Alias->Name) key = Joined(Tokens(s.Alias->Name.Get()));
        if (key.empty())
            if (auto* o = dynamic_cast<const TSQLFromObject*>(&s); o && o->Name) key = Joined(Tokens(o->Name.Get()));
        if (key.empty()) key = s.ClassName();
        std::string unique = key;
        for (int n = 2; from.Sources.count(unique); ++n) unique = key + "#" + std::to_string(n);
        return unique;
    }

    // A join binds tighter than a comma: a RIGHT JOIN keeps its side's rows
    // against the sources back to the last comma.
    std::vector<std::string> Group(const TSQLFromGroup& group, const std::string& scope, TFrom& from) {
        // The list all goes back to the enclosing bracket, which treats these sources as one
        // operand; joined holds those since the last comma, the left side of the next join.
        std::vector<std::string> all, joined;
        for (int i = 0; i < group.GetCount(); ++i) {
            const TSQLFromSource& s = *group.GetItem(i);
            const TSQLJoinKind* kind = s.JoinKind.Get();
            if (!kind) joined.clear();
            // The first source of a group has nothing to its left, so a join kind on it makes no
            // side nullable here. It belongs to the bracket as a whole.
            const bool left = i > 0 && kind && kind->IsLeftOuter(), right = i > 0 && kind && kind->IsRightOuter();
            std::vector<std::string> keys;
            // Inside an outer-joined bracket, an inner join filters only there.
            if (auto* nested = dynamic_cast<const TSQLFromGroup*>(&s)) {
                keys = Group(*nested, left || right ? scope + "{" : scope, from);
            } else {
                const std::string key = KeyOf(s, from);
                // The join kind and condition are removed from the copy because they are compared
                // as nullable sides and filters. Otherwise "t join u on c" could never equal "t, u
                // where c".
                auto body = s.CloneAs<TSQLFromSource>(&context_);
                body->JoinKind.Set(nullptr);
                body->JoinCondition.Set(nullptr);
                from.Sources[key] = Joined(Tokens(body.get()));
                keys.push_back(key);
            }
            // What a join kind says beyond its side (NATURAL, APPLY, ...).
            std::vector<std::string> extra;
            // The words dropped here are already expressed by the nullable sets, or add nothing: a
            // cross join reads like a comma. What is left, such as NATURAL, is attached to the
            // body of the joined source, or of the first source when a bracket is joined.
            for (const std::string& t : Tokens(kind))
                if (t != "INNER" && t != "LEFT" && t != "RIGHT" && t != "FULL" && t != "OUTER" && t != "CROSS" &&
                    t != "JOIN")
                    extra.push_back(t);
            if (!extra.empty()) from.Sources[keys.front()] += " join: " + Joined(extra);
            std::vector<std::string> nullable;
            // A left join makes the source just read nullable, a right join the ones before it
            // back to the comma. When both hold, both sides are.
            if (left) nullable.insert(nullable.end(), keys.begin(), keys.end());
            if (right) nullable.insert(nullable.end(), joined.begin(), joined.end());
            for (const std::string& k : nullable) from.Nullable.insert(k);
            // Naming the scope by the sources made nullable, not by the join's direction, makes "t
            // left join u on c" and "u right join t on c" equal: both mark U nullable and file c
            // under "on U". An inner join has no nullable sources, so its factors go to the
            // enclosing scope.
            const std::string at = nullable.empty() ? scope : "on " + Sorted(nullable, ",");
            for (const std::string& f : Factors(s.JoinCondition.Get())) from.Filters[at].push_back(f);
            all.insert(all.end(), keys.begin(), keys.end());
            joined.insert(joined.end(), keys.begin(), keys.end());
        }
        return all;
    }

    // Select items and ORDER BY keep their order, since it shows in the result. Sources, filters
    // and GROUP BY are sorted, since theirs does not.
    std::string Select(const TSQLSubQuerySelectExpression& s) {
        std::string out = "select:";
        if (s.SelectList)
            for (int i = 0; i < s.SelectList->GetCount(); ++i) {
                const TSQLSelectItem* item = s.SelectList->GetItem(i);
                if (auto* e = dynamic_cast<const TSQLSelectItemExpression*>(item)) {
                    const std::string alias = e->Alias && e->Alias->Name ? Joined(Tokens(e->Alias->Name.Get())) : "";
                    // The alias is written apart from the expression, so "a as c1" and "a c1" look
                    // the same.
                    out += " [" + Joined(Tokens(e->Expression.Get())) + (alias.empty() ? "" : " AS " + alias) + "]";
                } else {
                    out += " [" + Joined(Tokens(item)) + "]";
                }
            }
        out += "\n";
        TFrom from;
        if (s.From) Group(*s.From, "", from);
        // Shares the scope "" with the inner joins' factors, so a condition may move between ON
        // and WHERE without making a difference.
        for (const std::string& f : Factors(s.Where.Get())) from.Filters[""].push_back(f);
        for (const auto& [key, body] : from.Sources)
            out += "from: " + key + (from.Nullable.count(key) ? " nullable" : "") + " = " + body + "\n";
        for (const auto& [scope, tokens] : from.Filters)
            if (!tokens.empty())
                out += "where" + (scope.empty() ? "" : " (" + scope + ")") + ": " + Sorted(tokens, "; ") + "\n";
        if (s.GroupBy) out += "group by: " + Sorted(Tokens(s.GroupBy.Get())) + "\n";
        if (s.Having) out += "having: " + Sorted(Factors(s.Having.Get()), "; ") + "\n";
        if (s.OrderBy) out += "order by: " + Joined(Tokens(s.OrderBy.Get())) + "\n";
        auto rest = s.CloneAs<TSQLSubQuerySelectExpression>(&context_);
        // Clears the clauses described above, so that the remaining tokens are whatever else the
        // SELECT says. A clause given its own line above belongs in this list too, or it is
        // reported twice. The casts give fields of different types one common type for the loop.
        for (auto* field : {static_cast<TastChildBase*>(&rest->SelectList), static_cast<TastChildBase*>(&rest->From),
                            static_cast<TastChildBase*>(&rest->Where), static_cast<TastChildBase*>(&rest->GroupBy),
                            static_cast<TastChildBase*>(&rest->Having), static_cast<TastChildBase*>(&rest->OrderBy)})
            field->SetNode(nullptr);
        const std::vector<std::string> tail = Tokens(rest.get());
        if (!tail.empty()) out += "other: " + Joined(tail) + "\n";
        return out;
    }

    TvtBaseSyntaxProvider& provider_;
    bool qualifiers_;
    TvtBaseSQLContext context_;
};

// Every union part of the query, nested sub-queries' too, marked changed
// and its FROM regrouped inside one update.
void MarkEveryPartChanged(TvtQueryBuilder& qb) {
    // Keeps the marks together in one update, so the builder is asked for its text only once they
    // have all been set.
    qb.BeginUpdate();
    // The loop runs over a copy of the list, so it does not depend on the builder's own list
    // staying the same while parts are marked.
    for (TvtSubQuery* sub : std::vector<TvtSubQuery*>(qb.GetSubQueries()))
        for (TvtUnionSubQuery* part : sub->GetUnionSubQueries()) {
            part->GetDatasourceGroup()->MarkRegroup();
            part->SetModified();
        }
    qb.EndUpdate();
}

// What is wrong with one written text: empty when it means the original.
std::string Fault(TvtBaseSyntaxProvider& provider, const std::string& want, const std::string& written) {
    // The original's meaning is worked out by the caller, so an EvtSQLError caught here can only
    // come from the written text. Other exceptions pass through.
    try {
        const std::string got = MeaningOf(provider, written);
        if (got == want) return std::string();
        return "means otherwise:\n--- original\n" + want + "--- written\n" + got;
    } catch (const EvtSQLError& e) {
        return std::string("does not read: ") + e.what();
    }
}

// The order of the tests counts: a text asleep may carry an error as well, and is then judged only
// by being unchanged. Past both tests the original itself must parse, as its meaning is taken
// without a catch.
void CheckOne(TvtBaseSyntaxProvider& provider, const TvtComponentText& c) {
    SCOPED_TRACE(c.Name + ": " + c.Original);
    // Asleep, the text stands as written (a syntax error may have reached
    // the caller too).
    if (c.Asleep) {
        EXPECT_EQ(c.Loaded, c.Original) << "asleep, but not unchanged";
        EXPECT_EQ(c.Edited, c.Original) << "asleep, but not unchanged after the edit";
        return;
    }
    if (!c.Error.empty()) {
        ADD_FAILURE() << "the component refuses it: " << c.Error;
        return;
    }
    const std::string want = MeaningOf(provider, c.Original);
    const std::string loaded = Fault(provider, want, c.Loaded);
    EXPECT_EQ(loaded, "") << "as loaded: " << c.Loaded;
    // The edited text is compared only when the loaded one passed, so that one fault is not
    // reported twice.
    if (loaded.empty()) {
        EXPECT_EQ(Fault(provider, want, c.Edited), "") << "after the edit: " << c.Edited;
    }
}

}  // namespace

// Reports failures in the result instead of throwing: Error holds the message of an exception from
// loading, writing or editing. Name is the text itself until a caller sets a better one.
TvtComponentText ComponentText(TvtBaseSyntaxProvider& provider, const std::string& text) {
    TvtComponentText out;
    out.Name = text;
    out.Original = text;
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(&provider);
    try {
        qb.SetSQL(text);
        // Read before the edit, so that Loaded shows what loading alone does to the text.
        out.Loaded = qb.GetSQL();
        out.Asleep = qb.IsAsleep();
        // The design of a text asleep is empty: there is nothing to edit.
        if (!out.Asleep) MarkEveryPartChanged(qb);
        out.Edited = qb.GetSQL();
    } catch (const std::exception& e) {
        out.Error = e.what();
        out.Asleep = qb.IsAsleep();
        // After an exception both texts are what the builder holds now; a Loaded taken before a
        // failing edit is overwritten.
        out.Loaded = out.Edited = qb.GetSQL();
    }
    return out;
}

// With qualifiers true, "t.a" and "a" are different. Throws EvtSQLError through to the caller when
// the dialect cannot read the text.
std::string MeaningOf(TvtBaseSyntaxProvider& provider, const std::string& text, bool qualifiers) {
    return TMeaning(provider, qualifiers).Of(text);
}

std::vector<TvtComponentText> CheckComponent(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts) {
    std::vector<TvtComponentText> out;
    for (const TvtReadText& t : texts) {
        // The builder takes whole SELECT statements, so texts read through another parser entry
        // are passed over.
        if (t.Entry != TvtParseEntry::SelectStatement) continue;
        out.push_back(ComponentText(provider, t.Original));
        // Set before CheckOne, which puts the name in its trace. Fast is carried along for
        // CheckCorpusComponentRows, which leaves out a written text equal to it.
        out.back().Name = t.Name;
        out.back().Fast = t.Fast;
        CheckOne(provider, out.back());
    }
    return out;
}

// Runs the corpus check first and feeds its texts to the component. The result goes back to the
// caller, who can pass it on to CheckCorpusComponentRows.
std::vector<TvtComponentText> CheckCorpusComponent(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus) {
    std::vector<TvtComponentText> texts = CheckComponent(provider, CheckCorpus(provider, corpus));
    const std::string list = corpus.ListPath("component", "asleep");
    std::set<std::string> reviewed, asleep;
    // The list is optional: without the file, no statement is expected to be asleep. A line may
    // end in a remark after a tab and "#", so "q1\t# why" counts as "q1"; without the mark the
    // whole line is the name.
    if (std::ifstream(list))
        for (const std::string& line : ReadReviewedList(list)) reviewed.insert(line.substr(0, line.find("\t#")));
    for (const TvtComponentText& t : texts)
        if (t.Asleep) asleep.insert(t.Name);
    // Compared in both directions: a statement newly asleep fails, and so does a listed one that
    // no longer is. Both sides come from sets, so they are sorted and free of duplicates, and a
    // failure shows the names line by line.
    EXPECT_EQ(Joined(std::vector<std::string>(asleep.begin(), asleep.end()), "\n"),
              Joined(std::vector<std::string>(reviewed.begin(), reviewed.end()), "\n"))
        << "the statements the component keeps asleep (" << list << ")";
    return texts;
}

void CheckCorpusComponentRows(const TvtDialectCorpus& corpus, const std::vector<TvtComponentText>& texts,
                              TvtRowsRunner& runner) {
    // GTEST_SKIP returns from this function, not from the test that called it, and for that the
    // function has to return void.
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Name() << ": " << runner.Unavailable();
    std::set<std::string> ran, differs;
    try {
        // The "ran" list is read without looking whether it exists, while "differs" may be
        // missing. An Exception from reading either ends the check as a failure.
        for (const std::string& line : ReadReviewedList(corpus.ListPath(runner.Name(), "ran"))) ran.insert(line);
        if (std::ifstream(corpus.ListPath(runner.Name(), "differs"))) {
            for (const std::string& line : ReadReviewedList(corpus.ListPath(runner.Name(), "differs")))
                differs.insert(line.substr(0, line.find("\t#")));
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
        return;
    }
    std::vector<TvtRowsCase> cases;
    for (const TvtComponentText& t : texts) {
        // Takes just the statements listed as having run, not listed as differing, and written by
        // the component without an error. One asleep is unchanged, so its rows could tell nothing.
        if (!ran.count(t.Name) || differs.count(t.Name) || t.Asleep || !t.Error.empty()) continue;
        std::vector<std::string> written;
        // Loaded and Edited are often the same text; it is then run once. A statement left with no
        // new text makes no case.
        for (const std::string* w : {&t.Loaded, &t.Edited})
            if (*w != t.Fast && std::find(written.begin(), written.end(), *w) == written.end()) written.push_back(*w);
        if (!written.empty()) cases.push_back({t.Name, t.Original, written});
    }
    CheckSameRows(runner, cases);
}

// Stricter than the corpus check: a statement that is refused, stays asleep or is not run counts
// as a failure here.
void CheckComponentRows(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& statements,
                        TvtRowsRunner& runner) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Name() << ": " << runner.Unavailable();
    std::vector<TvtRowsCase> cases;
    for (const std::string& text : statements) {
        const TvtComponentText c = ComponentText(provider, text);
        EXPECT_EQ(c.Error, "") << text;
        EXPECT_FALSE(c.Asleep) << text;
        // And the texts the designer's edits write of it.
        const TvtEditText edits = EditText(provider, text, text);
        EXPECT_EQ(Joined(edits.Faults, "\n\n"), "") << text;
        std::vector<std::string> written = {c.Loaded, c.Edited};
        for (const std::string& w : edits.Written)
            if (std::find(written.begin(), written.end(), w) == written.end()) written.push_back(w);
        // The text serves as the case's name too, which is what makes the comparison with the
        // statements below possible.
        cases.push_back({text, text, written});
    }
    // CheckSameRows returns the names of the cases it ran; joined, they must equal the statements
    // in number and order.
    EXPECT_EQ(Joined(CheckSameRows(runner, cases), "\n"), Joined(statements, "\n")) << "the statements it runs";
}

// An empty Written says that the component is expected to keep the text asleep, and the text
// itself is then what it must give back. Unlike the meaning check in CheckOne, the comparison here
// is of the exact spelling.
void CheckComponentTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtComponentCase>& cases) {
    for (const TvtComponentCase& k : cases) {
        TvtComponentText c = ComponentText(provider, k.Text);
        SCOPED_TRACE(k.Text);
        EXPECT_EQ(c.Asleep, k.Written.empty()) << c.Error;
        const std::string want = k.Written.empty() ? k.Text : k.Written;
        EXPECT_EQ(c.Loaded, want);
        EXPECT_EQ(c.Edited, want) << "after the edit";
        CheckOne(provider, c);
        // The designer's edits of it, with a catalog of its own sources.
        EXPECT_EQ(Joined(EditText(provider, k.Text, k.Text).Faults, "\n\n"), "") << "the edit census";
    }
}

namespace {

// Random SELECTs over the sources t, u, v and w (columns a, b, x, y): joins
// of every kind with conditions over earlier sources, derived tables, bare
// and negated conditions, sub-queries, grouping, ORDER BY and unions with
// brackets. Most dialects read most of them.
class TStatementMaker {
public:
    // The generator is shared with the caller and has to outlive the maker. Draws made on either
    // side move the same sequence on.
    explicit TStatementMaker(std::mt19937& rng) : rng_(rng) {}

    std::string Statement() {
        std::string s = Select();
        // One text in five has three parts, 4 in 15 have two and the other 8 in 15 are a single
        // SELECT.
        const int parts = Pick(5) == 0 ? 3 : Pick(3) == 0 ? 2 : 1;
        const bool brackets = parts > 1 && Pick(3) == 0;
        // Only the first part can get an ORDER BY of its own, and only inside brackets; without
        // them it would be followed by the union operator.
        if (brackets) s = "(" + s + (Pick(2) ? " order by 1" : "") + ")";
        for (int i = 1; i < parts; ++i) {
            std::string next = Select();
            if (brackets) next = "(" + next + ")";
            s += std::string(Pick(2) ? " union " : " union all ") + next;
        }
        // A union is ordered by position, since its parts may share no column name. A single
        // SELECT uses Column, which still knows the sources of that SELECT.
        if (Pick(3) == 0) s += parts > 1 ? " order by 1" : " order by " + Column();
        return s;
    }

private:
    // The argument must be at least 1, as it is the divisor.
    size_t Pick(size_t n) { return static_cast<size_t>(rng_() % static_cast<unsigned>(n)); }
    template <size_t N>
    const char* One(const char* const (&words)[N]) {
        return words[Pick(N)];
    }

    std::string Column() {
        static const char* const kColumns[] = {"a", "b", "x", "y"};
        const std::string c = One(kColumns);
        // One name in three is left bare and the others are qualified by a source of the current
        // FROM, so both the binding and the keeping of qualifiers are exercised. Before the first
        // From call there is nothing to qualify with.
        if (sources_.empty() || Pick(3) == 0) return c;
        return sources_[Pick(sources_.size())] + "." + c;
    }

    std::string Item() {
        static const char* const kAliases[] = {"c1", "c2", "lbl", "n"};
        std::string e;
        switch (Pick(9)) {
            case 0:
                e = "1";
                break;
            case 1:
                e = "'s'";
                break;
            case 2:
                e = Column() + " + 1";
                break;
            case 3:
                e = "count(*)";
                break;
            case 4:
                e = "sum(" + Column() + ")";
                break;
            case 5:
                e = "case when " + Column() + " > 1 then 'p' else 'q' end";
                break;
            // Draws 6, 7 and 8 land here, so a third of the items are plain columns.
            default:
                e = Column();
                break;
        }
        if (Pick(4) == 0) e += std::string(" as ") + One(kAliases);
        return e;
    }

    std::string Predicate(int depth) {
        // Depth bounds the recursion: the two bracketed forms, 10 and 11, are drawn only above 0
        // and pass on depth - 1, so Predicate(0) is always a simple one.
        switch (Pick(depth > 0 ? 12 : 10)) {
            case 0:
                return Column() + " = 1";
            case 1:
                return Column() + " > " + Column();
            case 2:
                return Column() + " is null";
            case 3:
                return Column();
            case 4:
                return "not " + Column();
            case 5:
                return Column() + " like 'p%'";
            case 6:
                return Column() + " in (1, 2)";
            case 7:
                return Column() + " between 1 and 3";
            case 8:
                return "exists (select 1 from w where w.a = " + Column() + ")";
            case 9:
                return Column() + " <> 'q'";
            case 10:
                return "(" + Predicate(depth - 1) + " or " + Predicate(depth - 1) + ")";
            default:
                return "not (" + Predicate(depth - 1) + " and " + Predicate(depth - 1) + ")";
        }
    }

    std::string Condition() {
        std::string c = Predicate(2);
        // Up to two more predicates are added without brackets, so AND and OR mix by their
        // precedence, as in "a and b or c".
        for (size_t n = Pick(3); n > 0; --n) c += std::string(Pick(3) ? " and " : " or ") + Predicate(1);
        return c;
    }

    std::string From() {
        static const char* const kTables[] = {"t", "u", "v", "w"};
        static const char* const kJoins[] = {", ",          " cross join ",      " join ",       " inner join ",
                                             " left join ", " left outer join ", " right join ", " full join "};
        std::vector<std::string> names(std::begin(kTables), std::end(kTables));
        // A shuffled list gives each table at most once in a FROM, so its name can serve as a
        // unique qualifier. At most four are taken, which is the length of the list.
        std::shuffle(names.begin(), names.end(), rng_);
        sources_.clear();
        // An ON condition names the sources joined since the last comma.
        std::vector<std::string> joined;
        std::string f;
        const size_t n = 1 + Pick(4);
        for (size_t i = 0; i < n; ++i) {
            const std::string name = names[i];
            // The derived table is named after the table it reads and offers the same columns, so
            // conditions need not know which of the two forms was chosen.
            std::string source = Pick(6) == 0 ? "(select a, b, x, y from " + name + ") " + name : name;
            const std::string join = i == 0 ? "" : One(kJoins);
            // Cleared before the condition is built: in "t, u left join v on v.a = u.a" the ON may
            // name u but not t.
            if (join == ", ") joined.clear();
            f += join + source;
            if (!joined.empty() && join != " cross join ") {
                f += " on " + name + ".a = " + joined[Pick(joined.size())] + ".a";
                if (Pick(2)) f += " and " + name + ".b = " + joined[Pick(joined.size())] + ".b";
                if (Pick(4) == 0) f += " and " + name + ".x > 1";
            } else if (i > 0 && join != ", " && join != " cross join ") {
                f += " on " + name + ".x > 1";
            }
            sources_.push_back(name);
            joined.push_back(name);
        }
        return f;
    }

    std::string Select() {
        // Has to run before the items and conditions, though it is written after them: it fills
        // sources_, from which Column takes its qualifiers.
        const std::string from = From();
        std::string s = Pick(8) == 0 ? "select distinct " : "select ";
        for (size_t n = 1 + Pick(3), i = 0; i < n; ++i) s += (i ? ", " : "") + Item();
        s += " from " + from;
        if (Pick(3)) s += " where " + Condition();
        if (Pick(5) == 0) {
            s += " group by " + Column();
            if (Pick(2)) s += " having count(*) > 1";
        }
        return s;
    }

    std::mt19937& rng_;
    // Sources of the latest FROM; the next Select call replaces them.
    std::vector<std::string> sources_;
};

}  // namespace

void FuzzComponent(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& words, int texts) {
    texts = FuzzTexts(texts);
    // Brackets, the comma and "=" are listed twice to be drawn more often, which gives the word
    // mixes a better chance to parse. The dialect's own words are added to the list below.
    static const char* const kWords[] = {
        "select", "distinct", "*",     "from", "where", "group",   "by",    "having", "order", "desc", "union",
        "all",    "join",     "inner", "left", "right", "full",    "outer", "cross",  "on",    "as",   "and",
        "or",     "not",      "in",    "is",   "null",  "between", "like",  "exists", "case",  "when", "then",
        "else",   "end",      "count", "sum",  "(",     ")",       "(",     ")",      ",",     ",",    ".",
        "=",      "=",        "<>",    "+",    "'s'",   "1",       "2",     "t",      "u",     "v",    "a",
        "b",      "t.a",      "u.b",   "x",    "lbl",   "true",    "\x02",  "\t"};
    std::vector<std::string> vocabulary(std::begin(kWords), std::end(kWords));
    vocabulary.insert(vocabulary.end(), words.begin(), words.end());
    // The fixed seed makes a run repeatable, so a failing text comes up again.
    std::mt19937 rng(20260305u);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % static_cast<unsigned>(n)); };
    TStatementMaker maker(rng);
    for (int i = 0; i < texts; ++i) {
        std::string text;
        // Of ten texts, one is up to 11 random bytes (i = 0, 10, ...), five are "select" with 3 to
        // 18 random words (odd i) and four come from the maker (i = 2, 4, 6, 8).
        if (i % 10 == 0) {
            text.resize(pick(12));
            for (char& c : text) c = static_cast<char>(pick(256));
        } else if (i % 2) {
            text = "select ";
            for (size_t n = 3 + pick(16); n > 0; --n) text += vocabulary[pick(vocabulary.size())] + " ";
        } else {
            text = maker.Statement();
        }
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        TvtComponentText c = ComponentText(provider, text);
        try {
            // Called for its exception alone: it tells whether the dialect reads the text, and so
            // which of the two outcomes the component must show. It also makes sure that CheckOne,
            // which does not catch a syntax error in the original, gets a text that parses.
            MeaningOf(provider, text);
        } catch (const EvtSQLError&) {
            SCOPED_TRACE(text);
            // Refused by the dialect: kept asleep as written (the syntax
            // error, if any, reaching the caller).
            EXPECT_TRUE(c.Asleep) << c.Error;
            EXPECT_EQ(c.Loaded, text);
            continue;
        }
        CheckOne(provider, c);
    }
}
