// The engine tokenizer's scan of a text, for sqledit_bench (a unit of its
// own: the tokenizer's kind names clash with the published-property kinds
// that the job model's header brings).

#include "engine/TokenizerUtils.h"

#include <chrono>
#include <string>

double TokenizerScanSeconds(const std::string& text, size_t& tokens) {
    auto tokenizer = TokenizerHelper::CreateTokenizer(TServerKind::SQLServer);
    const auto start = std::chrono::steady_clock::now();
    tokens = 0;
    tokenizer->SetText(text);
    for (; !tokenizer->IsEnd(); tokenizer->NextToken())
        ++tokens;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
