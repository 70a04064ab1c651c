/*
 * Reads the items of a label run with one query and matches them back to the requested codes
 * through FoldCode. The caller's order and spelling of the codes therefore decide the output.
 * ReadLabelItems yields one label per requested code. SupplyLabelItems takes each procurement
 * row's code and its label count.
 */
#include "core/labels/labelitems.h"

#include <algorithm>
#include <unordered_map>

#include "common/ucommon.h"
#include "core/planning/supplylist.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "datastore/engine.h"

namespace {

// The items of the codes by their folded code.
std::unordered_map<std::string, sLabelItem> ItemsByCode(clsDao* dao, const std::vector<std::string>& codes) {
    std::unordered_map<std::string, sLabelItem> found;
    SelectItemsByCode(dao, codes, [&](Statement& st) {
        sLabelItem it;
        it.code = st.ColumnText(StatementColumn(st, "CD"));
        it.name = st.ColumnText(StatementColumn(st, "NAME"));
        it.spec = st.ColumnText(StatementColumn(st, "KIKAKU"));
        it.janKind = st.ColumnInt(StatementColumn(st, "JANKBN"));
        it.jan = st.ColumnText(StatementColumn(st, "JANCODE"));
        // emplace keeps the first row when two stored codes fold to the same key.
        found.emplace(FoldCode(it.code), std::move(it));
    });
    return found;
}

}  // namespace

std::vector<sLabelItem> ReadLabelItems(clsDao* dao, const std::vector<std::string>& codes,
                                       std::vector<std::string>* missing) {
    auto found = ItemsByCode(dao, codes);
    std::vector<sLabelItem> out;
    // A code listed twice yields its item twice.
    for (const auto& code : codes) {
        auto f = found.find(FoldCode(code));
        if (f != found.end())
            out.push_back(f->second);
        else if (missing)
            missing->push_back(code);
    }
    return out;
}

long long SupplyLabelCount(const std::vector<std::string>& row) {
    // Text that StrToIntDef cannot read counts as 0, and a negative figure is raised to 0.
    return std::max(0LL, StrToIntDef(CleanNumber(row[kSupPackages], false), 0));
}

std::vector<sLabelItem> SupplyLabelItems(clsDao* dao, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> codes;
    for (const auto& r : rows) codes.push_back(r[kSupCode]);
    auto found = ItemsByCode(dao, codes);
    std::vector<sLabelItem> out;
    // An item deleted since the list was read has no label.
    for (const auto& r : rows) {
        auto f = found.find(FoldCode(r[kSupCode]));
        if (f == found.end()) continue;
        out.push_back(f->second);
        // A row with 0 packages still yields an item with count 0, which PlanLabels leaves without
        // labels or design.
        out.back().count = SupplyLabelCount(r);
    }
    return out;
}
