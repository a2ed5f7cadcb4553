#include "catalog/MSSQLObjects.h"

namespace {

template <class Item>
void CopyArguments(std::vector<std::unique_ptr<Item>>& target, const std::vector<std::unique_ptr<Item>>& source,
                   TMSBaseItem* owner) {
    target.clear();
    for (const auto& a : source) {
        auto copy = std::make_unique<Item>(owner);
        copy->Assign(*a);
        target.push_back(std::move(copy));
    }
}

}  // namespace

// ---- TMSTable ----

TMSTable::TMSTable()
    : fields_(std::make_unique<TMSFields>(this, ItemsOf<TMSField>())),
      indices_(std::make_unique<TMSIndices>(this, ItemsOf<TMSIndex>())),
      checks_(std::make_unique<TMSChecks>(this, ItemsOf<TMSCheck>())),
      triggers_(std::make_unique<TMSTriggers>(this, ItemsOf<TMSTrigger>())),
      foreignKeys_(std::make_unique<TMSForeignKeys>(this, ItemsOf<TMSForeignKey>())) {}

TMSTable::~TMSTable() = default;

TMetaItemsCollection* TMSTable::GetCollectionFor(TMSSubKind kind) const {
    switch (kind) {
    case mskFields: return fields_.get();
    case mskIndexes: return indices_.get();
    case mskChecks: return checks_.get();
    case mskTriggers: return triggers_.get();
    case mskForeignKeys: return foreignKeys_.get();
    }
    return nullptr;
}

bool TMSTable::IsModified() const {
    return TMSBaseItem::IsModified() || fields_->IsModified() || indices_->IsModified() || checks_->IsModified() ||
           triggers_->IsModified() || foreignKeys_->IsModified();
}

void TMSTable::ClearChanges(bool flag) {
    TMSBaseItem::ClearChanges(flag);
    if (flag)
        return;
    fields_->ClearChanges(false);
    indices_->ClearChanges(false);
    checks_->ClearChanges(false);
    triggers_->ClearChanges(false);
    foreignKeys_->ClearChanges(false);
}

void TMSTable::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSTable*>(&source)) {
        fields_->Assign(*s->fields_);
        indices_->Assign(*s->indices_);
        checks_->Assign(*s->checks_);
        triggers_->Assign(*s->triggers_);
        foreignKeys_->Assign(*s->foreignKeys_);
    }
}

// ---- TMSView ----

TMSView::TMSView()
    : fields_(std::make_unique<TMSFields>(this, ItemsOf<TMSField>())),
      indices_(std::make_unique<TMSIndices>(this, ItemsOf<TMSIndex>())),
      triggers_(std::make_unique<TMSTriggers>(this, ItemsOf<TMSTrigger>())) {}

TMSView::~TMSView() = default;

TMetaItemsCollection* TMSView::GetCollectionFor(TMSSubKind kind) const {
    switch (kind) {
    case mskFields: return fields_.get();
    case mskIndexes: return indices_.get();
    case mskTriggers: return triggers_.get();
    default: return nullptr;
    }
}

bool TMSView::IsModified() const {
    return TMSItemWDef::IsModified() || fields_->IsModified() || indices_->IsModified() || triggers_->IsModified();
}

void TMSView::ClearChanges(bool flag) {
    TMSItemWDef::ClearChanges(flag);
    if (flag)
        return;
    fields_->ClearChanges(false);
    indices_->ClearChanges(false);
    triggers_->ClearChanges(false);
}

void TMSView::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSView*>(&source)) {
        fields_->Assign(*s->fields_);
        indices_->Assign(*s->indices_);
        triggers_->Assign(*s->triggers_);
    }
}

// ---- Modules and the rest ----

void TMSProcedure::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSProcedure*>(&source))
        CopyArguments(Arguments, s->Arguments, this);
}

void TMSUDF::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSUDF*>(&source))
        CopyArguments(Arguments, s->Arguments, this);
}

void TMSUser::Assign(const TMetaNamedItem& source) {
    TMSItemWOTran::Assign(source);
    if (auto* s = dynamic_cast<const TMSUser*>(&source))
        DefaultSchema = s->DefaultSchema;
}

void TMSReport::Assign(const TMetaNamedItem& source) {
    if (auto* s = dynamic_cast<const TMSReport*>(&source)) {
        ReportKind = s->ReportKind;
        ReportData = s->ReportData;
    }
    TMSBaseItem::Assign(source);
}
