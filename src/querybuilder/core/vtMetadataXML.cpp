// The catalog's XML file: the container's part (the objects write and read
// their own elements in vtMetadata.cpp).

#include <sstream>

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBXMLHelpers.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// Where the format's schema is described.
constexpr const char* kSchemaLocation = "https://tarnwick.velmora.example/schemas/qb-metadata-1.xsd";

// An unknown tag yields null, which ReadObjectsInto skips; that is how settings elements such as
// default_schemas pass through the object loop. SaveToXML names each object's element by
// GetXMLTag(), so a new kind of object needs its tag here or it is silently dropped on reading.
std::unique_ptr<TvtMetadataObject> NewObjectForTag(const std::string& tag, TvtMetadataContainer* owner,
                                                   TvtBaseSQLContext* context) {
    if (tag == "table") return std::make_unique<TvtMetadataTable>(owner, context);
    if (tag == "view") return std::make_unique<TvtMetadataView>(owner, context);
    if (tag == "procedure") return std::make_unique<TvtMetadataProcedure>(owner, context);
    if (tag == "synonym") return std::make_unique<TvtMetadataSynonym>(owner, context);
    return nullptr;
}

}  // namespace

std::unique_ptr<TvtXMLElement> TvtMetadataContainer::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    e->SetAttribute("xmlns:xsi", kSchemaInstanceNamespace);
    e->SetAttribute("xsi:noNamespaceSchemaLocation", kSchemaLocation);
    // Empty settings are not written, and ReadXMLRoot takes an absent element as no change rather
    // than as empty.
    if (!IsQualifiedNameEmpty(defaultDatabase_.get())) e->Append(QualifiedNameToXML(*defaultDatabase_, "default_database"));
    if (defaultSchemas_->GetCount() > 0) e->Append(IdentifiersToXML(*defaultSchemas_, "default_schemas"));
    if (CustomAggregateFunctions.Count() > 0)
        e->Append(CustomAggregateFunctions.SaveToXML("custom_aggregate_functions", "custom_aggregate_function"));
    for (size_t i = 0; i < objects_.size(); ++i) e->Append(objects_[i]->SaveToXML(objects_[i]->GetXMLTag()));
    return e;
}

std::string TvtMetadataContainer::SaveToXMLText() {
    BeginUpdate();
    std::unique_ptr<TvtXMLElement> root;
    try {
        root = SaveToXML("metadata");
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return root->GetXML();
}

// Settings present in the element replace the current ones, while its objects are added to those
// already here. LoadFromXMLText gets a full replacement by calling this on a new container.
void TvtMetadataContainer::ReadXMLRoot(const TXMLNode& element) {
    if (element.Name() != "metadata") throw Exception("Bad XML file: tag \"metadata\" not found.");
    BeginUpdate();
    try {
        if (const TXMLNode* n = FindXMLChildElement("default_database", element)) {
            // Read into a new name first, so a failure in QualifiedNameFromXML keeps the old
            // default database.
            auto db = TastNodeBase::New<TSQLQualifiedName>(context_);
            QualifiedNameFromXML(*db, *n);
            defaultDatabase_ = std::move(db);
        }
        if (const TXMLNode* n = FindXMLChildElement("default_schemas", element)) {
            defaultSchemas_->Clear();
            IdentifiersFromXML(*defaultSchemas_, *n);
        }
        if (const TXMLNode* n = FindXMLChildElement("custom_aggregate_functions", element)) {
            CustomAggregateFunctions.Clear();
            CustomAggregateFunctions.LoadFromXML(*n, "custom_aggregate_function");
        }
        // ChildCount() also counts settings and unknown elements, so this is an upper bound: 10
        // objects present and 3 settings plus 200 tables in the file give 213, of which 210 are
        // used.
        if (Capacity() < GetCount() + element.ChildCount()) SetCapacity(GetCount() + element.ChildCount());
        ReadObjectsInto(element);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TvtMetadataContainer::ReadObjectsInto(const TXMLNode& root) {
    for (int i = 0; i < root.ChildCount(); ++i) {
        const TXMLNode* child = root.GetChild(i);
        auto o = NewObjectForTag(child->Name(), this, context_);
        if (!o) continue;
        // Kept because the move empties o, while the element is read only after the container owns
        // the object.
        TvtMetadataObject* object = o.get();
        AddObject(std::move(o));
        object->LoadFromXML(*child);
    }
}

namespace {

// The document element of the text; parse errors become "Error parsing XML: <reason>".
std::unique_ptr<TXMLReader> ParseDocument(const std::string& text, std::istringstream& stream) {
    auto reader = std::make_unique<TXMLReader>(stream);
    // With this set, both loaders find the document element as child 0 of Root().
    reader->KeepRootElement = true;
    try {
        reader->Parse();
    } catch (const EXMLReaderException& e) {
        throw Exception(std::string("Error parsing XML: ") + e.what());
    }
    (void)text;
    return reader;
}

}  // namespace

// Merges the text straight into this catalog, so objects read before a failure stay in it.
void TvtMetadataContainer::LoadXMLText(const std::string& text) {
    std::istringstream stream(text);
    auto reader = ParseDocument(text, stream);
    if (reader->Root().ChildCount() > 0) ReadXMLRoot(*reader->Root().GetChild(0));
}

void TvtMetadataContainer::LoadFromXMLText(const std::string& text) {
    // Everything is read into a fresh catalog first: a text that fails at
    // any point leaves this one as it was.
    std::istringstream stream(text);
    auto reader = ParseDocument(text, stream);
    TvtMetadataContainer fresh(context_, nullptr, false);
    // Seeded so that a text without custom_aggregate_functions keeps the present functions when
    // they are assigned back below. The default database and schemas are not seeded: without their
    // elements they take the new container's initial values.
    fresh.CustomAggregateFunctions.Assign(CustomAggregateFunctions);
    fresh.offline_ = true;  // reading never loads columns from the server
    if (reader->Root().ChildCount() > 0) fresh.ReadXMLRoot(*reader->Root().GetChild(0));

    BeginUpdate();
    // Must come before the takeover, or it would drop the new objects as well.
    Clear();
    // Take the objects over as they are (no copies): they are re-owned here.
    objects_.reserve(fresh.objects_.size());
    for (auto& o : fresh.objects_) {
        // The fresh catalog has to forget the object before giving it up, or its hash would keep
        // an entry for something it no longer owns.
        fresh.hash_.Unfile(*o);
        o->InContainerList = false;
        TvtMetadataObject* raw = o.release();
        raw->RebindContainer(this);
        AddObject(raw);
    }
    // After release() the vector holds only null pointers, which are dropped here.
    fresh.objects_.clear();
    std::swap(defaultDatabase_, fresh.defaultDatabase_);
    std::swap(defaultSchemas_, fresh.defaultSchemas_);
    CustomAggregateFunctions.Assign(fresh.CustomAggregateFunctions);
    HasMetadata = true;
    StructureChanged = true;
    Changed();
    EndUpdate();
}
