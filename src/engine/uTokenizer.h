#pragma once
// A small SQL scanner: splits query text into tokens (words, keywords,
// identifiers, quoted identifiers and strings, operators and delimiters,
// comments), keeping each token's line, column and position. Used where a few
// words of user-written SQL must be found (row-count rewrite, ORDER BY lists,
// the last WHERE of a query). It never fails on any text: unclosed quotes and
// comments end at the end of the text. One pass, linear in the text.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/sys/Exception.h"

// Token kinds, as bit numbers of TToken::Kinds.
enum TTokenKind : uint8_t {
    tkWord = 0,        // neither keyword nor identifier ("-1", "15E+10", "a'b")
    tkIdentifier = 1,  // identifier characters only, or a quote that marks identifiers
    tkString = 2,      // a quote that marks string literals
    tkSymbol = 3,      // an operator of the dialect or one delimiter character
    tkComment = 4,
    tkEnd = 5,
    tkQuoted = 7,      // began with an opening quote character
    tkKeyword = 8,
};
using TTokenKinds = uint16_t;
constexpr TTokenKinds TokenKind(TTokenKind kind) { return static_cast<TTokenKinds>(1u << kind); }

// Raised by NextToken at the end of the text when AbortAtEnd is set.
class ETokenizerAbort : public Exception {
public:
    ETokenizerAbort() : Exception("Operation aborted") {}
};

class TToken {
public:
    std::string Text;          // as it stands in the SQL, quotes and comment markers included
    std::string LeadingSpace;  // the blank characters skipped before the token
    int Column = 0;            // from 1
    int Line = 1;              // from 1
    int Position = 0;          // index of the first character in the text, from 1
    TTokenKinds Kinds = TokenKind(tkWord);

    bool Has(TTokenKind kind) const { return (Kinds & TokenKind(kind)) != 0; }
    void Reset();
    void Assign(const TToken& source) { *this = source; }
};

struct TIdentifierQuote {
    char OpenChar = '"';
    char CloseChar = '"';
    bool Doubling = true;  // a doubled closing character inside stands for one
    bool MarksIdentifier = false;
    bool MarksString = false;
};

struct TCommentString {
    std::string BeginText;
    std::string EndText;
};

struct TOperator {
    std::string Text;
};

class TTokenizer {
public:
    TTokenizer();
    virtual ~TTokenizer() = default;
    TTokenizer(const TTokenizer&) = delete;
    TTokenizer& operator=(const TTokenizer&) = delete;

    // Resets, takes the text and reads the first token.
    void SetText(std::string_view text);
    // Reads the next token and returns the current one (the same object).
    const TToken& NextToken();
    const TToken& Token() const { return token_; }
    bool IsEnd() const { return token_.Has(tkEnd); }
    void Reset();

    // Comma- or blank-separated keywords; compared without case.
    void SetKeywords(std::string_view commaText);
    // The keyword list, sorted without case.
    const std::vector<std::string>& Keywords() const { return keywords_; }

    virtual bool IsKeyword(std::string_view text) const;
    virtual bool IsIdentifier(std::string_view text) const;
    virtual bool IsIdentifierChar(char ch) const;
    virtual int DialectId() const = 0;

    bool SkipComments = false;  // NextToken passes over comments
    bool AbortAtEnd = false;    // NextToken raises ETokenizerAbort on the end token

    std::vector<TIdentifierQuote> IdentifierQuotes;
    std::vector<TCommentString> CommentStrings;
    std::vector<TOperator> Operators;

protected:
    // Fills the character sets, quotes, comments, operators and keywords.
    // Every dialect calls it from its own constructor.
    virtual void InitDialect();

    std::bitset<256> blanks_;
    std::bitset<256> delimiters_;

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    char CharAt(size_t position) const;  // position from 1; '\0' outside the text
    char Current() const { return CharAt(pos_); }
    char Next() const { return CharAt(pos_ + 1); }
    bool AtEnd() const { return pos_ > text_.size(); }
    void Advance();
    void AppendAndAdvance();
    bool MatchesAt(std::string_view s) const;
    void ReadToken();
    void ScanWord();
    void ScanQuoted(const TIdentifierQuote& quote, bool alreadyOpen);
    void ScanComment(const TCommentString& comment);

    std::string text_;
    size_t pos_ = 1;
    int line_ = 1;
    int column_ = 1;
    TToken token_;
    std::vector<std::string> keywords_;
    std::unordered_set<std::string, KeyHash, KeyEqual> keywordSet_;
};

// Generic SQL: every server kind without a dialect of its own; no keywords.
class TSQLTokenizer : public TTokenizer {
public:
    TSQLTokenizer() { InitDialect(); }
    int DialectId() const override { return 0; }

protected:
    void InitDialect() override;
};

// SQL Server and Access.
class TMSSQLTokenizer : public TTokenizer {
public:
    TMSSQLTokenizer() { InitDialect(); }
    int DialectId() const override { return 3; }

protected:
    void InitDialect() override;
};

class TMySQLTokenizer : public TTokenizer {
public:
    TMySQLTokenizer() { InitDialect(); }
    int DialectId() const override { return 1; }

protected:
    void InitDialect() override;
};

class TPgSQLTokenizer : public TTokenizer {
public:
    TPgSQLTokenizer() { InitDialect(); }
    int DialectId() const override { return 2; }

protected:
    void InitDialect() override;
};

// InterBase and Firebird.
class TIBTokenizer : public TTokenizer {
public:
    TIBTokenizer() { InitDialect(); }
    int DialectId() const override { return 4; }

protected:
    void InitDialect() override;
};

class TDB2Tokenizer : public TTokenizer {
public:
    TDB2Tokenizer() { InitDialect(); }
    int DialectId() const override { return 5; }

protected:
    void InitDialect() override;
};

// Oracle: "#" and "$" are identifier characters, not delimiters.
class TOraTokenizer : public TTokenizer {
public:
    TOraTokenizer() { InitDialect(); }
    int DialectId() const override { return 6; }
    bool IsIdentifierChar(char ch) const override;

protected:
    void InitDialect() override;
};
