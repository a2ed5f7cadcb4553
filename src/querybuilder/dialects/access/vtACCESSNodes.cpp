#include "querybuilder/dialects/access/vtACCESSNodes.h"

TW_AST_CLASS_IMPL(TAccessSubQuerySelectExpressionExtender, TSQLTopIntoSelectExtender)
