#include "support/FirebirdConnection.h"

#include <filesystem>

#include "platform/db/DbError.h"

#ifdef TW_HAVE_FBCLIENT

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct TFirebirdConnection::Handles {
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
};

namespace {

// The server's messages of a status vector, one per line.
[[noreturn]] void Fail(const ISC_STATUS* status, const std::string& what) {
    std::string message = what;
    char buffer[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p)) message += std::string("\n") + buffer;
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, status);
    throw EDatabaseError(message, state, static_cast<int>(isc_sqlcode(status)));
}

void Check(const ISC_STATUS* status, const std::string& what) {
    if (status[0] == 1 && status[1]) Fail(status, what);
}

// One prepared statement with its output area; both go also when preparing
// fails.
class TStatementHandle {
public:
    TStatementHandle(TFirebirdConnection::Handles& h, const std::string& sql) : out_(Allocate(1)) {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, &h.Db, &stmt_.Handle);
        Check(status, "allocating a statement");
        isc_dsql_prepare(status, &h.Tr, &stmt_.Handle, 0, sql.c_str(), SQL_DIALECT_V6, out_.get());
        Check(status, "preparing: " + sql);
        if (out_->sqld > out_->sqln) {
            out_ = Allocate(out_->sqld);
            isc_dsql_describe(status, &stmt_.Handle, SQL_DIALECT_V6, out_.get());
            Check(status, "describing: " + sql);
        }
    }

    XSQLDA* Out() const { return out_.get(); }
    isc_stmt_handle& Handle() { return stmt_.Handle; }

private:
    struct Freed {
        void operator()(XSQLDA* d) const { std::free(d); }
    };
    struct Statement {
        isc_stmt_handle Handle = 0;
        ~Statement() {
            ISC_STATUS_ARRAY status;
            if (Handle) isc_dsql_free_statement(status, &Handle, DSQL_drop);
        }
    };
    static std::unique_ptr<XSQLDA, Freed> Allocate(int n) {
        auto* d = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
        d->version = SQLDA_VERSION1;
        d->sqln = static_cast<ISC_SHORT>(n);
        return std::unique_ptr<XSQLDA, Freed>(d);
    }
    Statement stmt_;
    std::unique_ptr<XSQLDA, Freed> out_;
};

std::string Scaled(int64_t v, int scale) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    const size_t places = static_cast<size_t>(-scale);
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, ".");
    return (v < 0 ? "-" : "") + digits;
}

std::string Date(const ISC_DATE& d) {
    tm t{};
    isc_decode_sql_date(&d, &t);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return b;
}

std::string Time(const ISC_TIME& v) {
    tm t{};
    isc_decode_sql_time(&v, &t);
    char b[24];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%04u", t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<unsigned>(v % 10000));
    return b;
}

class TFirebirdCursor : public TDbCursor {
public:
    TFirebirdCursor(TFirebirdConnection::Handles& h, const std::string& sql) : h_(h), stmt_(h, sql) {
        XSQLDA* out = stmt_.Out();
        buffers_.resize(static_cast<size_t>(out->sqld));
        nulls_.resize(buffers_.size());
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            const int type = v.sqltype & ~1;
            buffers_[static_cast<size_t>(i)].resize(static_cast<size_t>(v.sqllen) + (type == SQL_VARYING ? 2 : 0) + 8);
            v.sqldata = buffers_[static_cast<size_t>(i)].data();
            v.sqlind = &nulls_[static_cast<size_t>(i)];
            TColumnInfo c;
            c.Name.assign(v.aliasname, static_cast<size_t>(v.aliasname_length));
            const bool scaled = v.sqlscale < 0;
            switch (type) {
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64: c.DataType = scaled ? ftString : ftLargeint; break;
                case SQL_FLOAT:
                case SQL_DOUBLE: c.DataType = ftFloat; break;
                case SQL_BOOLEAN: c.DataType = ftBoolean; break;
                default: c.DataType = ftWideString; break;
            }
            columns_.push_back(c);
        }
        ISC_STATUS_ARRAY status;
        isc_dsql_execute(status, &h_.Tr, &stmt_.Handle(), SQL_DIALECT_V6, nullptr);
        Check(status, "executing: " + sql);
    }
    ~TFirebirdCursor() override {
        ISC_STATUS_ARRAY status;
        isc_commit_retaining(status, &h_.Tr);
    }
    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool Fetch(TDbValue* const* values) override {
        ISC_STATUS_ARRAY status;
        const ISC_STATUS r = isc_dsql_fetch(status, &stmt_.Handle(), SQL_DIALECT_V6, stmt_.Out());
        if (r == 100) return false;
        Check(status, "fetching");
        for (int i = 0; i < stmt_.Out()->sqld; ++i) Read(stmt_.Out()->sqlvar[i], *values[i]);
        return true;
    }

private:
    void Read(const XSQLVAR& v, TDbValue& out) {
        if ((v.sqltype & 1) && *v.sqlind < 0) {
            out.Clear();
            return;
        }
        const char* d = v.sqldata;
        auto integer = [&](int64_t n) {
            if (v.sqlscale < 0)
                out.SetString(Scaled(n, v.sqlscale));
            else
                out.SetInteger(n);
        };
        switch (v.sqltype & ~1) {
            case SQL_SHORT: integer(*reinterpret_cast<const ISC_SHORT*>(d)); break;
            case SQL_LONG: integer(*reinterpret_cast<const ISC_LONG*>(d)); break;
            case SQL_INT64: integer(*reinterpret_cast<const ISC_INT64*>(d)); break;
            case SQL_FLOAT: out.SetFloat(*reinterpret_cast<const float*>(d)); break;
            case SQL_DOUBLE: out.SetFloat(*reinterpret_cast<const double*>(d)); break;
            case SQL_BOOLEAN: out.SetBoolean(*reinterpret_cast<const FB_BOOLEAN*>(d) != 0); break;
            case SQL_TEXT: out.SetString(std::string_view(d, static_cast<size_t>(v.sqllen))); break;
            case SQL_VARYING:
                out.SetString(std::string_view(d + 2, *reinterpret_cast<const unsigned short*>(d)));
                break;
            case SQL_TYPE_DATE: out.SetString(Date(*reinterpret_cast<const ISC_DATE*>(d))); break;
            case SQL_TYPE_TIME: out.SetString(Time(*reinterpret_cast<const ISC_TIME*>(d))); break;
            case SQL_TIMESTAMP: {
                const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(d);
                out.SetString(Date(ts->timestamp_date) + " " + Time(ts->timestamp_time));
                break;
            }
            case SQL_BLOB: out.SetString(Blob(*reinterpret_cast<const ISC_QUAD*>(d))); break;
            default: out.SetString("?"); break;
        }
    }
    std::string Blob(ISC_QUAD id) {
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        isc_open_blob2(status, &h_.Db, &h_.Tr, &blob, &id, 0, nullptr);
        Check(status, "opening a blob");
        std::string text;
        char segment[4096];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS r = isc_get_segment(status, &blob, &got, sizeof segment, segment);
            if (r != 0 && r != isc_segment) break;
            text.append(segment, got);
        }
        isc_close_blob(status, &blob);
        return text;
    }

    TFirebirdConnection::Handles& h_;
    TStatementHandle stmt_;
    std::vector<TColumnInfo> columns_;
    std::vector<std::vector<char>> buffers_;
    std::vector<short> nulls_;
};

}  // namespace

std::string TFirebirdConnection::Unavailable() { return std::string(); }

void TFirebirdConnection::Open() {
    if (Connected()) return;
    // The embedded engine runs threads of its own: they are stopped at the
    // end of the program, before the leak checks of the sanitizers run.
    static const bool stopAtExit = [] {
        std::atexit([] { fb_shutdown(0, fb_shutrsn_app_stopped); });
        return true;
    }();
    (void)stopAtExit;
    if (!std::filesystem::exists(plugin_))
        throw EDatabaseError("Firebird's engine plugin " + plugin_ + " is not installed (firebird3.0-server-core)");
    if (!std::filesystem::exists(path_)) throw EDatabaseError("The database file " + path_ + " does not exist");
    std::string dpb = {static_cast<char>(isc_dpb_version1)};
    auto add = [&](char item, const std::string& value) {
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY status;
    auto h = std::make_unique<Handles>();
    isc_attach_database(status, 0, path_.c_str(), &h->Db, static_cast<short>(dpb.size()), dpb.data());
    Check(status, "opening " + path_);
    static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                         isc_tpb_wait};
    isc_start_transaction(status, &h->Tr, 1, &h->Db, static_cast<unsigned short>(sizeof tpb), tpb);
    Check(status, "starting a transaction");
    h_ = std::move(h);
}

void TFirebirdConnection::Close() {
    if (!h_) return;
    ISC_STATUS_ARRAY status;
    if (h_->Tr) isc_rollback_transaction(status, &h_->Tr);
    isc_detach_database(status, &h_->Db);
    h_.reset();
    explicitTransaction_ = false;
}

int64_t TFirebirdConnection::Execute(const TStatement& statement) {
    CheckConnected();
    if (!statement.Bindings.empty()) throw EDatabaseError("The Firebird test connection takes no parameters");
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, &h_->Db, &h_->Tr, 0, statement.Sql.c_str(), SQL_DIALECT_V6, nullptr);
    Check(status, "executing: " + statement.Sql);
    if (!explicitTransaction_) {
        isc_commit_retaining(status, &h_->Tr);
        Check(status, "committing");
    }
    return -1;
}

std::unique_ptr<TDbCursor> TFirebirdConnection::OpenCursor(const TStatement& statement) {
    CheckConnected();
    if (!statement.Bindings.empty()) throw EDatabaseError("The Firebird test connection takes no parameters");
    return std::make_unique<TFirebirdCursor>(*h_, statement.Sql);
}

void TFirebirdConnection::Prepare(const std::string& sql) {
    CheckConnected();
    TStatementHandle prepared(*h_, sql);
}

void TFirebirdConnection::StartTransaction() {
    CheckConnected();
    if (explicitTransaction_) throw EDatabaseError("A transaction is already open");
    explicitTransaction_ = true;
}

void TFirebirdConnection::Commit() {
    if (!explicitTransaction_) throw EDatabaseError("No transaction is open");
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &h_->Tr);
    explicitTransaction_ = false;
    Check(status, "committing");
}

void TFirebirdConnection::Rollback() {
    if (!explicitTransaction_) throw EDatabaseError("No transaction is open");
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &h_->Tr);
    explicitTransaction_ = false;
    Check(status, "rolling back");
}

#else  // no libfbclient at build time: every use reports why

struct TFirebirdConnection::Handles {};

std::string TFirebirdConnection::Unavailable() { return "libfbclient is not installed (firebird-dev)"; }
void TFirebirdConnection::Open() { throw EDatabaseError(Unavailable()); }
void TFirebirdConnection::Close() {}
int64_t TFirebirdConnection::Execute(const TStatement&) { throw EDatabaseError(Unavailable()); }
std::unique_ptr<TDbCursor> TFirebirdConnection::OpenCursor(const TStatement&) { throw EDatabaseError(Unavailable()); }
void TFirebirdConnection::Prepare(const std::string&) { throw EDatabaseError(Unavailable()); }
void TFirebirdConnection::StartTransaction() { throw EDatabaseError(Unavailable()); }
void TFirebirdConnection::Commit() { throw EDatabaseError(Unavailable()); }
void TFirebirdConnection::Rollback() { throw EDatabaseError(Unavailable()); }

#endif

TFirebirdConnection::TFirebirdConnection(std::string databasePath, std::string enginePlugin)
    : path_(std::move(databasePath)), plugin_(std::move(enginePlugin)) {}

TFirebirdConnection::~TFirebirdConnection() { Close(); }

std::string TFirebirdConnection::DefaultEnginePlugin() {
    return "/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so";
}

bool TFirebirdConnection::Connected() const { return h_ != nullptr; }

std::vector<std::string> TFirebirdConnection::GetTableNames(bool includeViews) {
    TStatement s;
    s.Sql = std::string("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0") +
            (includeViews ? "" : " and rdb$view_blr is null") + " order by 1";
    std::unique_ptr<TDbCursor> cursor = OpenCursor(s);
    std::vector<std::string> names;
    TDbValue value;
    TDbValue* values[] = {&value};
    while (cursor->Fetch(values)) names.push_back(value.AsString());
    return names;
}
