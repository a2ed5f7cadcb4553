#pragma once
// A DBF table as a data set (TDravelDataSet), so the export loop and every
// writer can read one, and table creation from field lines "NAME;T;len;dec".
//
// The data set reads in natural order with deleted records hidden. Text
// comes back as UTF-8 from the code page the table's language-driver byte
// names (a table that names none is taken as it is). Editing, bookmarks,
// blob streams, indexes, ranges and searches are not here yet.
//
// Filter: a dBase expression (`Filter`, with `FilterOptions`) that the
// table handler compiles and applies when `Filtered` is on, and beside it
// `OnFilterRecord`, asked for each record the expression lets through.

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

// Bits of `FilterOptions`.
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

class TDravelDataSet : public TDataSet {
public:
    // Asked with the fields holding the candidate record; accept starts true
    // and false passes the record over.
    using TFilterRecordEvent = std::function<void(TDravelDataSet& dataSet, bool& accept)>;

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

    // Stored; on an open, filtered data set the new text or options take
    // effect at once and the data set moves to its first record. An
    // expression that does not compile, is not logical or fails on a record
    // leaves no expression filter in effect and the error reaches the caller.
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& text);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);
    bool Filtered() const { return filtered_; }
    // On an open data set a change moves to the first record.
    void SetFiltered(bool value);
    // Used while Filtered is on; may be assigned at any time.
    TFilterRecordEvent OnFilterRecord;

    std::string TablePath() const;
    // Records not deleted (all with ShowDeleted) that pass the expression
    // filter, counted exactly; OnFilterRecord is not asked.
    int64_t RecordCount() const override;
    bool IsForwardOnly() const override { return false; }

protected:
    void DoOpen() override;
    bool DoFetch() override;
    void DoRewind() override;
    void DoClose() override;

private:
    void ReadRecord();
    void SetHandlerFilter();
    void ApplyFilter();
    bool Accepted();

    std::unique_ptr<DVO_dBHandler> handler_;
    const TdvCodePage* codePage_ = nullptr;
    std::vector<int> fieldNumbers_;  // descriptor number of each field
    bool atStart_ = true;
    std::string raw_;
    std::string filter_;
    TFilterOptions filterOptions_ = 0;
    bool filtered_ = false;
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
