/*
 * Moves the MySQL options of one SELECT between the query tree and the plain values a dialog
 * edits. The constructor looks up two extenders, the SELECT node's and the GROUP BY list's, and
 * either may stay null. Load copies from them into a fresh set of values; Apply lets Validate
 * refuse bad input first and then rewrites the tree. kOptions and kFileTokens pair value members
 * with bits and tokens of the tree, so that reading and writing run over the same tables.
 * ShownText and Literal convert the file texts in opposite directions.
 */
#include "querybuilder/dialects/mysql/vtQueryPropsMYModel.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryPropsKit.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mysql/vtMYSQLNodes.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

#include <iterator>
#include <vector>

namespace {

using V = TvtQueryPropsMYValues;
using E = TMYSQLSubQuerySelectExpressionExtender;

// The select options the check boxes show, one bit each.
const struct {
    bool V::* Value;
    uint8_t Bit;
} kOptions[] = {
    {&V::HighPriority, E::soHighPriority}, {&V::StraightJoin, E::soStraightJoin},
    {&V::SmallResult, E::soSmallResult},   {&V::BigResult, E::soBigResult},
    {&V::BufferResult, E::soBufferResult}, {&V::CalcFoundRows, E::soCalcFoundRows},
};

// The tokens of the FIELDS and LINES options, in kMYFileOptions's order.
TastChild<TastTokenString> TMYSQLSelectIntoOutfile::* const kFileTokens[] = {
    &TMYSQLSelectIntoOutfile::FieldsTerminatedBy, &TMYSQLSelectIntoOutfile::FieldsEnclosedBy,
    &TMYSQLSelectIntoOutfile::FieldsEscapedBy,    &TMYSQLSelectIntoOutfile::LinesStartingBy,
    &TMYSQLSelectIntoOutfile::LinesTerminatedBy,
};
// Compares only the lengths; that both lists keep the same order must be seen to by hand, since
// Load and Apply use one index for the two.
static_assert(std::size(kFileTokens) == std::size(kMYFileOptions));

// Whether the text's last backslash takes nothing: between quotes it
// would take the closing one.
bool EndsInLoneBackslash(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\\' && ++i == text.size()) return true;
    return false;
}

std::unique_ptr<TastTokenString> StringToken(TvtBaseSQLContext* context, const std::string& text) {
    return TastToken::CreateWithText<TastTokenString>(context, TvtQueryPropsMYModel::Literal(text));
}

bool HasMySQLOptions(const V& v) {
    // Offset and NoCache are not asked, for they count only together with Limit and CacheOption.
    if ((v.IntoShown && v.Into) || v.Limit || v.Lock || v.CacheOption) return true;
    for (const auto& option : kOptions)
        if (v.*option.Value) return true;
    return false;
}

}  // namespace

TvtQueryPropsMYModel::TvtQueryPropsMYModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context) {
    auto* part = dynamic_cast<TvtUnionSubQuery*>(modelObject);
    if (!context_ || !part) return;
    if (TSQLSubQuerySelectExpression* select = part->GetSelectNode())
        extender_ = dynamic_cast<E*>(select->GetExtender());
    // Looked up whatever became of the SELECT's extender, so WITH ROLLUP can be available when the
    // other options are not.
    groupBy_ = dynamic_cast<TMYSQLGroupByListExtender*>(part->GetSelectList()->GetGroupByList().GetExtender());
}

std::string TvtQueryPropsMYModel::ShownText(const std::string& literal) {
    // A text with no opening quote, or too short to hold two, is shown as it stands.
    if (literal.size() < 2 || (literal[0] != '\'' && literal[0] != '"')) return literal;
    const char quote = literal[0];
    std::string shown;
    // The bounds leave out both outer quotes. For 'it''s' the loop copies i, t and one apostrophe,
    // skips its double and copies s. A backslash is copied together with the character it takes,
    // which is then not mistaken for half of a doubled quote.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        shown += c;
        const bool inner = i + 2 < literal.size();  // the next character is not the closing quote
        if (c == '\\' && inner)
            shown += literal[++i];
        else if (c == quote && inner && literal[i + 1] == quote)
            ++i;
    }
    return shown;
}

std::string TvtQueryPropsMYModel::Literal(const std::string& text) {
    std::string literal = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash carries its next character along unexamined: a\'b becomes 'a\'b' with
        // nothing doubled, while it's becomes 'it''s'.
        literal += text[i];
        if (text[i] == '\\' && i + 1 < text.size())
            literal += text[++i];
        else if (text[i] == '\'')
            literal += '\'';
    }
    return literal + "'";
}

TvtQueryPropsMYValues TvtQueryPropsMYModel::Load() const {
    V v;
    const TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    const auto* mysql = dynamic_cast<const TvtMYSQLSyntaxProvider*>(provider);
    v.CalcFoundRowsEnabled = mysql && mysql->GetServerVersionNumber() > 40000;
    v.IntoShown = !(provider && provider->GetDenyIntoClause());
    if (groupBy_) v.WithRollup = groupBy_->WithRollup;
    if (!extender_) return v;
    for (const auto& option : kOptions) v.*option.Value = (extender_->SelectOptions & option.Bit) != 0;
    v.CacheOption = (extender_->SelectOptions & (E::soCache | E::soNoCache)) != 0;
    // With both cache bits set SQL_CACHE wins, and NoCache stays false.
    v.NoCache = v.CacheOption && !(extender_->SelectOptions & E::soCache);

    if (v.IntoShown && extender_->IntoClause) {
        const TMYSQLSelectIntoFile& into = *extender_->IntoClause;
        v.Into = true;
        if (into.FileName) v.FileName = ShownText(into.FileName->GetText());
        v.DumpFile = dynamic_cast<const TMYSQLSelectIntoDumpFile*>(&into) != nullptr;
        if (auto* outfile = dynamic_cast<const TMYSQLSelectIntoOutfile*>(&into)) {
            for (size_t i = 0; i < std::size(kFileTokens); ++i) {
                const TastTokenString* token = (outfile->*kFileTokens[i]).Get();
                V::TFileOption& shown = v.*kMYFileOptions[i];
                shown.On = token != nullptr;
                // An option the clause lacks shows empty, ESCAPED BY its default.
                shown.Text = token ? ShownText(token->GetText()) : &shown == &v.FieldsEscaped ? "\\\\" : "";
            }
            v.FieldsOptionallyEnclosed = outfile->FieldsOptionallyEnclosed;
        }
    }

    if (const TSQLLimit* limit = extender_->LimitClause.Get()) {
        v.Limit = true;
        v.LimitText = std::to_string(limit->Count);
        if (auto* offset = dynamic_cast<const TSQLOffsetLimit*>(limit)) {
            v.Offset = true;
            v.OffsetText = std::to_string(offset->Offset);
        }
    }
    v.Lock = extender_->LockMode != E::lmNone;
    v.LockInShareMode = extender_->LockMode == E::lmShareMode;
    return v;
}

void TvtQueryPropsMYModel::Validate(const TvtQueryPropsMYValues& values) const {
    if ((!extender_ && HasMySQLOptions(values)) || (!groupBy_ && values.WithRollup))
        throw Exception("This query was not read by the MySQL dialect: it holds no MySQL options.");
    if (values.Limit) {
        // Called only for the exception it throws; Apply converts the text again when it stores
        // the number.
        UnsignedEntry(values.LimitText);
        if (values.Offset) UnsignedEntry(values.OffsetText);
    }
    if (!values.IntoShown || !values.Into) return;
    std::vector<std::string> texts = {values.FileName};
    if (!values.DumpFile)
        for (const auto option : kMYFileOptions)
            if ((values.*option).On) texts.push_back((values.*option).Text);
    for (const std::string& text : texts)
        if (EndsInLoneBackslash(text))
            throw Exception("The text " + text +
                            " ends in a backslash, which would take its closing quote: type two backslashes.");
}

void TvtQueryPropsMYModel::Apply(const TvtQueryPropsMYValues& values) {
    // Comes before the first write, so that refused values leave the tree as it was.
    Validate(values);
    if (groupBy_) groupBy_->WithRollup = values.WithRollup;
    if (!extender_) return;
    // The bits are collected from zero, which also clears the options that were switched off.
    uint8_t options = 0;
    for (const auto& option : kOptions)
        if (values.*option.Value) options |= option.Bit;
    if (values.CacheOption) options |= values.NoCache ? E::soNoCache : E::soCache;
    extender_->SelectOptions = options;

    // The old clause goes in each case; a wanted one is built anew below, as OUTFILE and DUMPFILE
    // are different node classes.
    extender_->IntoClause.Set(nullptr);
    if (values.IntoShown && values.Into) {
        std::unique_ptr<TMYSQLSelectIntoFile> into;
        if (values.DumpFile) {
            into = TastNodeBase::New<TMYSQLSelectIntoDumpFile>(context_);
        } else {
            auto outfile = TastNodeBase::New<TMYSQLSelectIntoOutfile>(context_);
            for (size_t i = 0; i < std::size(kFileTokens); ++i) {
                const V::TFileOption& typed = values.*kMYFileOptions[i];
                (outfile.get()->*kFileTokens[i]).Set(typed.On ? StringToken(context_, typed.Text) : nullptr);
            }
            outfile->FieldsOptionallyEnclosed = values.FieldsOptionallyEnclosed;
            into = std::move(outfile);
        }
        into->FileName.Set(StringToken(context_, values.FileName));
        extender_->IntoClause.Set(std::move(into));
    }

    if (values.Limit) {
        const TSQLLimit* old = extender_->LimitClause.Get();
        if (values.Offset) {
            // An offset limit already in the tree is kept, whatever its subclass, and only its
            // numbers change.
            if (!dynamic_cast<const TSQLOffsetLimit*>(old))
                extender_->LimitClause.Set(TastNodeBase::New<TSQLLimitOffset>(context_));
            static_cast<TSQLOffsetLimit*>(extender_->LimitClause.Get())->Offset = UnsignedEntry(values.OffsetText);
        } else if (!old || &old->ClassType() != &TSQLLimit::StaticClass()) {
            // The class is compared exactly: an offset limit is a TSQLLimit too and would pass a
            // dynamic_cast while still carrying its offset.
            extender_->LimitClause.Set(TastNodeBase::New<TSQLLimit>(context_));
        }
        extender_->LimitClause->Count = UnsignedEntry(values.LimitText);
    } else {
        extender_->LimitClause.Set(nullptr);
    }
    extender_->LockMode = !values.Lock ? E::lmNone : values.LockInShareMode ? E::lmShareMode : E::lmForUpdate;
}
