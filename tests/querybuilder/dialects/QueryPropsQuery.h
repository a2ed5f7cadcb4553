#pragma once
// A query of one dialect, loaded from a text, for the tests of the dialects'
// query properties models: the first union part is what a dialog edits,
// Text() the query's SQL as the server gets it; and the two checks every
// model's tests make of an edit: applied, the text it gives and what
// reopening that text shows; refused, its message and the tree unchanged.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/sys/Exception.h"

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtSQLContext.h"

template <class Provider>
struct TvtDialectQuery {
    Provider Dialect;
    TvtBaseSQLContext Context;
    TvtQueryBuilderHost Host{&Context};
    TvtQuery Query{&Host};

    explicit TvtDialectQuery(const std::string& sql, bool denyInto = false) {
        Context.SetSyntaxProvider(&Dialect);
        Query.LoadFromSQL(sql);
        Dialect.SetDenyIntoClause(denyInto);
    }
    TvtUnionSubQuery* Part() { return Query.GetUnionSubQueries().at(0); }
    // The text after an edit of the part's tree (keywords as the builder
    // writes them).
    std::string Text() { return Text(Context.SQLBuilderServer()); }
    std::string Text(TSQLBuilder& builder) {
        Part()->SetModified();
        return Query.GetSQLText(builder);
    }
};

// The query's text after the edit of what the model loads was applied;
// reopening that text (with the same dialect settings) shows what the model
// shows now. `shown` writes the values as one line.
template <class Model, class Provider, class Edit, class Shown>
std::string AppliedText(TvtDialectQuery<Provider>& q, const Edit& edit, const Shown& shown) {
    Model model(&q.Context, q.Part());
    auto values = model.Load();
    edit(values);
    model.Apply(values);
    const std::string text = q.Text();
    TvtDialectQuery<Provider> again(text);
    again.Dialect.Assign(q.Dialect);
    EXPECT_EQ(shown(Model(&again.Context, again.Part()).Load()), shown(Model(&q.Context, q.Part()).Load()))
        << "reopened " << text;
    return text;
}

// The edit is refused with a message that holds `message`, and the query
// keeps its text.
template <class Model, class Provider, class Edit>
void ExpectRefused(TvtDialectQuery<Provider>& q, const Edit& edit, const std::string& message) {
    const std::string before = q.Text();
    Model model(&q.Context, q.Part());
    auto values = model.Load();
    edit(values);
    try {
        model.Apply(values);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(q.Text(), before);
}

// A random text of 0 to 7 characters from the alphabet: the quotes, brackets
// and backslashes a dialect writes around names and strings, and digits,
// signs and blanks.
inline std::string RandomEntry(std::mt19937& random) {
    static const char kAlphabet[] = "'\"\\[]`();,.+-*/ 0129axN\t";
    std::string text(random() % 8, ' ');
    for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return text;
}
