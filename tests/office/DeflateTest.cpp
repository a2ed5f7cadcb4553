// Deflate streams made of pieces compressed apart (on the shared pool, by
// every method), and the package parts built on them, read back by zlib's
// own inflate.

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "office/Deflate.h"
#include "office/OfficePackage.h"
#include "OfficeTestSupport.h"
#include "support/TestSupport.h"

namespace {

using officetest::Inflate;
using officetest::PartText;
using testsupport::TempDir;

size_t ZlibLevel9Size(std::string_view data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

uint32_t Crc(std::string_view data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Rows of a worksheet: ordinary text, where the fast method is used.
std::string SheetRows(size_t bytes)
{
    std::string out;
    for (long i = 1; out.size() < bytes; ++i)
        out += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" s=\"5\"><v>" +
               std::to_string(i * 7919 % 100003) + "</v>\r\n</c>\r\n<c r=\"B" + std::to_string(i) +
               "\" t=\"s\"><v>" + std::to_string(2 * i) + "</v>\r\n</c>\r\n</row>\r\n";
    out.resize(bytes);
    return out;
}

// A document's table: the same long markup on every row with one value
// changed, where the denser methods win.
std::string RepeatedMarkup(size_t bytes)
{
    std::string row;
    for (int c = 0; c < 10; ++c)
        row += "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:rPr><w:lang w:val=\"en-US\"/>"
               "</w:rPr></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:sz w:val=\"20\"/>"
               "</w:rPr><w:t>@</w:t></w:r></w:p></w:tc>\r\n";
    std::string out;
    for (long i = 1; out.size() < bytes; ++i) {
        std::string r = row;
        long value = i;
        for (size_t at = r.find('@'); at != std::string::npos; at = r.find('@', at))
            r.replace(at, 1, std::to_string(value = value * 31 % 1000003));
        out += r;
    }
    out.resize(bytes);
    return out;
}

std::string RandomBytes(size_t bytes)
{
    std::mt19937 rng(7);
    std::string out(bytes, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

struct TDataCase {
    const char* name;
    std::string (*make)(size_t);
};
const TDataCase kData[] = {{"sheet rows", SheetRows}, {"repeated markup", RepeatedMarkup}, {"random bytes", RandomBytes}};

// Every method, pieces of many sizes (the small ones take their own way, an
// empty one adds nothing) and an empty or a filled last piece: the pieces
// written one after another are one stream with the data's CRC.
TEST(DeflatePieces, JoinIntoOneStreamWhateverTheMethodAndTheSizes)
{
    const std::vector<size_t> cuts = {0, 70000, 70000, 1, 300000, 0, 40000, 1200000};
    for (const TDataCase& kind : kData) {
        const std::string data = kind.make(1800000);
        for (TDeflateMethod method :
             {TDeflateMethod::Choose, TDeflateMethod::Fast, TDeflateMethod::Dense, TDeflateMethod::Zlib,
              TDeflateMethod::ZlibQuick}) {
            for (bool emptyLast : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", method " + std::to_string(static_cast<int>(method)) +
                             (emptyLast ? ", empty last piece" : ""));
                std::string stream;
                uint32_t crc = 0;
                size_t at = 0;
                auto add = [&](size_t size, bool last) {
                    const std::string_view raw = std::string_view(data).substr(at, size);
                    const std::string_view history = std::string_view(data).substr(0, at);
                    const TDeflatePiece piece = DeflatePiece(history, raw, last, method);
                    EXPECT_EQ(piece.RawSize, static_cast<int64_t>(raw.size()));
                    stream += piece.Data;
                    crc = CombineCrc(crc, piece.Crc, piece.RawSize);
                    at += raw.size();
                };
                for (size_t size : cuts) add(size, false);
                if (emptyLast) add(data.size() - at, false);
                add(data.size() - at, true);
                EXPECT_EQ(Inflate(stream), data);
                EXPECT_EQ(crc, Crc(data));
            }
        }
    }
    // Nothing at all: a valid empty stream.
    EXPECT_EQ(Inflate(DeflatePiece({}, {}, true, TDeflateMethod::Choose).Data), "");
}

// Text that the fast method compresses well enough is tried with the denser
// ones: the piece says which method won.
TEST(DeflatePieces, TheMethodsAreTriedOnlyOnRepetitiveText)
{
    EXPECT_EQ(DeflatePiece({}, SheetRows(1 << 20), false, TDeflateMethod::Choose).Method, TDeflateMethod::Fast);
    EXPECT_NE(DeflatePiece({}, RepeatedMarkup(1 << 20), false, TDeflateMethod::Choose).Method, TDeflateMethod::Fast);
    EXPECT_EQ(DeflatePiece({}, RandomBytes(1 << 20), false, TDeflateMethod::Choose).Method, TDeflateMethod::Fast);
}

class PartFile : public ::testing::Test {
protected:
    TempDir dir;
    TPackageFolder folder{dir.file("parts")};
    void SetUp() override { folder.Create(); }
};

// Writes of every size, a reserved slot filled at the end, and parts joined
// while their pieces are still in flight (and one still all in memory).
TEST_F(PartFile, PiecesInFlightAndJoinedPartsKeepEveryByteInOrder)
{
    for (const TDataCase& kind : kData) {
        SCOPED_TRACE(kind.name);
        const std::string head = "<head>          </head>";
        const std::string body = kind.make(5 << 20);
        const std::string small = "<small/>";
        const std::string tail = kind.make(3 << 20);
        TPartFile& whole = folder.CreatePart("whole.xml");
        TPartFile& rows = folder.CreatePart("rows.tmp");
        TPartFile& little = folder.CreatePart("little.tmp");
        TPartFile& more = folder.CreatePart("more.tmp");
        whole.WriteText(head);
        std::mt19937 rng(1);
        for (size_t at = 0; at < body.size();) {
            const size_t n = std::min<size_t>(body.size() - at, rng() % 3 ? rng() % 5000 : rng() % 3000000);
            rows.Write(body.data() + at, static_cast<int64_t>(n));
            at += n;
        }
        little.WriteText(small);
        more.WriteText(tail);
        whole.OverwriteAt(6, "filled in");
        whole.Append(rows);
        whole.Append(little);
        whole.Append(more);
        EXPECT_EQ(rows.Size(), 0);
        whole.WriteText("</end>");
        folder.RemovePart("rows.tmp");
        folder.RemovePart("more.tmp");
        EXPECT_EQ(PartText(whole), "<head>filled in </head>" + body + small + tail + "</end>");
        folder.Clear();
    }
}

// The smallest file stays the aim: a part is no larger than zlib at level 9
// makes it in one stream, for ordinary rows and for very repetitive markup.
TEST_F(PartFile, NoLargerThanZlibsDensestLevel)
{
    for (const auto& [name, data] : {std::pair<const char*, std::string>{"sheet rows", SheetRows(3 << 20)},
                                     {"repeated markup", RepeatedMarkup(24 << 20)},
                                     {"a small part", SheetRows(2000)}}) {
        SCOPED_TRACE(name);
        TPartFile& part = folder.CreatePart("p.xml");
        part.WriteText(data);
        size_t compressed = 0;
        ASSERT_EQ(PartText(part, &compressed), data);
        EXPECT_LE(compressed, ZlibLevel9Size(data));
        folder.Clear();
    }
}

TEST_F(PartFile, CompressedBytesAreNotWrittenAgain)
{
    TPartFile& part = folder.CreatePart("p.xml");
    part.WriteText("slot");
    part.WriteText(SheetRows(3 << 20));
    EXPECT_THROW(part.OverwriteAt(0, "SLOT"), EWriteError);
    part.Finish();
    EXPECT_THROW(part.WriteText("more"), EWriteError);
    EXPECT_THROW(part.Read(nullptr, 0), EReadError);
}

// A part dropped with pieces in flight (a failed or stopped export): the
// pool finishes or skips them, and later parts are not disturbed.
TEST_F(PartFile, DroppedWithPiecesInFlight)
{
    for (int i = 0; i < 4; ++i) {
        TPartFile& part = folder.CreatePart("p" + std::to_string(i));
        part.WriteText(RepeatedMarkup(12 << 20));
    }
    folder.Clear();
    TPartFile& part = folder.CreatePart("after.xml");
    const std::string data = SheetRows(4 << 20);
    part.WriteText(data);
    EXPECT_EQ(PartText(part), data);
}

}  // namespace
