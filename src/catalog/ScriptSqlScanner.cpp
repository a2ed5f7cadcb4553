/*
 * Cuts SQL scripts into tokens and statements for several dialects. ExtractStatement drives the
 * work: it pulls tokens through NextToken, asks IsStatementEnd after each, and then calls
 * AdjustStatement and StatementEnded. A dialect changes the result by replacing these steps or
 * ReadToken. All of them share text_, pos_ and line_, so SetText comes first and successive
 * ExtractStatement calls go on where the last one stopped. The SQL Server scanner ends a statement
 * at GO, the PostgreSQL one at ";" outside a rule's actions, and the MySQL one at ";" or a
 * delimiter set by the script.
 */
#include "catalog/ScriptSqlScanner.h"

#include "platform/sys/SysUtils.h"

#include <cctype>
#include <cstring>

namespace {

// The dot and "$" belong to a word, so "dbo.Table1" is one token and so is a "$$" delimiter. Bytes
// above 127 do not, and reach the caller one by one as tkUnknown.
bool IsWordChar(char c) {
    return c == '$' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

// The test for 0 is needed because strchr also finds the terminating zero of its string.
bool IsOperatorChar(char c) { return c != 0 && std::strchr("~!#%?|=+-<>/*^@", c) != nullptr; }

bool IsKeyword(const std::string& word) {
    static const char* const keywords[] = {"select", "update", "delete", "create", "drop",  "explain",
                                           "from",   "where",  "order",  "by",     "group", "having",
                                           "set",    "values", "into",   "union",  "all",   "distinct",
                                           "left",   "right",  "on",     "join",   "outer", "inner"};
    std::string lower = LowerCase(word);
    for (const char* k : keywords)
        if (lower == k)
            return true;
    return false;
}

}  // namespace

// ---- TScriptScanner ----

void TScriptScanner::SetText(std::string text) {
    // Rewinds position and line count only. What a dialect remembers, such as the MySQL
    // delimiter_, is not touched here.
    text_ = std::move(text);
    pos_ = 0;
    line_ = 1;
}

int TScriptScanner::ReadToken(std::string& text) {
    if (pos_ >= text_.size()) {
        text.clear();
        return tkEnd;
    }
    text = std::string(1, text_[pos_++]);
    return tkUnknown;
}

// Skipped comments and line ends still count in line_, because ReadToken has advanced it before
// they are dropped here.
int TScriptScanner::NextToken(std::string& text) {
    for (;;) {
        int kind = ReadToken(text);
        if (kind == tkComment && !KeepComments)
            continue;
        if (kind == tkLineEnd && !ReportLineEnds)
            continue;
        return kind;
    }
}

// ---- TScriptSqlScanner ----

bool TScriptSqlScanner::IsLineComment(size_t pos) const {
    return pos + 1 < text_.size() && text_[pos] == '/' && text_[pos + 1] == '/';
}

// The order of the tests matters: "/" and "-" are operators too, so comments have to be recognised
// before operators.
int TScriptSqlScanner::ReadToken(std::string& text) {
    const std::string& s = text_;
    while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t'))
        ++pos_;
    if (pos_ >= s.size()) {
        text.clear();
        return tkEnd;
    }
    size_t start = pos_;
    char c = s[pos_];
    if (c == '\r' || c == '\n') {
        // CR LF is one line end and counts once; a lone CR or LF counts as well.
        pos_ += (c == '\r' && pos_ + 1 < s.size() && s[pos_ + 1] == '\n') ? 2 : 1;
        ++line_;
        text = s.substr(start, pos_ - start);
        return tkLineEnd;
    }
    if (IsLineComment(pos_)) {
        // The comment takes its LF with it, so no tkLineEnd follows and the line has to be counted
        // here.
        size_t lf = s.find('\n', pos_);
        pos_ = lf == std::string::npos ? s.size() : lf + 1;
        if (lf != std::string::npos)
            ++line_;
        text = s.substr(start, pos_ - start);
        return tkComment;
    }
    if (c == '/' && pos_ + 1 < s.size() && s[pos_ + 1] == '*') {
        size_t end = s.find("*/", pos_ + 2);
        pos_ = end == std::string::npos ? s.size() : end + 2;
        for (size_t i = start; i < pos_; ++i)
            if (s[i] == '\n')
                ++line_;
        text = s.substr(start, pos_ - start);
        return tkComment;
    }
    if (std::strchr("()[]{}", c)) {
        ++pos_;
        text = std::string(1, c);
        return tkBracket;
    }
    if (c == ',' || c == ':' || c == ';') {
        ++pos_;
        text = std::string(1, c);
        return tkSeparator;
    }
    if (IsOperatorChar(c)) {
        ++pos_;
        // Joins just ">=", "<=" and "<>"; any other pair, such as "!=", comes back as two tokens.
        if (pos_ < s.size() && ((c == '>' && s[pos_] == '=') || (c == '<' && (s[pos_] == '=' || s[pos_] == '>'))))
            ++pos_;
        text = s.substr(start, pos_ - start);
        return tkOperator;
    }
    if (c == '"' || c == '\'') {
        ++pos_;
        while (pos_ < s.size()) {
            if (s[pos_] == c) {
                // A doubled quote stays inside the string, so 'it''s' is one token. A string
                // without a closing quote runs to the end of the text.
                if (pos_ + 1 < s.size() && s[pos_ + 1] == c) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (s[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        text = KeepQuotes ? s.substr(start, pos_ - start) : UnquoteString(s.substr(start, pos_ - start));
        return tkString;
    }
    if (IsWordChar(c)) {
        while (pos_ < s.size() && IsWordChar(s[pos_]))
            ++pos_;
        text = s.substr(start, pos_ - start);
        bool digit = text[0] >= '0' && text[0] <= '9';
        // A word that starts with a digit or a dot is a number: "12" is an integer, "1.5" and ".5"
        // are decimals.
        if (text[0] == '.' || (digit && text.find('.') != std::string::npos))
            return tkDecimal;
        if (digit)
            return tkInteger;
        return DetectKeywords && IsKeyword(text) ? tkKeyword : tkIdentifier;
    }
    // A byte that fits nothing above is still consumed, so each call before the end moves forward.
    ++pos_;
    text = std::string(1, c);
    return tkUnknown;
}

bool TScriptSqlScanner::IsStatementEnd(const std::string&, const std::string& tokenText, int) {
    return tokenText == ";";
}

void TScriptSqlScanner::ExtractStatement(int& start, int& length, std::string& statement, int& line) {
    const std::string& s = text_;
    // Returns 2 when a line feed was among the blanks, 1 for other blanks and 0 for none. The
    // caller writes a single character for the whole run, which is how blanks between tokens
    // shrink in the statement.
    auto skipSpace = [&]() {
        bool sawLf = false, sawAny = false;
        bool lf = SkipsLineFeeds();
        while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t' || (lf && s[pos_] == '\n'))) {
            if (s[pos_] == '\n') {
                sawLf = true;
                ++line_;
            }
            sawAny = true;
            ++pos_;
        }
        return sawLf ? 2 : sawAny ? 1 : 0;
    };
    skipSpace();
    // Positions are 1-based. Line ends skipped by the loop below still belong to the stretch, so
    // start and line may lie ahead of the first real token.
    start = static_cast<int>(pos_) + 1;
    line = line_;
    statement.clear();

    std::string token;
    int kind;
    do
        kind = NextToken(token);
    while (kind == tkLineEnd);

    bool terminated = false;
    while (kind != tkEnd) {
        if (IsStatementEnd(statement, token, kind)) {
            terminated = true;
            break;
        }
        if (kind == tkLineEnd) {
            // Keeps the words of two lines apart, without a second blank when the statement
            // already ends in one.
            if (statement.empty() || (statement.back() != ' ' && statement.back() != '\t'))
                statement += ' ';
        } else {
            statement += token;
        }
        int space = skipSpace();
        if (space == 2)
            statement += '\n';
        else if (space == 1)
            statement += ' ';
        kind = NextToken(token);
    }
    // Counts the characters from start up to pos_. For "SELECT 1;" start is 1 and pos_ is 9, which
    // gives 9 with the terminator included; the addition below is 0 for a token of one character.
    length = static_cast<int>(pos_) + 1 - start;
    if (terminated)
        length += static_cast<int>(token.size()) - 1;
    // Keeps the stretch within the text. For "a\nGO" pos_ is 4 and the two-character token makes
    // the length 5, which is cut back to 4.
    if (start + length - 1 > static_cast<int>(s.size()))
        length = static_cast<int>(s.size()) + 1 - start;
    endReached_ = kind == tkEnd;
    // The order matters: AdjustStatement may expose blanks that the trimming then removes, and
    // StatementEnded clears the state that AdjustStatement reads.
    AdjustStatement(statement);
    while (!statement.empty() && (statement.back() == ' ' || statement.back() == '\n' || statement.back() == '\t'))
        statement.pop_back();
    StatementEnded();
}

// Doubles each single quote and encloses the result: it's becomes 'it''s'.
std::string TScriptSqlScanner::QuoteString(std::string_view text) {
    std::string r = "'";
    for (char c : text) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r + "'";
}

std::string TScriptSqlScanner::UnquoteString(std::string_view text) {
    if (text.empty())
        return {};
    // The first character decides which quote is meant. A doubled one becomes one and a single one
    // is dropped, so a missing closing quote does no harm: both 'it''s' and 'it''s without its
    // last quote give it's.
    char q = text[0];
    std::string r;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == q) {
            if (i + 1 < text.size() && text[i + 1] == q) {
                r += q;
                ++i;
            }
            continue;
        }
        r += text[i];
    }
    return r;
}

// ---- SQL Server ----

bool TScriptMsSqlScanner::IsLineComment(size_t pos) const {
    return pos + 1 < text_.size() && text_[pos] == '-' && text_[pos + 1] == '-';
}

int TScriptMsSqlScanner::ReadToken(std::string& text) {
    const std::string& s = text_;
    while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t'))
        ++pos_;
    // Has to come before the general reader, which would return "[" alone as a bracket. A doubled
    // "]" stays inside, so [a]]b] is one token and a GO between brackets cannot end a batch.
    if (pos_ < s.size() && s[pos_] == '[') {
        size_t start = pos_++;
        while (pos_ < s.size()) {
            if (s[pos_] == ']') {
                if (pos_ + 1 < s.size() && s[pos_ + 1] == ']') {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (s[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        text = s.substr(start, pos_ - start);
        return tkQuotedIdentifier;
    }
    // Reads "@id" and "@@ROWCOUNT" as whole identifiers; the general reader would split off each
    // "@" as an operator.
    if (pos_ < s.size() && s[pos_] == '@') {
        size_t start = pos_;
        while (pos_ < s.size() && s[pos_] == '@')
            ++pos_;
        while (pos_ < s.size() && (IsWordChar(s[pos_]) || s[pos_] == '#'))
            ++pos_;
        if (pos_ - start > 1 && IsWordChar(s[pos_ - 1])) {
            text = s.substr(start, pos_ - start);
            return tkIdentifier;
        }
        // No name followed, as in a lone "@", so the position goes back and the general reader
        // takes it.
        pos_ = start;
    }
    return TScriptSqlScanner::ReadToken(text);
}

bool TScriptMsSqlScanner::IsStatementEnd(const std::string&, const std::string& tokenText, int kind) {
    // Strings, comments and bracketed names arrive as other kinds, so a GO inside them does not
    // count.
    if (kind != tkIdentifier && kind != tkKeyword)
        return false;
    if (!SameText(tokenText, "GO"))
        return false;
    const std::string& s = text_;
    // Only blanks between the line's start and GO.
    size_t begin = pos_ - tokenText.size();
    // Walks back to the start of the line: "SELECT 1 GO" does not end a batch, while GO after tabs
    // or spaces does.
    for (size_t i = begin; i > 0; --i) {
        char c = s[i - 1];
        if (c == '\n' || c == '\r')
            break;
        if (c != ' ' && c != '\t')
            return false;
    }
    // Then blanks, an optional count, blanks, and the line's end or a comment.
    size_t p = pos_;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    size_t digits = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        ++p;
    size_t countEnd = p;
    // Digits that run into a word, as in "GO 5x", are not a count, and the line is treated as
    // ordinary text.
    if (countEnd > digits && countEnd < s.size() && IsWordChar(s[countEnd]))
        return false;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    if (p < s.size() && s[p] != '\r' && s[p] != '\n' && !IsLineComment(p))
        return false;
    // Clears the count of an earlier GO, so a plain GO after "GO 5" runs its batch once.
    goCount_ = 1;
    if (countEnd > digits) {
        int n = 0;
        // Nine digits fit an int, so the conversion cannot overflow. "GO 0" is not accepted as an
        // end.
        if (!TryStrToInt(s.substr(digits, std::min<size_t>(countEnd - digits, 9)), n) || n < 1)
            return false;
        goCount_ = n;
        // Moves past the count, which would otherwise become the first token of the next
        // statement.
        pos_ = countEnd;
    }
    return true;
}

// ---- PostgreSQL: ";" ends a statement except inside a rule's action list ----

bool TScriptPgSqlScanner::IsLineComment(size_t pos) const {
    return pos + 1 < text_.size() && text_[pos] == '-' && text_[pos + 1] == '-';
}

bool TScriptPgSqlScanner::IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind) {
    // Inside a rule's action list only brackets of the kind that opened it are counted. In "CREATE
    // RULE r AS ON INSERT TO t DO INSTEAD (a; b);" the first ";" is passed over, ")" brings the
    // depth to 0, and the last ";" ends the statement.
    if (ruleOpen_) {
        char close = ruleOpen_ == '(' ? ')' : ']';
        if (kind == tkBracket && tokenText[0] == ruleOpen_)
            ++ruleDepth_;
        else if (kind == tkBracket && tokenText[0] == close && --ruleDepth_ == 0)
            ruleOpen_ = 0;
        return false;
    }
    if (kind == tkBracket && (tokenText == "(" || tokenText == "[")) {
        // Looks at the text gathered before the bracket: it has to begin with CREATE RULE and end
        // in DO or DO INSTEAD, so other brackets leave ";" in force.
        std::string upper = UpperCase(Trim(statement));
        bool endsDo = upper.size() >= 2 && (upper.compare(upper.size() - 2, 2, "DO") == 0 ||
                                             (upper.size() >= 10 && upper.compare(upper.size() - 10, 10, "DO INSTEAD") == 0));
        if (upper.rfind("CREATE RULE", 0) == 0 && endsDo) {
            ruleOpen_ = tokenText[0];
            ruleDepth_ = 1;
        }
        return false;
    }
    return tokenText == ";";
}

void TScriptPgSqlScanner::StatementEnded() {
    // A list still open at the end of the text must not hide the ";" of the next statement.
    ruleOpen_ = 0;
    ruleDepth_ = 0;
}

// ---- MySQL ----

bool TZMySqlScanner::IsLineComment(size_t pos) const {
    return pos < text_.size() && (text_[pos] == '#' || TScriptSqlScanner::IsLineComment(pos));
}

int TZMySqlScanner::ReadToken(std::string& text) {
    const std::string& s = text_;
    while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t'))
        ++pos_;
    if (pos_ >= s.size())
        return TScriptSqlScanner::ReadToken(text);
    size_t start = pos_;
    char c = s[pos_];
    // "/*!" carries MySQL's versioned statements: not a comment.
    if (c == '/' && pos_ + 2 < s.size() && s[pos_ + 1] == '*' && s[pos_ + 2] == '!') {
        // Steps over the opening mark alone, so that what follows is read as ordinary SQL tokens.
        pos_ += 3;
        text = "/*!";
        return tkOperator;
    }
    if (c == '\'' || c == '"' || c == '`') {
        ++pos_;
        while (pos_ < s.size()) {
            char x = s[pos_];
            // A backslash takes the next character with it, so 'it\'s' is one string. Between
            // backticks it is an ordinary character.
            if (x == '\\' && c != '`' && pos_ + 1 < s.size()) {
                pos_ += 2;
                continue;
            }
            if (x == '\n')
                ++line_;
            ++pos_;
            if (x == c) {
                if (pos_ < s.size() && s[pos_] == c) {
                    ++pos_;
                    continue;
                }
                break;
            }
        }
        // The quotes stay on whatever KeepQuotes says, unlike in the general reader.
        text = s.substr(start, pos_ - start);
        return c == '`' ? tkQuotedIdentifier : tkString;
    }
    return TScriptSqlScanner::ReadToken(text);
}

// Works in one of three modes: a DELIMITER line ends at its line end, a delimiter in force
// replaces ";", and otherwise ";" ends a statement unless a routine's block is open. The last mode
// relies on prev1_ and prev2_, the two tokens before the current one.
bool TZMySqlScanner::IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind) {
    std::string upper = UpperCase(tokenText);
    bool word = kind == tkKeyword || kind == tkIdentifier;
    bool ends = false;
    std::string trimmed = UpperCase(Trim(statement));
    if (trimmed.rfind("DELIMITER ", 0) == 0 || trimmed == "DELIMITER") {
        // Needs ReportLineEnds, because NextToken otherwise drops the line end that this test
        // waits for.
        if (kind == tkLineEnd) {
            // Cuts the ten characters of "DELIMITER " away, so "DELIMITER $$" gives "$$". The
            // minimum covers the bare word, which has nine.
            std::string d = Trim(std::string_view(Trim(statement)).substr(std::min<size_t>(10, Trim(statement).size())));
            // An empty delimiter_ stands for the normal ";" mode, so setting ";" switches back to
            // it.
            delimiter_ = d == ";" ? std::string() : d;
            ends = true;
        }
    } else if (!delimiter_.empty()) {
        if (kind != tkComment && kind != tkString && kind != tkQuotedIdentifier) {
            // A delimiter may span several tokens: "||" arrives as two operators and is complete
            // when the second one joins the gathered text. That token is not yet part of the
            // statement, so tail_ keeps it for AdjustStatement.
            std::string joined = statement + tokenText;
            if (joined.size() >= delimiter_.size() &&
                joined.compare(joined.size() - delimiter_.size(), delimiter_.size(), delimiter_) == 0) {
                tail_ = tokenText;
                ends = true;
            }
        }
    } else {
        if (word && (upper == "FUNCTION" || upper == "PROCEDURE" || upper == "TRIGGER" || upper == "EVENT") &&
            UpperCase(prev1_) == "CREATE")
            routine_ = true;
        if (word && upper == "EVENT" && UpperCase(prev1_) == "ALTER")
            routine_ = true;
        if (routine_) {
            // After END, a ";" or the block's own label closes the innermost block. In "END IF"
            // the next token is IF, so nothing is closed and the search goes on.
            if (afterEnd_ && !labels_.empty() && (tokenText == labels_.back() || tokenText == ";")) {
                labels_.pop_back();
                afterEnd_ = false;
                if (tokenText != ";") {
                    prev2_ = prev1_;
                    prev1_ = tokenText;
                    return false;
                }
            }
            if (word && upper == "BEGIN")
                labels_.push_back(prev1_ == ":" ? prev2_ : std::string());
            afterEnd_ = word && upper == "END";
        }
        // In "CREATE PROCEDURE p() BEGIN SELECT 1; END;" the first ";" finds one open block and is
        // passed over; the second has just closed it above and ends the statement.
        if (tokenText == ";" && (!routine_ || labels_.empty()))
            ends = true;
    }
    if (ends)
        return true;
    // Line ends are left out, so CREATE and PROCEDURE are recognised on separate lines too.
    if (kind != tkLineEnd) {
        prev2_ = prev1_;
        prev1_ = tokenText;
    }
    return false;
}

void TZMySqlScanner::AdjustStatement(std::string& statement) {
    if (tail_.empty())
        return;
    // Completes the delimiter and then cuts it off whole: "SELECT 1 |" with the tail "|" becomes
    // "SELECT 1 ||" and then "SELECT 1 ".
    statement += tail_;
    if (statement.size() >= delimiter_.size())
        statement.resize(statement.size() - delimiter_.size());
}

void TZMySqlScanner::StatementEnded() {
    // Clears what belongs to one statement. delimiter_ is left out on purpose of the command: it
    // stays in force until the next DELIMITER line.
    prev1_.clear();
    prev2_.clear();
    routine_ = false;
    labels_.clear();
    afterEnd_ = false;
    tail_.clear();
}

std::unique_ptr<TScriptSqlScanner> CreateSqlScanner(int dialect) {
    // 3 matches what TADOBatchSql::GetScannerKind returns for SQL Server. The result is a new
    // scanner owned by the caller, without text until SetText is called.
    switch (dialect) {
    case 1: return std::make_unique<TScriptPgSqlScanner>();
    case 2: return std::make_unique<TScriptIBSqlScanner>();
    case 3: return std::make_unique<TScriptMsSqlScanner>();
    case 4: return std::make_unique<TScriptOraSqlScanner>();
    // Any number not listed gets the MySQL scanner; there is no error and no null result.
    default: return std::make_unique<TZMySqlScanner>();
    }
}
