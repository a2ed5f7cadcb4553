#pragma once
// Cuts an SQL script into statements for the script runner. A character
// tokenizer (TScriptScanner), the SQL tokenizer with the statement extractor
// (TScriptSqlScanner) and one descendant per dialect; the SQL Server one
// (TScriptMsSqlScanner) ends statements at the word GO.
//
//   auto scanner = CreateSqlScanner(3);
//   scanner->SetText(script);
//   int start, length, line; std::string statement;
//   while (!scanner->EndReached()) {
//       scanner->ExtractStatement(start, length, statement, line);
//       if (!statement.empty()) run(statement);
//   }

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : int {
    tkUnknown = 0,
    tkComment = 1,
    tkKeyword = 2,
    tkIdentifier = 8,
    tkOperator = 16,
    tkBracket = 32,
    tkSeparator = 64,
    tkLineEnd = 224,
    tkInteger = 256,
    tkDecimal = 512,
    tkString = 1024,
    tkQuotedIdentifier = 6656,
    tkEnd = 32768
};

class TScriptScanner {
public:
    virtual ~TScriptScanner() = default;
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    int Position() const { return pos_ + 1; }
    int Line() const { return line_; }
    // The next token, skipping comments and line ends unless switched on.
    int NextToken(std::string& text);

    bool KeepComments = false;
    bool KeepQuotes = true;
    bool ReportLineEnds = false;
    bool DetectKeywords = true;

protected:
    // One raw token at the current position (comments and line ends too).
    virtual int ReadToken(std::string& text);
    std::string text_;
    size_t pos_ = 0;  // 0-based position of the next character
    int line_ = 1;
};

class TScriptSqlScanner : public TScriptScanner {
public:
    explicit TScriptSqlScanner(int dialect = 6) : Dialect(dialect) {}

    void ExtractStatement(int& start, int& length, std::string& statement, int& line);
    virtual bool IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind);
    bool EndReached() const { return endReached_; }

    static std::string QuoteString(std::string_view text);
    static std::string UnquoteString(std::string_view text);

    bool SkipLeadingLineEnds = false;
    bool KeepLayout = false;
    const int Dialect;

protected:
    int ReadToken(std::string& text) override;
    virtual bool IsLineComment(size_t pos) const;
    // Whether line feeds between tokens are skipped as blanks (MySQL needs
    // them as line ends: a DELIMITER line ends there).
    virtual bool SkipsLineFeeds() const { return true; }
    virtual void AdjustStatement(std::string& /*statement*/) {}
    virtual void StatementEnded() {}
    bool endReached_ = false;
};

// GO ends a batch only when it stands alone on its line, optionally followed
// by a repeat count and a "--" comment; [names] are quoted identifiers and
// @variables are words, so a column [Go] or a variable @go never ends one.
class TScriptMsSqlScanner : public TScriptSqlScanner {
public:
    TScriptMsSqlScanner() : TScriptSqlScanner(3) {}
    bool IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind) override;
    // The repeat count of the GO that ended the last statement (1 without one).
    int GoCount() const { return goCount_; }

protected:
    int ReadToken(std::string& text) override;
    bool IsLineComment(size_t pos) const override;

private:
    int goCount_ = 1;
};

class TScriptIBSqlScanner : public TScriptSqlScanner {
public:
    TScriptIBSqlScanner() : TScriptSqlScanner(2) {}
};

class TScriptOraSqlScanner : public TScriptSqlScanner {
public:
    TScriptOraSqlScanner() : TScriptSqlScanner(4) {}
};

class TScriptPgSqlScanner : public TScriptSqlScanner {
public:
    TScriptPgSqlScanner() : TScriptSqlScanner(1) {}
    bool IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind) override;

protected:
    bool IsLineComment(size_t pos) const override;
    void StatementEnded() override;

private:
    char ruleOpen_ = 0;
    int ruleDepth_ = 0;
};

// MySQL: routines with BEGIN ... END blocks, DELIMITER lines, "#" comments,
// backslash escapes in strings and `quoted` identifiers.
class TZMySqlScanner : public TScriptSqlScanner {
public:
    TZMySqlScanner() : TScriptSqlScanner(0) {}
    bool IsStatementEnd(const std::string& statement, const std::string& tokenText, int kind) override;
    const std::string& Delimiter() const { return delimiter_; }

protected:
    int ReadToken(std::string& text) override;
    bool IsLineComment(size_t pos) const override;
    bool SkipsLineFeeds() const override { return false; }
    void AdjustStatement(std::string& statement) override;
    void StatementEnded() override;

private:
    std::string prev1_, prev2_;
    bool routine_ = false;
    std::vector<std::string> labels_;
    bool afterEnd_ = false;
    std::string delimiter_;
    std::string tail_;
};

// Dialect numbers: 0 MySQL, 1 PostgreSQL, 2 InterBase, 3 SQL Server, 4 Oracle;
// any other number MySQL.
std::unique_ptr<TScriptSqlScanner> CreateSqlScanner(int dialect);
