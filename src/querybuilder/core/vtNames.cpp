/*
 * Keeps identifiers as unquoted text with an exact-case flag, and builds dotted names and lists of
 * names from them. Text comes in through the context's identifier reader or is stored as given; it
 * goes out through a builder, whose quoting mode QuotedText combines with the dialect's rules.
 * Whether a text can stand without quotes is cached per identifier and forgotten when the text or
 * the dialect changes. Dotted names store the rightmost part first, so code that writes or
 * compares from the outermost part counts down. Comparison of names is left to the context;
 * without one, lookups in the lists find nothing.
 */
#include "querybuilder/core/vtNames.h"

#include <algorithm>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

TW_AST_CLASS_IMPL(TastTokenIdentifier, TastToken)

std::unique_ptr<TastTokenIdentifier> TastTokenIdentifier::CreateWith(TvtBaseSQLContext* context, bool caseSensitive,
                                                                     const std::string& text) {
    // The text is stored as it stands: unlike in CreateFromText, quotes in it become part of the
    // name, so "Order" with its quotes is a name of seven characters.
    auto id = New<TastTokenIdentifier>(context);
    id->caseSensitive_ = caseSensitive;
    id->SetText(text);
    return id;
}

std::unique_ptr<TastTokenIdentifier> TastTokenIdentifier::CreateFromText(TvtBaseSQLContext* context,
                                                                         const std::string& text) {
    auto id = New<TastTokenIdentifier>(context);
    id->SetFromText(text);
    return id;
}

void TastTokenIdentifier::SetFromText(const std::string& text) {
    if (text.empty()) {
        Clear();
        return;
    }
    // A missing context ends in the same exception as unreadable text. Assign runs only after a
    // successful read, so a failure leaves this identifier unchanged.
    std::unique_ptr<TastTokenIdentifier> read = GetContext() ? GetContext()->StrToIdentifier(text) : nullptr;
    if (!read) throw EConvertError("Cannot assign the text \"" + text + "\" to a TastTokenIdentifier");
    Assign(*read);
}

void TastTokenIdentifier::Clear() {
    caseSensitive_ = false;
    SetText(std::string());
}

void TastTokenIdentifier::SetText(const std::string& text) {
    text_ = text;
    RecomputePlain();
}

// The cache has three states: -1 not yet asked, 0 no, 1 yes. Without a context or a syntax
// provider the answer is no, and it is cached like the others until the text or provider changes.
bool TastTokenIdentifier::IsPlain() const {
    if (plain_ == kPlainUnknown) {
        TvtBaseSQLContext* c = GetContext();
        plain_ = c && c->GetSyntaxProvider() && c->IsPlainIdentifier(text_);
    }
    return plain_ == 1;
}

void TastTokenIdentifier::ProviderChanged() {
    TastToken::ProviderChanged();
    RecomputePlain();
}

void TastTokenIdentifier::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TastTokenIdentifier*>(&source)) {
        caseSensitive_ = s->caseSensitive_;
        text_ = s->text_;
        // The cached answer holds only for the dialect it was worked out in, so it is copied only
        // within one context.
        if (s->GetContext() == GetContext())
            plain_ = s->plain_;
        else
            RecomputePlain();
    } else if (auto* t = dynamic_cast<const TastToken*>(&source)) {
        SetText(t->GetText());
    }
}

// Under icIfNeed, a name that is not plain is quoted, and a plain one only if its case is exact
// and the server would misread it bare. With upper-case folding, an exact Orders keeps its quotes,
// an exact ORDERS loses them unless it is reserved, and a plain orders without the flag is written
// bare.
std::string TastTokenIdentifier::QuotedText(TvtIdentQuotation quotation) const {
    if (text_.empty()) return std::string();
    TvtBaseSyntaxProvider* p = GetContext() ? GetContext()->GetSyntaxProvider() : nullptr;
    if (!p) return text_;
    // Anything but icsSensitiveLowerCase folds to upper case, so both uses below rule out
    // icsNonSensitive first.
    auto fold = [](TvtIdentCaseSensitivity to, const std::string& s) {
        return to == icsSensitiveLowerCase ? Utf8LowerCase(s) : Utf8UpperCase(s);
    };
    const TvtIdentCaseSensitivity rule = p->GetIdentCaseSens(), folding = p->GetServerNameFolding();
    // A quoted name keeps its quotes unless its bare spelling is a name to
    // the server: in its folded case, no word it reserves, and without a
    // control character, DEL or '~', which no server reads in a bare name
    // (though some dialects' scanners do: a name read bare stays bare).
    auto keepsQuotes = [&] {
        return (folding != icsNonSensitive && text_ != fold(folding, text_)) || p->IsServerKeyword(text_) ||
               std::any_of(text_.begin(), text_.end(), [](char c) {
                   // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a
                   // control character without the cast.
                   const auto u = static_cast<unsigned char>(c);
                   return u < 32 || u == 127 || u == '~';
               });
    };
    bool quote = false;
    switch (quotation) {
        case icNone: quote = false; break;
        case icAll: quote = true; break;
        case icIfNeed: quote = !IsPlain() || (caseSensitive_ && keepsQuotes()); break;
    }
    if (!quote) return text_;
    // Quotes make the case count, so a name without exact case is folded first: with an upper-case
    // rule, orders under icAll comes out as ORDERS in quotes.
    std::string body = (caseSensitive_ || rule == icsNonSensitive) ? text_ : fold(rule, text_);
    // A plain name holds no quote character, so only other names need doubling.
    return IsPlain() ? p->GetOpeningQuote() + body + p->GetClosingQuote() : p->QuoteName(body);
}

void TastTokenIdentifier::WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat&) const {
    if (text_.empty()) return;
    builder.WriteText(QuotedText(builder.GetQuoteIdentifiers()));
}

TW_AST_CLASS_IMPL(TastIdentifiersList, TastTokenList)

int TastIdentifiersList::IndexOf(const TastTokenIdentifier& identifier) const {
    // The context's comparison decides, not the raw text; the first match wins.
    for (int i = 0; i < GetCount(); ++i)
        if (GetContext() && GetContext()->CompareIdentifiers(*GetItem(i), identifier) == 0) return i;
    return -1;
}

TW_AST_CLASS_IMPL(TSQLIdentifiersCollection, TastNodeWithCollection)

TW_AST_CLASS_IMPL(TSQLQualifiedName, TastTokenList)

TSQLQualifiedName::TSQLQualifiedName(TastNew key, TvtBaseSQLContext* context) : TastTokenList(key, context) {
    // The link name lives beside the parts, not among them: GetCount() leaves it out, and Clear
    // and IsQualifiedNameEmpty treat it separately.
    RegisterField(LinkName, StaticClass());
}

// Inserts at index 0, so parts are added outermost first: adding db, s, t stores t, s, db and
// writes db.s.t.
void TSQLQualifiedName::AddIdentifierPart(const std::string& text, bool caseSensitive) {
    AddPart(TastTokenIdentifier::CreateWith(GetContext(), caseSensitive, text));
}

void TSQLQualifiedName::AddPartText(const std::string& text) {
    AddPart(TastTokenIdentifier::CreateFromText(GetContext(), text));
}

// Appends at the last index, so each call puts a new outermost qualifier in front of the written
// name.
void TSQLQualifiedName::AddQualifierText(const std::string& text) {
    AddQualifier(TastTokenIdentifier::CreateFromText(GetContext(), text));
}

void TSQLQualifiedName::AppendName(const TSQLQualifiedName& other) {
    // Goes from the outermost part down because AddPart inserts at the front: db plus s.t adds s,
    // then t, and gives db.s.t. The other name's link is not taken over.
    for (int i = other.GetCount() - 1; i >= 0; --i) AddPart(other.GetToken(i)->Clone(GetContext()));
}

// The caller becomes owner of the part, and the next qualifier moves into its place as the name:
// s.t gives back t and leaves s.
std::unique_ptr<TastNode> TSQLQualifiedName::ExtractNamePart() {
    if (GetCount() == 0) return nullptr;
    return ExtractToken(0);
}

void TSQLQualifiedName::DeleteOutermostPart() {
    if (GetCount() > 0) Delete(GetCount() - 1);
}

void TSQLQualifiedName::Clear() {
    TastNodeWithList::Clear();
    LinkName.Set(nullptr);
}

static int CompareTokensOf(TvtBaseSQLContext* c, const TastNode& a, const TastNode& b) {
    if (c) return c->CompareTokens(a, b);
    auto* ta = dynamic_cast<const TastToken*>(&a);
    auto* tb = dynamic_cast<const TastToken*>(&b);
    return Utf8CompareText(ta ? ta->GetText() : std::string(), tb ? tb->GetText() : std::string());
}

bool TSQLQualifiedName::StartsWith(const TSQLQualifiedName& prefix) const {
    const int n = GetCount(), m = prefix.GetCount();
    if (n < m) return false;
    // Indexes are aligned at the outermost end: for db.s.t and prefix db.s, the pairs are 2 with 1
    // (db), then 1 with 0 (s). An empty prefix matches, and links play no part.
    for (int i = 0; i < m; ++i)
        if (CompareTokensOf(GetContext(), *GetToken(n - 1 - i), *prefix.GetToken(m - 1 - i)) != 0) return false;
    return true;
}

void TSQLQualifiedName::WriteParts(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    for (int i = GetCount() - 1; i >= 0; --i) {
        GetToken(i)->WriteSQL(builder, format);
        if (i > 0) builder.WriteSymbol(".");
    }
}

void TSQLQualifiedName::WriteLinkName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    if (!LinkName) return;
    builder.WriteSymbol("@");
    LinkName->WriteSQL(builder, format);
}

void TSQLQualifiedName::WriteFullName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    WriteParts(builder, format);
    WriteLinkName(builder, format);
}

void TSQLQualifiedName::CollectBaseNameTokens(std::vector<const TastNode*>& list) const {
    if (LinkName) list.push_back(LinkName.Get());
    for (int i = GetCount() - 1; i >= 0; --i) list.push_back(GetToken(i));
}

void TSQLQualifiedName::CollectNameTokens(std::vector<const TastNode*>& list) const { CollectBaseNameTokens(list); }

std::string TSQLQualifiedName::GetText() const {
    if (!GetContext()) return std::string();
    return BuildNodeSQL(*this, GetContext()->SQLBuilderDefault());
}

std::string TSQLQualifiedName::GetPartsText() const {
    if (!GetContext()) return std::string();
    TSQLBuilder& b = GetContext()->SQLBuilderDefault();
    // The builder belongs to the context and is shared with GetText, so earlier output is cleared
    // first. It is driven by hand here because writing the whole node would add the link name.
    b.Reset();
    WriteParts(b, b.MainQueryFormat());
    b.Finish();
    return b.GetText();
}

std::string TSQLQualifiedName::GetExpandedText() const {
    if (!GetContext()) return std::string();
    return BuildNodeSQL(*this, GetContext()->SQLBuilderServer());
}

std::string TSQLQualifiedName::GetUnquotedText() const {
    if (!GetContext()) return std::string();
    return BuildNodeSQL(*this, GetContext()->SQLBuilderNoQuotes());
}

// A null pointer counts as empty, which SaveToXML relies on before it dereferences the default
// database. A name with only a non-empty link is not empty.
bool IsQualifiedNameEmpty(const TSQLQualifiedName* name) {
    if (!name) return true;
    return name->GetCount() == 0 && (!name->GetLinkName() || name->GetLinkName()->IsEmpty());
}

int TSQLQualifiedNamesList::Add(std::unique_ptr<TSQLQualifiedName> name) {
    names_.push_back(std::move(name));
    return GetCount() - 1;
}

void TSQLQualifiedNamesList::AddName(const std::string& text, bool caseSensitive) {
    auto n = TastNodeBase::New<TSQLQualifiedName>(context_);
    n->AddIdentifierPart(text, caseSensitive);
    Add(std::move(n));
}

void TSQLQualifiedNamesList::AddBuiltinName(const std::string& text) {
    auto n = TastNodeBase::New<TSQLQualifiedName>(context_);
    n->AddBuiltin(text, false, 2);
    Add(std::move(n));
}

void TSQLQualifiedNamesList::AssignNames(const TSQLQualifiedNamesList& other) {
    // Without this check, clear() would destroy the names before they were copied.
    if (&other == this) return;
    names_.clear();
    for (const auto& n : other.names_) Add(n->Clone(context_));
}

int TSQLQualifiedNamesList::IndexOf(const TSQLQualifiedName& name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (context_ && context_->CompareNames(names_[i].get(), &name) == 0) return i;
    return -1;
}

void TSQLQualifiedNamesList::Sort() {
    if (!context_) return;
    // Stable, so names that compare as equal keep their relative order.
    std::stable_sort(names_.begin(), names_.end(), [this](const auto& a, const auto& b) {
        return context_->CompareNames(a.get(), b.get()) < 0;
    });
}

std::string UnquoteIdentifierText(const std::string& text, const std::string& openingQuote,
                                  const std::string& closingQuote) {
    if (text.empty() || openingQuote.empty() || text[0] != openingQuote[0]) return text;
    // The last character is dropped whatever it is, so an unterminated
    // quoted text loses its last character; callers pass scanned tokens.
    std::string inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    if (closingQuote.empty()) return inner;
    const char q = closingQuote[0];
    std::string out;
    out.reserve(inner.size());
    // Copies one quote of each doubled pair and skips the other: a""b becomes a"b, while a single
    // quote inside stays.
    for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q) ++i;
    }
    return out;
}
