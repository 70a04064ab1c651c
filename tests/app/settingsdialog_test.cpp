// The environment settings dialog offscreen: what it loads, how its buttons
// drive the lists, and that only OK writes the settings file.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "app/master/ufset.h"
#include "common/formats/sjis.h"
#include "common/settings.h"
#include "tests/app/fakeplatform.h"
#include "tests/support/testutil.h"

namespace {

// Fixture giving each test its own temp directory and settings file, a fake platform that records
// the messages the dialog shows, and a dialog not yet loaded; ini is declared after dir because
// its path comes from dir, and members are built in declaration order.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the settings layer at this test's file before it is written, so LoadSettings and
        // OK read and write only this file.
        SetSettingsPath(ini.Path());
        // Shift-JIS with CRLF line ends. TANI's empty second entry must not be listed, as the
        // first test expects only 個 and 箱. YOBI2 is present but empty, while ETCHI and YOBI3 are
        // absent, so they show the dialog's defaults.
        WriteText(ini.Path(), ToSjis("[TANI]\r\nCNT=3\r\n1=個\r\n2=\r\n3=箱\r\n[LINEN]\r\nCNT=1\r\n1=L1\r\n"
                                     "[MASITEM]\r\nYOBI1=色\r\nYOBI2=\r\n"));
    }
    // Clears the path so later tests in the process do not touch this file, which goes away with
    // dir.
    void TearDown() override { SetSettingsPath(""); }
    // Gathers the texts in row order so a whole list can be compared in one expectation.
    static QStringList Items(QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }

    TempDir dir;
    IniFile ini{dir.File("Velmo.ini")};
    FakePlatform fake;
    TfrmSet dlg;
};

}  // namespace

TEST_F(SettingsDialogTest, LoadShowsListsAndCaptions) {
    // A tab other than the first is chosen first, to show that loading returns to the first tab.
    dlg.pgcMain->setCurrentIndex(3);
    dlg.LoadSettings();
    EXPECT_EQ(dlg.pgcMain->currentIndex(), 0);
    EXPECT_EQ(dlg.windowTitle(), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [環境設定]");
    const auto& tani = dlg.Pages[0];
    EXPECT_EQ(Items(tani.lst), (QStringList{"個", "箱"}));
    EXPECT_EQ(tani.lst->currentRow(), 0);
    EXPECT_EQ(tani.edt->text(), "個");
    // Page 1 has no section in the file, so both its list and its edit box start empty; OK later
    // writes SOUKO's count as 0.
    EXPECT_EQ(dlg.Pages[1].lst->count(), 0);
    EXPECT_EQ(dlg.Pages[1].edt->text(), "");
    EXPECT_EQ(Items(dlg.Pages[3].lst), QStringList{"L1"});
    // Absent keys show a default in parentheses, but YOBI2, present and empty, stays empty rather
    // than taking its default.
    EXPECT_EQ(dlg.edtEtchi->text(), "(その他費用)");
    EXPECT_EQ(dlg.edtYobi1->text(), "色");
    EXPECT_EQ(dlg.edtYobi2->text(), "");
    EXPECT_EQ(dlg.edtYobi3->text(), "(予備3)");
}

TEST_F(SettingsDialogTest, ButtonsDriveTheListAndOkSaves) {
    dlg.LoadSettings();
    const auto& p = dlg.Pages[0];
    // The spaces show that Add trims the text; the entry is appended and becomes current.
    p.edt->setText(" ｹｰｽ ");
    p.btnAdd->click();
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "箱", "ｹｰｽ"}));
    EXPECT_EQ(p.lst->currentRow(), 2);
    // Up swaps the entry with the one above it, and the selection moves with it.
    p.btnUp->click();
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "ｹｰｽ", "箱"}));
    EXPECT_EQ(p.lst->currentRow(), 1);
    p.edt->setText("個");
    p.btnEdit->click();  // the text of another entry: refused
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "ｹｰｽ", "箱"}));
    p.lst->setCurrentRow(2);  // a click on an entry copies it into the edit box
    EXPECT_EQ(p.edt->text(), "箱");
    p.edt->setText("本");
    p.btnEdit->click();
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "ｹｰｽ", "本"}));
    // Deleting the last row selects the new last row, 1, and copies its text into the edit box.
    p.btnDel->click();
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "ｹｰｽ"}));
    EXPECT_EQ(p.lst->currentRow(), 1);
    EXPECT_EQ(p.edt->text(), "ｹｰｽ");
    p.btnDown->click();  // already the last
    EXPECT_EQ(Items(p.lst), (QStringList{"個", "ｹｰｽ"}));
    // Empties page 3, so OK must write LINEN with a count of 0.
    dlg.Pages[3].btnDel->click();
    dlg.edtEtchi->setText(" 送料 ");
    // A cleared caption is saved as an empty key, not removed and not turned back into its
    // default.
    dlg.edtYobi3->clear();

    // Cancel writes nothing.
    std::string before = ReadText(ini.Path());
    dlg.btnCancel->click();
    EXPECT_EQ(ReadText(ini.Path()), before);

    dlg.btnOK->click();
    // No message was shown on a successful save.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(ini.ReadString("TANI", "CNT", ""), "2");
    EXPECT_EQ(ini.ReadString("TANI", "1", ""), "個");
    EXPECT_EQ(ini.ReadString("TANI", "2", ""), "ｹｰｽ");
    EXPECT_EQ(ini.ReadString("TANI", "3", ""), "箱");  // above the count, left in place
    EXPECT_EQ(ini.ReadString("LINEN", "CNT", ""), "0");
    // SOUKO had no section in the file, yet OK writes one, so every page is saved whether or not
    // it changed.
    EXPECT_EQ(ini.ReadString("SOUKO", "CNT", ""), "0");
    EXPECT_EQ(ini.ReadString("MASITEM", "ETCHI", ""), "送料");
    EXPECT_TRUE(ini.KeyExists("MASITEM", "YOBI3"));
    EXPECT_EQ(ini.ReadString("MASITEM", "YOBI3", "x"), "");

    // Each opening reloads from the file.
    dlg.LoadSettings();
    // With CNT=2, the stale key 3 is not read back.
    EXPECT_EQ(Items(dlg.Pages[0].lst), (QStringList{"個", "ｹｰｽ"}));
}

// An entry box takes no more than its item column holds: typing stops at
// the limit, a longer text pasted at once is refused whole with a message, and
// an entry of the settings file that is already too long cannot be added or
// put in place of another.
TEST_F(SettingsDialogTest, EntryBoxesHoldTheLengthOfTheirItemColumn) {
    // Replaces the fixture's file, so only FLOW, page 2, has entries; its first entry has 10
    // characters, two over that page's limit of 8.
    WriteText(ini.Path(), ToSjis("[FLOW]\r\nCNT=2\r\n1=ABCDEFGHIJ\r\n2=X\r\n"));
    dlg.LoadSettings();
    // list is the page index, fits is exactly at the limit, tooLong is one character more, and
    // message is the info text shown when that page refuses a text.
    struct Case {
        int list;
        QString fits, tooLong;
        QString message;
    };
    const Case cases[] = {
        {0, "ﾀﾞｰｽ", "ﾀﾞｰｽ箱", "単位は4文字以内で入力してください。"},
        {1, "第一倉庫東棟一階", "第一倉庫東棟一階奥", "倉庫は8文字以内で入力してください。"},
        {3, "LINE-001", "LINE-0012", "ラインは8文字以内で入力してください。"},
    };
    // One key press per character, with the character as the event's text, as typing sends it, so
    // the box's length limit applies to each key.
    auto type = [](QLineEdit* edt, const QString& text) {
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edt, &press);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        QLineEdit* edt = dlg.Pages[c.list].edt;
        fake.calls.clear();
        // Selecting all first makes the typed text replace what loading put in the box.
        edt->selectAll();
        type(edt, c.tooLong);
        EXPECT_EQ(edt->text(), c.fits) << "typing stops at the limit";
        // Lets any queued handler run, so a deferred message would be recorded before the check.
        QApplication::processEvents();
        EXPECT_TRUE(fake.calls.empty());

        edt->selectAll();
        edt->del();
        QApplication::clipboard()->setText(c.tooLong);
        // The whole over-long text arrives in one edit; it is refused rather than cut, so the box
        // stays empty.
        edt->paste();
        QApplication::processEvents();
        EXPECT_EQ(edt->text(), "") << "a longer paste is refused whole";
        EXPECT_EQ(fake.Texts("info"), QStringList{c.message});
        QApplication::clipboard()->setText(c.fits);
        edt->paste();
        EXPECT_EQ(edt->text(), c.fits);
        dlg.Pages[c.list].btnAdd->click();
        EXPECT_EQ(Items(dlg.Pages[c.list].lst).last(), c.fits);
    }

    const auto& flow = dlg.Pages[2];
    // Loading put the over-long entry into the box without cutting it.
    EXPECT_EQ(flow.edt->text(), "ABCDEFGHIJ");
    fake.calls.clear();
    flow.btnDel->click();
    EXPECT_EQ(Items(flow.lst), QStringList{"X"});
    EXPECT_EQ(flow.edt->text(), "X");
    // setText bypasses typing, so this checks that Add and Edit refuse the over-long text
    // themselves.
    flow.edt->setText("ABCDEFGHIJ");
    for (QPushButton* b : {flow.btnAdd, flow.btnEdit}) {
        b->click();
        EXPECT_EQ(Items(flow.lst), QStringList{"X"});
    }
    // Two identical messages are expected, one for each refused click.
    EXPECT_EQ(fake.Texts("info"), QStringList(2, "工程は8文字以内で入力してください。"));
}

TEST_F(SettingsDialogTest, UnwritableSettingsAreReportedAndTheDialogStays) {
    dlg.LoadSettings();
    // Deleting an entry gives OK something to write.
    dlg.Pages[0].btnDel->click();
    {
        FileSizeLimit full(64);  // the settings file cannot be rewritten, as on a full disk
        // The failing save must be reported once, leave the dialog unaccepted, and leave the file
        // as it was, with TANI's count still 3.
        dlg.btnOK->click();
    }
    EXPECT_EQ(fake.Texts("error").size(), 1);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(ini.ReadString("TANI", "CNT", ""), "3");
}

TEST_F(SettingsDialogTest, StartDayWithoutADataFileIsDisabled) {
    // No data file is opened in this fixture.
    dlg.LoadSettings();
    EXPECT_FALSE(dlg.edtStartDay->isEnabled());
    EXPECT_EQ(dlg.edtStartDay->text(), "");
    // Settings pass the check with the start day box disabled and empty.
    EXPECT_TRUE(dlg.CheckSettings());
}
