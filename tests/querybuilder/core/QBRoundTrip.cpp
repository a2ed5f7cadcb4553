#include "querybuilder/core/QBRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

std::string Lf(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

std::string Write(const TastNode& node, bool formatted) {
    if (formatted) {
        TSQLBuilder b;
        return Lf(BuildNodeSQL(node, b));
    }
    TSQLBuilderFast b;
    return BuildNodeSQL(node, b);
}

}  // namespace

std::unique_ptr<TastNode> ParseWithEntry(TvtBaseSQLContext& context, TvtParseEntry entry, const std::string& text) {
    std::unique_ptr<TastNode> node;
    switch (entry) {
        case TvtParseEntry::SelectStatement: return context.ParseSelectStatement(text);
        case TvtParseEntry::Expression: return context.ParseExpression(text);
        case TvtParseEntry::FromSource: return context.ParseFromSource(text);
        case TvtParseEntry::SelectItem: node = context.ParseSelectItem(text); break;
        case TvtParseEntry::Condition: node = context.ParseConditionExpression(text, true, 0); break;
        case TvtParseEntry::QualifiedName: node = context.ParseQualifiedName(text); break;
        case TvtParseEntry::Identifier: node = context.ParseIdentifier(text); break;
    }
    if (!node) throw EvtSQLError("Rejected", nullptr);
    return node;
}

void CheckReadOrRejected(TvtBaseSQLContext& context, const std::string& text,
                         const std::vector<TvtParseEntry>& entries,
                         const std::vector<TvtParseEntry>& notWrittenBack, const TvtWrittenCheck& checkWritten) {
    const int length = static_cast<int>(Utf8Length(text));
    for (TvtParseEntry entry : entries) {
        try {
            auto tree = ParseWithEntry(context, entry, text);
            if (std::find(notWrittenBack.begin(), notWrittenBack.end(), entry) != notWrittenBack.end()) continue;
            const std::string written = Write(*tree, false);
            EXPECT_EQ(Write(*ParseWithEntry(context, entry, written), false), written) << "input: " << text;
            if (checkWritten) checkWritten(text, written);
        } catch (const EvtSQLError& e) {
            if (e.Position >= 0) {
                EXPECT_LE(e.Position, length) << "input: " << text;
                EXPECT_GE(e.Line, 1);
                EXPECT_GE(e.Column, 1);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "input: " << text << " raised " << e.what();
        }
    }
}

void CheckRoundTrips(const std::map<std::string, TvtDialectFactory>& dialects,
                     const std::vector<TvtRoundTripCase>& cases) {
    for (const TvtRoundTripCase& c : cases) {
        SCOPED_TRACE(c.Dialect + ": " + c.Input);
        auto found = dialects.find(c.Dialect);
        ASSERT_NE(found, dialects.end()) << "unknown dialect";
        std::unique_ptr<TvtBaseSyntaxProvider> provider = found->second();
        TvtBaseSQLContext context;
        context.VerifyReplay = true;
        context.SetSyntaxProvider(provider.get());
        try {
            std::unique_ptr<TastNode> tree = ParseWithEntry(context, c.Entry, c.Input);
            const std::string oneLine = Write(*tree, false);
            EXPECT_EQ(oneLine, c.OneLine);
            EXPECT_EQ(Write(*ParseWithEntry(context, c.Entry, oneLine), false), oneLine) << "one-line text is not stable";
            if (!c.Formatted.empty()) {
                const std::string formatted = Write(*tree, true);
                EXPECT_EQ(formatted, c.Formatted);
                EXPECT_EQ(Write(*ParseWithEntry(context, c.Entry, formatted), true), formatted)
                    << "formatted text is not stable";
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << "exception: " << e.Message();
        }
    }
}
