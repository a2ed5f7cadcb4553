/*
 * Declares a tree of settings objects and the builders that hold them while writing SQL. A change
 * in a nested format travels to its owner, and so up through TSQLBuilder to whoever owns or
 * watches that. For each text a caller runs Reset, writes tokens and calls Finish before GetText,
 * since TSQLBuilderPiped holds the last line back until then. The Write methods share one path and
 * end in protected virtual hooks, where the derived builders differ: one queues and wraps, the
 * other puts everything on one line.
 */
#pragma once
// Change-notifying settings objects and the SQL text builders that syntax-tree
// nodes write through. Nodes never write spaces or line breaks themselves:
// they request separators of a kind (0 strongest .. 4 weakest) and line
// breaks, and the builder decides what reaches the text.
//
// Separator kinds: 0 before FROM/WHERE on one line, between OR operands and
// CASE parts; 1 around AND, after a list comma, before GROUP BY/HAVING/ORDER BY,
// after a clause keyword; 2 between tokens of clauses kept as token lists;
// 3 an ordinary space; 4 after NOT. Kind -1 is written but never a wrap point.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtEvents.h"

class TvtBaseSyntaxProvider;

// Counts nested updates and passes changes on to the owner. The owner is a plain pointer that is
// not freed here, so it has to stay alive as long as this object can still change. Copying is off;
// the derived classes carry values over with Assign, which leaves owner and handlers alone.
class TvtUpdatablePersistent {
public:
    explicit TvtUpdatablePersistent(TvtUpdatablePersistent* owner = nullptr) : owner_(owner) {}
    virtual ~TvtUpdatablePersistent() = default;
    TvtUpdatablePersistent(const TvtUpdatablePersistent&) = delete;
    TvtUpdatablePersistent& operator=(const TvtUpdatablePersistent&) = delete;

    // Calls nest, and each needs its own EndUpdate; until the outermost one, changes are only
    // remembered.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0; }
    void Changed();

    int AddChangeHandler(const TvtNotifyMethod& m) { return changeEvent_.AddHandler(m); }
    void RemoveChangeHandler(const TvtNotifyMethod& m) { changeEvent_.RemoveHandler(-1, m); }

    // A single slot, called after the added handlers. TvtBaseSQLBuilder::Init uses it on its
    // builder, so assigning it there would cut off the announcement of option changes;
    // AddChangeHandler does not.
    std::function<void(TvtUpdatablePersistent*)> OnChange;
    TvtUpdatablePersistent* GetOwner() const { return owner_; }

protected:
    // An override has to call this version, or the owner and the handlers hear nothing.
    virtual void DoChanged();
    // For objects that set themselves up before their owner may hear of it.
    void SetOwner(TvtUpdatablePersistent* owner) { owner_ = owner; }

private:
    TvtUpdatablePersistent* owner_;
    int updateCount_ = 0;
    bool changePending_ = false;
    TvtNotificationEvent changeEvent_;
};

// akfFirstUpper leaves a keyword as the caller spelled it; WriteKeyword converts only for the
// other two.
enum TvtKeywordFormat { akfFirstUpper = 0, akfUpperCase = 1, akfLowerCase = 2 };
// TvtBaseSQLBuilder shows this as a yes or no: icNone and icIfNeed both read as false, and setting
// false stores icIfNeed.
enum TvtIdentQuotation { icNone = 0, icIfNeed = 1, icAll = 2 };
enum TvtObjectPrefixSkipping { opsSkipAll = 0, opsSkipDatabase = 1, opsSkipNone = 2 };
enum TvtSkipKeywordMode { skDontCare = 0, skSkipIfPossible = 1, skPrintAlways = 2 };
enum TSQLBuilderConditionFormatNL { nlNone = 0, nlTopmostOr = 1, nlTopmostLogical = 2, nlAllLogical = 3 };

class TSQLBuilderItemsListFormat : public TvtUpdatablePersistent {
public:
    using TvtUpdatablePersistent::TvtUpdatablePersistent;
    void Assign(const TSQLBuilderItemsListFormat& source);
    bool GetNewLineAfterItem() const { return newLineAfterItem_; }
    void SetNewLineAfterItem(bool v);

private:
    bool newLineAfterItem_ = false;
};

// Serves WHERE, HAVING and join conditions alike, each with an instance of its own.
class TSQLBuilderConditionFormat : public TvtUpdatablePersistent {
public:
    using TvtUpdatablePersistent::TvtUpdatablePersistent;
    void Assign(const TSQLBuilderConditionFormat& source);
    TSQLBuilderConditionFormatNL GetNewLineAfter() const { return newLineAfter_; }
    void SetNewLineAfter(TSQLBuilderConditionFormatNL v);
    int GetIndentNestedConditions() const { return indentNested_; }
    void SetIndentNestedConditions(int v);

private:
    TSQLBuilderConditionFormatNL newLineAfter_ = nlTopmostOr;
    int indentNested_ = 2;
};

class TSQLBuilderFromClauseFormat : public TvtUpdatablePersistent {
public:
    // Makes this object the owner of the join condition format. A change there climbs from the
    // join condition to this format, then to the select format, the builder and the builder's
    // owner.
    explicit TSQLBuilderFromClauseFormat(TvtUpdatablePersistent* owner);
    // Copies both new-line flags; the join condition format is left alone.
    void Assign(const TSQLBuilderFromClauseFormat& source);
    bool GetNewLineAfterDatasource() const { return newLineAfterDatasource_; }
    void SetNewLineAfterDatasource(bool v);
    bool GetNewLineAfterJoin() const { return newLineAfterJoin_; }
    void SetNewLineAfterJoin(bool v);
    TSQLBuilderConditionFormat& JoinConditionFormat() { return joinConditionFormat_; }
    const TSQLBuilderConditionFormat& JoinConditionFormat() const { return joinConditionFormat_; }

private:
    bool newLineAfterDatasource_ = false;
    bool newLineAfterJoin_ = true;
    TSQLBuilderConditionFormat joinConditionFormat_;
};

// Layout of one kind of SELECT. TSQLBuilder keeps three: for the main query, for subqueries in
// expressions and for subqueries in FROM.
class TSQLBuilderSelectFormat : public TvtUpdatablePersistent {
public:
    explicit TSQLBuilderSelectFormat(TvtUpdatablePersistent* owner);
    void Assign(const TSQLBuilderSelectFormat& source);

    int GetIndentGlobal() const { return indentGlobal_; }
    void SetIndentGlobal(int v);
    bool GetMainPartsFromNewLine() const { return mainPartsFromNewLine_; }
    void SetMainPartsFromNewLine(bool v);
    int GetIndentInPart() const { return indentInPart_; }
    void SetIndentInPart(int v);
    bool GetNewLineAfterPartKeywords() const { return newLineAfterPartKeywords_; }
    void SetNewLineAfterPartKeywords(bool v);

    // These are public, but each is built with this object as owner, so an edit to one counts as a
    // change of the whole format.
    TSQLBuilderItemsListFormat SelectListFormat;
    TSQLBuilderItemsListFormat GroupByFormat;
    TSQLBuilderItemsListFormat OrderByFormat;
    TSQLBuilderFromClauseFormat FromClauseFormat;
    TSQLBuilderConditionFormat WhereFormat;
    TSQLBuilderConditionFormat HavingFormat;

private:
    int indentGlobal_ = 0;
    bool mainPartsFromNewLine_ = true;
    int indentInPart_ = 2;
    bool newLineAfterPartKeywords_ = false;
};

// Writes tokens at once and ignores the right margin; wrapping is left to TSQLBuilderPiped. The
// object holds both the options and the state of the text being written, and Reset clears only the
// latter.
class TSQLBuilder : public TvtUpdatablePersistent {
public:
    explicit TSQLBuilder(TvtUpdatablePersistent* owner = nullptr);

    // Copies everything but the four keyword modes, inside one update.
    void Assign(const TSQLBuilder& source);

    // Writing interface of the node writers.
    void RequestSpace(int kind);
    // The token written next is set apart from the last one where the
    // dialect's scanner would read the two, written together, as one.
    void SeparateNext(const TvtBaseSyntaxProvider* provider) { separateBy_ = provider; }
    // Of the Write methods, this one alone may change the case of its text; the others pass it on
    // as given.
    void WriteKeyword(const std::string& text);
    void WriteBuiltin(const std::string& text);
    void WriteText(const std::string& text);
    void WriteSymbol(const std::string& text);
    void WriteNumber(const std::string& text);
    void WriteString(const std::string& text);
    void WriteKeywordAndSpace(const std::string& text, int kind);
    void NewLine();
    void NewLineOrSpace(bool newLine, int kind);
    // The width adds to the current indent and is in units of TextWidth. It shows from the next
    // line break on, not on the line being written.
    virtual void PushIndent(double width);
    virtual void PopIndent();
    // Has no effect without wrapping. TSQLBuilderPiped scores the value on the same scale as a
    // separator kind, lower being better.
    virtual void BreakHint(int value) {}
    // Needed before each new text: drops the old text, the indents and a pending separator, and
    // keeps the options.
    void Reset();
    virtual void Finish() {}
    // Refers to the builder's own buffer, which changes with further writing or Reset; copy it to
    // keep it.
    const std::string& GetText() const { return text_; }

    // Published settings.
    int GetRightMargin() const { return rightMargin_; }
    void SetRightMargin(int v);
    TvtKeywordFormat GetKeywordFormat() const { return keywordFormat_; }
    void SetKeywordFormat(TvtKeywordFormat v);
    TvtIdentQuotation GetQuoteIdentifiers() const { return quoteIdentifiers_; }
    void SetQuoteIdentifiers(TvtIdentQuotation v);
    TSQLBuilderSelectFormat& MainQueryFormat() { return mainQueryFormat_; }
    TSQLBuilderSelectFormat& ExpressionsSubQueryFormat() { return expressionsSubQueryFormat_; }
    TSQLBuilderSelectFormat& FromSubQueryFormat() { return fromSubQueryFormat_; }
    void SetMainQueryFormat(const TSQLBuilderSelectFormat& f) { mainQueryFormat_.Assign(f); }
    void SetExpressionsSubQueryFormat(const TSQLBuilderSelectFormat& f) { expressionsSubQueryFormat_.Assign(f); }
    void SetFromSubQueryFormat(const TSQLBuilderSelectFormat& f) { fromSubQueryFormat_.Assign(f); }
    TvtObjectPrefixSkipping GetObjectPrefixSkipping() const { return objectPrefixSkipping_; }
    void SetObjectPrefixSkipping(TvtObjectPrefixSkipping v);
    bool GetUseAltNames() const { return useAltNames_; }
    void SetUseAltNames(bool v);
    bool GetExpandVirtualFields() const { return expandVirtualFields_; }
    void SetExpandVirtualFields(bool v);
    bool GetExpandVirtualObjects() const { return expandVirtualObjects_; }
    void SetExpandVirtualObjects(bool v);
    TvtSkipKeywordMode GetOuterKeywordInLinks() const { return outerKeywordInLinks_; }
    void SetOuterKeywordInLinks(TvtSkipKeywordMode v);
    TvtSkipKeywordMode GetInnerKeywordInLinks() const { return innerKeywordInLinks_; }
    void SetInnerKeywordInLinks(TvtSkipKeywordMode v);
    TvtSkipKeywordMode GetAsKeywordInExpressionAlias() const { return asKeywordInExpressionAlias_; }
    void SetAsKeywordInExpressionAlias(TvtSkipKeywordMode v);
    TvtSkipKeywordMode GetAsKeywordInObjectAlias() const { return asKeywordInObjectAlias_; }
    void SetAsKeywordInObjectAlias(TvtSkipKeywordMode v);
    bool GetParenthesizeANDGroups() const { return parenthesizeANDGroups_; }
    void SetParenthesizeANDGroups(bool v);
    bool GetParenthesizeSingleCriterion() const { return parenthesizeSingleCriterion_; }
    void SetParenthesizeSingleCriterion(bool v);

protected:
    // Indents and the margin are measured in whatever unit this returns, so an override changes
    // the meaning of all three together.
    virtual double TextWidth(const std::string& text) const;
    // This pair changes the stack at once, whereas a derived PushIndent or PopIndent may queue the
    // change first.
    virtual void DoPushIndent(double width);
    virtual void DoPopIndent();
    virtual void ClearText();
    // The kind is ignored here; it matters only to a builder that wraps.
    virtual void WriteSeparator(int kind);
    virtual void WriteLineBreak();
    // One hook per class of token, so a derived builder can treat them differently; here they just
    // append.
    virtual void OutKeyword(const std::string& text) { text_ += text; }
    virtual void OutBuiltin(const std::string& text) { text_ += text; }
    virtual void OutText(const std::string& text) { text_ += text; }
    virtual void OutSymbol(const std::string& text) { text_ += text; }
    virtual void OutNumber(const std::string& text) { text_ += text; }
    virtual void OutString(const std::string& text) { text_ += text; }

    void WritePendingSeparator();
    // Before each token: the separator it needs, then the token.
    void BeginToken(const std::string& text);
    void AppendIndentation();
    double CurrentIndent() const { return indentTop_ >= 0 ? indents_[indentTop_] : 0.0; }
    // A margin of 0 or less turns wrapping off by standing for a very large width.
    double Margin() const { return rightMargin_ > 0 ? rightMargin_ : 2147483647.0; }

    std::string text_;
    std::string newLineText_ = "\r\n";

private:
    // True while nothing has been written since the last break or Reset; NewLine relies on it to
    // avoid empty lines.
    bool lineStart_ = true;
    bool separatorPending_ = false;
    // Has a meaning only while separatorPending_ is set; the next first request overwrites a stale
    // value.
    int pendingKind_ = 2147483647;
    // Borrowed for one token and not freed here; BeginToken and NewLine clear it.
    const TvtBaseSyntaxProvider* separateBy_ = nullptr;
    // Kept as the caller passed it, before WriteKeyword changes the case.
    std::string lastToken_;
    // Running totals rather than steps. Entries above indentTop_ are leftovers of earlier pushes.
    std::vector<double> indents_;
    int indentTop_ = -1;

    int rightMargin_ = 80;
    TvtKeywordFormat keywordFormat_ = akfFirstUpper;
    // From here on the options are only stored and announced; the writing methods of this class
    // consult none of them, only the margin and the keyword format above.
    TvtIdentQuotation quoteIdentifiers_ = icIfNeed;
    TSQLBuilderSelectFormat mainQueryFormat_;
    TSQLBuilderSelectFormat expressionsSubQueryFormat_;
    TSQLBuilderSelectFormat fromSubQueryFormat_;
    TvtObjectPrefixSkipping objectPrefixSkipping_ = opsSkipAll;
    bool useAltNames_ = true;
    bool expandVirtualFields_ = false;
    bool expandVirtualObjects_ = false;
    TvtSkipKeywordMode outerKeywordInLinks_ = skDontCare;
    TvtSkipKeywordMode innerKeywordInLinks_ = skDontCare;
    TvtSkipKeywordMode asKeywordInExpressionAlias_ = skDontCare;
    TvtSkipKeywordMode asKeywordInObjectAlias_ = skDontCare;
    bool parenthesizeANDGroups_ = true;
    bool parenthesizeSingleCriterion_ = false;
};

// One queued item of the piped builder's current line.
struct TSQLBuilderElement {
    // Text and Separator carry Str, a Hint only marks a place to wrap, and Push and Pop change the
    // indent when Flush passes them.
    enum Kind { Text = 0, Separator = 1, Hint = 2, Push = 3, Pop = 4 };
    Kind ElementKind = Text;
    int Value = 0;
    double Delta = 0;
    // Stays 0 for hints and indent changes, so they take no room on the line.
    double Width = 0;
    std::string Str;
};

// Wraps lines longer than RightMargin at the best separator or hint.
class TSQLBuilderPiped : public TSQLBuilder {
public:
    using TSQLBuilder::TSQLBuilder;
    void PushIndent(double width) override;
    void PopIndent() override;
    void BreakHint(int value) override;
    // Without this call the tokens since the last line break are missing from GetText.
    void Finish() override { Flush(); }

protected:
    void ClearText() override;
    void WriteSeparator(int kind) override;
    void WriteLineBreak() override;
    // The token classes all land in one queue, so wrapping treats them alike and breaks only
    // between elements, not inside a token.
    void OutKeyword(const std::string& t) override { Queue(t); }
    void OutBuiltin(const std::string& t) override { Queue(t); }
    void OutText(const std::string& t) override { Queue(t); }
    void OutSymbol(const std::string& t) override { Queue(t); }
    void OutNumber(const std::string& t) override { Queue(t); }
    void OutString(const std::string& t) override { Queue(t); }

private:
    void Queue(const std::string& text);
    void Flush();
    // The line still open; text_ holds what is already laid out.
    std::vector<TSQLBuilderElement> elements_;
};

// Everything on one line: line breaks become blanks, no indentation.
class TSQLBuilderFast : public TSQLBuilder {
public:
    // Only the break text differs. NewLine still drops a pending separator and merges repeated
    // breaks, so a single blank comes out.
    explicit TSQLBuilderFast(TvtUpdatablePersistent* owner = nullptr) : TSQLBuilder(owner) { newLineText_ = " "; }

protected:
    // With pushes ignored the stack stays empty, and AppendIndentation adds nothing.
    void DoPushIndent(double) override {}
    void DoPopIndent() override {}
};
