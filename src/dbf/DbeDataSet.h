#pragma once
// Table creation from field lines "NAME;T;len;dec".
//
// The data-set front end (TDravelDataSet) is not part of the engine yet: the
// creator names its file by DatabaseName (folder, may be empty) and
// TableName, and reads the new table back through the table handler.

#include "dbf/dbe_glbl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dbf {

enum class TdvDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };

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
