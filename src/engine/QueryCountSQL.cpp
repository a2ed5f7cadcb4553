#include "engine/QueryCountSQL.h"

#include <memory>

#include "engine/TokenizerUtils.h"
#include "platform/sys/Utf8.h"

std::string BuildQueryCountSQL(std::string_view sql, TServerKind serverKind)
{
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(serverKind);
    tokenizer->SkipComments = true;
    tokenizer->SetText(sql);
    size_t selectPos = std::string_view::npos;
    size_t fromPos = std::string_view::npos;
    size_t cutPos = std::string_view::npos;
    bool orderSeen = false;
    size_t orderPos = 0;
    for (; !tokenizer->IsEnd(); tokenizer->NextToken()) {
        const TToken& token = tokenizer->Token();
        const size_t start = static_cast<size_t>(token.Position - 1);
        const bool keyword = token.Has(tkKeyword);
        if (orderSeen) {
            orderSeen = false;
            if (keyword && Utf8SameText(token.Text, "by")) {
                cutPos = orderPos;
                break;
            }
        }
        if (!keyword) continue;
        if (selectPos == std::string_view::npos) {
            if (Utf8SameText(token.Text, "select")) selectPos = start + token.Text.size();
        } else if (fromPos == std::string_view::npos) {
            if (Utf8SameText(token.Text, "from")) fromPos = start;
        } else if (Utf8SameText(token.Text, "order")) {
            orderSeen = true;
            orderPos = start;
        }
    }
    std::string text(sql.substr(0, cutPos == std::string_view::npos ? sql.size() : cutPos));
    if (fromPos != std::string_view::npos) text.replace(selectPos, fromPos - selectPos, " count(*) as cfield1 ");
    return text;
}

