#include "database/sql_parser.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Sql;
    const char* Sent;
    QStringList Names;
    std::vector<int> Slots;
};

TEST(SqlParser, NamedParametersBecomePositional) {
    const TCase Cases[] = {
        {"select * from SHOPS where genre=:GENRE",
         "select * from SHOPS where genre=?",
         {"GENRE"},
         {0}},
        {"update T set A=:a, B=:B where ID=:id",
         "update T set A=?, B=? where ID=?",
         {"A", "B", "ID"},
         {0, 1, 2}},
        // The same name twice takes one value.
        {"select 1 from T where A=:X or B=:x", "select 1 from T where A=? or B=?", {"X"}, {0, 0}},
        // Literals, quoted identifiers and comments are left alone, '' inside a literal too.
        {"select ':NO', 'it''s :NO', \"A:NO\" from T where A=:YES",
         "select ':NO', 'it''s :NO', \"A:NO\" from T where A=?",
         {"YES"},
         {0}},
        {"select 1 -- :NO\nfrom T /* :NO */ where A=:YES",
         "select 1 -- :NO\nfrom T /* :NO */ where A=?",
         {"YES"},
         {0}},
        // A trigger or procedure being defined: its ":NAME" are its own variables.
        {"create trigger T for S after update as declare R integer; begin select 1 from "
         "RDB$DATABASE into :R; end",
         "create trigger T for S after update as declare R integer; begin select 1 from "
         "RDB$DATABASE into :R; end",
         {},
         {}},
        {"CREATE OR ALTER PROCEDURE P as begin X = :Y; end",
         "CREATE OR ALTER PROCEDURE P as begin X = :Y; end", {}, {}},
        // A colon not followed by a name start is not a parameter.
        {"select a :1 from T", "select a :1 from T", {}, {}},
        // Only a final ";" goes, with trailing white space.
        {"create sequence GENRE_URL_ID;", "create sequence GENRE_URL_ID", {}, {}},
        {"CREATE TABLE X (\n  a int\n);\n  ", "CREATE TABLE X (\n  a int\n)", {}, {}},
        {"select ';' from T", "select ';' from T", {}, {}},
        {"insert into T values(:A,:B_2$)", "insert into T values(?,?)", {"A", "B_2$"}, {0, 1}},
        // A block takes parameters in its input list only; its body keeps its variables,
        // also after a literal or a nested parenthesis in the list.
        {"EXECUTE BLOCK (A varchar(5) = :A, B char(1) = ')', C integer = :c) as begin "
         "insert into T values (:A, :C); end",
         "EXECUTE BLOCK (A varchar(5) = ?, B char(1) = ')', C integer = ?) as begin "
         "insert into T values (:A, :C); end",
         {"A", "C"},
         {0, 1}},
        {" execute  block as declare X integer = 1; begin update T set A = :X; end",
         " execute  block as declare X integer = 1; begin update T set A = :X; end",
         {},
         {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        const TParsedSql Parsed = ParseSql(QString::fromUtf8(Case.Sql));
        EXPECT_EQ(Parsed.Text, Case.Sent);
        EXPECT_EQ(Parsed.Names, Case.Names);
        EXPECT_EQ(Parsed.Slots, Case.Slots);
    }
}

TEST(SqlParser, UnterminatedLiteralDoesNotRunAway) {
    const TParsedSql Parsed = ParseSql(QStringLiteral("select 'open :A"));
    EXPECT_EQ(Parsed.Text, "select 'open :A");
    EXPECT_TRUE(Parsed.Names.isEmpty());
}

}  // namespace
