#pragma once
// Short builders for syntax trees made in code, as a dialect's tree builder
// or the query model would make them.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace treekit {

using Node = std::unique_ptr<TastNode>;

// A vector of move-only nodes (an initializer list cannot hold them).
template <class T = Node, class... A>
std::vector<T> Vec(A&&... items) {
    std::vector<T> v;
    (v.push_back(std::forward<A>(items)), ...);
    return v;
}

class Kit {
public:
    explicit Kit(TvtBaseSQLContext* c) : c_(c) {}
    TvtBaseSQLContext* ctx() const { return c_; }

    // A column from dotted text, each part read as an identifier.
    Node Col(const std::string& dotted) {
        auto col = TastNodeBase::New<TSQLObjectColumn>(c_);
        for (const std::string& part : Split(dotted)) col->AddQualifier(TastTokenIdentifier::CreateFromText(c_, part));
        Reverse(*col);
        auto e = TastNodeBase::New<TSQLExpressionColumn>(c_);
        e->Column.Set(std::move(col));
        return e;
    }
    // A column bound to a FROM source; only its own name is stored.
    Node Bound(TSQLFromSource* source, const std::string& name) {
        auto e = Col(name);
        static_cast<TSQLExpressionColumn*>(e.get())->Column->SetSource(source);
        return e;
    }
    Node Num(const std::string& text) {
        auto k = TastNodeBase::New<TSQLExpressionConstant>(c_);
        k->AddNumber(text);
        return k;
    }
    Node Str(const std::string& text) {
        auto k = TastNodeBase::New<TSQLExpressionConstant>(c_);
        k->AddString("'" + text + "'");
        return k;
    }
    Node Kw(const std::string& text) {
        auto k = TastNodeBase::New<TSQLExpressionConstant>(c_);
        k->AddKeyword(text);
        return k;
    }
    Node Bin(Node l, const std::string& op, Node r) {
        return TSQLExpressionOperatorBinary::CreateWith(c_, std::move(l), TSQLOperator::CreateWithText(c_, op),
                                                        std::move(r));
    }
    template <class T>
    Node Chain(std::vector<Node> ops) {
        auto ch = TastNodeBase::New<T>(c_);
        for (auto& o : ops) ch->Add(std::move(o));
        return ch;
    }
    template <class... A>
    Node And(A&&... ops) { return Chain<TSQLExpressionAnd>(Vec(std::forward<A>(ops)...)); }
    template <class... A>
    Node Or(A&&... ops) { return Chain<TSQLExpressionOr>(Vec(std::forward<A>(ops)...)); }
    Node Not(Node n) { return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(c_, std::move(n)); }
    Node Br(Node n) { return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c_, std::move(n)); }
    Node Func(const std::string& name, std::vector<Node> args) {
        auto f = TastNodeBase::New<TSQLExpressionFunction>(c_);
        f->Name.Set(c_->ParseQualifiedName(name));
        f->EnsureArguments();
        for (auto& a : args) f->Arguments->Add(std::move(a));
        return f;
    }
    Node Agg(const std::string& name, Node arg, unsigned char mode = 0) {
        auto a = TastNodeBase::New<TSQLExpressionAggregate>(c_);
        a->Name.Set(c_->ParseQualifiedName(name));
        a->Argument.Set(std::move(arg));
        a->Mode = mode;
        return a;
    }
    Node In(Node operand, std::vector<Node> values, bool negated = false) {
        auto in = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionInSet>(c_, std::move(operand));
        in->Negated = negated;
        in->EnsureValues();
        for (auto& v : values) in->Values->Add(std::move(v));
        return in;
    }
    Node InSub(Node operand, std::unique_ptr<TSQLSubSelectStatement> sub, bool negated = false) {
        auto in = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionInSubQuery>(c_, std::move(operand));
        in->Negated = negated;
        in->SubQuery.Set(std::move(sub));
        return in;
    }
    Node Between(Node operand, Node low, Node high, bool negated = false) {
        auto b = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBetween>(c_, std::move(operand));
        b->Low.Set(std::move(low));
        b->High.Set(std::move(high));
        b->Negated = negated;
        return b;
    }
    Node Like(Node operand, Node pattern, bool negated = false) {
        auto l = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionLikeTemplate>(c_, std::move(operand));
        l->Pattern.Set(std::move(pattern));
        l->Negated = negated;
        return l;
    }
    Node IsNull(Node operand, bool negated = false) {
        auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionIsNull>(c_, std::move(operand));
        n->Negated = negated;
        return n;
    }
    Node Exists(std::unique_ptr<TSQLSubSelectStatement> sub) {
        auto e = TastNodeBase::New<TSQLExpressionExists>(c_);
        e->SubQuery.Set(std::move(sub));
        return e;
    }
    Node Scalar(std::unique_ptr<TSQLSubSelectStatement> sub) {
        auto e = TastNodeBase::New<TSQLExpressionSelect>(c_);
        e->SubQuery.Set(std::move(sub));
        return e;
    }
    Node Case(Node operand, std::vector<std::pair<Node, Node>> branches, Node elseValue) {
        auto k = TastNodeBase::New<TSQLExpressionCaseFunction>(c_);
        k->CaseOperand.Set(std::move(operand));
        for (auto& b : branches) k->AddBranch(std::move(b.first), std::move(b.second));
        k->ElseValue.Set(std::move(elseValue));
        return k;
    }
    Node Cast(Node operand, const std::string& type) {
        auto c = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionCast>(c_, std::move(operand));
        auto t = TastNodeBase::New<TSQLTypeStandard>(c_);
        t->EnsureTokens().AddKeyword(type);
        c->TargetType.Set(std::move(t));
        return c;
    }
    std::unique_ptr<TSQLFromObject> Table(const std::string& name, const std::string& alias = "") {
        return TSQLFromObject::CreateNamed(c_, name, alias);
    }
    std::unique_ptr<TSQLSelectItemExpression> Item(Node e, const std::string& alias = "") {
        return TSQLSelectItemExpression::CreateWith(c_, std::move(e), alias);
    }
    std::unique_ptr<TSQLSelectItem> Star() { return TastNodeBase::New<TSQLSelectItemAllColumns>(c_); }

    // One SELECT wrapped in a statement.
    std::unique_ptr<TSQLSelectStatement> Statement(std::unique_ptr<TSQLSubQuerySelectExpression> select) {
        auto st = TastNodeBase::New<TSQLSelectStatement>(c_);
        st->AddMember(std::move(select));
        return st;
    }
    std::unique_ptr<TSQLSubSelectStatement> Sub(std::unique_ptr<TSQLSubQuerySelectExpression> select) {
        auto st = TastNodeBase::New<TSQLSubSelectStatement>(c_);
        st->AddMember(std::move(select));
        return st;
    }
    std::unique_ptr<TSQLSubQuerySelectExpression> Select() { return TSQLSubQuerySelectExpression::Create(c_); }
    std::unique_ptr<TSQLOrderByClause> OrderBy(std::vector<std::unique_ptr<TSQLOrderByItem>> items) {
        auto o = TastNodeBase::New<TSQLOrderByClause>(c_);
        for (auto& i : items) o->Add(std::move(i));
        return o;
    }
    std::unique_ptr<TSQLOrderByItem> By(Node e, bool desc = false, unsigned char nulls = 0) {
        return TSQLOrderByItem::CreateWith(c_, std::move(e), desc, nulls);
    }
    std::unique_ptr<TSQLGroupByList> GroupBy(std::vector<Node> items) {
        auto g = TastNodeBase::New<TSQLGroupByList>(c_);
        for (auto& i : items) g->Add(std::move(i));
        return g;
    }
    template <class T>
    std::unique_ptr<TSQLJoinKind> Join() {
        return TastNodeBase::New<T>(c_);
    }

private:
    static std::vector<std::string> Split(const std::string& dotted) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t dot = dotted.find('.', start);
            parts.push_back(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return parts;
    }
    // Qualifiers were appended outermost last from the left: make the
    // rightmost part index 0.
    static void Reverse(TSQLQualifiedName& n) {
        std::vector<std::unique_ptr<TastNode>> parts;
        while (n.GetCount() > 0) parts.push_back(n.Extract(0));
        for (auto& p : parts) n.AddPart(std::move(p));
    }
    TvtBaseSQLContext* c_;
};

}  // namespace treekit
