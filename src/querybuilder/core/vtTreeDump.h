#pragma once
// A readable outline of a syntax tree, one node per line, children indented
// by two blanks: the class name, then for tokens the text in double quotes
// (identifiers add " cs" when case-sensitive), for space nodes the kind.
// Tests compare trees structurally through it.
// Threads: runs on the thread that owns the tree.
#include <string>

class TastNodeBase;

std::string DumpTree(const TastNodeBase& node);
