#pragma once
// The link, datasource and procedure-parameter dialogs' rules that need no
// window: the join kind the two all-rows check boxes give, when those boxes
// are enabled and how they follow each other on a WHERE link, the side
// panels' widths, the condition the link dialog takes, the alias the
// datasource dialog applies, and the procedure dialog's call text and row
// layout.

#include <memory>
#include <string>

class TastNode;
class TvtBaseSQLContext;
class TvtDatasource;
class TvtUnionSubQuery;

namespace vtqbdialogs {

enum class TvtJoinKindChoice { Inner, Left, Right, Full };
TvtJoinKindChoice JoinKindFromAllRows(bool allFromLeft, bool allFromRight);

// Whether the all-rows boxes are enabled: always for a link in an ON clause
// (whereKind 0); for a WHERE link (1) when the dialect writes Oracle-style
// outer joins, or writes "*=" markers and the condition (brackets skipped)
// is one binary "=", "*=" or "=*".
bool AllRowsBoxesEnabled(int whereKind, bool oracleStyle, bool msStyle, const TastNode* condition);
// A box just clicked on a WHERE link unchecks the other one.
void AllRowsBoxClicked(bool nowChecked, int whereKind, bool& otherChecked);

// The link's condition typed (not blank): the dialect's condition, not yet
// bound; a text that is none is refused ("... is not valid expression"), as
// is one deeper than the designer takes (vtSQLContext.h).
std::unique_ptr<TastNode> ReadLinkCondition(TvtBaseSQLContext* context, const std::string& text);

// The two object panels: half the client width each, the odd pixel right.
struct TvtPanelWidths {
    int Left = 0, Right = 0;
};
TvtPanelWidths ObjectPanelWidths(int clientWidth);

// Applies the typed alias: nothing when it equals the current one (letter
// case counts); a derived table whose alias is cleared gets a unique
// "Query" alias (the union part's MakeUniqueAlias: another derived table
// may hold "Query1"); else the typed
// text (empty removes the alias). Answers whether something was applied.
bool ApplyDatasourceAlias(TvtDatasource* datasource, const std::string& typed);
// The other datasource of the same union part that already goes by the
// name (its alias, or the object's own name when it has no alias),
// compared as the dialect compares names; null when none does. Two
// sources of one FROM clause by one name are read by no server.
TvtDatasource* DatasourceGoingBy(TvtDatasource* datasource, const std::string& name);

// The procedure dialog: the call text is the name, "(", the values exactly
// as typed and ")".
std::string ProcedureCallText(const std::string& name, const std::string& values);
struct TvtProcedureRowLayout {
    int EditLeft = 0, BracketLeft = 0, FormWidth = 0;
};
inline constexpr int ProcNameLeft = 9;
inline constexpr int ProcEditWidth = 209;
// Name label (auto-sized to `nameWidth`), the edit and ")" 4 pixels apart,
// 20 pixels after ")".
TvtProcedureRowLayout ProcedureRowLayout(int nameWidth, int bracketWidth);

}  // namespace vtqbdialogs
