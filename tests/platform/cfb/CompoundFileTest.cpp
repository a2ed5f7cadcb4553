/*
 * Checks the compound file reader and writer by writing known content, reading it back, and
 * comparing listings of path, type, size and CRC. One expected map serves both our own reader and
 * olefile run in Python. Parameterised tests walk one table of layouts on disk and in memory;
 * others cover commits, locks, seeks, names and version 4 input. The last group damages valid
 * images and expects a cfb::Error or data. A writer must be closed before its disk file is opened
 * again.
 */
#include "platform/cfb/CompoundFile.h"
#include "platform/sys/Threads.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sstream>

using cfb::CompoundFile;
using cfb::ErrorCode;
using testsupport::TempDir;

namespace {

// Content that differs at every position, so a misplaced sector shows.
std::string Pattern(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the same size and seed give the same bytes on
        // each run. The top byte is taken below because the low bits of such a generator repeat
        // quickly; the lowest one merely alternates.
        x = x * 1664525u + 1013904223u;
        s[i] = char(x >> 24);
    }
    return s;
}

uint32_t Crc(const std::string& s) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// "T path size crc" per stream and "S path" per storage, sorted: the form
// both our reader and olefile give below.
using Listing = std::map<std::string, std::string>;

// Walks depth first and joins names with "/". ReadAll pulls in each stream whole, so a broken
// chain can surface here as an exception even when the open went through.
void ListStorage(cfb::Storage& storage, const std::string& prefix, Listing& out) {
    for (size_t i = 0; i < storage.Count(); ++i) {
        std::string path = prefix + storage.NameAt(i);
        if (storage.TypeAt(i) == cfb::ElementType::Stream) {
            std::string data = storage.StreamAt(i).ReadAll();
            out[path] = "T " + std::to_string(data.size()) + " " + std::to_string(Crc(data));
        } else {
            out[path] = "S";
            ListStorage(storage.StorageAt(i), path + "/", out);
        }
    }
}

Listing OurListing(CompoundFile& file) {
    Listing out;
    ListStorage(file.Root(), "", out);
    return out;
}

// olefile in its strict mode: any defect it classes as incorrect fails.
const char* kOlefileScript = R"(
import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for path in ole.listdir(streams=True, storages=True):
    name = '/'.join(path)
    if ole.get_type(path) == olefile.STGTY_STREAM:
        data = ole.openstream(path).read()
        print(name.encode('utf-8').hex(), 'T', len(data), zlib.crc32(data))
    else:
        print(name.encode('utf-8').hex(), 'S')
)";

Listing OlefileListing(const std::string& path) {
    testsupport::CommandResult r = testsupport::RunPython(kOlefileScript, {path});
    Listing out;
    std::istringstream lines(r.out);
    std::string hex, kind;
    // Names arrive as hex, so one that holds a space, such as the last stream of the "nested"
    // layout, is still a single token for >>.
    while (lines >> hex >> kind) {
        std::string name;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) name += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (kind == "T") {
            std::string size, crc;
            lines >> size >> crc;
            out[name] = "T " + size + " " + crc;
        } else {
            out[name] = "S";
        }
    }
    return out;
}

struct Layout {
    const char* label;
    std::vector<std::pair<std::string, size_t>> streams;  // path ("a/b" = in storage a), size
};

// Builds the layout in file and records what a reader must list; committing is left to the caller.
// Seeds restart at 1 on each call, so two calls with one layout write identical content, which the
// image comparison depends on.
void WriteLayout(CompoundFile& file, const Layout& layout, Listing& expected) {
    uint32_t seed = 1;
    for (const auto& [path, size] : layout.streams) {
        cfb::Storage* storage = &file.Root();
        std::string rest = path;
        std::string prefix;
        // Peels off one storage per slash: "Objects/Pool/Data" enters Objects, then Objects/Pool,
        // and leaves rest as "Data" for the stream. A storage made by an earlier path is reused,
        // since creating it twice would be refused as a duplicate name.
        for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
            std::string part = rest.substr(0, slash);
            cfb::Storage* sub = storage->FindStorage(part);
            storage = sub ? sub : &storage->CreateStorage(part);
            prefix += part;
            expected[prefix] = "S";
            prefix += "/";
        }
        std::string data = Pattern(size, seed++);
        cfb::Stream& stream = storage->CreateStream(rest);
        // Several writes of odd sizes cross sector and cut-off boundaries.
        size_t done = 0, piece = 1000;
        // Pieces grow 1000, 3007, 9028 and so on, so writes end at 1000, 4007 and 13035, and the
        // third passes 4096 midway. A size of 0 skips the loop and leaves an empty stream, listed
        // as "T 0 0".
        while (done < data.size()) {
            size_t n = std::min(piece, data.size() - done);
            EXPECT_EQ(stream.Write(data.data() + done, n), n);
            done += n;
            piece = piece * 3 + 7;
        }
        expected[path] = "T " + std::to_string(size) + " " + std::to_string(Crc(data));
    }
}

const std::vector<Layout>& Layouts() {
    // Sizes sit on either side of 64, the mini sector size, and of 4096, the cut-off below which a
    // stream lives in the mini stream. The last layout's 7600000 bytes fill 14844 sectors of 512;
    // at 128 entries per FAT sector that alone takes 116 FAT sectors.
    static const std::vector<Layout> layouts = {
        {"empty", {}},
        {"tiny", {{"Workbook", 700}}},
        {"mini_boundaries",
         {{"zero", 0}, {"one", 1}, {"s63", 63}, {"s64", 64}, {"s65", 65}, {"s4095", 4095},
          {"s4096", 4096}, {"s4097", 4097}, {"s100000", 100000}}},
        {"nested", {{"Workbook", 5000}, {"Objects/Pool/Data", 300}, {"Objects/Other", 9000},
                    {"\x05SummaryInformation", 200}, {"caf\xc3\xa9 ma\xc3\xaftre", 10}}},
        {"many_entries", [] {
             std::vector<std::pair<std::string, size_t>> v;
             // Sizes run from 0 to 39 * 37 = 1443, all below the cut-off. With the root this makes
             // 41 directory entries, which at four per sector need 11 sectors, so the directory
             // chain is exercised too.
             for (int i = 0; i < 40; ++i) v.push_back({"stream" + std::to_string(i), size_t(i * 37)});
             return v;
         }()},
        // More than 109 FAT sectors: the table needs DIFAT sectors.
        {"difat", {{"Workbook", 7600000}, {"small", 100}}},
    };
    return layouts;
}

class CompoundFileLayouts : public ::testing::TestWithParam<size_t> {};

TEST_P(CompoundFileLayouts, DiskFileReadsBackAndOlefileAgrees) {
    const Layout& layout = Layouts()[GetParam()];
    TempDir dir;
    std::string path = dir.file(std::string(layout.label) + ".cfb");
    Listing expected;
    {
        // The inner scope ends the writer before the file is reopened: it keeps its lock even
        // after Commit, and OpenOnDisk would be refused.
        auto file = CompoundFile::CreateOnDisk(path);
        WriteLayout(*file, layout, expected);
        file->Commit();
    }
    auto reread = CompoundFile::OpenOnDisk(path);
    EXPECT_EQ(OurListing(*reread), expected);
    reread.reset();
    EXPECT_EQ(OlefileListing(path), expected);
    EXPECT_EQ(testsupport::ReadFile(path).size() % 512, 0u);
}

TEST_P(CompoundFileLayouts, MemoryImageIsRepeatableAndEqualsTheDiskFile) {
    const Layout& layout = Layouts()[GetParam()];
    TempDir dir;
    std::string path = dir.file("disk.cfb");
    Listing expected;
    std::string first, second;
    // Two separate builds must match byte for byte, so nothing that varies between builds, such as
    // a time stamp, may reach the image.
    for (std::string* image : {&first, &second}) {
        auto file = CompoundFile::CreateInMemory();
        WriteLayout(*file, layout, expected);
        file->Commit();
        *image = file->Image();
    }
    {
        auto file = CompoundFile::CreateOnDisk(path);
        WriteLayout(*file, layout, expected);
        file->Commit();
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, testsupport::ReadFile(path));
    auto reread = CompoundFile::OpenInMemory(first);
    EXPECT_EQ(OurListing(*reread), expected);
}

// Range excludes its end, so this runs indexes 0 to 5; a layout added to the table is not tested
// until the 6 is raised.
INSTANTIATE_TEST_SUITE_P(All, CompoundFileLayouts, ::testing::Range<size_t>(0, 6),
                         [](const auto& info) { return std::string(Layouts()[info.param].label); });

TEST(CompoundFile, WritesAfterCommitAndOverwritesInPlace) {
    auto file = CompoundFile::CreateInMemory();
    cfb::Stream& a = file->Root().CreateStream("A");
    std::string data = Pattern(3000, 7);
    // These 3000 bytes stay in the mini stream for the first commit. The next write continues at
    // position 3000 and brings the stream to 9000 bytes, so its content has to move to regular
    // sectors.
    a.Write(data.data(), data.size());
    file->Commit();
    // Grows past the mini-stream cut-off after a commit, then a patch in the middle.
    std::string more = Pattern(6000, 8);
    a.Write(more.data(), more.size());
    // Going back to write replaces bytes 10 to 12 and must leave the length at 9000, not end the
    // stream after the patch.
    a.Seek(10, 0);
    a.Write("XYZ", 3);
    data += more;
    data.replace(10, 3, "XYZ");
    cfb::Stream& b = file->Root().CreateStream("B");
    b.Write("b", 1);
    file->Commit();

    auto reread = CompoundFile::OpenInMemory(file->Image());
    EXPECT_EQ(reread->Root().FindStream("A")->ReadAll(), data);
    EXPECT_EQ(reread->Root().FindStream("B")->ReadAll(), "b");

    // The same content written in one go gives the same bytes.
    auto fresh = CompoundFile::CreateInMemory();
    fresh->Root().CreateStream("A").Write(data.data(), data.size());
    fresh->Root().CreateStream("B").Write("b", 1);
    fresh->Commit();
    EXPECT_EQ(OurListing(*reread), OurListing(*CompoundFile::OpenInMemory(fresh->Image())));
}

// Only Commit completes a file on disk, and a Commit the disk refuses says
// so: the tables written last do not fit a byte short of the whole.
TEST(CompoundFile, OnlyACommitCompletesADiskFileAndItsFailureIsReported) {
    TempDir dir;
    const std::string data = Pattern(20000, 3);
    // Returns the file still open and uncommitted, so each use below decides whether to commit it,
    // drop it or make its commit fail.
    auto write = [&](const std::string& path) {
        auto file = CompoundFile::CreateOnDisk(path);
        file->Root().CreateStream("S").Write(data.data(), data.size());
        return file;
    };
    write(dir.file("whole.cfb"))->Commit();
    const uint64_t whole = testsupport::ReadFile(dir.file("whole.cfb")).size();
    EXPECT_EQ(CompoundFile::OpenOnDisk(dir.file("whole.cfb"))->Root().FindStream("S")->ReadAll(), data);

    write(dir.file("uncommitted.cfb")).reset();
    EXPECT_THROW(CompoundFile::OpenOnDisk(dir.file("uncommitted.cfb")), cfb::Error);

    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored, the
    // write fails with an error that Commit can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = whole - 1;
    auto file = write(dir.file("full.cfb"));
    // The limit holds for the whole process, so it is lowered only after the stream has been
    // written, and lifted again before the checks can print anything.
    setrlimit(RLIMIT_FSIZE, &small);
    // Starts as a value other than Io, so a Commit that throws nothing fails the check below.
    ErrorCode code = ErrorCode::BadHeader;
    std::string message;
    try {
        file->Commit();
    } catch (const cfb::Error& e) {
        code = e.Code();
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, ErrorCode::Io) << message;
    EXPECT_NE(message.find("full.cfb"), std::string::npos) << message;
}

// Opens of one file on disk, on this machine's file system and on one that
// locks as NFS does (an exclusive lock only on a file open for writing,
// where a workbook that takes a sheet could not be read at all): readers
// share the file, a writer has it alone, and a writer that finds it in use
// leaves its bytes as they were.
TEST(CompoundFile, ReadersShareAFileOnDiskAndAWriterHasItAlone) {
    for (const bool nfsLike : {false, true}) {
        SCOPED_TRACE(nfsLike ? "locking as NFS does" : "this machine's locks");
        TLockFileSystemForTesting fileSystem;
        fileSystem.ExclusiveLockNeedsWrite = nfsLike;
        // Applies to the opens that follow without being tied to a file object, which is why the
        // call after the loop resets it for later tests.
        SetLockFileSystemForTesting(fileSystem);
        TempDir dir;
        const std::string path = dir.file("book.cfb");
        const std::string data = Pattern(5000, 4);
        // True only for an Io error whose message speaks of the lock. A missing file gives Io as
        // well and must not pass for a refusal.
        const auto lockRefused = [](const auto& open) {
            try {
                open();
            } catch (const cfb::Error& e) {
                return e.Code() == ErrorCode::Io && std::string(e.what()).find("lock ") != std::string::npos;
            }
            return false;
        };
        {
            auto writer = CompoundFile::CreateOnDisk(path);
            writer->Root().CreateStream("S").Write(data.data(), data.size());
            writer->Commit();
            // Commit does not give up the lock: the writer is still alive here, so a reader and a
            // second writer are both turned away.
            EXPECT_TRUE(lockRefused([&] { CompoundFile::OpenOnDisk(path); }));
            EXPECT_TRUE(lockRefused([&] { CompoundFile::CreateOnDisk(path); }));
        }
        // Taken once the writer is gone, as the reference for checking that a refused CreateOnDisk
        // has not emptied the file.
        const std::string written = testsupport::ReadFile(path);
        {
            auto reader = CompoundFile::OpenOnDisk(path);
            auto other = CompoundFile::OpenOnDisk(path);
            EXPECT_EQ(reader->Root().FindStream("S")->ReadAll(), data);
            EXPECT_EQ(other->Root().FindStream("S")->ReadAll(), data);
            EXPECT_TRUE(lockRefused([&] { CompoundFile::CreateOnDisk(path); }));
        }
        EXPECT_EQ(testsupport::ReadFile(path), written);
        EXPECT_EQ(CompoundFile::OpenOnDisk(path)->Root().FindStream("S")->ReadAll(), data);
    }
    SetLockFileSystemForTesting({});
}

TEST(CompoundFile, StreamPositionReadAndSeek) {
    auto file = CompoundFile::CreateInMemory();
    cfb::Stream& s = file->Root().CreateStream("S");
    s.Write("0123456789", 10);
    EXPECT_EQ(s.Position(), 10u);
    // Origin 0 is the start, 1 the current position and 2 the end: -4 from the end of 10 bytes
    // gives 6.
    EXPECT_EQ(s.Seek(-4, 2), 6u);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(s.Read(buf, 8), 0u);
    EXPECT_EQ(s.Seek(2, 0), 2u);
    EXPECT_EQ(s.Seek(3, 1), 5u);
    EXPECT_EQ(s.Seek(0, 2), 10u);
    // The first four targets are 11, -1, 11 and -1, outside the range 0 to 10, and 3 is not a
    // known origin. Each must throw and leave the position alone; seeking to 10, the end itself,
    // is allowed.
    for (auto [offset, origin] : {std::pair{11, 0}, {-1, 0}, {1, 2}, {-11, 2}, {0, 3}}) {
        try {
            s.Seek(offset, origin);
            ADD_FAILURE() << offset << "/" << origin;
        } catch (const cfb::Error& e) {
            EXPECT_EQ(e.Code(), ErrorCode::SeekOutOfRange);
        }
    }
    EXPECT_EQ(s.Position(), 10u);
}

ErrorCode CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const cfb::Error& e) {
        return e.Code();
    }
    // Io is only a filler to return. The failure recorded here fails the test even where Io is the
    // expected code.
    ADD_FAILURE() << "no error";
    return ErrorCode::Io;
}

TEST(CompoundFile, NamesAreCheckedAndLookupIsExactCase) {
    auto file = CompoundFile::CreateInMemory();
    cfb::Storage& root = file->Root();
    root.CreateStream(std::string(31, 'x'));
    root.CreateStream("Workbook");
    // 31 code units fit; 32 do not, counted in UTF-16 (é is one unit here).
    root.CreateStream(std::string(30, 'y') + "\xc3\xa9");
    EXPECT_EQ(CodeOf([&] { root.CreateStream(std::string(32, 'z')); }), ErrorCode::NameTooLong);
    // 31 letters and é make 33 bytes but 32 code units, one too many.
    EXPECT_EQ(CodeOf([&] { root.CreateStream(std::string(31, 'y') + "\xc3\xa9"); }), ErrorCode::NameTooLong);
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a!b"})
        EXPECT_EQ(CodeOf([&] { root.CreateStream(bad); }), ErrorCode::InvalidName) << bad;
    // The directory orders names without regard to case, so these clash.
    EXPECT_EQ(CodeOf([&] { root.CreateStream("WORKBOOK"); }), ErrorCode::DuplicateName);
    EXPECT_EQ(CodeOf([&] { root.CreateStorage("workbook"); }), ErrorCode::DuplicateName);

    file->Commit();
    auto reread = CompoundFile::OpenInMemory(file->Image());
    EXPECT_NE(reread->Root().FindStream("Workbook"), nullptr);
    // Lookup is stricter than the clash check: a name that differs in case is not found, and a
    // stream's name does not answer a search for a storage.
    EXPECT_EQ(reread->Root().FindStream("workbook"), nullptr);
    EXPECT_EQ(reread->Root().FindStorage("Workbook"), nullptr);
    EXPECT_EQ(reread->Root().Name(), "Root Entry");
    EXPECT_EQ(CodeOf([&] { reread->Root().CreateStream("new"); }), ErrorCode::ReadOnly);
    EXPECT_EQ(CodeOf([&] { reread->Root().FindStream("Workbook")->Write("x", 1); }), ErrorCode::ReadOnly);
}

// Version 4 files (4096-byte sectors) come from other programs; we only read them.
std::string Version4Image(const std::string& big, const std::string& small) {
    constexpr size_t sector = 4096;
    std::string f(sector * 7, '\0');  // header, FAT, directory, Big x2, mini stream, mini FAT
    auto put16 = [&f](size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); };
    auto put32 = [&f](size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
    // Sector numbers start after the header, which takes a whole sector: sector 0 is at 4096 and
    // sector 5 at 24576.
    auto at = [](uint32_t s) { return (s + 1) * sector; };
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(f.data(), signature, 8);
    put16(24, 0x3E);
    put16(26, 4);
    put16(28, 0xFFFE);
    put16(30, 12);
    put16(32, 6);
    put32(40, 1);  // directory sectors
    put32(44, 1);  // FAT sectors
    put32(48, 1);  // first directory sector
    put32(56, 4096);
    put32(60, 5);  // first mini FAT sector
    put32(64, 1);
    put32(68, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i) put32(76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // One entry per sector: the FAT marks itself, the directory ends at once, Big runs from 2 to 3
    // and ends, and the mini stream and mini FAT take one sector each.
    const uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 3, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE};
    for (size_t i = 0; i < sector / 4; ++i) put32(at(0) + 4 * i, i < 6 ? fat[i] : 0xFFFFFFFF);
    // The 100 bytes of Small take mini sectors 0 and 1 (64 + 36), so entry 0 points to 1 and entry
    // 1 ends the chain.
    for (size_t i = 0; i < sector / 4; ++i) put32(at(5) + 4 * i, i == 0 || i == 1 ? (i == 0 ? 1 : 0xFFFFFFFE) : 0xFFFFFFFF);
    auto entry = [&](uint32_t index, const std::u16string& name, uint8_t type, uint32_t right, uint32_t child,
                     uint32_t start, uint64_t size) {
        size_t e = at(1) + 128 * index;
        for (size_t k = 0; k < name.size(); ++k) put16(e + 2 * k, uint16_t(name[k]));
        // The length counts bytes and includes the closing null: "Big" gives 2 * 3 + 2 = 8.
        put16(e + 64, uint16_t(2 * name.size() + 2));
        f[e + 66] = char(type);
        f[e + 67] = 1;
        put32(e + 68, 0xFFFFFFFF);
        put32(e + 72, right);
        put32(e + 76, child);
        put32(e + 116, start);
        std::memcpy(f.data() + e + 120, &size, 8);
    };
    // The directory sector holds 4096 / 128 = 32 entries. Unused ones need explicit "none" links,
    // since a zero would point to entry 0.
    for (uint32_t i = 3; i < 32; ++i) {
        put32(at(1) + 128 * i + 68, 0xFFFFFFFF);
        put32(at(1) + 128 * i + 72, 0xFFFFFFFF);
        put32(at(1) + 128 * i + 76, 0xFFFFFFFF);
    }
    // The root's start and size describe the mini stream: sector 4, with 128 bytes for two mini
    // sectors. Its child is Big, whose right sibling is Small.
    entry(0, u"Root Entry", 5, 0xFFFFFFFF, 1, 4, 128);
    entry(1, u"Big", 2, 2, 0xFFFFFFFF, 2, big.size());
    entry(2, u"Small", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, small.size());
    f.replace(at(2), big.size(), big);
    f.replace(at(4), small.size(), small);
    return f;
}

TEST(CompoundFile, ReadsVersion4Files) {
    std::string big = Pattern(5000, 11), small = Pattern(100, 12);
    std::string image = Version4Image(big, small);
    TempDir dir;
    std::string path = dir.file("v4.cfb");
    testsupport::WriteFile(path, image);
    Listing expected{{"Big", "T 5000 " + std::to_string(Crc(big))}, {"Small", "T 100 " + std::to_string(Crc(small))}};
    EXPECT_EQ(OlefileListing(path), expected);
    EXPECT_EQ(OurListing(*CompoundFile::OpenOnDisk(path)), expected);
    // The last sector may be cut short: what is missing reads as zero.
    std::string cut = image.substr(0, image.size() - 4000);
    // The cut leaves 28672 - 4000 = 24672 bytes, 96 of them in the mini FAT sector that starts at
    // 24576. Small needs only the first two entries there, 8 bytes, and they survive.
    EXPECT_EQ(OurListing(*CompoundFile::OpenInMemory(cut)), expected);
}

// ---------------------------------------------------------------- bad input

std::string SampleImage() {
    // The damage cases address directory entries by number, so the order of creation here must
    // stay as it is.
    auto file = CompoundFile::CreateInMemory();
    std::string big = Pattern(20000, 3);
    file->Root().CreateStream("Big").Write(big.data(), big.size());
    std::string small = Pattern(300, 4);
    file->Root().CreateStream("Small").Write(small.data(), small.size());
    file->Root().CreateStorage("Sub").CreateStream("Inner").Write("inner", 5);
    file->Commit();
    return file->Image();
}

uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// Reads everything the container holds, as a consumer would.
void ReadEverything(CompoundFile& file) { OurListing(file); }

TEST(CompoundFileBadInput, EachDamageGivesItsError) {
    const std::string good = SampleImage();
    ASSERT_NO_THROW(ReadEverything(*CompoundFile::OpenInMemory(good)));
    const uint32_t firstFat = Get32(good, 76);
    const size_t fatAt = size_t(firstFat + 1) * 512;
    const uint32_t dirFirst = Get32(good, 48);
    const size_t dirAt = size_t(dirFirst + 1) * 512;
    // Directory entries in the order written: root, Big, Small, Sub, Inner.
    const uint32_t bigStart = Get32(good, dirAt + 128 + 116);

    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
        ErrorCode expected;
    };
    // The stream chain cases edit the FAT entry of bigStart + 3, which counts on the 40 sectors of
    // Big lying in sequence. The plain text and the cut header are both shorter than 512 bytes yet
    // give different errors, so the signature is judged before the length.
    const std::vector<Case> cases = {
        {"plain text", [](std::string& s) { s = "just a text file, not an xls\n"; }, ErrorCode::NotCompoundFile},
        {"empty file", [](std::string& s) { s.clear(); }, ErrorCode::NotCompoundFile},
        {"header cut", [](std::string& s) { s.resize(300); }, ErrorCode::Truncated},
        {"body cut", [&](std::string& s) { s.resize(dirAt); }, ErrorCode::Truncated},
        {"sector shift", [](std::string& s) { s[30] = 10; }, ErrorCode::BadHeader},
        {"FAT count beyond file", [](std::string& s) { Put32(s, 44, 100000); }, ErrorCode::BadHeader},
        {"FAT sector past the end", [](std::string& s) { Put32(s, 76, 5000); }, ErrorCode::Truncated},
        {"FAT sector reserved number", [](std::string& s) { Put32(s, 76, 0xFFFFFFFB); }, ErrorCode::BadSector},
        {"cycle in a stream chain", [&](std::string& s) { Put32(s, fatAt + 4 * (bigStart + 3), bigStart); },
         ErrorCode::ChainCycle},
        {"chain ends early", [&](std::string& s) { Put32(s, fatAt + 4 * (bigStart + 3), 0xFFFFFFFE); },
         ErrorCode::ChainTooShort},
        {"chain leaves the table", [&](std::string& s) { Put32(s, fatAt + 4 * (bigStart + 3), 0x00FFFFFF); },
         ErrorCode::BadSector},
        {"stream larger than the file", [&](std::string& s) { Put32(s, dirAt + 128 + 120, 0x7FFFFFF0); },
         ErrorCode::ChainTooShort},
        {"directory chain cycle", [&](std::string& s) { Put32(s, fatAt + 4 * dirFirst, dirFirst); },
         ErrorCode::ChainCycle},
        {"name length over 64", [&](std::string& s) { s[dirAt + 128 + 64] = 66; }, ErrorCode::BadDirectory},
        {"sibling out of range", [&](std::string& s) { Put32(s, dirAt + 76, 999); }, ErrorCode::BadDirectory},
        {"tree points back at itself",
         [&](std::string& s) {
             // Offset 76 of the root entry is its child, the top of the sibling tree. Offset 68 of
             // that entry is its left link, now aimed at itself.
             uint32_t top = Get32(s, dirAt + 76);
             Put32(s, dirAt + 128 * top + 68, top);
         },
         ErrorCode::ChainCycle},
        {"storage is its own child",
         [&](std::string& s) { Put32(s, dirAt + 3 * 128 + 76, 3); }, ErrorCode::ChainCycle},
        {"root missing", [&](std::string& s) { s[dirAt + 66] = 1; }, ErrorCode::BadDirectory},
        {"DIFAT promised but absent", [](std::string& s) { Put32(s, 44, 200); Put32(s, 72, 0); },
         ErrorCode::BadHeader},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        c.damage(bad);
        // Reading everything belongs to the check, as some damage may show only when a stream is
        // read and not when the image is opened.
        EXPECT_EQ(CodeOf([&] { ReadEverything(*CompoundFile::OpenInMemory(bad)); }), c.expected) << c.label;
    }
}

TEST(CompoundFileBadInput, OpeningATextFileOnDiskFails) {
    TempDir dir;
    std::string path = dir.file("text.xls");
    testsupport::WriteFile(path, "a,b,c\n1,2,3\n");
    EXPECT_EQ(CodeOf([&] { CompoundFile::OpenOnDisk(path); }), ErrorCode::NotCompoundFile);
    EXPECT_EQ(CodeOf([&] { CompoundFile::OpenOnDisk(dir.file("missing.xls")); }), ErrorCode::Io);
}

// Deterministic mutations of valid files: the reader must answer with its
// own error or with data, never crash, hang or throw anything else.
TEST(CompoundFileBadInput, MutatedFilesNeverCrash) {
    std::vector<std::string> seeds{SampleImage()};
    {
        auto file = CompoundFile::CreateInMemory();
        // Sizes go from 0 to 4950 in steps of 450, so only the last two streams, 4500 and 4950
        // bytes, fall outside the mini stream.
        for (int i = 0; i < 12; ++i) {
            std::string d = Pattern(size_t(i * 450), uint32_t(i));
            file->Root().CreateStorage("st" + std::to_string(i)).CreateStream("s").Write(d.data(), d.size());
        }
        file->Commit();
        seeds.push_back(file->Image());
    }
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    int opened = 0, refused = 0;
    for (int iteration = 0; iteration < 10000; ++iteration) {
        std::string data = seeds[size_t(iteration) % seeds.size()];
        int edits = 1 + int(next() % 4);
        for (int k = 0; k < edits; ++k) {
            uint32_t kind = next() % 5;
            // Most damage goes to the header, tables and directory, where it matters.
            size_t at = next() % 3 == 0 ? next() % 512 : next() % data.size();
            if (kind == 0) {
                data[at] = char(next());
            } else if (kind == 1 && at + 4 <= data.size()) {
                static const uint32_t specials[] = {0, 1, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD,
                                                    0xFFFFFFFC, 0x7FFFFFFF, 3, 0x80000000};
                Put32(data, at & ~size_t(3), specials[next() % 9]);
            } else if (kind == 2) {
                data.resize(next() % data.size());
                // Another pass would compute next() % data.size() and divide by zero. The empty
                // image is still handed to the reader.
                if (data.empty()) break;
            } else if (kind == 3) {
                data[at] ^= char(1u << (next() % 8));
            } else {
                data.append(next() % 1024, char(next()));
            }
        }
        try {
            ReadEverything(*CompoundFile::OpenInMemory(std::move(data)));
            ++opened;
        } catch (const cfb::Error&) {
            ++refused;
        }
    }
    // Both outcomes must occur; otherwise the mutations would be too mild or too harsh to exercise
    // the reader.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
