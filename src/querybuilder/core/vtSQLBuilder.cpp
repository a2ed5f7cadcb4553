/*
 * Carries setting changes from nested format objects up to their owners and turns a stream of
 * tokens into SQL text. Setters and Assign go through Changed, and an update held open on an
 * object gathers its changes into at most one notification. Tokens go through BeginToken, which
 * settles the pending separator before the text reaches an output hook. The plain builder appends
 * straight to text_, while the piped one queues elements and picks its wrap points in Flush, at an
 * explicit line break or at Finish.
 */
#include "querybuilder/core/vtSQLBuilder.h"

#include <cmath>
#include <utility>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtSyntaxProvider.h"

// Only the outermost call notifies, and only if something changed meanwhile. A surplus call finds
// the count at 0 and does nothing.
void TvtUpdatablePersistent::EndUpdate() {
    if (updateCount_ == 1 && changePending_) {
        // Cleared first so that a handler that changes us again notifies anew.
        changePending_ = false;
        // The count is still 1 here, so a handler that calls Changed only sets the flag and does
        // not recurse into DoChanged.
        DoChanged();
    }
    if (updateCount_ > 0) --updateCount_;
}

void TvtUpdatablePersistent::Changed() {
    if (IsUpdating()) {
        changePending_ = true;
        return;
    }
    // A lone change runs as an update of its own, so it takes the same path through EndUpdate as a
    // batch.
    BeginUpdate();
    changePending_ = true;
    EndUpdate();
}

void TvtUpdatablePersistent::DoChanged() {
    // The owner hears first, then the handlers, then OnChange. An owner inside an update of its
    // own is only marked, which is how many nested edits end in one announcement.
    if (owner_) owner_->Changed();
    changeEvent_.Fire(this);
    if (OnChange) OnChange(this);
}

// Setting an equal value is silent, so applying the same options again notifies nobody. The field
// is stored before Changed runs, because handlers may read it back.
#define TW_SETTER(Class, Name, Type, field) \
    void Class::Set##Name(Type v) {         \
        if (field == v) return;             \
        field = v;                          \
        Changed();                          \
    }

TW_SETTER(TSQLBuilderItemsListFormat, NewLineAfterItem, bool, newLineAfterItem_)
TW_SETTER(TSQLBuilderConditionFormat, NewLineAfter, TSQLBuilderConditionFormatNL, newLineAfter_)
TW_SETTER(TSQLBuilderConditionFormat, IndentNestedConditions, int, indentNested_)
TW_SETTER(TSQLBuilderFromClauseFormat, NewLineAfterDatasource, bool, newLineAfterDatasource_)
TW_SETTER(TSQLBuilderFromClauseFormat, NewLineAfterJoin, bool, newLineAfterJoin_)
TW_SETTER(TSQLBuilderSelectFormat, IndentGlobal, int, indentGlobal_)
TW_SETTER(TSQLBuilderSelectFormat, MainPartsFromNewLine, bool, mainPartsFromNewLine_)
TW_SETTER(TSQLBuilderSelectFormat, IndentInPart, int, indentInPart_)
TW_SETTER(TSQLBuilderSelectFormat, NewLineAfterPartKeywords, bool, newLineAfterPartKeywords_)
TW_SETTER(TSQLBuilder, KeywordFormat, TvtKeywordFormat, keywordFormat_)
TW_SETTER(TSQLBuilder, QuoteIdentifiers, TvtIdentQuotation, quoteIdentifiers_)
TW_SETTER(TSQLBuilder, ObjectPrefixSkipping, TvtObjectPrefixSkipping, objectPrefixSkipping_)
TW_SETTER(TSQLBuilder, UseAltNames, bool, useAltNames_)
TW_SETTER(TSQLBuilder, ExpandVirtualFields, bool, expandVirtualFields_)
TW_SETTER(TSQLBuilder, ExpandVirtualObjects, bool, expandVirtualObjects_)
TW_SETTER(TSQLBuilder, OuterKeywordInLinks, TvtSkipKeywordMode, outerKeywordInLinks_)
TW_SETTER(TSQLBuilder, InnerKeywordInLinks, TvtSkipKeywordMode, innerKeywordInLinks_)
TW_SETTER(TSQLBuilder, AsKeywordInExpressionAlias, TvtSkipKeywordMode, asKeywordInExpressionAlias_)
TW_SETTER(TSQLBuilder, AsKeywordInObjectAlias, TvtSkipKeywordMode, asKeywordInObjectAlias_)
TW_SETTER(TSQLBuilder, ParenthesizeANDGroups, bool, parenthesizeANDGroups_)
TW_SETTER(TSQLBuilder, ParenthesizeSingleCriterion, bool, parenthesizeSingleCriterion_)
TW_SETTER(TSQLBuilder, RightMargin, int, rightMargin_)

#undef TW_SETTER

void TSQLBuilderItemsListFormat::Assign(const TSQLBuilderItemsListFormat& source) {
    BeginUpdate();
    SetNewLineAfterItem(source.GetNewLineAfterItem());
    EndUpdate();
}

void TSQLBuilderConditionFormat::Assign(const TSQLBuilderConditionFormat& source) {
    BeginUpdate();
    SetNewLineAfter(source.GetNewLineAfter());
    SetIndentNestedConditions(source.GetIndentNestedConditions());
    EndUpdate();
}

TSQLBuilderFromClauseFormat::TSQLBuilderFromClauseFormat(TvtUpdatablePersistent* owner)
    : TvtUpdatablePersistent(owner), joinConditionFormat_(this) {}

void TSQLBuilderFromClauseFormat::Assign(const TSQLBuilderFromClauseFormat& source) {
    BeginUpdate();
    SetNewLineAfterDatasource(source.GetNewLineAfterDatasource());
    SetNewLineAfterJoin(source.GetNewLineAfterJoin());
    EndUpdate();
}

TSQLBuilderSelectFormat::TSQLBuilderSelectFormat(TvtUpdatablePersistent* owner)
    : TvtUpdatablePersistent(owner),
      SelectListFormat(this),
      GroupByFormat(this),
      OrderByFormat(this),
      FromClauseFormat(this),
      WhereFormat(this),
      HavingFormat(this) {}

void TSQLBuilderSelectFormat::Assign(const TSQLBuilderSelectFormat& source) {
    // The nested formats have this object as owner, so their changes are held here as well until
    // EndUpdate. Each of them still notifies its own handlers when its own Assign ends.
    BeginUpdate();
    SetIndentGlobal(source.GetIndentGlobal());
    SetMainPartsFromNewLine(source.GetMainPartsFromNewLine());
    SetIndentInPart(source.GetIndentInPart());
    SetNewLineAfterPartKeywords(source.GetNewLineAfterPartKeywords());
    SelectListFormat.Assign(source.SelectListFormat);
    GroupByFormat.Assign(source.GroupByFormat);
    OrderByFormat.Assign(source.OrderByFormat);
    FromClauseFormat.Assign(source.FromClauseFormat);
    WhereFormat.Assign(source.WhereFormat);
    HavingFormat.Assign(source.HavingFormat);
    EndUpdate();
}

// The base starts without an owner, so the setup below stays unheard, and SetOwner links it at the
// end. Subqueries in expressions start with no line break before main parts or after joins, unlike
// the other two formats.
TSQLBuilder::TSQLBuilder(TvtUpdatablePersistent* owner)
    : TvtUpdatablePersistent(nullptr), mainQueryFormat_(this), expressionsSubQueryFormat_(this), fromSubQueryFormat_(this) {
    expressionsSubQueryFormat_.BeginUpdate();
    expressionsSubQueryFormat_.SetMainPartsFromNewLine(false);
    expressionsSubQueryFormat_.FromClauseFormat.SetNewLineAfterDatasource(false);
    expressionsSubQueryFormat_.FromClauseFormat.SetNewLineAfterJoin(false);
    expressionsSubQueryFormat_.EndUpdate();
    SetOwner(owner);
}

void TSQLBuilder::Assign(const TSQLBuilder& source) {
    BeginUpdate();
    SetRightMargin(source.rightMargin_);
    SetKeywordFormat(source.keywordFormat_);
    SetQuoteIdentifiers(source.quoteIdentifiers_);
    mainQueryFormat_.Assign(source.mainQueryFormat_);
    expressionsSubQueryFormat_.Assign(source.expressionsSubQueryFormat_);
    fromSubQueryFormat_.Assign(source.fromSubQueryFormat_);
    SetObjectPrefixSkipping(source.objectPrefixSkipping_);
    SetUseAltNames(source.useAltNames_);
    SetExpandVirtualFields(source.expandVirtualFields_);
    SetExpandVirtualObjects(source.expandVirtualObjects_);
    SetParenthesizeANDGroups(source.parenthesizeANDGroups_);
    SetParenthesizeSingleCriterion(source.parenthesizeSingleCriterion_);
    EndUpdate();
}

// Counted by Utf8Length rather than size(), so that multi-byte text is not measured by its bytes.
double TSQLBuilder::TextWidth(const std::string& text) const { return static_cast<double>(Utf8Length(text)); }

// Requests made before one token merge into a single separator of the lowest kind: asking for 3
// and then 1 leaves one of kind 1. A kind of -1 beats the rest and so rules out a wrap there.
void TSQLBuilder::RequestSpace(int kind) {
    if (!separatorPending_) {
        separatorPending_ = true;
        pendingKind_ = kind;
    } else if (kind < pendingKind_) {
        pendingKind_ = kind;
    }
}

void TSQLBuilder::WritePendingSeparator() {
    if (!separatorPending_) return;
    // Cleared before writing, because the plain WriteSeparator goes through WriteSymbol and
    // BeginToken back into this method and would otherwise never end.
    separatorPending_ = false;
    WriteSeparator(pendingKind_);
}

void TSQLBuilder::WriteSeparator(int) { WriteSymbol(" "); }

void TSQLBuilder::BeginToken(const std::string& text) {
    const TvtBaseSyntaxProvider* provider = std::exchange(separateBy_, nullptr);
    // The comparison has to come before the separator is written, since that may replace
    // lastToken_ with a blank. A separator already pending with a kind below 3 keeps its kind.
    if (provider && provider->ReadsAsOneToken(lastToken_, text)) RequestSpace(3);
    WritePendingSeparator();
    lineStart_ = false;
    lastToken_ = text;
}

void TSQLBuilder::WriteKeyword(const std::string& text) {
    BeginToken(text);
    switch (keywordFormat_) {
        case akfUpperCase: OutKeyword(Utf8UpperCase(text)); break;
        case akfLowerCase: OutKeyword(Utf8LowerCase(text)); break;
        default: OutKeyword(text); break;
    }
}

void TSQLBuilder::WriteBuiltin(const std::string& text) {
    BeginToken(text);
    OutBuiltin(text);
}

void TSQLBuilder::WriteText(const std::string& text) {
    BeginToken(text);
    OutText(text);
}

void TSQLBuilder::WriteSymbol(const std::string& text) {
    BeginToken(text);
    OutSymbol(text);
}

void TSQLBuilder::WriteNumber(const std::string& text) {
    BeginToken(text);
    OutNumber(text);
}

void TSQLBuilder::WriteString(const std::string& text) {
    BeginToken(text);
    OutString(text);
}

void TSQLBuilder::WriteKeywordAndSpace(const std::string& text, int kind) {
    WriteKeyword(text);
    RequestSpace(kind);
}

void TSQLBuilder::NewLine() {
    // A separator requested before a line break would only trail the line.
    separatorPending_ = false;
    // Repeated calls give one break, and a break at the very start of the text is dropped, since
    // Reset sets lineStart_ too.
    if (!lineStart_) {
        // The break goes first because the piped builder applies its queued indents while
        // flushing; CurrentIndent is right only after that.
        WriteLineBreak();
        AppendIndentation();
    }
    // Set after the break, since the plain WriteLineBreak passes through BeginToken, which clears
    // lineStart_.
    lineStart_ = true;
    separatorPending_ = false;
    // The piped WriteLineBreak bypasses BeginToken, so a provider left by SeparateNext has to be
    // dropped here.
    separateBy_ = nullptr;
}

void TSQLBuilder::NewLineOrSpace(bool newLine, int kind) {
    if (newLine)
        NewLine();
    else
        RequestSpace(kind);
}

void TSQLBuilder::WriteLineBreak() { WriteSymbol(newLineText_); }

void TSQLBuilder::AppendIndentation() {
    double w = CurrentIndent();
    // Rounded up to whole blanks: an indent of 2.5 with blanks 1 wide gives 3.
    if (w > 0) text_.append(static_cast<size_t>(std::ceil(w / TextWidth(" "))), ' ');
}

void TSQLBuilder::DoPushIndent(double width) {
    ++indentTop_;
    if (indentTop_ >= static_cast<int>(indents_.size())) indents_.resize(indentTop_ + 10);
    // Entries are running totals: pushing 2 and then 4 stores 2 and 6, and a pop is back at 2
    // without subtracting.
    indents_[indentTop_] = indentTop_ == 0 ? width : indents_[indentTop_ - 1] + width;
}

void TSQLBuilder::DoPopIndent() {
    // A pop without a matching push is ignored.
    if (indentTop_ >= 0) --indentTop_;
}

void TSQLBuilder::PushIndent(double width) { DoPushIndent(width); }
void TSQLBuilder::PopIndent() { DoPopIndent(); }

void TSQLBuilder::ClearText() { text_.clear(); }

void TSQLBuilder::Reset() {
    ClearText();
    // The stack has to be emptied before AppendIndentation, which then adds nothing.
    indentTop_ = -1;
    AppendIndentation();
    lineStart_ = true;
    separatorPending_ = false;
    pendingKind_ = 2147483647;
    separateBy_ = nullptr;
    lastToken_.clear();
}

void TSQLBuilderPiped::Queue(const std::string& text) {
    TSQLBuilderElement e;
    e.ElementKind = TSQLBuilderElement::Text;
    e.Width = TextWidth(text);
    e.Str = text;
    elements_.push_back(std::move(e));
}

// Queued as its own kind instead of through WriteSymbol, because Flush may put a line break in
// place of this blank.
void TSQLBuilderPiped::WriteSeparator(int kind) {
    TSQLBuilderElement e;
    e.ElementKind = TSQLBuilderElement::Separator;
    e.Value = kind;
    e.Width = TextWidth(" ");
    e.Str.assign(1, ' ');
    elements_.push_back(std::move(e));
}

// A place to wrap that has no blank of its own: with width 0 and no text, an unused hint leaves no
// trace.
void TSQLBuilderPiped::BreakHint(int value) {
    TSQLBuilderElement e;
    e.ElementKind = TSQLBuilderElement::Hint;
    e.Value = value;
    elements_.push_back(std::move(e));
}

// Queued rather than applied, so the indent starts at this spot among the tokens; text before it
// may still wrap and needs the older indent.
void TSQLBuilderPiped::PushIndent(double width) {
    TSQLBuilderElement e;
    e.ElementKind = TSQLBuilderElement::Push;
    e.Delta = width;
    elements_.push_back(std::move(e));
}

void TSQLBuilderPiped::PopIndent() {
    TSQLBuilderElement e;
    e.ElementKind = TSQLBuilderElement::Pop;
    elements_.push_back(std::move(e));
}

void TSQLBuilderPiped::ClearText() {
    TSQLBuilder::ClearText();
    elements_.clear();
}

void TSQLBuilderPiped::WriteLineBreak() {
    Flush();
    text_ += newLineText_;
}

// Each round scans from front for the best break before the overflow, writes up to it, starts a
// new line and goes on behind it.
void TSQLBuilderPiped::Flush() {
    const double margin = Margin();
    size_t front = 0;
    while (front < elements_.size()) {
        double pos = CurrentIndent();
        long best = -1;
        double bestScore = 0;
        bool stopped = false;
        for (size_t i = front; i < elements_.size(); ++i) {
            const TSQLBuilderElement& e = elements_[i];
            if ((e.ElementKind == TSQLBuilderElement::Separator && e.Value != -1) ||
                e.ElementKind == TSQLBuilderElement::Hint) {
                // The highest score wins. With margin 80, kind 1 at column 70 has d = 10 and
                // scores 90, while kind 3 at column 78 has d = 2, f = 10.2 and scores 69.4, so the
                // line breaks at the first. Kind 1 at column 40 scores only 60 and would lose to
                // that same kind 3.
                double d = margin - pos;
                double f = d >= 10 ? d : d / 10 + 10;
                double score = 100 - e.Value * f;
                // Equal scores go to the later break. Kind 0 scores 100 wherever it stands, so the
                // last one that fits is taken and the line is fuller.
                if (best < 0 || !(bestScore > score)) {
                    best = static_cast<long>(i);
                    bestScore = score;
                }
            }
            // Checked after scoring, so a separator right at the margin can still be chosen; it is
            // not written then and needs no room.
            if (pos + e.Width > margin) {
                stopped = true;
                break;
            }
            pos += e.Width;
        }
        // What is left fits and goes out whole. The rest is also written in one piece when the
        // overflow comes before any break point.
        if (!stopped) best = -1;
        size_t end = best < 0 ? elements_.size() : static_cast<size_t>(best);
        for (; front < end; ++front) {
            const TSQLBuilderElement& e = elements_[front];
            switch (e.ElementKind) {
                case TSQLBuilderElement::Text:
                case TSQLBuilderElement::Separator: text_ += e.Str; break;
                // Indents take effect as they are passed, so the next line gets the indent in
                // force at the break.
                case TSQLBuilderElement::Push: DoPushIndent(e.Delta); break;
                case TSQLBuilderElement::Pop: DoPopIndent(); break;
                case TSQLBuilderElement::Hint: break;
            }
        }
        if (best < 0) break;
        // Stepping over it also moves front forward in each round, so the loop ends even if the
        // break is the first element.
        ++front;  // the chosen break point itself is not written
        text_ += newLineText_;
        AppendIndentation();
    }
    elements_.clear();
}
