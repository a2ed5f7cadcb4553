/*
 * Runs soffice once for a whole list of files, then works out where each result must be and checks
 * that it is there. The calls of one program share a static profile folder, which the first start
 * fills and later starts reuse.
 */
#include "support/LibreOffice.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

const char* const kNoLibreOffice =
    "soffice is not installed (packages libreoffice-writer-nogui, libreoffice-calc-nogui)";

bool HaveLibreOffice() { return HaveProgram("soffice"); }

namespace {

// One profile for every start of this program, removed at exit: a fresh
// profile costs each start several seconds more.
const TempDir& ProfileDir() {
    static const TempDir dir;
    return dir;
}

}  // namespace

std::vector<std::string> ConvertWithLibreOffice(const std::vector<std::string>& files,
                                                const std::string& targetFilter, const std::string& outDir,
                                                const std::string& inputFilter) {
    // No files means no start of soffice, and outDir is not made.
    if (files.empty()) return {};
    std::filesystem::create_directories(outDir);
    std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + ProfileDir().file("profile"),
                                     "--headless", "--norestore"};
    // Options come before the file names, which must end the command line.
    if (!inputFilter.empty()) argv.push_back("--infilter=" + inputFilter);
    argv.insert(argv.end(), {"--convert-to", targetFilter, "--outdir", outDir});
    argv.insert(argv.end(), files.begin(), files.end());
    const CommandResult r = Run(argv);
    const std::string output = "\nsoffice said:\n" + r.out + r.err;
    if (r.exitCode != 0)
        throw std::runtime_error("soffice --convert-to " + targetFilter + " exited with " +
                                 std::to_string(r.exitCode) + output);

    // "xls:MS Excel 97" gives "xls"; "docx" has no colon, so find returns npos and substr keeps it
    // whole.
    const std::string extension = targetFilter.substr(0, targetFilter.find(':'));
    std::vector<std::string> converted;
    for (const std::string& file : files) {
        // Only the last suffix goes: "b.tar.gz" to docx is expected as "b.tar.docx". Files of one
        // call need different stems, since a.rtf and a.doc would both map to a.docx.
        const std::filesystem::path path =
            std::filesystem::path(outDir) / (std::filesystem::path(file).stem().string() + "." + extension);
        if (!std::filesystem::exists(path))
            throw std::runtime_error("LibreOffice made no " + path.string() + " from " + file + output);
        converted.push_back(path.string());
    }
    return converted;
}

}  // namespace testsupport
