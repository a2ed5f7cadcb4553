#pragma once
// The rows check's runner for the InterBase and Firebird dialects: Firebird 3
// embedded over EMPLOYEE and the fixture's tables (support/FirebirdEmbedded.h)
// through the test connection over libfbclient. Each row is its values
// joined by "|" (null as "<null>"); a query Firebird refuses has none.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"
#include "querybuilder/dialects/DialectKit.h"
#include "support/FirebirdConnection.h"
#include "support/FirebirdEmbedded.h"

// Why Firebird 3 embedded cannot be used here; empty when it can.
inline std::string FirebirdUnavailable() {
    const std::string client = TFirebirdConnection::Unavailable();
    return client.empty() ? firebird::Embedded().Reason : client;
}

#define TW_NEED_FIREBIRD() \
    if (!FirebirdUnavailable().empty()) GTEST_SKIP() << FirebirdUnavailable()

class TFirebirdRows : public TvtRowsRunner {
public:
    // On another database of the folder (MakeDatabase) where one is given.
    explicit TFirebirdRows(std::string database = {}) : database_(std::move(database)) {}
    std::string Name() const override { return "firebird"; }
    std::string Unavailable() const override { return FirebirdUnavailable(); }
    std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) override {
        TFirebirdConnection db(database_.empty() ? firebird::Embedded().Database : database_);
        db.Open();
        std::vector<std::optional<std::vector<std::string>>> out;
        for (const std::string& q : queries) {
            try {
                TStatement s;
                s.Sql = q;
                std::unique_ptr<TDbCursor> cursor = db.OpenCursor(s);
                std::vector<TDbValue> values(cursor->Columns().size());
                std::vector<TDbValue*> slots;
                for (TDbValue& v : values) slots.push_back(&v);
                std::vector<std::string> rows;
                while (cursor->Fetch(slots.data())) rows.push_back(Row(values));
                out.emplace_back(std::move(rows));
            } catch (const std::exception&) {
                out.emplace_back();
            }
        }
        return out;
    }

private:
    std::string database_;
    static std::string Row(const std::vector<TDbValue>& values) {
        std::string row;
        for (const TDbValue& v : values) {
            if (!row.empty()) row += "|";
            if (v.IsNull()) {
                row += "<null>";
            } else if (v.Kind() == TDbValueKind::Float) {
                char b[32];
                std::snprintf(b, sizeof b, "%.15g", v.AsFloat());
                row += b;
            } else {
                row += v.AsString();
            }
        }
        return row;
    }
};

// What the grammar cannot tell, the server does: a PLAN naming a source the
// query lacks is read and written back by the dialect, and Firebird refuses
// both texts, naming the source.
inline void ExpectPlanOfAnotherTableRefused(TvtBaseSyntaxProvider& provider) {
    const std::string original = "SELECT emp_no FROM employee e PLAN (x NATURAL)";
    TvtGoldenParser parser(provider);
    const TvtGoldenResult read = parser.Parse(Accept(original, "", "", TvtParseEntry::SelectStatement));
    ASSERT_TRUE(read.Tree);
    const std::string ours = parser.WriteFast(*read.Tree);
    EXPECT_EQ(ours, "Select emp_no From employee e Plan (x Natural)");
    TFirebirdConnection db(firebird::Embedded().Database);
    db.Open();
    for (const std::string& text : {original, ours}) {
        try {
            db.Prepare(text);
            ADD_FAILURE() << "prepared: " << text;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("X"), std::string::npos) << e.what();
        }
    }
}
