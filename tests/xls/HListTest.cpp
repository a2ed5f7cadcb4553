#include "xls/Crc32.h"
#include "xls/HList.h"

#include <gtest/gtest.h>

#include <map>

namespace xls {
namespace {

uint32_t Crc(std::string_view s) {
    return UpdateCrc32(0x0FFFFFFF, uint16_t(s.size()), reinterpret_cast<const uint8_t*>(s.data()));
}

TEST(Crc32, StandardTableWithoutInversions) {
    // With the usual inversions this is the CRC-32 check value of "123456789".
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFF, 9, reinterpret_cast<const uint8_t*>("123456789")), 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0x0FFFFFFF, 0, nullptr), 0x0FFFFFFFu);
}

TEST(HashTable, BucketFunctions) {
    THashTable crc(1024, nullptr, hkCrc32), additive(100, nullptr, hkAdditive);
    EXPECT_EQ(crc.BucketOf(""), 0x0FFFFFFFu % 1024);
    EXPECT_EQ(additive.BucketOf(""), 0u);
    EXPECT_EQ(additive.BucketOf("ab"), (97u + 98u) % 100);
    EXPECT_EQ(crc.BucketOf("Arial"), Crc("Arial") % 1024);
    // Past 65535 bytes the hash covers length mod 65536 bytes only.
    std::string longKey(65536 + 3, 'x');
    EXPECT_EQ(crc.BucketOf(longKey), Crc("xxx") % 1024);
    EXPECT_THROW(THashTable(0, nullptr, hkCrc32), Exception);
    try {
        THashTable bad(0, nullptr, hkCrc32);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Bad hash table size !");
    }
}

TEST(HashedStringList, KeysAreExactByteStrings) {
    THashedStringList list(7, hkCrc32);
    const std::vector<std::string> keys = {"", "a", "A", std::string("a\0b", 3), std::string("a\0c", 3),
                                           "Workbook", "workbook", std::string(70000, 'k'),
                                           std::string(70000, 'k') + "!"};
    for (const auto& k : keys) list.Add(k);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(list.IndexOf(keys[i]), int(i)) << i;
    EXPECT_EQ(list.IndexOf("b"), -1);
    EXPECT_EQ(list.IndexOf(std::string("a\0", 2)), -1);
    EXPECT_EQ(list.IndexOf(std::string(70000, 'k') + "?"), -1);
}

TEST(HashedStringList, DuplicatesFirstWinsAndClearStartsAgain) {
    THashedStringList list(4095, hkCrc32);
    EXPECT_EQ(list.Add("x"), 0);
    EXPECT_EQ(list.Add("y"), 1);
    EXPECT_EQ(list.Add("x"), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf("x"), 0);
    EXPECT_EQ(list.Strings(2), "x");
    EXPECT_THROW(list.Strings(3), EListError);
    EXPECT_THROW(list.Strings(-1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("x"), -1);
    EXPECT_EQ(list.Add("y"), 0);
    EXPECT_EQ(list.IndexOf("y"), 0);
}

// Small starting sizes and every kind: the table grows, and answers stay
// those of a plain map, with the first of equal keys winning.
TEST(HashedStringList, GrowsAndKeepsAnswers) {
    for (uint8_t kind : {hkCrc32, hkAdditive, hkCrc32Small}) {
        THashedStringList list(1, kind);
        std::map<std::string, int> first;
        for (int i = 0; i < 20000; ++i) {
            std::string key = "cell" + std::to_string(i % 15000);
            int position = list.Add(key);
            first.emplace(key, position);
        }
        for (const auto& [key, position] : first) ASSERT_EQ(list.IndexOf(key), position) << key;
        EXPECT_EQ(list.IndexOf("cell15000"), -1);
    }
}

struct Item {
    std::string key;
};

TEST(HashedList, FindsItemsAndTellsPositionZeroFromAMiss) {
    THashedList<Item> list(16383, [](const Item* item, std::string&) { return std::string_view(item->key); },
                           hkCrc32);
    Item a{"A1"}, b{"B2"}, again{"A1"};
    list.Add(&a);
    EXPECT_EQ(list.IndexOf("A1"), 0);
    EXPECT_TRUE(list.Found());
    EXPECT_EQ(list.IndexOf("Z9"), -1);
    EXPECT_FALSE(list.Found());
    list.Add(&b);
    list.Add(&again);
    EXPECT_EQ(list.Find("A1"), &a);
    EXPECT_EQ(list.Find("B2"), &b);
    EXPECT_EQ(list.Find("b2"), nullptr);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2), &again);
    EXPECT_THROW(list.Items(3), EListError);
    // Removing a position takes it out of its bucket only.
    list.Remove(0);
    EXPECT_EQ(list.Find("A1"), &again);
    EXPECT_EQ(list.Count(), 3);
}

TEST(HashTable, KeysMadeInScratchAndRemove) {
    // The key getter builds keys on the fly, as the cell tables do.
    THashTable table(3, [](uint32_t v, std::string& scratch) {
        scratch = "k" + std::to_string(v % 1000);
        return std::string_view(scratch);
    }, hkCrc32);
    for (uint32_t v = 0; v < 3000; ++v) table.Add(v);
    EXPECT_EQ(table.Find("k7"), 7u);
    table.Remove(7);
    EXPECT_EQ(table.Find("k7"), 1007u);
    table.Remove(12345);  // not present: nothing happens
    std::string key;
    table.GetKey(42, key);
    EXPECT_EQ(key, "k42");
    table.Clear();
    EXPECT_EQ(table.Find("k1"), 0u);
    EXPECT_FALSE(table.Found());
    THashTable noGetter(5, nullptr, hkCrc32);
    noGetter.GetKey(1, key);
    EXPECT_EQ(key, "");
}

}  // namespace
}  // namespace xls
