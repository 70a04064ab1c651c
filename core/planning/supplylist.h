// The list of the procurement support window (TfrmSup): the exploded Supply
// rows of one month for units and parts, with their procurement data, the
// packages to order and the amounts; the recomputation when the stock of a
// row is edited; the save of need and stock; the print lines.
//
// A row is the 13 cell texts of the window's grid, in column order:
//  0 手配先区分  1 手配先  2 品区分 (hidden)  3 品番  4 通称名  5 必要数
//  6 在庫数 (editable)  7 調達数  8 荷姿入り数  9 発注数  10 手配荷姿
//  11 調達単価  12 調達金額
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/planning/planframe.h"
#include "core/reports/reportdata.h"

class clsDao;

// What a row of the list was stored with when read: its need and stock.
std::string SupplyStamp(const std::string& need, const std::string& stock);
// A stock save over a row changed since the list was read.
std::string SupplyChangedMessage(const std::string& monthKey, const std::string& code);

// Messages of the list.
extern const char* const kSupNoCategory;  // neither box checked
extern const char* const kSupNotCurrent;  // the month is not exploded since its plan changed
extern const char* const kSupSaveQuestion;
extern const char* const kSupSaved;
extern const char* const kSupClearQuestion;

enum SupColumn {
    kSupTehaiKbn = 0,
    kSupTehaiSaki,
    kSupHinKbn,
    kSupCode,
    kSupName,
    kSupNeed,
    kSupStock,
    kSupSupply,
    kSupPerPackage,
    kSupPackages,
    kSupPackageForm,
    kSupPrice,
    kSupAmount,
    kSupColumnCount
};

// The window's description on the planning frame: the 13 columns (column 2
// hidden, column 6 editable, the numbers right-aligned; the texts quoted and
// the numbers through CleanNumber in the CSV output), keys FS_*,
// CHKS_UNIT_SU / CHKS_PARTS_SU (the unit box, then the parts box), SCOOL_*,
// SGRIDW0-12, CHKS_DATES_SU (the CSV dialog's box 発注期限を出力する), the recomputation SupRecompute, Clear of column
// 6, its questions.
sPlanFrameConfig SupplyFrameConfig();

// The sheet of a row when the list is written one sheet per supplier: rows
// of one procurement category and source share a sheet, named by the
// partner's code and name ("S001 丸栄鋼材"; own supply "自達 <warehouse>";
// a partner not found, the category alone).
sPlanSheet SupPartnerSheet(const PlanRow& row);

// Packages to order: the smallest whole number not below supply / per
// package, 0 when the quantity per package is 0 (or not a number), never
// below 0.
double SupPackages(double supply, double perPackage);

// After an edit of the stock cell (every keystroke): 調達数, 発注数 and
// 調達金額 of the row from its need, stock, quantity per package and price.
void SupRecompute(std::vector<std::string>& row);

// The twelve texts of a repSup line: the mark ("□" unit, "＊" parts), a
// blank and the code in the third place.
std::vector<std::string> SupPrintLine(const std::vector<std::string>& row);

// The status after an explosion: "所要展開: <yyyy>年<mm>月 <n>件", n the
// Supply rows written for the month.
std::string SupExplodedText(int year, int month, size_t rows);

// repSup of the rows: the month title and the twelve texts per row.
ReportSnapshot SupplyReport(const std::vector<std::vector<std::string>>& rows, const std::string& monthTitle);

class clsSupplyList {
public:
    explicit clsSupplyList(clsDao* dao) : dao_(dao) {}

    // The search of the window for the month: units (category 1) and parts
    // (category 0) as the boxes say, codes starting with the text (when it
    // holds more than blanks), each listed only when it is the managed child
    // of some structure line; ordered by procurement category, partner code,
    // item code. The month check is the caller's (IsSupplyCurrent). With
    // stamps: per row the need and stock stored as read (SupplyStamp), for
    // the save.
    std::vector<std::vector<std::string>> Search(const std::string& monthKey, bool unit, bool parts,
                                                 const std::string& text, std::vector<PlanStamp>* stamps = nullptr);
    // The same rows handed to each one at a time as they are read, in the
    // list's order, instead of held (a listing of any size). With stamps,
    // stamp is the row's SupplyStamp, else "".
    using RowFn = std::function<void(std::vector<std::string>& row, std::string& stamp)>;
    void Each(const std::string& monthKey, bool unit, bool parts, const std::string& text, const RowFn& each,
              bool stamps = false);

    // 1 when the item is marked managed (KFLG = 1) as the child of at least
    // one structure line, else 0. Read once per list.
    int IsManagedChild(const std::string& code);
    // The child codes of the managed lines, read once per search.
    void ReadManagedChildren();

    // Saves the stock typed into the rows (column 6: an integer, 0 for text
    // that is not one) in one transaction under the month's lock: ZAIKO, and
    // SUPPLY = the need stored now - stock. NEED and the other columns are
    // never written, and no month becomes current or out of date by it.
    // With stamps (one per row, as Search kept them): a row whose stock is
    // the one read is left alone; a row whose need or stock was changed
    // since the list was read (by an explosion or another user), or is gone,
    // refuses the whole save, naming the month and the item. A stock or a
    // quantity to procure beyond +-2^53 refuses it, naming the item. Returns
    // "" when saved (stamps then hold what is stored now), else the message,
    // with nothing written. Engine errors propagate, with nothing written.
    std::string SaveSupply(const std::string& monthKey, const std::vector<std::vector<std::string>>& rows,
                           std::vector<PlanStamp>* stamps = nullptr);

private:
    clsDao* dao_;
    bool managedRead_ = false;
    // The folded codes, each managedText_[at, at + size), sorted: a list of
    // a large structure holds a few bytes per code instead of a set node.
    std::string managedText_;
    struct Managed {
        uint32_t at, size;
    };
    std::vector<Managed> managed_;
};
