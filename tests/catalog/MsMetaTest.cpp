// SQL text helpers of the catalog: quoting, family joins, searches outside
// quotes and comments, type texts and the DDL statement texts.

#include "catalog/msmeta.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/DateTime.h"

#include <gtest/gtest.h>

// Text comes back unchanged when all of it is one well-formed identifier in brackets or double
// quotes. Other text is wrapped in brackets with each "]" doubled, and the empty name stays empty
// instead of becoming "[]".
TEST(Quoting, BracketNameOnlyKeepsOneWholeQuotedIdentifier) {
    // "[x]]" looks closed, but its last two brackets read as one escaped "]", so the identifier
    // never ends. It is wrapped as raw text: its two "]" become four and the closing bracket makes
    // five.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Orders", "[Orders]"},
        {"[Orders]", "[Orders]"},
        {"\"Orders\"", "\"Orders\""},
        {"Order]s", "[Order]]s]"},
        {"[Order]]s]", "[Order]]s]"},
        // Not one well-formed identifier: bracketed, "]" doubled.
        {"[a].[b]", "[[a]].[b]]]"},
        {"[abc", "[[abc]"},
        {"x]", "[x]]]"},
        {"[x]]", "[[x]]]]]"},
        {"\"a\"b\"", "[\"a\"b\"]"},
        {"]", "[]]]"},
    };
    // The input is printed on failure, since the loop goes on after a mismatch and the row could
    // not be told otherwise.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(BracketName(in), out) << in;
}

TEST(Quoting, QualifiedNamesAndQualifiers) {
    // Catalog names are always bracketed, even when they look quoted.
    EXPECT_EQ(QualifiedName("T", "dbo", true), "[T]");
    // The last argument drops the owner if it is dbo, compared without regard to case.
    EXPECT_EQ(QualifiedName("T", "DBO", true), "[T]");
    EXPECT_EQ(QualifiedName("T", "dbo", false), "[dbo].[T]");
    // An empty owner gives no prefix at all, not "[].".
    EXPECT_EQ(QualifiedName("T", "", false), "[T]");
    EXPECT_EQ(QualifiedName("a]b", "s]", false), "[s]]].[a]]b]");
    // Unlike BracketName, this treats the brackets as part of the name: "[T]" is wrapped again and
    // its "]" doubled.
    EXPECT_EQ(QualifiedName("[T]", "sales", false), "[sales].[[T]]]");

    // The qualifier ends at the first dot, so a.b.c gives a. A dot inside parentheses does not
    // count, and a dot with nothing after it leaves the text unqualified.
    const std::pair<const char*, const char*> qualifiers[] = {
        {"dbo.T", "dbo"}, {"T", ""}, {"f(a.b)", ""}, {"x.", ""}, {"a.b.c", "a"}, {".T", ""}};
    for (const auto& [in, out] : qualifiers)
        EXPECT_EQ(ExtractQualifier(in), out) << in;

    // Here the input is SQL text, not a catalog name: parts already in brackets are kept, bare
    // parts are bracketed. "s.T]x" splits at the dot and its second part becomes [T]]x].
    const std::tuple<const char*, bool, const char*> texts[] = {
        {"dbo.T", true, "[T]"},          {"dbo.T", false, "[dbo].[T]"},    {"[s].[T]", false, "[s].[T]"},
        {"s.[T]", false, "[s].[T]"},     {"T", false, "[T]"},              {"s.T]x", false, "[s].[T]]x]"},
    };
    for (const auto& [in, omit, out] : texts)
        EXPECT_EQ(QualifiedNameOfText(in, omit), out) << in;

    // Quotes are doubled but the outer pair is not added; whoever builds the statement has to
    // supply it.
    EXPECT_EQ(QuoteSqlString("O'Brien's"), "O''Brien''s");
    // The prefix carries its own dot, so it can be put before a name without testing for an empty
    // owner.
    EXPECT_EQ(OwnerPrefix(""), "");
    EXPECT_EQ(OwnerPrefix("dbo"), "[dbo].");
    EXPECT_EQ(BracketedPath("a", "b", "c"), "[a].[b].[c]");
    // An empty part ends the path: the c after it is dropped too, so no "[]" or double dot can
    // appear.
    EXPECT_EQ(BracketedPath("a", "", "c"), "[a]");
}

// The first argument is the server's major version. It selects both the tables joined and their
// key columns: id and uid on 2000, object_id and schema_id from 2005 on.
TEST(FamilyFragments, JoinsByServerFamily) {
    EXPECT_EQ(JoinSchemas(10, "u", "t"), " JOIN sys.schemas u ON u.schema_id = t.schema_id");
    EXPECT_EQ(JoinSchemas(8, "u", "t", "(NOLOCK)"), " JOIN sysusers u (NOLOCK) ON u.uid = t.uid");
    // Version 0 gets the 2005 views, so the choice is not a plain "less than 9" test.
    EXPECT_EQ(JoinObjects(0, "t", "o.parent_obj"), " JOIN sys.objects t ON t.object_id = o.parent_obj");
    EXPECT_EQ(JoinObjects(7, "t", "o.parent_obj"), " JOIN sysobjects t ON t.id = o.parent_obj");
    // Version 7 gets no join, so a query built for it must not refer to the alias p.
    EXPECT_EQ(DescriptionJoin(7, "o.id", "", 0), "");
    // The last argument is a kind code, not the number written to the SQL: 5 comes out as p.type =
    // 6 here, and 2 as p.class = 1 below. The outer join keeps rows that have no description.
    EXPECT_EQ(DescriptionJoin(8, "i.id", "i.indid", 5),
              " LEFT OUTER JOIN sysproperties p ON p.id = i.id AND p.smallid = i.indid AND p.type = 6 AND p.name = "
              "'MS_Description'");
    EXPECT_EQ(DescriptionJoin(9, "c.object_id", "c.column_id", 2),
              " LEFT OUTER JOIN sys.extended_properties p ON p.major_id = c.object_id AND p.minor_id = c.column_id "
              "AND p.class = 1 AND p.name = 'MS_Description'");
    // With an empty minor column and kind 0, the minor_id and class conditions are both left out.
    EXPECT_EQ(DescriptionJoin(10, "o.id", "", 0),
              " LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.id AND p.name = 'MS_Description'");
}

TEST(SqlSearch, FindWordOutsideQuotesAndComments) {
    struct Case {
        const char* Text;
        const char* Word;
        bool Whole, IgnoreCase;
        // Positions count from 1, which leaves 0 free to mean "not found".
        int Position;
    };
    // In the first row the comment takes 9 characters and CR LF two more, so the real CREATE
    // starts at 12. Skipped stretches still count towards the position, which therefore fits the
    // original text. An empty word is never found.
    const Case cases[] = {
        {"-- CREATE\r\nCREATE VIEW v", "CREATE", true, false, 12},
        {"'CREATE' CREATE", "CREATE", true, false, 10},
        {"/* CREATE */ x", "CREATE", true, false, 0},
        {"[CREATE] CREATE", "CREATE", true, false, 10},
        {"CREATED CREATE", "CREATE", true, false, 9},
        {"CREATED", "CREATE", false, false, 1},
        {"create view", "CREATE", true, true, 1},
        {"create view", "CREATE", true, false, 0},
        {"exec x; insert into t", "INSERT", true, true, 9},  // an i that Turkish upper case makes İ
        {"EXEC X; INSERT INTO T", "insert", true, true, 9},
        {"(CREATE)", "CREATE", true, false, 2},
        {"x", "", true, false, 0},
        {"ab", "abc", false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWordOutside(c.Text, c.Word, c.Whole, c.IgnoreCase), c.Position) << c.Text;

    // Whole words with "." as a delimiter; double quotes do not quote here.
    EXPECT_EQ(FindTextOutsideStrings("SELECT * FROM dbo.V1 WHERE 'V1' = x", "V1"), 19);
    // Comments are skipped as well as strings: "-- V1" and CR LF fill positions 1 to 7.
    EXPECT_EQ(FindTextOutsideStrings("-- V1\r\nV1", "V1"), 8);
    // V12 fails as a whole word, and the V1 after the double quote starts at 6.
    EXPECT_EQ(FindTextOutsideStrings("V12 \"V1\"", "V1"), 6);
    // Depth rises to 2 at the inner "(", the ")" in the string literal at 11 is ignored, and the
    // outer pair closes at 13.
    EXPECT_EQ(FindClosingParenthesis("(a, (b), ')') x"), 13);
    // Text that starts after its opening parenthesis works too: the first unmatched ")" is the
    // answer. Text that never closes gives 0.
    EXPECT_EQ(FindClosingParenthesis("a) b"), 2);
    EXPECT_EQ(FindClosingParenthesis("(a"), 0);
}

TEST(SqlSearch, StripCommentsAndCleanUp) {
    // A comment after code leaves its line break in place, while a line holding nothing but a
    // comment goes with its break. An unclosed block comment runs to the end of the text, and "--"
    // inside quotes or brackets is plain text.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT 1 -- one\r\nFROM t", "SELECT 1 \r\nFROM t"},
        {"SELECT 1\r\n-- whole line\r\nFROM t", "SELECT 1\r\nFROM t"},
        {"a /* b */c", "a c"},
        {"'--x' /* open", "'--x' "},
        {"[a--b] x", "[a--b] x"},
        {"a -- to the end", "a "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripSqlComments(in), out) << in;

    // Works on the string itself. Line breaks and tabs count as white space, each run becomes one
    // space, and both ends are trimmed.
    std::string s = "  a\r\n\tb   c  ";
    CollapseWhitespace(s);
    EXPECT_EQ(s, "a b c");
    s = "abc;def;ghi";
    // Deletes from position 2 through the first ";" found from there, here "bc;". The later ";" is
    // not touched.
    DeleteThrough(s, 2, ";", true);
    EXPECT_EQ(s, "adef;ghi");
    s = "abc;def";
    // No ";" follows position 5, so the rest of the text goes. The one at 4 lies before the start
    // and stays.
    DeleteThrough(s, 5, ";", false);
    EXPECT_EQ(s, "abc;");

    std::string list;
    // The count runs on across calls, so it has to start at 0 together with an empty list.
    int count = 0;
    // With 2 as the limit, a break comes before the items whose raised count is even: b at 2 and d
    // at 4. The separator is written before the break, which leaves ", " at the line ends.
    for (const char* item : {"a", "b", "c", "d", "e"})
        AppendListItem(list, item, count, 2, "  ", ", ");
    // The count is raised before the test, so the first line holds one item less.
    EXPECT_EQ(list, "  a, \r\n  b, c, \r\n  d, e");
}

TEST(SqlSearch, GoTerminatorAndCreateToAlter) {
    // An existing terminator is recognized in either case and kept as written; just the blanks
    // after it are trimmed.
    EXPECT_EQ(AppendGoTerminator("SELECT 1\r\ngo   "), "SELECT 1\r\ngo");
    // The line break already at the end is used for GO, so no empty line appears.
    EXPECT_EQ(AppendGoTerminator("SELECT 1\r\n"), "SELECT 1\r\nGO");
    // The CREATE in the comment is skipped and the first real one is replaced. The ends are
    // trimmed before GO is added.
    EXPECT_EQ(CreateToAlter("  -- CREATE old\r\nCREATE PROCEDURE p AS SELECT 1 "),
              "-- CREATE old\r\nALTER PROCEDURE p AS SELECT 1\r\nGO");
    // The tab after the keyword comes out as a single space, and the GO already there is not
    // doubled.
    EXPECT_EQ(CreateToAlter("create\tview v as select 1\r\nGO"), "ALTER view v as select 1\r\nGO");
    // Entries are compared without regard to case, and lists of different length are never equal.
    EXPECT_TRUE(SameTextLists({"a", "B"}, {"A", "b"}));
    EXPECT_FALSE(SameTextLists({"a"}, {"a", "b"}));
    // The length is given because the first byte is zero; built from the bare literal, the string
    // would be empty.
    EXPECT_EQ(BlobToHexLiteral(std::string("\x00\xff\x10", 3)), "0x00FF10");
}

TEST(TypeTexts, CodesNamesAndSizes) {
    // Case and a leading "sys." do not matter. A name that is not found, the empty one included,
    // gives the user-defined code and no error.
    EXPECT_EQ(TypeCodeByName("VarChar"), msftVarChar);
    EXPECT_EQ(TypeCodeByName("sys.nvarchar"), msftNVarChar);
    EXPECT_EQ(TypeCodeByName(""), msftUserDefined);
    EXPECT_EQ(TypeCodeByName("phone"), msftUserDefined);
    EXPECT_EQ(TypeCodeByName("xml"), msftXML);

    struct Case {
        TMSFieldType Code;
        const char* User;
        int Size, Scale;
        bool Bracket, Split;
        const char* Text;
    };
    // Size -1 means "max" for varchar, nvarchar and varbinary, but char prints it as a number.
    // Size 0 leaves the parentheses out, and int ignores its size. Brackets go around the name
    // alone, as in [nvarchar](max). With Split set, "phone (sales)" is read as name and schema and
    // turned round, and dbo is dropped; without it the whole text is one identifier.
    const Case cases[] = {
        {msftVarChar, "", -1, 0, false, true, "varchar(max)"},
        {msftNVarChar, "", -1, 0, true, true, "[nvarchar](max)"},
        {msftVarBinary, "", -1, 0, false, true, "varbinary(max)"},
        {msftChar, "", -1, 0, false, true, "char(-1)"},
        {msftDecimal, "", 10, 2, false, false, "decimal(10, 2)"},
        {msftNumeric, "", 18, 0, false, false, "numeric(18, 0)"},
        {msftVarChar, "", 0, 0, false, false, "varchar"},
        {msftNChar, "", 10, 0, false, false, "nchar(10)"},
        {msftInt, "", 4, 0, true, false, "[int]"},
        {msftUserDefined, "phone (sales)", 0, 0, true, true, "[sales].[phone]"},
        {msftUserDefined, "phone (sales)", 0, 0, false, true, "sales.phone"},
        {msftUserDefined, "phone (sales)", 0, 0, true, false, "[phone (sales)]"},
        {msftUserDefined, "sales.phone", 0, 0, true, true, "[sales].[phone]"},
        {msftUserDefined, "dbo.phone", 0, 0, true, true, "[phone]"},
        {msftUserDefined, "ph]one", 0, 0, true, false, "[ph]]one]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeText(c.Code, c.User, c.Size, c.Scale, c.Bracket, c.Split), c.Text) << c.Text;
}

TEST(CodeTexts, SmallTables) {
    // A user name is written as a string literal with its quotes doubled, whereas OWNER is a bare
    // keyword.
    EXPECT_EQ(ExecuteAsText(msecUser, "O'Neil"), "'O''Neil'");
    EXPECT_EQ(ExecuteAsText(msecOwner, ""), "OWNER");
    EXPECT_EQ(TriggerEventsText(msteInsert | msteDelete), "INSERT, DELETE");
    EXPECT_EQ(TriggerEventsText(0), "");
    EXPECT_EQ(ReferentialActionText(msfkaSetDefault), "SET DEFAULT");
    EXPECT_EQ(AssemblyPermissionSetText(msapExternalAccess), "EXTERNAL_ACCESS");
    EXPECT_EQ(XmlIndexKindText(sxtProperty), "PROPERTY");

    // Bit n of the mask stands for permission number n, so bits 0, 4 and 13 give three names in
    // ascending order.
    EXPECT_EQ(PermissionListText((1 << 0) | (1 << 4) | (1 << 13)), "SELECT, UPDATE, SEND");
    // 0 is a real result here, which is why an unknown action needs the separate kNoPermission and
    // must not be tested for as zero.
    EXPECT_EQ(ObjectPermissionByAction(193), 0);
    EXPECT_EQ(ObjectPermissionByAction(26), 3);
    EXPECT_EQ(ObjectPermissionByAction(1), kNoPermission);
    EXPECT_EQ(PermissionKindByCode("vw"), 9);
    EXPECT_EQ(PermissionKindByCode("ZZ"), kNoPermission);
    EXPECT_EQ(StatementPermissionByAction(235), 8);
    EXPECT_EQ(GrantStateByCode(204), 3);
    // The two grant lookups differ for unknown input: the numeric code falls back to 0, the letter
    // to -1.
    EXPECT_EQ(GrantStateByCode(1), 0);
    EXPECT_EQ(GrantStateByLetter("w"), 3);
    EXPECT_EQ(GrantStateByLetter("X"), -1);
    EXPECT_EQ(PrincipalKindByType("K"), msutAssymKey);
    // An empty type is taken as msutSSUser, not reported as unknown.
    EXPECT_EQ(PrincipalKindByType(""), msutSSUser);
    EXPECT_EQ(SecurableKindText(21), "XML SCHEMA COLLECTION");
    // Class 4 maps to kind 22 below, yet that kind has no text, so callers must be ready for an
    // empty string.
    EXPECT_EQ(SecurableKindText(22), "");
    EXPECT_EQ(SecurableKindByClass(4), 22);
    EXPECT_EQ(SecurableKindByClass(99), 0);
}

TEST(DdlTexts, IndexOptionsByFamily) {
    TMSIndexDef unique;
    unique.IsUnique = true;
    // Both lock options are on, which is the server's default, so neither is written. Leaving one
    // out of the set would add an ALLOW_..._LOCKS = OFF line on 2005 and later.
    unique.Options = IndexOption(msiopRowLock) | IndexOption(msiopPageLock);
    // 2000 lists only switched-on options; nothing is on here.
    EXPECT_EQ(IndexOptionsText(8, unique), "");
    // 2005 writes IGNORE_DUP_KEY of a unique index off.
    EXPECT_EQ(IndexOptionsText(9, unique), "\r\nWITH (\r\n    IGNORE_DUP_KEY = OFF)");

    TMSIndexDef x;
    // The row lock is left out on purpose to get its OFF line on version 10.
    x.Options = IndexOption(msiopPadIndex) | IndexOption(msiopSortInTempDB) | IndexOption(msiopPageLock);
    x.FillFactor = 80;
    x.MaxDop = 2;
    // 2000 takes bare option names without parentheses, and the lock option and MAXDOP are not
    // written.
    EXPECT_EQ(IndexOptionsText(8, x), "\r\nWITH\r\n    PAD_INDEX,\r\n    FILLFACTOR = 80,\r\n    SORT_IN_TEMPDB");
    // Version 7 also loses SORT_IN_TEMPDB from the same definition.
    EXPECT_EQ(IndexOptionsText(7, x), "\r\nWITH\r\n    PAD_INDEX,\r\n    FILLFACTOR = 80");
    EXPECT_EQ(IndexOptionsText(10, x),
              "\r\nWITH (\r\n    PAD_INDEX = ON,\r\n    FILLFACTOR = 80,\r\n    SORT_IN_TEMPDB = ON,\r\n"
              "    ALLOW_ROW_LOCKS = OFF,\r\n    MAXDOP = 2)");
}

TEST(DdlTexts, IndexAndKeyStatements) {
    TMSIndexDef ix;
    ix.IndexName = "IX_Date";
    ix.TableOwner = "sales";
    ix.TableName = "Orders";
    // Column lists are inserted as they stand and must arrive bracketed, while the index, table
    // and file group names are bracketed by IndexDDL.
    ix.Columns = "[OrderDate] DESC";
    ix.IncludedColumns = "[Total]";
    ix.FileGroup = "FG2";
    ix.Options = IndexOption(msiopRowLock) | IndexOption(msiopPageLock);
    EXPECT_EQ(IndexDDL(10, ix),
              "CREATE NONCLUSTERED INDEX [IX_Date] ON [sales].[Orders]\r\n    ([OrderDate] DESC)\r\n    "
              "INCLUDE ([Total])\r\n    ON [FG2]\r\nGO");
    // The included columns are silently left out, since INCLUDE came with 2005.
    EXPECT_EQ(IndexDDL(8, ix),
              "CREATE NONCLUSTERED INDEX [IX_Date] ON [sales].[Orders]\r\n    ([OrderDate] DESC)\r\n    ON [FG2]\r\nGO");

    TMSIndexDef pk;
    pk.IndexName = "PK_Orders";
    pk.TableOwner = "dbo";
    pk.TableName = "Orders";
    pk.Columns = "[OrderID]";
    // A key is created through ALTER TABLE ... ADD CONSTRAINT, not CREATE INDEX.
    pk.IsPrimaryKey = pk.IsClustered = pk.IsConstraint = pk.IsUnique = true;
    pk.FillFactor = 90;
    pk.Options = IndexOption(msiopRowLock) | IndexOption(msiopPageLock);
    // On 2000 a constraint takes its fill factor on one line; on 2005 the same definition gets the
    // full option list, with IGNORE_DUP_KEY because it is unique.
    EXPECT_EQ(IndexDDL(8, pk),
              "ALTER TABLE [dbo].[Orders]\r\n    ADD CONSTRAINT [PK_Orders] \r\n    PRIMARY KEY CLUSTERED ([OrderID])"
              "\r\n    WITH FILLFACTOR = 90\r\nGO");
    EXPECT_EQ(IndexDDL(9, pk),
              "ALTER TABLE [dbo].[Orders]\r\n    ADD CONSTRAINT [PK_Orders] \r\n    PRIMARY KEY CLUSTERED ([OrderID])"
              "\r\nWITH (\r\n    FILLFACTOR = 90,\r\n    IGNORE_DUP_KEY = OFF)\r\nGO");

    // A unique index without a name becomes an unnamed UNIQUE constraint.
    TMSIndexDef uq = ix;
    // A name of blanks counts as no name.
    uq.IndexName = "  ";
    uq.IsUnique = true;
    uq.FileGroup.clear();
    EXPECT_EQ(IndexDDL(8, uq), "ALTER TABLE [sales].[Orders]\r\n    ADD UNIQUE NONCLUSTERED ([OrderDate] DESC)\r\nGO");

    TMSIndexDef xml;
    xml.IndexName = "SX";
    xml.TableOwner = "dbo";
    xml.TableName = "Docs";
    xml.Columns = "[Body]";
    xml.IsXml = true;
    xml.PrimaryXmlIndex = "PX";
    xml.XmlKind = sxtPath;
    xml.Options = IndexOption(msiopRowLock) | IndexOption(msiopPageLock);
    EXPECT_EQ(IndexDDL(9, xml), "CREATE XML INDEX [SX] ON [dbo].[Docs]\r\n    ([Body])\r\nUSING XML INDEX [PX] FOR PATH\r\nGO");
    // An empty primary index name makes this the primary XML index. XmlKind is still sxtPath but
    // is no longer written.
    xml.PrimaryXmlIndex.clear();
    EXPECT_EQ(IndexDDL(9, xml), "CREATE PRIMARY XML INDEX [SX] ON [dbo].[Docs]\r\n    ([Body])\r\nGO");
}

TEST(DdlTexts, ChecksForeignKeysAndTriggers) {
    // Two different switches: WITH NOCHECK skips the check of rows already there, while NOCHECK
    // CONSTRAINT turns the constraint off. The second needs its own batch after the constraint
    // exists.
    EXPECT_EQ(CheckCreateSQL("CK_Qty", "dbo", "Lines", "[Qty] > 0", true, false, true),
              "ALTER TABLE [dbo].[Lines]\r\nWITH NOCHECK ADD CONSTRAINT [CK_Qty] CHECK NOT FOR REPLICATION ([Qty] > 0)"
              "\r\nGO\r\n\r\nALTER TABLE [dbo].[Lines]\r\nNOCHECK CONSTRAINT [CK_Qty]\r\nGO");
    EXPECT_EQ(CheckCreateSQL("", "dbo", "Lines", "[Qty] > 0", false, true, false),
              "ALTER TABLE [dbo].[Lines]\r\nADD CHECK ([Qty] > 0)\r\nGO");

    TMSForeignKeyDef fk;
    fk.Name = "FK_Lines_Orders";
    fk.Owner = "dbo";
    fk.Table = "Lines";
    fk.Columns = "[OrderID]";
    fk.RefOwner = "dbo";
    fk.RefTable = "Orders";
    fk.RefColumns = "[OrderID]";
    fk.DeleteAction = msfkaCascade;
    // Both actions are then written, even the NO ACTION of the update, which was never set.
    fk.WithActions = true;
    EXPECT_EQ(ForeignKeyCreateSQL(fk),
              "ALTER TABLE [dbo].[Lines]\r\n    ADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY ([OrderID]) \r\n    "
              "REFERENCES [dbo].[Orders] ([OrderID]) \r\n    ON UPDATE NO ACTION\r\n    ON DELETE CASCADE\r\nGO");
    // The cascade set above stays in the definition but no longer reaches the text.
    fk.WithActions = false;
    fk.WithCheck = false;
    fk.NotForReplication = true;
    fk.Disabled = true;
    fk.RefOwner.clear();
    // Without referenced columns the parentheses go as well, and the server uses the primary key
    // of the referenced table. The blanks around the missing list remain, which is why two spaces
    // are expected.
    fk.RefColumns.clear();
    EXPECT_EQ(ForeignKeyCreateSQL(fk),
              "ALTER TABLE [dbo].[Lines]\r\n    WITH NOCHECK ADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY ([OrderID]) "
              "\r\n    REFERENCES [Orders]  \r\n    NOT FOR REPLICATION\r\nGO\r\n\r\nALTER TABLE [dbo].[Lines]\r\n"
              "NOCHECK CONSTRAINT [FK_Lines_Orders]\r\nGO");

    TMSTriggerDef t;
    t.Name = "trAudit";
    t.Owner = "dbo";
    t.Table = "Orders";
    t.Body = "INSERT INTO Audit SELECT * FROM inserted";
    t.Events = msteInsert | msteUpdate;
    EXPECT_EQ(TriggerCreateSQL(8, t),
              "CREATE TRIGGER [dbo].[trAudit] ON [dbo].[Orders]\r\nFOR INSERT, UPDATE\r\nAS\r\n"
              "INSERT INTO Audit SELECT * FROM inserted\r\nGO");
    t.Encrypted = true;
    t.ExecContext = msecOwner;
    t.InsteadOf = true;
    t.NotForReplication = true;
    t.Disabled = true;
    // Encryption and execution context share one WITH list. Disabling is a separate batch after
    // CREATE TRIGGER, which has to be alone in its own.
    EXPECT_EQ(TriggerCreateSQL(9, t),
              "CREATE TRIGGER [dbo].[trAudit] ON [dbo].[Orders]\r\nWITH ENCRYPTION, EXECUTE AS OWNER\r\n"
              "INSTEAD OF INSERT, UPDATE\r\nNOT FOR REPLICATION\r\nAS\r\nINSERT INTO Audit SELECT * FROM inserted\r\nGO"
              "\r\n\r\nALTER TABLE [dbo].[Orders]\r\nDISABLE TRIGGER [trAudit]\r\nGO");
    // Starts from a fresh definition so that none of the flags set above leak into this case.
    t = TMSTriggerDef{};
    t.Name = "trClr";
    t.Owner = "dbo";
    t.Table = "T";
    // For a CLR trigger the body holds the external name, written unchanged after EXTERNAL NAME.
    t.Body = "Asm.[Ns.Class].Fire";
    t.IsClr = true;
    t.Events = msteDelete;
    // The context was left at its default, which comes out as EXECUTE AS CALLER.
    EXPECT_EQ(TriggerCreateSQL(10, t),
              "CREATE TRIGGER [dbo].[trClr] ON [dbo].[T]\r\nWITH EXECUTE AS CALLER\r\nFOR DELETE\r\nAS\r\n"
              "EXTERNAL NAME Asm.[Ns.Class].Fire\r\nGO");
}

TEST(ValueLiterals, FieldValuesAsSql) {
    TMemDataSet ds;
    // Columns, row values and expected texts are matched by position, so a new column needs an
    // entry in all three.
    ds.AddColumn({"i", ftInteger});
    ds.AddColumn({"f", ftFloat});
    ds.AddColumn({"b", ftBoolean});
    ds.AddColumn({"d", ftDate});
    ds.AddColumn({"t", ftTime});
    ds.AddColumn({"dt", ftDateTime});
    ds.AddColumn({"dt2", ftDateTime});
    ds.AddColumn({"s", ftString, 20});
    ds.AddColumn({"bin", ftVarBytes, 8});
    ds.AddColumn({"n", ftInteger});
    TDateTime day = EncodeDate(2024, 2, 29);
    // A date plus a time gives the combined value. dt2 has no time part and is expected as a date
    // alone, although its column is a date and time. The last value is null.
    ds.AppendRow({TDbValue::FromInteger(-12), TDbValue::FromFloat(1.5), TDbValue::FromBoolean(true),
                  TDbValue::FromDateTime(day), TDbValue::FromDateTime(EncodeTime(13, 45, 30, 123)),
                  TDbValue::FromDateTime(day + EncodeTime(13, 45, 30, 0)), TDbValue::FromDateTime(day),
                  TDbValue::FromString("O'Brien  "), TDbValue::FromBytes(std::string("\x01\xab", 2)), TDbValue()});
    ds.Open();
    // Dates are written as yyyymmdd, which SQL Server reads the same under every language setting.
    // Milliseconds appear where there are some, trailing blanks of a string are dropped, and null
    // is the bare word NULL.
    const char* expected[] = {"-12", "1.5", "1", "'20240229'", "'13:45:30.123'", "'20240229 13:45:30'", "'20240229'",
                              "'O''Brien'", "0x01AB", "NULL"};
    for (int i = 0; i < ds.FieldCount(); ++i)
        EXPECT_EQ(FieldToSqlLiteral(ds.Fields(i)), expected[i]) << ds.Fields(i).FieldName();
}
