#pragma once
// A DBF table as a data set (TDravelDataSet), so the export loop and every
// writer can read one, and table creation from field lines "NAME;T;len;dec".
//
// The data set reads in natural order with deleted records hidden. Text
// comes back as UTF-8 from the code page the table's language-driver byte
// names (a table that names none is taken as it is). Editing, bookmarks,
// blob streams, indexes, ranges, filters and searches are not here yet.

#include "dbf/dbe_glbl.h"
#include "platform/db/DataSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

enum class TdvDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };

class DVO_dBHandler;
class TdvCodePage;

// The field type of numeric fields of 10 digits or more without decimals.
enum class TdvIntFields { asInteger, asLargeInt, asFloat };

class TDravelDataSet : public TDataSet {
public:
    TDravelDataSet();
    ~TDravelDataSet() override;

    // Folder (may be empty) and table file name; ".dbf" is added when the
    // name has no extension.
    std::string DatabaseName;
    std::string TableName;
    // When Table is set, the table and memo are opened at these paths.
    TdvFileNames FileNames;
    TdvIntFields LargeIntegerAs = TdvIntFields::asInteger;
    // Deleted records are passed over unless this is on.
    bool ShowDeleted = false;

    std::string TablePath() const;
    // Records not deleted (all with ShowDeleted), counted exactly.
    int64_t RecordCount() const override;
    bool IsForwardOnly() const override { return false; }

protected:
    void DoOpen() override;
    bool DoFetch() override;
    void DoRewind() override;
    void DoClose() override;

private:
    void ReadRecord();

    std::unique_ptr<DVO_dBHandler> handler_;
    const TdvCodePage* codePage_ = nullptr;
    std::vector<int> fieldNumbers_;  // descriptor number of each field
    bool atStart_ = true;
    std::string raw_;
};

// One parsed field line.
struct TdvFieldLine {
    std::string name;
    std::string type;
    int length = 0;
    int decimals = 0;
};

// Splits "NAME;T;len;dec"; false when the line is not of that form.
bool SplitFieldLine(const std::string& line, TdvFieldLine& field);

class TCreateDravelDataSet {
public:
    // Replace an existing file without asking.
    bool AutoOverwrite = false;
    std::vector<std::string> CreateFields;
    TdvDBFTypes DBFType = TdvDBFTypes::Clipper;
    std::string DatabaseName;
    std::string TableName;
    // Written into the header: the code page of the table's text.
    uint8_t LanguageDriver = 0;
    // When Table is set: the files are written at these paths, whatever is
    // there already (the caller has decided), and the table name is not used.
    TdvFileNames FileNames;
    // Asked "Table exists.  Do you want to overwrite?" with the path when
    // the file exists and AutoOverwrite is off; true overwrites. Without an
    // answer the existing file is kept.
    std::function<bool(const std::string& question, const std::string& path)> ConfirmOverwrite;

    // The path of the table: DatabaseName joined with TableName.
    std::string TablePath() const;
    // True when the files were written and the new table opened; false when
    // overwriting was declined.
    bool CreateTable();
};

}  // namespace dbf
