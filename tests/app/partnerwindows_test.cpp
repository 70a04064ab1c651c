// The partner dialog and the partner list offscreen, driven through the
// platform fake: modes, composite fields, every save path, the in-use
// rules, sorting, printing and the window's settings keys.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>

#include "app/dialogs/ufprint.h"
#include "app/master/masterwidgets.h"
#include "app/master/ufmastori.h"
#include "app/master/uftori.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/ucommon.h"
#include "tests/app/masterfixture.h"

namespace {

class PartnerWindowsTest : public MasterWindowTest {
protected:
    void SetUp() override {
        MasterWindowTest::SetUp();
        Exec(
            "INSERT INTO MasTori (KBN, CD, NAME, RNAME, YUBIN, TEL, FAX, ADRS1) VALUES "
            "(1, 'S01', '山田商店', '山田', '123-4567', '03-1234-5678', '--', '東京都')");
        Exec("INSERT INTO MasTori (KBN, CD, NAME, RNAME) VALUES (2, 'S01', '山田外注', '山外')");
        Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'A02', '青木工業')");
        Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (0, 'Z09', '自社')");
        Exec("INSERT INTO MasItem (CD, TEHAIKBN, TEHAICD) VALUES ('I01', 2, 'S01')");
        // The print form, the partner dialog and the partner list are created only after the rows
        // are seeded, and both windows take frmItem as their parent.
        frmPrint = new TfrmPrint();
        frmMasTori = new TfrmMasTori(frmItem);
        frmTori = new TfrmTori(frmItem);
    }
    // Teardown deletes in the reverse order of creation. The null assignments let a test that
    // already deleted frmTori itself (WindowKeysAreWrittenAndReadBack) end safely, since deleting
    // nullptr does nothing.
    void TearDown() override {
        delete frmTori;
        delete frmMasTori;
        delete frmPrint;
        frmTori = nullptr;
        frmMasTori = nullptr;
        frmPrint = nullptr;
        MasterWindowTest::TearDown();
    }
    // Every partner row as "KBN|CD|NAME|YUBIN|TEL|FAX", ordered by category then code. With the
    // seed rows, index 1 is "1|A02|…" and index 3 is "2|S01|…", which is what the tests index
    // into.
    std::vector<std::string> All() {
        return Rows("SELECT * FROM MasTori ORDER BY KBN, CD", {"KBN", "CD", "NAME", "YUBIN", "TEL", "FAX"});
    }
    // The list as "caption/code" lines, and the selected lines.
    QStringList Lines() const {
        QStringList out;
        // texts[0] is the category caption and texts[1] the code, so a line reads like "仕入先/S01".
        const TListModel* m = frmTori->lvMain->Model();
        for (int i = 0; i < m->Count(); ++i) out << m->Row(i).texts[0] + "/" + m->Row(i).texts[1];
        return out;
    }
    QStringList Selected() const {
        QStringList out;
        // SelectedRows gives model row indices, which are mapped back to the same "caption/code"
        // form that Lines uses.
        for (int r : frmTori->lvMain->SelectedRows())
            out << frmTori->lvMain->Model()->Row(r).texts[0] + "/" + frmTori->lvMain->Model()->Row(r).texts[1];
        return out;
    }
    void Search(const QString& find) {
        // Search runs the find action exactly as the toolbar would, so the list is rebuilt from
        // the database on each call.
        frmTori->edtFind->setText(find);
        frmTori->ItemListFindAct->trigger();
    }
    void Select(const QStringList& lines) {
        // The selection is cleared first, so Select({}) leaves nothing selected. Every line whose
        // "caption/code" is in the given list is then selected, and a line that appears twice is
        // selected twice over.
        frmTori->lvMain->clearSelection();
        for (int i = 0; i < Lines().size(); ++i)
            if (lines.contains(Lines()[i])) frmTori->lvMain->SelectRow(i, false);
    }
    // What the user does in the partner dialog when the list shows it.
    void OnDialog(std::function<void(TfrmMasTori*)> act) {
        // The handler is queued before the action is triggered. The fake runs it when the list
        // opens the dialog modally, passes the dialog widget in, and reports 0 as the modal
        // result.
        fake.modal.push_back([act](QWidget* w) {
            act(static_cast<TfrmMasTori*>(w));
            return 0;
        });
    }
    // Clicking the index-th radio button fires the group's signals as a user's click would;
    // setting the index directly would not.
    static void ClickRadio(TRadioGroup* g, int index) { g->findChildren<QRadioButton*>()[index]->click(); }
};

}  // namespace

TEST_F(PartnerWindowsTest, DialogModesAndCompositeFields) {
    struct Case {
        int mode;
        const char* caption;
        bool codeEnabled;
        const char* message;
    };
    // Mode 0 adds, mode 1 edits a partner in use with code and category locked and a warning
    // shown, and mode 2 edits a partner that may change its key.
    const Case cases[] = {{0, "取引先 [追加]", true, ""},
                          {1, "取引先 [編集]", false, "この取引先は品目マスタに使用されています"},
                          {2, "取引先 [編集]", true, ""}};
    TfrmMasTori* d = frmMasTori;
    for (const auto& c : cases) {
        // SetMode comes before Prepare, and the caption and enabled states are checked only after
        // Prepare has loaded S01 of category 1.
        d->SetMode(c.mode);
        d->Prepare("S01", 1);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(d->edtCd->isEnabled(), c.codeEnabled);
        EXPECT_EQ(d->rgKBN->isEnabled(), c.codeEnabled);
        EXPECT_EQ(d->lblKou->text(), QString::fromUtf8(c.message));
    }
    // The stored postcode "123-4567" is split at the hyphen into two boxes, and the telephone
    // number into three.
    EXPECT_EQ(d->numYubin1->text() + "|" + d->numYubin2->text(), "123|4567");
    EXPECT_EQ(d->numTel1->text() + "|" + d->numTel2->text() + "|" + d->numTel3->text(), "03|1234|5678");
    // The stored FAX "--" holds no digits, so all three FAX boxes stay empty.
    EXPECT_EQ(d->numFax1->text() + d->numFax2->text() + d->numFax3->text(), "");
    EXPECT_EQ(d->GetKbn(), 1);
    d->Prepare("S01", 2);
    // Category 2 shows as radio index 1, which is why ClickRadio(…, 1) is used elsewhere to choose
    // category 2.
    EXPECT_EQ(d->rgKBN->ItemIndex(), 1);
    EXPECT_EQ(d->edtName->text(), "山田外注");
    EXPECT_EQ(d->numYubin1->text(), "");
    // The number boxes take typed digits only.
    d->numTel1->clear();
    // Of the typed characters "0a-3ー", only the two ASCII digits are kept, giving "03".
    Type(d->numTel1, "0a-3ー");
    EXPECT_EQ(d->numTel1->text(), "03");
    // A stored number longer than its box is shown whole, not cut.
    Exec("UPDATE MasTori SET TEL = '0312345678' WHERE KBN = 2");
    d->Prepare("S01", 2);
    EXPECT_EQ(d->numTel1->text(), "0312345678");
}

TEST_F(PartnerWindowsTest, SearchListsSortsAndSelects) {
    EXPECT_EQ(frmTori->windowTitle(), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [取引先設定]");
    frmTori->ClearList();
    EXPECT_FALSE(frmTori->PrintAct->isEnabled());
    Search("");
    // Column 1 ascending by the Shift-JIS bytes of the caption.
    EXPECT_EQ(Lines(), (QStringList{"仕入先/S01", "仕入先/A02", "自達/Z09", "払出先/S01"}));
    EXPECT_EQ(frmTori->sbarPanel1->text(), "該当件数: 4件　　");
    EXPECT_TRUE(frmTori->PrintAct->isEnabled());
    const TListModel* m = frmTori->lvMain->Model();
    // The list holds seven columns, but only the first four are visible; columns 4 to 6 are
    // hidden, as the loop checks.
    EXPECT_EQ(m->columnCount(), 7);
    EXPECT_EQ(m->Row(0).texts, (QStringList{"仕入先", "S01", "山田商店", "山田", "03-1234-5678", "--", "東京都"}));
    // The row icon follows the category: 6 for 仕入先 and 7 for 自達.
    EXPECT_EQ(m->Row(0).image, 6);
    EXPECT_EQ(m->Row(2).image, 7);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(frmTori->lvMain->isColumnHidden(c), c >= 4) << c;
    EXPECT_FALSE(frmTori->ItemEditAct->isEnabled());
    EXPECT_FALSE(frmTori->ItemDelAct->isEnabled());

    // Two clicks on コード sort it descending; the selection stays on its line.
    Select({"自達/Z09"});
    EXPECT_TRUE(frmTori->ItemEditAct->isEnabled());
    // Two clicks on the header of column 1 leave SortColumn at -2, which records a descending sort
    // on that column.
    frmTori->lvMain->header()->sectionClicked(1);
    frmTori->lvMain->header()->sectionClicked(1);
    EXPECT_EQ(frmTori->SortColumn, -2);
    // Sorted by code descending, the list reads Z09, S01, S01, A02, and the two S01 lines keep 仕入先
    // ahead of 払出先.
    EXPECT_EQ(Lines(), (QStringList{"自達/Z09", "仕入先/S01", "払出先/S01", "仕入先/A02"}));
    EXPECT_EQ(Selected(), QStringList{"自達/Z09"});
    // With two lines selected, edit and copy-add need exactly one line and are disabled, while
    // delete takes any number and stays enabled.
    Select({"自達/Z09", "仕入先/A02"});
    EXPECT_FALSE(frmTori->ItemEditAct->isEnabled());
    EXPECT_FALSE(frmTori->ItemCopyAddAct->isEnabled());
    EXPECT_TRUE(frmTori->ItemDelAct->isEnabled());

    // Prefix search on the name, with the wildcards as typed, keeps the sort
    // order; a '[' without its ']' stands for itself.
    Search("山田");
    EXPECT_EQ(Lines(), (QStringList{"仕入先/S01", "払出先/S01"}));
    // '*' matches any run of characters, so "*工" finds 青木工業 only.
    Search("*工");
    EXPECT_EQ(Lines(), QStringList{"仕入先/A02"});
    // No name starts with the literal "山[", so nothing is found; the count reads 0, printing is
    // disabled, and no error is logged.
    Search("山[");
    EXPECT_EQ(Lines(), QStringList{});
    EXPECT_EQ(frmTori->sbarPanel1->text(), "該当件数: 0件　　");
    EXPECT_FALSE(frmTori->PrintAct->isEnabled());
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(PartnerWindowsTest, EditChoosesTheModeByTheInUseCheck) {
    Search("");
    // S01 as an issuing destination is used by item I01: mode 1.
    Select({"払出先/S01"});
    OnDialog([](TfrmMasTori* d) {
        EXPECT_FALSE(d->edtCd->isEnabled());
        d->edtName->setText("山田外注(改)");
        d->btnOK->click();
    });
    frmTori->ItemEditAct->trigger();
    // The postcode and telephone boxes are left empty and are saved joined by their hyphens as "-"
    // and "--".
    EXPECT_EQ(All()[3], "2|S01|山田外注(改)|-|--|--");
    EXPECT_EQ(Selected(), QStringList{"払出先/S01"});

    // S01 as a supplier is not used: mode 2 may change code and category.
    Select({"仕入先/S01"});
    OnDialog([](TfrmMasTori* d) {
        EXPECT_TRUE(d->edtCd->isEnabled());
        // Changing the code in mode 2 replaces the key: afterwards no 1|S01 row is left and 1|S05
        // carries the old fields.
        d->edtCd->setText("S05");
        d->btnOK->click();
    });
    frmTori->ItemEditAct->trigger();
    EXPECT_EQ(All(),
              (std::vector<std::string>{"0|Z09|自社|||", "1|A02|青木工業|||", "1|S05|山田商店|123-4567|03-1234-5678|--",
                                        "2|S01|山田外注(改)|-|--|--"}));
    EXPECT_EQ(Selected(), QStringList{"仕入先/S05"});

    // Nothing selected, or two: a message and no dialog.
    Select({});
    // Both actions are enabled by hand because the current selection keeps them disabled, so this
    // reaches the guard inside each handler. No dialog handler is queued, since neither call
    // should open one.
    frmTori->ItemEditAct->setEnabled(true);
    frmTori->ItemEditAct->trigger();
    Select({"仕入先/S05", "仕入先/A02"});
    frmTori->ItemCopyAddAct->setEnabled(true);
    frmTori->ItemCopyAddAct->trigger();
    EXPECT_EQ(Infos(),
              (QStringList{"編集する項目を選んでください。\n", "一度に指定できるｺﾋﾟｰ元項目はひとつのみです。\n"}));
}

TEST_F(PartnerWindowsTest, AddAndCopyAddSavePathsThroughTheDialog) {
    Search("");
    // Add the same code as the other category: no question.
    OnDialog([](TfrmMasTori* d) {
        d->edtCd->setText("A02");
        ClickRadio(d->rgKBN, 1);
        d->edtName->setText("青木外注");
        d->numYubin1->setText("100");
        d->numYubin2->setText("0001");
        d->btnOK->click();
    });
    frmTori->ItemAddAct->trigger();
    EXPECT_TRUE(fake.Texts("question").isEmpty());
    EXPECT_EQ(Selected(), QStringList{"払出先/A02"});
    // After closing, the dialog still reports the category that was chosen in it.
    EXPECT_EQ(frmMasTori->GetKbn(), 2);

    // Copy-add onto itself asks; No keeps the dialog open and the partner.
    for (bool yes : {false, true}) {
        fake.answers.push_back(yes);
        Select({"払出先/A02"});
        OnDialog([](TfrmMasTori* d) {
            d->edtName->setText("上書き");
            d->btnOK->click();
        });
        frmTori->ItemCopyAddAct->trigger();
        EXPECT_EQ(frmMasTori->IsCancelled(), !yes);
        EXPECT_EQ(All()[3], yes ? "2|A02|上書き|100-0001|--|--" : "2|A02|青木外注|100-0001|--|--");
    }
    EXPECT_EQ(fake.Texts("question").size(), 2);

    // Empty code and an over-long telephone: a message, the dialog stays
    // with what was entered, nothing written.
    const auto before = All();
    OnDialog([](TfrmMasTori* d) {
        d->edtName->setText("名前だけ");
        // The first OK has no code, so it is refused.
        d->btnOK->click();
        EXPECT_TRUE(d->IsCancelled());
        d->edtCd->setText("T1");
        // The second OK fails on length: 4 + 4 + 5 digits plus two hyphens make 15 characters,
        // more than the 13 allowed. Cancel then closes the dialog without writing anything.
        d->numTel1->setText("0123");
        d->numTel2->setText("4567");
        d->numTel3->setText("89012");
        d->btnOK->click();
        EXPECT_TRUE(d->IsCancelled());
        EXPECT_EQ(d->numTel3->text(), "89012");
        d->btnCancel->click();
    });
    frmTori->ItemAddAct->trigger();
    EXPECT_EQ(Infos(),
              (QStringList{"コードを入力してください。", "電話番号はハイフンを含めて13文字以内で入力してください。"}));
    EXPECT_EQ(All(), before);
}

TEST_F(PartnerWindowsTest, ModeTwoRefusedWriteKeepsThePartner) {
    Search("");
    // The trigger aborts any INSERT of code 'BAD', so the mode 2 change of A02 to BAD fails in the
    // database.
    dao.GetDatabase()
        ->Prepare(
            "CREATE TRIGGER refuse BEFORE INSERT ON MasTori WHEN NEW.CD = 'BAD' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        ->Step();
    Select({"仕入先/A02"});
    OnDialog([](TfrmMasTori* d) {
        d->edtCd->setText("BAD");
        d->btnOK->click();
        EXPECT_TRUE(d->IsCancelled());
        // After the failed write the dialog stays open and keeps the typed code. Afterwards the
        // 1|A02 row is unchanged and the list still has four lines.
        EXPECT_EQ(d->edtCd->text(), "BAD");
    });
    frmTori->ItemEditAct->trigger();
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_EQ(All()[1], "1|A02|青木工業|||");
    EXPECT_EQ(Lines().size(), 4);
}

TEST_F(PartnerWindowsTest, DeleteChecksEveryPartnerFirst) {
    Search("");
    // One of three is used by an item: none is deleted.
    Select({"仕入先/A02", "払出先/S01", "自達/Z09"});
    frmTori->ItemDelAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"品目マスタに使用されています。削除できません。\n"});
    EXPECT_TRUE(fake.Texts("question").isEmpty());
    EXPECT_EQ(All().size(), 4u);

    // Answered No: nothing; Yes: both gone and the list searched again. The
    // 自達 line stands for category 2, so its KBN 0 row is not touched.
    Select({"仕入先/A02", "自達/Z09"});
    // The answers are consumed in order, one per trigger: the first delete is answered No and the
    // second Yes.
    fake.answers = {false, true};
    frmTori->ItemDelAct->trigger();
    EXPECT_EQ(All().size(), 4u);
    frmTori->ItemDelAct->trigger();
    EXPECT_EQ(fake.Texts("question"), (QStringList{"削除してもよろしいですか？", "削除してもよろしいですか？"}));
    EXPECT_EQ(All(), (std::vector<std::string>{"0|Z09|自社|||", "1|S01|山田商店|123-4567|03-1234-5678|--",
                                               "2|S01|山田外注|||"}));
    EXPECT_EQ(Lines(), (QStringList{"仕入先/S01", "自達/Z09", "払出先/S01"}));
}

TEST_F(PartnerWindowsTest, PrintHandsTheListLinesToTheReport) {
    // Printing is forced on before any search, so the only result is the message asking the user
    // to search first.
    frmTori->PrintAct->setEnabled(true);
    frmTori->PrintAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"検索をしてから、印刷を実行してください。"});
    Search("山");
    frmTori->PrintAct->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    // The preview is of the report named repTori, opened without waiting.
    EXPECT_EQ(fake.calls.back().text, "repTori");
    EXPECT_EQ(fake.calls.back().extra, "nowait");
    const ReportSnapshot& r = fake.previews[0];
    ASSERT_EQ(r.lines.size(), 2u);
    // The report lines put the code ahead of the caption, the reverse of the list's first two
    // columns.
    EXPECT_EQ(r.lines[0],
              (std::vector<std::string>{"S01", "仕入先", "山田商店", "山田", "03-1234-5678", "--", "東京都"}));
    EXPECT_EQ(r.lines[1][1], "払出先");
    frmTori->HelpAct->trigger();
    EXPECT_TRUE(fake.Texts("shell").back().endsWith("/Help/index.html"));
}

TEST_F(PartnerWindowsTest, WindowKeysAreWrittenAndReadBack) {
    frmTori->show();
    frmTori->resize(700, 500);
    frmTori->lvMain->setColumnWidth(2, 150);
    // Deleting the shown window writes its size, column widths and band layout to the PREFORM
    // section of Velmo.ini.
    delete frmTori;
    frmTori = nullptr;
    IniFile ini(dir.File("Velmo.ini"));
    EXPECT_EQ(ini.ReadInteger("PREFORM", "FT_WIDTH", 0), 700);
    // Width keys count columns from 1: column 2 is stored as TLIST3W, and column 0 keeps the value
    // 80 as TLIST1W.
    EXPECT_EQ(ini.ReadInteger("PREFORM", "TLIST3W", 0), 150);
    EXPECT_EQ(ini.ReadInteger("PREFORM", "TLIST1W", 0), 80);
    EXPECT_EQ(ini.ReadString("PREFORM", "TCOOL_1", ""), "1");
    EXPECT_EQ(ini.ReadString("PREFORM", "TCOOL_2", ""), "2");
    EXPECT_TRUE(ini.KeyExists("PREFORM", "TCOOL_2B"));
    EXPECT_TRUE(ini.KeyExists("PREFORM", "TCOOL_1W"));

    // The search band first, on a row of its own.
    ini.WriteStrings("PREFORM", {{"TCOOL_1", "2"}, {"TCOOL_2", "1"}, {"TCOOL_2B", "1"}});
    frmTori = new TfrmTori(frmItem);
    frmTori->show();
    QApplication::processEvents();
    // The stored widths and band order are applied when the window is created again.
    EXPECT_EQ(frmTori->lvMain->columnWidth(2), 150);
    EXPECT_LT(frmTori->bandSearch->y(), frmTori->tbarTool->y());
    delete frmTori;
    frmTori = nullptr;
    // Closing the window again writes back the swapped band order unchanged.
    EXPECT_EQ(ini.ReadString("PREFORM", "TCOOL_1", ""), "2");
    EXPECT_EQ(ini.ReadString("PREFORM", "TCOOL_2B", ""), "1");

    // A session that never opened the list keeps the band layout.
    frmTori = new TfrmTori(frmItem);
    delete frmTori;
    frmTori = nullptr;
    EXPECT_EQ(ini.ReadString("PREFORM", "TCOOL_1", ""), "2");
}
