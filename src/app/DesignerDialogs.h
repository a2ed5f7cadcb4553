#pragma once
// The one start-up call that puts the query designer's two dialogs into the
// wizard's registration points: the query dialog of the objects page and the
// filter builder of the fields page.

void RegisterQueryBuilderDialogs();
