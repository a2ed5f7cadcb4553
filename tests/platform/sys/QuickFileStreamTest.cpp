#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

int64_t SizeOnDisk(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string Pattern(size_t chunk, size_t size) {
    std::string s(size, '\0');
    for (size_t j = 0; j < size; ++j) s[j] = static_cast<char>((chunk * 7 + j) % 251);
    return s;
}

}  // namespace

// Chunks around and across the buffer's size; python writes the same chunks
// with its own file object, and the two files must be identical.
TEST(TQuickFileStream, WritesExactlyTheBytesGivenAcrossBufferBoundaries) {
    testsupport::TempDir tmp;
    const std::vector<size_t> sizes = {1, 10, 4085, 4096, 1, 5000, 3, 4095, 0, 12000, 7, 4096, 4097, 2};
    {
        TQuickFileStream s(tmp.file("ours.bin"), 4096, fmCreate);
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::string chunk = Pattern(i, sizes[i]);
            EXPECT_EQ(s.Write(chunk.data(), static_cast<int64_t>(chunk.size())), static_cast<int64_t>(sizes[i]));
        }
        s.Close();
    }
    std::string sizeArgs;
    for (size_t n : sizes) sizeArgs += std::to_string(n) + " ";
    testsupport::RunPython(R"(
import sys
sizes = [int(x) for x in sys.argv[2].split()]
with open(sys.argv[1], 'wb') as f:
    for i, n in enumerate(sizes):
        f.write(bytes((i * 7 + j) % 251 for j in range(n)))
)",
                           {tmp.file("python.bin"), sizeArgs});
    std::string ours = testsupport::ReadFile(tmp.file("ours.bin"));
    std::string theirs = testsupport::ReadFile(tmp.file("python.bin"));
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

TEST(TQuickFileStream, BufferingAndFlushPoints) {
    testsupport::TempDir tmp;
    std::string f = tmp.file("a.bin");
    {
        TQuickFileStream s(f, 1 << 20, fmCreate);
        EXPECT_EQ(s.FileName(), f);
        std::string small(10, 'a'), large(1048570, 'b');
        s.Write(small.data(), 10);
        EXPECT_EQ(SizeOnDisk(f), 0);
        s.Write(large.data(), static_cast<int64_t>(large.size()));  // does not fit: the 10 go out first
        EXPECT_EQ(SizeOnDisk(f), 10);
        EXPECT_EQ(s.WriteCount(), large.size());
        EXPECT_EQ(s.Write(small.data(), 0), 0);
        EXPECT_EQ(s.Write(small.data(), -5), 0);
    }  // no Flush: the destructor writes the pending bytes
    std::string bytes = testsupport::ReadFile(f);
    ASSERT_EQ(bytes.size(), 1048580u);
    EXPECT_EQ(bytes.substr(0, 11), std::string(10, 'a') + "b");

    TQuickFileStream s(tmp.file("b.bin"), 16, fmCreate);
    s.WriteText("123456");
    s.WriteText("abcdefghij");  // exactly the free space: stays in the buffer
    EXPECT_EQ(s.WriteCount(), 16u);
    EXPECT_EQ(SizeOnDisk(tmp.file("b.bin")), 0);
    s.WriteText(std::string(40, 'z'));  // larger than the buffer: straight to the file
    EXPECT_EQ(s.WriteCount(), 0u);
    EXPECT_EQ(SizeOnDisk(tmp.file("b.bin")), 56);
    EXPECT_EQ(s.GetSize(), 56);
    s.SetSize(20);
    EXPECT_EQ(s.Position(), 20);
    s.WriteText("!");
    s.Close();
    EXPECT_EQ(testsupport::ReadFile(tmp.file("b.bin")), "123456abcdefghij" + std::string(4, 'z') + "!");
}

TEST(TQuickFileStream, ReadsSequentiallyAndWritesWhereTheReaderIs) {
    testsupport::TempDir tmp;
    std::string f = tmp.file("r.bin");
    testsupport::WriteFile(f, "abc");
    {
        TQuickFileStream s(f, 16, fmOpenRead);
        char buf[4];
        EXPECT_EQ(s.Read(buf, 4), 3);
        EXPECT_EQ(std::string(buf, 3), "abc");
        EXPECT_EQ(s.Read(buf, 4), 0);
    }
    testsupport::WriteFile(f, "abcdefghijklmnopqrstuvwxyz");
    {
        TQuickFileStream s(f, 8, fmOpenReadWrite | fmShareDenyWrite);
        char buf[26];
        EXPECT_EQ(s.Read(buf, 2), 2);        // fills the buffer with 8 bytes
        EXPECT_EQ(s.Position(), 2);          // but the caller is at 2
        s.WriteText("XY");
        EXPECT_EQ(s.Read(buf, 3), 3);
        EXPECT_EQ(std::string(buf, 3), "efg");
        EXPECT_EQ(s.Read(buf, 10), 10);      // at least the buffer size: read straight
        EXPECT_EQ(std::string(buf, 10), "hijklmnopq");
        s.Seek(-1, soEnd);
        EXPECT_EQ(s.Read(buf, 5), 1);
        EXPECT_EQ(buf[0], 'z');
        s.Close();
    }
    EXPECT_EQ(testsupport::ReadFile(f), "abXYefghijklmnopqrstuvwxyz");
}

TEST(TQuickFileStream, FailuresNameTheFileAndKeepPendingBytes) {
    testsupport::TempDir tmp;
    std::string missing = tmp.file("no/such/file.csv");
    try {
        TQuickFileStream s(missing, 16, fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + missing + "\". No such file or directory");
    }
    try {
        TQuickFileStream s(missing, 16, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // /dev/full refuses every write with "no space".
    TQuickFileStream full("/dev/full", 16, fmOpenWrite);
    full.WriteText("0123456789");
    try {
        full.Flush();
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Unable to write to \"/dev/full\". No space left on device");
    }
    EXPECT_EQ(full.WriteCount(), 10u);
    EXPECT_THROW(full.WriteText(std::string(100, 'x')), EWriteError);
    EXPECT_THROW(full.Close(), EWriteError);
}
