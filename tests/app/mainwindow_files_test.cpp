// The main window's data file commands: 新規作成, ﾌｧｲﾙを開く, 名前をつけて保存,
// MDBﾌｧｲﾙ最適化, with every answer of their dialogs.
#include <sys/stat.h>

#include <filesystem>

#include "app/dialogs/ufconnect.h"
#include "app/dialogs/ufmsg.h"
#include "common/fileutil.h"
#include "datastore/copy.h"
#include "datastore/udaoment.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/serverdb.h"
#include "tests/support/unprivileged.h"

namespace {

// Two items for every test of this fixture, so a search of the freshly opened data file lists
// exactly two rows; the tests check List()->Count() against 2 to prove nothing was lost or
// replaced.
const std::vector<TestItem> kItems = {{"B-1", 2, "本体"}, {"P-1", 0, "部品"}};
// Compared whole, trailing newline included, with the info message shown for a file that lacks the
// current layout, so any change to that wording in the window must be mirrored here.
const QString kOldVersion =
    "ﾃﾞｰﾀﾍﾞｰｽのﾊﾞｰｼﾞｮﾝが古いです。\n変換用のﾌﾟﾛｸﾞﾗﾑVelmo1_2.exeで\nﾃﾞｰﾀﾍﾞｰｽの変換を行ってください。\n";

// The title expected while a file or server URI is open: the path between brackets after the
// program name, in half-width kana, unlike the full-width title shown while nothing is open.
QString CaptionOf(const std::string& path) { return QString::fromStdString("構成表管理ﾌﾟﾛｸﾞﾗﾑ [" + path + "]"); }

}  // namespace

class FileCommandsTest : public MainWindowTest {
protected:
    // Each test starts with data.mdb open and searched, then empties the fake's record so the
    // assertions see only what the test itself causes.
    void SetUp() override {
        MainWindowTest::SetUp();
        data = DataFile("data.mdb", kItems);
        Start();
        // The file is opened before searching, because a search without an open file only shows
        // NoFileMessage.
        OpenFile(data);
        Search();
        fake.Clear();
    }
    // A new database on the test server with the tables and these rows; ""
    // when there is no server (the test is then skipped or failed).
    static std::string ServerWith(ServerDatabase& server, const std::vector<const char*>& rows) {
        // An empty URI means no server could be reached; it is passed straight back so the caller
        // can end the test.
        std::string uri = server.Create();
        if (uri.empty()) return uri;
        // The tables are laid down before the rows, so the INSERT and iStruct statements given by
        // the caller find their tables.
        CreateSchema(uri, 0);
        clsDao dao;
        EXPECT_EQ(dao.OpenDatabase(uri), 0);
        // Each statement runs on a connection of this helper, not the window's, and a failing one
        // is reported with its SQL text.
        for (const char* sql : rows) EXPECT_EQ(dao.Execute(sql), 0) << sql;
        return uri;
    }
    // Path of data.mdb, the file open at the start of every test and the one the assertions fall
    // back to.
    std::string data;
};

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
    // No file name is queued in the fake, so each of the three dialogs comes back without one;
    // each still leaves one record, in trigger order.
    for (QAction* a : {frmItem->FileNewAct, frmItem->FileOpenAct, frmItem->FileSaveAct}) a->trigger();
    ASSERT_EQ(fake.dialogs.size(), 3u);
    const auto& n = fake.dialogs[0];
    EXPECT_EQ(n.title, "新規作成");
    EXPECT_EQ(n.filter, "MDBﾌｧｲﾙ|*.mdb|全てのﾌｧｲﾙ|*.*");
    EXPECT_EQ(n.defaultExt, "mdb");
    EXPECT_TRUE(n.overwritePrompt);
    EXPECT_EQ(fake.dialogs[1].title, "ﾌｧｲﾙを開く");
    EXPECT_TRUE(fake.dialogs[1].mustExist);
    // Unlike 新規作成, ﾌｧｲﾙを開く adds no default extension and asks for an existing file instead of
    // prompting to overwrite.
    EXPECT_EQ(fake.dialogs[1].defaultExt, "");
    EXPECT_EQ(fake.dialogs[2].title, "名前をつけて保存");
    EXPECT_TRUE(fake.dialogs[2].overwritePrompt);

    fake.Clear();
    // fake.answers is empty here, so the confirmation question comes back as no.
    frmItem->FileCompactAct->trigger();  // answered いいえ
    EXPECT_EQ(fake.Texts("question"), QStringList{"現在開いているﾃﾞｰﾀﾍﾞｰｽを最適化します。よろしいですか？"});
    EXPECT_TRUE(Infos().isEmpty());

    // After all four refused commands the same file, title and two rows are still there.
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    EXPECT_EQ(List()->Count(), 2);
}

TEST_F(FileCommandsTest, NewCreatesAnEmptyFileAndOpensIt) {
    std::string fresh = dir.File("fresh.mdb");
    // The name the next file dialog returns; the file does not exist yet.
    fake.fileNames.push_back(QString::fromStdString(fresh));
    frmItem->FileNewAct->trigger();
    EXPECT_EQ(OpenPath(), fresh);
    EXPECT_EQ(Caption(), CaptionOf(fresh));
    EXPECT_EQ(List()->Count(), 0);

    // The name of the open file: closed, replaced by an empty file, opened.
    OpenFile(data);
    // The open file's own name as the new file: the window has to close it before replacing it,
    // and the later search finds none of its two items.
    fake.fileNames.push_back(QString::fromStdString(data));
    frmItem->FileNewAct->trigger();
    EXPECT_EQ(OpenPath(), data);
    // Opening empties the list, so a search is needed to see what the file now holds.
    Search();
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_TRUE(Infos().isEmpty());
}

TEST_F(FileCommandsTest, NewThatCannotBeCreatedKeepsThePreviousFileOpen) {
    // The folder does not exist, so the file cannot be created; one error is expected and the old
    // file stays open.
    fake.fileNames.push_back(QString::fromStdString(dir.File("no-such-folder/new.mdb")));
    frmItem->FileNewAct->trigger();
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    EXPECT_EQ(List()->Count(), 2);
}

TEST_F(FileCommandsTest, OpenSwitchesFilesAndEmptiesTheList) {
    // A search fills the status bar, so the check after the switch shows the count being cleared.
    Search();
    ASSERT_NE(frmItem->sbarPanel1->text(), QString());
    std::string other = DataFile("other.mdb", {{"X-1", 3, "ｾｯﾄ"}});
    OpenFile(other);
    EXPECT_EQ(OpenPath(), other);
    EXPECT_EQ(Caption(), CaptionOf(other));
    // Opening another file empties the list; its one item appears only after the next search.
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_EQ(frmItem->sbarPanel1->text(), QString()) << "the count goes with the rows";
    Search();
    EXPECT_EQ(Column(0), QStringList{"X-1"});
    EXPECT_TRUE(fake.Texts("info").isEmpty());
}

TEST_F(FileCommandsTest, OldVersionFileIsRefusedAndThePreviousFileStaysOpen) {
    // false builds a version-1 file, without the OrderPlan and Supply tables.
    std::string old = DataFile("old.mdb", {{"Z-1", 2, "古い"}}, false);
    OpenFile(old);
    // The refusal is an info message, not an error, and the previously open file is kept.
    EXPECT_EQ(Infos(), QStringList{kOldVersion});
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    EXPECT_EQ(List()->Count(), 2);
}

TEST_F(FileCommandsTest, FilesThatAreNotDataFilesAreReportedOnceAndWriteNothing) {
    std::string text = dir.File("memo.mdb");
    // A text file that only carries the data file extension.
    WriteText(text, "品番,通称名\r\nB-1,本体\r\n");
    std::string damaged = dir.File("damaged.mdb");
    std::string bytes = ReadText(data);
    // The replacement has the same length as the part it covers, so the damaged copy keeps the
    // size of the good file.
    bytes.replace(100, 4000, std::string(4000, '\x5a'));  // header intact, pages garbled
    WriteText(damaged, bytes);
    for (const std::string& bad : {text, damaged}) {
        SCOPED_TRACE(bad);
        fake.Clear();
        // Both files are read before the open so the loop can prove that neither the bad file nor
        // the open one is written.
        std::string before = ReadText(bad), openBefore = ReadText(data);
        OpenFile(bad);
        EXPECT_EQ(Errors().size(), 1) << "one report of the open error, none from a close";
        EXPECT_TRUE(Infos().isEmpty()) << "not taken for an old-version data file";
        EXPECT_EQ(OpenPath(), data);
        EXPECT_EQ(Caption(), CaptionOf(data));
        EXPECT_EQ(List()->Count(), 2);
        EXPECT_EQ(ReadText(bad), before);
        EXPECT_EQ(ReadText(data), openBefore);
    }
}

TEST_F(FileCommandsTest, SaveAsCopiesTheOpenFileAndWorksOnTheCopy) {
    std::string copy = dir.File("copy.mdb");
    // The bytes of the open file, to show that the copy is byte-for-byte the same.
    std::string original = ReadText(data);
    fake.fileNames.push_back(QString::fromStdString(copy));
    frmItem->FileSaveAct->trigger();
    // After 名前をつけて保存 the copy is the open file, so later changes go to it and not to data.mdb.
    EXPECT_EQ(OpenPath(), copy);
    EXPECT_EQ(Caption(), CaptionOf(copy));
    EXPECT_EQ(ReadText(copy), original);
    EXPECT_EQ(List()->Count(), 2) << "the list is not touched";

    // The open file itself as the target: left as it is.
    fake.fileNames.push_back(QString::fromStdString(copy));
    frmItem->FileSaveAct->trigger();
    EXPECT_EQ(OpenPath(), copy);
    EXPECT_EQ(ReadText(copy), original);
    // The copy still searches to its two rows after being chosen as its own target.
    Search();
    EXPECT_EQ(List()->Count(), 2);
    EXPECT_TRUE(Infos().isEmpty());
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(FileCommandsTest, SaveAsThatFailsLeavesNoHalfFile) {
    std::string copy = dir.File("copy.mdb");
    fake.fileNames.push_back(QString::fromStdString(copy));
    {
        // The limit is held by this block only, so the checks that follow run after disk has gone.
        FileSizeLimit disk(1024);  // the disk fills up during the copy
        frmItem->FileSaveAct->trigger();
    }
    // A failed copy is reported once, as info and not as an error.
    ASSERT_EQ(Infos().size(), 1);
    EXPECT_TRUE(Infos()[0].contains("保存できませんでした")) << Infos()[0].toStdString();
    // The partly written target is not left behind.
    EXPECT_FALSE(FileExists(copy));
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
}

TEST_F(FileCommandsTest, SaveAsIntoAReadOnlyFolderSaysSoInWords) {
    if (RerunAsNobody()) return;
    std::string ro = dir.File("ro");
    // Mode 0555 lets everyone read and enter the folder but not create files in it.
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    fake.fileNames.push_back(QString::fromStdString(ro + "/copy.mdb"));
    frmItem->FileSaveAct->trigger();
    // The message names the folder and the full target path and ends with a newline.
    EXPECT_EQ(Infos(), QStringList{QString::fromStdString("フォルダ '" + ro + "' に書き込めないため、データファイル '" +
                                                          ro + "/copy.mdb' に保存できません。\n")});
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    Search();
    EXPECT_EQ(List()->Count(), 2);
    // Write permission is given back after the checks so the folder can be emptied afterwards.
    chmod(ro.c_str(), 0755);
}

TEST_F(FileCommandsTest, CompactReopensTheSameFile) {
    // P-1 is removed through the window's own connection, so after compaction and reopening only
    // B-1 may be found.
    frmItem->Dao->Execute("DELETE FROM MasItem WHERE CD = 'P-1'");
    // The confirmation question is answered yes.
    fake.answers.push_back(true);
    frmItem->FileCompactAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"最適化が終了しました。"});
    // The fake's waitDepth is back to 0 once the command has finished.
    EXPECT_EQ(fake.waitDepth, 0);
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    // Compaction does not search again, so the list still shows the deleted P-1 until the search
    // below.
    EXPECT_EQ(List()->Count(), 2) << "the list is not touched";
    Search();
    EXPECT_EQ(Column(0), QStringList{"B-1"});
}

TEST_F(FileCommandsTest, CompactThatFailsKeepsTheFileOpen) {
    // The file's bytes before the attempt, to prove a failed compaction leaves it as it was.
    std::string before = ReadText(data);
    fake.answers.push_back(true);
    {
        FileSizeLimit disk(1024);
        frmItem->FileCompactAct->trigger();
    }
    // Unlike a failed Save As, a failed compaction is reported as an error.
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Infos().isEmpty());
    EXPECT_EQ(fake.waitDepth, 0);
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(ReadText(data), before);
}

TEST_F(FileCommandsTest, ReadOnlyDataFile) {
    if (RerunAsNobody()) return;
    // Mode 0444 lets everyone read the file and no one write it.
    ASSERT_EQ(chmod(data.c_str(), 0444), 0);
    // Reopening is needed because SetUp opened the file before its mode was changed.
    OpenFile(data);  // opened read-only
    Search();
    EXPECT_EQ(List()->Count(), 2) << "a read-only file can be searched";
    Select({"P-1"});
    // The message window is answered はい, so the delete is actually attempted.
    fake.modal.push_back([](QWidget*) {
        frmMsg->SetAnswer(1);
        return 1;
    });
    frmItem->ItemDelAct->trigger();
    // The write fails with one error naming the read-only state, and both rows stay.
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains("読み取り専用"));
    EXPECT_EQ(List()->Count(), 2);

    fake.Clear();
    // Compaction is refused before any question is asked.
    frmItem->FileCompactAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"ﾃﾞｰﾀﾌｧｲﾙが読み取り専用のため、最適化できません。\n"});
    EXPECT_TRUE(fake.Texts("question").isEmpty());

    fake.Clear();
    // 新規作成 with the name of the open read-only file is refused rather than replacing it.
    fake.fileNames.push_back(QString::fromStdString(data));
    frmItem->FileNewAct->trigger();
    ASSERT_EQ(Infos().size(), 1);
    EXPECT_TRUE(Infos()[0].contains("読み取り専用"));
    Search();
    EXPECT_EQ(List()->Count(), 2) << "the file was not replaced";
}

// ｻｰﾊﾞｰに接続...: the fields name a database on the server, which then is
// open as a data file would be; a cancelled or incomplete dialog changes
// nothing.
// 名前をつけて保存 on a server copies its data into a file (here over an
// existing data file) and goes on with the file; the server keeps its data.
// A copy that fails leaves the server open and nothing in the folder.
TEST_F(FileCommandsTest, SaveAsOnAServerCopiesItsDataIntoAFile) {
    ServerDatabase server;
    // Two items and one structure row between them, so the copied data spans more than one table.
    std::string uri = ServerWith(server, {"INSERT INTO MasItem (CD, KBN, NAME) VALUES ('S-1', 1, 'on the server')",
                                          "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('S-2', 0, 'part')",
                                          "INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('S-1', 'S-2', 3)"});
    if (uri.empty()) return;
    // One line per table holding its name, row count and checksum, so comparing two results
    // compares every table's size and checksum.
    auto sums = [](const std::string& path) {
        std::vector<std::string> out;
        for (const auto& t : SumDataStore(path))
            out.push_back(t.table + " " + std::to_string(t.rows) + " " + std::to_string(t.checksum));
        return out;
    };
    // A server URI opens through ﾌｧｲﾙを開く just as a file path does.
    OpenFile(uri);
    ASSERT_EQ(OpenPath(), uri);

    {
        FileSizeLimit disk(1024);  // the disk fills up during the copy
        fake.fileNames.push_back(QString::fromStdString(dir.File("full.mdb")));
        frmItem->FileSaveAct->trigger();
    }
    ASSERT_EQ(Infos().size(), 1);
    EXPECT_TRUE(Infos()[0].contains("保存できませんでした")) << Infos()[0].toStdString();
    // The failed copy leaves the server connection open.
    EXPECT_EQ(OpenPath(), uri);
    fake.Clear();

    fake.fileNames.push_back(QString::fromStdString(data));  // the earlier file, not open now
    frmItem->FileSaveAct->trigger();
    EXPECT_TRUE(Infos().isEmpty()) << Infos().join("|").toStdString();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("|").toStdString();
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption(), CaptionOf(data));
    // Both sides are summed after the copy, so this shows the file now holds the server's data.
    EXPECT_EQ(sums(data), sums(uri));
    Search();
    // The two rows now are S-1 and S-2, which replaced B-1 and P-1.
    EXPECT_EQ(List()->Count(), 2);
    // dir.File("") names the temporary folder itself.
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) {
        std::string n = e.path().filename().string();
        // rfind with position 0 returns 0 only for a name beginning with TMP, so no such work file
        // and no failed full.mdb may remain.
        EXPECT_TRUE(n.rfind("TMP", 0) != 0 && n != "full.mdb") << n << " left in the folder";
    }
}

TEST_F(FileCommandsTest, ConnectOpensADatabaseOnAServer) {
    ServerDatabase server;
    std::string uri = ServerWith(server, {"INSERT INTO MasItem (CD, KBN, NAME) VALUES ('S-1', 0, 'on the server')"});
    if (uri.empty()) return;
    // The admin URI of the test server, read only after ServerWith succeeded.
    std::string admin = std::getenv("VELMO_TEST_PG_URI");
    size_t h = admin.find("host=");
    // With "host=db&port=5432", h points at host=, the substring starts 5 characters later and
    // stops before the &, giving "db"; with no & the count is huge and substr takes the rest.
    std::string host = admin.substr(h + 5, admin.find('&', h) - h - 5);

    // The first dialog is closed with its result unchanged, as a cancel.
    fake.modal.push_back([](QWidget* w) { return static_cast<TfrmConnect*>(w)->result(); });  // cancelled
    // The second dialog is filled in step by step, so one OK is refused before one is accepted.
    fake.modal.push_back([&](QWidget* w) {
        auto* d = static_cast<TfrmConnect*>(w);
        EXPECT_EQ(d->windowTitle(), "ｻｰﾊﾞｰに接続");
        d->edtHost->setText(QString::fromStdString(host));
        d->actOk->trigger();  // no database named: refused, the dialog stays
        EXPECT_NE(d->result(), QDialog::Accepted);
        d->edtDatabase->setText(QString::fromStdString(server.Name()));
        d->edtUser->setText("postgres");
        d->actOk->trigger();
        return d->result();
    });
    // The first trigger uses the first queued callback and the second trigger the second.
    frmItem->FileConnectAct->trigger();
    EXPECT_EQ(OpenPath(), data);
    frmItem->FileConnectAct->trigger();
    // The only info is the one from the OK pressed without a database name.
    EXPECT_EQ(Infos(), QStringList{"ﾃﾞｰﾀﾍﾞｰｽ名を入力してください。"});
    // The path equals ServerUri built from the typed host, database and user, the second argument
    // left empty as that field was not filled.
    std::string expected = ServerUri(host, "", server.Name(), "postgres");
    EXPECT_EQ(OpenPath(), expected);
    EXPECT_EQ(Caption(), CaptionOf(expected));
    Search();
    // The server holds one item, S-1.
    EXPECT_EQ(List()->Count(), 1);
    frmItem->Dao->Close();  // before the database is dropped
}
