// Copying a whole data store: what is committed is compared with the source
// first, and a copy that does not arrive as it left is not committed.
#include <gtest/gtest.h>

#include "datastore/copy.h"
#include "tests/support/dbfixture.h"

namespace {

// The rows of every table of the layout, as text.
std::string Contents(const std::string& path) {
    std::string out;
    for (const auto& t : SumDataStore(path))
        out += t.table + ":" + std::to_string(t.rows) + ":" + std::to_string(t.checksum) + "\n";
    return out;
}

}  // namespace

// The target (this fixture's data, its five tables empty) has a trigger that
// changes one value on its way in: the row counts agree, the checksum does
// not, and the copy is refused with the target as it was.
using CopyChecks = EngineTest;
VELMO_BOTH_ENGINES(CopyChecks);

TEST_P(CopyChecks, AValueChangedOnTheWayRefusesTheCopy) {
    if (path.empty()) return;
    std::string source = dir.File("source.mdb");
    CreateSchema(source, 0);
    Database::Open(source)->Execute(
        "INSERT INTO MasItem (CD, NAME) VALUES ('A01', '本体'); INSERT INTO MasItem (CD, NAME) VALUES ('B01', 'x'); "
        "INSERT INTO iStruct VALUES ('A01', 'B01', 2, 1, 0)");
    dao.Close();
    if (GetParam() == Engine::File) {
        Database::Open(path)
            ->Prepare(
                "CREATE TRIGGER change AFTER INSERT ON MasItem WHEN NEW.CD = 'B01' BEGIN "
                "UPDATE MasItem SET NAME = 'changed' WHERE rowid = NEW.rowid; END")
            ->Step();
    } else {
        ASSERT_TRUE(ServerDatabase::Run(path,
                                        "CREATE FUNCTION change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "IF NEW.\"CD\" = 'B01' THEN NEW.\"NAME\" := 'changed'; END IF; RETURN NEW; "
                                        "END $$; CREATE TRIGGER change BEFORE INSERT ON \"MasItem\" FOR EACH ROW "
                                        "EXECUTE FUNCTION change()"));
    }
    std::string before = Contents(path);
    try {
        CopyDataStore(source, path);
        ADD_FAILURE() << "a copy that changed on the way was committed";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("テーブル MasItem のコピーが一致しません"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("コピー先には何も書き込んでいません"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Contents(path), before);
    // Without the trigger the same copy goes through.
    if (GetParam() == Engine::File)
        Database::Open(path)->Prepare("DROP TRIGGER change")->Step();
    else
        ASSERT_TRUE(ServerDatabase::Run(path, "DROP TRIGGER change ON \"MasItem\""));
    CopyDataStore(source, path);
    EXPECT_EQ(Contents(path), Contents(source));
}
