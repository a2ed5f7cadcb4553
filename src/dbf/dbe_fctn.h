#pragma once
// The built-in functions of the expression language, shared by every table.
// Each is a stateless object: a call keeps whatever it needs on the calling
// node (TdvExpFunction::Scratch), so evaluations on several threads may use
// the same function objects at once.

#include "dbf/dbe_sql.h"

#include <memory>
#include <string>
#include <vector>

namespace dbf {

// Every built-in function, newly made (the global registry holds one set).
std::vector<std::unique_ptr<TdvUserDefFunction>> MakeBuiltInFunctions();

// Rounds half away from zero to the given number of decimal places.
double RoundHalfAway(double x, int places);
// The number in fixed notation with decimals places, right-aligned in width
// characters; width asterisks when it does not fit.
std::string FixedNumberText(double x, int width, int decimals);

}  // namespace dbf
