#include "querybuilder/core/vtTreeDump.h"

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"

namespace {

void Dump(const TastNodeBase& node, int depth, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += node.ClassName();
    if (auto* id = dynamic_cast<const TastTokenIdentifier*>(&node)) {
        out += " \"" + id->GetText() + "\"";
        if (id->GetCaseSensitive()) out += " cs";
    } else if (auto* t = dynamic_cast<const TastToken*>(&node)) {
        out += " \"" + t->GetText() + "\"";
    } else if (auto* s = dynamic_cast<const TastNodeSpace*>(&node)) {
        out += " " + std::to_string(s->GetKind());
    }
    out += '\n';
    TastNodeList children;
    node.GetChildNodes(children);
    for (const TastNodeBase* c : children) Dump(*c, depth + 1, out);
}

}  // namespace

std::string DumpTree(const TastNodeBase& node) {
    std::string out;
    Dump(node, 0, out);
    return out;
}
