#include <gtest/gtest.h>

#include "TestDialect.h"
#include "TreeKit.h"

using treekit::Kit;

TEST(Scratch, Show) {
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    Kit k(&context);
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Item(k.Col("o.id")));
    s->EnsureSelectList().Add(k.Item(k.Agg("count", nullptr), "n"));
    auto o = k.Table("orders", "o");
    TSQLFromSource* os = o.get();
    s->EnsureFrom().Add(std::move(o));
    s->EnsureFrom().AddJoined(k.Table("customers", "c"), k.Join<TSQLJoinKindLeft>(),
                              k.Bin(k.Bound(os, "customer_id"), "=", k.Col("c.id")));
    s->Where.Set(k.Or(k.And(k.Bin(k.Col("o.amount"), ">", k.Num("10")), k.Bin(k.Col("c.city"), "=", k.Str("Oslo"))),
                       k.Not(k.IsNull(k.Col("o.note")))));
    s->GroupBy.Set(k.GroupBy(treekit::Vec(k.Col("o.id"))));
    auto st = k.Statement(std::move(s));
    TSQLBuilder b;
    printf("[%s]\n", BuildNodeSQL(*st, b).c_str());
    TSQLBuilderFast fb;
    printf("[%s]\n", BuildNodeSQL(*st, fb).c_str());
    TSQLBuilderPiped pb;
    pb.SetRightMargin(40);
    printf("[%s]\n", BuildNodeSQL(*st, pb).c_str());
}
