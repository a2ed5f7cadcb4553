#pragma once
// The dialects' own properties dialogs for union parts (the options of one
// SELECT), registered with the query builder's core by the dialect's class
// name (RegisterUnionPartPropertiesForm): the dialects know no windows. A
// dialect with such a dialog adds its line to RegisterDialectPropertiesDialogs,
// which RegisterDesignerPropertiesDialogs runs.

void RegisterDialectPropertiesDialogs();
