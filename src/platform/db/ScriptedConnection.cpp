/*
 * Plays back a recorded conversation in place of a database server. LoadText parses the
 * conversation into script_, a map from normalized statement text to a queue of answers. Execute
 * and OpenCursor both go through Respond, which logs the statement, applies the failures asked for
 * and picks the next answer, so LoadText has to run before the statements are sent. The length of
 * log_ is also the statement counter, so clearing the log restarts the numbering that failures
 * refer to. Cursors read the stored answers in place and must not outlive the connection.
 */
#include "platform/db/ScriptedConnection.h"

#include "platform/db/OdbcTypes.h"
#include "platform/sys/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Turns CR LF and a lone CR into a line feed and drops line feeds at the end, so "SELECT 1\r\n"
// and "SELECT 1" are the same key. Blanks, letter case and leading line breaks still count.
// Recording and lookup must both go through here, or their keys would not meet.
std::string Normalize(std::string_view sql) {
    std::string r;
    r.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '\r') {
            r += '\n';
            if (i + 1 < sql.size() && sql[i + 1] == '\n')
                ++i;
        } else {
            r += sql[i];
        }
    }
    // The blank lines that separate a statement from the next directive are collected as SQL
    // lines, so they have to go here.
    while (!r.empty() && r.back() == '\n')
        r.pop_back();
    return r;
}

// A final line feed does not add an empty line, and an empty text gives no lines at all. The CR of
// a CR LF file is cut off each line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty fields are kept: "a", two tabs and "b" give three parts, and an empty line gives one empty
// part. The count of parts is what LoadText checks a line against.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

// Holds a reference to the answer, not a copy. Recording more answers does not disturb an open
// cursor, because a map keeps its nodes in place and appending to a deque leaves references to its
// elements valid.
class ScriptCursor : public TDbCursor {
public:
    explicit ScriptCursor(const TScriptedConnection::Answer& answer) : answer_(answer) {}
    const std::vector<TColumnInfo>& Columns() const override { return answer_.Columns; }
    // The caller passes one pointer for each value of the row. After the last row it keeps
    // returning false and leaves the values untouched.
    bool Fetch(TDbValue* const* values) override {
        if (next_ >= answer_.Rows.size())
            return false;
        const std::vector<TDbValue>& row = answer_.Rows[next_++];
        for (size_t i = 0; i < row.size(); ++i)
            *values[i] = row[i];
        return true;
    }

private:
    const TScriptedConnection::Answer& answer_;
    size_t next_ = 0;
};

}  // namespace

TScriptedConnection::TScriptedConnection() = default;
TScriptedConnection::~TScriptedConnection() = default;

// Reads in binary mode, so the line ends arrive as they are in the file and SplitLines deals with
// them. The path serves as the source name in error messages.
void TScriptedConnection::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EDatabaseError("Cannot read the conversation file '" + path + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    LoadText(ss.str(), path);
}

// Walks the lines with one open section at a time: a line that begins with @@ changes the section,
// any other line belongs to the open one. A statement is stored only when the next one, @@ end or
// the end of the text closes it, so an error keeps the statements finished before it in script_.
void TScriptedConnection::LoadText(const std::string& text, const std::string& sourceName) {
    std::vector<std::string> lines = SplitLines(text);
    size_t lineNo = 0;
    // Always throws, and the code after each check relies on that. It reads lineNo by reference,
    // so the message names the line being parsed at that moment.
    auto fail = [&](const std::string& why) {
        throw EDatabaseError(sourceName + ":" + std::to_string(lineNo) + ": " + why);
    };
    enum class Section { None, Sql, Columns, Rows } section = Section::None;
    std::string sql;
    std::vector<std::string> sqlLines;
    Answer answer;
    bool pending = false;
    // Stores the gathered answer under its statement. Repeating a text appends to the same queue,
    // which is how one statement gets several answers in order.
    auto finish = [&] {
        if (!pending)
            return;
        if (!answer.IsError && !answer.HasResult)
            fail("the statement has no answer (@@ columns, @@ affected or @@ error)");
        script_[Normalize(sql)].answers.push_back(std::move(answer));
        // Moving from an Answer leaves its flags and numbers as they were, so a fresh one is
        // needed before the next statement.
        answer = Answer{};
        pending = false;
    };
    // Acts only when the SQL section is the one being left. The joined text then stays in sql
    // through the columns and rows until finish uses it as the key.
    auto endSql = [&] {
        if (section == Section::Sql) {
            sql.clear();
            for (size_t i = 0; i < sqlLines.size(); ++i)
                sql += (i ? "\n" : "") + sqlLines[i];
            sqlLines.clear();
        }
    };
    // Undoes the escapes and then converts by column type. Null is tested on the raw text, so only
    // a cell that is exactly \N is null. A backslash at the very end stays a backslash. The escape
    // \e adds nothing: it lets a one-column row hold an empty string, since an empty line would be
    // skipped.
    auto parseValue = [&](const TColumnInfo& col, const std::string& raw, TDbValue& v) {
        if (raw == "\\N") {
            v.Clear();
            return;
        }
        std::string s;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                s += raw[i];
                continue;
            }
            char c = raw[++i];
            switch (c) {
            case 't': s += '\t'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case '\\': s += '\\'; break;
            case 'e': break;
            default: fail(std::string("unknown escape \\") + c);
            }
        }
        switch (col.DataType) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
            int64_t n;
            // The whole text must be used up, so "12a" and an empty cell are refused, and so is a
            // number beyond 64 bits.
            auto r = std::from_chars(s.data(), s.data() + s.size(), n);
            if (r.ec != std::errc() || r.ptr != s.data() + s.size())
                fail("'" + s + "' is not an integer (column " + col.Name + ")");
            v.SetInteger(n);
            return;
        }
        case ftBoolean:
            if (s == "1" || s == "true" || s == "True")
                v.SetBoolean(true);
            else if (s == "0" || s == "false" || s == "False")
                v.SetBoolean(false);
            else
                fail("'" + s + "' is not a Boolean (column " + col.Name + ")");
            return;
        case ftFloat: {
            char* end = nullptr;
            double d = StrToDoubleC(s.c_str(), &end);
            // Emptiness is tested on its own, because the end pointer of an empty text stands at
            // the terminator as well.
            if (s.empty() || *end)
                fail("'" + s + "' is not a number (column " + col.Name + ")");
            v.SetFloat(d);
            return;
        }
        case ftBCD: case ftFMTBcd: {
            TBcd b;
            if (!TryStrToBcd(s, b))
                fail("'" + s + "' is not a decimal (column " + col.Name + ")");
            v.SetBcd(b);
            return;
        }
        case ftCurrency: {
            int64_t units;
            if (!TryStrToCurrency(s, units))
                fail("'" + s + "' is not a currency value (column " + col.Name + ")");
            v.SetCurrency(units);
            return;
        }
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
            TDateTime d;
            if (!TryIsoTextToDateTime(s, d))
                fail("'" + s + "' is not a date or time (column " + col.Name + ")");
            v.SetDateTime(d);
            return;
        }
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob: {
            // The prefix has two characters, so an even total length means whole pairs of digits.
            // "0x" alone is a value of no bytes.
            if (s.rfind("0x", 0) != 0 || s.size() % 2 != 0)
                fail("bytes are written as 0x and hexadecimal digits (column " + col.Name + ")");
            std::string bytes;
            for (size_t i = 2; i < s.size(); i += 2) {
                unsigned byte;
                auto r = std::from_chars(s.data() + i, s.data() + i + 2, byte, 16);
                // Checking the end pointer catches a pair such as "1G", where parsing stops after
                // one good digit.
                if (r.ec != std::errc() || r.ptr != s.data() + i + 2)
                    fail("'" + s + "' is not hexadecimal (column " + col.Name + ")");
                bytes += static_cast<char>(byte);
            }
            v.SetBytes(bytes);
            return;
        }
        default:
            v.SetString(s);
            return;
        }
    };

    for (lineNo = 1; lineNo <= lines.size(); ++lineNo) {
        const std::string& line = lines[lineNo - 1];
        if (line.rfind("@@", 0) == 0) {
            // Must run before the section changes, because endSql looks at the section being left.
            endSql();
            std::istringstream words(line.substr(2));
            std::string word;
            words >> word;
            if (word == "query" || word == "exec") {
                // Closes the previous statement first. Its text is still in sql, since the lines
                // of the new one gather in sqlLines.
                finish();
                pending = true;
                section = Section::Sql;
            } else if (!pending) {
                fail("'" + line + "' before any @@ query or @@ exec");
            } else if (word == "columns") {
                section = Section::Columns;
                // The header alone counts as a result, so a query without @@ rows is valid and
                // returns no rows.
                answer.HasResult = true;
            } else if (word == "rows") {
                if (answer.Columns.empty())
                    fail("@@ rows without @@ columns");
                section = Section::Rows;
            } else if (word == "affected") {
                long long n = 0;
                if (!(words >> n))
                    fail("@@ affected needs a number");
                answer.HasResult = true;
                answer.Affected = n;
                section = Section::None;
            } else if (word == "error") {
                answer.IsError = true;
                if (!(words >> answer.SqlState >> answer.NativeError) || answer.SqlState.size() != 5)
                    fail("@@ error needs a SQLSTATE of five characters and a native code");
                std::getline(words >> std::ws, answer.Message);
                section = Section::None;
            } else if (word == "end") {
                finish();
                section = Section::None;
            } else {
                fail("unknown directive '" + line + "'");
            }
            continue;
        }
        switch (section) {
        case Section::Sql:
            // Everything up to the next directive is SQL, including blank lines and lines that
            // begin with #, which the other sections skip.
            sqlLines.push_back(line);
            break;
        case Section::Columns: {
            if (line.empty() || line[0] == '#')
                break;
            std::vector<std::string> parts = SplitTabs(line);
            if (parts.size() != 2)
                fail("a column is its name, a tab and its type");
            TColumnInfo col;
            col.Name = parts[0];
            std::string type = parts[1];
            int a = 0, b = 0;
            bool max = false;
            std::string base = type;
            // Splits "decimal(18,4)" into the base "decimal", a = 18 and b = 4. "nvarchar(max)"
            // sets max and leaves both numbers 0.
            if (size_t open = type.find('('); open != std::string::npos) {
                base = type.substr(0, open);
                std::string args = type.substr(open + 1, type.find(')') - open - 1);
                if (args == "max" || args == "MAX")
                    max = true;
                else {
                    a = std::atoi(args.c_str());
                    if (size_t comma = args.find(','); comma != std::string::npos)
                        b = std::atoi(args.c_str() + comma + 1);
                }
            }
            TFieldType ft;
            if (base.rfind("ft", 0) == 0 && FieldTypeFromName(base, ft)) {
                col.DataType = ft;
                // Decimal types keep the scale in Size and the digits in Precision: "ftBCD(18,4)"
                // gives Size 4 and Precision 18. For other types the first number is the size.
                col.Size = (ft == ftBCD || ft == ftFMTBcd) ? b : a;
                col.Precision = (ft == ftBCD || ft == ftFMTBcd) ? a : 0;
            } else {
                TOdbcColumnDesc d;
                d.TypeName = base;
                // A size of 0 is what makes the type table choose the long kind, so
                // "nvarchar(max)" becomes ftWideMemo. The SQL type stays 0, and the name alone
                // decides.
                d.ColumnSize = max ? 0 : a;
                d.DecimalDigits = b;
                TOdbcFieldInfo f = OdbcColumnToField(d, TOdbcDialect::SqlServer);
                if (f.DataType == ftUnknown)
                    fail("unknown column type '" + type + "'");
                col.DataType = f.DataType;
                col.Size = f.Size;
                col.Precision = f.Precision;
            }
            col.TypeName = type;
            answer.Columns.push_back(col);
            break;
        }
        case Section::Rows: {
            if (line.empty() || line[0] == '#')
                break;
            std::vector<std::string> parts = SplitTabs(line);
            if (parts.size() != answer.Columns.size())
                fail("a row of " + std::to_string(parts.size()) + " values for " +
                     std::to_string(answer.Columns.size()) + " columns");
            std::vector<TDbValue> row(parts.size());
            for (size_t i = 0; i < parts.size(); ++i)
                parseValue(answer.Columns[i], parts[i], row[i]);
            answer.Rows.push_back(std::move(row));
            break;
        }
        case Section::None:
            if (!line.empty() && line[0] != '#')
                fail("text outside a section: '" + line + "'");
            break;
        }
    }
    // The loop leaves lineNo one past the end, so it is set back for errors that finish may raise.
    // The end of the text then closes the last statement as @@ end would.
    lineNo = lines.size();
    endSql();
    finish();
}

// An empty message switches the failure off, since Open tests for emptiness.
void TScriptedConnection::FailOpen(std::string message) { openFailure_ = std::move(message); }

// Numbers follow the log, where transaction entries count too: after StartTransaction on an empty
// log, the first statement is number 2. A second call for the same number replaces the first.
void TScriptedConnection::FailStatement(int n, std::string sqlState, std::string message, int nativeError) {
    failures_[n] = Failure{std::move(sqlState), std::move(message), nativeError};
}

void TScriptedConnection::LoseConnectionAt(int n) { lostAt_ = n; }

// Opening again does not lift a lost connection: while the log is still as long as lostAt_, the
// next statement loses it again.
void TScriptedConnection::Open() {
    if (!openFailure_.empty())
        throw EDatabaseError(openFailure_, "08001");
    connected_ = true;
}

// An open transaction is dropped without a ROLLBACK entry in the log.
void TScriptedConnection::Close() {
    connected_ = false;
    inTransaction_ = false;
}

void TScriptedConnection::StartTransaction() {
    CheckConnected();
    if (inTransaction_)
        throw EDatabaseError("A transaction is already open");
    log_.push_back("BEGIN TRANSACTION");
    inTransaction_ = true;
}

void TScriptedConnection::Commit() {
    CheckConnected();
    if (!inTransaction_)
        throw EDatabaseError("No transaction is open");
    log_.push_back("COMMIT TRANSACTION");
    inTransaction_ = false;
}

void TScriptedConnection::Rollback() {
    CheckConnected();
    if (!inTransaction_)
        throw EDatabaseError("No transaction is open");
    log_.push_back("ROLLBACK TRANSACTION");
    inTransaction_ = false;
}

bool TScriptedConnection::Knows(const std::string& sql) const { return script_.count(Normalize(sql)) > 0; }

// A statement sent while closed is not logged. After that check it is logged before anything can
// fail, so failed statements are counted and show up in Statements(). A lost connection wins over
// a failure set for the same number, and both win over the recorded answer, which is then not used
// up.
const TScriptedConnection::Answer& TScriptedConnection::Respond(const std::string& sql) {
    CheckConnected();
    log_.push_back(sql);
    int n = static_cast<int>(log_.size());
    if (lostAt_ > 0 && n >= lostAt_) {
        connected_ = false;
        inTransaction_ = false;
        throw EDatabaseError("Communication link failure", "08S01", 10054);
    }
    if (auto f = failures_.find(n); f != failures_.end())
        throw EDatabaseError(f->second.message, f->second.sqlState, f->second.nativeError);
    std::string key = Normalize(sql);
    auto it = script_.find(key);
    if (it == script_.end()) {
        // The recorded text that shares the most leading lines, and the
        // first line where the two part.
        std::vector<std::string> sent = SplitLines(key);
        const std::string* best = nullptr;
        size_t bestSame = 0;
        for (const auto& [text, rec] : script_) {
            std::vector<std::string> lines = SplitLines(text);
            size_t same = 0;
            while (same < lines.size() && same < sent.size() && lines[same] == sent[same])
                ++same;
            // A tie keeps the earlier text in key order. best stays null only when nothing is
            // recorded.
            if (!best || same > bestSame) {
                best = &text;
                bestSame = same;
            }
        }
        std::string message = "The scripted connection has no answer for this statement:\n" + key;
        if (best) {
            std::vector<std::string> lines = SplitLines(*best);
            message += "\nNearest recorded statement differs at line " + std::to_string(bestSame + 1) + ":\n";
            message += "- recorded: " + (bestSame < lines.size() ? lines[bestSame] : std::string("(end of text)")) + "\n";
            message += "+ sent:     " + (bestSame < sent.size() ? sent[bestSame] : std::string("(end of text)"));
        }
        throw EDatabaseError(message, "42000");
    }
    Recorded& rec = it->second;
    // With two recordings, next values of 0, 1, 2 and 3 pick answers 0, 1, 1 and 1. The queue is
    // never empty, because finish creates an entry and fills it in one step.
    const Answer& answer = rec.answers[std::min(rec.next, rec.answers.size() - 1)];
    // Advanced before a recorded error is raised, so a retry of the statement gets the following
    // answer.
    ++rec.next;
    if (answer.IsError)
        throw EDatabaseError(answer.Message, answer.SqlState, answer.NativeError);
    return answer;
}

// Gives -1 when the recorded answer has no @@ affected.
int64_t TScriptedConnection::Execute(const TStatement& statement) {
    const Answer& a = Respond(statement.Sql);
    return a.Affected;
}

std::unique_ptr<TDbCursor> TScriptedConnection::OpenCursor(const TStatement& statement) {
    const Answer& a = Respond(statement.Sql);
    // An answer recorded with @@ affected alone has no columns to read. By now the statement is
    // logged and its answer used up.
    if (a.Columns.empty())
        ThrowReturnsNoRows(statement.Sql);
    return std::make_unique<ScriptCursor>(a);
}

// The SQL comments serve as keys into the script, so the conversation must hold an entry for the
// one asked for. The request is logged and counted like any other statement.
std::vector<std::string> TScriptedConnection::GetTableNames(bool includeViews) {
    TStatement st;
    st.Sql = includeViews ? "-- table and view names" : "-- table names";
    std::unique_ptr<TDbCursor> cursor = OpenCursor(st);
    std::vector<std::string> names;
    TDbValue v;
    std::vector<TDbValue> row(cursor->Columns().size());
    std::vector<TDbValue*> ptrs;
    // The pointers go into row, so row must keep its size from here on.
    for (TDbValue& x : row)
        ptrs.push_back(&x);
    while (cursor->Fetch(ptrs.data()))
        names.push_back(row[0].AsString());
    return names;
}
