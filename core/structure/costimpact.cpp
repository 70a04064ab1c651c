/*
 * Works out what a new unit price of one item does to the 費用計 of every item above it. Load must
 * come first: it reads the item's record, gathers each item above once through the parent search,
 * picks the roots that reach them all, and reads the structure below those roots into s_. Rows
 * then takes the before and after totals for every item above from one PriceEffects call on that
 * structure and sorts them by the size of the change. LoopMessage merges the loops found by the
 * upward search with those found by the walks below, naming each loop once.
 */
#include "core/structure/costimpact.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "common/exactsum.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/parentsearch.h"

clsCostImpact::clsCostImpact(clsDao* dao) : dao_(dao) {}

clsCostImpact::~clsCostImpact() = default;

void clsCostImpact::Load(const std::string& code) {
    code_ = code;
    item_.reset();
    ancestors_.clear();
    roots_.clear();
    searchLoops_.Clear();
    s_.reset();
    // Only the first record read for the code is kept; any further rows are ignored.
    SelectItemsByCode(dao_, {code}, [&](Statement& st) {
        if (!item_) item_ = clsItemReader(st).Read(st);
    });

    // The items above, each once (by key), in the order the search meets
    // them; and which of them hang below which.
    std::unordered_map<std::string, std::vector<std::string>> below;  // folded parent -> its children's folded codes
    {
        clsParentSearch up(dao_);
        up.LoadParentLines(code);
        searchLoops_ = up.Cycles();
        std::unordered_set<std::string> seen;
        // Starts at 1 because entry 0 of the search's lines is an empty placeholder. Each parent
        // is kept in ancestors_ as it is spelt on the first line met.
        for (size_t i = 1; i < up.Lines().size(); ++i) {
            const clsStructure::sData& l = up.Lines()[i];
            std::string p = FoldCode(l.ParentCode);
            below[p].push_back(FoldCode(l.ChildCode));
            if (seen.insert(p).second) ancestors_.push_back(l.ParentCode);
        }
    }
    // With nothing above, s_ stays empty: Rows then returns no rows and LoopMessage gives only
    // what the search met.
    if (ancestors_.empty()) return;

    // The structure below them: opened at the items above that nothing above
    // holds, and at any item a stored loop leaves unreached from those.
    std::unordered_set<std::string> held;  // folded codes some line above holds
    for (const auto& [p, children] : below) held.insert(children.begin(), children.end());
    std::vector<std::string>& roots = roots_;
    std::unordered_set<std::string> reached;
    auto reach = [&](const std::string& from) {
        std::vector<std::string> todo{FoldCode(from)};
        while (!todo.empty()) {
            std::string c = std::move(todo.back());
            todo.pop_back();
            if (!reached.insert(c).second) continue;
            auto it = below.find(c);
            if (it != below.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
        }
    };
    for (const std::string& a : ancestors_)
        if (!held.count(FoldCode(a))) {
            roots.push_back(a);
            reach(a);
        }
    // A stored loop with nothing above it leaves every one of its codes held. For A → B → A, the
    // first pass opens nothing, so this pass opens A; reach then marks B, so B is not opened as a
    // second root.
    for (const std::string& a : ancestors_)
        if (!reached.count(FoldCode(a))) {
            roots.push_back(a);
            reach(a);
        }
    s_ = std::make_unique<clsStructure>(dao_);
    s_->CdListInit(static_cast<int>(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i) s_->CdListAdd(static_cast<int>(i) + 1, roots[i]);
    s_->LoadStructure();
}

std::vector<sImpactRow> clsCostImpact::Rows(double newPrice) {
    OutOfRange.clear();
    std::vector<sImpactRow> rows;
    if (!s_) return rows;
    // effects[i] is read for ancestors_[i], so this relies on one effect per ancestor, in the same
    // order.
    std::vector<clsStructure::sPriceEffect> effects = s_->PriceEffects(ancestors_, code_, newPrice);
    const double change = newPrice - OldPrice();
    rows.reserve(ancestors_.size());
    for (size_t i = 0; i < ancestors_.size(); ++i) {
        const clsStructure::sPriceEffect& e = effects[i];
        sImpactRow r;
        r.Code = ancestors_[i];
        if (auto item = s_->FindItem(r.Code)) r.Name = item->Name;
        r.Before = e.Before;
        r.After = e.After;
        r.Quantity = e.Quantity;
        // The change times the quantity over every path. For a price going from 100 to 120 and a
        // quantity of 3, Diff is 60.
        r.Diff = change * e.Quantity;
        // Only the first such item, in ancestors_ order before the sort, is reported.
        if (OutOfRange.empty() && std::fabs(e.Quantity) > static_cast<double>(kMaxExactQuantity)) OutOfRange = r.Code;
        rows.push_back(std::move(r));
    }
    // Orders by absolute difference: -60 comes before 40. Equal sizes fall back to the folded code
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const sImpactRow& a, const sImpactRow& b) {
        double da = std::fabs(a.Diff), db = std::fabs(b.Diff);
        if (da != db) return da > db;
        return FoldLess(a.Code, b.Code);
    });
    return rows;
}

std::string clsCostImpact::LoopMessage() const {
    if (!s_) return searchLoops_.Message();
    // The walks below meet the loops of the search again, entered from
    // another of their codes: the log names each loop once.
    clsCycleLog all = searchLoops_;
    static const std::string kArrow = " → ";
    // Each text is split back into its codes at the arrows. For "B → A → B" the codes are B, A, B,
    // which Record keys the same as A → B → A from the search, so that loop is not named twice.
    for (const std::string& text : s_->Cycles().Texts()) {
        std::vector<std::string> codes;
        for (size_t from = 0;;) {
            size_t at = text.find(kArrow, from);
            codes.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + kArrow.size();
        }
        all.Record(codes);
    }
    return all.Message();
}

// Adds the four costs in array order. Floating-point sums depend on that order, so the result
// matches only a sum taken in the same order.
double PriceOfCosts(const std::array<double, 4>& costs) {
    double total = 0;
    for (double c : costs) total += c;
    return total;
}
