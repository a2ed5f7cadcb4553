#include "support/SampleDatabase.h"

#include <stdexcept>

namespace testsupport {

SampleDatabase BuildSampleDatabase(const TempDir& dir, const std::string& name) {
    SampleDatabase db;
    db.path = dir.file(name);
    CommandResult r = Run({Python(), std::string(TW_FIXTURES_DIR) + "/sample_db.py", db.path});
    if (r.exitCode != 0)
        throw std::runtime_error("sample_db.py failed: " + r.err);
    db.connectionString = SQLiteConnectionString(db.path);
    return db;
}

}  // namespace testsupport
