#include "core/planning/productionplan.h"

#include <ctime>
#include <memory>
#include <set>
#include <unordered_map>

#include "common/ucommon.h"
#include "common/verror.h"
#include "core/planning/planrules.h"
#include "core/planning/planstate.h"
#include "core/records/changed.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaors.h"

const char* const kOrderNoCategory = "検索する区分(ｾｯﾄ/本体)を選択してください。\n";
const char* const kOrderSaveQuestion = "生産ﾃﾞｰﾀを更新しますか？\n";
const char* const kOrderSaved = "生産ﾃﾞｰﾀを更新しました。";
const char* const kOrderClearQuestion = "出荷数と在庫数をクリアしてもよろしいですか？\n";
const char* const kOrderProgressCaption = "生産計画ﾃｰﾌﾞﾙを更新しています...";

sPlanFrameConfig OrderFrameConfig() {
    sPlanFrameConfig c;
    c.columns = {
        {"品番", false, false, PlanCsv::Quoted, false, true},
        {"通称名", false, false, PlanCsv::Quoted, false, true, true},
        {"出荷数", true, true, PlanCsv::Plain, false},
        {"在庫数", true, true, PlanCsv::Plain, false},
        {"生産数", false, true, PlanCsv::Plain, false},
    };
    c.keys = {"FO_", {"CHKS_SET_OR", "CHKS_BODY_OR"}, "OCOOL_", "OGRIDW", ""};
    c.clearColumns = {ocShipments, ocStock, ocProduction};
    c.recompute = [](PlanRow& r) { r[ocProduction] = Production(PlanInt(r[ocShipments]), PlanInt(r[ocStock])).Text(); };
    c.codeColumn = ocCode;
    c.saveQuestion = kOrderSaveQuestion;
    c.savedMessage = kOrderSaved;
    c.clearQuestion = kOrderClearQuestion;
    c.noCategoryMessage = kOrderNoCategory;
    c.sheetName = "生産計画";
    return c;
}

std::string OrderSearchSql(bool body, bool set, const std::string& find) {
    std::string list;
    if (body) list = "2";
    if (set) list += list.empty() ? "3" : ",3";
    if (list.empty()) return {};
    std::string sql = "SELECT MasItem.CD,MasItem.NAME FROM MasItem WHERE MasItem.KBN IN (" + list + ")";
    if (!Trim(find).empty()) sql += " AND MasItem.CD LIKE '" + SqlEsc(find) + "*'";
    return sql + " ORDER BY MasItem.CD";
}

namespace {

// The columns of a stored plan row, in the order the statements below read
// them.
const char* const kPlanColumns = "OYM, CD, \"ORDER\", ZAIKO, SEISAN";

// The stamp of the plan row whose five columns begin at column first of st
// (a null apart from 0): what a save compares with what the search or
// velmo-cli read.
std::string PlanRowStamp(const Statement& st, int first) {
    std::vector<Variant> v;
    for (int i = 0; i < 5; ++i) v.push_back(st.Column(first + i));
    return RowStampOf(v);
}

}  // namespace

bool IsPlannedItem(clsDao& dao, const std::string& code) {
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT KBN FROM MasItem WHERE CD = '" + SqlEsc(code) + "'");
    bool planned = !rs.IsEOF() && (rs.Int("KBN") == 2 || rs.Int("KBN") == 3);
    rs.Close();
    return planned;
}

std::string OrderPlanStamp(clsDao& dao, const std::string& monthKey, const std::string& code) {
    Database& db = OpenDatabaseOf(&dao);
    auto st = db.Prepare(std::string("SELECT ") + kPlanColumns + " FROM OrderPlan WHERE OYM = ? AND CD = ?", true);
    st->BindText(1, monthKey);
    st->BindText(2, code);
    return st->Step() ? PlanRowStamp(*st, 0) : std::string();
}

std::string OrderChangedMessage(const std::string& monthKey, const std::string& code) {
    return ChangedSinceSearchMessage("生産計画 " + monthKey + " 品番[" + code + "]");
}

std::vector<PlanRow> SearchOrderPlan(clsDao& dao, bool body, bool set, const std::string& find,
                                     const std::string& monthKey, std::vector<PlanStamp>* stamps) {
    std::vector<PlanRow> rows;
    if (stamps) stamps->clear();
    std::string sql = OrderSearchSql(body, set, find);
    if (sql.empty()) return rows;
    // One statement: the items of the search, each with its plan row of the
    // month, if any (the month a bound value).
    const std::string head = "SELECT MasItem.CD,MasItem.NAME FROM MasItem WHERE";
    sql =
        "SELECT MasItem.CD, MasItem.NAME, OrderPlan.OYM, OrderPlan.CD AS PCD, OrderPlan.[ORDER], OrderPlan.ZAIKO, "
        "OrderPlan.SEISAN FROM MasItem LEFT JOIN OrderPlan ON (OrderPlan.CD = MasItem.CD) AND (OrderPlan.OYM = '" +
        SqlEsc(monthKey) + "') WHERE" + sql.substr(head.size());
    auto st = OpenDatabaseOf(&dao).PrepareJet(sql);
    while (st->Step()) {
        // A missing number of a stored row reads 0, as no row does.
        auto number = [&](int c) { return st->ColumnIsNull(c) ? 0LL : st->Column(c).AsInt(); };
        long long shipments = number(4), stock = number(5);
        if (stamps) stamps->push_back(st->ColumnIsNull(3) ? std::string() : PlanRowStamp(*st, 2));
        rows.push_back({st->ColumnText(0), st->ColumnText(1), std::to_string(shipments), std::to_string(stock),
                        Production(shipments, stock).Text()});
    }
    return rows;
}

sOrderValues OrderValues(const std::string& code, long long shipments, long long stock) {
    sOrderValues v;
    v.code = code;
    v.shipments = shipments;
    v.stock = stock;
    v.production = Production(shipments, stock).whole;
    return v;
}

sOrderValues OrderValuesOf(const PlanRow& row) {
    return OrderValues(row.at(ocCode), PlanInt(row.at(ocShipments)), PlanInt(row.at(ocStock)));
}

std::string OrderRangeMessage(const std::vector<sOrderValues>& rows) {
    auto out = [](long long v) { return v < -32768 || v > 32767; };
    for (const auto& r : rows) {
        const char* column = out(r.shipments)    ? "出荷数"
                             : out(r.stock)      ? "在庫数"
                             : out(r.production) ? "生産数"
                                                 : nullptr;
        if (column)
            return "品番[" + r.code + "]の" + column + "が -32768～32767 の範囲を超えています。\n保存できません。";
    }
    return {};
}

sPlanSaveResult SaveOrderPlan(clsDao& dao, IniFile& ini, const std::string& monthKey,
                              const std::vector<sOrderValues>& rows, const std::string& today) {
    sPlanSaveResult result;
    result.message = OrderRangeMessage(rows);
    if (!result.message.empty()) return result;
    // The month's rows by their code as the key compares it: as stored when
    // the save begins, then as this save writes them.
    std::unordered_map<std::string, std::string> stored;
    try {
        // Under the month's lock: an explosion of the month reads the plan
        // as it was before this save or as it is after it, never half of it.
        WriteTransaction tx(OpenDatabaseOf(&dao), MonthLockName(monthKey));
        Database& db = tx.Db();
        HistoryOf(db).Watch(hist::kPlan, {{"OYM", monthKey}});
        // The month's rows as stored now (by their code as the key compares
        // it): the row read for each listed row must still be there as it
        // was (a code given twice is checked before this save's first write
        // of it); a row added meanwhile where none was read refuses too.
        {
            auto st = db.Prepare(std::string("SELECT ") + kPlanColumns + " FROM OrderPlan WHERE OYM = ?");
            st->BindText(1, monthKey);
            while (st->Step()) stored.emplace(FoldCode(st->ColumnView(1)), PlanRowStamp(*st, 0));
        }
        std::set<std::string> checked;
        for (const auto& r : rows) {
            std::string key = FoldCode(r.code);
            if (!checked.insert(key).second || !r.readStamp) continue;
            auto it = stored.find(key);
            if ((it == stored.end() ? std::string() : it->second) != *r.readStamp) {
                result.message = OrderChangedMessage(monthKey, r.code);
                return result;
            }
        }
        // Every row written, in order: an update of the row there (exactly
        // that one row), else a new row.
        auto update = db.Prepare(
            "UPDATE OrderPlan SET OYM = ?, CD = ?, \"ORDER\" = ?, ZAIKO = ?, SEISAN = ? WHERE OYM = ? AND CD = ?");
        auto insert = db.Prepare("INSERT INTO OrderPlan (" + std::string(kPlanColumns) + ") VALUES (?, ?, ?, ?, ?)");
        for (size_t i = 0; i < rows.size(); ++i) {
            const sOrderValues& r = rows[i];
            const std::vector<Variant> v = {Variant(monthKey), Variant(r.code), Variant(r.shipments), Variant(r.stock),
                                            Variant(r.production)};
            std::string key = FoldCode(r.code);
            auto it = stored.find(key);
            Statement& st = it == stored.end() ? *insert : *update;
            st.Reset();
            for (size_t k = 0; k < v.size(); ++k) st.Bind(static_cast<int>(k) + 1, v[k]);
            if (it != stored.end()) {
                st.BindText(6, monthKey);
                st.BindText(7, r.code);
                st.ExpectChanges(1);
            }
            st.StepQueued(static_cast<long long>(i));
            stored[key] = RowStampOf(v);
        }
        update.reset();
        insert.reset();
        // The month's record in the data: its plan saved now.
        RecordPlanSaved(db, monthKey, PlanStateTime());
        // The marks after the commit: the plan is saved whether or not the
        // settings file can be written (nothing decides on the marks).
        tx.AfterCommit([&] {
            ini.WriteString("SupEnt", monthKey, "");
            ini.WriteString("OdrEnt", monthKey, today);
        });
        tx.Commit();
    } catch (const VelmoError& e) {
        // A row that an update no longer found is named.
        long long tag = dynamic_cast<const StaleRowError*>(&e) ? dao.GetDatabase()->FailedTag() : -1;
        result.message = tag >= 0 && static_cast<size_t>(tag) < rows.size()
                             ? OrderChangedMessage(monthKey, rows[static_cast<size_t>(tag)].code)
                             : std::string("生産計画ﾃｰﾌﾞﾙを更新できませんでした。\n") + e.what();
        return result;
    }
    // What is stored now, for the next save of the same rows.
    for (const auto& r : rows)
        result.stamps.push_back(r.readStamp ? PlanStamp(stored[FoldCode(r.code)]) : std::nullopt);
    result.ok = true;
    return result;
}

std::string TodayKey() { return NowText("%Y%m%d"); }

ReportSnapshot OrderReport(const std::vector<PlanRow>& rows, const std::string& monthTitle) {
    ReportSnapshot r;
    r.id = ReportId::Order;
    r.title = GetReportInfo(ReportId::Order).title;
    r.month = monthTitle;
    for (const auto& row : rows) r.lines.push_back(row);
    return r;
}
