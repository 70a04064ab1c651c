// 構成比較: the structure below code A compared with the structure below code
// B, in the same data or B in another data file or server database (the same
// code in last month's copy of the file is the usual case).
//
// One level: the direct lines of A and of B, paired by child code as the key
// columns compare (ASCII case folded): a child only below B is added (+),
// only below A removed (-), below both with another quantity, managed flag
// or check flag changed (~), otherwise unchanged (=).
//
// All levels: every item below the root on some path, with its total
// quantity per one unit of the root, the sum over every path of the product
// of the quantities on the path (what the explosion would need for a
// production of 1, every line counted whatever its flags), paired by code
// in the same way; changed (~) when the totals differ. The sums are exact
// (64-bit totals, 128-bit sums); a total beyond ±2^53 refuses the
// comparison naming the item, and so does a loop stored below a root,
// named as the structure window names it.
//
// Each side's cost total is the structure window's 費用計 of its root (the
// roll-up of clsStructure, one level or all levels as compared), in the
// prices of its own data.
#pragma once
#include <string>
#include <vector>

#include "core/reports/reportdata.h"

class clsDao;

// One side of a comparison: the code, in the data of dao. where names the
// data in messages ("" for the one data of a comparison within one data).
struct sCompareSide {
    clsDao* dao = nullptr;
    std::string code;
    std::string where;
};

struct sCompareRow {
    char Mark = '=';   // '+' only in B, '-' only in A, '~' changed, '=' unchanged
    std::string Code;  // as B's line spells it, else as A's
    std::string Name;  // of B's item, else of A's
    bool InA = false, InB = false;
    long long QtyA = 0, QtyB = 0;
    int KflgA = 0, CflgA = 0, KflgB = 0, CflgB = 0;  // one level
};

struct sCompareResult {
    bool AllLevels = false;
    std::string CodeA, CodeB;  // the roots as their data hold them
    std::string NameA, NameB;
    // Every row, unchanged ones included, in the order of the lists: by
    // code, compared by its Shift-JIS bytes.
    std::vector<sCompareRow> Rows;
    int Added = 0, Removed = 0, Changed = 0, Unchanged = 0;
    double CostA = 0, CostB = 0;
};

// Compares; raises StructToolError when a root is not an item of its data,
// for a stored loop and for a total out of range.
sCompareResult CompareStructures(const sCompareSide& a, const sCompareSide& b, bool allLevels);

// The texts of a row: MARK, CODE, NAME, QTY_A, QTY_B (empty for the side
// without the item), then for one level KFLG_A, CFLG_A, KFLG_B, CFLG_B.
std::vector<std::string> CompareRowTexts(const sCompareRow& row, bool allLevels);
// The counts and the cost totals: "追加: N", "削除: N", "変更: N",
// "費用計: COST_A → COST_B" (costs in "#,##0.##").
std::vector<std::string> CompareSummaryTexts(const sCompareResult& r);
// The rows shown or written: every row with all, else those that differ.
std::vector<const sCompareRow*> CompareShownRows(const sCompareResult& r, bool all);
// The CSV file of the shown rows: a header line, then the texts of each row
// (Shift-JIS, CR LF). False, with the refusal in error, when a text holds a
// character Shift-JIS cannot hold.
bool CompareCsvBytes(const sCompareResult& r, bool all, std::string& bytes, std::string& error);
// The printout (repCompare): the texts of the shown rows, the flags as "○";
// the subtitle names each side (code, name, data) on a line of its own and
// gives the counts and the cost totals on a third.
ReportSnapshot CompareReport(const sCompareResult& r, bool all, const std::string& whereA, const std::string& whereB);
