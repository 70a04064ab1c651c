/*
 * Backs the procurement support grid: its columns, the recomputation of supply, packages and
 * amount after stock is typed, the sheet and print forms of a row, and the search and save of a
 * month's Supply rows. clsSupplyList::Each joins Supply with items and partners, drops rows whose
 * code is not a child of a managed structure line (a sorted list read once per search), and hands
 * each row with a "need|stock" stamp to a callback; Search collects them. SaveSupply writes only
 * rows whose stock changed, under the month's lock, and refuses the whole save when a stored need
 * or stock no longer matches its stamp or a value leaves the exact range.
 */
#include "core/planning/supplylist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "common/ucommon.h"
#include "core/planning/explosion.h"
#include "core/planning/planrules.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udao.h"

const char* const kSupNoCategory = "検索する区分(ﾕﾆｯﾄ/ﾊﾟｰﾂ)を選択してください。\n";
const char* const kSupNotCurrent = "未更新です。展開処理を行ってください。";
const char* const kSupSaveQuestion = "発注ﾃﾞｰﾀを更新しますか？\n";
const char* const kSupSaved = "発注ﾃﾞｰﾀを更新しました。";
const char* const kSupClearQuestion = "在庫数をクリアしてもよろしいですか？\n";

namespace {

// A number as a stamp holds it: exactly, in its shortest form.
std::string StampOf(double v) {
    // Without a format, to_chars gives the shortest text that reads back as the same double, so
    // equal stamps mean equal numbers; 64 bytes are ample for any double.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A number of a cell: its value, or 0 when the text is empty or not a number.
double CellNumber(const std::string& text) { return ParseFloat(text).value_or(0); }

long long CellInt(const std::string& text) { return PlanInt(text); }

}  // namespace

sPlanFrameConfig SupplyFrameConfig() {
    sPlanFrameConfig c;
    const PlanCsv T = PlanCsv::Quoted, N = PlanCsv::Number;
    c.columns = {
        {"手配先区分", false, false, T, false},
        {"手配先", false, false, T, false, false, true},
        {"品区分", false, false, T, true},
        {"品番", false, false, T, false},
        {"通称名", false, false, T, false, false, true},
        {"必要数", false, true, N, false},
        {"在庫数", true, true, N, false},
        {"調達数", false, true, N, false},
        {"荷姿入り数", false, true, N, false},
        {"発注数", false, true, N, false},
        {"手配荷姿", false, false, T, false},
        {"調達単価", false, true, N, false},
        {"調達金額", false, true, N, false},
    };
    // The same kinds of settings keys as the production plan's, in the same order; here the fifth
    // is set, where the production plan's is empty.
    c.keys = {"FS_", {"CHKS_UNIT_SU", "CHKS_PARTS_SU"}, "SCOOL_", "SGRIDW", "CHKS_DATES_SU"};
    // Clear empties the stock; 調達数, 発注数 and 調達金額 follow as after
    // typing, and Save stores SUPPLY = need - stock.
    c.clearColumns = {kSupStock};
    c.recompute = SupRecompute;
    c.codeColumn = kSupCode;
    c.saveQuestion = kSupSaveQuestion;
    c.savedMessage = kSupSaved;
    c.clearQuestion = kSupClearQuestion;
    c.noCategoryMessage = kSupNoCategory;
    // The package count and amount take the Count pattern and the price Money; the other columns
    // keep what their entries give.
    c.columns[kSupPackages].xlsx = XlsxPattern::Count;
    c.columns[kSupPrice].xlsx = XlsxPattern::Money;
    c.columns[kSupAmount].xlsx = XlsxPattern::Count;
    c.sheetName = "発注支援";
    return c;
}

sPlanSheet SupPartnerSheet(const PlanRow& row) {
    const std::string& kind = row.at(kSupTehaiKbn);
    const std::string& source = row.at(kSupTehaiSaki);
    sPlanSheet s;
    // The tab keeps kind and source apart, so one source under two kinds gives two keys.
    s.key = kind + '\t' + source;
    // Without a source the sheet is named by the kind alone; a self-supplied row has a warehouse
    // as its source, so its name keeps the kind in front.
    if (source.empty()) {
        s.name = kind;
    } else if (kind == "自達") {
        s.name = kind + " " + source;
    } else {
        // "S001:丸栄鋼材" -> "S001 丸栄鋼材" (a colon cannot stand in a sheet name)
        s.name = source;
        size_t colon = s.name.find(':');
        if (colon != std::string::npos) s.name[colon] = ' ';
    }
    return s;
}

std::string SupExplodedText(int year, int month, size_t rows) {
    return "所要展開: " + PlanMonthTitle(year, month) + " " + std::to_string(rows) + "件";
}

ReportSnapshot SupplyReport(const std::vector<std::vector<std::string>>& rows, const std::string& monthTitle) {
    ReportSnapshot r;
    r.id = ReportId::Sup;
    r.title = GetReportInfo(ReportId::Sup).title;
    r.month = monthTitle;
    for (const auto& row : rows) r.lines.push_back(SupPrintLine(row));
    return r;
}

double SupPackages(double supply, double perPackage) {
    // A zero, infinite or NaN count per package gives no packages instead of a division by zero.
    // Example: supply 25 at 10 per package gives ceil(2.5) = 3; a zero, negative or NaN quotient
    // gives 0.
    if (perPackage == 0 || !std::isfinite(perPackage)) return 0;
    double p = std::ceil(supply / perPackage);
    return p > 0 ? p : 0;
}

void SupRecompute(std::vector<std::string>& row) {
    // Need and stock are taken as whole numbers; supply.value, the double, feeds the package
    // count, so a difference beyond 64 bits still gives a number.
    sPlanDifference supply = Supply(CellInt(row[kSupNeed]), CellInt(row[kSupStock]));
    row[kSupSupply] = supply.Text();
    // A per-package text of exactly "0" gives 0 without parsing; empty or non-numeric text also
    // gives 0, and then no packages.
    double perPackage = row[kSupPerPackage] != "0" ? CellNumber(row[kSupPerPackage]) : 0;
    double packages = SupPackages(supply.value, perPackage);
    row[kSupPackages] = FormatInteger(packages);
    // Example: need 100, stock 30 give supply 70; at 12 per package that is ceil(5.83) = 6
    // packages, and a price of 150 gives 150 × 6 × 12 = 10800.
    row[kSupAmount] = FormatInteger(CellNumber(row[kSupPrice]) * packages * perPackage);
}

std::vector<std::string> SupPrintLine(const std::vector<std::string>& row) {
    // The item category is not printed itself; it becomes this mark, □ for the text Each gives
    // units and ＊ for anything else.
    std::string mark = row[kSupHinKbn] == "ﾕﾆｯﾄ" ? "□" : "＊";
    return {row[kSupTehaiKbn],    row[kSupTehaiSaki],  mark + " " + row[kSupCode],
            row[kSupName],        row[kSupNeed],       row[kSupStock],
            row[kSupSupply],      row[kSupPrice],      row[kSupAmount],
            row[kSupPackageForm], row[kSupPerPackage], row[kSupPackages]};
}

// Returns 1 when the code, folded as the key column compares codes, is among the managed child
// codes, else 0, by a binary search of the sorted list.
int clsSupplyList::IsManagedChild(const std::string& code) {
    auto text = [&](const Managed& m) { return std::string_view(managedText_).substr(m.at, m.size); };
    ReadManagedChildren();
    std::string folded = FoldCode(code);
    auto it = std::lower_bound(managed_.begin(), managed_.end(), std::string_view(folded),
                               [&](const Managed& m, std::string_view f) { return text(m) < f; });
    return it != managed_.end() && text(*it) == folded ? 1 : 0;
}

void clsSupplyList::ReadManagedChildren() {
    auto text = [&](const Managed& m) { return std::string_view(managedText_).substr(m.at, m.size); };
    // Read once, until Each clears the flag; later calls reuse the list.
    if (!managedRead_) {
        // SELECT KFLG FROM iStruct WHERE KFLG = 1 AND CD2 = '<code>' for every
        // code at once: the child codes of the managed lines, compared as
        // the key column compares them.
        auto st = OpenDatabaseOf(dao_).PrepareJet("SELECT DISTINCT CD2 FROM iStruct WHERE KFLG = 1");
        while (st->Step()) {
            std::string folded = FoldCode(st->ColumnView(0));
            // Each entry is an offset and length into one shared string; views are made only when
            // comparing, because appending may move the string's buffer.
            managed_.push_back({static_cast<uint32_t>(managedText_.size()), static_cast<uint32_t>(folded.size())});
            managedText_ += folded;
        }
        managed_.shrink_to_fit();
        // Sorted by folded text, the order the lower_bound in IsManagedChild needs; codes that
        // fold alike may appear more than once, and the search finds any of them.
        std::sort(managed_.begin(), managed_.end(),
                  [&](const Managed& a, const Managed& b) { return text(a) < text(b); });
        managedRead_ = true;
    }
}

// Example: need 100 and stock 30 stored give "100|30"; a null need gives "|30".
std::string SupplyStamp(const std::string& need, const std::string& stock) { return need + "|" + stock; }

std::string SupplyChangedMessage(const std::string& monthKey, const std::string& code) {
    return "発注支援 " + monthKey + " 品番[" + code +
           "] は、読み込んだ後で所要展開または他のユーザーが変更しました。保存していません。"
           "検索し直してから入力してください。";
}

namespace {

// A stored number exactly, as a stamp holds it ("" for null).
std::string StampNumber(Statement& st, int c) {
    return st.ColumnIsNull(c) ? std::string() : StampOf(st.ColumnDouble(c));
}

}  // namespace

std::vector<std::vector<std::string>> clsSupplyList::Search(const std::string& monthKey, bool unit, bool parts,
                                                            const std::string& text, std::vector<PlanStamp>* stamps) {
    // When given, stamps ends with one entry per row, in the order of rows.
    if (stamps) stamps->clear();
    std::vector<std::vector<std::string>> rows;
    Each(
        monthKey, unit, parts, text,
        [&](std::vector<std::string>& row, std::string& stamp) {
            if (stamps) stamps->push_back(std::move(stamp));
            rows.push_back(std::move(row));
        },
        stamps != nullptr);
    return rows;
}

void clsSupplyList::Each(const std::string& monthKey, bool unit, bool parts, const std::string& text, const RowFn& each,
                         bool stamps) {
    // Both boxes give KBN IN (1,0); parts alone, or neither box, gives 0 alone; units are KBN 1.
    std::string kbn = unit && parts ? "1,0" : unit ? "1" : "0";
    std::string sql =
        "SELECT MasTori.NAME AS TNAME,MasItem.TEHAIKBN,MasTori.CD AS TCODE,Supply.CD,MasItem.NAME AS PNAME,"
        "Supply.NEED,Supply.ZAIKO,Supply.SUPPLY,MasItem.TANKA,MasItem.TEHAINI,MasItem.TEHAINISU,MasItem.KBN AS IKBN,"
        "MasItem.SOUKO FROM (Supply INNER JOIN MasItem ON Supply.CD = MasItem.CD) LEFT JOIN MasTori ON "
        "(MasItem.TEHAICD = MasTori.CD) AND (MasItem.TEHAIKBN = MasTori.KBN)  WHERE MasItem.KBN IN (" +
        kbn + ")";
    // The search text is a code prefix with the trailing * wildcard and its quotes doubled; blank
    // text adds no condition.
    if (!Trim(text).empty()) sql += " AND Supply.CD LIKE '" + SqlEsc(text) + "*'";
    sql += " AND Supply.OYM = '" + SqlEsc(monthKey) + "' ORDER BY  MasItem.TEHAIKBN,MasTori.CD,Supply.CD";

    // The managed list is read again for each search, so a structure changed since the last search
    // is seen.
    managedRead_ = false;
    managed_.clear();
    managedText_.clear();
    Database& db = OpenDatabaseOf(dao_);
    ReadTransaction tx(db);
    // The managed codes before the month's rows: a statement run while
    // another's rows are still coming makes a server's rows wait in memory.
    ReadManagedChildren();
    auto st = db.PrepareJet(sql);
    // Columns are found by name, so the select list's order can change without touching the reads
    // below.
    int tname = StatementColumn(*st, "TNAME"), tkbn = StatementColumn(*st, "TEHAIKBN"),
        tcode = StatementColumn(*st, "TCODE"), cd = StatementColumn(*st, "CD"), pname = StatementColumn(*st, "PNAME"),
        need = StatementColumn(*st, "NEED"), zaiko = StatementColumn(*st, "ZAIKO"),
        supply = StatementColumn(*st, "SUPPLY"), tanka = StatementColumn(*st, "TANKA"),
        tehaini = StatementColumn(*st, "TEHAINI"), nisu = StatementColumn(*st, "TEHAINISU"),
        ikbn = StatementColumn(*st, "IKBN"), souko = StatementColumn(*st, "SOUKO");
    // Stored values in their plain text form; a missing number reads 0.
    auto number = [&](int c) { return st->ColumnIsNull(c) ? 0.0 : st->Column(c).AsDouble(); };
    auto textOf = [&](int c) { return st->ColumnIsNull(c) ? std::string() : st->Column(c).AsText(); };

    std::string stamp;
    while (st->Step()) {
        std::string code = textOf(cd);
        // Rows whose code is not a child of a managed structure line are left out of the grid.
        if (!IsManagedChild(code)) continue;
        std::vector<std::string> row(kSupColumnCount);
        // A null category reads as 0, the self-supplied case.
        long long k = st->ColumnIsNull(tkbn) ? 0 : st->Column(tkbn).AsInt();
        // The partner as "code:name", empty only when both parts are empty; SupPartnerSheet later
        // turns the colon into a space.
        std::string partner = textOf(tcode).empty() && textOf(tname).empty() ? "" : textOf(tcode) + ":" + textOf(tname);
        switch (k) {
            case 0:
                row[kSupTehaiKbn] = "自達";
                row[kSupTehaiSaki] = textOf(souko);
                break;
            case 1:
                row[kSupTehaiKbn] = "仕入先";
                row[kSupTehaiSaki] = partner;
                break;
            case 2:
                row[kSupTehaiKbn] = "払出先";
                row[kSupTehaiSaki] = partner;
                break;
            default: break;  // a category the item dialog does not offer: both empty
        }
        row[kSupCode] = code;
        row[kSupName] = textOf(pname);
        // A null number shows as 0 here while its stamp keeps the null as an empty part, so a null
        // need and a stored 0 look alike in the grid but differ in the stamp.
        double n = number(need), z = number(zaiko), s = number(supply), price = number(tanka), per = number(nisu);
        row[kSupNeed] = FloatToStr(n);
        row[kSupStock] = FloatToStr(z);
        row[kSupSupply] = FloatToStr(s);
        row[kSupPrice] = FloatToStr(price);
        row[kSupPackageForm] = textOf(tehaini);
        row[kSupPerPackage] = FloatToStr(per);
        // Packages and amount come from the stored SUPPLY, not from need minus stock, so the grid
        // shows what was saved.
        double packages = SupPackages(s, per);
        row[kSupPackages] = FormatInteger(packages);
        row[kSupAmount] = FormatInteger(price * packages * per);
        // KBN 1 is a unit; any other value, null included, is parts.
        row[kSupHinKbn] = (st->ColumnIsNull(ikbn) ? 0 : st->Column(ikbn).AsInt()) == 1 ? "ﾕﾆｯﾄ" : "ﾊﾟｰﾂ";
        // The stamp keeps need and stock exactly as stored, for SaveSupply to compare before
        // writing.
        stamp = stamps ? SupplyStamp(StampNumber(*st, need), StampNumber(*st, zaiko)) : std::string();
        // The callback may move from the row and the stamp; both are rebuilt for the next row.
        each(row, stamp);
    }
}

std::string clsSupplyList::SaveSupply(const std::string& monthKey, const std::vector<std::vector<std::string>>& rows,
                                      std::vector<PlanStamp>* stamps) {
    // Stamps are used only when there is one per row; otherwise every row is written without a
    // check.
    const bool checked = stamps && stamps->size() == rows.size();
    // The rows to write: every row, or with stamps those whose stock differs
    // from the stock read.
    struct Put {
        size_t row;
        long long stock;
    };
    std::vector<Put> puts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        long long stock = CellInt(r[kSupStock]);
        // A stock outside ±kMaxExactNeed refuses the save before the transaction is opened.
        if (stock > kMaxExactNeed || stock < -kMaxExactNeed) return ExactRangeMessage(r[kSupCode], "在庫数");
        const PlanStamp& read = checked ? (*stamps)[i] : PlanStamp();
        // A row is skipped when the stamp's part after '|' equals the typed stock: with stamp
        // "100|30", typed 30 is skipped and typed 31 is written.
        if (read && read->substr(read->find('|') + 1) == StampOf(static_cast<double>(stock))) continue;
        puts.push_back({i, stock});
    }
    std::vector<std::pair<size_t, std::string>> written;  // row -> what is stored for it now
    try {
        // Under the month's lock, so an explosion or plan save of the month cannot run between the
        // check and the writes.
        WriteTransaction tx(OpenDatabaseOf(dao_), MonthLockName(monthKey));
        Database& db = tx.Db();
        // What is stored now for those rows, by their key as the key columns
        // compare it.
        struct Stored {
            std::string need, stock;
            double needValue = 0;
        };
        std::unordered_map<std::string, Stored> stored;
        std::vector<std::string> codes;
        for (const auto& p : puts) codes.push_back(rows[p.row][kSupCode]);
        // The stock written, for the history: the rows one by one, or the
        // whole month in one read when many are written.
        if (codes.size() > 32)
            HistoryOf(db).Watch(hist::kStock, {{"OYM", monthKey}});
        else
            for (const auto& code : codes) HistoryOf(db).Watch(hist::kStock, {{"OYM", monthKey}, {"CD", code}});
        // Only the codes to write are read, keyed by the folded code as the key columns compare
        // it.
        SelectByCodes(db, "SELECT CD, NEED, ZAIKO FROM Supply WHERE OYM = '" + SqlEsc(monthKey) + "' AND CD IN (",
                      codes, [&](Statement& st) {
                          Stored s{StampNumber(st, 1), StampNumber(st, 2), st.ColumnIsNull(1) ? 0 : st.ColumnDouble(1)};
                          stored.emplace(FoldCode(st.ColumnText(0)), std::move(s));
                      });
        auto put = db.Prepare("UPDATE Supply SET ZAIKO = ?, SUPPLY = ? WHERE OYM = ? AND CD = ?");
        for (const auto& p : puts) {
            const std::string& code = rows[p.row][kSupCode];
            auto it = stored.find(FoldCode(code));
            const PlanStamp& read = checked ? (*stamps)[p.row] : PlanStamp();
            // A row missing now, or whose stored need or stock differs from its stamp, refuses the
            // save; the return comes before Commit.
            if (it == stored.end() || (read && *read != SupplyStamp(it->second.need, it->second.stock)))
                return SupplyChangedMessage(monthKey, code);
            // The quantity to procure follows from the need stored now.
            // A need beyond what NEED holds exactly was not written by an
            // explosion; it cannot give an exact quantity either.
            if (std::fabs(it->second.needValue) > static_cast<double>(kMaxExactNeed))
                return ExactRangeMessage(code, "必要数");
            long long supply = 0;
            // Example: a stored need of 100 and typed stock 30 give SUPPLY 70; a difference
            // outside ±2^53 refuses.
            if (!ExactSupply(static_cast<long long>(it->second.needValue), p.stock, supply))
                return ExactRangeMessage(code, "調達数");
            put->Reset();
            // Bound as doubles, which ZAIKO and SUPPLY hold.
            put->Bind(1, static_cast<double>(p.stock));
            put->Bind(2, static_cast<double>(supply));
            put->BindText(3, monthKey);
            put->BindText(4, code);
            put->ExpectChanges(1);
            // Tagged with the row's index, so a StaleRowError can name the row through FailedTag.
            put->StepQueued(static_cast<long long>(p.row));
            // The stamp for the next save: the stored need with the stock just written.
            written.emplace_back(p.row, SupplyStamp(it->second.need, StampOf(static_cast<double>(p.stock))));
        }
        put.reset();
        tx.Commit();
    } catch (const StaleRowError&) {
        // A row gone since it was read: named, nothing written.
        long long row = dao_->GetDatabase()->FailedTag();
        // A tag that names no row is rethrown as it came.
        if (row < 0 || static_cast<size_t>(row) >= rows.size()) throw;
        return SupplyChangedMessage(monthKey, rows[static_cast<size_t>(row)][kSupCode]);
    }
    // Stamps change only after a commit, so a refused save leaves them as they were for a retry.
    if (checked)
        for (auto& [row, stamp] : written) (*stamps)[row] = std::move(stamp);
    // An empty message means the rows were saved.
    return "";
}
