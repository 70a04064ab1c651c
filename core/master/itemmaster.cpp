/*
 * Backs the item dialog. It converts between a MasItem row and the dialog's texts and radio
 * indexes, lists MasTori partners for the drop-down, totals the cost fields and saves. SaveItem
 * converts and checks every field first. It then passes WriteMasterRecord a sMasterWrite: the row
 * to write, the old row mode 3 replaces, the history keys and the lead-time write, while a
 * callback fills the row. LoadItem records the row stamp and the lead time, which an edit save
 * compares to refuse changes made in the meantime.
 */
#include "core/master/itemmaster.h"

#include "common/ucommon.h"
#include "common/verror.h"
#include "core/master/masterwrite.h"
#include "core/planning/leadtime.h"
#include "core/records/changed.h"
#include "core/records/reading.h"
#include "core/records/usersettings.h"
#include "datastore/history.h"
#include "datastore/notify.h"
#include "datastore/udaors.h"
#include "datastore/uvelmodb.h"

namespace {

// The cost columns in the order of sItemForm::Costs; LoadItem and SaveItem index both arrays with
// the same i.
const char* const kCostColumns[4] = {"SYUZAIHI", "KAKOUHI", "GAICHUUHI", "ETCHI"};

// The caption a user-named field shows; its column name when the user left
// the caption empty.
std::string UserCaption(ItemCaption c) {
    std::string s = ReadItemCaption(c);
    return s.empty() ? ItemCaptionKey(c) : s;
}

// Only the fourth cost has a caption the user names; i from 0 to 2 uses fixed captions.
std::string CostCaption(int i) {
    static const char* const fixed[3] = {"主材費", "加工費", "外注費"};
    return i < 3 ? fixed[i] : UserCaption(ItemCaption::Etchi);
}

}  // namespace

// Reverses the order: index 0 is KBN 3 and index 3 is KBN 0. Any other index is stored as 0.
int ItemKbnFromIndex(int index) { return index >= 0 && index <= 3 ? 3 - index : 0; }

// Inverse of ItemKbnFromIndex; for example, KBN 1 gives index 2.
int ItemIndexFromKbn(long long kbn) { return kbn >= 0 && kbn <= 3 ? static_cast<int>(3 - kbn) : -1; }

int FindTehaiEntry(const std::vector<sTehaiEntry>& entries, const std::string& code) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code) return static_cast<int>(i);
    return -1;
}

std::string TehaiCodeOf(const std::string& text, const std::vector<sTehaiEntry>& entries) {
    // An entry is recognised whole, so a partner code that itself holds a
    // ':' is stored intact.
    for (const auto& e : entries)
        if (e.text == text) return e.code;
    return GetToken(text, 1, ":");
}

// Fields that are empty after cleaning are skipped, so "100", "" and "２０.5" give 120.5.
std::optional<double> CostTotal(const std::array<std::string, 4>& costs) {
    double total = 0;
    for (const auto& text : costs) {
        std::string clean = CleanNumber(HalfWidthNumber(text), true);
        if (clean.empty()) continue;
        auto v = ParseFloat(clean);
        if (!v) return std::nullopt;
        total += *v;
    }
    return total;
}

std::vector<sTehaiEntry> clsItemMaster::TehaiEntries(bool viewMode, int tehaiIndex) {
    std::vector<sTehaiEntry> out;
    std::string sql;
    // Outside view mode, tehaiIndex 0 and any index other than 1 or 2 give no entries.
    if (viewMode)
        sql = "SELECT CD,RNAME FROM MasTori";
    else if (tehaiIndex == 1 || tehaiIndex == 2)
        sql = "SELECT CD,RNAME FROM MasTori WHERE KBN = " + std::to_string(tehaiIndex);
    else
        return out;
    clsDaoRs rs(dao_.GetDatabase());
    rs.OpenRecordset(sql);
    while (!rs.IsEOF()) {
        std::string code = rs.Text("CD");
        out.push_back({code + ":" + rs.Text("RNAME"), code});
        rs.MoveRecord(0);
    }
    rs.Close();
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> clsItemMaster::ItemFields(const std::string& code) {
    Database& db = OpenDatabaseOf(&dao_);
    auto st = db.Prepare("SELECT * FROM MasItem WHERE CD = ?");
    st->BindText(1, code);
    if (!st->Step()) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> fields;
    const SchemaTable* items = nullptr;
    // The columns come from the schema's MasItem layout, so the order is the layout's and not the
    // column order of SELECT *.
    for (const auto& t : VelmoSchema())
        if (std::string(t.name) == "MasItem") items = &t;
    // Without a MasItem table in the schema, the item is reported as missing.
    if (!items) return std::nullopt;
    for (const auto& c : items->columns) fields.emplace_back(c.name, st->Column(StatementColumn(*st, c.name)).AsText());
    fields.emplace_back("LEADDAYS", std::to_string(ReadLeadTime(db, code)));
    return fields;
}

std::optional<sItemForm> clsItemMaster::LoadItem(const std::string& code) {
    clsDaoRs rs(dao_.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem WHERE CD = " + SqlText(code));
    if (rs.IsEOF()) {
        rs.Close();
        return std::nullopt;
    }
    sItemForm f;
    f.ReadStamp = rs.RowStamp();
    f.Cd = rs.Text("CD");
    f.KbnIndex = ItemIndexFromKbn(rs.Int("KBN"));
    f.Name = rs.Text("NAME");
    f.Kana = rs.Text("KANA");
    f.Keitai = rs.Text("KEITAI");
    f.Kikaku = rs.Text("KIKAKU");
    f.Hinban = rs.Text("HINBAN");
    f.Mcode = rs.Text("MCODE");
    long long jan = rs.Int("JANKBN");
    f.JanIndex = jan == 0 || jan == 1 ? static_cast<int>(jan) : -1;
    f.Jancode = rs.Text("JANCODE");
    f.Tani = rs.Text("TANI");
    f.Tanka = rs.Text("TANKA");
    for (int i = 0; i < 4; ++i) f.Costs[i] = rs.Text(kCostColumns[i]);
    long long tehai = rs.Int("TEHAIKBN");
    f.TehaiIndex = tehai >= 0 && tehai <= 2 ? static_cast<int>(tehai) : -1;
    f.Tehaicd = rs.Text("TEHAICD");
    f.Tehaini = rs.Text("TEHAINI");
    f.Tehainisu = rs.Text("TEHAINISU");
    f.Souko = rs.Text("SOUKO");
    f.Flow = rs.Text("FLOW");
    f.Line = rs.Text("LINE");
    f.Yobi[0] = rs.Text("YOBI1");
    f.Yobi[1] = rs.Text("YOBI2");
    f.Yobi[2] = rs.Text("YOBI3");
    f.Memo = rs.Text("MEMO");
    rs.Close();
    // Read after the recordset is closed. LeadDaysRead keeps this value so the save can detect
    // another desk's change.
    f.LeadDaysRead = ReadLeadTime(*dao_.GetDatabase(), code);
    f.LeadDays = std::to_string(*f.LeadDaysRead);
    return f;
}

int clsItemMaster::SaveItem(int mode, const std::string& prepareCode, const sItemForm& form, const sItemSaveUi& ui,
                            std::string& savedCode) {
    // The trimmed code is the one stored and returned in savedCode.
    const std::string code = Trim(form.Cd);
    if (code.empty()) {
        ui.info("品番を入力してください。");
        return 1;
    }

    // Every conversion is done before anything is written, so a field that
    // cannot be converted leaves the data file as it was.
    std::array<std::optional<double>, 4> costs;
    double total = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string text = HalfWidthNumber(form.Costs[i]);
        // A cost blank after cleaning stays unset and is not written, so its stored column keeps
        // its value, but it adds 0 to the TANKA total.
        if (CleanNumber(text, true).empty()) continue;
        auto v = ParseFloat(text);
        if (!v) throw ConvertError(CostCaption(i) + ": '" + form.Costs[i] + "' は正しい数値ではありません。");
        costs[i] = *v;
        total += *v;
    }
    // A blank count is stored as 1.
    long long tehainisu = 1;
    const std::string tehainisuText = HalfWidthNumber(form.Tehainisu);
    if (!CleanNumber(tehainisuText, true).empty()) {
        auto v = ParseInt(tehainisuText);
        if (!v) throw ConvertError("手配荷姿の入数: '" + form.Tehainisu + "' は正しい整数ではありません。");
        tehainisu = *v;
    }

    const std::vector<sFieldText> texts = {
        {"CD", "品番", code},
        {"NAME", "通称名", Trim(form.Name)},
        {"KANA", "検索名", Trim(form.Kana)},
        {"KEITAI", "形態", Trim(form.Keitai)},
        {"KIKAKU", "規格", Trim(form.Kikaku)},
        {"HINBAN", UserCaption(ItemCaption::Hinban), Trim(form.Hinban)},
        {"MCODE", UserCaption(ItemCaption::Mcode), Trim(form.Mcode)},
        {"JANCODE", "JANｺｰﾄﾞ", Trim(form.Jancode)},
        {"TANI", "単位", Trim(form.Tani)},
        {"TEHAICD", "手配先ｺｰﾄﾞ", form.Tehaicd},
        {"TEHAINI", "手配荷姿(単位)", Trim(form.Tehaini)},
        {"SOUKO", "倉庫", Trim(form.Souko)},
        {"FLOW", "工程", Trim(form.Flow)},
        {"LINE", "ライン", Trim(form.Line)},
        {"YOBI1", UserCaption(ItemCaption::Yobi1), Trim(form.Yobi[0])},
        {"YOBI2", UserCaption(ItemCaption::Yobi2), Trim(form.Yobi[1])},
        {"YOBI3", UserCaption(ItemCaption::Yobi3), Trim(form.Yobi[2])},
        {"MEMO", "備考", Trim(form.Memo)},
    };
    // A non-empty message refuses the save before anything is written and keeps the dialog open.
    std::string refused = FieldTextsMessage(dao_, "MasItem", texts);
    if (!refused.empty()) {
        ui.info(refused);
        return 1;
    }
    std::optional<int> leadDays;
    // With no LeadDays text, the stored lead time is kept, or moved with the code in mode 3.
    if (form.LeadDays) {
        const std::string text = Trim(HalfWidthNumber(*form.LeadDays));
        refused = LeadDaysTextMessage(text);
        if (!refused.empty()) {
            ui.info(refused);
            return 1;
        }
        leadDays = PlanningInputValue(text, 0);
    }

    // Mode 3 removes the record under its old code and writes the new one
    // in the same transaction, so a refused write keeps the old record.
    const std::string select = "SELECT * FROM MasItem WHERE CD = ";
    // Only mode 0 carries an overwrite question; mode 3 also names the prepareCode record as the
    // one replaced.
    sMasterWrite w{select + SqlText(code), mode == 3 ? select + SqlText(prepareCode) : "",
                   mode == 0 ? "既に同一の品番が存在します。上書きしますか？" : ""};
    w.structureColumns = {"CD", "KBN"};
    w.historyKind = hist::kItem;
    w.historyKeys = {{{"CD", code}}};
    // Mode 3 records history under both codes, because the old one goes away.
    if (mode == 3) w.historyKeys.push_back({{"CD", prepareCode}});
    // The lead time goes with the record: under its new code, and no longer
    // under an old code it leaves.
    w.alsoWrite = [&](Database& db) {
        // A lead time changed since LoadItem is refused with the changed-record message. The check
        // looks under prepareCode in mode 3, where the value was read. w is captured by reference,
        // so the message set below is the one thrown.
        if (mode != 0 && form.LeadDaysRead && ReadLeadTime(db, mode == 3 ? prepareCode : code) != *form.LeadDaysRead)
            throw EngineError(w.changedMessage);
        const bool moved = mode == 3 && prepareCode != code;
        const int was = ReadLeadTime(db, code);
        // For example, mode 3 moving A to B with no lead-time text, where A holds 5 and B holds 0:
        // want becomes 5, A's entry is dropped, B gets 5, and true is returned.
        int want = leadDays ? *leadDays : was;
        bool changed = false;
        if (moved) {
            const int old = ReadLeadTime(db, prepareCode);
            if (!leadDays) want = old;
            // Dropping a nonzero old entry counts as a change even when the new code ends up with
            // the same value.
            if (old != 0) changed = true;
            DropLeadTime(db, prepareCode);
        }
        if (ReadLeadTime(db, code) != want) {
            PutLeadTime(db, code, want);
            changed = true;
        }
        return changed;
    };
    // A new item carries no stamp to compare against.
    if (mode != 0) {
        w.readStamp = form.ReadStamp;
        w.changedMessage = ChangedSinceReadMessage("品番 " + (mode == 3 ? prepareCode : code));
    }
    int rc = WriteMasterRecord(dao_, w, ui.askOverwrite, [&](clsDaoRs& rs) {
        for (const auto& t : texts) rs.SetField(t.column, t.value);
        // Radio indexes are stored as values, and TANKA is replaced by the cost total; the shown
        // Tanka text is never written.
        rs.SetField("KBN", ItemKbnFromIndex(form.KbnIndex));
        rs.SetField("JANKBN", form.JanIndex);
        for (int i = 0; i < 4; ++i)
            if (costs[i]) rs.SetField(kCostColumns[i], *costs[i]);
        rs.SetField("TANKA", total);
        rs.SetField("TEHAIKBN", form.TehaiIndex);
        rs.SetField("TEHAINISU", tehainisu);
    });
    // Any non-zero result is treated as a refusal that keeps the dialog open.
    if (rc != 0) return 1;

    // The procurement data may no longer match the item master. The record
    // is saved; a settings file that cannot be written is only reported.
    try {
        MarkProcurementChanged();
    } catch (const VelmoError& e) {
        NotifyError(e.Kind(), e.what());
    }
    // savedCode is only set once the record is written.
    savedCode = code;
    return 0;
}
