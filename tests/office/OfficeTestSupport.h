#pragma once
// Helpers of the Office writer tests: running a DOCX export of a data set,
// the entries of a package, and LibreOffice as an independent reader.

#include "engine/CoreDataWriter.h"
#include "office/OfficeDataWriters.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace officetest {

// Fixed formats: "." decimals, "," thousands, ISO dates, 24-hour times,
// "null" for NULL.
void UseFixedFormats(TCoreDataWriter& writer);

// Exports `ds` through a fresh DOCX writer into `path`; `onRow` may stop.
void ExportDocx(TDataSet& ds, const std::string& path, const std::function<void(TDocxDataWriter&)>& setUp = nullptr,
                const std::function<void(int64_t, bool&)>& onRow = nullptr);

// The entry names of a zip file, in order (python's zipfile).
std::vector<std::string> ZipEntries(const std::string& path);
// One entry's bytes.
std::string ZipEntry(const std::string& path, const std::string& name);
// Unpacks the package into `folder` with Info-ZIP's unzip; false when it fails.
bool Unpack(const std::string& path, const std::string& folder);

// The table of the first table of a .docx as python-docx reads it: one line
// per row, cells separated by a tab, each cell's text escaped by python's
// unicode_escape so that the lines stay lines.
std::string DocxTableText(const std::string& path);

}  // namespace officetest
