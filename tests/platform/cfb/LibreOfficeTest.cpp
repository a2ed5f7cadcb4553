// Files that another program wrote: LibreOffice saves an .xls and a .doc, and
// our reader must return the same streams, byte for byte, as olefile.

#include "platform/cfb/CompoundFile.h"

#include "support/LibreOffice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

// Hex carries names with spaces or control characters, and binary content, through text output.
// Storages are left out, as only streams are compared.
const char* kDumpScript = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for path in ole.listdir(streams=True, storages=False):
    data = ole.openstream(path).read()
    sys.stdout.write('/'.join(path).encode('utf-8').hex() + ' ' + data.hex() + '\n')
)";

std::string FromHex(const std::string& hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Keys are full paths joined with "/", the same form the script prints, so the two maps can be
// matched by key.
void Collect(cfb::Storage& storage, const std::string& prefix, std::map<std::string, std::string>& out) {
    for (size_t i = 0; i < storage.Count(); ++i) {
        std::string path = prefix + storage.NameAt(i);
        if (storage.TypeAt(i) == cfb::ElementType::Stream)
            out[path] = storage.StreamAt(i).ReadAll();
        else
            Collect(storage.StorageAt(i), path + "/", out);
    }
}

// The parameter pairs a converted file's name with the main stream it must contain.
class LibreOfficeFiles : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    static void SetUpTestSuite() {
        // Leaves dir_ null, which each test takes as the sign to skip.
        if (!testsupport::HaveLibreOffice()) return;
        dir_ = new testsupport::TempDir;
        std::string rows = "Name,Amount,When\n";
        // 400 rows bring the main stream above 4096 bytes, which the test requires. The day, 1 + i
        // % 28, stays within 1 to 28 and so is valid in January.
        for (int i = 0; i < 400; ++i)
            rows += "row " + std::to_string(i) + " caf\xc3\xa9," + std::to_string(i * 1.25) + ",2024-01-" +
                    std::to_string(1 + i % 28) + "\n";
        testsupport::WriteFile(dir_->file("table.csv"), rows);
        testsupport::WriteFile(dir_->file("letter.txt"), rows);
        for (auto [input, filter] : {std::pair{"table.csv", "xls:MS Excel 97"}, {"letter.txt", "doc:MS Word 97"}}) {
            try {
                testsupport::ConvertWithLibreOffice({dir_->file(input)}, filter, dir_->path().string());
            } catch (const std::exception& e) {
                // A failed conversion is kept as text, so the other file is still converted and
                // the reason appears when the test finds its file absent.
                log_ += e.what();
            }
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static testsupport::TempDir* dir_;
    static std::string log_;
};

testsupport::TempDir* LibreOfficeFiles::dir_ = nullptr;
std::string LibreOfficeFiles::log_;

TEST_P(LibreOfficeFiles, OurStreamsEqualOlefiles) {
    if (!dir_) GTEST_SKIP() << testsupport::kNoLibreOffice;
    auto [fileName, mainStream] = GetParam();
    std::string path = dir_->file(fileName);
    ASSERT_TRUE(std::filesystem::exists(path)) << log_;

    std::map<std::string, std::string> theirs;
    testsupport::CommandResult r = testsupport::RunPython(kDumpScript, {path});
    std::istringstream lines(r.out);
    std::string name, data;
    while (lines >> name >> data) theirs[FromHex(name)] = FromHex(data);

    std::map<std::string, std::string> ours;
    auto file = cfb::CompoundFile::OpenOnDisk(path);
    Collect(file->Root(), "", ours);

    // Must come before the size check: operator[] would insert an empty entry for an absent name
    // and upset the count compared below.
    ASSERT_TRUE(ours.count(mainStream)) << mainStream;
    EXPECT_GT(ours[mainStream].size(), 4096u) << "expected a stream outside the mini stream";
    EXPECT_GT(ours.size(), 1u);
    ASSERT_EQ(ours.size(), theirs.size());
    // With equal counts, finding each of their names in ours proves that the two sets of names are
    // the same.
    for (const auto& [streamName, bytes] : theirs) {
        ASSERT_TRUE(ours.count(streamName)) << streamName;
        // Comparing inside EXPECT_TRUE keeps the bytes out of the failure message, which gives
        // only the two sizes.
        EXPECT_TRUE(ours[streamName] == bytes) << streamName << ": " << ours[streamName].size() << " vs "
                                               << bytes.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Made, LibreOfficeFiles,
                         ::testing::Values(std::pair{"table.xls", "Workbook"},
                                           std::pair{"letter.doc", "WordDocument"}),
                         [](const auto& info) { return std::string(info.param.second); });

}  // namespace
