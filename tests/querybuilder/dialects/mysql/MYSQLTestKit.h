#pragma once
// What the MySQL tests share: the corpus files, the view bodies of the sys
// schema read from Debian's mariadb-server-core at test time (GPL-2, never
// copied into the tests) with the check of those bodies against their
// reviewed rejections, and the fields of a catalog object as text.

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"

class TvtMetadataObject;

namespace mysqltestkit {

constexpr const char* kSysSchemaScript = "/usr/share/mysql/mysql_sys_schema.sql";

std::string CorpusDir();
const TvtDialectCorpus& Corpus();

// Whether a statement has the LIMIT m, n form.
bool HasCommaLimit(const std::string& text);

// The scanner's keywords that neither MySQL nor MariaDB reserves and that
// the grammar reads as names too (as the servers do).
const std::vector<std::string>& UnreservedKeywords();
// Statements that hold the name as a derived table's alias, a select item's
// alias, a column and a qualifier, over no table: each server reads them.
std::vector<std::string> NameForms(const std::string& name);

// The texts as a peer gets them: ours written with keywords in capitals as
// the originals spell them (the peers keep a keyword's spelling in their
// trees: SEPARATOR, FOR UPDATE, SQL_CACHE), less the entries of the
// reviewed list (lines "<entry name>", "#" starting the reason) where the
// peer reads the original otherwise than the servers do; a listed entry
// that is not among the texts fails.
std::vector<TvtReadText> ForPeer(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                 const std::string& differsList);

struct TvtSysView {
    std::string Name;
    std::string Body;  // the SELECT after "AS", without its ';'
};
// The views of the sys-schema script in its order; none when it is missing.
std::vector<TvtSysView> SysSchemaViews();

// Each body is read or refused as corpus/sys-schema.rejected says (lines
// "<view>\t<line>:<column>\t<token>", "#" starting the reason), and each
// read one is written back to a text that reads the same. Answers the texts
// read, named "sys <view>".
std::vector<TvtReadText> CheckSysSchemaViews(TvtBaseSyntaxProvider& provider, const std::vector<TvtSysView>& views);

// "name type [pk] [null]" per field of the object.
std::vector<std::string> FieldLines(TvtMetadataObject& object);

}  // namespace mysqltestkit
