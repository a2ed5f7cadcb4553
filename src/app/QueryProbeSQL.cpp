// The probe of a query's fields. A unit of its own: the tokenizer's kind
// names clash with the storage's.
#include "engine/uTokenizer.h"
#include "platform/sys/SysUtils.h"

#include <string>

std::string QueryProbeSQL(const std::string& sql);

std::string QueryProbeSQL(const std::string& sql) {
    TSQLTokenizer tokenizer;
    tokenizer.SetText(sql);
    int where = 0;
    while (!tokenizer.IsEnd()) {
        const TToken& token = tokenizer.Token();
        if (CompareText(token.Text, "where") == 0)
            where = token.Position;
        tokenizer.NextToken();
    }
    std::string result = where > 0 ? sql.substr(0, where - 1) : sql;
    return result + " where 1=0";
}
