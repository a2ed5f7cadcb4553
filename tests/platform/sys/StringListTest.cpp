#include "platform/sys/StringList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

TEST(TStringList, SortedListsAndDuplicates) {
    TStringList list;
    list.SetSorted(true);
    EXPECT_EQ(list.Add("beta"), 0);
    EXPECT_EQ(list.Add("Alpha"), 0);
    EXPECT_EQ(list.Add("gamma"), 2);
    EXPECT_EQ(list.Add("BETA"), 1);  // dupIgnore, case-insensitive by default: the existing index
    EXPECT_EQ(list.ToVector(), (Strings{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(list.IndexOf("GAMMA"), 2);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "x"), EStringListError);

    list.SetDuplicates(dupError);
    try {
        list.Add("alpha");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    list.Add("alpha");
    EXPECT_EQ(list.Count(), 4);

    // Case-sensitive: byte order, and "BETA" is a new string.
    TStringList cs;
    cs.SetCaseSensitive(true);
    cs.SetSorted(true);
    cs.Add("b");
    cs.Add("B");
    cs.Add("a");
    EXPECT_EQ(cs.ToVector(), (Strings{"B", "a", "b"}));
    EXPECT_EQ(cs.IndexOf("A"), -1);

    // Turning Sorted on sorts what is there; UTF-8 letters compare without case.
    TStringList u;
    for (const char* s : {"\xC3\xB6l", "Zeta", "\xC3\x84pfel", "apfel"}) u.Add(s);
    u.SetSorted(true);
    EXPECT_EQ(u.ToVector(), (Strings{"apfel", "Zeta", "\xC3\x84pfel", "\xC3\xB6l"}));
    EXPECT_EQ(u.IndexOf("\xC3\xA4PFEL"), 2);
}

TEST(TStringList, EditingAndBounds) {
    TStringList list;
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(list.ToVector(), (Strings{"a", "b", "c", "d"}));
    list.Insert(1, "x");
    list.Exchange(0, 4);
    list.Delete(2);
    list.Move(0, 2);
    EXPECT_EQ(list.ToVector(), (Strings{"x", "c", "d", "a"}));
    int tag = 5;
    list.SetObject(1, &tag);
    EXPECT_EQ(list.IndexOfObject(&tag), 1);
    try {
        list.Get(4);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (4)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    list.CustomSort([](const TStringList& l, int a, int b) { return l[b].compare(l[a]); });
    EXPECT_EQ(list.ToVector(), (Strings{"x", "d", "c", "a"}));
}

TEST(TStringList, NamesAndValues) {
    TStringList list;
    list.SetText("Host=srv\nDBName=db=x\nplain\nEmpty=");
    EXPECT_EQ(list.Names(1), "DBName");
    EXPECT_EQ(list.ValueFromIndex(1), "db=x");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Values("host"), "srv");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("EMPTY"), 3);
    list.SetValue("Host", "other");
    list.SetValue("Login", "sa");
    list.SetValue("DBName", "");
    EXPECT_EQ(list.ToVector(), (Strings{"Host=other", "plain", "Empty=", "Login=sa"}));
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.SetValue("b", "1");
    sorted.SetValue("a", "2");
    sorted.SetValue("b", "3");
    EXPECT_EQ(sorted.ToVector(), (Strings{"a=2", "b=3"}));
}

TEST(TStringList, DelimitedAndCommaText) {
    struct Case { const char* text; Strings items; };
    const Case reading[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b, c", {"a", "b", "c"}},                 // blanks separate too
        {"\"a b\",\"say \"\"hi\"\"\"", {"a b", "say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  ", {}},
        {"\"open", {"open"}},
        {"\"\"", {""}},
    };
    for (const auto& c : reading) {
        TStringList l;
        l.SetCommaText(c.text);
        EXPECT_EQ(l.ToVector(), c.items) << c.text;
    }
    TStringList l;
    for (const char* s : {"plain", "with space", "with,comma", "q\"uote", ""}) l.Add(s);
    EXPECT_EQ(l.CommaText(), "plain,\"with space\",\"with,comma\",\"q\"\"uote\",");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.ToVector(), l.ToVector());
    TStringList one;
    one.Add("");
    EXPECT_EQ(one.CommaText(), "\"\"");

    TStringList strict;
    strict.Delimiter = ';';
    strict.QuoteChar = '\'';
    strict.StrictDelimiter = true;
    strict.SetDelimitedText(" a b ;'c;d'; e");
    EXPECT_EQ(strict.ToVector(), (Strings{" a b ", "c;d", " e"}));
    EXPECT_EQ(strict.DelimitedText(), " a b ;'c;d'; e");
}

TEST(TStringList, TextAndFiles) {
    TStringList list;
    list.SetText("one\r\ntwo\n\nthree\r\n");
    EXPECT_EQ(list.ToVector(), (Strings{"one", "two", "", "three"}));
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\n\r\nthree\r\n");
    testsupport::TempDir tmp;
    list.SaveToFile(tmp.file("l.txt"));
    EXPECT_EQ(testsupport::ReadFile(tmp.file("l.txt")), list.Text());
    testsupport::WriteFile(tmp.file("bom.txt"), "\xEF\xBB\xBFx\ny");
    TStringList loaded;
    loaded.LoadFromFile(tmp.file("bom.txt"));
    EXPECT_EQ(loaded.ToVector(), (Strings{"x", "y"}));
    try {
        loaded.LoadFromFile(tmp.file("missing.txt"));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + tmp.file("missing.txt") + "\". No such file or directory");
    }
}
