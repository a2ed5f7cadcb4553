#pragma once
// The query builder's designer settings, grouped as option objects the
// component owns: the query-structure tree, the metadata tree, the criteria
// grid, the datasource fields lists (four column groups) and the linking
// rules.
//
// Every setter stores a value only when it differs from the current one and
// then reports one change (TvtUpdatablePersistent::Changed); inside a
// BeginUpdate/EndUpdate bracket the changes are reported once, at the end.
// Assign copies inside such a bracket, leaving out what each class names.
//
// Colours are values: a plain RGB value, or a system colour (clWindow,
// clBtnFace, ...) that the widget resolves when it paints. Image lists and
// pictures are the widget's: the options only hold them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "querybuilder/core/vtSQLBuilder.h"

class TvtQueryBuilder;
// The widget's image list; never defined in this library.
class TvtImageList;
using TvtImageListPtr = TvtImageList*;

// A colour in the platform's 32-bit encoding: 0x00BBGGRR for RGB values,
// 0xFF0000nn for the system colour with index nn, 0x1FFFFFFF for "none".
struct TvtColor {
    uint32_t Value = 0;
    constexpr TvtColor() = default;
    constexpr explicit TvtColor(uint32_t value) : Value(value) {}
    constexpr bool IsSystem() const { return (Value & 0xFF000000u) == 0xFF000000u; }
    constexpr int SystemIndex() const { return static_cast<int>(Value & 0xFFu); }
    constexpr bool IsNone() const { return Value == 0x1FFFFFFFu; }
    constexpr uint8_t Red() const { return static_cast<uint8_t>(Value & 0xFF); }
    constexpr uint8_t Green() const { return static_cast<uint8_t>((Value >> 8) & 0xFF); }
    constexpr uint8_t Blue() const { return static_cast<uint8_t>((Value >> 16) & 0xFF); }
    constexpr bool operator==(const TvtColor&) const = default;
};

inline constexpr TvtColor vtclNone{0x1FFFFFFFu};
inline constexpr TvtColor vtclWhite{0x00FFFFFFu};
inline constexpr TvtColor vtclNavy{0x00800000u};
inline constexpr TvtColor vtclBtnFace{0xFF00000Fu};
inline constexpr TvtColor vtclWindow{0xFF000005u};
inline constexpr TvtColor vtclWindowText{0xFF000008u};
inline constexpr TvtColor vtclGrayText{0xFF000011u};

// Font style set.
enum TvtFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TvtFontStyles = uint8_t;

// A picture the widget draws: a named built-in bitmap or image file bytes.
struct TvtPicture {
    std::string ResourceName;
    std::string Data;
    bool IsEmpty() const { return ResourceName.empty() && Data.empty(); }
    bool operator==(const TvtPicture&) const = default;
};

// One stored property: the setter reports a change only for a new value.
#define TW_QB_OPTION(Type, Name, Default)                \
public:                                                  \
    const Type& Get##Name() const { return Name##_; }    \
    void Set##Name(const Type& value) {                  \
        if (Name##_ == value) return;                    \
        Name##_ = value;                                 \
        Changed();                                       \
    }                                                    \
                                                         \
private:                                                 \
    Type Name##_ = Default;

// ---- the query-structure tree

class TvtTreeOptions : public TvtUpdatablePersistent {
public:
    explicit TvtTreeOptions(TvtQueryBuilder* builder = nullptr) : builder_(builder) {}
    // Copies everything but TreeWidth.
    void Assign(const TvtTreeOptions& source);
    TvtQueryBuilder* GetBuilder() const { return builder_; }

    int GetTreeWidth() const { return treeWidth_; }
    // Negative widths are ignored.
    void SetTreeWidth(int value);

    TW_QB_OPTION(bool, TreeVisible, true)
    TW_QB_OPTION(TvtColor, TreeColor, vtclWindow)
    TW_QB_OPTION(std::string, UnionsNodeText, "UNIONS")
    TW_QB_OPTION(bool, ShowFields, true)
    TW_QB_OPTION(std::string, FieldsNodeText, "FIELDS")
    TW_QB_OPTION(bool, ShowFrom, true)
    TW_QB_OPTION(std::string, FromNodeText, "FROM")
    TW_QB_OPTION(TvtImageListPtr, ImageList, nullptr)
    TW_QB_OPTION(int, QueriesImageIndex, -1)
    TW_QB_OPTION(int, FieldsImageIndex, -1)
    TW_QB_OPTION(int, FieldImageIndex, -1)
    TW_QB_OPTION(int, FromImageIndex, -1)
    TW_QB_OPTION(int, FromObjImageIndex, -1)
    TW_QB_OPTION(bool, ExpandQueryNodes, true)
    // Stored only: the trees do not consult it.
    TW_QB_OPTION(bool, ExpandUnionsNodes, true)
    TW_QB_OPTION(bool, ExpandFieldsNodes, true)
    TW_QB_OPTION(bool, ExpandFromNodes, true)

protected:
    void DoChanged() override;

private:
    TvtQueryBuilder* builder_;
    int treeWidth_ = 150;
};

// ---- the metadata tree

enum TvtQBObjectsGroupingType {
    ogtNone,
    ogtDatabase,
    ogtType,
    ogtDatabaseSchema,
    ogtDatabaseType,
    ogtTypeDatabase,
    ogtDatabaseSchemaType,
    ogtDatabaseTypeSchema,
    ogtTypeDatabaseSchema
};
enum TvtQBObjectsSortingType { ostName, ostTypeName, ostSchemaTypeName, ostNone };

class TvtMetadataTreeOptions : public TvtUpdatablePersistent {
public:
    explicit TvtMetadataTreeOptions(TvtQueryBuilder* builder = nullptr) : builder_(builder) {}
    // Copies everything but TreeWidth, SynonymsNodeImageIndex,
    // DefaultExpandLevel and HideSingleDatabaseNode.
    void Assign(const TvtMetadataTreeOptions& source);
    TvtQueryBuilder* GetBuilder() const { return builder_; }

    int GetTreeWidth() const { return treeWidth_; }
    void SetTreeWidth(int value);

    TW_QB_OPTION(bool, TreeVisible, true)
    TW_QB_OPTION(TvtColor, TreeColor, vtclWindow)
    TW_QB_OPTION(bool, ShowUserTables, true)
    TW_QB_OPTION(bool, ShowSystemTables, false)
    TW_QB_OPTION(bool, ShowUserViews, true)
    TW_QB_OPTION(bool, ShowSystemViews, false)
    TW_QB_OPTION(bool, ShowUserProcedures, true)
    TW_QB_OPTION(bool, ShowSystemProcedures, false)
    TW_QB_OPTION(bool, ShowUserSynonyms, true)
    TW_QB_OPTION(bool, ShowSystemSynonyms, false)
    TW_QB_OPTION(std::string, TablesNodeName, "Tables")
    TW_QB_OPTION(std::string, ViewsNodeName, "Views")
    TW_QB_OPTION(std::string, ProceduresNodeName, "Procedures")
    TW_QB_OPTION(std::string, SynonymsNodeName, "Synonyms")
    TW_QB_OPTION(TvtQBObjectsGroupingType, GroupingType, ogtDatabaseSchema)
    TW_QB_OPTION(TvtQBObjectsSortingType, SortingType, ostName)
    TW_QB_OPTION(TvtImageListPtr, ImageList, nullptr)
    TW_QB_OPTION(int, DatabaseImageIndex, -1)
    TW_QB_OPTION(int, SchemaImageIndex, -1)
    TW_QB_OPTION(int, TablesNodeImageIndex, -1)
    TW_QB_OPTION(int, ViewsNodeImageIndex, -1)
    TW_QB_OPTION(int, ProceduresNodeImageIndex, -1)
    TW_QB_OPTION(int, SynonymsNodeImageIndex, -1)
    TW_QB_OPTION(int, UserTablesImageIndex, -1)
    TW_QB_OPTION(int, SystemTablesImageIndex, -1)
    TW_QB_OPTION(int, UserViewsImageIndex, -1)
    TW_QB_OPTION(int, SystemViewsImageIndex, -1)
    TW_QB_OPTION(int, UserProceduresImageIndex, -1)
    TW_QB_OPTION(int, SystemProceduresImageIndex, -1)
    TW_QB_OPTION(int, UserSynonymsImageIndex, -1)
    TW_QB_OPTION(int, SystemSynonymsImageIndex, -1)
    // -1 expands all nodes after a rebuild, n the first n levels, 0 none.
    TW_QB_OPTION(int, DefaultExpandLevel, -1)
    TW_QB_OPTION(bool, HideSingleDatabaseNode, true)

protected:
    void DoChanged() override;

private:
    TvtQueryBuilder* builder_;
    int treeWidth_ = 150;
};

// ---- the criteria grid

class TvtSelectListOptions : public TvtUpdatablePersistent {
public:
    explicit TvtSelectListOptions(TvtQueryBuilder* builder = nullptr) : builder_(builder) {}
    // Copies every stored property but ShowNullOrderingInSortTypeColumn and
    // CreateColumnAliasesFromAltNames.
    void Assign(const TvtSelectListOptions& source);
    TvtQueryBuilder* GetBuilder() const { return builder_; }

    // Older stored forms name the widths with a "Def" prefix: write-only
    // forwarders, never stored.
    void SetDefSelectColumnWidth(int v) { SetSelectColumnWidth(v); }
    void SetDefExpressionColumnWidth(int v) { SetExpressionColumnWidth(v); }
    void SetDefAggregateColumnWidth(int v) { SetAggregateColumnWidth(v); }
    void SetDefAliasColumnWidth(int v) { SetAliasColumnWidth(v); }
    void SetDefSortTypeColumnWidth(int v) { SetSortTypeColumnWidth(v); }
    void SetDefSortOrderColumnWidth(int v) { SetSortOrderColumnWidth(v); }
    void SetDefGroupingColumnWidth(int v) { SetGroupingColumnWidth(v); }
    void SetDefGroupingTypeColumnWidth(int v) { SetGroupingTypeColumnWidth(v); }
    void SetDefConditionsTypeColumnWidth(int v) { SetConditionsTypeColumnWidth(v); }
    void SetDefConditionColumnWidth(int v) { SetConditionsColumnWidth(v); }

    TW_QB_OPTION(bool, UseMSStyleGrouping, false)
    TW_QB_OPTION(bool, AcceptTabs, false)
    TW_QB_OPTION(bool, ShowToolbarColumn, false)
    TW_QB_OPTION(int, SelectColumnWidth, 40)
    TW_QB_OPTION(int, ExpressionColumnWidth, 100)
    TW_QB_OPTION(int, AggregateColumnWidth, 80)
    TW_QB_OPTION(int, AliasColumnWidth, 60)
    TW_QB_OPTION(int, SortTypeColumnWidth, 60)
    TW_QB_OPTION(int, SortOrderColumnWidth, 55)
    TW_QB_OPTION(int, GroupingColumnWidth, 50)
    TW_QB_OPTION(int, GroupingTypeColumnWidth, 80)
    TW_QB_OPTION(int, ConditionsTypeColumnWidth, 80)
    TW_QB_OPTION(int, ConditionsColumnWidth, 80)
    TW_QB_OPTION(bool, ShowNullOrderingInSortTypeColumn, false)
    TW_QB_OPTION(bool, CreateColumnAliasesFromAltNames, false)

protected:
    void DoChanged() override;

private:
    TvtQueryBuilder* builder_;
};

// ---- the datasource fields lists

class TvtFieldsListOptions;

class TvtFieldsListBaseColumnOptions : public TvtUpdatablePersistent {
public:
    // Changes are reported to the fields-list options that own the column.
    explicit TvtFieldsListBaseColumnOptions(TvtFieldsListOptions* owner, int drawOrder = 0, int margin = 2,
                                            int width = 0, bool visible = true);
    // Copies the six common properties.
    virtual void Assign(const TvtFieldsListBaseColumnOptions& source);

    TW_QB_OPTION(bool, Visible, true)
    TW_QB_OPTION(int, DrawOrder, 0)
    TW_QB_OPTION(int, Margin, 2)
    TW_QB_OPTION(int, Width, 0)
    TW_QB_OPTION(std::string, Prefix, std::string())
    TW_QB_OPTION(std::string, Suffix, std::string())
};

class TvtFieldsListMarkColumnOptions : public TvtFieldsListBaseColumnOptions {
public:
    explicit TvtFieldsListMarkColumnOptions(TvtFieldsListOptions* owner);
    // Also copies PKIcon.
    void Assign(const TvtFieldsListBaseColumnOptions& source) override;

    TW_QB_OPTION(TvtPicture, PKIcon, (TvtPicture{"VTQBFIELDMARK_PRIMARYKEY", {}}))
};

class TvtFieldsListBaseTextColumnOptions : public TvtFieldsListBaseColumnOptions {
public:
    // The initial font colour is set without a change report: the owner is
    // still being made.
    explicit TvtFieldsListBaseTextColumnOptions(TvtFieldsListOptions* owner, int drawOrder = 0, int margin = 2,
                                                bool visible = true, TvtColor fontColor = vtclNone);
    // Also copies FontStyle and FontColor.
    void Assign(const TvtFieldsListBaseColumnOptions& source) override;

    TW_QB_OPTION(TvtFontStyles, FontStyle, 0)
    // None: the table font's colour.
    TW_QB_OPTION(TvtColor, FontColor, vtclNone)
};

class TvtFieldsListNameColumnOptions : public TvtFieldsListBaseTextColumnOptions {
public:
    explicit TvtFieldsListNameColumnOptions(TvtFieldsListOptions* owner);
    // Also copies the primary-key font style and colour.
    void Assign(const TvtFieldsListBaseColumnOptions& source) override;

    TW_QB_OPTION(TvtFontStyles, PKFontStyle, fsBold)
    TW_QB_OPTION(TvtColor, PKFontColor, vtclNone)
};

enum TvtFieldTypeCase { ftcCapitalize, ftcLowerCase, ftcUpperCase };

class TvtFieldsListTypeColumnOptions : public TvtFieldsListBaseTextColumnOptions {
public:
    explicit TvtFieldsListTypeColumnOptions(TvtFieldsListOptions* owner);
    // Also copies FieldTypeCase.
    void Assign(const TvtFieldsListBaseColumnOptions& source) override;

    TW_QB_OPTION(TvtFieldTypeCase, FieldTypeCase, ftcCapitalize)
};

class TvtFieldsListDescriptionColumnOptions : public TvtFieldsListBaseTextColumnOptions {
public:
    explicit TvtFieldsListDescriptionColumnOptions(TvtFieldsListOptions* owner);
    // The text-column Assign: ShowLongDescription is not copied.

    TW_QB_OPTION(bool, ShowLongDescription, false)
};

enum TvtFieldsListSortType { flsNone, flsName, flsDescription };

class TvtFieldsListOptions : public TvtUpdatablePersistent {
public:
    explicit TvtFieldsListOptions(TvtQueryBuilder* builder = nullptr);
    // Copies the four column groups and SortType, not KeyFieldsFirst.
    void Assign(const TvtFieldsListOptions& source);
    TvtQueryBuilder* GetBuilder() const { return builder_; }

    TvtFieldsListMarkColumnOptions& MarkColumnOptions() { return mark_; }
    TvtFieldsListNameColumnOptions& NameColumnOptions() { return name_; }
    TvtFieldsListTypeColumnOptions& TypeColumnOptions() { return type_; }
    TvtFieldsListDescriptionColumnOptions& DescriptionColumnOptions() { return description_; }
    const TvtFieldsListMarkColumnOptions& MarkColumnOptions() const { return mark_; }
    const TvtFieldsListNameColumnOptions& NameColumnOptions() const { return name_; }
    const TvtFieldsListTypeColumnOptions& TypeColumnOptions() const { return type_; }
    const TvtFieldsListDescriptionColumnOptions& DescriptionColumnOptions() const { return description_; }
    // Setting a column group assigns into the owned one.
    void SetMarkColumnOptions(const TvtFieldsListMarkColumnOptions& v) { mark_.Assign(v); }
    void SetNameColumnOptions(const TvtFieldsListNameColumnOptions& v) { name_.Assign(v); }
    void SetTypeColumnOptions(const TvtFieldsListTypeColumnOptions& v) { type_.Assign(v); }
    void SetDescriptionColumnOptions(const TvtFieldsListDescriptionColumnOptions& v) { description_.Assign(v); }

    // The four column groups by ascending DrawOrder (rebuilt on every change).
    const std::vector<TvtFieldsListBaseColumnOptions*>& GetDrawOrderList() const { return drawOrder_; }

    TW_QB_OPTION(TvtFieldsListSortType, SortType, flsNone)
    TW_QB_OPTION(bool, KeyFieldsFirst, true)

protected:
    void DoChanged() override;

private:
    void RebuildDrawOrder();
    TvtQueryBuilder* builder_;
    TvtFieldsListMarkColumnOptions mark_{this};
    TvtFieldsListNameColumnOptions name_{this};
    TvtFieldsListTypeColumnOptions type_{this};
    TvtFieldsListDescriptionColumnOptions description_{this};
    std::vector<TvtFieldsListBaseColumnOptions*> drawOrder_;
};

// ---- linking rules

enum TvtLinkManipulations { lmAllow, lmDeny, lmAllowRelationsOnly };

class TvtLinkOptions : public TvtUpdatablePersistent {
public:
    TvtLinkOptions() = default;
    void Assign(const TvtLinkOptions& source);

    TW_QB_OPTION(TvtLinkManipulations, LinkManipulations, lmAllow)
    TW_QB_OPTION(bool, CreateLinksFromRelations, true)
    TW_QB_OPTION(bool, LinkCompatibleTypesOnly, false)
};

// ---- the Add Object dialog

enum TvtFormPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                       poMainFormCenter, poOwnerFormCenter };
enum TvtViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TvtObjectPage { pgTables, pgViews, pgProcedures, pgSynonyms };

struct TvtAddObjectSizeConstraints {
    int MinWidth = 294, MinHeight = 342, MaxWidth = 0, MaxHeight = 0;  // 0: no limit
    friend bool operator==(const TvtAddObjectSizeConstraints&, const TvtAddObjectSizeConstraints&) = default;
};

// The builder's AddObjectFormOptions. The dialog (the widget's) applies
// them through the routine it hands over while it exists, and lets Width
// and Height read its current size.
class TvtAddObjectFormOptions : public TvtUpdatablePersistent {
public:
    TvtAddObjectFormOptions();
    // Copies every property, reporting one change.
    void Assign(const TvtAddObjectFormOptions& source);
    // Called after every change while set.
    std::function<void()> ApplyRoutine;
    // While set (the dialog exists): answers the dialog's current size.
    std::function<bool(int& width, int& height)> FormSize;

    // The smallest dialog: 430 by 430, above the constraints' own defaults.
    static constexpr int MinimumSize = 430;

    TW_QB_OPTION(bool, Enabled, true)
    TW_QB_OPTION(bool, ShowAsModal, true)
    TW_QB_OPTION(TvtFormPosition, Position, poMainFormCenter)
    TW_QB_OPTION(TvtViewStyle, ListViewStyle, vsList)
    TW_QB_OPTION(TvtImageListPtr, ImageListSmall, nullptr)
    TW_QB_OPTION(TvtImageListPtr, ImageListLarge, nullptr)
    TW_QB_OPTION(int, ImageIndexTables, -1)
    TW_QB_OPTION(int, ImageIndexViews, -1)
    TW_QB_OPTION(int, ImageIndexProcs, -1)
    TW_QB_OPTION(TvtAddObjectSizeConstraints, Constraints, TvtAddObjectSizeConstraints())
    TW_QB_OPTION(int, ImageIndexQueries, -1)
    TW_QB_OPTION(bool, ViewsVisible, true)
    TW_QB_OPTION(bool, TablesVisible, true)
    TW_QB_OPTION(bool, ProceduresVisible, true)
    TW_QB_OPTION(int, ImageIndexSynonyms, -1)
    TW_QB_OPTION(bool, SynonymsVisible, true)

public:
    // The dialog's size while it exists, else the stored one.
    int GetWidth() const;
    int GetHeight() const;
    // Store and report; while the dialog exists with another size, its size
    // becomes the stored value.
    void SetWidth(int value);
    void SetHeight(int value);
    // The dialog was hidden at this size: keep it (one change).
    void StoreFormSize(int width, int height);
    // The size the dialog opens with: Width and Height within the
    // constraints (the constraints win).
    int EffectiveWidth() const;
    int EffectiveHeight() const;
    bool PageVisible(TvtObjectPage page) const;
    int PageImageIndex(TvtObjectPage page) const;

protected:
    void DoChanged() override;

private:
    void TakeFormSize();
    int width_ = 294, height_ = 342;
};

#undef TW_QB_OPTION
