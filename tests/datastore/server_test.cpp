// What only a database on a server has: making the tables in an existing
// database, its layout check, its password-free name, compaction as the
// server's VACUUM, and other users working in it at the same time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "datastore/copy.h"
#include "datastore/jetsql.h"
#include "tests/support/dbfixture.h"
#include "tests/support/serverdb.h"

TEST(ServerPaths, ShownWithoutPassword) {
    struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:secret@db.example/velmo", "postgresql://ann@db.example/velmo"},
        {"postgres://ann:p%40ss@db:5433/velmo?sslmode=require", "postgres://ann@db:5433/velmo?sslmode=require"},
        {"postgresql:///velmo?host=/run/pg&password=secret&user=ann", "postgresql:///velmo?host=/run/pg&user=ann"},
        {"postgresql:///velmo?password=secret", "postgresql:///velmo"},
        // Parameter names as libpq reads them: %XX decoded.
        {"postgresql:///velmo?host=/run/pg&pass%77ord=s3cret", "postgresql:///velmo?host=/run/pg"},
        {"postgresql:///velmo?%70assword=s3cret&sslpassword=key&user=ann", "postgresql:///velmo?user=ann"},
        {"postgresql://db/velmo", "postgresql://db/velmo"},
        {"/home/ann/data:secret@x.mdb", "/home/ann/data:secret@x.mdb"},  // a file name stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayPath(c.path), c.shown) << c.path;
    EXPECT_TRUE(IsServerPath("postgres://x/y"));
    struct {
        const char* host;
        const char* port;
        const char* db;
        const char* user;
        const char* uri;
    } uris[] = {
        {"dbhost", "5433", "velmo", "ann", "postgresql://ann@dbhost:5433/velmo"},
        {"dbhost", "", "velmo", "", "postgresql://dbhost/velmo"},
        {"/run/postgresql", "", "部品 DB", "", "postgresql:///%E9%83%A8%E5%93%81%20DB?host=%2Frun%2Fpostgresql"},
        {"::1", "5432", "v", "a@b", "postgresql://a%40b@[::1]:5432/v"},
        {"", "", "velmo", "", "postgresql:///velmo"},
    };
    for (const auto& u : uris) EXPECT_EQ(ServerUri(u.host, u.port, u.db, u.user), u.uri) << u.uri;
    EXPECT_FALSE(IsServerPath("data/postgresql://x.mdb"));
}

// What libpq reads as an address is one however it is spelt (a URI's scheme
// in any case, keyword=value pairs), and is shown without anything meant as
// a password, also where libpq could not read it or would read it otherwise
// than written. Any other path is a file's and is shown as it is.
TEST(ServerPaths, EverySpellingOfAnAddressIsShownWithoutItsPassword) {
    struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"postgresql://u:secret%zz@host/db", "postgresql://u@host/db"},
        {"postgresql://u:secret%00@host/db", "postgresql://u@host/db"},
        {"postgresql:///db?password=secret%zz", "postgresql:///db"},
        {"postgresql:///db?PASSWORD=secret&user=ann", "postgresql:///db?user=ann"},
        {"POSTGRESQL://u:secret@host/db", "POSTGRESQL://u@host/db"},
        {"Postgres://u:secret@host/db?SslPassword=key", "Postgres://u@host/db"},
        {"host=db.example password=secret dbname=velmo", "host=db.example dbname=velmo"},
        {"host = /run/pg  password = 'se cr\\'et'  user=ann", "host = /run/pg user=ann"},
        {"dbname=velmo", "dbname=velmo"},
        // Pairs libpq begins to read and then refuses: what it read before
        // the fault, without its secrets.
        {"host=db password='se cret", "host=db"},
        {"host=db password=secret dbname", "host=db"},
        {"host=x password=secret y.mdb", "host=x"},
        {"postgresql://ann:p@ss@host/db", "postgresql://ann@host/db"},
        {"postgresql://ann:pa/ss@host/db", "postgresql://ann@host/db"},
        {"postgresql://ann@host:5433/db", "postgresql://ann@host:5433/db"},
        // Files: no keyword of libpq's, or no pairs libpq could read.
        {"/data/password=secret.mdb", "/data/password=secret.mdb"},
        {"a=b c=d.mdb", "a=b c=d.mdb"},
        {"data/postgresql://u:secret@x.mdb", "data/postgresql://u:secret@x.mdb"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayPath(c.path), c.shown) << c.path;
}

#if !VELMO_HAVE_SERVER
// Built without the server engine: every way to a database on a server ends
// in the same message, which names the database without its password, and
// a data file beside it is left as it was.
TEST(ServerPaths, WithoutTheServerEngineEveryWayToAServerGivesOneMessage) {
    RecordedNotes notes;
    TempDir dir;
    const std::string file = dir.File("data.mdb");
    CreateSchema(file, 0);
    const std::string uri = "postgresql://ann:secret@db.example/velmo";
    const std::string message =
        "サーバーのデータベース 'postgresql://ann@db.example/velmo' を開けません。このプログラムはサーバーの"
        "データベースに対応していません。(PostgreSQL のサーバーエンジンなしでビルドされています)";
    clsDaoMent ment;
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"open", [&] { Database::Open(uri); }},
        {"open read-only", [&] { Database::Open(uri, true); }},
        {"create", [&] { Database::Create(uri); }},
        {"new layout", [&] { CreateSchema(uri, 0); }},
        {"plan tables", [&] { CreateSchema(uri, 1); }},
        {"version 1 layout", [&] { CreateVersion1File(uri); }},
        {"create database", [&] { ment.CreateDatabase(uri); }},
        {"compaction", [&] { ment.CompactDatabase(uri); }},
        {"copy to", [&] { CopyDataStore(file, uri); }},
        {"copy from", [&] { CopyDataStore(uri, file); }},
        {"sums", [&] { SumDataStore(uri); }},
    };
    for (const auto& [what, run] : entries) {
        try {
            run();
            ADD_FAILURE() << what << ": no error";
        } catch (const EngineError& e) {
            EXPECT_EQ(std::string(e.what()), message) << what;
        }
    }
    clsDao dao;
    EXPECT_NE(dao.OpenDatabase(uri), 0);
    ASSERT_FALSE(notes.errors.empty());
    EXPECT_EQ(notes.errors.back(), "EngineError: " + message);
    EXPECT_FALSE(DataStoreExists(uri));
    ASSERT_EQ(dao.OpenDatabase(file), 0);
    EXPECT_EQ(DataFileVersion(dao), 2);
}
#endif

TEST(ServerLayout, NewMakesTheTablesOnlyInAnEmptyDatabaseAndTheVersionFollowsTheTables) {
    RecordedNotes notes;
    ServerDatabase current, old, foreign;
    std::string cur = current.Create();
    if (cur.empty()) return;
    std::string v1 = old.Create(), other = foreign.Create();
    CreateSchema(cur, 0);
    CreateVersion1File(v1);
    Database::Open(other)->Execute("CREATE TABLE notes (t text)");
    for (auto [uri, version] : {std::pair{cur, 2}, {v1, 1}, {other, 0}}) {
        clsDao dao;
        EXPECT_EQ(dao.OpenDatabase(uri) == 0, version != 0) << uri;
        EXPECT_EQ(DataFileVersion(dao), version) << uri;
    }
    EXPECT_EQ(Database::Open(cur)->TableNames(),
              (std::vector<std::string>{"iStruct", "MasItem", "MasTori", "OrderPlan", "Supply", "PlanState", "ItemLead",
                                        "LineYield", "DataOption", "SupplyDue", "HistChange", "HistField"}));

    // A second "new" on a database in use is refused, and nothing is lost.
    Database::Open(cur)->Execute("INSERT INTO MasItem (CD) VALUES ('KEEP')");
    try {
        CreateSchema(cur, 0);
        FAIL() << "the tables of a database in use were made again";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("すでにテーブル iStruct があります"), std::string::npos) << e.what();
    }
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(cur), 0);
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem", 0);
    EXPECT_EQ(rs.Text("CD"), "KEEP");
    rs.Close();

    // The plan tables are added to a version-1 database as to a file.
    CreateSchema(v1, 1);
    EXPECT_EQ(DataFileVersion(*Database::Open(v1)), 2);
}

TEST(ServerLayout, ADatabaseThatFoldsMoreThanAsciiIsRefusedForNew) {
    RecordedNotes notes;
    ServerDatabase db;
    if (db.Create().empty()) return;
    // Folding beyond ASCII, and an encoding that cannot hold Japanese texts:
    // each is refused with how to create a database that will do.
    struct {
        const char* suffix;
        const char* options;
        const char* says;
    } cases[] = {
        {"_u", "ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'", "LC_CTYPE 'C'"},
        {"_l", "ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'", "ENCODING 'UTF8'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::string name = db.Name() + c.suffix;
        ASSERT_TRUE(db.Admin("CREATE DATABASE " + name + " TEMPLATE template0 " + c.options));
        std::string uri = db.UriOf(name);
        try {
            CreateSchema(uri, 0);
            ADD_FAILURE() << "tables made in a database the files' texts and keys do not fit";
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("CREATE DATABASE"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(Database::Open(uri)->TableNames().empty());
        db.Admin("DROP DATABASE " + name + " WITH (FORCE)");
    }
}

// A database with another program's tables is refused as another program's
// file is, by every way that writes, and stays as it was; tables of this
// program's names with other columns are no data of this program either.
TEST(ServerLayout, AnotherProgramsDatabaseIsNeverWrittenInto) {
    RecordedNotes notes;
    ServerDatabase foreign, lookalike;
    std::string other = foreign.Create();
    if (other.empty()) return;
    std::string same = lookalike.Create();
    ASSERT_TRUE(ServerDatabase::Run(other, "CREATE TABLE foo (t text)"));
    ASSERT_TRUE(ServerDatabase::Run(same,
                                    "CREATE TABLE \"iStruct\" (a int); CREATE TABLE \"MasItem\" (b int); "
                                    "CREATE TABLE \"MasTori\" (c int)"));
    TempDir dir;
    std::string file = dir.File("data.mdb");
    CreateSchema(file, 0);
    Database::Open(file)->Execute("INSERT INTO MasItem (CD) VALUES ('A')");
    for (const auto& [uri, tables] : {std::pair{other, std::vector<std::string>{"foo"}},
                                      {same, std::vector<std::string>{"iStruct", "MasItem", "MasTori"}}}) {
        const std::pair<const char*, std::function<void()>> writes[] = {
            {"new", [&] { CreateSchema(uri, 0); }},
            {"copy", [&] { CopyDataStore(file, uri); }},
            {"import",
             [&] {
                 clsDao dao;
                 if (dao.OpenForFilling(uri) != 0) throw EngineError(notes.errors.back());
                 WriteTransaction tx(*dao.GetDatabase());
                 if (dao.LayoutForFilling() != 0) throw EngineError(notes.errors.back());
             }},
            {"open", [&] { OpenCheckedDataFile(uri); }},
        };
        for (const auto& [what, run] : writes) {
            SCOPED_TRACE(uri + " " + what);
            try {
                run();
                ADD_FAILURE() << "written into";
            } catch (const EngineError& e) {
                // (new in a database with tables of this program's names says so)
                std::string says = uri == same && std::string(what) == "new"
                                       ? "すでにテーブル iStruct があります"
                                       : "このプログラムのデータファイルではありません";
                EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
            }
            EXPECT_EQ(Database::Open(uri)->TableNames(), tables);
        }
        EXPECT_EQ(DataFileVersion(*Database::Open(uri)), 0);
    }
    try {
        OpenCheckedDataFile(same);
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("テーブル iStruct の列 CD1 がありません"), std::string::npos) << e.what();
    }
}

#if VELMO_HAVE_SERVER
// Whatever libpq reads as a password is never shown: a spelling the text
// form does not know gets the URI made again from what libpq read.
TEST(ServerPaths, WhatLibpqTakesAsAPasswordIsNeverShown) {
    struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:secret@db.example:5433/velmo?sslmode=require",
         "postgresql://ann@db.example:5433/velmo?sslmode=require"},
        {"postgresql:///velmo?host=/run/pg&password=secret", "postgresql:///velmo?host=%2Frun%2Fpg"},
        {"postgresql://a,b/velmo?pass%77ord=secret", "postgresql:///velmo?host=a%2Cb"},
    };
    for (const auto& c : cases) EXPECT_EQ(ServerAddressShown(c.uri, c.uri), c.shown) << c.uri;
    // Nothing to rebuild when the text form holds no password.
    EXPECT_EQ(ServerAddressShown("postgres://db/velmo", "postgres://db/velmo"), "postgres://db/velmo");
}

// The server's own notices and warnings go to the debug output, never to
// the user (nor to stderr).
TEST(ServerNotices, GoToTheDebugOutputOnly) {
    RecordedNotes notes;
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    auto db = Database::Open(uri);
    TempDir dir;
    std::string captured = dir.File("stderr");
    std::fflush(stderr);
    int saved = dup(2), to = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, 2);
    db->Prepare("DO $$BEGIN RAISE WARNING 'terminating connection for the test'; END$$")->Step();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(to);
    EXPECT_EQ(ReadText(captured), "");
    ASSERT_EQ(notes.debug.size(), 1u);
    EXPECT_NE(notes.debug[0].find("terminating connection for the test"), std::string::npos) << notes.debug[0];
    EXPECT_TRUE(notes.errors.empty());
    EXPECT_TRUE(notes.infos.empty());
}
#endif

TEST(ServerLayout, CompactionIsTheServersVacuumAndSaysSo) {
    RecordedNotes notes;
    ServerDatabase db;
    std::string uri = db.Create();
    if (uri.empty()) return;
    CreateSchema(uri, 0);
    Database::Open(uri)->Execute(
        "INSERT INTO MasItem (CD) VALUES ('A'); INSERT INTO MasItem (CD) VALUES ('B'); "
        "DELETE FROM MasItem WHERE CD = 'a'");
    clsDaoMent ment;
    EXPECT_NE(ment.CompactDatabase(uri).find("VACUUM ANALYZE"), std::string::npos);
    auto open = Database::Open(uri);
    EXPECT_TRUE(HasStructChildIndex(*open));
    auto st = open->PrepareJet("SELECT CD FROM MasItem");
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnText(0), "B");
    EXPECT_FALSE(st->Step());
}

// The regular expressions the server runs for Jet LIKE match exactly what the
// files' matcher matches.
TEST(ServerLike, RegularExpressionsMatchAsTheFilesMatcher) {
    RecordedNotes notes;
    ServerDatabase db;
    std::string uri = db.Create();
    if (uri.empty()) return;
    auto conn = Database::Open(uri);
    const char* patterns[] = {"AB*", "*",    "A?C", "A#",  "[a-c]*", "[!a-c]*", "[*]*", "a*b*c", "表*",  "?示",
                              "ｱ*",  "A[?]", "a.b", "a+b", "(x)",    "[A-z]",   "[_]",  "a\\b",  "[!]x", "^$|"};
    const char* texts[] = {"ab01", "xAB",  "",   "ABC", "AC",  "A7",  "AB",  "B1",  "*x",  "aXbYc",
                           "aXbY", "表示", "ｱｲ", "A?",  "axb", "a.b", "a+b", "aab", "(x)", "_",
                           "[",    "a\\b", "!x", "zx",  "^$|", "Q",   "A9",  "A0"};
    auto st = conn->Prepare("SELECT CAST(? AS text) ~ CAST(? AS text)");
    for (const char* p : patterns)
        for (const char* t : texts) {
            st->Reset();
            st->Bind(1, Variant(std::string(t)));
            st->Bind(2, Variant(JetLikeRegex(p)));
            ASSERT_TRUE(st->Step());
            EXPECT_EQ(st->Column(0).AsInt() != 0, JetLike(p, t)) << p << " ~ " << t << " as " << JetLikeRegex(p);
        }
}

// A new database of the current layout on the test server, open; null
// without a test server.
std::shared_ptr<Database> NewLayoutDatabase(ServerDatabase& db) {
    std::string uri = db.Create();
    if (uri.empty()) return nullptr;
    CreateSchema(uri, 0);
    return Database::Open(uri);
}

// A statement in use stays usable however many others are prepared after it
// and across a change of the layout.
TEST(ServerStatements, AStatementInUseOutlivesTheCacheAndALayoutChange) {
    RecordedNotes notes;
    ServerDatabase db;
    auto conn = NewLayoutDatabase(db);
    if (!conn) return;
    conn->Execute("INSERT INTO MasItem (CD, KBN) VALUES ('K1', 1)");
    auto find = conn->Prepare("SELECT CD FROM MasItem WHERE CD = ?", true);
    auto lookup = [&] {
        find->Reset();
        find->Bind(1, Variant(std::string("k1")));
        return find->Step() ? find->ColumnText(0) : std::string("(none)");
    };
    EXPECT_EQ(lookup(), "K1");
    for (int i = 0; i < 600; ++i) {
        auto st = conn->PrepareJet("SELECT COUNT(*) FROM MasItem WHERE KBN = " + std::to_string(i));
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->Column(0).AsInt(), i == 1 ? 1 : 0);
    }
    EXPECT_EQ(lookup(), "K1");
    conn->Execute("alter table MasItem add buf short");
    EXPECT_EQ(lookup(), "K1");
    conn->BeginTrans();
    auto put = conn->Prepare("UPDATE MasItem SET buf = ? WHERE CD = ?", true);
    conn->Execute("alter table MasItem drop buf; alter table MasItem add buf short");
    put->Bind(1, Variant(7));
    put->Bind(2, Variant(std::string("K1")));
    put->Step();
    conn->CommitTrans();
    auto check = conn->PrepareJet("SELECT buf FROM MasItem");
    ASSERT_TRUE(check->Step());
    EXPECT_EQ(check->Column(0).AsInt(), 7);
}

// Another user's change between reading a row and saving it is not
// overwritten: the save is refused naming the row.
TEST(ServerUsers, ASaveOverAnotherUsersChangeIsRefused) {
    RecordedNotes notes;
    ServerDatabase db;
    std::string uri = db.Create();
    if (uri.empty()) return;
    CreateSchema(uri, 0);
    clsDao mine, theirs;
    ASSERT_EQ(mine.OpenDatabase(uri), 0);
    ASSERT_EQ(theirs.OpenDatabase(uri), 0);
    ASSERT_EQ(mine.Execute("INSERT INTO MasItem (CD, NAME) VALUES ('E1', 'old')"), 0);
    clsDaoRs rs(mine.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem WHERE CD = 'E1'", 0);
    ASSERT_EQ(theirs.Execute("UPDATE MasItem SET NAME = 'theirs' WHERE CD = 'E1'"), 0);
    rs.EditMode(1);
    rs.SetField("NAME", "mine");
    try {
        rs.EditMode(2);
        ADD_FAILURE() << "another user's change was overwritten";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("MasItem の行 (CD=E1)"), std::string::npos) << e.what();
    }
    rs.Close();
    clsDaoRs check(theirs.GetDatabase());
    check.OpenRecordset("SELECT NAME FROM MasItem WHERE CD = 'e1'", 0);
    EXPECT_EQ(check.Text("NAME"), "theirs");
    check.Close();
}

// A read's rows are taken as the server sends them, not after its end: a
// query that fails at its last row has handed over every row before it, and
// the rows taken never pile up in the client. A read may stop for another
// statement and go on after it. The same for a read in bulk.
TEST(ServerStreaming, RowsArriveBeforeTheQueryEndsAndAreNotHeldWhole) {
    RecordedNotes notes;
    ServerDatabase db;
    auto conn = NewLayoutDatabase(db);
    if (!conn) return;
    for (bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "in bulk" : "streamed");
        const int rows = 200000;  // about 40 MB of text, were they held at once
        auto st = conn->Prepare("SELECT g, repeat('x', 200), 1 / (" + std::to_string(rows) +
                                " - g) FROM generate_series(1, " + std::to_string(rows) + ") g");
        if (bulk) st->ReadInBulk();
        int taken = 0;
        size_t before = mallinfo2().uordblks, most = before;
        try {
            while (st->Step()) {
                ASSERT_EQ(st->ColumnInt(0), ++taken);
                if (taken % 1000 == 0) most = std::max(most, mallinfo2().uordblks);
            }
            ADD_FAILURE() << "the division by zero was not reported";
        } catch (const EngineError&) {}
        EXPECT_EQ(taken, rows - 1);
        EXPECT_LT(most - before, size_t{4} << 20) << "the rows were held at once";
        st.reset();

        // Another statement in the middle of a read: the read goes on where
        // it was, the other statement sees the write before it; a read held
        // that way still ends in its late failure.
        conn->Execute("DELETE FROM MasItem");
        conn->Execute("INSERT INTO MasItem (CD, KBN) VALUES ('S1', 1)");
        auto outer = conn->Prepare("SELECT g, 1 / (6 - g) FROM generate_series(1, 6) g");
        if (bulk) outer->ReadInBulk();
        auto inner = conn->Prepare("SELECT COUNT(*) FROM MasItem");
        auto put = conn->Prepare("INSERT INTO MasItem (CD, KBN) VALUES (?, 1)");
        long long sum = 0, seen = 0;
        try {
            while (outer->Step()) {
                long long g = outer->ColumnInt(0);
                sum += g;
                put->Reset();
                put->Bind(1, Variant("T" + std::to_string(g)));
                put->Step();
                inner->Reset();
                ASSERT_TRUE(inner->Step());
                seen = inner->ColumnInt(0);
                EXPECT_EQ(seen, g + 1);
                EXPECT_EQ(outer->ColumnInt(0), g) << "the read's row changed under another statement";
            }
            ADD_FAILURE() << "the division by zero was not reported";
        } catch (const EngineError&) {}
        EXPECT_EQ(sum, 15);
        EXPECT_EQ(seen, 6);
    }
}

// A read in bulk gives every value as the same read streamed: texts with
// the characters its lines escape, empty and null values, numbers of each
// kind, booleans; and a read with parameters or one that locks rows, which
// cannot be sent in bulk, reads as any other.
TEST(ServerStreaming, AReadInBulkGivesTheSameValues) {
    RecordedNotes notes;
    ServerDatabase db;
    auto conn = NewLayoutDatabase(db);
    if (!conn) return;
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"texts",
         "SELECT * FROM (VALUES ('tab' || chr(9) || 'here', 1), ('line' || chr(10) || 'feed' || chr(13) || "
         "'return', 2), ('back\\slash \\N', 3), ('\\N', 4), ('', 5), (NULL, 6), (chr(8) || chr(12) || chr(11), 7), "
         "('全角 ﾊﾝｶｸ', 8)) AS v(t, k) ORDER BY k"},
        {"numbers",
         "SELECT 1::smallint, (-2147483648)::integer, 9007199254740993::bigint, 0.1::float8, "
         "(-1e-300)::float8, 'NaN'::float8, 'Infinity'::float8, 1.5::real, 12345.678::numeric, true, false, "
         "NULL::float8, NULL::boolean"},
        {"a table", "SELECT * FROM MasItem ORDER BY CD"},
        {"locking rows", "SELECT * FROM MasItem ORDER BY CD FOR UPDATE"},
        {"parameters", "SELECT * FROM MasItem WHERE CD >= ? ORDER BY CD"},
    };
    auto put = conn->Prepare("INSERT INTO MasItem (CD, NAME, KBN, TANKA) VALUES (?, ?, ?, ?)");
    put->BindAll({"A", "x\ty\\", "1", "2.5"});
    put->Step();
    put->Reset();
    put->Bind(1, Variant("B"));
    put->Step();
    put.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = [&](bool bulk) {
            auto st = conn->Prepare(c.sql);
            if (c.sql.find('?') != std::string::npos) st->Bind(1, Variant("A"));
            if (bulk) st->ReadInBulk();
            std::vector<std::string> rows;
            while (st->Step()) {
                std::string row;
                for (int i = 0; i < st->ColumnCount(); ++i) {
                    Variant v = st->Column(i);
                    row += std::to_string(static_cast<int>(v.GetType())) + ":" +
                           (v.IsNull() ? "null" : st->ColumnText(i)) + "|";
                }
                rows.push_back(row);
            }
            return rows;
        };
        std::vector<std::string> streamed = read(false), bulk = read(true);
        EXPECT_FALSE(streamed.empty());
        EXPECT_EQ(bulk, streamed);
    }
}
