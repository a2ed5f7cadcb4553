#include "xls/BiffStream.h"
#include "xls/Streams.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(Streams, LittleEndianReadsAndWrites) {
    TEasyStream s;
    StreamWriteByte(s, 0xAB);
    StreamWriteWord(s, 0x1234);
    StreamWriteDWord(s, 0xDEADBEEF);
    StreamWriteBuffer(s, "xyz", 3);
    EXPECT_EQ(s.Bytes(), Bytes({0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 'x', 'y', 'z'}));
    EXPECT_EQ(StreamRemaining(s), 0);

    s.Seek(0, 0);
    uint8_t b = 0;
    uint16_t w = 0;
    int32_t l = 0;
    ASSERT_TRUE(StreamReadByte(s, b));
    ASSERT_TRUE(StreamReadWord(s, w));
    ASSERT_TRUE(StreamReadLong(s, l));
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, int32_t(0xDEADBEEF));
    EXPECT_EQ(StreamRemaining(s), 3);
    StreamSkip(s, 1);
    std::string text = "unchanged";
    EXPECT_FALSE(StreamReadString(s, text, 3));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(StreamReadString(s, text, 2));
    EXPECT_EQ(text, "yz");
    uint32_t d = 7;
    EXPECT_FALSE(StreamReadDWord(s, d));
    char buf[2];
    EXPECT_FALSE(StreamReadBuffer(s, buf, 2));
}

TEST(Streams, EasyStreamSeekAndSize) {
    TEasyStream s(std::string("abcdef"));
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.Seek(-2, 2), 4);
    EXPECT_EQ(s.Seek(-10, 1), 4);  // refused: the position stays
    EXPECT_EQ(s.Seek(8, 0), 8);
    s.Write("!", 1);
    EXPECT_EQ(s.Bytes(), std::string("abcdef\0\0!", 9));
    s.SetSize(3);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(s.Bytes(), "abc");
}

TEST(BiffStream, ReadsRecordByRecord) {
    std::string bytes = Bytes({0x09, 0x08, 0x08, 0x00}) + "12345678" +  // BOF with 8 bytes
                        Bytes({0x3C, 0x00, 0x00, 0x00}) +              // empty CONTINUE
                        Bytes({0x0A, 0x00, 0x05, 0x00, 'a', 'b'});     // promises 5, holds 2
    TEasyStream source(bytes);
    TBIFFStream biff(source);
    EXPECT_EQ(biff.GetSize(), int64_t(bytes.size()));

    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().RecType, 0x0809u);
    EXPECT_EQ(biff.Record().Data.Bytes(), "12345678");
    EXPECT_EQ(biff.Record().Data.GetPosition(), 0);

    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().RecType, 0x003Cu);
    EXPECT_EQ(biff.Record().Data.GetSize(), 0);

    EXPECT_FALSE(biff.ReadRecord());
    EXPECT_FALSE(biff.ReadRecord());

    biff.Reset();
    EXPECT_EQ(biff.GetPosition(), 0);
    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().RecType, 0x0809u);
}

TEST(BiffStream, EndsCleanlyAfterTheLastRecord) {
    TEasyStream source(Bytes({0x09, 0x08, 0x08, 0x00}) + "12345678");
    TBIFFStream biff(source);
    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_FALSE(biff.ReadRecord());
    // A lone byte is no record.
    TEasyStream odd(Bytes({0x09}));
    TBIFFStream oddBiff(odd);
    EXPECT_FALSE(oddBiff.ReadRecord());
}

}  // namespace
}  // namespace xls
