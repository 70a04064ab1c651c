#include "core/planning/productionplan.h"

#include <ctime>
#include <memory>
#include <set>

#include "common/ucommon.h"
#include "common/verror.h"
#include "core/planning/planrules.h"
#include "core/planning/planstate.h"
#include "core/records/changed.h"
#include "core/records/keys.h"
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
    c.keys = {"FO_", {"CHKS_SET_OR", "CHKS_BODY_OR"}, "OCOOL_", "OGRIDW"};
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

std::string OrderPlanRowSql(const std::string& monthKey, const std::string& code) {
    // The whole row: its fingerprint covers every column.
    return "SELECT * FROM OrderPlan WHERE OYM = '" + SqlEsc(monthKey) + "' AND CD = '" + SqlEsc(code) + "'";
}

namespace {
std::string StampOf(clsDaoRs& rs) { return rs.IsEOF() ? std::string() : rs.RowStamp(); }
}  // namespace

bool IsPlannedItem(clsDao& dao, const std::string& code) {
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT KBN FROM MasItem WHERE CD = '" + SqlEsc(code) + "'");
    bool planned = !rs.IsEOF() && (rs.Int("KBN") == 2 || rs.Int("KBN") == 3);
    rs.Close();
    return planned;
}

std::string OrderPlanStamp(clsDao& dao, const std::string& monthKey, const std::string& code) {
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset(OrderPlanRowSql(monthKey, code));
    std::string stamp = StampOf(rs);
    rs.Close();
    return stamp;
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
    clsDaoRs rs(dao.GetDatabase());
    clsDaoRs plan(dao.GetDatabase());
    rs.OpenRecordset(sql);
    while (!rs.IsEOF()) {
        std::string code = rs.Text("CD");
        std::string name = rs.Text("NAME");
        long long shipments = 0, stock = 0;
        plan.OpenRecordset(OrderPlanRowSql(monthKey, code));
        if (!plan.IsEOF()) {
            shipments = plan.Int("ORDER");
            stock = plan.Int("ZAIKO");
        }
        if (stamps) stamps->push_back(StampOf(plan));
        plan.Close();
        rows.push_back(
            {code, name, std::to_string(shipments), std::to_string(stock), Production(shipments, stock).Text()});
        rs.MoveRecord(0);
    }
    rs.Close();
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
    // Under the month's lock: an explosion of the month reads the plan as it
    // was before this save or as it is after it, never half of it.
    try {
        if (!dao.GetDatabase()) throw EngineError("データファイルが開かれていません。");
        dao.GetDatabase()->BeginLocked(MonthLockName(monthKey));
    } catch (const VelmoError& e) {
        result.message = std::string("生産計画ﾃｰﾌﾞﾙを更新できませんでした。\n") + e.what();
        return result;
    }
    try {
        clsDaoRs rs(dao.GetDatabase());
        std::set<std::string> written;  // codes as the key compares them (ASCII case folded)
        for (const auto& r : rows) {
            rs.OpenRecordset(OrderPlanRowSql(monthKey, r.code));
            // The row as stored now must be the one read (a code given twice
            // is checked before this save's first write of it); the update
            // then finds the row again only if nobody changes it meanwhile,
            // and an insert meets a row added meanwhile as a duplicate key.
            bool first = written.insert(FoldCode(r.code)).second;
            if (first && r.readStamp && StampOf(rs) != *r.readStamp) {
                rs.Close();
                dao.EndTrans(0);
                result.message = OrderChangedMessage(monthKey, r.code);
                return result;
            }
            rs.EditMode(rs.IsEOF() ? 0 : 1);
            rs.SetField("OYM", Variant(monthKey));
            rs.SetField("CD", Variant(r.code));
            rs.SetField("ORDER", Variant(r.shipments));
            rs.SetField("ZAIKO", Variant(r.stock));
            rs.SetField("SEISAN", Variant(r.production));
            rs.EditMode(2);
            rs.Close();
        }
        // What is stored now, for the next save of the same rows.
        for (const auto& r : rows)
            result.stamps.push_back(r.readStamp ? PlanStamp(OrderPlanStamp(dao, monthKey, r.code)) : std::nullopt);
        // The month's record in the data: its plan saved now.
        RecordPlanSaved(*dao.GetDatabase(), monthKey, PlanStateTime());
        // The marks go before the commit: a settings file that cannot be
        // written leaves the plan as it was rather than a saved plan whose
        // procurement data still reads as current.
        ini.WriteString("SupEnt", monthKey, "");
        ini.WriteString("OdrEnt", monthKey, today);
    } catch (const VelmoError& e) {
        dao.EndTrans(0);
        result.message = std::string("生産計画ﾃｰﾌﾞﾙを更新できませんでした。\n") + e.what();
        result.stamps.clear();
        return result;
    }
    if (dao.EndTrans(1) != 0) {
        dao.EndTrans(0);
        result.stamps.clear();
        return result;  // reported by the connection
    }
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
