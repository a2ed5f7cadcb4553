/*
 * Hands each event of the query builder component to the handler the host assigned for it. Every
 * method tests its std::function first, because calling an empty one throws
 * std::bad_function_call. Where permission is asked, a local flag starts at true, goes to the
 * handler by reference and is returned, so the caller has to act on the answer. The field events
 * look up the union part from the datasource, while the link, grid and add events are given it by
 * the caller or do without it.
 */
#include "querybuilder/designer/vtQueryBuilderEvents.h"

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/designer/vtQueryBuilder.h"

// The menu model goes by non-const reference, so the handler edits the component's own menu and
// not a copy.
void TvtQueryBuilderEvents::DoValidatePopupMenu(TvtQueryBuilderControlOwner* object, IvtControl* control) {
    if (OnValidatePopupMenu) OnValidatePopupMenu(sender_, object, control, sender_.PopupMenu());
}

void TvtQueryBuilderEvents::DoCustomizeDatasourceFieldsList(TvtDatasource* datasource, TvtMetadataFieldsList* fields) {
    if (OnCustomizeDatasourceFieldsList) OnCustomizeDatasourceFieldsList(sender_, datasource, fields);
}

// The caller puts the default text in caption beforehand; the handler may overwrite it, and
// without one it stays as it was.
void TvtQueryBuilderEvents::DoGetTabHeaderText(TvtSubQuery* subQuery, std::string& caption) {
    if (OnGetTabHeaderText) OnGetTabHeaderText(sender_, subQuery, caption);
}

// The datasource is dereferenced just when a handler is assigned, so a null one would go unnoticed
// until a host sets the event.
bool TvtQueryBuilderEvents::DoDatasourceFieldAdding(TvtDatasource* datasource, TvtMetadataField* field) {
    bool allow = true;
    if (OnDatasourceFieldAdding) OnDatasourceFieldAdding(sender_, datasource->GetUnionSubQuery(), datasource, field, allow);
    return allow;
}

void TvtQueryBuilderEvents::DoDatasourceFieldAdded(TvtDatasource* datasource, TvtMetadataField* field, TvtSelectItem* item) {
    if (OnDatasourceFieldAdded) OnDatasourceFieldAdded(sender_, datasource->GetUnionSubQuery(), datasource, field, item);
}

bool TvtQueryBuilderEvents::DoDatasourceFieldRemoving(TvtDatasource* datasource, TvtMetadataField* field) {
    bool allow = true;
    if (OnDatasourceFieldRemoving)
        OnDatasourceFieldRemoving(sender_, datasource->GetUnionSubQuery(), datasource, field, allow);
    return allow;
}

void TvtQueryBuilderEvents::DoDatasourceFieldRemoved(TvtDatasource* datasource, TvtMetadataField* field) {
    if (OnDatasourceFieldRemoved) OnDatasourceFieldRemoved(sender_, datasource->GetUnionSubQuery(), datasource, field);
}

// Both allow and position come back changed by the handler. A position it moved stays moved even
// when it refuses, so the caller should read it after a true answer.
bool TvtQueryBuilderEvents::DoBeforeAddDatasource(TvtUnionSubQuery* part, TSQLFromSource* source, TvtPoint& position) {
    bool allow = true;
    if (OnBeforeAddDatasource) OnBeforeAddDatasource(sender_, part, source, allow, position);
    return allow;
}

void TvtQueryBuilderEvents::DoAfterAddDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) {
    if (OnAfterAddDatasource) OnAfterAddDatasource(sender_, part, datasource);
}

bool TvtQueryBuilderEvents::DoBeforeDatasourceFieldDrag(TvtDatasource* datasource, TvtMetadataField* field) {
    bool allow = true;
    if (OnBeforeDatasourceFieldDrag)
        OnBeforeDatasourceFieldDrag(sender_, datasource->GetUnionSubQuery(), datasource, field, allow);
    return allow;
}

bool TvtQueryBuilderEvents::DoLinkDragOver(TvtUnionSubQuery* part, TvtDatasource* from, TvtMetadataField* fromField,
                                     TvtDatasource* to, TvtMetadataField* toField, TvtMetadataRelation* relation) {
    bool allow = true;
    if (OnLinkDragOver) OnLinkDragOver(sender_, part, from, fromField, to, toField, relation, allow);
    return allow;
}

// Asked separately from DoLinkDragOver: nothing is remembered between the two, so a refusal there
// has no effect here.
bool TvtQueryBuilderEvents::DoLinkCreating(TvtUnionSubQuery* part, TvtDatasource* from, TvtMetadataField* fromField,
                                     TvtDatasource* to, TvtMetadataField* toField, TvtMetadataRelation* relation) {
    bool allow = true;
    if (OnLinkCreating) OnLinkCreating(sender_, part, from, fromField, to, toField, relation, allow);
    return allow;
}

void TvtQueryBuilderEvents::DoLinkCreated(TvtLink* link) {
    if (OnLinkCreated) OnLinkCreated(sender_, link);
}

bool TvtQueryBuilderEvents::DoLinkDeleting(TvtUnionSubQuery* part, TvtLink* link) {
    bool allow = true;
    if (OnLinkDeleting) OnLinkDeleting(sender_, part, link, allow);
    return allow;
}

// The handler can rewrite newValue as well as refuse it, so the caller must store the string as it
// stands after the call, not a copy taken before.
bool TvtQueryBuilderEvents::DoGridCellChanging(TvtUnionSubQuery* part, TvtSelectList* list, TvtSelectItem* item,
                                         IvtSelectListControl* grid, int col, int row, const std::string& oldValue,
                                         std::string& newValue) {
    bool allow = true;
    if (OnGridCellChanging) OnGridCellChanging(sender_, part, list, item, grid, col, row, oldValue, newValue, allow);
    return allow;
}

void TvtQueryBuilderEvents::DoGridCellChanged(TvtUnionSubQuery* part, TvtSelectList* list, TvtSelectItem* item,
                                        IvtSelectListControl* grid, int col, int row, const std::string& oldValue,
                                        const std::string& newValue) {
    if (OnGridCellChanged) OnGridCellChanged(sender_, part, list, item, grid, col, row, oldValue, newValue);
}

void TvtQueryBuilderEvents::DoDragOver(void* source, int x, int y, TvtDragState state, bool& accept) {
    // Set before the handler runs, so whatever the caller passed in is overwritten: without a
    // handler the drag is refused, with one it is accepted unless the handler says no.
    accept = static_cast<bool>(OnDragOver);
    TvtSubQuery* active = sender_.GetActiveSubQuery();
    if (OnDragOver) OnDragOver(active ? active->GetActiveUnionSubQuery() : nullptr, source, x, y, state, accept);
}

void TvtQueryBuilderEvents::DoDragDrop(void* source, int x, int y) {
    TvtSubQuery* active = sender_.GetActiveSubQuery();
    // With no active sub-query the handler gets a null sender, as it does in DoDragOver.
    if (OnDragDrop) OnDragDrop(active ? active->GetActiveUnionSubQuery() : nullptr, source, x, y);
}
