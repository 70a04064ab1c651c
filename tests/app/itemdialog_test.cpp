// The item dialog offscreen: modes, loading, the partner drop-down, the cost
// total, and every save path driven through the platform fake.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/master/masterwidgets.h"
#include "app/master/ufiment.h"
#include "app/widgets/winutil.h"
#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "tests/app/masterfixture.h"

namespace {

// The fixture writes a Shift-JIS settings file with two units, one warehouse and an ETCHI caption,
// and adds partners S01 (KBN 1) and G01 (KBN 2). It also adds item P01, whose cost fields add up
// to 1000 + 234.5 = 1234.5 while its stored TANKA is 99, so tests can tell a recomputed total from
// the stored one.
class ItemDialogTest : public MasterWindowTest {
protected:
    void SetUp() override {
        MasterWindowTest::SetUp();
        // The text is converted with ToSjis and uses CRLF line ends.
        WriteText(dir.File("Velmo.ini"), ToSjis("[TANI]\r\nCNT=2\r\n1=個\r\n2=箱\r\n[SOUKO]\r\nCNT=1\r\n1=第1倉庫\r\n"
                                                "[MASITEM]\r\nETCHI=送料\r\n"));
        Exec("INSERT INTO MasTori (KBN, CD, RNAME) VALUES (1, 'S01', '山田商店')");
        Exec("INSERT INTO MasTori (KBN, CD, RNAME) VALUES (2, 'G01', '外注加工')");
        Exec(
            "INSERT INTO MasItem (CD, KBN, NAME, TANI, SYUZAIHI, KAKOUHI, TANKA, TEHAIKBN, TEHAICD, TEHAINI, "
            "TEHAINISU, SOUKO, MEMO) VALUES ('P01', 0, 'ボルト', '個', 1000, 234.5, 99, 1, 'S01', '箱', 50, "
            "'第1倉庫', 'メモ')");
        // Each test gets a fresh dialog, parented to the main window.
        dlg = new TfrmMasItem(frmItem);
    }
    void TearDown() override {
        // Deleting a QObject child removes it from its parent. Deleting the dialog first therefore
        // leaves the base tear-down no child pointer to the dialog.
        delete dlg;
        MasterWindowTest::TearDown();
    }
    // Returns the named columns of the item's row joined by '|', for example
    // "N01|2|新品|箱|0|1|S01|1", or an empty string when no row exists. SqlEsc lets codes that
    // contain apostrophes be looked up.
    std::string Item(const std::string& code) {
        auto r = Rows("SELECT * FROM MasItem WHERE CD = '" + SqlEsc(code) + "'",
                      {"CD", "KBN", "NAME", "TANI", "TANKA", "TEHAIKBN", "TEHAICD", "TEHAINISU"});
        return r.empty() ? "" : r[0];
    }
    // Opens the dialog as the main window does; what the user does in it is
    // act, which returns after pressing OK or cancel.
    void ShowModal(int mode, const QString& code, std::function<void(TfrmMasItem*)> act) {
        // SetMode must come before Prepare, since Prepare sets captions and enabled states from
        // the mode.
        dlg->SetMode(mode);
        dlg->Prepare(code);
        fake.modal.push_back([act](QWidget* w) {
            // The dialog shown here is always dlg, so the static_cast is sound.
            act(static_cast<TfrmMasItem*>(w));
            return 0;
        });
        Platform().ShowModal(dlg);
    }
    // Clicks the index-th radio button found among the group's children, so the group's click
    // handling runs as it would for a user.
    static void ClickRadio(TRadioGroup* g, int index) { g->findChildren<QRadioButton*>()[index]->click(); }
    static QStringList Entries(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }

    TfrmMasItem* dlg = nullptr;
};

}  // namespace

// Mode 0 is add, 1 is edit with the code locked and a message that the item is used in a
// structure, 2 is view with the pages disabled and the cancel button reading 閉じる, and 3 is edit
// with the code open.
TEST_F(ItemDialogTest, ModesSetCaptionsStatesAndMessage) {
    struct Case {
        int mode;
        const char* caption;
        bool codeEnabled;
        bool pagesEnabled;
        bool okVisible;
        const char* cancel;
        const char* message;
    };
    const Case cases[] = {
        {0, "アイテム [追加]", true, true, true, "ｷｬﾝｾﾙ", ""},
        {1, "アイテム [編集]", false, true, true, "ｷｬﾝｾﾙ", "この品目は構成表に使用されています"},
        {2, "アイテム [参照]", true, false, false, "閉じる", ""},
        {3, "アイテム [編集]", true, true, true, "ｷｬﾝｾﾙ", ""},
    };
    for (const auto& c : cases) {
        dlg->SetMode(c.mode);
        // Page 2 is chosen before Prepare so the check below proves that Prepare returns to the
        // first page.
        dlg->pgcMain->setCurrentIndex(2);
        dlg->Prepare("P01");
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.caption)) << c.mode;
        // In view mode the code is enabled on a disabled page.
        EXPECT_EQ(dlg->edtCd->isEnabledTo(dlg->pgcMain->widget(0)), c.codeEnabled) << c.mode;
        EXPECT_EQ(dlg->rgKBN->isEnabledTo(dlg->pgcMain->widget(0)), c.codeEnabled) << c.mode;
        for (int p = 0; p < 4; ++p) EXPECT_EQ(dlg->pgcMain->widget(p)->isEnabled(), c.pagesEnabled) << c.mode;
        EXPECT_EQ(dlg->pgcMain->currentIndex(), 0);
        EXPECT_EQ(!dlg->btnOK->isHidden(), c.okVisible) << c.mode;
        EXPECT_EQ(dlg->btnCancel->text(), QString::fromUtf8(c.cancel)) << c.mode;
        EXPECT_EQ(dlg->lblKou->text(), QString::fromUtf8(c.message)) << c.mode;
        // Prepare alone never accepts: every mode leaves the dialog cancelled, with the code it
        // was given.
        EXPECT_TRUE(dlg->IsCancelled());
        EXPECT_EQ(dlg->GetCode(), "P01");
    }
}

TEST_F(ItemDialogTest, PrepareLoadsTheItemListsAndCaptions) {
    dlg->SetMode(3);
    dlg->Prepare("P01");
    EXPECT_EQ(dlg->edtCd->text(), "P01");
    // The radio index runs opposite to KBN: index = 3 − KBN, so KBN 0 shows index 3 and KBN 2
    // shows index 1.
    EXPECT_EQ(dlg->rgKBN->ItemIndex(), 3);  // KBN 0: パーツ
    EXPECT_EQ(dlg->cboTani->currentText(), "個");
    EXPECT_EQ(Entries(dlg->cboTani), (QStringList{"個", "箱"}));
    EXPECT_EQ(Entries(dlg->cboTehai), (QStringList{"個", "箱"}));
    EXPECT_EQ(Entries(dlg->cboSouko), QStringList{"第1倉庫"});
    EXPECT_EQ(dlg->cboKoutei->count(), 0);
    // The label is the unit followed by "で" and a full-width space, and it is empty when there is
    // no unit.
    EXPECT_EQ(dlg->lblTani->text(), "個で　");
    EXPECT_EQ(dlg->dsplblTanka->text(), "1,234.5");  // the total of the fields, not the stored 99
    EXPECT_EQ(dlg->numTehainisu->text(), "50");
    EXPECT_EQ(dlg->cboTehaicd->currentText(), "S01:山田商店");
    EXPECT_EQ(Entries(dlg->cboTehaicd), QStringList{"S01:山田商店"});
    EXPECT_EQ(dlg->memMemo->toPlainText(), "メモ");
    EXPECT_EQ(dlg->dsplblEtchi->text(), "送料");
    EXPECT_EQ(dlg->dsplblHinban->text(), "(外部品番)");

    // A blank add: everything empty, the package quantity 1, no selection.
    dlg->SetMode(0);
    dlg->Prepare("");
    EXPECT_EQ(dlg->edtCd->text(), "");
    EXPECT_EQ(dlg->rgKBN->ItemIndex(), 0);
    EXPECT_EQ(dlg->numTehainisu->text(), "1");
    EXPECT_EQ(dlg->dsplblTanka->text(), "0");
    EXPECT_EQ(dlg->cboTani->currentIndex(), -1);
    EXPECT_EQ(dlg->cboTani->currentText(), "");
    EXPECT_EQ(dlg->lblTani->text(), "");
    EXPECT_FALSE(dlg->cboTehaicd->isEnabled());
}

// Procurement index 2 offers only the KBN 2 partner, as "CD:RNAME", with nothing selected. Index 0
// disables the box and empties it.
TEST_F(ItemDialogTest, PartnerListFollowsTheProcurementCategory) {
    dlg->SetMode(0);
    dlg->Prepare("");
    ClickRadio(dlg->rgTEHAIKBN, 2);
    EXPECT_TRUE(dlg->cboTehaicd->isEnabled());
    EXPECT_EQ(Entries(dlg->cboTehaicd), QStringList{"G01:外注加工"});
    EXPECT_EQ(dlg->cboTehaicd->currentIndex(), -1);
    ClickRadio(dlg->rgTEHAIKBN, 0);
    EXPECT_FALSE(dlg->cboTehaicd->isEnabled());
    EXPECT_EQ(dlg->cboTehaicd->count(), 0);
    // View mode offers every partner.
    dlg->SetMode(2);
    dlg->Prepare("P01");
    EXPECT_EQ(Entries(dlg->cboTehaicd), (QStringList{"S01:山田商店", "G01:外注加工"}));
    // A stored partner code that is not in the list shows nothing.
    Exec("UPDATE MasItem SET TEHAICD = 'S99' WHERE CD = 'P01'");
    dlg->SetMode(3);
    dlg->Prepare("P01");
    EXPECT_EQ(dlg->cboTehaicd->currentIndex(), -1);
    EXPECT_EQ(dlg->cboTehaicd->currentText(), "");
}

// 1000 + 0.5 shows "1,000.5". After the cost field goes from "." to ".5", the total becomes 1000 +
// 0.5 + 0.5 = 1001, shown without decimals as "1,001".
TEST_F(ItemDialogTest, TotalAndUnitLabelFollowTheFields) {
    dlg->SetMode(0);
    dlg->Prepare("");
    dlg->numShuzaihi->setText("1000");
    dlg->numEtchi->setText("0.5");
    EXPECT_EQ(dlg->dsplblTanka->text(), "1,000.5");
    // Typing ".5": while the field holds a lone point the label keeps what
    // it showed, and nothing interrupts the typing.
    dlg->numKakouhi->clear();
    Type(dlg->numKakouhi, ".");
    EXPECT_EQ(dlg->dsplblTanka->text(), "1,000.5");
    // gtest evaluates the streamed message only when the check fails, so calls[0] is read only
    // when calls is not empty.
    EXPECT_TRUE(fake.calls.empty()) << fake.calls[0].kind.toStdString() << ": " << fake.calls[0].text.toStdString();
    Type(dlg->numKakouhi, "5");
    EXPECT_EQ(dlg->dsplblTanka->text(), "1,001");
    // Saving with a lone point reports the field and keeps the dialog open.
    dlg->numKakouhi->setText(".");
    dlg->edtCd->setText("N09");
    dlg->btnOK->click();
    // Exactly one error names 加工費, and nothing is saved under N09.
    ASSERT_EQ(fake.Texts("error").size(), 1);
    EXPECT_TRUE(fake.Texts("error")[0].contains("加工費")) << fake.Texts("error")[0].toStdString();
    EXPECT_EQ(Item("N09"), "");
    // The recorded calls are cleared so later checks see only what follows.
    fake.Clear();
    // The numeric key filter lets digits, '.' and backspace through only.
    dlg->numGaichuuhi->clear();
    // Letters, '-' and the kana are dropped, which leaves "12.5".
    Type(dlg->numGaichuuhi, "1a2-ｱ.5");
    EXPECT_EQ(dlg->numGaichuuhi->text(), "12.5");
    // The unit label follows what the user types.
    dlg->cboTani->lineEdit()->setText("");
    Type(dlg->cboTani->lineEdit(), "kg");
    EXPECT_EQ(dlg->lblTani->text(), "kgで　");
}

// The code " N01 " is saved trimmed. Radio index 1 stores KBN 2, and procurement index 1 with the
// first entry stores S01. A cleared package quantity is stored as 1, and TANKA is 0 because all
// cost fields are empty. A SupEnt YYYYMM key also appears in the settings file.
TEST_F(ItemDialogTest, AddSavesAndAsksBeforeOverwriting) {
    ShowModal(0, "", [](TfrmMasItem* d) {
        d->edtCd->setText(" N01 ");
        ClickRadio(d->rgKBN, 1);
        d->edtName->setText("新品");
        d->cboTani->setEditText("箱");
        ClickRadio(d->rgTEHAIKBN, 1);
        d->cboTehaicd->setCurrentIndex(0);
        d->numTehainisu->clear();
        d->btnOK->click();
    });
    EXPECT_FALSE(dlg->IsCancelled());
    EXPECT_EQ(dlg->GetCode(), "N01");
    EXPECT_EQ(Item("N01"), "N01|2|新品|箱|0|1|S01|1");
    EXPECT_TRUE(IniFile(dir.File("Velmo.ini")).KeyExists("SupEnt", "YYYYMM"));

    // Copy-add onto an existing code: No keeps the dialog open and the record.
    for (bool yes : {false, true}) {
        fake.Clear();
        // The answer is queued before the dialog is shown so the overwrite question receives it.
        fake.answers.push_back(yes);
        ShowModal(0, "P01", [](TfrmMasItem* d) {
            d->edtName->setText("上書き");
            d->btnOK->click();
        });
        EXPECT_EQ(fake.Texts("question"), QStringList{"既に同一の品番が存在します。上書きしますか？"});
        EXPECT_EQ(dlg->IsCancelled(), !yes);
        EXPECT_EQ(dlg->edtName->text(), "上書き");
        // Yes overwrites, and TANKA becomes the field total 1234.5. No keeps the stored 99 and the
        // old name.
        EXPECT_EQ(Item("P01"), yes ? "P01|0|上書き|個|1234.5|1|S01|50" : "P01|0|ボルト|個|99|1|S01|50");
    }
}

// A code of blanks counts as empty after trimming. The info is shown and the typed name stays in
// the dialog.
TEST_F(ItemDialogTest, EmptyCodeKeepsTheDialogOpen) {
    ShowModal(0, "", [](TfrmMasItem* d) {
        d->edtCd->setText("   ");
        d->edtName->setText("名前だけ");
        d->btnOK->click();
    });
    EXPECT_EQ(Infos(), QStringList{"品番を入力してください。"});
    EXPECT_TRUE(dlg->IsCancelled());
    EXPECT_EQ(dlg->edtName->text(), "名前だけ");
    EXPECT_TRUE(Rows("SELECT * FROM MasItem WHERE CD <> 'P01'", {"CD"}).empty());
}

// Mode 3 saves under the new code P02 and removes P01, with radio index 2 stored as KBN 1. Mode 1
// then saves a new name without asking the overwrite question.
TEST_F(ItemDialogTest, ModeThreeChangesTheCodeAndModeOneCannot) {
    ShowModal(3, "P01", [](TfrmMasItem* d) {
        d->edtCd->setText("P02");
        ClickRadio(d->rgKBN, 2);
        d->btnOK->click();
    });
    EXPECT_FALSE(dlg->IsCancelled());
    EXPECT_EQ(dlg->GetCode(), "P02");
    EXPECT_EQ(Item("P01"), "");
    EXPECT_EQ(Item("P02"), "P02|1|ボルト|個|1234.5|1|S01|50");

    ShowModal(1, "P02", [](TfrmMasItem* d) {
        EXPECT_FALSE(d->edtCd->isEnabled());
        d->edtName->setText("改名");
        d->btnOK->click();
    });
    EXPECT_EQ(Item("P02"), "P02|1|改名|個|1234.5|1|S01|50");
    EXPECT_TRUE(fake.Texts("question").isEmpty());
}

// Each case renames the item to MOVED and adds one invalid field. The write is refused, P01 is
// unchanged, no MOVED row exists, and exactly one info or error follows the modal.
TEST_F(ItemDialogTest, RefusedWriteKeepsTheOldRecordAndWhatWasEntered) {
    const std::string before = Item("P01");
    struct Case {
        const char* name;
        void (*edit)(TfrmMasItem*);
        const char* kind;  // "info" or "error"
    };
    const Case cases[] = {
        {"unit of five characters", [](TfrmMasItem* d) { d->cboTani->setEditText("ケース単位"); }, "info"},
        {"cost 1.2.3", [](TfrmMasItem* d) { d->numKakouhi->setText("1.2.3"); }, "error"},
        {"package quantity 2.5", [](TfrmMasItem* d) { d->numTehainisu->setText("2.5"); }, "error"},
    };
    for (const auto& c : cases) {
        fake.Clear();
        ShowModal(3, "P01", [&c](TfrmMasItem* d) {
            d->edtCd->setText("MOVED");
            c.edit(d);
            d->btnOK->click();
        });
        EXPECT_TRUE(dlg->IsCancelled()) << c.name;
        EXPECT_EQ(dlg->edtCd->text(), "MOVED") << c.name;
        EXPECT_EQ(Item("P01"), before) << c.name;
        EXPECT_EQ(Item("MOVED"), "") << c.name;
        ASSERT_EQ(fake.calls.size(), 2u) << c.name;  // the modal showing and the message
        EXPECT_EQ(fake.calls[1].kind, c.kind) << c.name;
    }
    // The last case's value is still in the field, and the message quotes it.
    EXPECT_EQ(dlg->numTehainisu->text(), "2.5");
    EXPECT_NE(fake.calls[1].text.indexOf("2.5"), -1) << fake.calls[1].text.toStdString();
}

// Reload shows another record in the open view dialog without touching GetCode or the cancelled
// state. The combo entries stay, while U01's empty fields show as "" or "0".
TEST_F(ItemDialogTest, ViewModeFollowsItsCallerThroughReload) {
    Exec("INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('U01', 1, 'ユニット', 2, 'G01')");
    dlg->SetMode(2);
    dlg->Prepare("P01");
    dlg->show();
    dlg->Reload("U01");
    EXPECT_EQ(dlg->edtCd->text(), "U01");
    EXPECT_EQ(dlg->rgKBN->ItemIndex(), 2);
    EXPECT_EQ(dlg->cboTani->currentText(), "");
    EXPECT_EQ(dlg->numShuzaihi->text(), "0");
    EXPECT_EQ(dlg->dsplblTanka->text(), "0");
    EXPECT_EQ(dlg->cboTehaicd->currentText(), "G01:外注加工");
    EXPECT_EQ(dlg->memMemo->toPlainText(), "");
    EXPECT_EQ(dlg->cboSouko->count(), 1);  // entries stay
    EXPECT_EQ(dlg->windowTitle(), "アイテム [参照]");
    EXPECT_TRUE(dlg->IsCancelled());
    EXPECT_EQ(dlg->GetCode(), "P01");
    dlg->Reload("");  // no item: an empty view
    EXPECT_EQ(dlg->edtCd->text(), "");
    dlg->btnCancel->click();
    EXPECT_FALSE(dlg->isVisible());
}

// While a modal dialog is open, the view dialog is reparented to it as a stay-on-top window. When
// that dialog hides, the view dialog returns to the main window.
TEST_F(ItemDialogTest, ViewModeIsNotBlockedByAModalCaller) {
    auto* caller = new QDialog(frmItem);
    caller->setWindowModality(Qt::ApplicationModal);
    caller->show();
    dlg->SetMode(2);
    dlg->Prepare("P01");
    dlg->show();
    EXPECT_EQ(dlg->parentWidget(), caller);
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    // The caller closes: the dialog stays open, back with the main window,
    // and outlives the caller.
    caller->hide();
    EXPECT_EQ(dlg->parentWidget(), frmItem);
    EXPECT_TRUE(dlg->isVisible());
    // The view dialog is no longer the caller's child, so deleting the caller leaves it alive, as
    // the Reload below proves.
    delete caller;
    dlg->Reload("P01");
    EXPECT_EQ(dlg->edtCd->text(), "P01");
    dlg->close();
}

// Each code is added, loaded again in mode 3 and saved unchanged. The stored row must still begin
// with the code, and no error may appear.
TEST_F(ItemDialogTest, UnusualCodesRoundTripThroughTheDialog) {
    // 18 full-width characters (36 bytes in Shift-JIS): shown and saved
    // whole. (A character outside the basic plane has no Shift-JIS code and
    // is refused by the save.)
    const QString codes[] = {"A'B*[ｱｲﾃﾑ]", QString::fromUtf8("吉野家の部品コード１２３４５６７８９"), "全角ＡＢＣ"};
    for (const QString& code : codes) {
        ShowModal(0, "", [&code](TfrmMasItem* d) {
            SetEditText(d->edtCd, code);
            d->edtName->setText("名'" + code);
            d->btnOK->click();
        });
        ASSERT_FALSE(dlg->IsCancelled()) << code.toStdString() << Infos().join("|").toStdString();
        dlg->SetMode(3);
        dlg->Prepare(code);
        EXPECT_EQ(dlg->edtCd->text(), code);
        EXPECT_EQ(dlg->edtName->text(), "名'" + code);
        fake.modal.push_back([](QWidget* w) {
            static_cast<TfrmMasItem*>(w)->btnOK->click();
            return 0;
        });
        Platform().ShowModal(dlg);
        // Compares only the start of the joined row, which holds the code.
        EXPECT_EQ(Item(ToStd(code)).substr(0, code.toStdString().size()), ToStd(code));
    }
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("|").toStdString();
}

// Deleting the dialog stores its position under PREFORM FIM_LEFT and FIM_TOP, and a new dialog
// opens at that position.
TEST_F(ItemDialogTest, PositionIsRememberedBetweenSessions) {
    dlg->show();
    dlg->move(123, 45);
    delete dlg;
    // Set to null so that the re-creation below, and TearDown, handle only the new dialog.
    dlg = nullptr;
    IniFile ini(dir.File("Velmo.ini"));
    EXPECT_EQ(ini.ReadInteger("PREFORM", "FIM_LEFT", -1), 123);
    EXPECT_EQ(ini.ReadInteger("PREFORM", "FIM_TOP", -1), 45);
    dlg = new TfrmMasItem(frmItem);
    EXPECT_EQ(dlg->pos(), QPoint(123, 45));
}

// Lead days must be a whole number from 0 to 365. A valid value is saved with the item, moves with
// a renamed code, and 0 leaves no ItemLead row.
TEST_F(ItemDialogTest, LeadDaysIsCheckedAndSavedWithTheItem) {
    Database& db = *frmItem->Dao->GetDatabase();
    dlg->SetMode(3);
    dlg->Prepare("P01");
    EXPECT_EQ(dlg->numLeadDays->text(), "0");
    // Refused with the message naming the field: nothing written, the
    // dialog open with what was typed.
    for (const char* bad : {"366", "-1", "1.5", "x"}) {
        fake.Clear();
        dlg->edtName->setText("改名");
        dlg->numLeadDays->setText(bad);
        dlg->btnOK->click();
        EXPECT_EQ(Infos(), QStringList{"手配日数には 0 から 365 までの整数を入力してください。"}) << bad;
        EXPECT_TRUE(dlg->IsCancelled());
        EXPECT_EQ(dlg->numLeadDays->text(), bad);
        // The name typed before the refused save is not written either.
        EXPECT_EQ(Item("P01"), "P01|0|ボルト|個|99|1|S01|50");
        EXPECT_EQ(ReadLeadTime(db, "P01"), 0);
    }
    // Full-width digits as in the other numeric fields; saved with the item
    // and shown again.
    fake.Clear();
    dlg->numLeadDays->setText("１４");
    dlg->btnOK->click();
    EXPECT_TRUE(Infos().isEmpty());
    EXPECT_FALSE(dlg->IsCancelled());
    EXPECT_EQ(ReadLeadTime(db, "P01"), 14);
    dlg->Prepare("P01");
    EXPECT_EQ(dlg->numLeadDays->text(), "14");
    // A new code takes the lead time with it; 0 leaves no row behind.
    dlg->edtCd->setText("P02");
    dlg->btnOK->click();
    EXPECT_EQ(ReadLeadTime(db, "P01"), 0);
    EXPECT_EQ(ReadLeadTime(db, "P02"), 14);
    dlg->Prepare("P02");
    dlg->numLeadDays->setText("0");
    dlg->btnOK->click();
    EXPECT_EQ(Rows("SELECT CD FROM ItemLead", {"CD"}), std::vector<std::string>{});
    // A new item starts at 0.
    dlg->SetMode(0);
    dlg->Prepare("");
    EXPECT_EQ(dlg->numLeadDays->text(), "0");
}
