#pragma once
// SQL highlighting for the program's SQL editors.
//
// TSynSQLSyn paints SQL text by dialect: the dialect chooses one of the
// engine's SQL tokenizers (uTokenizer.h), whose keyword list, quotes,
// comments and operators serve the scan. A block comment or a quoted text
// still open at a line's end is carried to the next line in the block
// state, so typing re-highlights only the lines whose state changes.
//
// TSQLSyn adds object links: names of database objects (Links) painted in
// their own "Hyperlink" format wherever the text names one. Names compare
// without regard to case after NormalizeSQLName has taken off the
// dialect's identifier quotes; under the dialects that qualify names
// (SQL Server, Oracle, PostgreSQL, DB2) a name right after "name." is
// looked up qualified, so [dbo].[Orders] finds the link dbo.Orders.

#include <QSyntaxHighlighter>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTokenizer;

enum TSQLDialect {
    sqlStandard = 0,
    sqlInterbase6 = 1,
    sqlInterbase65 = 2,
    sqlInterbase7 = 3,
    sqlInterbase71 = 4,
    sqlInterbase75 = 5,
    sqlFirebird1 = 6,
    sqlFirebird15 = 7,
    sqlFirebird2 = 8,
    sqlMSSQL7 = 9,
    sqlMySQL = 10,
    sqlMySQL5 = 11,
    sqlOracle = 12,
    sqlSybase = 13,
    sqlIngres = 14,
    sqlMSSQL2K = 15,
    sqlPostgreSQL = 16,
    sqlDB2 = 17,
    sqlDBISAM = 18,
};

// Dialect values 1 to 8.
bool IsInterBaseFamilyDialect(TSQLDialect dialect);
// The dialects whose names may be qualified by a schema: SQL Server 7 and
// 2000, Oracle, PostgreSQL, DB2.
bool IsQualifyingDialect(TSQLDialect dialect);
// The engine tokenizer whose rules serve the dialect. The standard
// dialect and the dialects without a tokenizer of their own (Ingres,
// DBISAM) scan by the generic rules with the Transact-SQL keyword list,
// which holds the SQL-92 reserved words.
std::unique_ptr<TTokenizer> CreateDialectTokenizer(TSQLDialect dialect);

// Takes the dialect's identifier quotes off a name and upper-cases it;
// `quoted` tells whether quotes were taken off. With `split` a name of the
// qualifying dialects is normalized part by part around its first "."
// unless a part is badly quoted. Dialects without quote rules here (the
// standard one, MySQL 5, DB2, InterBase with language dialect 1, ...) give
// the name unchanged.
QString NormalizeSQLName(const QString& name, TSQLDialect dialect, int langDialect, bool split, bool* quoted = nullptr);

// One token of a line: its place in the line's UTF-16 text.
struct TSynToken {
    enum TKind { Comment, String, Identifier, QuotedIdentifier, Keyword, Number, Symbol, Other };
    int Start = 0;
    int Length = 0;
    TKind Kind = Other;
    bool AfterBlank = false;  // blanks stand between it and the token before
};

class TSynSQLSyn : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TSynSQLSyn(QObject* parent = nullptr);
    ~TSynSQLSyn() override;

    TSQLDialect SQLDialect() const { return dialect_; }
    void SetSQLDialect(TSQLDialect dialect);
    int SQLLangDialect() const { return langDialect_; }
    void SetSQLLangDialect(int value);
    // The dialect's keywords (upper case as the tokenizer lists them).
    const std::vector<std::string>& Keywords() const;

    // The colours for the editor's background: the usual ones on a light
    // one, lighter ones on a dark one (the memo tells its palette's);
    // repaints.
    virtual void SetDarkBackground(bool dark);

    // The attributes: text formats by token kind.
    QTextCharFormat CommentAttri;
    QTextCharFormat StringAttri;
    QTextCharFormat IdentifierAttri;
    QTextCharFormat KeyAttri;
    QTextCharFormat NumberAttri;
    QTextCharFormat SymbolAttri;

    // Scans one line that begins in `state` (0: nothing open; what the
    // previous line ended in otherwise); calls back per token and answers
    // the state at the line's end.
    int ScanLine(const QString& line, int state, const std::function<void(const TSynToken&)>& onToken) const;

protected:
    void highlightBlock(const QString& text) override;
    // The format of a token; called in line order for every token.
    virtual const QTextCharFormat& TokenAttribute(const TSynToken& token, const QString& line);
    // Called at the start of every line.
    virtual void ResetRange() {}

private:
    const QTextCharFormat& BaseAttribute(TSynToken::TKind kind) const;

    TSQLDialect dialect_ = sqlStandard;
    int langDialect_ = 0;
    std::unique_ptr<TTokenizer> tokenizer_;
};

class TSQLSyn : public TSynSQLSyn {
    Q_OBJECT
public:
    explicit TSQLSyn(QObject* parent = nullptr);

    // The object names that are links; setting them repaints.
    const QStringList& Links() const { return links_; }
    void SetLinks(const QStringList& links);
    QTextCharFormat LinkAttri;

    void SetDarkBackground(bool dark) override;

    // True when the name (upper-cased) is one of the links.
    bool IsLink(const QString& name) const;
    // NormalizeSQLName with the highlighter's dialect, splitting.
    QString NormalizeName(const QString& name, bool* quoted = nullptr) const;

protected:
    const QTextCharFormat& TokenAttribute(const TSynToken& token, const QString& line) override;
    void ResetRange() override;

private:
    QStringList links_;
    mutable QStringList prepared_;
    mutable bool unprepared_ = true;
    // The last two token texts of the line, normalized.
    QString last_, beforeLast_;
};
