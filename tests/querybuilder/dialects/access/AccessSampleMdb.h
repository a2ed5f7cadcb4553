#pragma once
// The tests' sample database (tests/fixtures/sample_db.py) copied into a Jet 4
// .mdb by our own Jet writer, for mdbtools' mdb-sql to run Access queries
// on: the tables customers, orders and order_lines with their rows. Yes/no
// has no Null in Jet, so customers.active of the row without one is No.

#include <string>

#include "support/TestSupport.h"

// Builds sample.db and sample.mdb in `dir`; answers the .mdb's path.
std::string WriteSampleMdb(const testsupport::TempDir& dir);
