/*
 * Sends a script to the server one batch at a time and reports what happened to each. Execute
 * opens the connection if needed and calls RunStatements, which takes stretches from the scanner,
 * cleans them with StripTerminator and SkipDefinitionComments, and hands them to RunStatement.
 * That method raises the statement events, feeds the trace and adds up the row counts. RunScript
 * sits on top and decides about the transaction, borrowing OnBeforeStatementExec to keep a record
 * when there is none to confirm. SetConnection has to come before any run. Texts for the trace,
 * the commit question and rewritten errors pass through Masked, while the connection gets the real
 * text.
 */
#include "catalog/ScriptRunner.h"

#include "catalog/ScriptSqlScanner.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/sys/Stream.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <atomic>

namespace {

// The atomic covers the swap of the pointer, not the life of the object. RunStatement loads it
// once and uses it until the statement is done, so a trace must outlive the statements that were
// running when it was replaced.
std::atomic<TStatementTrace*> gTrace{nullptr};

constexpr size_t kStreamBlock = 10000;

// Selects the errors that OnStatementError may decide about; others leave the run at once. The
// last test compares the whole message, so a changed wording at the place that throws it would end
// the match.
bool IsStatementError(const Exception& e) {
    return dynamic_cast<const EDatabaseError*>(&e) || dynamic_cast<const EOSError*>(&e) ||
           e.Message() == "BLOB file error.";
}

// One line from pos (up to its LF, without a final CR, trimmed); false when
// no LF ends it.
bool ReadLine(const std::string& text, size_t& pos, std::string& line) {
    // pos moves only when a line was found, so after a false the caller still stands at the
    // unfinished last line. "a\r\nb" read from 0 gives "a" and moves pos to 3; the next call
    // returns false.
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos)
        return false;
    size_t end = lf;
    if (end > pos && text[end - 1] == '\r')
        --end;
    line = Trim(text.substr(pos, end - pos));
    pos = lf + 1;
    return true;
}

// Removes whole CR LF pairs from both ends and leaves a lone LF or CR alone: "\r\n\r\nSELECT
// 1\r\n" becomes "SELECT 1".
std::string TrimCrLfPairs(std::string s) {
    while (s.size() >= 2 && s.compare(0, 2, "\r\n") == 0)
        s.erase(0, 2);
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.erase(s.size() - 2);
    return s;
}

}  // namespace

void SetStatementTrace(TStatementTrace* trace) { gTrace.store(trace); }
TStatementTrace* StatementTrace() { return gTrace.load(); }

void TADOBatchSql::SetConnection(TDbConnection* connection, TProviderName provider) {
    connection_ = connection;
    // The name is fetched through the callback on each GetScannerKind call, so a provider that
    // changes later is noticed without another SetConnection.
    provider_ = std::move(provider);
}

int TADOBatchSql::GetScannerKind() const {
    if (!connection_ || !provider_)
        return 6;
    std::string p = UpperCase(provider_());
    // Compares prefixes, so that names with a version suffix such as SQLNCLI11 match as well.
    if (p.compare(0, 8, "SQLOLEDB") == 0 || p.compare(0, 7, "SQLNCLI") == 0)
        return 3;
    return 6;
}

// The result goes to the statement events; the server and the trace get the untrimmed text.
std::string TADOBatchSql::TrimStatement(const std::string& text) {
    std::string s = Trim(text);
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 32)
        s.pop_back();
    return s;
}

// Works from the end backwards. "SELECT 1\r\nGO 5" first loses " 5", then "GO", then the line end,
// and leaves "SELECT 1". A text that merely ends in a number, such as "SELECT 1" itself, is
// returned as soon as no GO is found before the digits.
std::string TADOBatchSql::StripTerminator(const std::string& text) {
    std::string s = text;
    auto trimRight = [&s] {
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
            s.pop_back();
    };
    trimRight();
    // A repeat count after GO goes first, when GO stands before it.
    size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
        --digits;
    if (digits < s.size()) {
        size_t g = digits;
        while (g > 0 && (s[g - 1] == ' ' || s[g - 1] == '\t'))
            --g;
        if (g < digits && g >= 2 && SameText(std::string_view(s).substr(g - 2, 2), "GO") &&
            (g == 2 || static_cast<unsigned char>(s[g - 3]) <= 32))
            s.erase(g);
        else
            return s;
    }
    // GO must be the whole text or follow a blank or control character, so a name such as "cargo"
    // at the end stays whole.
    if (s.size() >= 2 && SameText(std::string_view(s).substr(s.size() - 2), "GO") &&
        (s.size() == 2 || static_cast<unsigned char>(s[s.size() - 3]) <= 32))
        s.erase(s.size() - 2);
    trimRight();
    return s;
}

std::string TADOBatchSql::SkipDefinitionComments(const std::string& text) {
    std::string s = text;
    size_t pos = 0;
    std::string line;
    // Looks only at lines that begin within the first 500 characters, and stops earlier at the
    // first line that is neither blank nor a comment.
    while (pos < 500 && pos < s.size()) {
        size_t lineStart = pos;
        (void)lineStart;
        if (!ReadLine(s, pos, line))
            break;
        if (line.compare(0, 17, "-- Definition for") == 0) {
            // Reads ahead over blank lines and bare "--" lines, moving pos past each. The line
            // that ends the loop stays in the text, even when it has no LF and ReadLine reports
            // false.
            size_t next = pos;
            std::string after;
            bool more = false;
            while ((more = ReadLine(s, next, after)) && (after.empty() || after == "--"))
                pos = next;
            // Everything up to the first line after the header goes.
            s.erase(0, pos);
            // Another comment may be a further header. The recursion ends because each round has
            // removed at least the header line.
            if (more && after.compare(0, 2, "--") == 0)
                return SkipDefinitionComments(s);
            return s;
        }
        if (!line.empty() && line.compare(0, 2, "--") != 0)
            break;
    }
    return s;
}

std::string TADOBatchSql::Masked(const std::string& text) const {
    std::string r = text;
    for (const std::string& secret : Secrets) {
        // An empty secret would be found at each position, and the loop below would insert stars
        // without end.
        if (secret.empty())
            continue;
        // A quoted literal keeps its quotes around the stars.
        const bool quoted = secret.size() >= 2 && secret.front() == '\'' && secret.back() == '\'';
        const std::string stars = quoted ? "'****'" : "****";
        // Goes on after the inserted stars; otherwise a secret made of stars would be found again
        // in its own replacement.
        for (size_t p = r.find(secret); p != std::string::npos; p = r.find(secret, p + stars.size()))
            r.replace(p, secret.size(), stars);
    }
    return r;
}

void TADOBatchSql::Execute() {
    if (!connection_)
        throw EDatabaseError("Connection component not defined.");
    // Raised before the connection opens and before Sql is read, so a handler can still change the
    // script.
    if (OnBeforeExecute)
        OnBeforeExecute(*this);
    if (!connection_->Connected())
        connection_->Open();
    // Assigned only when the run completes: after an exception RowsAffected() keeps the earlier
    // value and OnAfterExecute is not raised.
    rowsAffected_ = RunStatements();
    if (OnAfterExecute)
        OnAfterExecute(*this);
}

void TADOBatchSql::RunStatement(const std::string& text, int64_t& total) {
    bool skip = false;
    int res = 0;
    std::string trimmed = TrimStatement(text);
    // A handler that sets skip can also supply the count: skip with res = 3 adds 3 to the total.
    // Without skip, the server's count replaces res.
    if (OnBeforeStatementExec)
        OnBeforeStatementExec(*this, trimmed, skip, res);
    if (!skip) {
        TStatementTrace* trace = StatementTrace();
        if (trace)
            trace->WillExecute(Masked(text));
        int64_t n = 0;
        try {
            n = connection_->Execute(text);
        } catch (const Exception& e) {
            // A failure must carry a description, because an empty one tells the trace that the
            // statement succeeded.
            if (trace)
                trace->ExecuteComplete(Masked(text), -1, e.Message().empty() ? "Unknown error." : Masked(e.Message()));
            throw;
        }
        if (trace)
            trace->ExecuteComplete(Masked(text), n, {});
        // A negative row count is taken as 0, so it cannot lower the total; the trace has already
        // been given the raw number.
        res = static_cast<int>(n < 0 ? 0 : n);
    }
    // Added before the event below, so a handler that changes res there does not alter the total.
    total += res;
    if (OnAfterStatementExec)
        OnAfterStatementExec(*this, trimmed, res);
}

int64_t TADOBatchSql::RunStatements() {
    if (GetScannerKind() != 3)
        throw EDatabaseError("Unknown OLE DB Provider name.");
    TScriptMsSqlScanner scanner;
    scanner.ReportLineEnds = true;
    std::string buffer = SqlStream ? std::string() : Sql;
    bool streamLeft = SqlStream != nullptr;
    size_t consumed = 0;
    scanner.SetText(buffer);
    int64_t total = 0;
    for (;;) {
        if (SqlStream) {
            // Drops what the last round used up. After a read, consumed is 0, so the same
            // statement is scanned again from its beginning with more text behind it.
            buffer.erase(0, consumed);
            consumed = 0;
            scanner.SetText(buffer);
        }
        int start = 0, length = 0, line = 0;
        std::string statement;
        scanner.ExtractStatement(start, length, statement, line);
        // A stretch that touches the end of the buffer may be cut in the middle, so another block
        // is appended before it is believed.
        if (streamLeft && static_cast<size_t>(start - 1 + length) >= buffer.size()) {
            char block[kStreamBlock];
            int64_t n = SqlStream->Read(block, kStreamBlock);
            if (n > 0) {
                buffer.append(block, static_cast<size_t>(n));
                continue;
            }
            // Nothing more to read: the same stretch is scanned once more, and now the end of the
            // buffer counts as the end of the script.
            streamLeft = false;
            scanner.SetText(buffer);
            continue;
        }
        if (length == 0)
            break;
        consumed = static_cast<size_t>(start - 1 + length);
        // A lone GO or mere line ends give no statement. consumed is already set, so a stream
        // still moves on past them.
        if (statement.empty())
            continue;
        int repeat = scanner.GoCount();
        // Cuts the stretch out of the buffer instead of sending the scanner's statement, whose
        // blanks and line ends have been rewritten. The position is 1-based, hence start - 1.
        std::string text = StripTerminator(buffer.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
        text = SkipDefinitionComments(text);
        // The line ends left over from the previous GO.
        size_t first = 0;
        while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32)
            ++first;
        text.erase(0, first);
        // Separators alone are no statement (the server would refuse a lone
        // ";"), with or without comments beside them.
        auto onlySeparators = [](const std::string& s) {
            return std::all_of(s.begin(), s.end(), [](char c) { return c == ';' || static_cast<unsigned char>(c) <= 32; });
        };
        if (onlySeparators(statement) || onlySeparators(text))
            continue;
        // "GO 3" sends the same text three times, each with its own events and its own error
        // handling.
        for (int i = 0; i < repeat; ++i) {
            try {
                RunStatement(text, total);
            } catch (const Exception& e) {
                if (!IsStatementError(e) || !OnStatementError)
                    throw;
                // Stopping is the default: a handler has to clear stop for the run to go on with
                // the next repeat or statement.
                bool stop = true;
                OnStatementError(*this, e, stop);
                if (stop)
                    throw;
            }
        }
    }
    return total;
}

void RunScript(TADOBatchSql& runner, const std::string& script, const std::string& prefix,
               TScriptConfirmation* confirmation, bool confirm) {
    if (Trim(script).empty())
        return;
    TDbConnection* connection = runner.Connection();
    if (!connection)
        throw EDatabaseError("Connection component not defined.");
    if (!connection->Connected())
        connection->Open();
    if (confirm) {
        // Work already open on the connection is committed first, so a later rollback covers this
        // script alone.
        if (connection->InTransaction())
            connection->Commit();
        connection->StartTransaction();
        try {
            runner.Sql = prefix + script;
            runner.Execute();
        } catch (Exception& e) {
            // The script or the server may have ended the transaction already, so a rollback is
            // tried only while one is open.
            if (connection->InTransaction())
                connection->Rollback();
            e.SetMessage(runner.Masked(e.Message()));
            throw;
        } catch (...) {
            if (connection->InTransaction())
                connection->Rollback();
            throw;
        }
        // The question shows the script without the prefix, although both have run. No
        // confirmation object counts as a no.
        bool yes = confirmation && confirmation->ConfirmCommit("Commit transaction?\r\n\r\n" + runner.Masked(script));
        if (!yes) {
            connection->Rollback();
            // The message is empty, so callers recognise a declined run by the exception's type.
            throw ETransactionRollback("");
        }
        connection->Commit();
        return;
    }
    if (connection->InTransaction())
        connection->Commit();
    std::string executed, current;
    auto previous = std::move(runner.OnBeforeStatementExec);
    // Stands in for the caller's handler, which is not called during this run. A statement moves
    // to executed when the next one begins, so current is the one that was running at a failure.
    // The lambda refers to local variables, so each way out of the function has to put the old
    // handler back.
    runner.OnBeforeStatementExec = [&](TADOBatchSql&, const std::string& sql, bool&, int&) {
        if (!current.empty())
            executed += executed.empty() ? current : "\r\n\r\n" + current;
        current = sql;
    };
    try {
        runner.Sql = script;
        runner.Execute();
    } catch (Exception& e) {
        runner.OnBeforeStatementExec = std::move(previous);
        executed = TrimCrLfPairs(executed);
        current = TrimCrLfPairs(current);
        // Nothing had started, for instance because the provider was refused, so there is no
        // statement to name.
        if (current.empty())
            throw;
        std::string message = current + "\r\n\r\n" + e.Message();
        if (!executed.empty())
            message += "\r\n\r\nThe following SQL statements have been executed and cannot be canceled:\r\n\r\n" +
                       executed;
        e.SetMessage(runner.Masked(message));
        throw;
    } catch (...) {
        runner.OnBeforeStatementExec = std::move(previous);
        throw;
    }
    runner.OnBeforeStatementExec = std::move(previous);
}
