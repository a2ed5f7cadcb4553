/*
 * Parses Firebird's PLAN clause and supplies the Firebird nodes that the shared InterBase grammar
 * asks for through its virtual methods. The PLAN rules come in pairs: an R method lays out the
 * grammar over a way-point list, and the B method of the same name takes the tokens and builds
 * word lists, asking which alternative, option or further loop round applies. The two halves of a
 * pair must name the same tokens and choices in the same order, or the building goes out of step
 * with the reading. Finished parts are hung on the Firebird extenders of the SELECT and the
 * statement.
 */
#include "querybuilder/dialects/firebird/FBPars.h"

#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/firebird/vtFBNodes.h"

using namespace firebird;

namespace firebird {

// Maps the roles the shared grammar knows to Firebird's token kinds.
const interbase::TGrammarKinds& Kinds() {
    // The initialiser goes by position, so each entry must stand where TGrammarKinds declares its
    // role. A kind added or moved there has to be added or moved here too, since an exchanged pair
    // may still compile.
    static const interbase::TGrammarKinds k = {
        fbInteger, fbReal, fbIdentifier, fbQuotedIdentifier, fbHexNumber, fbString, fbHexString,
        fbSemicolon, fbComma, fbLParen, fbRParen, fbEq, fbPlus, fbMinus, fbConcat, fbStar, fbSlash, fbTilde,
        fbQuestion, fbColon, fbAt,
        fbDotStar, fbDot, fbLt, fbGt, fbLe, fbGe, fbBangLt, fbBangGt, fbNe, fbBangEq,
        fbALL, fbAND, fbANY, fbAS, fbASC, fbAVG, fbBETWEEN, fbBLOB, fbBY, fbCAST, fbCHAR, fbCHARACTER, fbCONTAINING,
        fbCOUNT, fbDATE, fbDECIMAL,
        fbDESC, fbDISTINCT, fbDOUBLE, fbESCAPE, fbEXISTS, fbFALSE, fbFIRST, fbFLOAT, fbFOR, fbFROM, fbFULL, fbGROUP,
        fbHAVING, fbIN, fbINDEX,
        fbINNER, fbINTEGER, fbIS, fbJOIN, fbLEFT, fbLIKE, fbMAX, fbMERGE, fbMIN, fbNATIONAL, fbNATURAL, fbNCHAR,
        fbNOT, fbNULL, fbNUMERIC, fbOF,
        fbON, fbOR, fbORDER, fbOUTER, fbPLAN, fbPRECISION, fbRDB_DB_KEY, fbRIGHT, fbSELECT, fbSINGULAR, fbSKIP,
        fbSMALLINT, fbSOME, fbSORT,
        fbSTARTING, fbSUM, fbTIME, fbTIMESTAMP, fbTRANSACTION, fbTRUE, fbUNION, fbUPDATE, fbUSER, fbVARCHAR,
        fbVARYING, fbWHERE, fbWITH,
        fbCASE, fbWHEN, fbTHEN, fbELSE, fbEND, fbIIF, fbEXTRACT, fbSUBSTRING, fbSIMILAR, fbTO, fbNULLS, fbLAST,
        fbRECURSIVE,
        fbCURRENT_DATE, fbCURRENT_TIME, fbCURRENT_TIMESTAMP,
        fbYEAR, fbMONTH, fbDAY, fbHOUR, fbMINUTE, fbSECOND, fbTIMEZONE_HOUR, fbTIMEZONE_MINUTE};
    return k;
}

const interbase::TGrammarSets& Sets() {
    // Built once, on the first call, from the table above.
    static const interbase::TGrammarSets sets(Kinds(), true);
    return sets;
}

}  // namespace firebird

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

template <class T>
T* ExtenderOf(const TastNode& node) {
    // Null when the node has no extender or one of another class, so callers must test the result.
    return dynamic_cast<T*>(node.GetExtender());
}

// What may follow '(' in a plan: a plan expression in brackets, or a list.
const TvtKindSet kPlanExpressionStart{fbLParen, fbSORT, fbJOIN, fbMERGE};

std::unique_ptr<TastNodeWithList> WordList(TvtBaseSQLContext* c) { return TastNodeBase::New<TastNodeWithList>(c); }

// "(" node ")" as a word list.
Node Bracketed(TvtBaseSQLContext* c, Node inner) {
    // The brackets are added here as symbols, so a caller takes the two bracket tokens itself but
    // must not add them again. The inner node passes into the new list.
    auto w = WordList(c);
    w->AddSymbol("(");
    w->AddNode(std::move(inner));
    w->AddSymbol(")");
    return w;
}

}  // namespace

// Both tables are function-local statics, so they outlive every parser that is given them.
FBParser::FBParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TIBFamilyParser(scanner, context, Kinds(), firebird::Sets(), true) {}

void FBParser::RPlan(L& l) {
    Expect(l, fbPLAN);
    RPlanExpression(l);
}

Node FBParser::BPlan() {
    auto plan = WordList(GetContext());
    // The word PLAN is taken but not stored, because the SELECT's extender writes it before the
    // list.
    TakeToken(fbPLAN);
    plan->AddNode(BPlanExpression());
    return plan;
}

// '(' PlanItemList ')' | PlanSort | PlanJoin | PlanMerge | '(' PlanExpression ')'
void FBParser::RPlanExpression(L& l) {
    // The position in this list is the number BPlanExpression switches on. Two first tokens occur
    // twice, and the token after them decides: "(A NATURAL)" is alternative 0 but "(JOIN (...))"
    // is 4, and "SORT (" is 1 but "SORT MERGE (" is 3.
    Alternatives(l, {{fbLParen,
                      [this](L& l) {
                          // Without this look at the second token, a bracketed plan expression
                          // would also fit the item list, as both begin with a bracket.
                          Lookahead2NotInSet(l, kPlanExpressionStart);
                          Expect(l, fbLParen);
                          RPlanItemList(l);
                          Expect(l, fbRParen);
                      }},
                     {fbSORT,
                      [this](L& l) {
                          // Leaves SORT MERGE to the merge alternative below.
                          Lookahead2(l, fbLParen);
                          RPlanSort(l);
                      }},
                     {fbJOIN, [this](L& l) { RPlanJoin(l); }},
                     {{fbSORT, fbMERGE}, [this](L& l) { RPlanMerge(l); }},
                     {fbLParen, [this](L& l) {
                          Expect(l, fbLParen);
                          RPlanExpression(l);
                          Expect(l, fbRParen);
                      }}});
}

Node FBParser::BPlanExpression() {
    TvtBaseSQLContext* c = GetContext();
    // The 5 is the number of alternatives in RPlanExpression and the cases follow their order, so
    // a new alternative changes both methods.
    switch (TakeAlternative(5)) {
        case 0: {
            TakeToken(fbLParen);
            Node list = BPlanItemList();
            TakeToken(fbRParen);
            return Bracketed(c, std::move(list));
        }
        case 1: return BPlanSort();
        case 2: return BPlanJoin();
        case 3: return BPlanMerge();
        // Alternative 4, a plan expression in brackets. Each further pair of brackets is one more
        // recursion and one more Bracketed list, so the nesting is written back as it was read.
        default: {
            TakeToken(fbLParen);
            Node inner = BPlanExpression();
            TakeToken(fbRParen);
            return Bracketed(c, std::move(inner));
        }
    }
}

// PlanItem { ',' PlanItem }
void FBParser::RPlanItemList(L& l) {
    RPlanItem(l);
    Loop(l, fbComma, [this](L& l) {
        Expect(l, fbComma);
        RPlanItem(l);
    });
}

Node FBParser::BPlanItemList() {
    auto list = WordList(GetContext());
    list->AddNode(BPlanItem());
    // Each round takes the comma first, so a list of n items holds n - 1 commas and is never
    // empty.
    while (LoopAgain()) {
        TakeToken(fbComma);
        list->AddSymbol(",");
        list->AddNode(BPlanItem(), true, 2);
    }
    return list;
}

// name ( NATURAL | IndexList | ORDER name [ IndexList ] )
void FBParser::RPlanItem(L& l) {
    RIdentifier(l);
    Alternatives(l, {{fbNATURAL, [this](L& l) { Expect(l, fbNATURAL); }},
                     {fbINDEX, [this](L& l) { RIndexList(l); }},
                     {fbORDER, [this](L& l) {
                          Expect(l, fbORDER);
                          RIdentifier(l);
                          Option(l, fbINDEX, [this](L& l) { RIndexList(l); });
                      }}});
}

// Builds one table's access path. "A ORDER IX1 INDEX (IX2)" gives the name A, then alternative 2
// with the word Order and the name IX1, and the option adds the index list holding IX2.
Node FBParser::BPlanItem() {
    auto item = WordList(GetContext());
    // The table name is built as an object name, while index names below are plain identifiers,
    // though RPlanItem reads both with RIdentifier.
    item->AddNode(BObjectName());
    switch (TakeAlternative(3)) {
        case 0:
            TakeToken(fbNATURAL);
            item->AddKeyword("Natural", true, 2);
            break;
        case 1: item->AddNode(BIndexList(), true, 2); break;
        default:
            TakeToken(fbORDER);
            item->AddKeyword("Order", true, 2);
            item->AddNode(BuildIdentifier(), true, 2);
            // The question must be asked here even when no INDEX follows, since RPlanItem has an
            // Option at this place.
            if (TakeOption()) item->AddNode(BIndexList(), true, 2);
            break;
    }
    return item;
}

// INDEX '(' name { ',' name } ')'
void FBParser::RIndexList(L& l) {
    Expect(l, fbINDEX);
    Expect(l, fbLParen);
    RIdentifier(l);
    Loop(l, fbComma, [this](L& l) {
        Expect(l, fbComma);
        RIdentifier(l);
    });
    Expect(l, fbRParen);
}

Node FBParser::BIndexList() {
    auto list = WordList(GetContext());
    TakeToken(fbINDEX);
    list->AddKeyword("Index");
    // Unlike in BPlanExpression, the brackets belong to the list itself and are added as symbols
    // beside their tokens.
    TakeToken(fbLParen);
    list->AddSymbol("(", true, 2);
    list->AddNode(BuildIdentifier());
    while (LoopAgain()) {
        TakeToken(fbComma);
        list->AddSymbol(",");
        list->AddNode(BuildIdentifier(), true, 2);
    }
    TakeToken(fbRParen);
    list->AddSymbol(")");
    return list;
}

// SORT '(' PlanSortBody ')'
void FBParser::RPlanSort(L& l) {
    Expect(l, fbSORT);
    Expect(l, fbLParen);
    RPlanSortBody(l);
    Expect(l, fbRParen);
}

Node FBParser::BPlanSort() {
    auto sort = WordList(GetContext());
    TakeToken(fbSORT);
    sort->AddKeyword("Sort");
    TakeToken(fbLParen);
    sort->AddSymbol("(", true, 2);
    sort->AddNode(BPlanSortBody());
    TakeToken(fbRParen);
    sort->AddSymbol(")");
    return sort;
}

// PlanItemList | '(' PlanSortBody ')'
void FBParser::RPlanSortBody(L& l) {
    // A name starts the item list and a bracket starts a nested body, so the first token is enough
    // to choose.
    Alternatives(l, {{S.Name, [this](L& l) { RPlanItemList(l); }},
                     {fbLParen, [this](L& l) {
                          Expect(l, fbLParen);
                          RPlanSortBody(l);
                          Expect(l, fbRParen);
                      }}});
}

// Recurses once per extra pair of brackets. For "SORT ((A NATURAL))" the outer call gets
// alternative 1 and the inner one 0; Bracketed restores the inner pair, and BPlanSort adds the
// outer.
Node FBParser::BPlanSortBody() {
    if (TakeAlternative(2) == 0) return BPlanItemList();
    TakeToken(fbLParen);
    Node inner = BPlanSortBody();
    TakeToken(fbRParen);
    return Bracketed(GetContext(), std::move(inner));
}

// JOIN '(' ( PlanItemList | '(' PlanMergeBody ')' ) ')'
void FBParser::RPlanJoin(L& l) {
    Expect(l, fbJOIN);
    Expect(l, fbLParen);
    // The bracketed form holds a merge body, not another item list, so "JOIN ((SORT (A NATURAL),
    // SORT (B NATURAL)))" is read here and "JOIN ((A NATURAL, B NATURAL))" is not.
    Alternatives(l, {{S.Name, [this](L& l) { RPlanItemList(l); }},
                     {fbLParen, [this](L& l) {
                          Expect(l, fbLParen);
                          RPlanMergeBody(l);
                          Expect(l, fbRParen);
                      }}});
    Expect(l, fbRParen);
}

Node FBParser::BPlanJoin() {
    TvtBaseSQLContext* c = GetContext();
    auto join = WordList(c);
    TakeToken(fbJOIN);
    join->AddKeyword("Join");
    TakeToken(fbLParen);
    join->AddSymbol("(", true, 2);
    if (TakeAlternative(2) == 0) {
        join->AddNode(BPlanItemList());
    } else {
        TakeToken(fbLParen);
        // The brackets of JOIN are already added as symbols, so this pair is the second one,
        // around the merge body.
        join->AddNode(Bracketed(c, BPlanMergeBody()));
        TakeToken(fbRParen);
    }
    TakeToken(fbRParen);
    join->AddSymbol(")");
    return join;
}

// [ SORT ] MERGE '(' PlanMergeBody ')'
void FBParser::RPlanMerge(L& l) {
    // Choosing the alternative in RPlanExpression only looked at SORT and did not pass it, so it
    // is still to be read here.
    Option(l, fbSORT, [this](L& l) { Expect(l, fbSORT); });
    Expect(l, fbMERGE);
    Expect(l, fbLParen);
    RPlanMergeBody(l);
    Expect(l, fbRParen);
}

Node FBParser::BPlanMerge() {
    auto merge = WordList(GetContext());
    if (TakeOption()) {
        TakeToken(fbSORT);
        merge->AddKeyword("Sort");
        merge->AddSpace(2);
    }
    TakeToken(fbMERGE);
    merge->AddKeyword("Merge");
    TakeToken(fbLParen);
    merge->AddSymbol("(", true, 2);
    merge->AddNode(BPlanMergeBody());
    TakeToken(fbRParen);
    merge->AddSymbol(")");
    return merge;
}

// PlanSort ',' PlanSort | '(' PlanMergeBody ')'
void FBParser::RPlanMergeBody(L& l) {
    // A merge takes exactly two sorts, so there is no loop. A merge of more inputs does not fit
    // this rule.
    Alternatives(l, {{fbSORT,
                      [this](L& l) {
                          RPlanSort(l);
                          Expect(l, fbComma);
                          RPlanSort(l);
                      }},
                     {fbLParen, [this](L& l) {
                          Expect(l, fbLParen);
                          RPlanMergeBody(l);
                          Expect(l, fbRParen);
                      }}});
}

Node FBParser::BPlanMergeBody() {
    TvtBaseSQLContext* c = GetContext();
    // Tests for the bracketed form first; alternative 0, the pair of sorts, goes on below.
    if (TakeAlternative(2) == 1) {
        TakeToken(fbLParen);
        Node inner = BPlanMergeBody();
        TakeToken(fbRParen);
        return Bracketed(c, std::move(inner));
    }
    auto body = WordList(c);
    body->AddNode(BPlanSort());
    TakeToken(fbComma);
    body->AddSymbol(",");
    body->AddNode(BPlanSort(), true, 2);
    return body;
}

void FBParser::SetSelectParts(TSQLSubQuerySelectExpression& select, Node transaction,
                              std::unique_ptr<TSQLSubQueryFirstSkipClause> firstSkip, Node plan) {
    // A SELECT without the Firebird extender has no place for these parts, and they are freed when
    // the parameters go out of scope.
    auto* ext = ExtenderOf<TFirebirdSQLSubQuerySelectExpressionExtender>(select);
    if (!ext) return;
    ext->TransactionName.Set(std::move(transaction));
    ext->FirstSkipClause.Set(std::move(firstSkip));
    ext->PlanClause.Set(std::move(plan));
}

// SetForUpdate casts its clause back to this class without a check, so the class made here and the
// one named there must stay the same.
std::unique_ptr<TastNodeWithList> FBParser::NewForUpdateClause() {
    return TastNodeBase::New<TFirebirdSQLForUpdateClause>(GetContext());
}

void FBParser::SetForUpdate(TSQLSelectStatement& statement, std::unique_ptr<TastNodeWithList> clause) {
    // Ownership leaves the base-class pointer only when there is an extender to take it; otherwise
    // the parameter frees the clause.
    if (auto* ext = ExtenderOf<TFirebirdSQLSelectStatementExtender>(statement))
        ext->ForUpdateClause.Set(std::unique_ptr<TFirebirdSQLForUpdateClause>(
            static_cast<TFirebirdSQLForUpdateClause*>(clause.release())));
}

Node FBParser::NewContaining(Node value, bool isNot, Node pattern) {
    return interbase::NewPatternPredicate<firebird::TSQLExpressionContaining>(GetContext(), std::move(value), isNot,
                                                                          std::move(pattern));
}

Node FBParser::NewStarting(Node value, bool isNot, bool with, Node prefix) {
    auto node = interbase::NewPatternPredicate<firebird::TSQLExpressionStarting>(GetContext(), std::move(value), isNot,
                                                                             std::move(prefix));
    // The shared helper knows nothing of WITH, so the flag is set on the finished node. It lets
    // STARTING and STARTING WITH be written back as each was read.
    node->HasWith = with;
    return node;
}
