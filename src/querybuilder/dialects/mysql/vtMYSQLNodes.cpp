/*
 * Writes the MySQL-only parts of a SELECT back as SQL text and copies their settings from node to
 * node. For a select expression the extender writes the whole statement: it calls the select's own
 * clause writers in order and puts the options, INTO, WITH ROLLUP, LIMIT, PROCEDURE and the lock
 * between them. The other extenders adjust the text of a single node. Child nodes are registered
 * in the constructors, while plain flags and bit sets are copied in the Assign overrides, so a new
 * plain field needs a line there.
 */
#include "querybuilder/dialects/mysql/vtMYSQLNodes.h"

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLExpressions.h"

namespace {

// The keywords with a blank between each two.
void WriteKeywords(TSQLBuilder& b, std::initializer_list<const char*> words) {
    // No blank goes before the first word or after the last, so the caller asks for those itself.
    bool first = true;
    for (const char* w : words) {
        if (!first) b.RequestSpace(3);
        b.WriteKeyword(w);
        first = false;
    }
}

// Space, the words, space, the token: " Terminated By ','".
void WriteOption(TSQLBuilder& b, TSQLBuilderSelectFormat& f, std::initializer_list<const char*> words,
                 const TastTokenString* token) {
    // The token is used without a test, so callers check that the option is set before they call.
    b.RequestSpace(3);
    WriteKeywords(b, words);
    b.RequestSpace(3);
    token->WriteSQL(b, f);
}

}  // namespace

TW_AST_CLASS_IMPL(TMYSQLSelectIntoFile, TastNode)

TMYSQLSelectIntoFile::TMYSQLSelectIntoFile(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(FileName, StaticClass());
}

TW_AST_CLASS_IMPL(TMYSQLSelectIntoOutfile, TMYSQLSelectIntoFile)

TMYSQLSelectIntoOutfile::TMYSQLSelectIntoOutfile(TastNew key, TvtBaseSQLContext* context)
    : TMYSQLSelectIntoFile(key, context) {
    RegisterField(FieldsTerminatedBy, StaticClass());
    RegisterField(FieldsEnclosedBy, StaticClass());
    RegisterField(FieldsEscapedBy, StaticClass());
    RegisterField(LinesStartingBy, StaticClass());
    RegisterField(LinesTerminatedBy, StaticClass());
}

void TMYSQLSelectIntoOutfile::Assign(const TastNodeBase& source) {
    TMYSQLSelectIntoFile::Assign(source);
    // Only the plain flag is copied here; the option tokens are left to the base Assign. A source
    // of another class leaves the flag as it was.
    if (const auto* s = dynamic_cast<const TMYSQLSelectIntoOutfile*>(&source))
        FieldsOptionallyEnclosed = s->FieldsOptionallyEnclosed;
}

void TMYSQLSelectIntoOutfile::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteKeywords(b, {"Into", "Outfile"});
    b.RequestSpace(3);
    b.PushIndent(f.GetIndentInPart());
    WriteChildSQL(FileName.Get(), b, false, f);
    // FIELDS is written once for its whole group and only if an option follows, since MySQL takes
    // no bare FIELDS. With ',' as terminator, '"' as enclosure and the optional flag set, the text
    // is Fields Terminated By ',' Optionally Enclosed By '"'.
    if (FieldsTerminatedBy || FieldsEnclosedBy || FieldsEscapedBy) {
        b.RequestSpace(3);
        b.WriteKeyword("Fields");
        if (FieldsTerminatedBy) WriteOption(b, f, {"Terminated", "By"}, FieldsTerminatedBy.Get());
        if (FieldsEnclosedBy) {
            // The flag alone writes nothing, because OPTIONALLY has no meaning without ENCLOSED
            // BY.
            if (FieldsOptionallyEnclosed) {
                b.RequestSpace(3);
                b.WriteKeyword("Optionally");
            }
            WriteOption(b, f, {"Enclosed", "By"}, FieldsEnclosedBy.Get());
        }
        if (FieldsEscapedBy) WriteOption(b, f, {"Escaped", "By"}, FieldsEscapedBy.Get());
    }
    // LINES follows the same rule as FIELDS and must come after it in MySQL's grammar.
    if (LinesStartingBy || LinesTerminatedBy) {
        b.RequestSpace(3);
        b.WriteKeyword("Lines");
        if (LinesStartingBy) WriteOption(b, f, {"Starting", "By"}, LinesStartingBy.Get());
        if (LinesTerminatedBy) WriteOption(b, f, {"Terminated", "By"}, LinesTerminatedBy.Get());
    }
    b.PopIndent();
}

TW_AST_CLASS_IMPL(TMYSQLSelectIntoDumpFile, TMYSQLSelectIntoFile)

void TMYSQLSelectIntoDumpFile::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteKeywords(b, {"Into", "Dumpfile"});
    b.RequestSpace(3);
    b.PushIndent(f.GetIndentInPart());
    WriteChildSQL(FileName.Get(), b, false, f);
    b.PopIndent();
}

TW_AST_CLASS_IMPL(TMYSQLSubQuerySelectExpressionExtender, TastExtender)

TMYSQLSubQuerySelectExpressionExtender::TMYSQLSubQuerySelectExpressionExtender(TastNew key,
                                                                               TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(IntoClause, StaticClass());
    RegisterField(LimitClause, StaticClass());
    RegisterField(ProcedureClause, StaticClass());
}

void TMYSQLSubQuerySelectExpressionExtender::Assign(const TastNodeBase& source) {
    TastExtender::Assign(source);
    if (const auto* s = dynamic_cast<const TMYSQLSubQuerySelectExpressionExtender*>(&source)) {
        // Both are plain values rather than registered children, so they are copied by hand.
        SelectOptions = s->SelectOptions;
        LockMode = s->LockMode;
    }
}

void TMYSQLSubQuerySelectExpressionExtender::MoveFirstSelectOptions(TastExtender* to) {
    // These options count for the whole statement, so in a union they belong to its first SELECT.
    // The other three, with bits 2, 4 and 8, stay with their own SELECT. For example, options 35
    // (1 + 2 + 32) give 33 to the first SELECT and leave 2 here.
    constexpr uint8_t kFirstOnly = soHighPriority | soBufferResult | soCache | soNoCache | soCalcFoundRows;
    if (auto* first = dynamic_cast<TMYSQLSubQuerySelectExpressionExtender*>(to))
        first->SelectOptions |= SelectOptions & kFirstOnly;
    SelectOptions &= static_cast<uint8_t>(~kFirstOnly);
}

std::string TMYSQLSubQuerySelectExpressionExtender::ClauseRefusingUnion() const {
    // One clause is named even if several are present: a lock is reported before PROCEDURE. An
    // empty string means that nothing here stands against a union.
    if (LockMode == lmForUpdate) return "FOR UPDATE";
    if (LockMode == lmShareMode) return "LOCK IN SHARE MODE";
    return ProcedureClause ? "PROCEDURE" : std::string();
}

void TMYSQLSubQuerySelectExpressionExtender::PutTrailingRowLimit(std::unique_ptr<TastNode> limit) {
    // The type is tested before release, so ownership passes on only for a limit node. Any other
    // node is destroyed with the parameter and LimitClause keeps its value.
    if (dynamic_cast<TSQLLimit*>(limit.get()))
        LimitClause.Set(std::unique_ptr<TSQLLimit>(static_cast<TSQLLimit*>(limit.release())));
}

void TMYSQLSubQuerySelectExpressionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                          TSQLBuilderSelectFormat& f) const {
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(&node);
    if (!select) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    // The index is the bit number of the option, so this table must keep the order of the so...
    // constants. Options 130 (2 + 128) pick entries 1 and 7: Straight_Join SQL_Calc_Found_Rows.
    static const char* const kOptions[] = {"High_Priority",     "Straight_Join", "SQL_Small_Result",
                                           "SQL_Big_Result",    "SQL_Buffer_Result", "SQL_Cache",
                                           "SQL_No_Cache",      "SQL_Calc_Found_Rows"};
    b.WriteKeyword("Select");
    b.PushIndent(f.GetIndentInPart());
    select->WriteSelectMode(b, f);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(SelectOptions & (1u << bit))) continue;
        b.RequestSpace(3);
        b.WriteKeyword(kOptions[bit]);
    }
    // The line break comes after the options, which keeps them on the line of the Select keyword.
    if (f.GetNewLineAfterPartKeywords()) b.NewLine();
    select->WriteSelectList(b, f);
    b.PopIndent();
    if (IntoClause) {
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        IntoClause->WriteSQL(b, f);
    }
    select->WriteFromClause(b, f);
    select->WriteWhereClause(b, f);
    select->WriteGroupByClause(b, f);
    // The generic writer writes the grouping items only.
    if (select->GroupBy) {
        // The extender is reached through the list because the grouping clause is written without
        // it. This has to happen before HAVING, which follows WITH ROLLUP in the grammar. A list
        // with no extender gives null and writes nothing more.
        const auto* group = dynamic_cast<const TMYSQLGroupByListExtender*>(select->GroupBy->GetExtender());
        if (group && group->WithRollup) {
            b.RequestSpace(3);
            WriteKeywords(b, {"With", "Rollup"});
        }
    }
    select->WriteHavingClause(b, f);
    select->WriteOrderByClause(b, f);
    // The LIMIT node starts its own line or space.
    if (LimitClause) LimitClause->WriteSQL(b, f);
    if (ProcedureClause) {
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        b.WriteKeyword("Procedure");
        b.RequestSpace(3);
        b.PushIndent(f.GetIndentInPart());
        ProcedureClause->WriteSQL(b, f);
        b.PopIndent();
    }
    // The lock closes the statement. A value other than lmNone and lmForUpdate is written as the
    // share lock.
    if (LockMode != lmNone) {
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        b.PushIndent(f.GetIndentInPart());
        if (LockMode == lmForUpdate)
            WriteKeywords(b, {"For", "Update"});
        else
            WriteKeywords(b, {"Lock", "In", "Share", "Mode"});
        b.PopIndent();
    }
}

TW_AST_CLASS_IMPL(TMYSQLGroupByListExtender, TastExtender)

void TMYSQLGroupByListExtender::Assign(const TastNodeBase& source) {
    TastExtender::Assign(source);
    if (const auto* s = dynamic_cast<const TMYSQLGroupByListExtender*>(&source)) WithRollup = s->WithRollup;
}

void TMYSQLGroupByListExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TastExtender::WriteNodeSQL(node, b, f);
    // This serves a grouping list written on its own; the SELECT writer adds the same words
    // itself, so a change to one belongs in both.
    if (!WithRollup) return;
    b.RequestSpace(3);
    WriteKeywords(b, {"With", "Rollup"});
}

TW_AST_CLASS_IMPL(TMYSQLastTokenStringExtender, TastExtender)

TMYSQLastTokenStringExtender::TMYSQLastTokenStringExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Introducer, StaticClass());
    RegisterField(Collation, StaticClass());
}

void TMYSQLastTokenStringExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                TSQLBuilderSelectFormat& f) const {
    // A blank after the introducer: joined, _latin1'abc' would read as one
    // literal, and "x 'a'" as the hexadecimal X'a'.
    if (Introducer) {
        Introducer->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    TastExtender::WriteNodeSQL(node, b, f);
    // COLLATE follows the literal, giving for example _latin1 'abc' Collate latin1_bin.
    if (Collation) {
        b.RequestSpace(3);
        b.WriteKeyword("Collate");
        b.RequestSpace(3);
        Collation->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TMYSQLExpressionOperatorPrefixExtender, TastExtender)

void TMYSQLExpressionOperatorPrefixExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                          TSQLBuilderSelectFormat& f) const {
    const auto* prefix = dynamic_cast<const TSQLExpressionOperatorPrefix*>(&node);
    // Only the bitwise NOT is handled here; other prefix operators keep their generic form.
    if (!prefix || prefix->GetOperatorText() != "~") {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    // The blank before the sign keeps it from joining a name that precedes it.
    b.RequestSpace(3);
    b.WriteSymbol("~");
    b.RequestSpace(3);
    WriteChildSQL(prefix->Operand.Get(), b, false, f);
}
