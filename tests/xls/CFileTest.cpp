/*
 * Tests the compound-file layer: a TCFile is made on disk or in memory, a stream is created under
 * its root, written, and read back through the same classes, through python's olefile or through
 * TBIFFStream. WriteWorkbook and Content make the usual input, and CodeOf turns a thrown
 * ECFileError into its code. A disk file is written with Root().Commit(), a memory file is taken
 * out with SaveToStream and opened again with CreateFromStream. Failures come in two forms: stream
 * reads and writes return false, while opening, creating and positioning throw.
 */
#include "xls/BiffStream.h"
#include "xls/CFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

using testsupport::TempDir;

// What the workbook writer does: a "Workbook" stream padded with zero bytes
// to a multiple of 512.
void WriteWorkbook(TCFile& file, const std::string& content) {
    TCFileStream& stream = file.Root().CreateStream("Workbook");
    // A failed assertion leaves this helper alone, not the test that called it.
    ASSERT_TRUE(stream.WriteBuffer(content.data(), content.size()));
    size_t padded = (content.size() + 511) / 512 * 512;
    // 700 bytes are followed by 324 zeros to make 1024; 1024 bytes need none, and the second write
    // is left out.
    std::string zeros(padded - content.size(), '\0');
    if (!zeros.empty()) {
        ASSERT_TRUE(stream.WriteBuffer(zeros.data(), zeros.size()));
    }
}

// The letters contain no zero byte, so the padding cannot be taken for content, and 26 does not
// divide 512, so a block in the wrong place shows.
std::string Content(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char('A' + i % 26);
    return s;
}

// Other exceptions pass through to the test; an action that throws nothing is recorded as a
// failure and gives 255.
uint8_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECFileError& e) {
        return e.Code();
    }
    ADD_FAILURE() << "no ECFileError";
    return 255;
}

TEST(CFile, SavedWorkbookStreamIsPaddedTo512) {
    // Compound files keep streams under 4096 bytes in the mini stream and longer ones in sectors
    // of their own; 1024 and 5120 bytes cover both.
    struct Case {
        size_t content, stream;
    } cases[] = {{700, 1024}, {1024, 1024}, {5000, 5120}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("book.xls");
        {
            TCFile file(TCFile::cfCreate, path);
            WriteWorkbook(file, Content(c.content));
            file.Root().Commit();
        }
        // olefile sees exactly one stream, of the padded size.
        testsupport::CommandResult r = testsupport::RunPython(R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print(ole.listdir(streams=True, storages=True), ole.get_size('Workbook'), ole.root.clsid or '-')
)", {path});
        EXPECT_EQ(r.out, "[['Workbook']] " + std::to_string(c.stream) + " -\n") << c.content;

        TCFile reread(TCFile::cfOpen, path);
        auto* item = reread.Root().FindItem("Workbook");
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->IsStorage());
        auto& stream = static_cast<TCFileStream&>(*item);
        EXPECT_EQ(stream.GetSize(), int64_t(c.stream));
        std::string data(size_t(c.stream), '\0');
        ASSERT_TRUE(stream.ReadBuffer(data.data(), data.size()));
        EXPECT_EQ(data.substr(0, c.content), Content(c.content));
        EXPECT_EQ(data.substr(c.content), std::string(c.stream - c.content, '\0'));
        EXPECT_EQ(reread.Root().FindItem("workbook"), nullptr);
        EXPECT_EQ(reread.Root().Count(), 1u);
    }
}

TEST(CFile, InMemorySavesAreEqualAndMatchTheDiskFile) {
    std::string first, second;
    for (std::string* out : {&first, &second}) {
        TCFile file(TCFile::cfMemory, "");
        WriteWorkbook(file, Content(3000));
        TEasyStream target;
        file.SaveToStream(target);
        *out = target.Bytes();
    }
    EXPECT_EQ(first, second);
    TempDir dir;
    {
        TCFile file(TCFile::cfCreate, dir.file("disk.xls"));
        WriteWorkbook(file, Content(3000));
        TEasyStream untouched;
        file.SaveToStream(untouched);  // does nothing for a file on disk
        EXPECT_EQ(untouched.GetSize(), 0);
        file.Root().Commit();
    }
    EXPECT_EQ(first, testsupport::ReadFile(dir.file("disk.xls")));

    TEasyStream source(first);
    auto reread = TCFile::CreateFromStream(source);
    auto* stream = static_cast<TCFileStream*>(reread->Root().FindItem("Workbook"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 3072);
}

TEST(CFile, StreamPositionsAndWordAccess) {
    TCFile file(TCFile::cfMemory, "");
    TCFileStream& s = file.Root().CreateStream("S");
    EXPECT_TRUE(s.WriteWord(0x0809));
    EXPECT_TRUE(s.WriteWord(4));
    EXPECT_TRUE(s.WriteDWord(0x11223344));
    // A null buffer with a count is refused and leaves size and position at 8, the 2 + 2 + 4 bytes
    // written before.
    EXPECT_FALSE(s.WriteBuffer(nullptr, 3));
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.GetPosition(), 8);
    s.SetPosition(0);
    uint16_t w = 0;
    ASSERT_TRUE(s.ReadWord(w));
    EXPECT_EQ(w, 0x0809);
    EXPECT_FALSE(s.ReadBuffer(nullptr, 1));
    // BIFF records read straight from the compound-file stream.
    s.SetPosition(0);
    // The same eight bytes are one BIFF record: type 0x0809, length 4 and the four bytes of the
    // DWORD. After it the stream stands at 8, which the checks on refused positions below rely on.
    TBIFFStream biff(s);
    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().RecType, 0x0809u);
    EXPECT_EQ(biff.Record().Data.GetSize(), 4);
    EXPECT_FALSE(biff.ReadRecord());

    EXPECT_EQ(CodeOf([&] { s.SetPosition(9); }), cfErrSetPosition);
    EXPECT_EQ(CodeOf([&] { s.SetPosition(-1); }), cfErrSetPosition);
    EXPECT_EQ(s.GetPosition(), 8);
    try {
        s.SetPosition(100);
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Message(), "Can not set stream position");
    }
}

TEST(CFile, FailuresCarryTheirCodes) {
    TempDir dir;
    std::string text = dir.file("text.xls");
    testsupport::WriteFile(text, "Name;Amount\nA;1\n");
    try {
        TCFile file(TCFile::cfOpen, text);
        ADD_FAILURE() << "opened a text file";
    } catch (const ECFileError& e) {
        EXPECT_EQ(e.Code(), cfErrOpenDocfile);
        EXPECT_EQ(e.Message(), "Can not open a docfile");
        EXPECT_NE(e.Detail(), "");
    }
    EXPECT_EQ(CodeOf([&] { TCFile(TCFile::cfOpen, dir.file("missing.xls")); }), cfErrOpenDocfile);
    EXPECT_EQ(CodeOf([&] { TCFile(TCFile::cfCreate, dir.file("no/such/folder.xls")); }), cfErrCreateDocfile);
    TEasyStream junk(std::string("not a compound file"));
    EXPECT_EQ(CodeOf([&] { TCFile::CreateFromStream(junk); }), cfErrCreateDocfile);

    TCFile file(TCFile::cfMemory, "");
    file.Root().CreateStream("Workbook");
    // Compound-file names hold at most 31 characters, so 32 is one too many; the next line is
    // refused because the name is taken.
    EXPECT_EQ(CodeOf([&] { file.Root().CreateStream(std::string(32, 'n')); }), cfErrCreateStream);
    EXPECT_EQ(CodeOf([&] { file.Root().CreateStream("Workbook"); }), cfErrCreateStream);

    // Streams of a file opened for reading refuse writes.
    TEasyStream image;
    file.SaveToStream(image);
    auto reread = TCFile::CreateFromStream(image);
    auto* stream = static_cast<TCFileStream*>(reread->Root().FindItem("Workbook"));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->WriteWord(1));
    EXPECT_EQ(CodeOf([&] { reread->Root().CreateStream("New"); }), cfErrCreateStream);
}

}  // namespace
}  // namespace xls
