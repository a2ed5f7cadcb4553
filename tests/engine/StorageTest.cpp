// The published-property walk and TBaseStorage, through a storage that keeps
// its elements in memory (path -> text), so the walk is checked apart from
// any file format.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/CommonStorage.h"
#include "engine/Graphics.h"

namespace {

class TMemoryStorage : public TBaseStorage {
public:
    std::vector<std::string> log;             // "path=value" and "<path>" / "</path>" lines
    std::map<std::string, std::string> values;  // path -> text, for reading
    std::vector<std::string> elements;        // paths of nested elements, for reading

    void BeginWriteElement(const std::string& name) override
    {
        path_.push_back(name);
        log.push_back("<" + Path() + ">");
    }
    void EndWriteElement(const std::string& name) override
    {
        log.push_back("</" + Path() + ">");
        path_.pop_back();
    }
    bool BeginReadElement(const std::string& name) override
    {
        path_.push_back(name);
        for (const auto& e : elements)
            if (e == Path()) return true;
        path_.pop_back();
        return false;
    }
    void EndReadElement(const std::string&) override { path_.pop_back(); }
    void WriteInteger(const std::string& name, int32_t v) override { Put(name, std::to_string(v)); }
    void WriteFloat(const std::string& name, double v) override { Put(name, std::to_string(v)); }
    void WriteString(const std::string& name, const std::string& v) override { Put(name, v); }
    bool ReadInteger(const std::string& name, int32_t& v) override
    {
        std::string t;
        if (!Get(name, t)) return false;
        v = std::stoi(t);
        return true;
    }
    bool ReadFloat(const std::string& name, double& v) override
    {
        std::string t;
        if (!Get(name, t)) return false;
        v = std::stod(t);
        return true;
    }
    bool ReadString(const std::string& name, std::string& v) override { return Get(name, v); }

    // Turns the written log into the readable form.
    void Rewind()
    {
        values.clear();
        elements.clear();
        for (const auto& line : log) {
            if (line.rfind("</", 0) == 0) continue;
            if (line[0] == '<') {
                elements.push_back(line.substr(1, line.size() - 2));
                continue;
            }
            const size_t eq = line.find('=');
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

private:
    std::vector<std::string> path_;
    std::string Path() const
    {
        std::string p;
        for (const auto& s : path_) p += (p.empty() ? "" : "/") + s;
        return p;
    }
    std::string Child(const std::string& name) const { return path_.empty() ? name : Path() + "/" + name; }
    void Put(const std::string& name, const std::string& v) { log.push_back(Child(name) + "=" + v); }
    bool Get(const std::string& name, std::string& v)
    {
        auto it = values.find(Child(name));
        if (it == values.end()) return false;
        v = it->second;
        return true;
    }
};

enum TColour { coRed, coGreen, coBlue };
const TEnumNames ColourNames{"coRed", "coGreen", "coBlue"};

class TItem : public TCollectionItem {
public:
    std::string Name;
    int32_t Value = 0;
    void PublishProperties(TPublishedProperties& p) override
    {
        TCollectionItem::PublishProperties(p);
        p.String("Name", Name);
        p.Integer("Value", Value);
    }
    void Assign(const TPersistent& s) override { CopyPublishedProperties(const_cast<TPersistent&>(s), *this); }
};
using TItems = TTypedCollection<TItem>;

class TBase : public TPersistent {
public:
    int32_t Count = 1;
    std::string Title = "base";
    void PublishProperties(TPublishedProperties& p) override
    {
        TPersistent::PublishProperties(p);
        p.Integer("Count", Count);
        p.String("Title", Title);
    }
};

class TDerived : public TBase {
public:
    bool Flag = false;
    TColour Colour = coRed;
    TFontStyles Styles;
    char Separator = '.';
    double When = 0;
    std::vector<std::string> Lines;
    TItems Items;
    TFont Font;
    TFont* Missing = nullptr;
    void PublishProperties(TPublishedProperties& p) override
    {
        TBase::PublishProperties(p);
        p.Boolean("Flag", Flag);
        p.String("Title", Title);  // published again: keeps the base's place
        p.Enumeration("Colour", Colour, ColourNames);
        p.Set("Styles", Styles, FontStyleNames);
        p.Char("Separator", Separator);
        p.Float("When", When);
        p.Strings("Lines", Lines);
        p.Object("Items", &Items);
        p.Object("Font", &Font);
        p.Object("Missing", Missing);
    }
};

std::vector<std::string> Names(TPersistent& o)
{
    std::vector<std::string> names;
    const TPublishedProperties props = o.Properties();
    for (const auto& p : props.Items()) names.push_back(p.Name);
    return names;
}

TEST(PublishedProperties, BaseFirstInDeclarationOrderAndRepublishedKeepsItsPlace)
{
    TDerived d;
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Count", "Title", "Flag", "Colour", "Styles", "Separator",
                                                  "When", "Lines", "Items", "Font", "Missing"}));
}

TEST(PublishedProperties, FontMembersInStoredOrderAndSizeFollowsHeightAt96Dpi)
{
    TFont f;
    EXPECT_EQ(Names(f), (std::vector<std::string>{"Charset", "Color", "Height", "Name", "Orientation",
                                                  "Pitch", "Size", "Style"}));
    struct Case { int size; int height; };
    for (Case c : {Case{8, -11}, Case{10, -13}, Case{12, -16}, Case{9, -12}, Case{72, -96}}) {
        f.SetSize(c.size);
        EXPECT_EQ(f.Height(), c.height) << c.size;
        EXPECT_EQ(f.Size(), c.size) << c.size;
    }
    f.SetHeight(-15);
    EXPECT_EQ(f.Size(), 11);
}

TEST(BaseStorage, WritesEveryKindByItsRepresentation)
{
    TMemoryStorage s;
    TDerived d;
    d.Flag = true;
    d.Colour = coBlue;
    d.Styles = {fsBold, fsItalic};
    d.Separator = ',';
    d.When = 1.5;
    d.Lines = {"a", ""};
    d.Items.Add()->Name = "x";
    d.Items.Add()->Value = 7;
    d.Font.SetStyle({fsBold});
    s.StoreSelf = false;
    s.StoredObject = &d;
    s.SaveProperties();
    const std::vector<std::string> expected{
        "Count=1", "Title=base", "Flag=True", "Colour=coBlue", "Styles=3", "Separator=44",
        "When=1.500000", "<Lines>", "Lines/item0=a", "Lines/item1=", "</Lines>",
        "<Items>", "<Items/item0>", "Items/item0/Name=x", "Items/item0/Value=0", "</Items/item0>",
        "<Items/item1>", "Items/item1/Name=", "Items/item1/Value=7", "</Items/item1>", "</Items>",
        "<Font>", "Font/Charset=1", "Font/Color=0", "Font/Height=-11", "Font/Name=MS Sans Serif",
        "Font/Orientation=0", "Font/Pitch=fpDefault", "Font/Size=8", "Font/Style=1", "</Font>"};
    EXPECT_EQ(s.log, expected);
}

TEST(BaseStorage, EmptyValuesAreSkippedOnlyWhenAsked)
{
    TMemoryStorage s;
    TDerived d;
    d.Title.clear();
    s.StoreSelf = false;
    s.StoredObject = &d;
    s.StoreEmptyValues = false;
    s.SaveProperties();
    auto has = [&](const std::string& line) {
        return std::find(s.log.begin(), s.log.end(), line) != s.log.end();
    };
    EXPECT_FALSE(has("Title="));
    EXPECT_FALSE(has("Styles=0"));
    EXPECT_FALSE(has("Font/Style=0"));
    EXPECT_TRUE(has("Count=1"));
    // String-list lines are written even when empty.
    d.Lines = {""};
    s.log.clear();
    s.SaveProperties();
    EXPECT_TRUE(has("Lines/item0="));
}

TEST(BaseStorage, OnlyKindsInTypeKindsAreStored)
{
    TMemoryStorage s;
    TDerived d;
    s.StoreSelf = false;
    s.StoredObject = &d;
    s.TypeKinds.Exclude(tkString);
    s.TypeKinds.Exclude(tkClass);
    s.SaveProperties();
    EXPECT_EQ(s.log, (std::vector<std::string>{"Count=1", "Flag=False", "Colour=coRed", "Styles=0",
                                               "Separator=46", "When=0.000000"}));
}

TEST(BaseStorage, RoundTripAndReadingRules)
{
    TDerived d;
    d.Count = 5;
    d.Title = "t";
    d.Flag = true;
    d.Colour = coGreen;
    d.Styles = {fsUnderline};
    d.Separator = ';';
    d.When = 45000.25;
    d.Lines = {"one", "", "three"};
    d.Items.Add()->Name = "a";
    d.Items.Add()->Name = "b";
    d.Font.SetSize(12);
    d.Font.SetName("Arial");
    TMemoryStorage s;
    s.StoreSelf = false;
    s.StoredObject = &d;
    s.SaveProperties();
    s.Rewind();

    TDerived e;
    e.Items.Add()->Name = "stale";
    s.StoredObject = &e;
    s.LoadProperties();
    EXPECT_EQ(e.Count, 5);
    EXPECT_EQ(e.Title, "t");
    EXPECT_TRUE(e.Flag);
    EXPECT_EQ(e.Colour, coGreen);
    EXPECT_EQ(e.Styles, TFontStyles({fsUnderline}));
    EXPECT_EQ(e.Separator, ';');
    EXPECT_DOUBLE_EQ(e.When, 45000.25);
    EXPECT_EQ(e.Lines, d.Lines);
    ASSERT_EQ(e.Items.Count(), 2);
    EXPECT_EQ(e.Items.GetItem(1)->Name, "b");
    EXPECT_EQ(e.Font.Size(), 12);
    EXPECT_EQ(e.Font.Name(), "Arial");
}

TEST(BaseStorage, ValueReadingRules)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::function<void(const TDerived&)> check;
    };
    const std::vector<Case> cases{
        {"Boolean in lower case", {{"Flag", "true"}}, [](const TDerived& d) { EXPECT_TRUE(d.Flag); }},
        {"enumeration in any case", {{"Colour", "COBLUE"}}, [](const TDerived& d) { EXPECT_EQ(d.Colour, coBlue); }},
        {"unknown enumeration name keeps the value", {{"Colour", "coPurple"}},
         [](const TDerived& d) { EXPECT_EQ(d.Colour, coRed); }},
        {"set bits above the element type are dropped", {{"Styles", "-1"}},
         [](const TDerived& d) { EXPECT_EQ(d.Styles.Mask(), 15u); }},
        {"character code", {{"Separator", "44"}}, [](const TDerived& d) { EXPECT_EQ(d.Separator, ','); }},
        {"character code out of range keeps the value", {{"Separator", "300"}},
         [](const TDerived& d) { EXPECT_EQ(d.Separator, '.'); }},
        {"Size after Height wins", {{"Font/Height", "-40"}, {"Font/Size", "12"}},
         [](const TDerived& d) { EXPECT_EQ(d.Font.Height(), -16); }},
        {"absent elements keep values", {}, [](const TDerived& d) {
             EXPECT_EQ(d.Count, 1);
             EXPECT_EQ(d.Title, "base");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStorage s;
        s.values = c.values;
        s.elements = {"Font"};
        TDerived d;
        s.StoreSelf = false;
        s.StoredObject = &d;
        s.LoadProperties();
        c.check(d);
    }
}

TEST(BaseStorage, CollectionStopsAtTheFirstGapAndListsAreClearedWhenPresent)
{
    TMemoryStorage s;
    s.elements = {"Items", "Items/item0", "Items/item1", "Items/item3", "Lines"};
    s.values = {{"Items/item0/Name", "a"}, {"Items/item1/Name", "b"}, {"Items/item3/Name", "d"}};
    TDerived d;
    d.Lines = {"old"};
    s.StoreSelf = false;
    s.StoredObject = &d;
    s.LoadProperties();
    ASSERT_EQ(d.Items.Count(), 2);
    EXPECT_EQ(d.Items.GetItem(0)->Name, "a");
    EXPECT_EQ(d.Items.GetItem(1)->Name, "b");
    EXPECT_TRUE(d.Lines.empty());
    EXPECT_EQ(d.Items.UpdateCount(), 0);

    // Without the list's element, the list stays as it was.
    TMemoryStorage none;
    TDerived e;
    e.Lines = {"kept"};
    none.StoreSelf = false;
    none.StoredObject = &e;
    none.LoadProperties();
    EXPECT_EQ(e.Lines, std::vector<std::string>{"kept"});
}

TEST(BaseStorage, HooksSeeTheOwningObjectAndCanFilterOrRewrite)
{
    TDerived d;
    d.Items.Add()->Name = "secret";
    TMemoryStorage s;
    s.StoreSelf = false;
    s.StoredObject = &d;
    std::vector<std::string> asked;
    s.OnFilterWrite = [&](TPersistent& o, const std::string& name, bool& accept) {
        if (dynamic_cast<TItem*>(&o)) asked.push_back(name);
        if (name == "Font" || name == "Count") accept = false;
    };
    s.OnWriteString = [](TPersistent& o, const std::string& name, std::string& v) {
        if (dynamic_cast<TItem*>(&o) && name == "Name") v = "enc:" + v;
    };
    s.SaveProperties();
    EXPECT_EQ(asked, (std::vector<std::string>{"Name", "Value"}));
    for (const auto& line : s.log) {
        EXPECT_EQ(line.find("Font"), std::string::npos);
        EXPECT_EQ(line.find("Count="), std::string::npos);
    }
    s.Rewind();
    EXPECT_EQ(s.values["Items/item0/Name"], "enc:secret");

    TDerived e;
    s.StoredObject = &e;
    s.OnReadString = [](TPersistent&, const std::string& name, std::string& v) {
        if (name == "Name" && v.rfind("enc:", 0) == 0) v = v.substr(4);
    };
    s.OnFilterRead = [](TPersistent&, const std::string& name, bool& accept) { accept = name != "Title"; };
    e.Title = "unchanged";
    s.LoadProperties();
    EXPECT_EQ(e.Items.GetItem(0)->Name, "secret");
    EXPECT_EQ(e.Title, "unchanged");
}

TEST(Persistent, GeneralAssignFailsForUnrelatedClassesAndCollectionsCopyItems)
{
    TFont f;
    TBase b;
    try {
        f.Assign(b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("Cannot assign a "), std::string::npos);
        EXPECT_NE(e.Message().find("TBase"), std::string::npos);
        EXPECT_NE(e.Message().find("TFont"), std::string::npos);
    }
    TItems a, c;
    a.Add()->Name = "1";
    a.Add()->Name = "2";
    c.Add();
    c.Assign(a);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.GetItem(1)->Name, "2");
    EXPECT_EQ(c.GetItem(1)->Index(), 1);
    EXPECT_THROW(c.GetItem(2), EListError);
}

}  // namespace
