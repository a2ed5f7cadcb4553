#pragma once
// The query model the designer edits: sub-queries, union parts and bracket
// groups, datasources and their groups, (the select list is vtQBSelectList.h),
// loaded from a parsed and bound SELECT and built back into one.
//
//   vtQBControlOwner.h   the model object and the update protocol
//   vtQBDatasources.h    datasources and the FROM groups
//   vtQBUnionParts.h     union members: union parts and union groups
//   vtQBQueries.h        sub-queries, the main query, the sub-select proxy
//
// Ownership. Every model object is owned by its model parent's Children
// (std::unique_ptr); the main query by the component. The member lists of
// union groups, the datasource lists and the select list's Items are views
// of objects owned elsewhere. Nodes the model keeps (operator nodes, FROM
// sources, row expressions) are owned by the object that keeps them; nodes
// point back through ModelLink.
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

#include "querybuilder/core/vtQBControlOwner.h"
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBQueries.h"
#include "querybuilder/core/vtQBUnionParts.h"
