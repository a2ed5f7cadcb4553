// User-defined functions (scalar, inline table, multi-statement table and
// CLR): catalog loading in both families, one function or all of them, with
// parameters, return type, result columns and result-table constraints, and
// their DDL scripts.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/ModuleText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using namespace catalogrows;
using namespace moduletext;

namespace {

// A plain string literal: '...' with quotes doubled.
std::string PlainLiteral(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

}  // namespace

// ---- Parameters ----

std::string TMSUDFArgument::GetDeclaration() {
    // An empty default means that the parameter has none, so no "=" is written. A default of NULL
    // is stored as the word NULL and is therefore still declared.
    std::string text = GetTypeText();
    if (!DefaultValue().empty())
        text += " = " + DefaultValue();
    return text;
}

std::string TMSUDFArgument::GetCommentCreateSQL() const { return ParameterCommentCreateSQL(*this, "function"); }

// The function name is passed separately so that GetAlterSQL can address the function by its old
// name.
std::string TMSUDFArgument::GetCommentChangeSQL(const std::string& functionName, bool force) const {
    return ParameterCommentChangeSQL(*this, "function", functionName, force);
}

std::string GetDeclarationList(const TMSUDFArguments& arguments) { return DeclarationList(arguments); }

// ---- Result-table constraints ----

uint8_t TMSUDFConstraint::KindOf(const std::string& def) {
    // Works on a normalized copy, so line breaks, tabs and repeated spaces in the definition do
    // not affect the match. The caller's text is not changed.
    std::string t = ReplaceAll(def, "\r\n", " ");
    // Puts a space before the first parenthesis, so that "CHECK(x > 0)" becomes "CHECK (x > 0)"
    // and matches the prefix below, which ends in a space.
    if (size_t paren = t.find('('); paren != std::string::npos)
        t.insert(paren, " ");
    std::replace(t.begin(), t.end(), '\t', ' ');
    t = TrimBlanks(t);
    std::string collapsed;
    for (char c : t)
        if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' '))
            collapsed += c;
    const std::string upper = UpperCase(collapsed);
    // The prefixes include their trailing space, so a longer word that merely begins with UNIQUE
    // or CHECK does not match. Text that starts otherwise, for instance with CONSTRAINT, gets kind
    // 0.
    if (upper.compare(0, 12, "PRIMARY KEY ") == 0)
        return 1;
    if (upper.compare(0, 7, "UNIQUE ") == 0)
        return 2;
    if (upper.compare(0, 6, "CHECK ") == 0)
        return 3;
    return 0;
}

// The kind is derived again from the new text, so the two stay in step. Bit 1 on the owning
// function makes GetAlterSQL write an ALTER for it.
void TMSUDFConstraint::SetDef(const std::string& value) {
    if (value == def_)
        return;
    def_ = value;
    kind_ = KindOf(value);
    if (owner_)
        owner_->MarkChanged(1);
}

// The owner is left alone: a copy belongs to the function it was constructed for, not to the one
// its source belongs to.
void TMSUDFConstraint::Assign(const TMSUDFConstraint& source) {
    Name = source.Name;
    def_ = source.def_;
    kind_ = source.kind_;
    Oid = source.Oid;
}

// Compares names exactly, including case, and returns -1 when there is no match.
// LoadConstraintColumnRow uses it to attach key columns.
int TMSUDFConstraints::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i]->Name == name)
            return static_cast<int>(i);
    return -1;
}

// ---- The function ----

TMSUDF::TMSUDF() : retFields_(std::make_unique<TMSFields>(this, ItemsOf<TMSField>())) {}

TMSUDF::~TMSUDF() = default;

void TMSUDF::SetArguments(const TMSUDFArguments& arguments) {
    // Passing the function's own list must stop here, because the clear below would empty the
    // source before it is copied.
    if (&arguments == &arguments_)
        return;
    arguments_.clear();
    for (const auto& a : arguments) {
        // Arguments are cloned with this function as their owner, so the two lists share no
        // objects and later edits of one do not reach the other.
        auto copy = std::make_unique<TMSUDFArgument>(this);
        copy->Assign(*a);
        arguments_.push_back(std::move(copy));
    }
    MarkChanged(1);
}

// Follows the same pattern as SetArguments: own list refused, constraints cloned for this
// function, bit 1 set.
void TMSUDF::SetRetConstraints(const TMSUDFConstraints& constraints) {
    if (&constraints == &retConstraints_)
        return;
    retConstraints_.clear();
    for (const auto& c : constraints) {
        auto copy = std::make_unique<TMSUDFConstraint>(this);
        copy->Assign(*c);
        retConstraints_.push_back(std::move(copy));
    }
    MarkChanged(1);
}

void TMSUDF::SetBody(const std::string& value) {
    // Trimming comes before the comparison, so text that differs just in what the trim removes
    // does not count as a change.
    std::string v = TrimScriptText(value);
    if (v == body_)
        return;
    body_ = v;
    MarkChanged(1);
}

// Replaces the whole source text. The cached header was cut from the old text and has to be parsed
// again, and bit 3 tells GetAlterSQL that the text itself was edited.
void TMSUDF::SetDef(const std::string& value) {
    if (value == Def())
        return;
    TMSItemWDef::SetDef(value);
    headerParsed_ = false;
    MarkChanged(3);
}

void TMSUDF::SetClr(const std::string& assembly, const std::string& cls, const std::string& method,
                    TMSExecContext context, const std::string& user, bool nullOnNullInput) {
    // The values are assigned by position, so their order must follow the declaration order of the
    // members of clr_. No change bit is set, and the definition text is not rebuilt here.
    clr_ = {true, assembly, cls, method, context, user};
    nullOnNullInput_ = nullOnNullInput;
}

// Adds one more piece of source text during loading. It calls the base setter, so it neither marks
// an edit nor drops the parsed header. Pieces must therefore arrive in order and before the first
// call of GetParamDefault.
void TMSUDF::AppendDefChunk(const std::string& text) {
    if (!isEncryption_)
        TMSItemWDef::SetDef(Def() + text);
}

void TMSUDF::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSUDF*>(&source)) {
        arguments_.clear();
        for (const auto& a : s->arguments_) {
            // Parameters are cloned for this function instead of being shared, as in SetArguments,
            // but the list is filled directly so that bit 1 is not raised.
            auto copy = std::make_unique<TMSUDFArgument>(this);
            copy->Assign(*a);
            arguments_.push_back(std::move(copy));
        }
        isEncryption_ = s->isEncryption_;
        isSchemaBinding_ = s->isSchemaBinding_;
        kind_ = s->kind_;
        body_ = s->body_;
        retType_ = s->retType_;
        retUserType_ = s->retUserType_;
        retTableName_ = s->retTableName_;
        retFields_->Assign(*s->retFields_);
        retConstraints_.clear();
        for (const auto& c : s->retConstraints_) {
            auto copy = std::make_unique<TMSUDFConstraint>(this);
            copy->Assign(*c);
            retConstraints_.push_back(std::move(copy));
        }
        retSize_ = s->retSize_;
        retPrecision_ = s->retPrecision_;
        // The cached header belongs to the text held before the copy, so it is parsed again at the
        // next request for a default.
        headerParsed_ = false;
    }
}

// Loads a function from one row of GetFunctionsSQL. For a single function it then queries the
// remaining text, parameters, columns and constraints itself. During a refresh of the collection
// it stops after the row, and TMSUDFs::DoRefresh supplies the rest.
void TMSUDF::LoadFromDataSet(TDataSet& ds) {
    const int major = ServerMajor(this);
    SetOwner(Text(ds, "owner"));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (SupportsExtendedProperties(major))
        SetComment(Text(ds, "cmt"));
    // Cleared first because the object may be loaded again, and the branches below fill the CLR
    // data just for CLR functions.
    clr_ = {};
    nullOnNullInput_ = false;
    const std::string type = Text(ds, "type");
    // Kind 1 is an inline table function, 2 a function with a declared result table, including CLR
    // table functions, and 0 a scalar function. Later steps choose their queries and the RETURNS
    // clause by it.
    kind_ = type == "IF" ? 1 : type == "TF" || type == "FT" ? 2 : 0;
    bool moreText = false;
    std::string def;
    if (IsSql2005OrLater(major)) {
        nullOnNullInput_ = Int(ds, "null_on_null_input") != 0;
        if (type == "FS" || type == "FT")
            clr_.LoadFromRow(ds);
        else if (!IsNull(ds, "text"))
            def = TrimLeadingCRLFs(RawText(ds, "text"));
        // The catalog returns a NULL definition for an encrypted module, but a CLR function has no
        // definition either. The CLR data must be loaded before this test so that the two cases
        // can be told apart.
        isEncryption_ = !clr_.IsClr && IsNull(ds, "text");
    } else {
        def = TrimLeadingCRLFs(IsNull(ds, "text") ? std::string() : RawText(ds, "text"));
        // Older servers store the source in numbered pieces, and the row carries the first two. A
        // second piece means there may be further ones, which are fetched below.
        moreText = !IsNull(ds, "text2");
        if (moreText)
            def += RawText(ds, "text2");
        isEncryption_ = Int(ds, "encrypted") != 0;
    }
    headerParsed_ = false;
    header_.clear();
    lowerHeader_.clear();
    // Schema binding is read from bit 26 of status, so 67108864 >> 26 gives 1. FindField guards
    // the access because the query for 2005 and later selects no status column.
    isSchemaBinding_ = ds.FindField("status") && ((Int(ds, "status") >> 26) & 1) != 0;
    arguments_.clear();
    retFields_->Clear();
    retConstraints_.clear();
    // With the text emptied, BuildCreateText falls back to building the script from the parts, and
    // this placeholder comment appears where the body would be.
    if (isEncryption_) {
        body_ = "/* encrypted */";
        def.clear();
    } else {
        body_.clear();
    }
    // The base setter is called directly because the override would set bit 3 and make a freshly
    // loaded function look edited.
    TMSItemWDef::SetDef(def);
    // Without a collection the queries cannot be built. While the collection refreshes, running
    // them here would cost several round trips for each function and load rows that DoRefresh
    // hands out afterwards.
    auto* functions = dynamic_cast<TMSUDFs*>(GetCollection());
    if (!functions || functions->Refreshing())
        return;
    TMSDatabase* db = MSDatabase();
    if (!db)
        return;
    // The rest of the text has to be complete before the parameters are read, since on older
    // servers their defaults are parsed out of it.
    if (moreText && !isEncryption_)
        db->RunQuery(functions->GetFuncTextSQL(Name(), Owner()),
                     [this](TDataSet& row) { AppendDefChunk(RawText(row, "text")); });
    // From 2005 on this query returns parameters and the return value. On older servers the query
    // of the field collection serves for parameters and result columns together, and LoadParamRow
    // sorts the rows.
    const std::string params = IsSql2005OrLater(major) ? functions->GetFuncParamsSQL(Name(), Owner())
                                                       : retFields_->GetRefreshSQL({}, {});
    db->RunQuery(params, [this](TDataSet& row) { LoadParamRow(row); });
    // Just functions with a declared result table need result columns and constraints. On older
    // servers the columns have already come with the parameters, so they are queried separately
    // from 2005 on.
    if (kind_ == 2) {
        if (IsSql2005OrLater(major))
            db->RunQuery(retFields_->GetRefreshSQL({}, {}), [this](TDataSet& row) { LoadParamRow(row); });
        // The constraints must be in place before their columns are read, because the column rows
        // are matched to them by name.
        db->RunQuery(functions->GetFuncConstraintsSQL(Name(), Owner()),
                     [this](TDataSet& row) { LoadConstraintRow(row); });
        db->RunQuery(functions->GetFuncConstraintColumnsSQL(Name(), Owner()),
                     [this](TDataSet& row) { LoadConstraintColumnRow(row); });
    }
    // Has to come last: the generated text lists the parameters, the return type and the result
    // columns loaded above.
    BuildClrDefinition();
}

// Decides by name and kind what a row describes. A name starting with "@" is a parameter, an empty
// name on a scalar function is its return value, and another name on a table function is a result
// column.
void TMSUDF::LoadParamRow(TDataSet& ds) {
    const int major = ServerMajor(this);
    const std::string name = Text(ds, "name");
    const bool parameter = !name.empty() && name[0] == '@';
    if (kind_ == 2 && !parameter) {
        if (name.empty())
            return;
        // Passing the current count as the position puts the column at the end, so the fields keep
        // the order of the rows.
        auto* field = static_cast<TMSField*>(retFields_->SyncItemAt(retFields_->Count(), name, Owner()));
        field->SetOid(static_cast<int32_t>(Int(ds, "id")));
        field->LoadFromDataSet(ds);
        return;
    }
    const std::string typeName = Text(ds, "typename");
    if (kind_ == 0 && name.empty()) {
        retUserType_ = typeName;
        retType_ = TypeCodeByName(typeName);
        retSize_ = static_cast<int32_t>(Int(ds, "prec"));
        // The return value is sized as the parameters are: nvarchar(50)
        // returns nvarchar(50), not the precision column's 0.
        if (IsSql2005OrLater(major))
            retSize_ = SizeFromLength(typeName, retSize_, Int(ds, "length"));
        // The size field holds length or precision, and the precision field holds the scale. For
        // decimal(10,2) the 2 from the scale column ends up here, and TypeText receives the pair
        // in the same order.
        retPrecision_ = static_cast<uint16_t>(Int(ds, "scale"));
        return;
    }
    // What remains without "@" is ignored, such as the result columns of an inline function, whose
    // shape follows from its query.
    if (!parameter)
        return;
    auto arg = std::make_unique<TMSUDFArgument>(this);
    TMSUDFArgument& a = *arg;
    // The list owns the argument from here on. The reference taken before stays valid because
    // moving the unique_ptr does not move the object it points to.
    arguments_.push_back(std::move(arg));
    a.SetName(name);
    a.SetColumnId(static_cast<int32_t>(Int(ds, "colid")));
    a.SetLoadedComment(Text(ds, "cmt"));
    a.SetUserType(typeName);
    a.SetArgType(TypeCodeByName(typeName));
    a.SetSize(static_cast<int32_t>(Int(ds, "prec")));
    a.SetPrecision(static_cast<uint16_t>(Int(ds, "scale")));
    if (IsSql2005OrLater(major)) {
        a.SetSize(SizeFromLength(typeName, a.Size(), Int(ds, "length")));
        // A result set may lack this column, so its presence is checked before it is read.
        if (ds.FindField("has_default_value") && Int(ds, "has_default_value") != 0) {
            // A NULL value together with the flag means that NULL itself is the declared default.
            // It is stored as the keyword, because an empty string would read as "no default".
            if (IsNull(ds, "default_value")) {
                a.SetDefaultValue("NULL");
            } else {
                std::string v = Text(ds, "default_value");
                a.SetDefaultValue(v.empty() ? v : "'" + v + "'");
            }
        }
    } else {
        // On older servers the default is not taken from the row but searched for in the
        // function's source text.
        a.SetDefaultValue(GetParamDefault(a.Name()));
    }
}

void TMSUDF::LoadConstraintRow(TDataSet& ds) {
    const std::string type = Text(ds, "xtype");
    // Default constraints are skipped, since a default belongs to the declaration of its column
    // and not to the table's constraint list.
    if (type == "D")
        return;
    auto c = std::make_unique<TMSUDFConstraint>(this);
    c->Oid = static_cast<int32_t>(Int(ds, "id"));
    c->Name = Text(ds, "name");
    // Keys start with an empty column list that LoadConstraintColumnRow fills in. A check needs no
    // second step, because its expression comes with the row.
    if (type == "PK")
        c->Load("PRIMARY KEY ()", 1);
    else if (type == "UQ")
        c->Load("UNIQUE ()", 2);
    else if (type == "C")
        c->Load("CHECK " + Text(ds, "text"), 3);
    retConstraints_.push_back(std::move(c));
}

// Adds one key column to a constraint loaded earlier. Rows without a match are dropped, as are
// rows without a column, so the expression of a check constraint stays untouched.
void TMSUDF::LoadConstraintColumnRow(TDataSet& ds) {
    const int i = retConstraints_.IndexOfName(Text(ds, "name"));
    const std::string column = Text(ds, "colname");
    if (i < 0 || column.empty())
        return;
    TMSUDFConstraint& c = *retConstraints_[i];
    std::string def = c.Def();
    if (def.empty())
        return;
    // The column goes in front of the closing parenthesis, and an empty "()" tells that no comma
    // is needed. "PRIMARY KEY ()" has 14 characters, so "a" is inserted at 13 to give "PRIMARY KEY
    // (a)", and "b" then gives "PRIMARY KEY (a, b)".
    const bool first = def.find("()") != std::string::npos;
    def.insert(def.size() - 1, (first ? "" : ", ") + column);
    c.Load(def, c.Kind());
}

void TMSUDF::ParseHeader() {
    // Set before the search, so a text without a closing parenthesis is not scanned again for each
    // parameter.
    headerParsed_ = true;
    header_.clear();
    lowerHeader_.clear();
    // The parameter list ends at the parenthesis that closes it; the text
    // searched stops before that parenthesis, so the last default does not
    // take it along.
    const int close = FindClosingParenthesis(Def());
    if (close <= 0)
        return;
    // The position counts from 1, so close - 1 characters end just before the parenthesis.
    // Comments are removed so that a parameter name or a comma inside one cannot mislead the
    // search.
    header_ = StripSqlComments(std::string_view(Def()).substr(0, close - 1));
    // Names are looked up in the lowercase copy, but the default is cut from header_ to keep its
    // case. This works as long as both have the same length, because offsets found in one are used
    // in the other.
    lowerHeader_ = LowerCase(header_);
}

// Finds a parameter's default in the source text and returns an empty string if the parameter is
// not found or has none. The header is parsed at the first call and reused for the following
// parameters.
std::string TMSUDF::GetParamDefault(const std::string& parameterName) {
    if (!headerParsed_)
        ParseHeader();
    const std::string name = LowerCase(parameterName);
    if (name.empty())
        return {};
    size_t at = std::string::npos;
    // Starts at index 1 because the character before the match is read. The first characters
    // belong to the CREATE statement, so no parameter is missed.
    for (size_t p = lowerHeader_.find(name, 1); p != std::string::npos; p = lowerHeader_.find(name, p + 1)) {
        const char before = lowerHeader_[p - 1];
        const size_t end = p + name.size();
        // Accepts whole names alone. In a search for "@a", the start of "@ab" is passed over
        // because "b" is not a break, and the loop goes on to the next occurrence.
        if ((IsNameBreak(before) || before == '(' || before == ',') && end < lowerHeader_.size() &&
            IsNameBreak(lowerHeader_[end])) {
            at = end;
            break;
        }
    }
    if (at == std::string::npos)
        return {};
    // The first "=" before the first comma of the list after the name (both
    // outside quotes, brackets and a type's parentheses).
    const std::string_view rest = std::string_view(header_).substr(at);
    const int comma = FindListComma(rest);
    // Positions count from 1, and 0 means not found. For " int = 5, @b int" the comma is at 9, so
    // the item is " int = 5". Its "=" is at 6, and the text from offset 6 is " 5", which is
    // trimmed. The last parameter has no comma and uses the whole rest.
    const std::string_view item = comma > 0 ? rest.substr(0, comma - 1) : rest;
    const int eq = FindListEquals(item);
    if (eq == 0)
        return {};
    return TrimBlankLines(item.substr(eq));
}

// The catalog holds no source text for a CLR function, so one is generated from the loaded parts.
// An existing definition is left alone, which also makes repeated calls harmless.
void TMSUDF::BuildClrDefinition() {
    if (!IsSql2005OrLater(ServerMajor(this)) || !clr_.IsClr || !Def().empty())
        return;
    std::string text = TrimTrailingWhitespace(FormatCreateClrFunction());
    // Removes the final line break and GO, four characters in total, because BuildCreateText adds
    // its own GO to the definition. The trim above makes sure that GO is the last thing in the
    // text.
    if (text.size() >= 4 && text.compare(text.size() - 4, 2, "\r\n") == 0 && UpperCase(text.substr(text.size() - 2)) == "GO")
        text.resize(text.size() - 4);
    TMSItemWDef::SetDef(text);
}

// Returns the columns and the table constraints as two indented lists. Both are empty for other
// kinds of function.
void TMSUDF::GetResultTableText(std::string& fields, std::string& constraints) const {
    fields.clear();
    constraints.clear();
    if (kind_ != 2)
        return;
    for (int i = 0; i < retFields_->Count(); ++i)
        fields += "  " + retFields_->Items(i)->GetDefinition(true, true, true) + ",\r\n";
    // Each entry ends with a comma and a line break, so dropping three characters removes the
    // separator after the last one.
    if (!fields.empty())
        fields.resize(fields.size() - 3);
    for (const auto& c : retConstraints_)
        constraints += "  " + c->Def() + ",\r\n";
    if (!constraints.empty())
        constraints.resize(constraints.size() - 3);
}

// Common frame for SQL and CLR functions. The options must be empty or end with a line break,
// because AS follows them directly. The body is either the SQL text or the external name of the
// CLR method.
std::string TMSUDF::FormatCreate(const std::string& parameters, const std::string& options, const std::string& body) {
    std::string returns;
    if (kind_ == 1) {
        returns = "TABLE";
    } else if (kind_ == 2) {
        std::string fields, constraints;
        GetResultTableText(fields, constraints);
        // A CLR table function has no table variable.
        returns = (retTableName_.empty() ? std::string() : retTableName_ + " ") + "TABLE (\r\n" + fields;
        // The constraints follow the columns in the same parentheses, so a comma has to join the
        // two lists.
        if (!constraints.empty())
            returns += ",\r\n" + constraints;
        returns += "\r\n)";
    } else {
        // A user type in brackets; a system type plain, as in the parameter list.
        returns = TypeText(retType_, retUserType_, retSize_, retPrecision_, retType_ == msftUserDefined,
                           SupportsSchemas(ServerMajor(this)));
    }
    return "CREATE FUNCTION " + OwnerPrefix(Owner()) + BracketIdent(Name()) + "\r\n  ( " + parameters +
           " )\r\nRETURNS " + returns + "\r\n" + options + "AS\r\n" + body + "\r\nGO";
}

// Builds the script from the parts. With both flags set the options become "WITH ENCRYPTION,
// SCHEMABINDING" on a line of their own.
std::string TMSUDF::FormatCreateFunction() {
    std::string options;
    if (isEncryption_)
        options = "ENCRYPTION";
    if (isSchemaBinding_)
        options += (options.empty() ? "" : ", ") + std::string("SCHEMABINDING");
    if (!options.empty())
        options = "WITH " + options + "\r\n";
    // Widens the indent after each separator so that the following parameters line up under the
    // first one, after "  ( ".
    return FormatCreate(ReplaceAll(GetDeclarationList(arguments_), ",\r\n", ",\r\n    "), options, body_);
}

// Writes the execution context and the handling of NULL input explicitly, as there is no source
// text they could be read from. The external name takes the place of the body.
std::string TMSUDF::FormatCreateClrFunction() {
    const std::string options = "  WITH EXECUTE AS " + ExecuteAsText(clr_.Context, clr_.User) + ", " +
                                (nullOnNullInput_ ? "RETURNS NULL ON NULL INPUT" : "CALLED ON NULL INPUT") + "\r\n";
    return FormatCreate(ReplaceAll(GetDeclarationList(arguments_), "\r\n", "\r\n  "), options,
                        clr_.ExternalName());
}

std::string TMSUDF::BuildCreateText() {
    // Stored source text is preferred, since it keeps the layout and comments as written. Building
    // from the parts is the fallback for an empty definition, as with encrypted functions.
    if (!Def().empty())
        return TrimBlankLines(Def()) + "\r\nGO";
    return FormatCreateFunction();
}

// The descriptions come after the CREATE statement because they can be attached only once the
// function and its parameters exist.
std::string TMSUDF::GetCreateSQL() {
    std::string script = BuildCreateText();
    if (SupportsExtendedProperties(ServerMajor(this)) && !GetComment().empty())
        AppendBlock(script, GetCommentSQL(Name(), true));
    for (const auto& a : arguments_)
        AppendBlock(script, a->GetCommentCreateSQL());
    return script;
}

std::string TMSUDF::GetAlterSQL(const std::string& oldName) {
    std::string script;
    // Bit 1 stands for edited parts and bit 3 for edited source text. Testing them in one chain
    // gives a single ALTER when both are set. Altering the function instead of recreating it keeps
    // its permissions.
    if (HasChangeBit(1))
        script = CreateToAlter(BuildCreateText());
    else if (HasChangeBit(3))
        script = CreateToAlter(Def());
    if (SupportsExtendedProperties(ServerMajor(this))) {
        // Bit 0 covers the function's own comment and bit 2 those of its parameters. Both are
        // addressed by the old name, so these scripts do not depend on a rename having run.
        if (HasChangeBit(0))
            AppendBlock(script, GetCommentSQL(oldName, false));
        if (HasChangeBit(2))
            for (const auto& a : arguments_)
                AppendBlock(script, a->GetCommentChangeSQL(oldName, false));
    }
    return script;
}

// The schema comes from this object but the name from the caller, so a function can be dropped
// under a name other than its current one.
std::string TMSUDF::GetDropSQL(const std::string& name) {
    return "DROP FUNCTION " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

std::string TMSUDF::GetPropertyTarget(const std::string& name) {
    return "'" + OwnerWordOf(this) + "', '" + QuoteSqlString(Owner()) + "', 'function', '" + QuoteSqlString(name) + "'";
}

// Reloads this one function. LoadFromDataSet runs further queries from inside the row callback, so
// RunQuery has to allow nested calls.
void TMSUDF::Refresh() {
    TMetaObject::Refresh();
    auto* functions = dynamic_cast<TMSUDFs*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    const int rows = functions && db ? db->RunQuery(functions->GetFunctionsSQL(Name(), Owner()),
                                                    [this](TDataSet& ds) { LoadFromDataSet(ds); })
                                     : 0;
    // No row means that the function is gone from the server. A missing collection or database
    // also counts as 0 rows and ends in the same exception, and AfterLoad is then not reached.
    if (rows == 0)
        throw ENoItem("Item '" + GetName() + "' is not found in collection.");
    AfterLoad();
}

// ---- The collection ----

std::string TMSUDFs::GetRefreshSQL(const std::string& name, const std::string& owner) {
    return GetFunctionsSQL(name, owner);
}

std::string TMSUDFs::GetFunctionsSQL(const std::string& name, const std::string& owner) const {
    const int major = ServerMajor(*this);
    const bool y2005 = IsSql2005OrLater(major);
    std::string sql;
    if (y2005) {
        // Modules and assembly data are outer joined because a SQL function has a row in the first
        // and a CLR function in the second. An inner join on either would lose the other sort.
        sql = "SELECT o.object_id AS id, o.name, o.type, c.definition AS text, u.name AS owner, "
              "CAST(p.[value] AS varchar(8000)) AS cmt, pr.name AS principal, a.name AS assembly, am.assembly_class, "
              "am.assembly_method, am.null_on_null_input, am.execute_as_principal_id, ep.name AS execas "
              "FROM sys.objects o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
              "LEFT OUTER JOIN sys.sql_modules c ON c.object_id = o.object_id "
              "LEFT OUTER JOIN sys.assembly_modules am ON am.object_id = o.object_id "
              "LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
              "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
              "LEFT OUTER JOIN sys.database_principals ep ON ep.principal_id = am.execute_as_principal_id "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = 0 AND "
              "p.name = 'MS_Description'";
    } else {
        // Brings the first two text pieces in one row, which spares a second query for short
        // functions. The second is outer joined since many functions have one piece.
        sql = "SELECT o.id, o.name, c.encrypted, CAST(c.text AS text) AS text, CAST(c2.text AS text) AS text2, "
              "u.name AS owner, o.status, o.type";
        if (SupportsExtendedProperties(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
        sql += " FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND c.colid = 1"
               " LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND c2.colid = 2 AND"
               " c.number = c2.number"
               " INNER JOIN sysusers u ON u.uid = o.uid";
        sql += DescriptionJoin(major, "o.id", "0", 0);
    }
    // While the collection refreshes, the name is ignored and the whole list is returned. The CLR
    // types FS and FT are asked for just where the server has them.
    if (!Refreshing() && !name.empty())
        sql += " WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    else
        sql += std::string(" WHERE o.type IN ('FN', 'IF', 'TF'") + (y2005 ? ", 'FS', 'FT'" : "") +
               ") ORDER BY o.name, u.name";
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSUDFs::GetFuncTextSQL(const std::string& name, const std::string& owner) const {
    // No query is needed from 2005 on, because sys.sql_modules holds the definition in one piece.
    if (IsSql2005OrLater(ServerMajor(*this)))
        return {};
    const bool all = Refreshing() || name.empty();
    std::string sql = "SELECT c.text";
    // In a bulk load the rows of different functions are mixed, so they carry the name and owner
    // by which DoRefresh finds the function.
    if (all)
        sql += ", o.name, u.name AS owner";
    // Pieces 1 and 2 came with the main query. Sorting by colid matters because AppendDefChunk
    // simply adds to the end, and with mixed functions the order within one function is still
    // right.
    sql += " FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id"
           " INNER JOIN sysusers u ON u.uid = o.uid"
           " WHERE c.colid > 2";
    if (all)
        sql += " AND o.type in ('FN', 'IF', 'TF') ORDER BY c.colid";
    else
        sql += " AND o.name = " + PlainLiteral(name) + " AND u.name = " + PlainLiteral(owner) + " ORDER BY c.colid";
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSUDFs::GetFuncParamsSQL(const std::string& name, const std::string& owner) const {
    const bool all = Refreshing() || name.empty();
    std::string sql =
        "SELECT pr.name, pr.parameter_id AS colid, pr.object_id AS id, t.name AS typename, st.name AS systpname, "
        "pr.max_length AS length, pr.precision AS prec, pr.scale, pr.is_xml_document, pr.is_output, "
        "pr.is_cursor_ref, tu.name AS typeschema, CAST(p.[value] AS varchar(8000)) AS cmt, xc.name AS xmlcolname, "
        "xu.name AS xmlcolsch, pr.default_value, pr.has_default_value, pr.default_value";
    // DoRefresh looks up these two aliases to assign the row to its function, so they have to
    // match the names it passes.
    if (all)
        sql += ", o.name as tblname, u.name AS uname";
    sql += " FROM sys.parameters pr INNER JOIN sys.types t ON t.user_type_id = pr.user_type_id "
           "INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id "
           "INNER JOIN sys.types st ON pr.system_type_id = st.user_type_id "
           "INNER JOIN sys.objects o ON o.object_id = pr.object_id "
           "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
           "LEFT OUTER JOIN sys.xml_schema_collections xc ON xc.xml_collection_id = pr.xml_collection_id "
           "LEFT OUTER JOIN sys.schemas xu ON xu.schema_id = xc.schema_id "
           "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = pr.object_id AND "
           "p.minor_id = pr.parameter_id AND p.class = 2 AND p.name = 'MS_Description' ";
    if (all)
        // CLR functions too: a bulk load gives the same parameters as a
        // single one, and their rebuilt definitions list them.
        sql += "WHERE o.type in ('FN', 'IF', 'TF', 'FS', 'FT') ORDER BY o.name, u.name, pr.parameter_id";
    else
        sql += "WHERE o.name = " + PlainLiteral(name) + " AND u.name = " + PlainLiteral(owner) +
               " ORDER BY pr.parameter_id";
    return sql;
}

std::string TMSUDFs::GetFuncConstraintsSQL(const std::string& name, const std::string& owner) const {
    const int major = ServerMajor(*this);
    const bool all = Refreshing() || name.empty();
    std::string sql = "SELECT o.id, o.name, o.xtype, cm.text";
    if (SupportsExtendedProperties(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    if (all)
        sql += ", f.name AS fnname, u.name AS uname";
    // A constraint is tied to its function through parent_obj. The text is outer joined because
    // primary and unique keys have none; it supplies the expression of a check.
    sql += " FROM sysobjects o INNER" + JoinObjects(major, "f", "o.parent_obj") + " INNER" +
           JoinSchemas(major, "u", "f") + " LEFT OUTER JOIN syscomments cm ON o.id = cm.id";
    if (SupportsExtendedProperties(major))
        sql += DescriptionJoin(major, "o.id", "", 0);
    if (all)
        sql += " WHERE f.type = 'TF' ORDER BY f.name, u.name, o.name";
    else
        sql += " WHERE f.name = " + Literal(name) + " AND u.name = " + Literal(owner) + " ORDER BY o.name";
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSUDFs::GetFuncConstraintColumnsSQL(const std::string& name, const std::string& owner) const {
    const int major = ServerMajor(*this);
    const bool all = Refreshing() || name.empty();
    std::string sql = "SELECT o.name, c.name AS colname";
    if (all)
        sql += ", f.name AS fnname, u.name AS uname";
    // A key's index has the same name as its constraint, which leads to its columns. The filter on
    // "@" is needed because syscolumns also lists parameters, which could share a column number.
    sql += " FROM sysobjects o INNER" + JoinObjects(major, "f", "o.parent_obj") + " INNER" +
           JoinSchemas(major, "u", "f") +
           " LEFT OUTER JOIN sysindexes i ON o.name = i.name"
           " LEFT OUTER JOIN sysindexkeys k ON i.id = k.id AND i.indid = k.indid"
           " LEFT OUTER JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid AND LEFT(c.name, 1) <> '@'";
    // Sorting by keyno within a constraint gives the columns in key order, which
    // LoadConstraintColumnRow relies on when it appends them.
    if (all)
        sql += " WHERE f.type = 'TF' ORDER BY f.name, u.name, o.name, k.keyno";
    else
        sql += " WHERE f.name = " + Literal(name) + " AND u.name = " + Literal(owner) + " ORDER BY o.name, k.keyno";
    return sql + " OPTION (ROBUST PLAN)";
}

// Loads the functions first and then fills in their details with one query per kind of detail
// instead of several per function. The order of the steps matches the one in
// TMSUDF::LoadFromDataSet.
void TMSUDFs::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    // Besides saving the queries, this protects the use of Items(0) below, which needs at least
    // one function.
    if (Count() == 0 || !db)
        return;
    const bool y2005 = IsSql2005OrLater(ServerMajor(*this));
    // Rows name their function; consecutive rows mostly name the same one.
    auto distribute = [&](const std::string& sql, const char* nameColumn, const char* ownerColumn, auto&& fn) {
        int hint = 0;
        db->RunQuery(sql, [&](TDataSet& row) {
            // The search begins near the last function found, so sorted rows are matched quickly.
            // Rows for a function that is not in the list are skipped and leave the hint as it
            // was.
            const int i = FindIndexNear(*this, RequiredText(row, nameColumn), Text(row, ownerColumn), hint);
            if (i < 0)
                return;
            hint = i;
            fn(*Items(i), row);
        });
    };
    // On older servers the remaining text comes before the rows with parameters, because their
    // defaults are read from the complete header.
    if (y2005)
        distribute(GetFuncParamsSQL({}, {}), "tblname", "uname", [](TMSUDF& f, TDataSet& row) { f.LoadParamRow(row); });
    else
        distribute(GetFuncTextSQL({}, {}), "name", "owner",
                   [](TMSUDF& f, TDataSet& row) { f.AppendDefChunk(RawText(row, "text")); });
    // The first function is borrowed just for the query of its field collection. Empty names ask
    // for the rows of all functions, which are then handed out by name.
    distribute(Items(0)->RetFields().GetRefreshSQL({}, {}), "tblname", "uname",
               [](TMSUDF& f, TDataSet& row) { f.LoadParamRow(row); });
    distribute(GetFuncConstraintsSQL({}, {}), "fnname", "uname",
               [](TMSUDF& f, TDataSet& row) { f.LoadConstraintRow(row); });
    distribute(GetFuncConstraintColumnsSQL({}, {}), "fnname", "uname",
               [](TMSUDF& f, TDataSet& row) { f.LoadConstraintColumnRow(row); });
    // Runs after the parameters and result columns are in place, since the generated CLR
    // definitions contain them.
    if (y2005)
        for (int i = 0; i < Count(); ++i)
            Items(i)->BuildClrDefinition();
    // Filling the objects goes through some setters that may mark changes. Clearing them makes the
    // loaded state the starting point for later ALTER scripts.
    ClearChanges(false);
}
