/*
 * Reads tables, views and columns from the SQL Server catalog into objects and turns those objects
 * back into CREATE, ALTER and DROP scripts. The GetRefreshSQL methods build one query text for
 * 2005 and later and another for older servers, under column aliases that the LoadFromDataSet
 * methods share. When a whole list refreshes, DoRefresh reads the owners first, then runs bulk
 * queries per kind of part and hands the rows out by owner name; a single table or view lets its
 * part collections query for themselves. Both ways finish by clearing the change marks that
 * loading left behind. Later edits set change bits, from which the ALTER scripts are put together
 * in an order the server accepts.
 */
#include "catalog/MSSQLObjects.h"

#include "catalog/CatalogRows.h"
#include "platform/db/DbError.h"

#include <algorithm>
#include <unordered_map>

using catalogrows::Bool;
using catalogrows::Int;
using catalogrows::IsNull;
using catalogrows::Literal;
using catalogrows::Text;

// ---- TMSTable ----

TMSTable::TMSTable()
    : fields_(std::make_unique<TMSFields>(this, ItemsOf<TMSField>())),
      indices_(std::make_unique<TMSIndices>(this, ItemsOf<TMSIndex>())),
      checks_(std::make_unique<TMSChecks>(this, ItemsOf<TMSCheck>())),
      triggers_(std::make_unique<TMSTriggers>(this, ItemsOf<TMSTrigger>())),
      foreignKeys_(std::make_unique<TMSForeignKeys>(this, ItemsOf<TMSForeignKey>())),
      grants_(std::make_unique<TMSTableWithGrants>(this)) {}

TMSTable::~TMSTable() = default;

// The base class just stores the pointer, which lets a table pass itself here while it is still
// being built.
TMSTableWithGrants::TMSTableWithGrants(TMSTable* table) : TMSItemWithGrants(table) {}

// Entry 4 asks for the column with id 5. ColumnNameById searches the loaded columns first and may
// run a catalog query when none has that id.
std::string TMSTableWithGrants::GetColumnName(int column) const {
    // The entry counts from 0 what the server counts from 1: the column id,
    // which differs from the position once a column was dropped.
    auto* table = static_cast<TMSTable*>(Item());
    return table ? table->ColumnNameById(column + 1) : std::string();
}

// Gives the loaders and script writers one way to walk the parts by kind. The table keeps
// ownership of the collection it returns.
TMetaItemsCollection* TMSTable::GetCollectionFor(TMSSubKind kind) const {
    // The switch has no default label, so a compiler can warn when a new kind is added to the enum
    // and not handled here.
    switch (kind) {
    case mskFields: return fields_.get();
    case mskIndexes: return indices_.get();
    case mskChecks: return checks_.get();
    case mskTriggers: return triggers_.get();
    case mskForeignKeys: return foreignKeys_.get();
    }
    // Reached just for a value outside the listed kinds.
    return nullptr;
}

// One changed part makes the whole table modified, because GetModifySQL scripts the parts as
// changes of the table.
bool TMSTable::IsModified() const {
    return TMSBaseItem::IsModified() || fields_->IsModified() || indices_->IsModified() || checks_->IsModified() ||
           triggers_->IsModified() || foreignKeys_->IsModified();
}

// Forgets pending changes of the table and, unless flag is set, those of its parts as well.
void TMSTable::ClearChanges(bool flag) {
    TMSBaseItem::ClearChanges(flag);
    // With flag set the parts keep their marks. The calls below pass false, so each part
    // collection gets the full form.
    if (flag)
        return;
    fields_->ClearChanges(false);
    indices_->ClearChanges(false);
    checks_->ClearChanges(false);
    triggers_->ClearChanges(false);
    foreignKeys_->ClearChanges(false);
}

// The base state is taken from whatever item is given; the file groups and parts need another
// table as the source. The parts are assigned into this table's own collections, so the two tables
// share none of them.
void TMSTable::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSTable*>(&source)) {
        fileGroup_ = s->fileGroup_;
        textFileGroup_ = s->textFileGroup_;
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
      triggers_(std::make_unique<TMSTriggers>(this, ItemsOf<TMSTrigger>())),
      grants_(std::make_unique<TMSItemWithGrants>(this)) {}

TMSView::~TMSView() = default;

// Checks and foreign keys do not exist on views and answer null. Callers therefore ask for
// columns, indexes and triggers only, as the loops in TMSViews::DoRefresh do, or test the result.
TMetaItemsCollection* TMSView::GetCollectionFor(TMSSubKind kind) const {
    switch (kind) {
    case mskFields: return fields_.get();
    case mskIndexes: return indices_.get();
    case mskTriggers: return triggers_.get();
    default: return nullptr;
    }
}

// A view is modified by its own text or comment or by a change in one of its parts.
bool TMSView::IsModified() const {
    return TMSItemWDef::IsModified() || fields_->IsModified() || indices_->IsModified() || triggers_->IsModified();
}

// Works as for tables: with flag set just the view's own marks go and the parts keep theirs.
void TMSView::ClearChanges(bool flag) {
    TMSItemWDef::ClearChanges(flag);
    if (flag)
        return;
    fields_->ClearChanges(false);
    indices_->ClearChanges(false);
    triggers_->ClearChanges(false);
}

// A source that is not a view supplies the base state only, and the parts here stay as they were.
void TMSView::Assign(const TMetaNamedItem& source) {
    TMSItemWDef::Assign(source);
    if (auto* s = dynamic_cast<const TMSView*>(&source)) {
        fields_->Assign(*s->fields_);
        indices_->Assign(*s->indices_);
        triggers_->Assign(*s->triggers_);
    }
}

// ---- The parts of tables and views ----

// A new column, index, constraint or trigger of a table or view takes its
// owner's schema.
TMetaNamedItem* TMSBaseSubObjCollection::Add() {
    TMetaNamedItem* item = TMSBaseOwnedCollection::Add();
    TMetaObject* owner = GetOwnerObject();
    // The casts also rule out a null owner before it is read. Under another kind of owner the item
    // keeps the schema the base class gave it.
    if (dynamic_cast<TMSTable*>(owner) || dynamic_cast<TMSView*>(owner))
        item->SetOwner(owner->Owner());
    return item;
}

// ---- Catalog loaders of tables, views and columns ----

namespace {

// Accepts objects of unknown kind: one that is no SQL Server item, or has no database, answers
// version 0 instead of failing.
int MajorOf(const TMetaObject* object) {
    const auto* item = dynamic_cast<const TMSBaseObject*>(object);
    TMSDatabase* db = item ? item->MSDatabase() : nullptr;
    return db ? db->GetServerVersion() : 0;
}

int MajorOf(const TMSBaseCollection& collection) {
    TMSDatabase* db = collection.MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

// Tells whether a row arrives as part of a bulk load of the whole list. The loaders then skip
// their single-object queries, because DoRefresh fills the parts afterwards. A null collection
// answers false.
bool IsRefreshingCollection(const TMetaNamedItemCollection* collection) {
    auto* c = dynamic_cast<const TRefreshableMetaCollection*>(collection);
    return c && c->Refreshing();
}

// The rows of a bulk query name their object; consecutive rows mostly name
// the same one, so the search starts where the previous row was placed.
template <class Collection, class Fn>
void DistributeRows(TMSDatabase& db, Collection& objects, const std::string& sql, const char* nameColumn,
                    const char* ownerColumn, Fn onRow) {
    // Lives across the rows of one query: the row procedure captures it by reference and moves it
    // on each hit.
    int hint = 0;
    db.RunQuery(sql, [&](TDataSet& ds) {
        int i = FindIndexNear(objects, Text(ds, nameColumn), Text(ds, ownerColumn), hint);
        // A row may name an object the list does not hold, for instance one created after the list
        // was read. It is dropped and the hint stays where it was.
        if (i < 0)
            return;
        hint = i;
        onRow(*objects.Items(i), ds);
    });
}

}  // namespace

// -- Columns --

bool TMSField::OwnerIsView() const { return dynamic_cast<TMSView*>(GetOwnerObject()) != nullptr; }

// Puts one piece of a computed column's text at its place; the older catalog splits long text into
// numbered pieces. Piece 1 starts at 0, piece 2 at 4000, piece 3 at 8000. Pieces may come in any
// order or come again. Empty text and numbers below 1 are ignored.
void TMSField::AppendFormulaChunk(const std::string& text, int order) {
    if (text.empty() || order < 1)
        return;
    const size_t slot = static_cast<size_t>(order - 1) * 4000;
    // A full piece with text already behind it is replaced in place, so the later pieces survive.
    // A shorter piece is the last one, and whatever stands behind its start is cut as stale.
    const bool keep = text.size() >= 4000 && formula_.size() > slot + 4000;
    // An earlier piece is still missing: blanks hold its place. If piece 3 comes first, 8000
    // blanks are written before it, and pieces 1 and 2 later overwrite them.
    if (formula_.size() < slot)
        formula_.append(slot - formula_.size(), ' ');
    else if (formula_.size() > slot && !keep)
        formula_.resize(slot);
    // After the cut or the padding the text ends exactly at the slot and the piece is appended;
    // just the kept case goes on to replace. With 4000 characters present, a piece 2 of 3
    // characters gives 4003.
    if (formula_.size() <= slot)
        formula_ += text;
    else
        formula_.replace(slot, std::min(text.size(), formula_.size() - slot), text);
}

// Takes the status of one single-column index of this column. It sets flags and clears none,
// because a column can have several such indexes and a plain one must not undo what a key has set.
void TMSField::ApplyKeyStatus(int64_t status) {
    if (status & 2048)
        isPrimaryKey_ = true;
    // 4098 is 4096 + 2, and either bit is enough. A status of 2050 (2048 + 2) therefore marks the
    // column as primary key and as unique.
    if (status & 4098)
        isUnique_ = true;
}

// Fills the column from one row of TMSFields::GetRefreshSQL. The row has different fields before
// and after 2005, so reads of fields that one query lacks stand behind a version test or a
// FindField. The order matters too: the type code needs the finished type name, and the size
// correction needs the type code.
void TMSField::LoadFromDataSet(TDataSet& ds) {
    const int major = MajorOf(this);
    const bool v2005 = IsSql2005OrLater(major);
    colid_ = static_cast<int32_t>(Int(ds, "colid"));
    // A column has no schema of its own in the row; it takes that of its table or view.
    if (TMetaObject* owner = GetOwnerObject())
        SetOwner(owner->Owner());
    // From 2005 on the formula comes whole in one row. Before, this row carries one numbered
    // piece, and TMSFields::AddFromRow adds the others.
    if (v2005) {
        formula_ = IsNull(ds, "formula") ? std::string() : ds.FieldByName("formula").AsString();
    } else {
        // Without this a reload would put the first piece in front of text left from the previous
        // load.
        formula_.clear();
        AppendFormulaChunk(IsNull(ds, "formula") ? std::string() : ds.FieldByName("formula").AsString(),
                           static_cast<int>(Int(ds, "frorder")));
    }
    // The older query does not select is_persisted, so the version test has to come first.
    persisted_ = SupportsPersistedColumns(major) && Bool(ds, "is_persisted");
    // The comment and the collation are selected from SQL Server 2000 on; older rows do not have
    // these fields.
    if (IsSql2000OrLater(major)) {
        SetComment(Text(ds, "cmt"));
        collation_ = Text(ds, "collation");
    }
    length_ = static_cast<int32_t>(Int(ds, "length"));
    // Selected by the older query only, hence the test for the field.
    offset_ = ds.FindField("offset") ? static_cast<int32_t>(Int(ds, "offset")) : 0;
    size_ = static_cast<int32_t>(Int(ds, "prec"));
    precision_ = static_cast<uint16_t>(Int(ds, "scale"));
    userType_ = Text(ds, "typename");
    // The type name gets its schema in front, so a built-in type reads "sys.int". This is the text
    // TypeCodeByName receives next.
    if (v2005) {
        std::string schema = Text(ds, "typeschema");
        if (!schema.empty())
            userType_ = schema + "." + userType_;
    }
    fieldType_ = TypeCodeByName(userType_);
    // The built-in type underneath: for an alias type over varchar the type name above is the
    // alias and this one is varchar.
    sysTypeName_ = Text(ds, "systpname");
    sysType_ = TypeCodeByName(sysTypeName_);
    // The newer catalog reports precision 0 for character and binary columns, so their size is
    // taken from the length, which counts bytes.
    if (v2005 && size_ == 0 && length_ != 0) {
        switch (fieldType_) {
        case msftChar: case msftVarChar: case msftBinary: case msftVarBinary: size_ = length_; break;
        // National characters take two bytes: nvarchar(50) has length 100 and gets size 50. A
        // "max" column has length -1, which is kept and not halved.
        case msftNChar: case msftNVarChar: size_ = length_ > 0 ? length_ / 2 : length_; break;
        default: break;
        }
    }
    defaultObject_.clear();
    defaultValue_.clear();
    defaultConstrName_ = Text(ds, "defname");
    if (!defaultConstrName_.empty()) {
        // A default with a parent object is a constraint of the table, written as an expression.
        // One without a parent is a stand-alone default that is bound to the column by name.
        if (Int(ds, "parent_obj") != 0) {
            defaultValue_ = Text(ds, "defdef");
            // The server keeps the expression in parentheses. One pair is taken off, so ((0))
            // becomes (0) and ('a') becomes 'a'.
            if (defaultValue_.size() >= 2 && defaultValue_.front() == '(' && defaultValue_.back() == ')')
                defaultValue_ = defaultValue_.substr(1, defaultValue_.size() - 2);
        } else {
            // The constraint name must be emptied here: a bound default has to be unbound, and a
            // name left behind would make the scripts drop a constraint that does not exist.
            defaultObject_ = Text(ds, "defowner") + "." + Text(ds, "defname");
            defaultConstrName_.clear();
        }
    }
    // The name on the server is kept beside the editable one, because a drop after an edit must
    // still name the old constraint.
    loadedDefaultConstrName_ = defaultConstrName_;
    // Records that the server has a binding, whatever is later done to defaultObject_; GetAlterSQL
    // decides by this whether to unbind.
    defaultBound_ = !defaultObject_.empty();
    defaultWithValues_ = false;
    std::string rule = Text(ds, "rulename");
    ruleObject_ = rule.empty() ? std::string() : Text(ds, "ruleowner") + "." + rule;
    ruleBound_ = !ruleObject_.empty();
    // Cleared before the type test, so that a reload of a column that is no longer XML does not
    // keep its old schema collection.
    xmlSchemaColl_.clear();
    isXMLDocument_ = false;
    if (v2005) {
        isRowGuidCol_ = Bool(ds, "is_rowguidcol");
        isAnsiPadded_ = Bool(ds, "is_ansi_padded");
        isComputed_ = Bool(ds, "is_computed");
        // The catalog says whether NULL is allowed; the field stores the opposite.
        isNotNull_ = !Bool(ds, "is_nullable");
        isIdentity_ = Bool(ds, "is_identity");
        if (fieldType_ == msftXML) {
            std::string coll = Text(ds, "xmlcolname");
            if (!coll.empty())
                xmlSchemaColl_ = Text(ds, "xmlcolsch") + "." + coll;
            isXMLDocument_ = Bool(ds, "is_xml_document");
        }
    } else {
        // Before 2005 several flags share one number. A status of 24 (16 + 8) gives a padded
        // column that allows NULL; 128 alone gives an identity column that does not.
        const int64_t status = Int(ds, "status");
        isRowGuidCol_ = Int(ds, "rowguid") == 1;
        isAnsiPadded_ = (status & 16) != 0;
        isComputed_ = Int(ds, "iscomputed") == 1;
        isNotNull_ = (status & 8) == 0;
        isIdentity_ = (status & 128) != 0;
    }
    // The query for views leaves the identity fields out, so a view's column must not read them
    // even when it shows an identity column of its table.
    if (!isIdentity_ || OwnerIsView()) {
        identitySeed_ = 0;
        identityInc_ = 0;
        notForRepl_ = false;
    } else {
        // bigint identities count past 32 bits.
        identitySeed_ = Int(ds, "iseed");
        identityInc_ = Int(ds, "iincr");
        notForRepl_ = Int(ds, "nforrep") == 1;
    }
    // A column loaded outside a bulk load asks for its own key flags. When all tables load, they
    // are derived from the indexes afterwards, which saves one query per column.
    if (!IsBulkLoading()) {
        auto* fields = dynamic_cast<TMSFields*>(GetCollection());
        if (TMSDatabase* db = MSDatabase(); db && fields)
            db->RunQuery(fields->GetKeyStatusSQL(colid_), [this](TDataSet& row) {
                int64_t status = Int(row, "status");
                isPrimaryKey_ = (status & 2048) != 0;
                isUnique_ = (status & 4098) != 0;
            });
    }
    // Has to come last: SetComment above marks a changed comment, and what was just read from the
    // server is not an edit.
    changedProps_ = 0;
}

// Copies the column's values only from another column; the name and the rest of the base state are
// left to the base class at the end.
void TMSField::Assign(const TMetaNamedItem& source) {
    if (auto* s = dynamic_cast<const TMSField*>(&source)) {
        colid_ = s->colid_;
        defaultValue_ = s->defaultValue_;
        fieldType_ = s->fieldType_;
        precision_ = s->precision_;
        size_ = s->size_;
        isRowGuidCol_ = s->isRowGuidCol_;
        isIdentity_ = s->isIdentity_;
        notForRepl_ = s->notForRepl_;
        defaultObject_ = s->defaultObject_;
        formula_ = s->formula_;
        collation_ = s->collation_;
        identityInc_ = s->identityInc_;
        identitySeed_ = s->identitySeed_;
        userType_ = s->userType_;
        sysTypeName_ = s->sysTypeName_;
        sysType_ = s->sysType_;
        isComputed_ = s->isComputed_;
        isAnsiPadded_ = s->isAnsiPadded_;
        offset_ = s->offset_;
        length_ = s->length_;
        defaultWithValues_ = s->defaultWithValues_;
        isPrimaryKey_ = s->isPrimaryKey_;
        isNotNull_ = s->isNotNull_;
        isUnique_ = s->isUnique_;
        // The change bits go along, so edits that are still pending in the source are pending in
        // the copy.
        changedProps_ = s->changedProps_;
        defaultConstrName_ = s->defaultConstrName_;
        // Needed beside the edited name, since drops use the name the constraint has on the
        // server.
        loadedDefaultConstrName_ = s->loadedDefaultConstrName_;
        ruleObject_ = s->ruleObject_;
    }
    TMSBaseSubItem::Assign(source);
}

// Builds the type as it stands in a column definition. A typed XML column gets its schema
// collection in parentheses behind the type, with the word DOCUMENT in front when it holds whole
// documents only.
std::string TMSField::GetTypeText() const {
    const int major = MajorOf(this);
    std::string text =
        TypeText(fieldType_, userType_, size_, precision_, fieldType_ == msftUserDefined, SupportsSchemas(major));
    if (fieldType_ == msftXML && !xmlSchemaColl_.empty())
        text += (isXMLDocument_ ? " (DOCUMENT " : " (") + QualifiedNameOfText(xmlSchemaColl_, false) + ")";
    return text;
}

// Decides between one query for the columns of all owners and one that names a single owner. The
// bulk form applies while the owner's list refreshes. The exception is the one-by-one reading of
// views after a failed bulk query: the list is still refreshing then, and the bulk form would just
// repeat the failing query.
bool TMSFields::IsBulkForm() const {
    TMetaObject* owner = GetOwnerObject();
    if (!owner || !IsRefreshingCollection(owner->GetCollection()))
        return false;
    auto* views = dynamic_cast<TMSViews*>(owner->GetCollection());
    return !(views && views->Fallback());
}

// Builds the column query for tables, views and functions. With a name it reads one column,
// without one the owner's columns, and in bulk form those of all owners of the kind. The aliases
// are what LoadFromDataSet reads, so a renamed alias has to change in both catalog branches and in
// the reader.
std::string TMSFields::GetRefreshSQL(const std::string& name, const std::string&) {
    TMetaObject* owner = GetOwnerObject();
    if (!owner)
        return {};
    const int major = MajorOf(*this);
    const bool isView = dynamic_cast<TMSView*>(owner) != nullptr;
    const bool isUdf = dynamic_cast<TMSUDF*>(owner) != nullptr;
    const bool bulk = IsBulkForm();
    // The identity functions take the schema-qualified name: a bare name
    // finds the table of the default schema, or none.
    const std::string qualified = "QUOTENAME(u.name) + '.' + QUOTENAME(tb.name)";
    std::string sql;
    std::string order;
    if (IsSql2005OrLater(major)) {
        // Types are joined twice: t is the declared type, st the built-in type below it. The outer
        // joins keep columns without a default, formula, rule, XML schema or comment in the
        // result.
        sql = "SELECT c.name, c.column_id AS colid, c.object_id AS id, t.name AS typename, st.name AS systpname, "
              "c.max_length AS length, c.precision AS prec, c.scale, d.name AS defname, du.name AS defowner, "
              "cm.definition AS defdef, fr.is_persisted, c.is_ansi_padded, c.is_nullable, c.is_identity, "
              "c.is_xml_document, c.is_computed, ";
        // Views have no identity values of their own, and LoadFromDataSet does not ask for these
        // fields when the owner is a view.
        if (!isView)
            sql += "ident_seed(" + qualified + ") AS iseed, ident_incr(" + qualified + ") AS iincr, " +
                   "ColumnProperty(c.object_id, c.name, 'IsIDNotForRepl') AS nforrep, ";
        sql += "fr.definition AS formula, r.name AS rulename, ru.name AS ruleowner, "
               "c.is_rowguidcol, d.parent_object_id AS parent_obj, tu.name AS typeschema, "
               "CAST(p.[value] AS varchar(8000)) AS cmt, c.collation_name AS collation, "
               "xc.name AS xmlcolname, xu.name AS xmlcolsch";
        if (isUdf)
            sql += ", pr.default_value, pr.has_default_value";
        // Bulk rows need their owner's name and schema: DistributeRows finds the object by these
        // two fields.
        if (bulk)
            sql += ", tb.name AS tblname, u.name AS uname";
        sql += " FROM sys.columns c "
               "INNER JOIN sys.types t ON c.user_type_id = t.user_type_id "
               "INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id "
               "INNER JOIN sys.types st ON c.system_type_id = st.user_type_id "
               "INNER JOIN sys.objects tb ON tb.object_id = c.object_id "
               "INNER JOIN sys.schemas u ON u.schema_id = tb.schema_id "
               "LEFT OUTER JOIN sys.objects d ON d.object_id = c.default_object_id "
               "LEFT OUTER JOIN sys.schemas du ON du.schema_id = d.schema_id "
               "LEFT OUTER JOIN sys.default_constraints cm ON cm.object_id = d.object_id "
               "LEFT OUTER JOIN sys.computed_columns fr ON fr.object_id = c.object_id AND fr.column_id = c.column_id "
               "LEFT OUTER JOIN sys.objects r ON r.object_id = c.rule_object_id "
               "LEFT OUTER JOIN sys.schemas ru ON ru.schema_id = r.schema_id "
               "LEFT OUTER JOIN sys.xml_schema_collections xc ON xc.xml_collection_id = c.xml_collection_id "
               "LEFT OUTER JOIN sys.schemas xu ON xu.schema_id = xc.schema_id "
               "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = c.object_id AND "
               "p.minor_id = c.column_id AND p.class = 1 AND p.name = 'MS_Description' ";
        // Matching the id alone could pair a result column with a parameter of the same number, so
        // the name has to agree as well.
        if (isUdf)
            sql += " LEFT OUTER JOIN sys.parameters pr ON pr.object_id = c.object_id AND "
                   "c.column_id = pr.parameter_id AND pr.name = c.name";
        // The column number has another name in each catalog; the ORDER BY at the end takes the
        // one that fits.
        order = "column_id";
    } else {
        // The join to syscomments gives one row per piece of a formula, so a long formula makes
        // its column appear several times, told apart by frorder.
        sql = "SELECT c.name, c.colid, c.id, t.name AS typename, st.name AS systpname, c.length, c.prec, c.scale, "
              "d.name AS defname, du.name AS defowner, cm.text AS defdef, c.offset, c.status, c.iscomputed";
        if (!isView)
            sql += ", ident_seed(" + qualified + ") AS iseed, ident_incr(" + qualified + ") AS iincr" +
                   ", ColumnProperty(c.id, c.name, 'IsIDNotForRepl') AS nforrep";
        sql += ", fr.text AS formula, r.name AS rulename, ColumnProperty(c.id, c.name, 'IsRowGuidCol')"
               " AS rowguid, ru.name AS ruleowner, fr.colid AS frorder, d.parent_obj";
        // Extended properties and column collations came with SQL Server 2000; LoadFromDataSet
        // reads both fields under the same version test.
        if (IsSql2000OrLater(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt, c.collation";
        if (bulk)
            sql += ", tb.name AS tblname, u.name AS uname";
        sql += " FROM syscolumns c INNER JOIN systypes t ON c.xusertype = t.xusertype"
               " INNER JOIN systypes st ON c.xtype = st.xusertype";
        sql += " LEFT OUTER" + JoinObjects(major, "d", "c.cdefault") + " LEFT OUTER" + JoinSchemas(major, "du", "d");
        sql += " LEFT OUTER JOIN syscomments cm ON c.cdefault = cm.id"
               " LEFT OUTER JOIN syscomments fr ON fr.id = c.id AND fr.number = c.colid";
        sql += " LEFT OUTER" + JoinObjects(major, "r", "c.domain") + " LEFT OUTER" + JoinSchemas(major, "ru", "r");
        sql += " INNER" + JoinObjects(major, "tb", "c.id") + " INNER" + JoinSchemas(major, "u", "tb");
        sql += DescriptionJoin(major, "c.id", "c.colid", isUdf ? 3 : 2);
        order = "colid";
    }
    if (bulk) {
        // Functions: every kind whose rows the function load reads from here
        // (parameters and return values before 2005, CLR table columns after).
        const char* udfTypes = IsSql2005OrLater(major) ? "IN ('IF', 'TF', 'FT')" : "IN ('FN', 'IF', 'TF')";
        // Sorted by object name and schema like the table and view lists themselves, so the rows
        // of one object stay together and the near search in DistributeRows finds its object
        // quickly. The column number comes last because AddFromRow places columns in row order.
        sql += std::string(" WHERE tb.type ") + (isView ? "= 'V'" : isUdf ? udfTypes : "IN ('S', 'U')") +
               " ORDER BY tb.name, u.name, c." + order;
    } else {
        // An owner without a schema is looked up under "dbo".
        const std::string schema = owner->Owner().empty() ? std::string("dbo") : owner->Owner();
        sql += " WHERE tb.name = " + Literal(owner->Name()) + " AND u.name = " + Literal(schema);
        // A query for one column needs no order.
        if (!name.empty())
            sql += " AND c.name = " + Literal(name);
        else
            sql += " ORDER BY c." + order;
    }
    if (!IsSql2005OrLater(major))
        sql += " OPTION (ROBUST PLAN)";
    return sql;
}

// Asks for the status of the indexes that consist of one column only. A negative columnId asks for
// all columns of the owner and adds colid to the rows.
std::string TMSFields::GetKeyStatusSQL(int columnId) const {
    TMetaObject* owner = GetOwnerObject();
    if (!owner)
        return {};
    const int major = MajorOf(*this);
    const bool all = columnId < 0;
    const std::string schema = owner->Owner().empty() ? std::string("dbo") : owner->Owner();
    // The second join to sysindexkeys does the counting: k is the column in question and k2 runs
    // over all columns of its index. In an index on (a, b) the row for a meets two k2 rows, the
    // count is 2, and HAVING removes it; an index on a alone counts 1 and stays.
    std::string sql = std::string("SELECT i.status") + (all ? ", k.colid" : "") +
                      " FROM sysindexes i"
                      " INNER JOIN sysindexkeys k on k.id = i.id AND k.indid = i.indid"
                      " INNER JOIN sysindexkeys k2 on k2.id = i.id AND k2.indid = i.indid" +
                      " INNER" + JoinObjects(major, "t", "i.id") + " INNER" + JoinSchemas(major, "u", "t") +
                      " WHERE t.name = " + Literal(owner->Name()) + " AND u.name = " + Literal(schema);
    if (!all)
        sql += " AND k.colid = " + std::to_string(columnId);
    sql += std::string(" GROUP BY i.status") + (all ? ", k.colid" : "") + " HAVING COUNT(*) = 1 OPTION (ROBUST PLAN)";
    return sql;
}

// Turns one row into a column at the next position, or adds a further formula piece to the column
// made by the row before.
void TMSFields::AddFromRow(TDataSet& ds, bool namesOnly) {
    const std::string name = Text(ds, "Name");
    const int major = MajorOf(*this);
    // The version test comes first because the newer query has no frorder field. The row continues
    // the last column when its piece number is above 1 and the name agrees; the row index must not
    // move then, or the next column would land one place too far.
    if (!IsSql2005OrLater(major) && Int(ds, "FrOrder") > 1 && Count() > 0 && Items(Count() - 1)->Name() == name) {
        TMSField* last = Items(Count() - 1);
        lastItem_ = last;
        last->AppendFormulaChunk(IsNull(ds, "formula") ? std::string() : ds.FieldByName("formula").AsString(),
                                 static_cast<int>(Int(ds, "frorder")));
        return;
    }
    TMetaObject* owner = GetOwnerObject();
    // The rows come in column order, so the running index is the position of the column in the
    // list.
    auto* item = static_cast<TMSField*>(SyncItemAt(RowIndex(), name, owner ? owner->Owner() : std::string()));
    lastItem_ = item;
    SetRowIndex(RowIndex() + 1);
    // The comment is set here because a names-only refresh does not reach LoadFromDataSet.
    if (ds.FindField("cmt"))
        item->SetComment(Text(ds, "cmt"));
    if (!namesOnly)
        item->LoadFromDataSet(ds);
}

// Reads the columns and then their key flags in one query for the whole owner. The second step is
// left out while the owner itself is loading and when there are no columns.
void TMSFields::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMetaObject* owner = GetOwnerObject();
    TMSDatabase* db = MSDatabase();
    if (!owner || owner->IsLoading() || !db || Count() == 0)
        return;
    // A column with several one-column indexes can come back more than once, so each row adds its
    // flags to those already found. Columns are matched by id and not by position, because ids
    // keep gaps after a column was dropped.
    db->RunQuery(GetKeyStatusSQL(-1), [this](TDataSet& ds) {
        const int64_t colid = Int(ds, "colid");
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->ColumnId() == colid)
                Items(i)->ApplyKeyStatus(Int(ds, "status"));
    });
}

// -- Tables --

void TMSTable::LoadFromDataSet(TDataSet& ds) {
    // Takes the table's own data from the row. In a refresh of the whole list it stops there; for
    // a single table it goes on to read each kind of part with a query of its own.
    const int major = MajorOf(this);
    SetOwner(Text(ds, "owner"));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (IsSql2000OrLater(major))
        SetComment(Text(ds, "cmt"));
    fileGroup_ = Text(ds, "groupname");
    // The partition column is selected by the newer query only.
    partitionColumn_ = IsSql2005OrLater(major) ? Text(ds, "partcol") : std::string();
    textFileGroup_ = Text(ds, "textgroup");
    // The part collections count their rows from 0 again. An index left from an earlier load would
    // place the next rows behind the old ones.
    TMSBaseCollection* subs[] = {fields_.get(), indices_.get(), checks_.get(), triggers_.get(), foreignKeys_.get()};
    for (TMSBaseCollection* c : subs)
        c->SetRowIndex(0);
    // TMSTables::DoRefresh fills the parts of all tables with bulk queries later; refreshing them
    // here would cost several queries per table.
    if (IsRefreshingCollection(GetCollection()))
        return;
    for (TMSBaseCollection* c : subs)
        c->Refresh();
    // One stamp for all parts, taken after the last one was read and kept at 1 or more even if the
    // clock reads 0.
    const uint64_t tick = std::max<uint64_t>(1, GetClock().TickCount());
    for (TMSBaseCollection* c : subs)
        c->SetFullRefreshTick(tick);
}

// Builds the query for one table, or for all tables when the name is empty. Each table must come
// back as one row, which the join conditions on indexes and comments take care of.
std::string TMSTables::GetRefreshSQL(const std::string& name, const std::string& owner) {
    const int major = MajorOf(*this);
    std::string sql;
    if (IsSql2005OrLater(major)) {
        // A table has either a heap entry (index id 0) or a clustered index (1), so "<= 1" finds
        // the one that tells where the data is stored. A partition ordinal above 0 marks the
        // partitioning column; other tables get NULL there.
        sql = "SELECT o.object_id AS id, o.name, g.name AS groupname, tg.name AS textgroup, u.name AS owner, o.type, "
              "CAST(p.[value] AS varchar(8000)) AS cmt, pr.name AS principal, "
              "COL_NAME(o.object_id, ic.column_id) AS partcol"
              " FROM sys.tables o "
              "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
              "LEFT OUTER JOIN sys.indexes i ON i.object_id = o.object_id AND i.index_id <= 1 "
              "LEFT OUTER JOIN sys.data_spaces g ON g.data_space_id = i.data_space_id "
              "LEFT OUTER JOIN sys.data_spaces tg ON tg.data_space_id = o.lob_data_space_id "
              "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
              "LEFT OUTER JOIN sys.index_columns ic ON ic.object_id = o.object_id AND ic.index_id <= 1 AND "
              "ic.partition_ordinal > 0 "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = 0 AND "
              "p.name = 'MS_Description'";
    } else {
        // The same idea in the older catalog: indid below 2 gives the place of the rows, and the
        // entry with indid 255 gives the group for text and image data.
        sql = "SELECT o.id, o.name, g.groupname, tg.groupname AS textgroup, u.name AS owner, o.type";
        if (IsSql2000OrLater(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
        sql += " FROM sysobjects o LEFT OUTER JOIN sysindexes i ON o.id = i.id AND i.indid < 2"
               " LEFT OUTER JOIN sysfilegroups g ON g.groupid = i.groupid"
               " LEFT OUTER JOIN sysindexes ti ON o.id = ti.id AND ti.indid = 255"
               " LEFT OUTER JOIN sysfilegroups tg ON tg.groupid = ti.groupid"
               " INNER JOIN sysusers u ON u.uid = o.uid";
        sql += DescriptionJoin(major, "o.id", "0", 0);
    }
    // The order by name and owner is the one the bulk queries of the parts use, so both run
    // through the tables in step.
    if (!name.empty())
        sql += " WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    else
        sql += " WHERE o.type in ('U', 'S') ORDER BY o.name, u.name";
    return sql + " OPTION (ROBUST PLAN)";
}

void TMSTables::AddFromRow(TDataSet& ds, bool namesOnly) {
    TMetaTypedCollection::AddFromRow(ds, namesOnly);
    // The dtproperties table holds database diagrams. The catalog lists it as a user table, so it
    // is marked as a system object by name.
    if (lastItem_)
        lastItem_->SetSystem(Text(ds, "type") == "S" || lastItem_->Name() == "dtproperties");
}

namespace {

// The index-column rows of a bulk query go to the index they name.
template <class Owner>
void DistributeIndexParts(TMSDatabase& db, TMetaNamedItemCollection& owners, const std::string& sql) {
    // Works like DistributeRows with one more step: the owner is found near the previous one, then
    // the index by its name. The indexes must already be loaded, because a column row whose index
    // is unknown is skipped.
    int hint = 0;
    db.RunQuery(sql, [&](TDataSet& ds) {
        const int i = FindIndexNear(owners, Text(ds, "tblname"), Text(ds, "uname"), hint);
        if (i < 0)
            return;
        hint = i;
        auto& owner = static_cast<Owner&>(*owners.Items(i));
        const int at = owner.Indices().IndexOfQualifiedName(Text(ds, "indname"));
        if (at >= 0)
            owner.Indices().Items(at)->AddPartFromRow(ds);
    });
}

// The definition rows of 2000 triggers from the third on, of every table or
// view: each names its owner object by "tbl" and "owner".
template <class Owner>
void DistributeTriggerText(TMSDatabase& db, TMSBaseCollection& owners, const TMSTriggers& first) {
    // The first owner's collection serves only to build the query; the empty name asks for the
    // triggers of all owners. The triggers themselves must be loaded before, as unknown ones are
    // skipped.
    db.RunQuery(first.GetTriggerTextSQL({}), [&](TDataSet& ds) {
        auto* owner = dynamic_cast<Owner*>(owners.FindByNameOwner(Text(ds, "tbl"), Text(ds, "owner")));
        if (!owner)
            return;
        const int at = owner->Triggers().IndexOfQualifiedName(Text(ds, "name"));
        if (at >= 0)
            owner->Triggers().Items(at)->AppendText(ds.FieldByName("text").AsString());
    });
}

}  // namespace

// Loads all tables with their parts. After the base class has read the table rows, each kind of
// part takes one query for all tables instead of one per table. Then come the steps that need
// complete data: parsing triggers, resolving foreign keys and fixing the loaded state.
void TMSTables::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    try {
        // The bulk rows touch only tables that have parts. Without clearing, a table whose last
        // index was dropped on the server would go on showing it.
        for (int i = 0; i < Count(); ++i)
            for (TMSSubKind kind : {mskFields, mskIndexes, mskChecks, mskForeignKeys, mskTriggers})
                Items(i)->GetCollectionFor(kind)->Clear();
        // Any table would do: during the refresh the collections build the bulk form of their
        // query, which names no table.
        TMSTable& first = *Items(0);
        auto toKind = [&](TMSSubKind kind) {
            auto* c = static_cast<TMSBaseCollection*>(first.GetCollectionFor(kind));
            DistributeRows(*db, *this, c->GetRefreshSQL({}, {}), "tblname", "uname", [kind](TMSTable& table, TDataSet& ds) {
                static_cast<TMSBaseCollection*>(table.GetCollectionFor(kind))->AddFromRow(ds, false);
            });
        };
        // The order counts: index columns need their index, and the key flags derived after them
        // need both the columns and the index columns.
        toKind(mskFields);
        toKind(mskIndexes);
        DistributeIndexParts<TMSTable>(*db, *this, first.Indices().GetIndexColumnsSQL({}, true));
        for (int i = 0; i < Count(); ++i)
            Items(i)->Indices().DeriveColumnKeyFlags();
        toKind(mskChecks);
        toKind(mskTriggers);
        // On older servers the trigger rows do not carry the whole text; the remaining pieces come
        // from a query of their own and must follow the triggers.
        if (!IsSql2005OrLater(MajorOf(*this)))
            DistributeTriggerText<TMSTable>(*db, *this, first.Triggers());
        toKind(mskForeignKeys);
    } catch (...) {
        // A load that fails half-way leaves no table behind.
        Clear();
        throw;
    }
    const uint64_t tick = std::max<uint64_t>(1, GetClock().TickCount());
    for (int i = 0; i < Count(); ++i) {
        TMSTable& table = *Items(i);
        for (TMSSubKind kind : {mskFields, mskIndexes, mskChecks, mskTriggers, mskForeignKeys})
            table.GetCollectionFor(kind)->SetFullRefreshTick(tick);
        // The index columns were added one by one from rows; this keeps them from looking like
        // edits.
        for (int k = 0; k < table.Indices().Count(); ++k)
            table.Indices().Items(k)->ClearPartsChanged();
        // Parsing waits until here because on older servers the text is complete only after
        // DistributeTriggerText.
        for (int k = 0; k < table.Triggers().Count(); ++k)
            table.Triggers().Items(k)->ParseDefinition();
    }
    // The referenced tables by exact owner and name, so that resolving stays
    // linear in the number of keys; other spellings are looked up.
    std::unordered_map<std::string, TMSTable*> byName;
    // The zero character between the parts keeps pairs apart that would otherwise join to the same
    // text, such as "ab" + "c" and "a" + "bc".
    auto key = [](const std::string& owner, const std::string& name) { return owner + '\0' + name; };
    for (int i = 0; i < Count(); ++i)
        byName.emplace(key(Items(i)->Owner(), Items(i)->Name()), Items(i));
    for (int i = 0; i < Count(); ++i)
        for (int k = 0; k < Items(i)->ForeignKeys().Count(); ++k) {
            TMSForeignKey& fk = *Items(i)->ForeignKeys().Items(k);
            auto it = byName.find(key(fk.ForeignTableOwner(), fk.ForeignTable()));
            fk.ResolveForeignFields(it != byName.end() ? it->second : nullptr);
        }
    // Foreign keys too: without it a bulk-loaded key would not know it had
    // a comment, and removing that comment would script nothing.
    for (int i = 0; i < Count(); ++i) {
        TMSTable& table = *Items(i);
        for (TMSSubKind kind : {mskFields, mskIndexes, mskChecks, mskTriggers, mskForeignKeys}) {
            TMetaItemsCollection* c = table.GetCollectionFor(kind);
            for (int k = 0; k < c->Count(); ++k)
                if (auto* o = dynamic_cast<TMSBaseObject*>(c->Items(k)))
                    o->AfterLoad();
        }
    }
    // Comes after all the steps above, so that marks set while loading and resolving do not make a
    // fresh list look modified.
    ClearChanges(false);
}

// -- Views --

void TMSView::SetDef(const std::string& value) {
    // The same text is no change. A different one sets bit 1, by which GetAlterSQL knows that the
    // view has to be altered. The loaders call the base setter instead, which stores the text
    // without marking it.
    if (value == Def())
        return;
    TMSItemWDef::SetDef(value);
    MarkChanged(1);
}

void TMSView::AppendDefChunk(const std::string& text) {
    // An encrypted view keeps its placeholder text; appending a piece would spoil it.
    if (!encrypted_)
        TMSItemWDef::SetDef(Def() + text);
}

void TMSView::LoadFromDataSet(TDataSet& ds) {
    // The row brings the first two pieces of the definition, so a view that fits into them needs
    // no further query for its text. As with tables, the parts are read here only when a single
    // view is loaded.
    const int major = MajorOf(this);
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (IsSql2000OrLater(major))
        SetComment(Text(ds, "cmt"));
    const bool hasText2 = !IsNull(ds, "text2");
    encrypted_ = Bool(ds, "encrypted");
    if (encrypted_) {
        TMSItemWDef::SetDef("/* encrypted */");
    } else {
        std::string text = IsNull(ds, "text") ? std::string() : ds.FieldByName("text").AsString();
        // Leading line breaks are removed from the first piece only. A line break at the start of
        // the second belongs to the middle of the definition and must stay.
        TMSItemWDef::SetDef(TrimLeadingCRLFs(text) + (hasText2 ? ds.FieldByName("text2").AsString() : std::string()));
    }
    TMSBaseCollection* subs[] = {fields_.get(), indices_.get(), triggers_.get()};
    for (TMSBaseCollection* c : subs)
        c->SetRowIndex(0);
    if (IsRefreshingCollection(GetCollection()))
        return;
    TMSDatabase* db = MSDatabase();
    auto* views = dynamic_cast<TMSViews*>(GetCollection());
    // A third piece can exist only when there is a second one, so shorter views skip this query.
    // In a list refresh DoRefresh fetches these pieces for all views at once.
    if (hasText2 && !encrypted_ && db && views)
        db->RunQuery(views->GetViewTextSQL(Name(), Owner()),
                     [this](TDataSet& row) { AppendDefChunk(row.FieldByName("text").AsString()); });
    fields_->Refresh();
    // Where views cannot have indexes, neither indexes nor triggers are asked for, and both
    // collections are just stamped below.
    if (SupportsViewIndexes(major)) {
        indices_->Refresh();
        triggers_->Refresh();
    }
    const uint64_t tick = std::max<uint64_t>(1, GetClock().TickCount());
    for (TMSBaseCollection* c : subs)
        c->SetFullRefreshTick(tick);
}

// Builds the query for one view, or for all views when the name is empty. The definition is read
// from syscomments on every version, with pieces 1 and 2 joined into the same row.
std::string TMSViews::GetRefreshSQL(const std::string& name, const std::string& owner) {
    const int major = MajorOf(*this);
    std::string sql;
    if (IsSql2005OrLater(major)) {
        // The inner join on colid 1 means that a view without stored text does not appear. The
        // second piece is joined loosely, and a NULL in text2 tells LoadFromDataSet that the text
        // ended with the first.
        sql = "SELECT o.object_id AS id, o.name, c.encrypted, c.text, c2.text AS text2, u.name AS owner, "
              "CAST(p.[value] AS varchar(8000)) AS cmt, pr.name AS principal FROM sys.objects o "
              "INNER JOIN syscomments c ON c.id = o.object_id AND c.colid = 1 "
              "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
              "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
              "LEFT OUTER JOIN syscomments c2 ON c2.id = o.object_id AND c2.colid = 2 AND c.number = c2.number "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.minor_id = 0 AND "
              "p.name = 'MS_Description'";
    } else {
        sql = "SELECT o.id, o.name, o.status, c.encrypted, c.text, c2.text AS text2, u.name AS owner";
        if (IsSql2000OrLater(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
        sql += " FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id AND c.colid = 1"
               " LEFT OUTER JOIN syscomments c2 ON c2.id = o.id AND c2.colid = 2 AND c.number = c2.number"
               " INNER JOIN sysusers u ON u.uid = o.uid";
        sql += DescriptionJoin(major, "o.id", "0", 0);
    }
    if (!name.empty())
        sql += " WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    else
        sql += " WHERE o.type = 'V' ORDER BY o.name, u.name";
    return sql + " OPTION (ROBUST PLAN)";
}

// Asks for the third and later pieces of view definitions, continuing where the text and text2
// fields of the list query end.
std::string TMSViews::GetViewTextSQL(const std::string& name, const std::string& owner) const {
    const int major = MajorOf(*this);
    // While the list refreshes, the rows of many views come together and need their name and
    // owner; for one view the text alone is enough.
    std::string sql = std::string("SELECT c.text") + (Refreshing() ? ", o.name, u.name AS owner" : "") +
                      " FROM syscomments c INNER" + JoinObjects(major, "o", "c.id") + " INNER" +
                      JoinSchemas(major, "u", "o") + " WHERE c.colid > 2";
    if (!name.empty())
        sql += " AND o.name = '" + QuoteSqlString(name) + "' AND u.name = '" + QuoteSqlString(owner) + "'";
    else
        sql += " AND o.type = 'V'";
    // Sorting by piece number is what lets the caller simply append. In the bulk form the views
    // are mixed: the third pieces of all views come before any fourth piece, but within one view
    // the order is right.
    return sql + " ORDER BY c.colid OPTION (ROBUST PLAN)";
}

void TMSViews::DoRefresh() {
    // The report describes the current refresh only, so an earlier one is emptied before anything
    // can fail.
    lastErrorReport_.clear();
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    // Views without rows in the queries below would otherwise keep their old parts.
    for (int i = 0; i < Count(); ++i)
        for (TMSSubKind kind : {mskFields, mskIndexes, mskTriggers})
            Items(i)->GetCollectionFor(kind)->Clear();
    // Built before the fallback flag can be set, so this is the bulk form.
    const std::string fieldsSQL = Items(0)->Fields().GetRefreshSQL({}, {});
    try {
        DistributeRows(*db, *this, fieldsSQL, "tblname", "uname",
                       [](TMSView& view, TDataSet& ds) { view.Fields().AddFromRow(ds, false); });
    } catch (const EDatabaseError&) {
        // Some view cannot be read (a dropped base table): read them one by one.
        fallback_ = true;
        // The flag set above makes TMSFields::IsBulkForm answer false, so each view now gets a
        // query that names it alone.
        int failures = 0;
        try {
            for (int i = 0; i < Count(); ++i) {
                TMSView& view = *Items(i);
                try {
                    view.Fields().Refresh();
                } catch (const Exception& e) {
                    // One unreadable view is noted and the loop goes on, so the columns of the
                    // others can still be loaded.
                    lastErrorReport_ += "View '" + view.Owner() + "." + view.Name() + "'. " + e.Message() + ".\r\n";
                    // Fifteen failures end the reading; the refresh itself goes on with the steps
                    // below.
                    if (++failures >= 15) {
                        lastErrorReport_ += "\r\nRefresh is interrupted because of large number of errors.";
                        break;
                    }
                }
            }
        } catch (...) {
            // The flag must not outlive this block, or the next refresh would start with single
            // queries.
            fallback_ = false;
            throw;
        }
        fallback_ = false;
    }
    const int major = MajorOf(*this);
    try {
        // Index columns follow their indexes, and trigger text follows the triggers, for the same
        // reason as with tables.
        if (SupportsViewIndexes(major)) {
            TMSView& first = *Items(0);
            DistributeRows(*db, *this, first.Indices().GetRefreshSQL({}, {}), "tblname", "uname",
                           [](TMSView& view, TDataSet& ds) { view.Indices().AddFromRow(ds, false); });
            DistributeIndexParts<TMSView>(*db, *this, first.Indices().GetIndexColumnsSQL({}, true));
            DistributeRows(*db, *this, first.Triggers().GetRefreshSQL({}, {}), "tblname", "uname",
                           [](TMSView& view, TDataSet& ds) { view.Triggers().AddFromRow(ds, false); });
            // A view's trigger needs its body as much as a table's does.
            if (!IsSql2005OrLater(major))
                DistributeTriggerText<TMSView>(*db, *this, first.Triggers());
        }
        // Appends to the two pieces that LoadFromDataSet stored from the list query, so it has to
        // run after the views are loaded. AppendDefChunk leaves encrypted views alone.
        DistributeRows(*db, *this, GetViewTextSQL({}, {}), "name", "owner",
                       [](TMSView& view, TDataSet& ds) { view.AppendDefChunk(ds.FieldByName("text").AsString()); });
    } catch (...) {
        // An empty list is preferred to views with half a definition, which could later be
        // scripted as if they were complete.
        Clear();
        throw;
    }
    const uint64_t tick = std::max<uint64_t>(1, GetClock().TickCount());
    for (int i = 0; i < Count(); ++i) {
        TMSView& view = *Items(i);
        for (TMSSubKind kind : {mskFields, mskIndexes, mskTriggers})
            view.GetCollectionFor(kind)->SetFullRefreshTick(tick);
        for (int k = 0; k < view.Indices().Count(); ++k)
            view.Indices().Items(k)->ClearPartsChanged();
        // Needs the full trigger text, so it comes after the text pieces were handed out.
        for (int k = 0; k < view.Triggers().Count(); ++k)
            view.Triggers().Items(k)->ParseDefinition();
        // As after a single load: each sub-object knows its loaded comment.
        for (TMSSubKind kind : {mskFields, mskIndexes, mskTriggers}) {
            TMetaItemsCollection* c = view.GetCollectionFor(kind);
            for (int k = 0; k < c->Count(); ++k)
                if (auto* o = dynamic_cast<TMSBaseObject*>(c->Items(k)))
                    o->AfterLoad();
        }
    }
    // Removes the marks that loading set; from here on a mark means an edit.
    ClearChanges(false);
}

// ---- Scripts of columns, tables and views ----

namespace {

// Joins statements with one blank line between them. An empty statement adds nothing, so callers
// may pass results that can be empty without leaving gaps in the script.
void AppendStatement(std::string& script, const std::string& statement) {
    if (statement.empty())
        return;
    if (!script.empty())
        script += "\r\n\r\n";
    script += statement;
}

// A default of one zero character is not empty, yet the scripts treat it as no default:
// GetDefinition and GetAlterSQL write no DEFAULT clause for it.
const std::string kNoDefault(1, '\0');

}  // namespace

std::string TMSField::TableText() const {
    TMetaObject* owner = GetOwnerObject();
    return owner ? BracketIdent(owner->Owner()) + "." + BracketIdent(owner->Name()) : std::string();
}

// Ends the statement with GO, so each change of a column runs as a batch of its own and later ones
// see its effect.
std::string TMSField::AlterTable(const std::string& clause) const {
    return "ALTER TABLE " + TableText() + "\r\n" + clause + "\r\nGO";
}

// Recognizes names the server made up, such as DF__Orders__Qty__1A2B3C4D on table Orders.
// GetDefinition leaves such a name out and lets the server choose a new one. The name must be
// longer than the prefix, so the bare prefix does not count.
bool TMSField::IsSystemDefaultName() const {
    TMetaObject* owner = GetOwnerObject();
    const std::string prefix = "DF__" + (owner ? owner->Name() : std::string()) + "__";
    return defaultConstrName_.size() > prefix.size() && defaultConstrName_.compare(0, prefix.size(), prefix) == 0;
}

// Writes the column as it stands in CREATE TABLE or after ADD. noWithValues leaves out WITH
// VALUES, allowNotNull set to false writes NULL even for a NOT NULL column, and withKey adds the
// key behind the column.
std::string TMSField::GetDefinition(bool noWithValues, bool allowNotNull, bool withKey) const {
    const int major = MajorOf(this);
    std::string text = BracketIdent(Name()) + " ";
    // A computed column has just its formula; type, default, identity and NULL clauses are not
    // allowed beside it, hence the early return.
    if (!formula_.empty()) {
        text += "AS " + formula_;
        if (persisted_ && SupportsPersistedColumns(major))
            text += " PERSISTED";
        return text;
    }
    text += GetTypeText();
    // A user-defined type brings its own collation, and the clause is not accepted behind it.
    if (!collation_.empty() && fieldType_ != msftUserDefined)
        text += " COLLATE " + collation_;
    // The server allows no default on an identity column, so identity wins when both are set.
    if (!isIdentity_ && !defaultValue_.empty() && defaultValue_ != kNoDefault) {
        if (!defaultConstrName_.empty() && !IsSystemDefaultName())
            text += " CONSTRAINT " + BracketIdent(defaultConstrName_);
        text += " DEFAULT " + defaultValue_;
        // WITH VALUES fills existing rows and makes sense only when a column is added to a table,
        // not inside CREATE TABLE.
        if (!noWithValues && defaultWithValues_)
            text += " WITH VALUES";
    }
    if (isIdentity_) {
        text += " IDENTITY";
        // A counting-down identity keeps its seed and step too: without them
        // the table would count up from 1.
        if (identityInc_ != 0)
            text += "(" + std::to_string(identitySeed_) + ", " + std::to_string(identityInc_) + ")";
        if (notForRepl_)
            text += " NOT FOR REPLICATION";
    }
    if (isRowGuidCol_)
        text += " ROWGUIDCOL";
    // NULL is written out as well, so the result does not depend on the session's setting for
    // columns that leave it open.
    text += isNotNull_ && allowNotNull ? " NOT NULL" : " NULL";
    if (withKey) {
        // A primary key is unique already, so UNIQUE is written only without it.
        if (isPrimaryKey_)
            text += " PRIMARY KEY";
        else if (isUnique_)
            text += " UNIQUE";
    }
    return text;
}

// The column is named by the caller, because in a change script it may still have its old name on
// the server.
std::string TMSField::GetAlterColumnSQL(const std::string& name) const {
    std::string clause = "ALTER COLUMN " + BracketIdent(name) + " " + GetTypeText();
    switch (fieldType_) {
    case msftChar: case msftVarChar: case msftText: case msftNChar: case msftNVarChar: case msftNText:
        // Only character types take a collation. If the clause were left out, the server would
        // give the column the database's collation.
        if (!collation_.empty())
            clause += " COLLATE " + collation_;
        break;
    default:
        break;
    }
    if (isNotNull_)
        clause += " NOT NULL";
    return AlterTable(clause);
}

// Gives no constraint name, so the server makes one up.
std::string TMSField::GetKeyConstraintSQL(const std::string& columnName, bool primary) const {
    return AlterTable(std::string(primary ? "ADD PRIMARY KEY" : "ADD UNIQUE") + " (" + BracketIdent(columnName) + ")");
}

std::string TMSField::GetPostCreateSQL() {
    // Stand-alone defaults and rules cannot be part of a column definition; they are bound by
    // procedure calls once the column exists. TMSTable::GetCreateSQL and GetCreateSQL of the
    // column both append this text.
    TMetaObject* owner = GetOwnerObject();
    const std::string tableName = owner ? owner->Name() : std::string();
    const std::string tableOwner = owner ? owner->Owner() : std::string();
    // Names are bracketed first and then quoted as text, so a column O'Brien in table T of dbo is
    // passed as '[dbo].[T].[O''Brien]'.
    auto bind = [&](const char* procedure, const std::string& object) {
        std::string target = tableOwner.empty() ? BracketIdent(tableName) + "." + BracketIdent(Name())
                                                : BracketIdent(tableOwner) + "." + BracketIdent(tableName) + "." + BracketIdent(Name());
        return std::string("EXEC ") + procedure + " '" + QuoteSqlString(QualifiedNameOfText(object, false)) + "', '" +
               QuoteSqlString(target) + "'\r\nGO";
    };
    std::string script;
    if (!defaultObject_.empty())
        AppendStatement(script, bind("sp_bindefault", defaultObject_));
    if (!ruleObject_.empty())
        AppendStatement(script, bind("sp_bindrule", ruleObject_));
    return script;
}

// Scripts a new column of an existing table. The parts that ADD does not carry follow as
// statements of their own: NOT NULL without a default, the key, the bindings and the comment.
std::string TMSField::GetCreateSQL() {
    std::string script = AlterTable("ADD " + GetDefinition(false, !defaultValue_.empty(), false));
    if (isNotNull_ && defaultValue_.empty())
        AppendStatement(script, GetAlterColumnSQL(Name()));
    // The key comes after NOT NULL has been set, since a primary key is refused on a column that
    // allows NULL.
    if (isPrimaryKey_)
        AppendStatement(script, GetKeyConstraintSQL(Name(), true));
    else if (isUnique_)
        AppendStatement(script, GetKeyConstraintSQL(Name(), false));
    AppendStatement(script, GetPostCreateSQL());
    if (SupportsExtendedProperties(MajorOf(this)) && !GetComment().empty())
        AppendStatement(script, GetCommentSQL(Name(), true));
    return script;
}

// Removes what hangs on the column before the column itself, because the server refuses to drop a
// column that still has a default constraint, a bound default or a bound rule.
std::string TMSField::GetDropSQL(const std::string& name) {
    TMetaObject* owner = GetOwnerObject();
    const std::string path = "'" +
                             QuoteSqlString(BracketIdent(owner ? owner->Owner() : std::string()) + "." +
                                            BracketIdent(owner ? owner->Name() : std::string()) + "." + BracketIdent(name)) +
                             "'";
    std::string script;
    // Uses the name read from the server, as the editable name may have been changed since.
    if (!loadedDefaultConstrName_.empty())
        AppendStatement(script, AlterTable("DROP CONSTRAINT " + BracketIdent(loadedDefaultConstrName_)));
    if (!defaultObject_.empty())
        AppendStatement(script, "EXEC sp_unbindefault " + path + "\r\nGO");
    if (!ruleObject_.empty())
        AppendStatement(script, "EXEC sp_unbindrule " + path + "\r\nGO");
    AppendStatement(script, AlterTable("DROP COLUMN " + BracketIdent(name)));
    return script;
}

// The old name is a bracketed path, but the new one is passed bare: sp_rename takes it literally,
// and brackets would become part of the name.
std::string TMSField::GetRenameSQL(const std::string& oldName) {
    TMetaObject* owner = GetOwnerObject();
    return "EXEC sp_rename '" +
           QuoteSqlString(BracketIdent(owner ? owner->Owner() : std::string()) + "." +
                          BracketIdent(owner ? owner->Name() : std::string()) + "." + BracketIdent(oldName)) +
           "', '" + QuoteSqlString(Name()) + "', 'COLUMN'\r\nGO";
}

// Gives the level arguments of the extended property procedures as pairs of type and name, for
// example 'schema', 'dbo', 'table', 'Orders', 'column', 'Qty'. The first word is "user" on servers
// before 2005.
std::string TMSField::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    TMetaObject* owner = GetOwnerObject();
    auto q = [](const std::string& v) { return "'" + QuoteSqlString(v) + "'"; };
    return q(db ? db->GetOwnerWord() : "schema") + ", " + q(owner ? owner->Owner() : std::string()) + ", " +
           q(OwnerIsView() ? "view" : "table") + ", " + q(owner ? owner->Name() : std::string()) + ", 'column', " +
           q(name);
}

// Scripts the whole table: columns and constraints inside CREATE TABLE, then bindings, comments,
// indexes and triggers as separate statements. Most of the order follows from what must exist
// before the next statement can run.
std::string TMSTable::GetCreateSQL() {
    const int major = MajorOf(this);
    // A one-column key index on the field makes its inline PRIMARY KEY or
    // UNIQUE superfluous: the index writes the key.
    auto hasKeyIndex = [this](const TMSField& field, bool primary) {
        for (int i = 0; i < indices_->Count(); ++i) {
            // The index has to consist of exactly this column. A primary key over (A, B) does not
            // count for A, and a primary key index is not taken for a UNIQUE one.
            const TMSIndex& ix = *indices_->Items(i);
            if (ix.Parts().size() == 1 && ix.Parts()[0].FieldName == field.Name() && ix.Primary() == primary &&
                (primary || ix.Unique()))
                return true;
        }
        return false;
    };
    const TMSIndex* firstPrimary = nullptr;
    for (int i = 0; i < indices_->Count() && !firstPrimary; ++i)
        if (indices_->Items(i)->Primary())
            firstPrimary = indices_->Items(i);
    std::string body;
    bool hasLob = false;
    for (int i = 0; i < fields_->Count(); ++i) {
        TMSField& field = *fields_->Items(i);
        // Columns of the primary key must be NOT NULL or the server refuses the key. This changes
        // the field object itself and not just the text.
        if (!field.IsNotNull() && firstPrimary)
            for (const TMSIndexPart& p : firstPrimary->Parts())
                if (p.FieldName == field.Name()) {
                    field.SetIsNotNull(true);
                    break;
                }
        const bool inlineKey = field.IsPrimaryKey() ? !hasKeyIndex(field, true)
                               : field.IsUnique()   ? !hasKeyIndex(field, false)
                                                    : false;
        // The first argument drops WITH VALUES, as a new table has no rows to fill; NOT NULL can
        // be written directly for the same reason.
        body += "  " + field.GetDefinition(true, true, inlineKey) + ",\r\n";
        // Remembers whether the table has a text, ntext or image column, which decides about
        // TEXTIMAGE_ON below.
        hasLob = hasLob || field.FieldType() == msftText || field.FieldType() == msftNText ||
                 field.FieldType() == msftImage;
    }
    for (int i = 0; i < indices_->Count(); ++i)
        if (indices_->Items(i)->IsConstraint())
            body += "  " + indices_->Items(i)->GetTableConstraintClause() + ",\r\n";
    for (int i = 0; i < checks_->Count(); ++i)
        body += "  " + checks_->Items(i)->GetTableConstraintClause() + ",\r\n";
    for (int i = 0; i < foreignKeys_->Count(); ++i)
        body += "  " + foreignKeys_->Items(i)->GetTableConstraintClause() + ",\r\n";
    // Each entry ends with a comma and a line break, three characters; the last entry must not
    // have them before the closing parenthesis.
    if (!body.empty())
        body.resize(body.size() - 3);
    std::string suffix;
    // For a partitioned table the name is that of the partition scheme, and the partitioning
    // column has to follow in parentheses.
    if (!fileGroup_.empty()) {
        suffix += "\r\nON " + BracketIdent(fileGroup_);
        if (!partitionColumn_.empty())
            suffix += "(" + BracketIdent(partitionColumn_) + ")";
    }
    // The server rejects TEXTIMAGE_ON for a table without large columns, so a stored group name
    // alone is not enough.
    if (!textFileGroup_.empty() && hasLob)
        suffix += "\r\nTEXTIMAGE_ON " + BracketIdent(textFileGroup_);
    std::string script = "CREATE TABLE " + OwnerPrefix(Owner()) + BracketIdent(Name()) + " (\r\n" + body + "\r\n)" + suffix +
                         "\r\nGO";
    // Bindings refer to finished columns and so follow the CREATE TABLE batch.
    for (int i = 0; i < fields_->Count(); ++i)
        AppendStatement(script, fields_->Items(i)->GetPostCreateSQL());
    for (int i = 0; i < checks_->Count(); ++i)
        AppendStatement(script, checks_->Items(i)->GetPostCreateSQL());
    for (int i = 0; i < foreignKeys_->Count(); ++i)
        AppendStatement(script, foreignKeys_->Items(i)->GetPostCreateSQL());
    const bool comments = SupportsExtendedProperties(major);
    if (comments) {
        if (!GetComment().empty())
            AppendStatement(script, GetCommentSQL(Name(), true));
        for (int i = 0; i < fields_->Count(); ++i) {
            TMSField& field = *fields_->Items(i);
            if (!field.GetComment().empty())
                AppendStatement(script, field.GetCommentSQL(field.Name(), true));
        }
        for (int i = 0; i < checks_->Count(); ++i) {
            TMSCheck& check = *checks_->Items(i);
            if (!check.GetComment().empty())
                AppendStatement(script, check.GetCommentSQL(check.Name(), true));
        }
    }
    // XML indexes need the table's clustered key first; secondary ones need
    // their primary XML index.
    std::vector<std::string> primaryXml, secondaryXml;
    for (int i = 0; i < indices_->Count(); ++i) {
        TMSIndex& index = *indices_->Items(i);
        // Names with this prefix belong to statistics the server created by itself, which the
        // older catalog lists among the indexes.
        if (index.Name().rfind("_WA_Sys_", 0) == 0)
            continue;
        // The constraint itself is already in the table body; only its comment is left to write.
        if (index.IsConstraint()) {
            if (comments && !index.GetComment().empty())
                AppendStatement(script, index.GetCommentSQL(index.Name(), true));
        } else if (SupportsXmlIndexes(major) && index.IsXML()) {
            (index.PrimaryXMLIndex().empty() ? primaryXml : secondaryXml).push_back(index.GetCreateSQL());
        } else {
            AppendStatement(script, index.GetCreateSQL());
        }
    }
    for (const std::string& text : primaryXml)
        AppendStatement(script, text);
    for (const std::string& text : secondaryXml)
        AppendStatement(script, text);
    if (comments)
        for (int i = 0; i < foreignKeys_->Count(); ++i) {
            TMSForeignKey& key = *foreignKeys_->Items(i);
            if (!key.GetComment().empty())
                AppendStatement(script, key.GetCommentSQL(key.Name(), true));
        }
    // Triggers come after the table and its indexes are complete.
    for (int i = 0; i < triggers_->Count(); ++i)
        AppendStatement(script, triggers_->Items(i)->GetCreateSQL());
    return script;
}

std::string TMSTable::GetDropSQL(const std::string& name) {
    return "DROP TABLE " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

std::string TMSTable::GetPropertyTarget(const std::string&) {
    TMSDatabase* db = MSDatabase();
    return "'" + std::string(db ? db->GetOwnerWord() : "schema") + "', '" + QuoteSqlString(Owner()) + "', 'table', '" +
           QuoteSqlString(Name()) + "'";
}

// The stored definition is the CREATE statement itself and only gets its GO. Comments and, where
// the server supports them, triggers and indexes of the view follow.
std::string TMSView::GetCreateSQL() {
    const int major = MajorOf(this);
    std::string script = AppendGoTerminator(TrimRightBlanks(Def()));
    if (SupportsExtendedProperties(major)) {
        // A comment of blanks only counts as none here.
        if (!TrimBlanks(GetComment()).empty())
            AppendStatement(script, GetCommentSQL(Name(), true));
        for (int i = 0; i < fields_->Count(); ++i) {
            TMSField& field = *fields_->Items(i);
            if (!TrimBlanks(field.GetComment()).empty())
                AppendStatement(script, field.GetCommentSQL(field.Name(), true));
        }
    }
    if (SupportsViewIndexes(major)) {
        for (int i = 0; i < triggers_->Count(); ++i)
            AppendStatement(script, triggers_->Items(i)->GetCreateSQL());
        for (int i = 0; i < indices_->Count(); ++i)
            AppendStatement(script, indices_->Items(i)->GetCreateSQL());
    }
    return script;
}

std::string TMSView::GetAlterSQL(const std::string& oldName) {
    std::string script;
    // Altering a view drops its indexes on the server, so they are all created again after it,
    // changed or not. Bit 1 stands for the definition, bit 0 for the comment.
    if (HasChangeBit(1)) {
        script = CreateToAlter(AppendGoTerminator(TrimRightBlanks(Def())));
        for (int i = 0; i < indices_->Count(); ++i)
            AppendStatement(script, indices_->Items(i)->GetCreateSQL());
    }
    if (SupportsExtendedProperties(MajorOf(this)) && HasChangeBit(0))
        AppendStatement(script, GetCommentSQL(oldName, false));
    return script;
}

std::string TMSView::GetDropSQL(const std::string& name) {
    return "DROP VIEW " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

// Names the view for the extended property procedures, for example 'schema', 'dbo', 'view',
// 'Sales'. The name is passed in, because the view may still have its old one on the server.
std::string TMSView::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    return "'" + std::string(db ? db->GetOwnerWord() : "schema") + "', '" + QuoteSqlString(Owner()) + "', 'view', '" +
           QuoteSqlString(name) + "'";
}

// The comment is the only thing scripted for the table itself; changes of columns, constraints,
// indexes and triggers are collected by GetModifySQL.
std::string TMSTable::GetAlterSQL(const std::string& oldName) {
    if (SupportsExtendedProperties(MajorOf(this)) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

std::string TMSTable::GetModifySQL() {
    std::string script = TMSBaseItem::GetModifySQL();
    if (!script.empty())
        return script;
    // Columns go first, because the constraints, indexes and triggers behind them may name a
    // column that was just added.
    for (TMSSubKind kind : {mskFields, mskChecks, mskForeignKeys, mskIndexes, mskTriggers}) {
        TMetaItemsCollection* c = GetCollectionFor(kind);
        for (int i = 0; i < c->Count(); ++i) {
            auto* item = dynamic_cast<TMetaObject*>(c->Items(i));
            if (!item || !item->IsModified())
                continue;
            std::string part = item->GetModifySQL();
            if (!part.empty())
                script += part + "\r\n\r\n";
        }
    }
    // Each part left a blank line behind it; line breaks are cut in pairs of characters until the
    // script ends with text.
    while (script.size() >= 3 && script.compare(script.size() - 2, 2, "\r\n") == 0)
        script.resize(script.size() - 2);
    return script;
}

// Records which property changed and marks the item as a whole. The bits, as GetAlterSQL reads
// them: 0 the column rewritten by ALTER COLUMN, 1 ROWGUIDCOL, 2 primary key, 3 unique, 4 comment,
// 5 default expression, 6 bound default, 7 and 8 formula or identity, 9 rule, 10 PERSISTED. A
// number outside 0 to 15 marks the item only.
void TMSField::MarkFieldChanged(int bit) {
    if (bit >= 0 && bit <= 15)
        changedProps_ |= static_cast<uint16_t>(1u << bit);
    MarkChanged(1);
}

// Compares the comment before and after the base setter, so bit 4 is set only when the stored text
// really became different.
void TMSField::SetComment(const std::string& value) {
    const std::string before = GetComment();
    TMSBaseSubItem::SetComment(value);
    if (GetComment() != before)
        MarkFieldChanged(4);
}

// Loading a comment goes through SetComment and sets its bit; after a load there is nothing left
// to script.
void TMSField::AfterLoad() {
    TMSBaseSubItem::AfterLoad();
    changedProps_ = 0;
}

// The bits are cleared only after the base class has returned. If applying throws, they stay and
// the change can be tried again.
void TMSField::Apply() {
    TMSBaseSubItem::Apply();
    changedProps_ = 0;
}

// Builds the statements for the changed properties of an existing column. The order is fixed: what
// depends on the column is taken off, the column is altered, and the pieces are put back. A new
// type on a column with default 0 thus gives DROP CONSTRAINT, ALTER COLUMN and ADD DEFAULT. The
// column is named by oldName throughout.
std::string TMSField::GetAlterSQL(const std::string& oldName) {
    if (changedProps_ == 0)
        return {};
    auto bit = [this](int b) { return (changedProps_ >> b) & 1; };
    // No ALTER statement changes a formula or an identity: refuse rather than
    // apply a script without the change.
    if (bit(7) || bit(8))
        throw Exception("The formula or identity of column '" + oldName +
                        "' cannot be changed: drop the column and add it again.");
    const int major = MajorOf(this);
    TMetaObject* owner = GetOwnerObject();
    const std::string path = "'" +
                             QuoteSqlString(BracketIdent(owner ? owner->Owner() : std::string()) + "." +
                                            BracketIdent(owner ? owner->Name() : std::string()) + "." + BracketIdent(oldName)) +
                             "'";
    std::string script;
    // The columns of a view come from its definition; only their comments can be changed here.
    if (!OwnerIsView()) {
        // Bit 0 is enough to drop the default even if the default did not change, because the
        // server does not alter a column's type while a constraint depends on it.
        if (!loadedDefaultConstrName_.empty() && (bit(5) || bit(0)))
            AppendStatement(script, AlterTable("DROP CONSTRAINT " + BracketIdent(loadedDefaultConstrName_)));
        // Asks for the binding found on the server and not for the current one, which may have
        // been emptied or replaced by the edit. The rule below works the same way.
        if ((bit(6) || bit(0)) && defaultBound_)
            AppendStatement(script, "EXEC sp_unbindefault " + path + "\r\nGO");
        if ((bit(9) || bit(0)) && ruleBound_)
            AppendStatement(script, "EXEC sp_unbindrule " + path + "\r\nGO");
        // ALTER COLUMN cannot give a computed column a type.
        if (bit(0) && !isComputed_)
            AppendStatement(script, GetAlterColumnSQL(oldName));
        // Also runs for bit 0 alone, to restore the default that was dropped above for the type
        // change.
        if ((bit(5) || bit(0)) && !defaultValue_.empty() && defaultValue_ != kNoDefault)
            AppendStatement(script,
                            AlterTable("ADD " +
                                       (defaultConstrName_.empty() ? std::string()
                                                                   : "CONSTRAINT " + BracketIdent(defaultConstrName_) + " ") +
                                       "DEFAULT " + defaultValue_ + " FOR " + BracketIdent(oldName) +
                                       (defaultWithValues_ ? " WITH VALUES" : "")));
        if (bit(2) && isPrimaryKey_)
            AppendStatement(script, GetKeyConstraintSQL(oldName, true));
        if (bit(3) && isUnique_ && !isPrimaryKey_)
            AppendStatement(script, GetKeyConstraintSQL(oldName, false));
        auto bind = [&](const char* procedure, const std::string& object) {
            return std::string("EXEC ") + procedure + " '" + QuoteSqlString(object) + "', " + path + "\r\nGO";
        };
        // Binds the new default, or again the same one when it was unbound only for the type
        // change.
        if ((bit(6) || bit(0)) && !defaultObject_.empty())
            AppendStatement(script, bind("sp_bindefault", defaultObject_));
        if ((bit(9) || bit(0)) && !ruleObject_.empty())
            AppendStatement(script, bind("sp_bindrule", ruleObject_));
        if (bit(1))
            AppendStatement(script, AlterTable("ALTER COLUMN " + BracketIdent(oldName) +
                                               (isRowGuidCol_ ? " ADD ROWGUIDCOL" : " DROP ROWGUIDCOL")));
        // PERSISTED can be switched on an existing computed column without adding it anew, unlike
        // the formula itself.
        if (SupportsPersistedColumns(major) && bit(10) && !formula_.empty())
            AppendStatement(script, AlterTable("ALTER COLUMN " + BracketIdent(oldName) +
                                               (persisted_ ? " ADD PERSISTED" : " DROP PERSISTED")));
    }
    // Stands outside the table-only block, since columns of views can have comments too.
    if (SupportsExtendedProperties(major) && bit(4))
        AppendStatement(script, GetCommentSQL(oldName, false));
    return script;
}

// Finds a column name by catalog id, which is not its position: when the second of three columns
// was dropped, the ids left are 1 and 3.
std::string TMSTable::ColumnNameById(int columnId) {
    for (int i = 0; i < fields_->Count(); ++i)
        if (fields_->Items(i)->ColumnId() == columnId)
            return fields_->Items(i)->Name();
    // The columns may not be loaded yet, so the server is asked. Without a database the name stays
    // empty.
    TMSDatabase* db = MSDatabase();
    if (!db)
        return {};
    const int major = db->GetServerVersion();
    std::string name;
    const int rows = db->RunQuery("SELECT c.name FROM syscolumns c INNER" + JoinObjects(major, "t", "c.id") + " INNER" +
                                      JoinSchemas(major, "u", "t") + " WHERE t.name = " + Literal(Name()) +
                                      " AND u.name = " + Literal(Owner()) + " AND c.colid = " + std::to_string(columnId),
                                  [&name](TDataSet& ds) { name = Text(ds, "name"); });
    // Any result other than exactly one row gives an empty name.
    return rows == 1 ? name : std::string();
}
