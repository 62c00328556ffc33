/*
 * Runs the query layer on a real embedded database, each test starting from the fixture's fresh
 * schema. Most statements share the module's one work query: the SQL is set first, then its
 * parameters, then it is opened or executed, so a helper call replaces whatever statement was
 * there before. Writes are read back on the same connection, or counted from a second one where
 * the difference between written and committed matters. Expected failures are turned into text, so
 * a test can check both that an error came and what it says.
 */
#include "database/db_query.h"

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "database/database_error.h"

namespace {

// The message of the EDatabaseError that Body throws, or "no error".
template <typename TBody>
std::string MessageOf(TBody&& Body) {
    // Only the database error is turned into text; an exception of another type leaves this
    // function and fails the test.
    try {
        Body();
    } catch (const EDatabaseError& Error) {
        return Error.what();
    }
    // Stands for success. It holds none of the parts the failure tests look for, so a body that
    // does not throw fails them, and TextsFitAsTheEngineSays compares with exactly this text.
    return "no error";
}

// Looks for each part by itself, in no particular order, and reports every part that is lacking
// rather than stopping at the first.
void ExpectHas(const std::string& Message, std::initializer_list<const char*> Parts) {
    for (const char* Part : Parts)
        EXPECT_NE(Message.find(Part), std::string::npos) << Message << "\n lacks: " << Part;
}

class DbQuery : public TDatabaseFixture {
  protected:
    // Leaves the insert as the SQL of the shared query, so a test must set its own statement again
    // before it reads.
    void InsertShop(qint32 ID, const QString& Url, const QString& ShopName) {
        Query().SetSQL(QStringLiteral(
            "insert into SHOPS (ID, URL, SHOP_NAME) values (:ID, :URL, :SHOP_NAME)"));
        // Lower case on purpose against :ID in the statement: parameter names are found whatever
        // their case.
        Query().ParamByName(QStringLiteral("id")).SetAsInteger(ID);
        Query().ParamByName(QStringLiteral("URL")).SetAsString(Url);
        Query().ParamByName(QStringLiteral("SHOP_NAME")).SetAsString(ShopName);
        Query().ExecSQL();
    }

    // A second attachment to the same file sees only what was committed.
    QString CommittedCount() {
        // Declared before the query that uses it, so on return the query is destroyed first and
        // the connection after it.
        TDbConnection Other;
        Other.Params << QStringLiteral("Database=") + FileName
                     << QStringLiteral("User_Name=SYSDBA");
        Other.Open();
        TDbQuery Count(&Other);
        Count.SetSQL(QStringLiteral("select count(*) from SHOPS"));
        Count.Open();
        return Count.Fields(0).AsString();
    }
};

TEST_F(DbQuery, TextsRoundTripAsUnicodeAndNullReadsEmpty) {
    // U+29E3D lies outside the BMP: a surrogate pair here, four bytes in the database.
    const QString Rare = QString::fromUcs4(U"\U00029E3D");
    // Four characters but five UTF-16 units, as the rare one takes two; in UTF-8 they are 3 + 3 +
    // 4 + 3 = 13 bytes. A length counted in the wrong unit would cut the text or add to it.
    const QString Name = QStringLiteral("店舗") + Rare + QStringLiteral("○");
    InsertShop(7, QStringLiteral("http://h/a/"), Name);

    Query().SetSQL(QStringLiteral("select * from SHOPS where ID=:ID"));
    Query().ParamByName(QStringLiteral("ID")).SetAsInteger(7);
    Query().Open();
    ASSERT_FALSE(Query().Eof());
    EXPECT_EQ(Query().FieldByName(QStringLiteral("shop_name")).AsString(), Name);
    EXPECT_EQ(Query().FieldByName(QStringLiteral("ID")).AsInteger(), 7);
    EXPECT_EQ(Query().FieldByName(QStringLiteral("ID")).AsVariant(), QVariant(qint32(7)));
    EXPECT_EQ(Query().Fields(0).Name(), QStringLiteral("ID"));
    // Never written: null, read as empty text; the flag columns have their '' default.
    EXPECT_TRUE(Query().FieldByName(QStringLiteral("COMPANY_NAME")).IsNull());
    EXPECT_EQ(Query().FieldByName(QStringLiteral("COMPANY_NAME")).AsString(), QString());
    // COMPANY_NAME and SPAM both read as empty text, and QString compares a null and an empty text
    // as equal, so only IsNull tells the two apart.
    EXPECT_FALSE(Query().FieldByName(QStringLiteral("SPAM")).IsNull());
    EXPECT_EQ(Query().FieldByName(QStringLiteral("SPAM")).AsString(), QString());
    // One row matched, so a single step has to reach the end.
    Query().Next();
    EXPECT_TRUE(Query().Eof());
    Query().Close();
    EXPECT_FALSE(Query().Active());
}

TEST_F(DbQuery, NulCharacterRoundTrips) {
    // Three units with a zero in the middle. Any step that took the text for a C string would
    // bring back just "a", which is why the size is checked too.
    const QString WithNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    InsertShop(1, QStringLiteral("u"), WithNul);
    const QString Back = ScalarText(QStringLiteral("select SHOP_NAME from SHOPS"));
    EXPECT_EQ(Back, WithNul);
    EXPECT_EQ(Back.size(), 3);
}

TEST_F(DbQuery, RowsComeInOrderAndAnInListTakesAnyNumberOfParameters) {
    QStringList Placeholders;
    for (int I = 1; I <= 300; ++I) {
        InsertShop(I, QStringLiteral("u%1").arg(I), QString());
        // Every third row gets a placeholder, :U3, :U6 up to :U300, which makes 100 parameters for
        // 300 rows.
        if (I % 3 == 0) Placeholders << QStringLiteral(":U%1").arg(I);
    }
    Query().SetSQL(QStringLiteral("select ID from SHOPS where URL in (%1) order by ID desc")
                       .arg(Placeholders.join(u',')));
    // Names such as :U3, :U30 and :U300 begin alike; the count is right only if each is read to
    // its end and kept as a parameter of its own.
    ASSERT_EQ(Query().ParamCount(), 100);
    for (int I = 3; I <= 300; I += 3)
        Query().ParamByName(QStringLiteral("U%1").arg(I)).SetAsString(QStringLiteral("u%1").arg(I));
    Query().Open();
    QList<int> Ids;
    // The order is numeric, 300, 297 down to 3. Ordered as text, 99 would come first.
    for (; !Query().Eof(); Query().Next()) Ids << Query().Fields(0).AsInteger();
    ASSERT_EQ(Ids.size(), 100);
    EXPECT_EQ(Ids.first(), 300);
    EXPECT_EQ(Ids.last(), 3);
}

TEST_F(DbQuery, ValuesOfAnotherTypeAreConvertedByTheEngine) {
    Query().SetSQL(QStringLiteral("insert into SHOPS (ID, URL, GENRE) values (:ID, :URL, :GENRE)"));
    Query().ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("12"));
    Query().ParamByName(QStringLiteral("URL")).SetAsInteger(34);
    // Above 2147483647, so the value survives only if it travels as 64 bits the whole way into the
    // text column.
    Query().ParamByName(QStringLiteral("GENRE")).SetAsLargeInt(Q_INT64_C(5000000000));
    Query().ExecSQL();
    EXPECT_EQ(ScalarText(QStringLiteral("select ID || '/' || URL || '/' || GENRE from SHOPS")),
              QStringLiteral("12/34/5000000000"));
}

TEST_F(DbQuery, ReturningGivesItsRowToOpenAndToExec) {
    // The closing semicolon is part of the test: the statement must run with it.
    Query().SetSQL(
        QStringLiteral("insert into SHOPS (ID) values (next value for SEQ_SHOP_ID) returning ID;"));
    Query().Open();
    ASSERT_FALSE(Query().Eof());
    EXPECT_EQ(Query().Fields(0).AsInteger(), 1);
    Query().Close();
    // The same statement runs again without a new SetSQL and inserts a second row, so the sequence
    // gives 2. The returned row must stay readable after ExecSQL, with no Open.
    Query().ExecSQL();
    EXPECT_EQ(Query().FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    // Counts the last execution alone, not both inserts.
    EXPECT_EQ(Query().RowsAffected(), 1);
}

TEST_F(DbQuery, FailuresCarryAClearMessage) {
    // The engine's own words.
    ExpectHas(MessageOf([&] { ScalarText(QStringLiteral("select * from NOPE")); }),
              {"Table unknown", "NOPE"});
    // A value longer than its column names the parameter and the limits (which texts fit
    // is the table of TextsFitAsTheEngineSays).
    ExpectHas(MessageOf([&] { InsertShop(1, QString(301, u'x'), QString()); }),
              {"URL", "301 bytes", "at most 300 bytes"});
    // The layer's own refusals.
    ExpectHas(MessageOf([&] { Query().ParamByName(QStringLiteral("NOPE")); }),
              {"Parameter NOPE not found"});
    // The last statement set is the insert that failed in InsertShop, so no result is open. The
    // refusal concerns the state of the query, not the name asked for.
    ExpectHas(MessageOf([&] { Query().FieldByName(QStringLiteral("ID")); }), {"closed"});
    // An update has no result set, whether or not a row matches, so Open must refuse it; the false
    // condition keeps the table unchanged in either case.
    ExpectHas(MessageOf([&] {
                  Query().SetSQL(QStringLiteral("update SHOPS set URL='' where 1=0"));
                  Query().Open();
              }),
              {"returns no rows"});
    // The result is open and its only column is called N, so this reaches the lookup of the name
    // itself.
    ExpectHas(MessageOf([&] {
                  Query().SetSQL(QStringLiteral("select count(*) as N from SHOPS"));
                  Query().Open();
                  Query().FieldByName(QStringLiteral("M"));
              }),
              {"Field M not found"});
}

// A UNICODE_FSS column is limited by its bytes, three for each declared character, not by
// its characters: the layer must store every text the engine takes, and refuse only what
// the engine refuses. Each text goes in once as a literal (the engine alone decides) and
// once as a parameter (through the layer's check).
TEST_F(DbQuery, TextsFitAsTheEngineSays) {
    // Two UTF-16 units for each character, so 75 of them have a QString size of 150 but take 75 *
    // 4 = 300 bytes and just fit; 76 take 304 and do not.
    const QString Rare = QString::fromUcs4(U"\U00029E3D");  // four bytes
    const QString Kanji = QStringLiteral("見");             // three bytes
    const struct {
        const char* Name;
        const char* Column;  // URL is VARCHAR(100), SHOP_NAME VARCHAR(1000)
        QString Text;
        // One expected answer for both ways in: the engine and the layer must agree on it.
        bool Fits;
    } cases[] = {
        {"100 ASCII", "URL", QString(100, u'x'), true},
        {"101 ASCII, one more than declared", "URL", QString(101, u'x'), true},
        {"300 ASCII, the column's bytes", "URL", QString(300, u'x'), true},
        {"301 ASCII", "URL", QString(301, u'x'), false},
        {"100 three-byte characters", "URL", Kanji.repeated(100), true},
        {"101 three-byte characters", "URL", Kanji.repeated(101), false},
        {"75 four-byte characters", "URL", Rare.repeated(75), true},
        {"76 four-byte characters", "URL", Rare.repeated(76), false},
        {"1001 ASCII name", "SHOP_NAME", QString(1001, u'n'), true},
        {"3001 ASCII name", "SHOP_NAME", QString(3001, u'n'), false},
    };
    // Raised twice per case, so the literal and the parameter get rows of their own: the first
    // case uses 1 and 2, the second 3 and 4.
    int Id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString Column = QString::fromLatin1(c.Column);
        ++Id;
        const std::string ByEngine = MessageOf([&] {
            // The text is filled in last, so nothing inside it could be taken for a place marker.
            // The texts hold no quotes and need no escaping.
            Exec(QStringLiteral("insert into SHOPS (ID, %1) values (%2, '%3')")
                     .arg(Column)
                     .arg(Id)
                     .arg(c.Text));
        });
        ++Id;
        const std::string ByLayer = MessageOf([&] {
            Query().SetSQL(
                QStringLiteral("insert into SHOPS (ID, %1) values (:ID, :TEXT)").arg(Column));
            Query().ParamByName(QStringLiteral("ID")).SetAsInteger(Id);
            Query().ParamByName(QStringLiteral("TEXT")).SetAsString(c.Text);
            Query().ExecSQL();
        });
        EXPECT_EQ(ByEngine == "no error", c.Fits) << ByEngine;
        EXPECT_EQ(ByLayer == "no error", c.Fits) << ByLayer;
        if (c.Fits) {
            // Id now belongs to the row written through the parameter, so this reads back what the
            // layer stored.
            EXPECT_EQ(
                ScalarText(QStringLiteral("select %1 from SHOPS where ID=%2").arg(Column).arg(Id)),
                c.Text);
        }
    }
}

TEST_F(DbQuery, StatementsJoinTheActiveTransactionElseCommitAtOnce) {
    // No transaction is active here, so the insert is committed by itself and the second
    // connection sees it.
    InsertShop(1, QStringLiteral("a"), QString());
    EXPECT_EQ(CommittedCount(), QStringLiteral("1"));

    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    InsertShop(2, QStringLiteral("b"), QString());
    // The connection sees its own uncommitted row, while the other one still counts 1 until the
    // commit.
    EXPECT_EQ(ScalarText(QStringLiteral("select count(*) from SHOPS")), QStringLiteral("2"));
    EXPECT_EQ(CommittedCount(), QStringLiteral("1"));
    Module.WorkTransaction.Commit();
    EXPECT_EQ(CommittedCount(), QStringLiteral("2"));
}

TEST_F(DbQuery, LockConflictFailsInsteadOfWaiting) {
    InsertShop(1, QStringLiteral("a"), QString());
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    // Joins the transaction started above and leaves it open, which keeps the row locked for the
    // rest of the test.
    Exec(QStringLiteral("update SHOPS set URL='b' where ID=1"));

    TDbConnection Other;
    Other.Params << QStringLiteral("Database=") + FileName;
    Other.Open();
    TDbQuery Update(&Other);
    Update.SetSQL(QStringLiteral("update SHOPS set URL='c' where ID=1"));
    // The lock is held by this same thread, so an update that waited for it would never return.
    EXPECT_THROW(Update.ExecSQL(), EDatabaseError);
}

TEST_F(DbQuery, CommitClosesCursorsOfItsQueries) {
    InsertShop(1, QStringLiteral("a"), QString());
    InsertShop(2, QStringLiteral("b"), QString());
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    // Not the query that did the inserts: the commit has to close the cursor of another query on
    // the same transaction.
    TDbQuery& Shops = Module.GenreShopsQuery;
    Shops.SetSQL(QStringLiteral("select * from SHOPS"));
    Shops.Open();
    ASSERT_TRUE(Shops.Active());
    Module.WorkTransaction.Commit();
    EXPECT_FALSE(Shops.Active());
    // A closed query counts as being at its end, so a loop over its rows stops instead of reading
    // on.
    EXPECT_TRUE(Shops.Eof());
    // The query can run again afterwards.
    Shops.Open();
    EXPECT_EQ(Shops.FieldByName(QStringLiteral("URL")).AsString(), QStringLiteral("a"));
}

TEST_F(DbQuery, ClosingTheConnectionKeepsWhatWasWritten) {
    TDBUtils::EnsureTransaction(Module.WorkTransaction);
    InsertShop(1, QStringLiteral("a"), QString());
    Query().SetSQL(QStringLiteral("select * from SHOPS"));
    // The connection is closed with both an uncommitted insert and an open cursor outstanding.
    Query().Open();
    Module.Connection.Close();
    EXPECT_FALSE(Module.Connection.Connected());
    EXPECT_FALSE(Module.WorkTransaction.Active());
    EXPECT_FALSE(Query().Active());
    // Closing commits the active transaction; had it rolled back, the count would be 0.
    EXPECT_EQ(CommittedCount(), QStringLiteral("1"));
}

}  // namespace
