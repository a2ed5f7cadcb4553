#pragma once
// Message lookup of the query builder. No language is ever selected in this
// program, so every key answers its built-in default text; the key is kept
// at every call site for the localizer that will answer it.

#include <initializer_list>
#include <string>

std::string vtQBLocalizedString(const char* key, const std::string& defaultText);

// Fills "%s" and "%d" placeholders in order ("%%" is a percent sign).
std::string vtQBFormat(const std::string& pattern, std::initializer_list<std::string> args);
