// Stored procedures and their parameters: catalog loading (both families,
// one procedure or all of them) and their DDL scripts.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/ModuleText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using namespace catalogrows;
using namespace moduletext;

namespace {

// Whether a text ends inside a quoted string, a quoted name or a bracketed
// name: such a header cannot be read for defaults.
bool EndsInsideQuotes(std::string_view text) {
    char closing = 0;
    for (char c : text) {
        // A doubled quote closes the string and reopens it at once, so 'it''s' still ends outside.
        // A stray ] while nothing is open is ignored.
        if (closing) {
            if (c == closing)
                closing = 0;
        } else if (c == '\'' || c == '"') {
            closing = c;
        } else if (c == '[') {
            closing = ']';
        }
    }
    return closing != 0;
}

// Accepts plain digits only, with no sign or blanks. The limit of nine digits keeps std::stoi
// within int, as 999999999 still fits. On failure value is left untouched.
bool ParseNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::stoi(text);
    return true;
}

}  // namespace

// ---- Parameters ----

void TMSSPArgument::SetIsOutput(bool v) {
    if (v == isOutput_)
        return;
    isOutput_ = v;
    SetModifiedFlag();
}

void TMSSPArgument::SetIsVarying(bool v) {
    if (v == isVarying_)
        return;
    isVarying_ = v;
    SetModifiedFlag();
}

// Comments belong to the procedure with number 1; for a parameter of any other number the call is
// silently ignored. A parameter whose owner is not a TMSProcedure takes the comment.
void TMSSPArgument::SetComment(const std::string& value) {
    auto* procedure = dynamic_cast<TMSProcedure*>(GetOwnerItem());
    if (procedure && procedure->Number() != 1)
        return;
    TMSArgument::SetComment(value);
}

// The parts follow the order T-SQL demands: type, VARYING, default, OUTPUT, as in "int = 5
// OUTPUT". An empty default text means that the parameter has no default.
std::string TMSSPArgument::GetDeclaration() {
    std::string text = GetTypeText();
    if (isVarying_)
        text += " VARYING";
    if (!DefaultValue().empty())
        text += " = " + DefaultValue();
    if (isOutput_)
        text += " OUTPUT";
    return text;
}

std::string TMSSPArgument::GetCommentCreateSQL() const { return ParameterCommentCreateSQL(*this, "procedure"); }

std::string TMSSPArgument::GetCommentChangeSQL(const std::string& procedureName, bool force) const {
    return ParameterCommentChangeSQL(*this, "procedure", procedureName, force);
}

void TMSSPArgument::Assign(const TMSArgument& source) {
    TMSArgument::Assign(source);
    // A source of another argument class gives just the base part, and both flags here keep their
    // values. The fields are written directly, so the setters do not flag a modification.
    if (auto* s = dynamic_cast<const TMSSPArgument*>(&source)) {
        isOutput_ = s->isOutput_;
        isVarying_ = s->isVarying_;
    }
}

std::string GetDeclarationList(const TMSSPArguments& arguments) { return DeclarationList(arguments); }

// The comparison goes by position, so the same parameters in another order differ. Comments are
// not compared: a list that differs in comments alone counts as equal, and SetArguments then keeps
// the present one. The type name matters for user-defined types only, since loading fills UserType
// for built-in types too.
bool SameArguments(const TMSSPArguments& a, const TMSSPArguments& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const TMSSPArgument& x = *a[i];
        const TMSSPArgument& y = *b[i];
        // A renamed parameter changes the list as much as a retyped one.
        if (x.Name() != y.Name() || x.ArgType() != y.ArgType() || x.DefaultValue() != y.DefaultValue() ||
            x.IsOutput() != y.IsOutput() || x.IsVarying() != y.IsVarying() || x.Precision() != y.Precision() ||
            x.Size() != y.Size() || (x.ArgType() == msftUserDefined && x.UserType() != y.UserType()))
            return false;
    }
    return true;
}

// ---- The procedure ----

void TMSProcedure::SetBody(const std::string& value) {
    // Trimming comes before the comparison, so a text that differs only in what TrimScriptText
    // removes does not mark the procedure as changed.
    std::string v = TrimScriptText(value);
    if (v == body_)
        return;
    body_ = v;
    MarkChanged(1);
}

void TMSProcedure::SetDef(const std::string& value) {
    if (value == Def())
        return;
    // The definition text takes over from the body, and the cached header belongs to the old text,
    // so both are dropped. Bit 3 tells GetAlterSQL that the text itself was edited. Loading calls
    // TMSItemWDef::SetDef directly and so does not pass through here.
    TMSItemWDef::SetDef(value);
    body_.clear();
    headerParsed_ = false;
    MarkChanged(3);
}

void TMSProcedure::SetIsEncryption(bool value) {
    if (value == isEncryption_)
        return;
    isEncryption_ = value;
    MarkChanged(1);
}

void TMSProcedure::SetIsForReplication(bool value) {
    if (value == isForReplication_)
        return;
    isForReplication_ = value;
    MarkChanged(1);
}

void TMSProcedure::SetIsRecompile(bool value) {
    if (value == isRecompile_)
        return;
    isRecompile_ = value;
    MarkChanged(1);
}

void TMSProcedure::SetNumber(uint16_t value) {
    if (value == number_)
        return;
    number_ = value;
    MarkChanged(1);
}

void TMSProcedure::SetArguments(const TMSSPArguments& arguments) {
    // The identity test matters because the clear below would destroy the source if the
    // procedure's own list were passed in.
    if (&arguments == &arguments_ || SameArguments(arguments, arguments_))
        return;
    arguments_.clear();
    for (const auto& a : arguments) {
        // Each parameter is copied into a new object owned by this procedure.
        // TMSSPArgument::SetComment looks at its owner's number, so an object must not be shared
        // between procedures.
        auto copy = std::make_unique<TMSSPArgument>(this);
        copy->Assign(*a);
        arguments_.push_back(std::move(copy));
    }
    MarkChanged(1);
}

void TMSProcedure::SetClr(const std::string& assembly, const std::string& cls, const std::string& method,
                          TMSExecContext context, const std::string& user) {
    // The leading true marks the procedure as a CLR one. No change bit is set and no text is made
    // here; BuildClrDefinition renders these values later, if Def() is still empty.
    clr_ = {true, assembly, cls, method, context, user};
}

// Chunks are joined in the order of the calls, so the queries sort them by colid. The cached
// header is not reset here, hence every chunk must arrive before the first GetParamDefault call,
// that is before the parameters load on servers older than 2005. An encrypted procedure keeps its
// empty definition.
void TMSProcedure::AppendDefChunk(const std::string& text) {
    if (!isEncryption_)
        TMSItemWDef::SetDef(Def() + text);
}

void TMSProcedure::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSProcedure*>(&source)) {
        arguments_.clear();
        for (const auto& a : s->arguments_) {
            auto copy = std::make_unique<TMSSPArgument>(this);
            copy->Assign(*a);
            arguments_.push_back(std::move(copy));
        }
        isRecompile_ = s->isRecompile_;
        isForReplication_ = s->isForReplication_;
        isEncryption_ = s->isEncryption_;
        number_ = s->number_;
        body_ = s->body_;
        // The header cache is not copied; the next default lookup parses this object's own
        // definition.
        headerParsed_ = false;
    }
}

// Reads one row of GetProceduresSQL. For a single procedure it goes on to query the remaining text
// and the parameters; during a refresh of the whole collection it stops before that, and DoRefresh
// fetches them for all procedures at once. Name and number must be set beforehand, as the
// follow-up queries use them.
void TMSProcedure::LoadFromDataSet(TDataSet& ds) {
    const int major = ServerMajor(this);
    SetOwner(Text(ds, "owner"));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (SupportsExtendedProperties(major))
        SetComment(Text(ds, "cmt"));
    clr_ = {};
    bool moreText = false;
    const std::string text = IsNull(ds, "text") ? std::string() : RawText(ds, "text");
    std::string def = TrimLeadingCRLFs(text);
    if (IsSql2005OrLater(major)) {
        if (Text(ds, "type") == "PC")
            clr_.LoadFromRow(ds);
    } else {
        // On older servers the text is split over several rows. The main query brings the first
        // two; a second piece that is present means there may be more, which GetProcTextSQL
        // fetches.
        moreText = !IsNull(ds, "text2");
        if (moreText)
            def += RawText(ds, "text2");
    }
    // The older query has an encrypted column. The newer one has none, and there a NULL definition
    // stands for encryption. CLR rows supply '' instead of NULL as their text, so they are not
    // taken for encrypted ones.
    isEncryption_ = ds.FindField("encrypted") ? Int(ds, "encrypted") != 0 : IsNull(ds, "text");
    if (isEncryption_) {
        // With the definition empty, BuildCreateText falls back to FormatCreateProcedure, which
        // writes this comment where the body would be.
        body_ = "/* encrypted */";
        def.clear();
    } else {
        body_.clear();
    }
    TMSItemWDef::SetDef(def);
    headerParsed_ = false;
    header_.clear();
    lowerHeader_.clear();
    // Cleared before the early return below, because LoadArgumentRow only appends and a second
    // load would otherwise double the list.
    arguments_.clear();
    auto* procedures = dynamic_cast<TMSProcedures*>(GetCollection());
    if (!procedures || procedures->Refreshing())
        return;
    TMSDatabase* db = MSDatabase();
    if (!db)
        return;
    // The text must be complete before the parameter query, since LoadArgumentRow may read
    // defaults out of it.
    if (moreText && !isEncryption_)
        db->RunQuery(procedures->GetProcTextSQL(Name(), Owner(), number_),
                     [this](TDataSet& row) { AppendDefChunk(RawText(row, "text")); });
    db->RunQuery(procedures->GetProcArgumentsSQL(Name(), Owner(), number_),
                 [this](TDataSet& row) { LoadArgumentRow(row); });
    BuildClrDefinition();
}

void TMSProcedure::LoadArgumentRow(TDataSet& ds) {
    const int major = ServerMajor(this);
    auto arg = std::make_unique<TMSSPArgument>(this);
    TMSSPArgument& a = *arg;
    // The list takes ownership first; the reference a stays valid because the object itself does
    // not move.
    arguments_.push_back(std::move(arg));
    a.SetName(Text(ds, "name"));
    a.SetColumnId(static_cast<int32_t>(Int(ds, "colid")));
    a.SetLoadedComment(SupportsExtendedProperties(major) ? Text(ds, "cmt") : std::string());
    const std::string typeName = Text(ds, "typename");
    a.SetUserType(typeName);
    a.SetArgType(TypeCodeByName(typeName));
    // The prec column becomes the size and the scale column the precision. On 2005 and later the
    // size is worked out again below from this value and the length in bytes, so this line has to
    // come first.
    a.SetSize(static_cast<int32_t>(Int(ds, "prec")));
    a.SetPrecision(static_cast<uint16_t>(Int(ds, "scale")));
    a.SetIsVarying(a.ArgType() == msftCursor);
    if (IsSql2005OrLater(major)) {
        a.SetSize(SizeFromLength(typeName, a.Size(), Int(ds, "length")));
        a.SetIsOutput(Int(ds, "is_output") != 0);
        // The query for numbered procedures has no defaults to offer and returns fixed 0 and NULL,
        // so from number 2 on the default is read from the procedure text.
        if (number_ >= 2) {
            a.SetDefaultValue(GetParamDefault(a.Name()));
        } else if (ds.FindField("has_default_value") && Int(ds, "has_default_value") != 0) {
            // A NULL value becomes the word NULL, and a value abc becomes 'abc' in quotes. An
            // empty value stays empty, which GetDeclaration treats as no default.
            if (IsNull(ds, "default_value")) {
                a.SetDefaultValue("NULL");
            } else {
                std::string v = Text(ds, "default_value");
                a.SetDefaultValue(v.empty() ? v : "'" + v + "'");
            }
        }
    } else {
        // Bit 0x40 of the status marks an output parameter: a status of 72 has it set, a status of
        // 8 does not.
        a.SetIsOutput((Int(ds, "status") & 0x40) != 0);
        a.SetDefaultValue(GetParamDefault(a.Name()));
    }
}

void TMSProcedure::ParseHeader() {
    // Set first, so that a header which ends up empty is not parsed again for each parameter.
    headerParsed_ = true;
    const std::string& def = Def();
    // FindWordOutside gives a position counted from 1, and 0 when the word is missing. In "CREATE
    // PROC p @a int = 1 AS" the AS is at 26, so the header is the first 25 characters. Without an
    // AS the whole text serves as the header.
    int as = FindWordOutside(LowerCase(def), "as", true, false);
    std::string header = StripSqlComments(as > 0 ? std::string_view(def).substr(0, as - 1) : std::string_view(def));
    std::string lower = LowerCase(header);
    // The options after the parameter list are cut off, or they would end up in the default of the
    // last parameter. WITH is tried first because it stands before FOR REPLICATION, so one cut
    // removes both.
    int cut = FindWordOutside(lower, "with", true, false);
    if (cut == 0)
        cut = FindWordOutside(lower, "for", true, false);
    if (cut > 0) {
        // Both strings are cut alike: GetParamDefault searches the lower-case one and uses the
        // offsets in the other.
        header.resize(cut - 1);
        lower.resize(cut - 1);
    }
    // An unclosed quote suggests that a cut fell inside a literal or a name. With the header
    // emptied, no default is found for any parameter, rather than a wrong one.
    if (EndsInsideQuotes(header)) {
        header.clear();
        lower.clear();
    }
    header_ = std::move(header);
    lowerHeader_ = std::move(lower);
}

// Finds the parameter name in the cached header, isolates its part of the list and returns what
// follows the equals sign. An empty result means no default was found.
std::string TMSProcedure::GetParamDefault(const std::string& parameterName) {
    if (!headerParsed_)
        ParseHeader();
    const std::string name = LowerCase(parameterName);
    if (name.empty())
        return {};
    size_t at = std::string::npos;
    // The search starts at index 1 because the character before the match is read. The characters
    // on both sides are checked so that @id is not found within @id2.
    for (size_t p = lowerHeader_.find(name, 1); p != std::string::npos; p = lowerHeader_.find(name, p + 1)) {
        const char before = lowerHeader_[p - 1];
        const size_t end = p + name.size();
        if ((IsNameBreak(before) || before == ',') && end < lowerHeader_.size() && IsNameBreak(lowerHeader_[end])) {
            at = end;
            break;
        }
    }
    if (at == std::string::npos)
        return {};
    // Taken from the header in its original spelling, so a default keeps its upper and lower case.
    std::string rest = header_.substr(at);
    bool last = false;
    if (int comma = FindListComma(rest); comma > 0)
        rest.resize(comma - 1);
    else
        last = true;
    // The position counts from 1, so as an offset it points just past the sign: in " int = 5" it
    // is 6, and the substring from 6 is " 5". Zero means no default, and a sign at the very end
    // has nothing after it.
    const int eq = FindWordOutside(rest, "=", false, false);
    if (eq == 0 || eq == static_cast<int>(rest.size()))
        return {};
    std::string value = rest.substr(eq);
    const size_t output = LowerCase(value).find("output");
    if (output != std::string::npos && output > 0) {
        value.resize(output);
    } else if (last) {
        // The whole parameter list may stand in parentheses, and the last default then drags the
        // closing one along. For " (1))" the depth goes 1, 0, -1, and the cut at the second
        // closing parenthesis leaves " (1)".
        int depth = 0;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '(') {
                ++depth;
            } else if (value[i] == ')' && --depth < 0) {
                value.resize(i);
                break;
            }
        }
    }
    value = TrimBlankLines(value);
    // Pairs go before single carriage returns, so that each CRLF turns into one space and leaves
    // no line feed behind.
    value = ReplaceAll(value, "\r\n", " ");
    std::replace(value.begin(), value.end(), '\r', ' ');
    return value;
}

void TMSProcedure::BuildClrDefinition() {
    // A text that is already there is kept, so a repeated call changes nothing. The parameters
    // must be loaded before the call, as they are written into the text.
    if (!IsSql2005OrLater(ServerMajor(this)) || !clr_.IsClr || !Def().empty())
        return;
    std::string text = FormatCreateClrProcedure();
    // BuildCreateText adds its own GO to a definition, so the one from the formatter is removed to
    // avoid two.
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\nGO") == 0)
        text.resize(text.size() - 4);
    TMSItemWDef::SetDef(text);
}

std::string TMSProcedure::FormatCreateProcedure() {
    // Numbers 0 and 1 both mean the plain procedure and get no suffix; number 2 gives " ;2".
    const std::string number = number_ <= 1 ? std::string() : " ;" + std::to_string(number_);
    std::string options;
    if (isRecompile_)
        options = "RECOMPILE";
    if (isEncryption_)
        options += std::string(options.empty() ? "" : ", ") + "ENCRYPTION";
    if (!options.empty())
        options = "WITH " + options;
    if (isForReplication_)
        options += std::string(options.empty() ? "" : "\r\n") + "FOR REPLICATION";
    const std::string list = GetDeclarationList(arguments_);
    std::string block;
    if (!TrimBlanks(list).empty()) {
        // The line break after the procedure name already separates options from it when there are
        // no parameters. With a list in between, the options need a break of their own.
        if (!options.empty())
            options = "\r\n" + options;
        block = "    " + ReplaceAll(list, ",\r\n", ",\r\n    ");
    }
    return "CREATE PROCEDURE " + OwnerPrefix(Owner()) + BracketIdent(Name()) + number + "\r\n" +
           block + options + "\r\nAS\r\n" + body_ + "\r\nGO";
}

// Numbers play no part here: the CLR query returns number 1 for its rows. The EXECUTE AS clause is
// written in every case, whatever the context.
std::string TMSProcedure::FormatCreateClrProcedure() {
    const std::string list = GetDeclarationList(arguments_);
    std::string fourth;
    if (!list.empty())
        fourth = "  " + ReplaceAll(list, "\r\n", "\r\n  ") + "\r\n";
    fourth += "  WITH EXECUTE AS " + ExecuteAsText(clr_.Context, clr_.User);
    return "CREATE PROCEDURE " + OwnerPrefix(Owner()) + BracketIdent(Name()) + "\r\n" + fourth + "\r\nAS\r\n" +
           clr_.ExternalName() + "\r\nGO";
}

// A definition text wins over the separate fields: body, parameters and option flags reach the
// script only while Def() is empty, as for an encrypted procedure.
std::string TMSProcedure::BuildCreateText() {
    if (!Def().empty())
        return TrimBlankLines(Def()) + "\r\nGO";
    return FormatCreateProcedure();
}

std::string TMSProcedure::GetCreateSQL() {
    std::string script = BuildCreateText();
    if (SupportsExtendedProperties(ServerMajor(this)) && !GetComment().empty())
        AppendBlock(script, GetCommentSQL(Name(), true));
    // Parameter comments go with the first procedure of a group only, in line with
    // TMSSPArgument::SetComment.
    if (number_ < 2)
        for (const auto& a : arguments_)
            AppendBlock(script, a->GetCommentCreateSQL());
    return script;
}

// Bit 1 stands for changed properties and bit 3 for an edited text; when both are set, bit 1
// decides and the text is written once. Bit 0 adds the procedure comment and bit 2 those of the
// parameters. With no bit set the script is empty.
std::string TMSProcedure::GetAlterSQL(const std::string& oldName) {
    std::string script;
    if (HasChangeBit(1))
        script = CreateToAlter(BuildCreateText());
    else if (HasChangeBit(3))
        script = CreateToAlter(Def());
    if (SupportsExtendedProperties(ServerMajor(this))) {
        if (HasChangeBit(0))
            AppendBlock(script, GetCommentSQL(oldName, false));
        if (HasChangeBit(2) && number_ == 1)
            for (const auto& a : arguments_)
                AppendBlock(script, a->GetCommentChangeSQL(oldName, false));
    }
    return script;
}

// The number is left out because SQL Server drops a group of numbered procedures as a whole;
// dropping one of them also removes the others.
std::string TMSProcedure::GetDropSQL(const std::string& name) {
    return "DROP PROCEDURE " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

std::string TMSProcedure::GetPropertyTarget(const std::string& name) {
    // The names are arguments of a call here, so they are escaped as string literals and not
    // bracketed as identifiers.
    return "'" + OwnerWordOf(this) + "', '" + QuoteSqlString(Owner()) + "', 'procedure', '" + QuoteSqlString(name) +
           "'";
}

void TMSProcedure::Refresh() {
    TMetaObject::Refresh();
    auto* procedures = dynamic_cast<TMSProcedures*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    // A missing collection or database counts as zero rows and ends in the same exception as a
    // procedure that no longer exists. AfterLoad runs only after a successful load.
    int rows = procedures && db ? db->RunQuery(procedures->GetProceduresSQL(Name(), Owner(), number_),
                                                [this](TDataSet& ds) { LoadFromDataSet(ds); })
                                : 0;
    if (rows == 0)
        throw ENoItem("Item '" + GetName() + "' is not found in collection.");
    AfterLoad();
}

// ---- The collection ----

TMetaNamedItem* TMSProcedures::FindItem(const std::string& text, const std::string& owner, bool ignoreCase) const {
    std::string name = text;
    int number = 0;
    if (size_t semi = text.find(';'); semi != std::string::npos) {
        int n = 0;
        // Text after the semicolon that is not a number means the semicolon may be part of the
        // name, so the base search gets the whole text. "p;2" becomes name p and number 2.
        if (semi + 1 >= text.size() || !ParseNumber(TrimBlanks(text.substr(semi + 1)), n))
            return TMetaTypedCollection::FindItem(text, owner, ignoreCase);
        name = TrimBlanks(text.substr(0, semi));
        number = n;
    }
    const std::string o = owner.empty() ? std::string("dbo") : owner;
    auto same = [ignoreCase](const std::string& a, const std::string& b) {
        return ignoreCase ? SameText(a, b) : a == b;
    };
    TMetaNamedItem* candidate = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMSProcedure* p = Items(i);
        if (!same(p->Name(), name) || !same(p->Owner(), o))
            continue;
        if (number != 0 && p->Number() != number)
            continue;
        // Without a number, number 1 ends the search; if the group has none in the list, the last
        // match is kept.
        candidate = p;
        if (number != 0 ? p->Number() == number : p->Number() == 1)
            break;
    }
    return candidate ? candidate : TMetaTypedCollection::FindItem(text, owner, ignoreCase);
}

// Name matching ignores case, while a given owner must match exactly. An empty owner and number 0
// match anything. The search stops at an exact spelling with the given owner, or with dbo if none
// was given; failing that, the last loose match is returned.
TMSProcedure* TMSProcedures::FindProcedure(const std::string& name, const std::string& owner, int number) const {
    TMSProcedure* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMSProcedure* p = Items(i);
        if (!SameText(p->Name(), name) || (!owner.empty() && p->Owner() != owner) ||
            (number != 0 && p->Number() != number))
            continue;
        found = p;
        if (p->Name() == name && (!owner.empty() || p->Owner() == "dbo"))
            break;
    }
    return found;
}

int TMSProcedures::IndexOfProcedure(const std::string& name, const std::string& owner, int number, int hint) const {
    const int n = Count();
    auto equal = [&](int i) {
        const TMSProcedure* p = Items(i);
        return p->Name() == name && p->Owner() == owner && p->Number() == number;
    };
    // Successive rows tend to lie close together in the list, so the neighbourhood of the last hit
    // is tried before a full scan. A hint of 10 checks 10, then 11 to 60, then 9 down to 5, within
    // the bounds of the list.
    if (hint >= 0 && hint < n) {
        if (equal(hint))
            return hint;
        for (int i = hint + 1; i <= std::min(n - 1, hint + 50); ++i)
            if (equal(i))
                return i;
        for (int i = hint - 1; i >= std::max(0, hint - 5); --i)
            if (equal(i))
                return i;
    }
    // The fallback is looser than the checks above, as it ignores the case of the name. The
    // callers skip a row when the index is negative.
    return IndexOf(FindProcedure(name, owner, number));
}

TMSProcedure* TMSProcedures::FindOrInsert(int position, const std::string& name, const std::string& owner,
                                          int number) {
    if (RefreshingNames()) {
        // Rows and items are in the same order, so items passed over on the way to a match no
        // longer exist on the server. With position 2 and a match at 5, items 4, 3 and 2 are
        // deleted, and the match moves to 2. Going downwards keeps the remaining indexes right.
        for (int b = position; b < Count(); ++b) {
            TMSProcedure* p = Items(b);
            if (p->Name() == name && p->Owner() == owner && p->Number() == number) {
                for (int k = b - 1; k >= position; --k)
                    DeleteItem(k, false);
                return p;
            }
        }
    }
    auto* p = static_cast<TMSProcedure*>(Insert(position));
    p->SetName(name);
    p->SetOwner(owner);
    p->SetNumber(static_cast<uint16_t>(number));
    return p;
}

void TMSProcedures::AddFromRow(TDataSet& ds, bool namesOnly) {
    const std::string owner = Text(ds, "owner");
    const int number = static_cast<int>(Int(ds, "number"));
    const std::string name = RequiredText(ds, "name");
    // Name, owner and number are in place before LoadFromDataSet runs, which needs them for its
    // own queries. Advancing the row index makes the next row land behind this one.
    TMSProcedure* p = FindOrInsert(RowIndex(), name, owner, number);
    SetRowIndex(RowIndex() + 1);
    lastItem_ = p;
    if (ds.FindField("cmt"))
        p->SetComment(Text(ds, "cmt"));
    // Only the query for older servers has a status column, where a negative value marks a system
    // procedure. Without the column the flag is left as it is.
    if (const TField* status = ds.FindField("status"))
        p->SetSystem(!status->IsNull() && status->AsLargeInt() < 0);
    if (!namesOnly)
        p->LoadFromDataSet(ds);
}

std::string TMSProcedures::GetRefreshSQL(const std::string& name, const std::string& owner) {
    return GetProceduresSQL(name, owner, 1);
}

std::string TMSProcedures::GetProceduresSQL(const std::string& name, const std::string& owner, int number) const {
    const int major = ServerMajor(*this);
    const bool all = Refreshing() || name.empty();
    const std::string cond = "o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    if (IsSql2005OrLater(major)) {
        // The three SELECTs are joined by UNION ALL, so their columns must agree in number, order
        // and type; empty strings and NULLs fill those that a family lacks. A new column has to be
        // added to all three.
        const std::string a =
            "SELECT o.object_id AS id, o.name, o.type, 1 AS number, c.definition AS text, u.name AS owner, "
            "CAST(p.[value] AS varchar(8000)) AS cmt, pr.name AS principal, '' AS assembly, '' AS assembly_class, "
            "'' AS assembly_method, NULL AS execute_as_principal_id, '' AS execas FROM sys.objects o "
            "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "INNER JOIN sys.sql_modules c ON c.object_id = o.object_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = 0 AND "
            "p.name = 'MS_Description' WHERE o.type IN ('P', 'RF') ";
        const std::string n =
            "SELECT o.object_id AS id, o.name, o.type, n.procedure_number AS number, n.definition AS text, "
            "u.name AS owner, '' AS cmt, pr.name AS principal, '' AS assembly, '' AS assembly_class, "
            "'' AS assembly_method, NULL AS execute_as_principal_id, '' AS execas FROM sys.objects o "
            "INNER JOIN sys.numbered_procedures n ON n.object_id = o.object_id "
            "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "WHERE o.type IN ('P', 'RF') ";
        const std::string c =
            "SELECT o.object_id AS id, o.name, o.type, 1 AS number, '' AS text, u.name AS owner, "
            "CAST(p.[value] AS varchar(8000)) AS cmt, pr.name AS principal, a.name AS assembly, am.assembly_class, "
            "am.assembly_method, am.execute_as_principal_id, ep.name AS execas FROM sys.objects o "
            "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
            "INNER JOIN sys.assembly_modules am ON am.object_id = o.object_id "
            "INNER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
            "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
            "LEFT OUTER JOIN sys.database_principals ep ON ep.principal_id = am.execute_as_principal_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = 0 AND "
            "p.name = 'MS_Description' WHERE o.type = 'PC' ";
        if (all)
            return a + "UNION ALL " + n + "UNION ALL " + c + "ORDER BY o.name, u.name";
        // Number 1 may be a T-SQL or a CLR procedure, so both are asked and the condition is
        // repeated in each. Higher numbers exist only in sys.numbered_procedures.
        if (number < 2)
            return a + "AND " + cond + " UNION ALL " + c + "AND " + cond;
        return n + "AND " + cond + " AND n.procedure_number = " + std::to_string(number);
    }
    std::string sql = "SELECT o.id, o.name, o.status, c.number, c.encrypted, c.text, c2.text AS text2, u.name AS owner";
    if (SupportsExtendedProperties(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    // The second text piece is joined on the number too, or pieces of different procedures in one
    // group would be mixed. It is an outer join because short procedures have just one piece.
    sql += " FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND c.colid = 1"
           " LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND c2.colid = 2 AND"
           " c.number = c2.number"
           " INNER JOIN sysusers u ON u.uid = o.uid";
    // This extends the join condition and so must come before the WHERE. The description is
    // attached to number 1 only, while other numbers still return their rows.
    if (SupportsExtendedProperties(major))
        sql += DescriptionJoin(major, "o.id", "0", 0) + " AND c.number = 1";
    if (all)
        sql += " WHERE o.type = 'P' ORDER BY o.name, u.name";
    else
        sql += " WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner) +
               " AND c.number = " + std::to_string(number);
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSProcedures::GetProcTextSQL(const std::string& name, const std::string& owner, int number) const {
    const int major = ServerMajor(*this);
    if (IsSql2005OrLater(major))
        return {};
    const bool all = Refreshing() || name.empty();
    std::string sql = "SELECT c.text";
    if (all)
        sql += ", o.name, c.number, u.name AS owner";
    sql += " FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id"
           " INNER JOIN sysusers u ON u.uid = o.uid"
           " WHERE c.colid > 2";
    // Sorting by colid alone interleaves the pieces of different procedures, but each procedure
    // still gets its own in order. That is why this form also returns name, number and owner for
    // finding the item.
    if (all)
        sql += " AND o.type = 'P' ORDER BY c.colid";
    else
        sql += " AND o.name = " + Literal(name) + " AND u.name = " + Literal(owner) +
               " AND c.number = " + std::to_string(number) + " ORDER BY c.colid";
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSProcedures::GetProcArgumentsSQL(const std::string& name, const std::string& owner, int number) const {
    const int major = ServerMajor(*this);
    const bool all = Refreshing() || name.empty();
    const std::string cond = "sp.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    if (IsSql2005OrLater(major)) {
        // The procedure's name and owner are needed only when DoRefresh has to assign rows to
        // items; a single load knows its target.
        const std::string extra = all ? ", sp.name AS spname, u.name AS owner" : "";
        const std::string plain =
            "SELECT c.name, c.parameter_id AS colid, 1 AS number, t.name AS typename, c.max_length AS length, "
            "c.precision AS prec, c.scale, c.is_output, c.has_default_value, c.is_cursor_ref, c.default_value, "
            "CAST(p.[value] AS varchar(8000)) AS cmt" + extra +
            " FROM sys.parameters c INNER JOIN sys.types t ON t.user_type_id = c.user_type_id "
            "INNER JOIN sys.procedures sp ON sp.object_id = c.object_id "
            "INNER JOIN sys.schemas u ON u.schema_id = sp.schema_id "
            "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = c.object_id AND p.minor_id = c.parameter_id "
            "AND p.class = 2 AND p.name = 'MS_Description' ";
        const std::string numbered =
            "SELECT c.name, c.parameter_id AS colid, c.procedure_number AS number, t.name AS typename, "
            "c.max_length AS length, c.precision AS prec, c.scale, c.is_output, 0 AS has_default_value, "
            "c.is_cursor_ref, NULL AS default_value, '' AS cmt" + extra +
            " FROM sys.numbered_procedure_parameters c INNER JOIN sys.types t ON t.user_type_id = c.user_type_id "
            "INNER JOIN sys.procedures sp ON sp.object_id = c.object_id "
            "INNER JOIN sys.schemas u ON u.schema_id = sp.schema_id ";
        // The 3 is the third column, number. Sorting by parameter_id last matters, since
        // LoadArgumentRow appends rows in the order they come.
        if (all)
            return plain + "UNION ALL " + numbered + "ORDER BY sp.name, 3, u.name, c.parameter_id";
        if (number < 2)
            return plain + "WHERE " + cond + " ORDER BY c.parameter_id";
        return numbered + "WHERE " + cond + " AND c.procedure_number = " + std::to_string(number) +
               " ORDER BY c.parameter_id";
    }
    std::string sql = "SELECT c.name, c.colid, t.name AS typename, c.length, c.prec, c.scale, c.status, c.number";
    if (SupportsExtendedProperties(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    if (all)
        sql += ", sp.name AS spname, u.name AS owner";
    sql += " FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype"
           " INNER JOIN sysobjects sp ON c.id = sp.id"
           " INNER JOIN sysusers u ON sp.uid = u.uid";
    if (SupportsExtendedProperties(major))
        sql += DescriptionJoin(major, "c.id", "c.colid", 3) + " AND c.number = 1";
    if (all)
        sql += " WHERE sp.type = 'P' ORDER BY sp.name, c.number, u.name, c.colid";
    else
        sql += " WHERE " + cond + " AND c.number = " + std::to_string(number) + " ORDER BY c.colid";
    return sql + " OPTION (ROBUST PLAN)";
}

void TMSProcedures::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    // From 2005 on the definition arrives whole and GetProcTextSQL returns an empty string, so
    // there is nothing to run. On older servers this pass has to finish before the parameters,
    // whose defaults are parsed from the full text.
    if (!IsSql2005OrLater(ServerMajor(*this))) {
        int hint = 0;
        db->RunQuery(GetProcTextSQL({}, {}, 0), [&](TDataSet& row) {
            int i = IndexOfProcedure(RequiredText(row, "name"), Text(row, "owner"),
                                     static_cast<int>(Int(row, "number")), hint);
            if (i < 0)
                return;
            hint = i;
            Items(i)->AppendDefChunk(RawText(row, "text"));
        });
    }
    int hint = 0;
    db->RunQuery(GetProcArgumentsSQL({}, {}, 0), [&](TDataSet& row) {
        int i = IndexOfProcedure(RequiredText(row, "spname"), Text(row, "owner"),
                                 static_cast<int>(Int(row, "number")), hint);
        if (i < 0)
            return;
        hint = i;
        Items(i)->LoadArgumentRow(row);
    });
    // CLR definitions come last because their text includes the parameter list loaded just above.
    for (int i = 0; i < Count(); ++i)
        Items(i)->BuildClrDefinition();
    // The setters used while loading leave change marks, which must not show up as edits by the
    // user.
    ClearChanges(false);
}
