#pragma once
// Message lookup of the query builder: the key answered by the standalone
// localizer (vtQBLocalizer.h). No language is ever selected in this program,
// so every key answers its built-in default text (also before start-up).
// Threads: the user-interface thread only, as the localizer it reads.
#include <initializer_list>
#include <string>

std::string vtQBLocalizedString(const char* key, const std::string& defaultText);

// Fills "%s" and "%d" placeholders in order ("%%" is a percent sign).
std::string vtQBFormat(const std::string& pattern, std::initializer_list<std::string> args);
