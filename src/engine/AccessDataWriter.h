#pragma once
// The Access writer (export type 5, ".mdb"): every exported object becomes one
// table of the run's one Access (Jet 4) database file, created when missing.
//
// Per object, BeginWrite builds the CREATE TABLE and INSERT statements from
// the fields (column names made acceptable to Access by MakeAccessColumnName,
// types by AccessColumnType), opens or creates the database, creates the
// table (in place of one of the same name when DropTable is set), and then
// every row goes straight to the table's data pages.
//
// A table joins the database only when its export finishes (Commit): an
// export that fails or is stopped leaves no half-filled table behind, and
// the file keeps every table it had. With DropTable the old table is
// replaced in the same catalog switch that adds the new one, so neither a
// definition Access cannot hold nor a value refused partway through the rows
// costs the old table.
//
// A run that makes a new database (none is there yet, or DropFileIsExist
// replaces one) builds it under a work name (BeginObjects); it takes its name
// when the run ends, as the shared files of one-file runs do, holding the
// tables of the objects that completed. A run in which none completed leaves
// an old database as it was and no new one behind. A run that adds to an
// existing database writes it in place: each table joins it as its object
// completes.
//
// Large integers: Access's "long" holds 32 bits only, so a large-integer
// field becomes decimal(19,0), which holds every 64-bit value exactly; no
// value is ever wrapped or rounded. A decimal whose precision and scale an
// Access decimal column holds (precision up to 28) gets one of the same
// precision and scale; any other is a double. A value with more digits than
// its column holds (more than a double's 15 to 17, places past a decimal's
// scale) is written as the nearest number the column holds and counted per
// column in the object's result. Values a column cannot hold (a text
// longer than its column, a date outside the years 100 to 9999, a row over
// Access's row size) fail the object with a message that names the table,
// the column and the row. Yes/No columns have no Null in Access: a Null
// Boolean is stored as No.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CoreDataWriter.h"
#include "platform/jet/JetTypes.h"

namespace jet {
class TJetDatabase;
class TJetInserter;
}  // namespace jet

// The file capability of the Access settings: an existing database file is
// opened and the table added to it.
class TAccessFileWritableImplClass : public TFileWritableImplClass {
public:
    bool CanAppendToExistingFile() const override { return true; }
};

// Not published: the export worker sets both values for every object.
class TAccessWriterProperties : public TDataWriterProperties {
public:
    // Every object a table of one database.
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::SharedFile, .DestTableName = true,
                                              .DataFormats = false};
    void TakeObjectValues(const TExportObjectContext& context) override;

    TAccessWriterProperties();

    // Replace an existing table of the same name (when the new one commits).
    bool DropTable = false;
    // The destination table's name.
    std::string TableName;

    TAccessFileWritableImplClass& FileProp() { return fileProp_; }

    // From Access settings: DropTable and TableName, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TAccessFileWritableImplClass fileProp_;
};

// How each field's values reach its column.
enum class TAccessValueKind : uint8_t { Text, Bytes, Boolean, Integer, Float, Currency, Decimal, DateTime };

class TAccessDataWriter : public TCoreDataWriter, public IMultiObjectWritable {
public:
    TAccessDataWriter();
    ~TAccessDataWriter() override;

    TAccessWriterProperties& AccessProperties()
    {
        return static_cast<TAccessWriterProperties&>(Properties());
    }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    // The database file is opened in BeginWrite; no stream is opened.
    void OpenFile(const std::string& fileName, TDataSet&) override { databasePath_ = fileName; }
    void CloseFile() override {}
    void BeginWrite(TDataSet& dataSet) override;
    void EndWrite() override;
    void Commit() override;
    void WriteRecord(TDataSet& dataSet) override;
    // In place, unless the run makes a new database.
    bool WritesFileInPlace() const override { return !newDatabase_; }
    bool LocksExistingFileItself() const override { return true; }
    // An unfinished table never joins the database.
    bool DropPartFromSharedFiles() override { return true; }
    void BeginObjects() override;
    void EndObjects() override;

    // The statements of the current (or last) object.
    const std::string& CreateTableSQL() const { return createSQL_; }
    const std::string& InsertSQL() const { return insertSQL_; }

private:
    void BuildStatements(TDataSet& dataSet);
    void OpenDatabase(const std::string& fileName);
    void SetValue(int index, const TField& field);
    void SetDecimal(int index, const TField& field);

    std::unique_ptr<jet::TJetDatabase> database_;
    std::unique_ptr<jet::TJetInserter> inserter_;
    std::string databasePath_;  // the file itself, or its work file
    bool newDatabase_ = false;
    std::string createSQL_;
    std::string insertSQL_;
    jet::TJetCreateTable statement_;
    std::vector<TAccessValueKind> kinds_;
    // The values of each column written as the nearest number it holds.
    TColumnTally rounded_;
    // Reused for every decimal value, so rows do not allocate.
    std::string text_;
    TFormatSettings invariant_;
};

// The Access column type of a field ("varchar(40)", "memo", "decimal(19,0)",
// ...). EDataWriterError "Unable to convert the field '%s' to Access!" for a
// type Access has no column for.
std::string AccessColumnType(const TField& field);

// A column name Access accepts: the characters Access refuses (control
// characters, ! " ' . [ ] `) and leading blanks removed; Default with the
// count of used names plus one when nothing is left; at most 64 characters;
// "_1", "_2", ... appended while the name is in usedNames (compared without
// case), the name cut so that name and suffix fit in 64 characters.
std::string MakeAccessColumnName(std::string_view text, const std::vector<std::string>& usedNames,
                                 std::string_view defaultName);

// Registers the Access writer for export type 5.
void RegisterAccessDataWriter();
