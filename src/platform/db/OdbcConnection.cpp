#include "platform/db/OdbcConnection.h"

#include "platform/db/OdbcTypes.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Utf8.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

namespace {

// An open cursor as its connection sees it: closing the connection releases
// the cursor's statement first, so a query that outlives its connection
// raises instead of touching freed handles.
struct CursorLink {
    virtual void Detach() = 0;

protected:
    ~CursorLink() = default;
};

}  // namespace

struct TOdbcConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    TOdbcDialect dialect = TOdbcDialect::Generic;
    std::vector<CursorLink*> cursors;
    std::string server;  // of a SQL Server connection, named in its failures
};

namespace {

std::u16string Wide(std::string_view utf8) { return Utf8ToUtf16(utf8); }

SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

std::string Narrow(const SQLWCHAR* s, size_t units) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), units));
}

// UTF-16 from the driver into a value's text buffer, keeping the buffer's
// capacity (Utf16ToUtf8 would build a new string for every value). False for
// an unpaired surrogate, which no UTF-8 text can hold.
bool AssignUtf16(std::string& out, const unsigned char* bytes, size_t byteCount) {
    size_t n = byteCount / 2;
    const char16_t* p = reinterpret_cast<const char16_t*>(bytes);
    // Most texts are ASCII: those units go over as they are, without a
    // length check per character.
    out.resize(n);
    char* ascii = out.data();
    size_t i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        ascii[i] = static_cast<char>(p[i]);
    out.resize(i);
    for (; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        Utf8Append(out, c);
    }
    return true;
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// How much of a server name a message quotes: a name of any length may have
// been typed.
constexpr size_t kQuotedName = 128;

// Whether the driver has found its link to the server dead (the server
// closed the socket, say).
bool LinkDead(SQLHDBC dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return dbc != SQL_NULL_HDBC && Ok(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

// Whether the driver's text tells nothing of what failed: FreeTDS gives a
// stream it cannot read (a value longer than the bytes that follow) as
// "Unknown error", and then the connection is gone.
bool SaysNothing(const std::string& message) {
    size_t at = 0;
    for (size_t end; (end = message.find('\n', at)) != std::string::npos; at = end + 1)
        if (!std::string_view(message).substr(at, end - at).ends_with("Unknown error"))
            return false;
    return std::string_view(message).substr(at).ends_with("Unknown error");
}

// Runs f on the open connection Dbc (or, without one, while connecting). A
// failure after which the link is dead says so, whatever SQLSTATE the driver
// gave it, and in words where the driver's tell nothing; a failure of a SQL
// Server connection comes out naming the server, so that the message an
// export shows for an object says where it failed. A value the layer itself
// refuses is no failure of the server and names its row instead.
template <class F>
auto NamingServer(const std::string& server, SQLHDBC dbc, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (EDatabaseError& e) {
        if (LinkDead(dbc)) {
            e.SetLinkDead();
            if (!server.empty() && SaysNothing(e.Message()))
                e.SetMessage(e.Message() + "\n" +
                             FormatLocalizedString("sConnectionLost", "The connection to %s was lost.",
                                                   {SqlServerPlaceText(server)}));
        }
        if (!server.empty() && !dynamic_cast<EValueRefused*>(&e))
            e.SetMessage("Server '" + Utf8Excerpt(server, kQuotedName) + "': " + e.Message());
        throw;
    }
}

// A warning's SQLSTATE: class 01.
bool IsWarningState(const SQLWCHAR* state) { return state[0] == u'0' && state[1] == u'1'; }

// Every diagnostic record of the handle: the SQLSTATE and native code of the
// first error (of the first record when all are warnings), the messages
// joined by line breaks.
[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE handle, const std::string& context) {
    std::string message, state;
    SQLINTEGER native = 0;
    bool error = false;
    for (SQLSMALLINT rec = 1; handle != SQL_NULL_HANDLE; ++rec) {
        SQLWCHAR st[6] = {};
        SQLINTEGER nat = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, rec, st, &nat, text, 1024, &len);
        if (!Ok(rc))
            break;
        if (rec == 1 || (!error && !IsWarningState(st))) {
            state = Narrow(st, 5);
            native = nat;
            error = !IsWarningState(st);
        }
        if (!message.empty())
            message += "\n";
        message += Narrow(text, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, 1023)));
    }
    if (message.empty())
        message = context + " failed without a message from the driver";
    throw EDatabaseError(message, state, static_cast<int>(native));
}

void CheckRc(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* context) {
    if (!Ok(rc) && rc != SQL_NO_DATA)
        Raise(type, handle, context);
}

// Whether a call that succeeded with information carries an error among
// its diagnostics: FreeTDS hands a server error in the middle of a rowset
// to a block fetch that way, with the rows before it.
bool HoldsError(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    if (rc != SQL_SUCCESS_WITH_INFO)
        return false;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR st[6] = {};
        SQLINTEGER nat = 0;
        SQLSMALLINT len = 0;
        if (!Ok(SQLGetDiagRecW(type, handle, rec, st, &nat, nullptr, 0, &len)))
            return false;
        if (!IsWarningState(st))
            return true;
    }
}

std::string GetInfoText(SQLHDBC dbc, SQLUSMALLINT info) {
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetInfoW(dbc, info, buf, sizeof buf, &len)))
        return {};
    return Narrow(buf, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, 510) / 2));
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// One statement handle, freed with the object.
class Statement {
public:
    explicit Statement(SQLHDBC dbc) {
        ::CheckRc(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_), SQL_HANDLE_DBC, dbc, "Allocating a statement");
    }
    ~Statement() {
        if (h_ != SQL_NULL_HSTMT) {
            SQLFreeStmt(h_, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, h_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return h_; }
    void Free() {
        if (h_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, h_);
        h_ = SQL_NULL_HSTMT;
    }
    void Check(SQLRETURN rc, const char* context) const { ::CheckRc(rc, SQL_HANDLE_STMT, h_, context); }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// Parameter values in the form the driver reads, alive until execution ends.
struct BoundParam {
    SQLLEN indicator = 0;
    int64_t integer = 0;
    double real = 0;
    unsigned char bit = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQL_DATE_STRUCT date{};
    SQL_TIME_STRUCT time{};
    std::u16string wide;
    std::string bytes;
};

SQLSMALLINT SqlTypeOf(TFieldType t) {
    switch (t) {
    case ftBoolean: return SQL_BIT;
    case ftSmallint: case ftWord: return SQL_SMALLINT;
    case ftInteger: case ftAutoInc: return SQL_INTEGER;
    case ftLargeint: return SQL_BIGINT;
    case ftFloat: return SQL_DOUBLE;
    case ftCurrency: case ftBCD: case ftFMTBcd: return SQL_DECIMAL;
    case ftDate: return SQL_TYPE_DATE;
    case ftTime: return SQL_TYPE_TIME;
    case ftDateTime: case ftTimeStamp: return SQL_TYPE_TIMESTAMP;
    case ftBytes: case ftVarBytes: return SQL_VARBINARY;
    case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob: return SQL_LONGVARBINARY;
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob: return SQL_WLONGVARCHAR;
    default: return SQL_WVARCHAR;
    }
}

void BindParameters(const Statement& st, const std::vector<const TParameter*>& bindings,
                    std::vector<BoundParam>& bufs) {
    bufs.assign(bindings.size(), BoundParam{});
    for (size_t i = 0; i < bindings.size(); ++i) {
        const TParameter& p = *bindings[i];
        const TDbValue& v = p.Value();
        BoundParam& b = bufs[i];
        SQLUSMALLINT no = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc;
        switch (v.Kind()) {
        case TDbValueKind::Null: {
            SQLSMALLINT type = SqlTypeOf(p.DataType());
            b.indicator = SQL_NULL_DATA;
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_CHAR, type, type == SQL_DECIMAL ? 18 : 1,
                                  0, nullptr, 0, &b.indicator);
            break;
        }
        case TDbValueKind::Boolean:
            b.bit = v.RawBoolean() ? 1 : 0;
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0, &b.indicator);
            break;
        case TDbValueKind::Integer:
            b.integer = v.RawInteger();
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &b.integer, 0,
                                  &b.indicator);
            break;
        case TDbValueKind::Float:
            b.real = v.RawFloat();
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.real, 0,
                                  &b.indicator);
            break;
        case TDbValueKind::Currency:
        case TDbValueKind::Bcd: {
            TBcd bcd = v.AsBcd();
            b.bytes = BcdToStr(bcd);
            b.indicator = static_cast<SQLLEN>(b.bytes.size());
            SQLULEN precision = std::max<int>(bcd.Precision, bcd.Places() + 1);
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, precision,
                                  static_cast<SQLSMALLINT>(bcd.Places()), b.bytes.data(),
                                  static_cast<SQLLEN>(b.bytes.size()), &b.indicator);
            break;
        }
        case TDbValueKind::DateTime: {
            int y, mo, d, h, n, s, ms;
            DecodeDateTime(v.RawDateTime(), y, mo, d, h, n, s, ms);
            if (p.DataType() == ftDate) {
                b.date = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo), static_cast<SQLUSMALLINT>(d)};
                rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &b.date,
                                      0, &b.indicator);
            } else if (p.DataType() == ftTime) {
                b.time = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(n), static_cast<SQLUSMALLINT>(s)};
                rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &b.time,
                                      0, &b.indicator);
            } else {
                b.timestamp = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo), static_cast<SQLUSMALLINT>(d),
                               static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(n), static_cast<SQLUSMALLINT>(s),
                               static_cast<SQLUINTEGER>(ms) * 1000000u};
                rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                      &b.timestamp, 0, &b.indicator);
            }
            break;
        }
        case TDbValueKind::String: {
            b.wide = Utf8ToUtf16(v.RawText());
            b.indicator = static_cast<SQLLEN>(b.wide.size() * 2);
            SQLULEN units = std::max<size_t>(b.wide.size(), 1);
            SQLSMALLINT type = units > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_WCHAR, type, units, 0, W(b.wide),
                                  b.indicator, &b.indicator);
            break;
        }
        case TDbValueKind::Bytes: {
            b.bytes = v.RawText();
            b.indicator = static_cast<SQLLEN>(b.bytes.size());
            SQLULEN size = std::max<size_t>(b.bytes.size(), 1);
            SQLSMALLINT type = size > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            rc = SQLBindParameter(st.get(), no, SQL_PARAM_INPUT, SQL_C_BINARY, type, size, 0, b.bytes.data(),
                                  b.indicator, &b.indicator);
            break;
        }
        default:
            rc = SQL_ERROR;
        }
        st.Check(rc, "Binding a parameter");
    }
}

void Prepare(const Statement& st, const TStatement& statement, std::vector<BoundParam>& bufs) {
    if (statement.CommandTimeout > 0)
        // A driver without timeouts answers with a warning or an error; the
        // statement runs all the same.
        SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(statement.CommandTimeout)), 0);
    BindParameters(st, statement.Bindings, bufs);
}

void ExecDirect(const Statement& st, const std::string& sql) {
    std::u16string w = Wide(sql);
    SQLRETURN rc = SQLExecDirectW(st.get(), W(w), static_cast<SQLINTEGER>(w.size()));
    if (rc != SQL_NO_DATA)
        st.Check(rc, "Executing a statement");
}

// How one column is read.
enum class ReadAs : uint8_t { Integer, Boolean, Real, DecimalText, CurrencyText, Date, DateTime, TimeText, OffsetText, Guid, Text, Binary };

struct Column {
    TColumnInfo info;
    ReadAs how = ReadAs::Text;
    bool isLong = false;
    bool fromText = false;  // a number, Boolean or date the driver hands over as text
    // A text that may be longer than its bound buffer: such a value is read
    // again whole with SQLGetData (rows fetched one at a time).
    bool overflow = false;
    bool bound = false;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;  // bytes per row of the bound buffer
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicators;
    // Where the value goes among the shown columns; -1 for the base type of
    // the sql_variant column after it, which is read aside.
    int slot = 0;
    bool variantWithBaseType = false;
};

class OdbcCursor : public TDbCursor, private CursorLink {
public:
    OdbcCursor(std::vector<CursorLink*>& registry, SQLHDBC dbc, TOdbcDialect dialect, TOdbcFetchMode mode,
               const TStatement& statement, std::string server)
        : registry_(registry), st_(dbc), dbc_(dbc), dialect_(dialect), server_(std::move(server)) {
        Prepare(st_, statement, params_);
        ExecDirect(st_, statement.DriverSql);
        SQLSMALLINT count = 0;
        st_.Check(SQLNumResultCols(st_.get(), &count), "Describing the result");
        // Leading row counts (SET NOCOUNT OFF, inserts before the select).
        while (count == 0) {
            SQLRETURN rc = SQLMoreResults(st_.get());
            if (rc == SQL_NO_DATA)
                ThrowReturnsNoRows(statement.Sql);
            st_.Check(rc, "Reading the next result");
            st_.Check(SQLNumResultCols(st_.get(), &count), "Describing the result");
        }
        Describe(count);
        if (dialect_ == TOdbcDialect::SQLite) ReadRealsExactly(statement.DriverSql);
        if (mode != TOdbcFetchMode::Values)
            Bind(dbc, mode);
        registry_.push_back(this);
    }

    ~OdbcCursor() override {
        if (!detached_)
            registry_.erase(std::find(registry_.begin(), registry_.end(), static_cast<CursorLink*>(this)));
    }

    const std::vector<TColumnInfo>& Columns() const override { return infos_; }

    bool Fetch(TDbValue* const* values) override {
        const bool fetched =
            NamingServer(server_, detached_ ? SQL_NULL_HDBC : dbc_, [&] { return FetchRow(values); });
        if (fetched) ++rowsRead_;
        return fetched;
    }

private:
    bool FetchRow(TDbValue* const* values) {
        if (detached_)
            throw EDatabaseError("Connection is not open", "08003");
        if (done_)
            return false;
        if (bound_) {
            if (pos_ >= fetched_) {
                SQLRETURN rc = SQLFetch(st_.get());
                if (rc == SQL_NO_DATA) {
                    done_ = true;
                    return false;
                }
                st_.Check(rc, "Fetching rows");
                // The result ends in an error: the object's rows are not all
                // there, whatever came before it.
                if (HoldsError(rc, SQL_HANDLE_STMT, st_.get()))
                    Raise(SQL_HANDLE_STMT, st_.get(), "Fetching rows");
                pos_ = 0;
                if (fetched_ == 0) {
                    done_ = true;
                    return false;
                }
            }
            // A row the driver could not convert (an overflow, say) carries
            // its error in the statement's diagnostics.
            if (rowStatus_[pos_] == SQL_ROW_ERROR)
                Raise(SQL_HANDLE_STMT, st_.get(), "Fetching rows");
            for (size_t c = 0; c < cols_.size(); ++c) {
                if (cols_[c].bound)
                    ReadBound(c, pos_, Slot(c, values));
                else
                    ReadUnbound(c, Slot(c, values));
            }
            ++pos_;
            return true;
        }
        SQLRETURN rc = SQLFetch(st_.get());
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return false;
        }
        st_.Check(rc, "Fetching a row");
        if (HoldsError(rc, SQL_HANDLE_STMT, st_.get()))
            Raise(SQL_HANDLE_STMT, st_.get(), "Fetching a row");
        for (size_t c = 0; c < cols_.size(); ++c)
            ReadUnbound(c, Slot(c, values));
        return true;
    }

    TDbValue& Slot(size_t c, TDbValue* const* values) {
        return cols_[c].slot < 0 ? baseType_ : *values[cols_[c].slot];
    }

    void Detach() override {
        st_.Free();
        detached_ = true;
    }

    void Describe(SQLSMALLINT count) {
        cols_.resize(static_cast<size_t>(count));
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            Column& col = cols_[static_cast<size_t>(i - 1)];
            SQLWCHAR name[512];
            SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            st_.Check(SQLDescribeColW(st_.get(), i, name, 512, &nameLen, &sqlType, &size, &digits, &nullable),
                      "Describing a column");
            SQLWCHAR typeName[256] = {};
            SQLSMALLINT typeLen = 0;
            SQLColAttributeW(st_.get(), i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLen, nullptr);
            SQLLEN autoInc = 0;
            SQLColAttributeW(st_.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoInc);
            TOdbcColumnDesc d;
            d.SqlType = sqlType;
            d.TypeName = Narrow(typeName, static_cast<size_t>(std::clamp<SQLSMALLINT>(typeLen, 0, 510) / 2));
            d.ColumnSize = static_cast<long long>(size);
            d.DecimalDigits = digits;
            d.AutoIncrement = autoInc == SQL_TRUE;
            TOdbcFieldInfo f = OdbcColumnToField(d, dialect_);
            col.info.Name = Narrow(name, static_cast<size_t>(std::clamp<SQLSMALLINT>(nameLen, 0, 511)));
            col.info.DataType = f.DataType;
            col.info.Size = f.Size;
            col.info.Precision = f.Precision;
            col.info.TypeName = d.TypeName;
            col.info.Nullable = nullable != SQL_NO_NULLS;
            Plan(col, d);
        }
        for (size_t i = 0; i + 1 < cols_.size(); ++i) {
            if (cols_[i + 1].info.DataType == ftVariant &&
                cols_[i].info.Name == SqlVariantBaseTypeAlias(cols_[i + 1].info.Name)) {
                cols_[i].slot = -1;
                cols_[i + 1].variantWithBaseType = true;
            }
        }
        for (Column& col : cols_) {
            if (col.slot < 0) continue;
            col.slot = static_cast<int>(infos_.size());
            infos_.push_back(col.info);
        }
    }

    // SQLite's driver hands a REAL over as text of 15 digits, and loses the
    // rest of it: 0.42857142857142855 comes back as 0.428571428571429 and the
    // largest double as a text that overflows. Such a statement runs again
    // under a wrapper that writes each real with enough digits to give the
    // same double back; its columns keep the types of the first run, and a
    // value that is not a real passes unchanged (so text still raises).
    void ReadRealsExactly(const std::string& sql) {
        if (std::none_of(cols_.begin(), cols_.end(), [](const Column& c) { return c.how == ReadAs::Real; }))
            return;
        std::string body = sql;
        while (!body.empty() && (body.back() == ';' || std::isspace(static_cast<unsigned char>(body.back()))))
            body.pop_back();
        // Columns renamed by position: any name, and two of the same name, work.
        std::string names, list;
        for (size_t i = 0; i < cols_.size(); ++i) {
            const std::string name = "tw_c" + std::to_string(i + 1);
            if (i) {
                names += ", ";
                list += ", ";
            }
            names += name;
            if (cols_[i].how == ReadAs::Real)
                list += "case when typeof(" + name + ") = 'real' then printf('%!.20g', " + name + ") else " + name +
                        " end";
            else
                list += name;
        }
        // The line break ends a comment on the statement's last line.
        const std::string wrapped =
            "with tw_exact(" + names + ") as (\n" + body + "\n) select " + list + " from tw_exact";
        SQLFreeStmt(st_.get(), SQL_CLOSE);
        std::u16string w = Wide(wrapped);
        SQLRETURN rc = SQLExecDirectW(st_.get(), W(w), static_cast<SQLINTEGER>(w.size()));
        SQLSMALLINT count = 0;
        if (Ok(rc) && Ok(SQLNumResultCols(st_.get(), &count)) && count == static_cast<SQLSMALLINT>(cols_.size()))
            return;
        // Not a statement that can be wrapped: the first run's text it is.
        SQLFreeStmt(st_.get(), SQL_CLOSE);
        ExecDirect(st_, sql);
    }

    // Picks how a column is read and whether it can be bound for block fetch.
    void Plan(Column& col, const TOdbcColumnDesc& d) {
        switch (col.info.DataType) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
            col.how = ReadAs::Integer; col.cType = SQL_C_SBIGINT; col.width = 8; break;
        case ftBoolean: col.how = ReadAs::Boolean; col.cType = SQL_C_SBIGINT; col.width = 8; break;
        case ftFloat: col.how = ReadAs::Real; col.cType = SQL_C_DOUBLE; col.width = 8; break;
        case ftBCD: case ftFMTBcd: col.how = ReadAs::DecimalText; col.cType = SQL_C_CHAR; col.width = 80; break;
        case ftCurrency: col.how = ReadAs::CurrencyText; col.cType = SQL_C_CHAR; col.width = 48; break;
        case ftDate: col.how = ReadAs::Date; col.cType = SQL_C_TYPE_TIMESTAMP; col.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
        case ftDateTime: case ftTimeStamp:
            col.how = ReadAs::DateTime; col.cType = SQL_C_TYPE_TIMESTAMP; col.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
        case ftTime: col.how = ReadAs::TimeText; col.cType = SQL_C_CHAR; col.width = 40; break;
        case ftGuid: col.how = ReadAs::Guid; col.cType = SQL_C_CHAR; col.width = 48; break;
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob:
        case ftParadoxOle: case ftDBaseOle:
            col.how = ReadAs::Binary; col.cType = SQL_C_BINARY; col.width = col.info.Size; break;
        default:
            col.how = ReadAs::Text; col.cType = SQL_C_WCHAR;
            col.width = IsStringFieldType(col.info.DataType) ? (static_cast<SQLLEN>(col.info.Size) + 1) * 2 : 0;
            break;
        }
        // SQL Server's datetimeoffset comes as text, which FreeTDS writes
        // with the year unpadded ("1-01-01 00:00:00.0000000 -14:00").
        if (d.SqlType == kSqlSsTimestampOffset || LowerAscii(d.TypeName) == "datetimeoffset") {
            col.how = ReadAs::OffsetText;
            col.width = 80;
        }
        // SQLite keeps any value in any column, and its driver turns a value
        // that does not fit the C type into NULL or cuts it (1.5 read as 1):
        // numbers, Booleans and dates are read there as text and parsed here,
        // so a misfit raises instead.
        if (dialect_ == TOdbcDialect::SQLite &&
            (col.how == ReadAs::Integer || col.how == ReadAs::Boolean || col.how == ReadAs::Real ||
             col.how == ReadAs::Date || col.how == ReadAs::DateTime)) {
            col.fromText = true;
            col.cType = SQL_C_CHAR;
            col.width = 64;
        }
        // SQLite keeps any length in any column: its bytes are read whole,
        // and its texts are bound to a buffer of the declared size (or a
        // usual one) and read again whole when one is longer.
        col.isLong = IsBlobFieldType(col.info.DataType) || d.SqlType == SQL_UNKNOWN_TYPE ||
                     (col.how == ReadAs::Binary && dialect_ == TOdbcDialect::SQLite);
        if (!col.isLong && dialect_ == TOdbcDialect::SQLite && col.how == ReadAs::Text) {
            col.overflow = true;
            col.width = (std::clamp<SQLLEN>(static_cast<SQLLEN>(col.info.Size), 64, 1024) + 1) * 2;
        }
        col.isLong = col.isLong || col.width <= 0;
    }

    // Binds what can be bound. Rows come in arrays of a few hundred (up to
    // 256 KB of buffers) when every column is bound and fits its buffer;
    // otherwise one row per fetch, with the bound columns first and the
    // others read by SQLGetData, in column order as ODBC asks. A driver that
    // refuses row arrays gets one row per fetch.
    void Bind(SQLHDBC dbc, TOdbcFetchMode mode) {
        if (cols_.empty())
            return;
        SQLUINTEGER getData = 0;
        if (!Ok(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)))
            getData = 0;
        const bool anyColumn = (getData & SQL_GD_ANY_COLUMN) != 0;
        const bool boundAgain = (getData & SQL_GD_BOUND) != 0;
        bool allBound = true, anyBound = false;
        for (Column& c : cols_) {
            bool bindable = !c.isLong && (!c.overflow || boundAgain);
            // Without SQL_GD_ANY_COLUMN no column after one read by
            // SQLGetData may be bound.
            c.bound = bindable && (allBound || anyColumn);
            allBound = allBound && c.bound;
            anyBound = anyBound || c.bound;
        }
        if (!anyBound)
            return;
        const bool block = mode == TOdbcFetchMode::Blocks && allBound &&
                           std::none_of(cols_.begin(), cols_.end(), [](const Column& c) { return c.overflow; });
        SQLULEN rows = 1;
        if (block) {
            SQLLEN rowBytes = 0;
            for (const Column& c : cols_)
                rowBytes += c.width + static_cast<SQLLEN>(sizeof(SQLLEN));
            rows = static_cast<SQLULEN>(std::clamp<SQLLEN>(262144 / std::max<SQLLEN>(rowBytes, 1), 1, 512));
            if (rows > 1 && !Ok(SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
                rows = 1;
            // The driver may have lowered it.
            SQLULEN actual = rows;
            if (rows > 1 && Ok(SQLGetStmtAttr(st_.get(), SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr)))
                rows = std::max<SQLULEN>(actual, 1);
        }
        blockSize_ = rows;
        SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        st_.Check(SQLSetStmtAttr(st_.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), "Setting up the fetch");
        rowStatus_.assign(rows, SQL_ROW_SUCCESS);
        st_.Check(SQLSetStmtAttr(st_.get(), SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0), "Setting up the fetch");
        for (size_t i = 0; i < cols_.size(); ++i) {
            Column& c = cols_[i];
            if (!c.bound)
                continue;
            c.data.assign(static_cast<size_t>(c.width) * rows, 0);
            c.indicators.assign(rows, 0);
            st_.Check(SQLBindCol(st_.get(), static_cast<SQLUSMALLINT>(i + 1), c.cType, c.data.data(), c.width,
                                 c.indicators.data()),
                      "Binding a column");
        }
        bound_ = true;
    }

    // The value of the row being read, which comes after rowsRead_ rows.
    [[noreturn]] void Refuse(const Column& c, const std::string& what) const {
        throw EValueRefused(FormatLocalizedString("sValueRefused",
                                                  "The value of column '%s' in row %d cannot be read: %s.",
                                                  {c.info.Name, rowsRead_ + 1, what}),
                            "22018");
    }

    // A text the server sent as UTF-16. SQL Server keeps an unpaired
    // surrogate in an nvarchar; such a value is refused, not changed.
    void AssignText(const Column& c, const unsigned char* p, size_t len, TDbValue& out) {
        if (!AssignUtf16(out.StringBuffer(TDbValueKind::String), p, len))
            Refuse(c, "the text holds an unpaired UTF-16 surrogate, which cannot be written as UTF-8");
    }

    void ReadBound(size_t ci, SQLULEN row, TDbValue& out) {
        Column& c = cols_[ci];
        SQLLEN ind = c.indicators[row];
        if (ind == SQL_NULL_DATA) {
            out.Clear();
            return;
        }
        const unsigned char* p = c.data.data() + static_cast<size_t>(c.width) * row;
        SQLLEN room = c.width - (c.cType == SQL_C_WCHAR ? 2 : c.cType == SQL_C_CHAR ? 1 : 0);
        if ((c.cType == SQL_C_WCHAR || c.cType == SQL_C_CHAR || c.cType == SQL_C_BINARY) &&
            (ind == SQL_NO_TOTAL || ind > room)) {
            if (!c.overflow)
                Refuse(c, "a value is longer than the column's declared size");
            ReadUnbound(ci, out);
            return;
        }
        Convert(c, p, static_cast<size_t>(ind), out);
    }

    // A sql_variant value as the type it holds, the type read just before it.
    void ReadVariant(const Column& c, TDbValue& out) {
        TOdbcColumnDesc d;
        d.SqlType = SQL_WVARCHAR;
        d.TypeName = baseType_.RawText();
        Column typed;
        typed.info = c.info;
        const TOdbcFieldInfo held = OdbcColumnToField(d, TOdbcDialect::SqlServer);
        typed.info.DataType = held.DataType;
        // A real stays a single.
        if (held.DataType == ftFloat) typed.info.Precision = held.Precision;
        Plan(typed, d);
        ReadValue(typed, static_cast<SQLUSMALLINT>(&c - cols_.data() + 1), out);
        if (out.Kind() == TDbValueKind::DateTime)
            out.SetDateTime(out.RawDateTime(), typed.info.DataType == ftDate   ? TDateTimePart::Date
                                               : typed.info.DataType == ftTime ? TDateTimePart::Time
                                                                               : TDateTimePart::DateTime);
    }

    void ReadUnbound(size_t ci, TDbValue& out) {
        Column& c = cols_[ci];
        if (c.variantWithBaseType && baseType_.Kind() == TDbValueKind::String) {
            ReadVariant(c, out);
            return;
        }
        ReadValue(c, static_cast<SQLUSMALLINT>(ci + 1), out);
    }

    // Reads column `no` by SQLGetData as `c` says.
    void ReadValue(const Column& c, SQLUSMALLINT no, TDbValue& out) {
        SQLLEN ind = 0;
        // Texts and bytes of any size take the chunked path below; the other
        // kinds fit a small buffer (at most 80 bytes of text).
        if (c.how != ReadAs::Text && c.how != ReadAs::Binary) {
            unsigned char buf[128];
            SQLRETURN rc = SQLGetData(st_.get(), no, c.cType, buf, sizeof buf, &ind);
            st_.Check(rc, "Reading a value");
            if (ind == SQL_NULL_DATA) {
                out.Clear();
                return;
            }
            if (ind == SQL_NO_TOTAL || ind + (c.cType == SQL_C_WCHAR ? 2 : 1) > static_cast<SQLLEN>(sizeof buf))
                Refuse(c, "a value is longer than expected");
            Convert(c, buf, static_cast<size_t>(ind), out);
            return;
        }
        // Large values come in chunks, each (for text) with its terminator.
        SQLSMALLINT cType = c.how == ReadAs::Binary ? SQL_C_BINARY : SQL_C_WCHAR;
        size_t term = cType == SQL_C_WCHAR ? 2 : 0;
        chunk_.resize(65536);
        longBuf_.clear();
        for (;;) {
            SQLRETURN rc = SQLGetData(st_.get(), no, cType, chunk_.data(), static_cast<SQLLEN>(chunk_.size()), &ind);
            if (rc == SQL_NO_DATA)
                break;
            st_.Check(rc, "Reading a large value");
            if (ind == SQL_NULL_DATA) {
                out.Clear();
                return;
            }
            // The indicator tells whether the chunk was cut, not the return
            // code: FreeTDS warns of a truncation (01004) for a sql_variant
            // that fitted, and hands the same value again on the next call.
            const bool cut = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) + term > chunk_.size();
            longBuf_.append(reinterpret_cast<const char*>(chunk_.data()), cut ? chunk_.size() - term : static_cast<size_t>(ind));
            if (!cut)
                break;
        }
        if (cType == SQL_C_BINARY) {
            out.SetBytes(longBuf_);
        } else {
            AssignText(c, reinterpret_cast<const unsigned char*>(longBuf_.data()), longBuf_.size(), out);
        }
    }

    void ConvertText(const Column& c, std::string_view t, TDbValue& out) {
        switch (c.how) {
        case ReadAs::Integer:
        case ReadAs::Boolean: {
            int64_t v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
                if (c.how == ReadAs::Integer)
                    out.SetInteger(v);
                else
                    out.SetBoolean(v != 0);
                return;
            }
            std::string lower = LowerAscii(std::string(t));
            if (c.how == ReadAs::Boolean && (lower == "true" || lower == "false")) {
                out.SetBoolean(lower == "true");
                return;
            }
            Refuse(c, "'" + std::string(t) + (c.how == ReadAs::Integer ? "' is not an integer" : "' is not a Boolean"));
        }
        case ReadAs::Real: {
            double v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size())
                Refuse(c, "'" + std::string(t) + "' is not a number");
            out.SetFloat(v);
            return;
        }
        default: {
            TDateTime v;
            if (!TryIsoTextToDateTime(t, v))
                Refuse(c, "'" + std::string(t) + "' is not a date");
            out.SetDateTime(v);
            return;
        }
        }
    }

    void Convert(const Column& c, const unsigned char* p, size_t len, TDbValue& out) {
        if (c.fromText) {
            ConvertText(c, std::string_view(reinterpret_cast<const char*>(p), len), out);
            return;
        }
        switch (c.how) {
        case ReadAs::Integer: {
            int64_t v;
            std::memcpy(&v, p, 8);
            out.SetInteger(v);
            return;
        }
        case ReadAs::Boolean: {
            int64_t v;
            std::memcpy(&v, p, 8);
            out.SetBoolean(v != 0);
            return;
        }
        case ReadAs::Real: {
            double v;
            std::memcpy(&v, p, 8);
            if (c.info.Precision == kSingleFloatPrecision)
                out.SetSingle(static_cast<float>(v));
            else
                out.SetFloat(v);
            return;
        }
        case ReadAs::DecimalText: {
            std::string_view t(reinterpret_cast<const char*>(p), len);
            TBcd b;
            if (!TryStrToBcd(t, b))
                Refuse(c, "'" + std::string(t) + "' is not a decimal number");
            out.SetBcd(b);
            return;
        }
        case ReadAs::CurrencyText: {
            std::string_view t(reinterpret_cast<const char*>(p), len);
            int64_t units;
            if (!TryStrToCurrency(t, units))
                Refuse(c, "'" + std::string(t) + "' is not a currency value");
            out.SetCurrency(units);
            return;
        }
        case ReadAs::Date: case ReadAs::DateTime: {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, p, sizeof ts);
            TDateTime date;
            // Cut to the millisecond: a value never moves into the next second.
            long long ms = static_cast<long long>(ts.fraction) / 1000000;
            if (!TryEncodeDate(ts.year, ts.month, ts.day, date) || ts.hour > 23 || ts.minute > 59 || ts.second > 59)
                Refuse(c, "a date outside 0001-01-01 .. 9999-12-31");
            out.SetDateTime(DateTimeFromMilliseconds(date, false, ((ts.hour * 60LL + ts.minute) * 60 + ts.second) * 1000 + ms));
            return;
        }
        case ReadAs::TimeText: {
            std::string_view t(reinterpret_cast<const char*>(p), len);
            TDateTime v;
            if (!TryIsoTextToDateTime(t, v))
                Refuse(c, "'" + std::string(t) + "' is not a time of day");
            out.SetDateTime(v);
            return;
        }
        case ReadAs::Guid: {
            std::string& s = out.StringBuffer(TDbValueKind::String);
            s.assign(1, '{');
            for (size_t i = 0; i < len; ++i) {
                char ch = static_cast<char>(p[i]);
                if (ch == '{' || ch == '}')
                    continue;
                s += ch >= 'a' && ch <= 'f' ? static_cast<char>(ch - 32) : ch;
            }
            s += '}';
            return;
        }
        case ReadAs::Text: {
            AssignText(c, p, len, out);
            return;
        }
        case ReadAs::OffsetText: {
            // Four digits of year, as SQL Server and Microsoft's driver write it.
            AssignText(c, p, len, out);
            std::string& s = out.StringBuffer(TDbValueKind::String);
            size_t dash = s.find('-');
            if (dash > 0 && dash < 4 &&
                std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(dash), [](char ch) { return ch >= '0' && ch <= '9'; }))
                s.insert(0, 4 - dash, '0');
            return;
        }
        case ReadAs::Binary:
            out.SetBytes(std::string_view(reinterpret_cast<const char*>(p), len));
            return;
        }
    }

    std::vector<CursorLink*>& registry_;
    bool detached_ = false;
    Statement st_;
    SQLHDBC dbc_;  // freed once detached
    TOdbcDialect dialect_;
    std::string server_;
    std::vector<BoundParam> params_;
    std::vector<Column> cols_;
    std::vector<TColumnInfo> infos_;
    bool bound_ = false;
    bool done_ = false;
    SQLULEN blockSize_ = 1;
    SQLULEN fetched_ = 0;
    SQLULEN pos_ = 0;
    int64_t rowsRead_ = 0;
    std::vector<SQLUSMALLINT> rowStatus_;
    std::vector<unsigned char> chunk_;
    std::string longBuf_;
    TDbValue baseType_;  // of the sql_variant value read next
};

}  // namespace

// ---- connection strings and drivers --------------------------------------------

std::string OdbcBraced(std::string_view value) {
    std::string r = "{";
    for (char c : value) {
        r += c;
        if (c == '}')
            r += '}';
    }
    r += '}';
    return r;
}

std::vector<std::string> InstalledOdbcDrivers() {
    std::vector<std::string> names;
    SQLHENV env = SQL_NULL_HENV;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR desc[512], attrs[2048];
    SQLSMALLINT descLen = 0, attrLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (Ok(SQLDriversW(env, dir, desc, 512, &descLen, attrs, 2048, &attrLen))) {
        names.push_back(Narrow(desc, static_cast<size_t>(std::clamp<SQLSMALLINT>(descLen, 0, 511))));
        dir = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

TSqlServerDrivers FindSqlServerDrivers(const std::vector<std::string>& installed) {
    TSqlServerDrivers d;
    for (const char* wanted : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"})
        for (const std::string& name : installed)
            if (d.Native.empty() && name == wanted)
                d.Native = name;
    for (const std::string& name : installed)
        if (d.FreeTds.empty() && LowerAscii(name).find("freetds") != std::string::npos)
            d.FreeTds = name;
    return d;
}

namespace {

const TSqlServerDrivers& ProcessDrivers() {
    static std::once_flag once;
    static TSqlServerDrivers drivers;
    std::call_once(once, [] { drivers = FindSqlServerDrivers(InstalledOdbcDrivers()); });
    return drivers;
}

}  // namespace

bool HasSqlNcli() { return !ProcessDrivers().Native.empty(); }
bool HasSqlOleDb() { return !ProcessDrivers().FreeTds.empty(); }
std::string DefaultSqlProvider() { return HasSqlNcli() ? "SQLNCLI" : "SQLOLEDB"; }

namespace {

// Where a server name's host ends: at "\instance", ",port" or the end.
size_t HostEnd(const std::string& server) { return std::min(server.find_first_of("\\,"), server.size()); }

bool NamesThisMachine(const std::string& host) { return host == "." || LowerAscii(host) == "(local)"; }

}  // namespace

TSqlServerAddress SplitSqlServerName(const std::string& server) {
    TSqlServerAddress address;
    const size_t end = HostEnd(server);
    address.Host = server.substr(0, end);
    address.NetworkHost = NamesThisMachine(address.Host) ? "localhost" : address.Host;
    if (end < server.size())
        (server[end] == ',' ? address.Port : address.Instance) = server.substr(end + 1);
    return address;
}

std::string SqlServerNetworkName(const std::string& server) {
    const size_t end = HostEnd(server);
    return NamesThisMachine(server.substr(0, end)) ? "localhost" + server.substr(end) : server;
}

TSqlServerAddress SqlServerAddressForMessages(const std::string& server) {
    TSqlServerAddress a = SplitSqlServerName(server);
    const bool thisMachine = a.NetworkHost != a.Host;
    a.Host = Utf8Excerpt(a.Host, kQuotedName);
    a.NetworkHost = thisMachine ? FormatLocalizedString("sLocalHostFor", "%s (for \"%s\")", {a.NetworkHost, a.Host})
                                : a.Host;
    a.Instance = Utf8Excerpt(a.Instance, kQuotedName);
    a.Port = a.Port.empty() && a.Instance.empty() ? "1433" : Utf8Excerpt(a.Port, kQuotedName);
    return a;
}

std::string SqlServerPlaceText(const std::string& server) {
    const TSqlServerAddress a = SqlServerAddressForMessages(server);
    return a.Instance.empty() ? FormatLocalizedString("sServerPort", "%s, port %s", {a.NetworkHost, a.Port})
                              : FormatLocalizedString("sServerInstance", "%s, instance %s", {a.NetworkHost, a.Instance});
}

std::string OdbcAttribute(std::string_view key, std::string_view value, TOdbcValueSyntax syntax,
                          std::string_view field) {
    auto refuse = [&](const std::string& why) {
        throw EDatabaseError("The " + std::string(field) + " cannot be passed to the ODBC driver: " + why, "HY024");
    };
    if (value.find('\0') != std::string_view::npos)
        refuse("it holds a NUL character.");
    std::string r(key);
    r += '=';
    if (syntax == TOdbcValueSyntax::Standard || value.find('}') == std::string_view::npos) {
        r += OdbcBraced(value);
    } else {
        size_t first = value.find_first_not_of(" \t");
        if (value.find(';') != std::string_view::npos || (first != std::string_view::npos && value[first] == '{'))
            refuse("FreeTDS cannot read a value that holds \"}\" together with \";\" or that begins with \"{\".");
        r += value;
    }
    r += ';';
    return r;
}

namespace {

// SQL Server takes at most 128 UTF-16 units of a login, password or database
// name, and FreeTDS sends a longer value cut to that length without a word
// (which could log in as another login), so such a value is refused.
void CheckSqlServerLength(std::string_view value, std::string_view field) {
    constexpr size_t kMaxUnits = 128;
    if (value.size() > kMaxUnits && Utf8ToUtf16(value).size() > kMaxUnits)
        throw EDatabaseError("The " + std::string(field) +
                                 " cannot be passed to the ODBC driver: it is longer than the 128 characters "
                                 "SQL Server takes.",
                             "HY024");
}

}  // namespace

std::string BuildSqlServerConnectionString(const TSqlServerSettings& s, const TSqlServerDrivers& drivers) {
    std::string provider = LowerAscii(s.Provider);
    std::string driver;
    bool native;
    if (provider.rfind("sqlncli", 0) == 0 || provider.rfind("msoledbsql", 0) == 0) {
        driver = drivers.Native;
        native = true;
    } else if (provider == "sqloledb") {
        // SQLOLEDB is the provider that is always there; without FreeTDS
        // Microsoft's driver stands in.
        native = drivers.FreeTds.empty();
        driver = native ? drivers.Native : drivers.FreeTds;
    } else {
        throw EDatabaseError("Provider cannot be found. It may not be properly installed. (" + s.Provider + ")",
                             "IM002");
    }
    if (driver.empty())
        throw EDatabaseError("Provider cannot be found. It may not be properly installed. (" + s.Provider +
                                 ": no ODBC driver for SQL Server is installed)",
                             "IM002");
    const TOdbcValueSyntax syntax = native ? TOdbcValueSyntax::Standard : TOdbcValueSyntax::FreeTds;
    // Every attribute ends with ";": FreeTDS would read the closing brace of
    // a last value without one into the value.
    std::string r = OdbcAttribute("Driver", driver, syntax, "driver name") +
                    OdbcAttribute("Server", SqlServerNetworkName(s.Server), syntax, "server name");
    if (!native)
        r += "TDS_Version=7.4;ClientCharset=UTF-8;";
    else if (driver.find("18") != std::string::npos)
        r += "Encrypt=Optional;";
    CheckSqlServerLength(s.Database, "database name");
    if (!s.Database.empty())
        r += OdbcAttribute("Database", s.Database, syntax, "database name");
    if (s.WindowsAuthentication)
        r += "Trusted_Connection=yes;";
    else if (!s.Login.empty()) {
        CheckSqlServerLength(s.Login, "user name");
        CheckSqlServerLength(s.Password, "password");
        r += OdbcAttribute("UID", s.Login, syntax, "user name");
        r += OdbcAttribute("PWD", s.Password, syntax, "password");
    }
    return r;
}

TSqlServerSettings ParseAdoConnectionString(const std::string& text, TSqlServerSettings base) {
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
            v.remove_suffix(1);
        return v;
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = LowerAscii(std::string(trim(std::string_view(text).substr(i, eq - i))));
        size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ')
            ++j;
        std::string value;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            char q = text[j++];
            for (; j < text.size(); ++j) {
                if (text[j] == q) {
                    if (j + 1 < text.size() && text[j + 1] == q) {
                        value += q;
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j];
            }
            size_t semi = text.find(';', j);
            i = semi == std::string::npos ? text.size() : semi + 1;
        } else {
            size_t semi = text.find(';', j);
            size_t end = semi == std::string::npos ? text.size() : semi;
            value = std::string(trim(std::string_view(text).substr(j, end - j)));
            i = end + 1;
        }
        std::string lv = LowerAscii(value);
        if (key == "provider")
            base.Provider = value;
        else if (key == "data source" || key == "server" || key == "address" || key == "addr" ||
                 key == "network address")
            base.Server = value;
        else if (key == "initial catalog" || key == "database")
            base.Database = value;
        else if (key == "integrated security" || key == "trusted_connection")
            base.WindowsAuthentication = lv == "sspi" || lv == "true" || lv == "yes";
        else if (key == "user id" || key == "uid" || key == "user")
            base.Login = value;
        else if (key == "password" || key == "pwd")
            base.Password = value;
        else if (key == "connect timeout" || key == "connection timeout")
            base.ConnectionTimeout = std::atoi(value.c_str());
    }
    return base;
}

// ---- TOdbcConnection ------------------------------------------------------------

TOdbcConnection::TOdbcConnection() : handles_(std::make_unique<Handles>()) {}

TOdbcConnection::~TOdbcConnection() {
    try {
        Close();
    } catch (...) {
        // Closing a broken connection must not end the program.
    }
}

void TOdbcConnection::Open() {
    if (Connected())
        return;
    Close();
    std::string text = odbcConnectionString_.empty()
                           ? BuildSqlServerConnectionString(sqlServer_, ProcessDrivers())
                           : odbcConnectionString_;
    Handles& h = *handles_;
    h.server = odbcConnectionString_.empty() ? sqlServer_.Server : std::string();
    try {
        NamingServer(h.server, SQL_NULL_HDBC, [&] { Connect(text); });
    } catch (...) {
        Close();
        throw;
    }
}

void TOdbcConnection::Connect(const std::string& text) {
    Handles& h = *handles_;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)))
        throw EDatabaseError("The ODBC driver manager cannot be initialised");
    CheckRc(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, h.env, "Setting the ODBC version");
    CheckRc(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc), SQL_HANDLE_ENV, h.env, "Allocating a connection");
    if (ConnectionTimeout() > 0)
        SQLSetConnectAttr(h.dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(ConnectionTimeout())), 0);
    std::u16string w = Wide(text);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    CheckRc(SQLDriverConnectW(h.dbc, nullptr, W(w), static_cast<SQLSMALLINT>(w.size()), out, 1024, &outLen,
                            SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, h.dbc, "Connecting");
    h.connected = true;
    dbmsName_ = GetInfoText(h.dbc, SQL_DBMS_NAME);
    driverName_ = GetInfoText(h.dbc, SQL_DRIVER_NAME);
    std::string dbms = LowerAscii(dbmsName_);
    h.dialect = dbms.find("sqlite") != std::string::npos         ? TOdbcDialect::SQLite
                : dbms.find("sql server") != std::string::npos ? TOdbcDialect::SqlServer
                                                               : TOdbcDialect::Generic;
    SetIsolationLevel(IsolationLevel());
}

void TOdbcConnection::Close() {
    Handles& h = *handles_;
    for (CursorLink* c : h.cursors)
        c->Detach();
    h.cursors.clear();
    if (h.connected) {
        if (inTransaction_)
            SQLEndTran(SQL_HANDLE_DBC, h.dbc, SQL_ROLLBACK);
        SQLDisconnect(h.dbc);
    }
    inTransaction_ = false;
    h.connected = false;
    if (h.dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, h.dbc);
    if (h.env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, h.env);
    h.dbc = SQL_NULL_HDBC;
    h.env = SQL_NULL_HENV;
}

bool TOdbcConnection::Connected() const {
    const Handles& h = *handles_;
    if (!h.connected)
        return false;
    return !LinkDead(h.dbc);
}

void TOdbcConnection::SetIsolationLevel(TIsolationLevel level) {
    TDbConnection::SetIsolationLevel(level);
    Handles& h = *handles_;
    if (!h.connected || level == TIsolationLevel::Unspecified)
        return;
    SQLUINTEGER mask = 0;
    switch (level) {
    case TIsolationLevel::ReadUncommitted: mask = SQL_TXN_READ_UNCOMMITTED; break;
    case TIsolationLevel::ReadCommitted: mask = SQL_TXN_READ_COMMITTED; break;
    case TIsolationLevel::RepeatableRead: mask = SQL_TXN_REPEATABLE_READ; break;
    case TIsolationLevel::Serializable: mask = SQL_TXN_SERIALIZABLE; break;
    case TIsolationLevel::Snapshot: mask = 0x20; break;  // SQL_TXN_SS_SNAPSHOT of SQL Server's drivers
    default: return;
    }
    // A server that offers only stronger isolation (SQLite is always
    // serializable) keeps its own.
    SQLUINTEGER offered = 0;
    if (level != TIsolationLevel::Snapshot &&
        (!Ok(SQLGetInfoW(h.dbc, SQL_TXN_ISOLATION_OPTION, &offered, sizeof offered, nullptr)) || (offered & mask) == 0))
        return;
    CheckRc(SQLSetConnectAttr(h.dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(mask)), 0),
          SQL_HANDLE_DBC, h.dbc, "Setting the isolation level");
}

void TOdbcConnection::StartTransaction() {
    CheckConnected();
    if (inTransaction_)
        throw EDatabaseError("A transaction is already open");
    Handles& h = *handles_;
    CheckRc(SQLSetConnectAttr(h.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, h.dbc, "Starting a transaction");
    inTransaction_ = true;
}

void TOdbcConnection::EndTransaction(bool commit) {
    CheckConnected();
    if (!inTransaction_)
        throw EDatabaseError("No transaction is open");
    Handles& h = *handles_;
    inTransaction_ = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h.dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttr(h.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    CheckRc(rc, SQL_HANDLE_DBC, h.dbc, commit ? "Committing" : "Rolling back");
}

void TOdbcConnection::Commit() { EndTransaction(true); }
void TOdbcConnection::Rollback() { EndTransaction(false); }

int64_t TOdbcConnection::Execute(const TStatement& statement) {
    CheckConnected();
    return NamingServer(handles_->server, handles_->dbc, [&] { return ExecuteStatement(statement); });
}

int64_t TOdbcConnection::ExecuteStatement(const TStatement& statement) {
    Statement st(handles_->dbc);
    std::vector<BoundParam> params;
    Prepare(st, statement, params);
    ExecDirect(st, statement.DriverSql);
    SQLLEN count = -1;
    if (!Ok(SQLRowCount(st.get(), &count)))
        count = -1;
    // Errors of later statements of a batch come with their results.
    for (;;) {
        SQLRETURN rc = SQLMoreResults(st.get());
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "Executing a statement");
    }
    return count;
}

std::unique_ptr<TDbCursor> TOdbcConnection::OpenCursor(const TStatement& statement) {
    CheckConnected();
    Handles& h = *handles_;
    return NamingServer(h.server, h.dbc, [&]() -> std::unique_ptr<TDbCursor> {
        return std::make_unique<OdbcCursor>(h.cursors, h.dbc, h.dialect, fetchMode_, statement, h.server);
    });
}

std::vector<TFieldType> TOdbcConnection::DescribeParameters(const TStatement& statement) {
    CheckConnected();
    Statement st(handles_->dbc);
    std::u16string w = Wide(statement.DriverSql);
    st.Check(SQLPrepareW(st.get(), W(w), static_cast<SQLINTEGER>(w.size())), "Preparing a statement");
    SQLSMALLINT count = 0;
    if (!Ok(SQLNumParams(st.get(), &count)))
        return {};
    std::vector<TFieldType> types;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLSMALLINT sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeParam(st.get(), i, &sqlType, &size, &digits, &nullable)))
            return {};
        TOdbcColumnDesc d;
        d.SqlType = sqlType;
        d.ColumnSize = static_cast<long long>(size);
        d.DecimalDigits = digits;
        types.push_back(OdbcColumnToField(d, TOdbcDialect::Generic).DataType);
    }
    return types;
}

std::vector<std::string> TOdbcConnection::GetTableNames(bool includeViews) {
    CheckConnected();
    Statement st(handles_->dbc);
    std::u16string types = Wide(includeViews ? "TABLE,VIEW" : "TABLE");
    st.Check(SQLTablesW(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, W(types), SQL_NTS), "Listing tables");
    std::vector<std::string> names;
    SQLWCHAR buf[1024];
    SQLLEN ind = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "Listing tables");
        st.Check(SQLGetData(st.get(), 3, SQL_C_WCHAR, buf, sizeof buf, &ind), "Listing tables");
        if (ind != SQL_NULL_DATA)
            names.push_back(Narrow(buf, static_cast<size_t>(std::clamp<SQLLEN>(ind, 0, sizeof buf - 2) / 2)));
    }
    return names;
}
