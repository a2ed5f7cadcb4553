#pragma once
// LibreOffice as an independent reader and writer of office files in tests:
// it converts our files into a format a python reader understands (RTF to
// DOCX, XLS to XLSX, ...) or writes files for our readers to open.
//
//   if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
//   auto docx = testsupport::ConvertWithLibreOffice({dir.file("a.rtf"), dir.file("b.doc")},
//                                                   "docx", dir.file("docx"));
//   // docx[0] is .../docx/a.docx, docx[1] is .../docx/b.docx
//
// Each call starts soffice once for all its files, so convert together what
// a test needs: a start takes seconds. A test program that calls it is slow
// (tw_add_gtest's SLOW): it stays out of `ctest -L quick`.

#include <string>
#include <vector>

namespace testsupport {

// True when soffice is on PATH (CI installs libreoffice-writer-nogui and
// libreoffice-calc-nogui; a developer's machine may lack them).
bool HaveLibreOffice();

// The reason to give GTEST_SKIP when HaveLibreOffice() is false.
extern const char* const kNoLibreOffice;

// Converts the files with one headless start of soffice into outDir (made
// when missing) and returns the converted files' paths, in the order of
// `files`: outDir/<stem of the file>.<extension of targetFilter>.
//
// targetFilter is what soffice's --convert-to takes: an extension ("docx")
// or an extension with a filter name ("xls:MS Excel 97"). inputFilter, when
// not empty, is soffice's --infilter ("HTML (StarCalc)") and applies to every
// file.
//
// soffice runs with a profile folder of its own for this test program, so
// neither a user's settings nor a LibreOffice already running take part.
// Throws std::runtime_error, naming the file and quoting soffice's output,
// when soffice fails or a converted file does not exist (soffice can exit 0
// without converting); a test that calls it then fails with that message.
std::vector<std::string> ConvertWithLibreOffice(const std::vector<std::string>& files,
                                                const std::string& targetFilter, const std::string& outDir,
                                                const std::string& inputFilter = {});

}  // namespace testsupport
