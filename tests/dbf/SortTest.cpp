// The key sorter of the bulk index builds: key forms, order, duplicates,
// spilled runs and its errors.

#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace dbf;

namespace {

TdvVariant Text(const std::string& s) {
    TdvVariant v;
    v.SetString(s);
    return v;
}
TdvVariant Float(double x) {
    TdvVariant v;
    v.SetFloat(x);
    return v;
}

std::vector<std::pair<std::string, int32_t>> DrainText(TdvSort& sort, bool unique = false) {
    std::vector<std::pair<std::string, int32_t>> out;
    TdvVariant key;
    int32_t rec = 0;
    while (unique ? sort.NextUnique(key, rec) : sort.Next(key, rec)) out.emplace_back(key.AsString(), rec);
    return out;
}

}  // namespace

TEST(DbfSort, TextKeysDropTrailingBlanksAndTieOnRecordNumber) {
    struct Case {
        bool ascending;
        bool unique;
        std::vector<std::pair<std::string, int32_t>> expected;
    };
    const std::vector<Case> cases = {
        {true, false, {{"", 5}, {"AB", 1}, {"AB", 2}, {"AB", 4}, {"ABC", 3}, {"b", 6}}},
        {false, false, {{"b", 6}, {"ABC", 3}, {"AB", 4}, {"AB", 2}, {"AB", 1}, {"", 5}}},
        {true, true, {{"", 5}, {"AB", 1}, {"ABC", 3}, {"b", 6}}},
        // descending unique keeps the highest record of a group
        {false, true, {{"b", 6}, {"ABC", 3}, {"AB", 4}, {"", 5}}},
    };
    for (const Case& c : cases) {
        TdvSort sort(11, nullptr, c.ascending, c.unique);
        sort.AddKey(Text("AB"), 2);
        sort.AddKey(Text("AB  "), 1);
        sort.AddKey(Text("ABC"), 3);
        sort.AddKey(Text("AB"), 4);
        sort.AddKey(Text("   "), 5);
        sort.AddKey(Text("b"), 6);
        EXPECT_EQ(DrainText(sort, c.unique), c.expected) << c.ascending << c.unique;
    }
}

TEST(DbfSort, FloatIntegerAndRawKeysComeBackAsTheirValues) {
    for (bool ascending : {true, false}) {
        TdvSort sort(9, nullptr, ascending, false);
        const std::vector<double> values = {3, -0.5, 0, -2.5, 1e100, -1e-300, 2.25};
        for (size_t i = 0; i < values.size(); ++i) sort.AddKey(Float(values[i]), static_cast<int32_t>(i + 1));
        std::vector<double> got;
        TdvVariant key;
        int32_t rec;
        while (sort.Next(key, rec)) {
            EXPECT_EQ(key.GetType(), TdvVariant::Float);
            EXPECT_EQ(values[static_cast<size_t>(rec - 1)], key.AsFloat());
            got.push_back(key.AsFloat());
        }
        std::vector<double> want = values;
        std::sort(want.begin(), want.end());
        if (!ascending) std::reverse(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    TdvSort sort(8, nullptr, true, false);
    TdvVariant i1, i2, raw;
    i1.SetInteger(70000);
    i2.SetInteger(3);
    const uint8_t bytes[] = {0x00, 0xFF, 0x20, 0x00};
    raw.SetRaw(bytes, sizeof bytes);
    sort.AddKey(i1, 1);
    sort.AddKey(i2, 2);
    sort.AddKey(raw, 3);
    // Keys of every type compare by their stored bytes: 3 = 00 00 00 03,
    // 70000 = 00 01 11 70, then the raw 00 FF 20 00.
    TdvVariant key;
    int32_t rec;
    ASSERT_TRUE(sort.First(key, rec));
    EXPECT_EQ(rec, 2);
    EXPECT_EQ(key.GetType(), TdvVariant::Integer);
    ASSERT_TRUE(sort.Next(key, rec));
    EXPECT_EQ(rec, 1);
    EXPECT_EQ(key.GetType(), TdvVariant::Integer);
    ASSERT_TRUE(sort.Next(key, rec));
    EXPECT_EQ(rec, 3);
    EXPECT_EQ(key.GetType(), TdvVariant::Raw);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.Data()), key.Length()),
              std::string(reinterpret_cast<const char*>(bytes), 4));
    EXPECT_FALSE(sort.Next(key, rec));
}

TEST(DbfSort, Errors) {
    try {
        TdvSort sort(241, nullptr, true, false);
        FAIL();
    } catch (const EDravelError& e) {
        EXPECT_STREQ(e.what(), "Sort key length must be 1-240 bytes, is 241");
    }
    TdvSort sort(4, nullptr, true, false);
    try {
        sort.AddKey(Text("ABCDE"), 1);
        FAIL();
    } catch (const EDravelError& e) {
        EXPECT_STREQ(e.what(), "Sort key length must be 1-4 bytes, is 5");
    }
    TdvVariant logical;
    logical.SetBoolean(true);
    EXPECT_THROW(sort.AddKey(logical, 1), EDravelError);
    sort.AddKey(Text("A"), 1);
    TdvVariant key;
    int32_t rec;
    ASSERT_TRUE(sort.First(key, rec));
    try {
        sort.AddKey(Text("B"), 2);
        FAIL();
    } catch (const EDravelError& e) {
        EXPECT_STREQ(e.what(), "Cannot add sort keys after beginning retrieval");
    }
    TdvSort empty(10, nullptr, true, false);
    EXPECT_FALSE(empty.First(key, rec));
}

// More keys than the node blocks hold: the tree is spilled as several runs,
// memory stays within its 32 blocks and the merge still gives one ordered
// sequence, equal keys in record order.
TEST(DbfSort, ManyKeysSpillRunsAndMergeInOrder) {
    for (bool ascending : {true, false}) {
        std::mt19937 rng(ascending ? 7 : 8);
        TdvSort sort(21, nullptr, ascending, false);
        std::vector<std::pair<std::string, int32_t>> want;
        const int n = 120000;
        for (int i = 1; i <= n; ++i) {
            std::string k = std::to_string(rng() % 50000);
            k += std::string(rng() % 6, 'x');
            sort.AddKey(Text(k), i);
            want.emplace_back(k, i);
            ASSERT_LE(sort.BlockCount(), TdvSort::kMaxBlocks);
        }
        EXPECT_GE(sort.RunCount(), 2u);
        std::sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return ascending ? a.first < b.first : a.first > b.first;
            return ascending ? a.second < b.second : a.second > b.second;
        });
        EXPECT_TRUE(DrainText(sort) == want);
        EXPECT_GE(sort.RunCount(), 3u);  // the last tree went out at First
    }
}
