// 構成比較 (structcompare.h), and what it reads and sums from the structure
// memory: the direct lines of a root, and the totals over every path.
#include "core/structure/structcompare.h"

#include <unordered_map>

#include "common/exactsum.h"
#include "common/formats/csv.h"
#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/records/listsort.h"
#include "core/records/reading.h"
#include "core/structure/structtools.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"

// ---------------------------------------------------------------------------
// The memory side

void clsStructure::LoadDirectLines(const std::string& code) {
    // Reads a single level. The root's number goes to LinesOf, and the lines it returns are
    // appended inside one read transaction. The root's items are read after the scope closes.
    Clear();
    CdListInit(1);
    CdListAdd(1, code);
    {
        LoadScope end{*this};
        ReadTransaction tx(Db());
        int id = Id(code);
        std::vector<Row> rows = LinesOf(id, {id});
        for (const Row& r : rows) AppendLine(r);
        // A code read this way gets state 2 when it has no lines and 3 when it has some.
        loadState_[static_cast<size_t>(id)] = rows.empty() ? 2 : 3;
    }
    LoadRootItems();
}

std::optional<clsStructure::sMstData> clsStructure::FindItemFolded(const std::string& code) const {
    int i = ItemIndex(code);
    // An index of 0 means no item. When the exact spelling has none, the item of the first other
    // spelling of the same key that has one is taken, and later spellings are ignored.
    if (!i)
        ForEachVariant(code, [&](int id) {
            if (!i) i = itemOf_[static_cast<size_t>(id)];
        });
    if (!i) return std::nullopt;
    return ItemAt(static_cast<size_t>(i));
}

// Gives every code reachable below code the sum, over all paths, of the product of the quantities
// along the path. The root itself is left out. Example: with A→B 2, B→C 3 and A→C 1, the result is
// B 2 and C 2×3+1 = 7. Three cases give an empty result: code is held nowhere, a loop is found
// (and recorded), or a sum does not fit, in which case outOfRange is set to that code.
std::vector<clsStructure::sPathTotal> clsStructure::PathTotals(const std::string& code, std::string& outOfRange) {
    // The held lines as a graph of the codes the key columns tell apart:
    // every spelling of a code is one node, named by its first spelling.
    std::unordered_map<std::string, int> nodeOfKey;
    // Maps a code number to its node, with -1 meaning not yet met. Numbers whose folded codes are
    // equal share one node.
    std::vector<int> nodeOfId(CodeCount(), -1);
    std::vector<std::string> names;
    auto node = [&](int id) {
        int& n = nodeOfId[static_cast<size_t>(id)];
        if (n < 0) {
            auto [it, fresh] = nodeOfKey.try_emplace(FoldCode(CodeOf(id)), static_cast<int>(names.size()));
            if (fresh) names.emplace_back(CodeOf(id));
            n = it->second;
        }
        return n;
    };
    struct Edge {
        int to;
        long long quantity;
    };
    std::vector<std::vector<Edge>> down;
    int noParent = FindId("");
    for (size_t a = 1; a < lines_.size(); ++a) {
        const Row& l = lines_[a];
        if (removed_[a] || l.parent == noParent) continue;  // a removed line, a root's own line
        int p = node(l.parent), c = node(l.child);
        // node() may have added up to two names in this pass, so down grows to match before it is
        // indexed.
        if (down.size() < names.size()) down.resize(names.size());
        down[static_cast<size_t>(p)].push_back({c, l.quantity});
    }
    down.resize(names.size());
    auto top = nodeOfKey.find(FoldCode(code));
    // The root is not found among the held lines.
    if (top == nodeOfKey.end()) return {};
    const int root = top->second;

    // Depth first from the root, on a stack of its own: the codes in
    // post-order (reversed, every line runs from an earlier code to a later
    // one), and the loops, each named from the repeated code down to it.
    size_t n = names.size();
    // A state of 2 reached again through another line is a shared code, not a loop, and is passed
    // over.
    std::vector<char> state(n, 0);  // 1 on the path, 2 done
    std::vector<int> order;
    struct Frame {
        int node;
        size_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    state[static_cast<size_t>(root)] = 1;
    bool loop = false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<Edge>& lines = down[static_cast<size_t>(f.node)];
        if (f.next < lines.size()) {
            int to = lines[f.next++].to;
            char s = state[static_cast<size_t>(to)];
            if (s == 0) {
                state[static_cast<size_t>(to)] = 1;
                stack.push_back({to, 0});  // f is not used after a push
            } else if (s == 1) {
                std::vector<std::string> codes;
                size_t k = stack.size();
                while (stack[k - 1].node != to) --k;
                for (size_t j = k - 1; j < stack.size(); ++j)
                    codes.push_back(names[static_cast<size_t>(stack[j].node)]);
                codes.push_back(names[static_cast<size_t>(to)]);
                cycles_.Record(codes);
                loop = true;
            }
            continue;
        }
        state[static_cast<size_t>(f.node)] = 2;
        order.push_back(f.node);
        stack.pop_back();
    }
    // With a loop no order exists in which the totals are complete, so none are returned.
    if (loop) return {};

    // In that order every code's total is complete before its lines pass it
    // on: total(child) += quantity x total(parent), the root counting 1.
    std::vector<clsExactSum> sums(n);
    std::vector<sPathTotal> out;
    out.reserve(order.size());
    // Reverse post-order: each code comes after every code with a line to it.
    for (auto k = order.rbegin(); k != order.rend(); ++k) {
        size_t u = static_cast<size_t>(*k);
        long long value = 1;
        if (*k != root) {
            // The exact sum went past the range of long long. The first such code is reported and
            // nothing is returned.
            if (!sums[u].Fits()) {
                outOfRange = names[u];
                return {};
            }
            value = sums[u].Value();
            out.push_back({names[u], value});
        }
        // Each line adds quantity × this code's total to its child.
        for (const Edge& e : down[u]) sums[static_cast<size_t>(e.to)].AddProduct(e.quantity, value);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The comparison

namespace {

// What one side holds: per code as the key columns compare it, the code, the
// quantity and (one level) the flags of its line.
struct Entry {
    // key is the folded code and is used to match the sides. code keeps the spelling as read.
    std::string key, code;
    long long quantity = 0;
    int kflg = 0, cflg = 0;
};

// One side's structure memory, root item, entries and cost total.
struct Side {
    clsStructure s;
    sToolItem root;
    std::vector<Entry> entries;
    double cost = 0;
};

// Gives " (where)" when the side names a place, or an empty string when it does not.
std::string Where(const sCompareSide& side) { return side.where.empty() ? "" : " (" + side.where + ")"; }

// Throws StructToolError when the root code is not registered. One level takes the entries from
// the direct lines with their flags. All levels takes path totals, with both flags 0.
void LoadSide(Side& d, const sCompareSide& side, bool allLevels) {
    std::optional<sToolItem> root = FindToolItem(side.dao, side.code);
    if (!root) throw StructToolError("品番[" + side.code + "]は登録されていません。" + Where(side));
    d.root = *root;
    d.s.SetDao(side.dao);
    d.s.ListItemsOnly = true;  // names and prices are all a comparison shows
    if (!allLevels) {
        d.s.LoadDirectLines(d.root.Code);
        for (size_t a = 1; a < d.s.Lines().size(); ++a) {
            clsStructure::sData l = d.s.Lines()[a];
            // Removed lines are skipped. Lines with an empty parent are the root's own line and
            // are skipped too.
            if (l.Removed || l.ParentCode.empty()) continue;
            d.entries.push_back({FoldCode(l.ChildCode), l.ChildCode, l.Quantity, l.Kflg, l.Cflg});
        }
    } else {
        d.s.CdListInit(1);
        d.s.CdListAdd(1, d.root.Code);
        d.s.LoadStructure();
        std::string outOfRange;
        std::vector<clsStructure::sPathTotal> totals;
        // PathTotals runs only if loading recorded no loop. A loop from either step is thrown
        // next, before the range check.
        if (d.s.Cycles().Empty()) totals = d.s.PathTotals(d.root.Code, outOfRange);
        if (!d.s.Cycles().Empty()) throw StructToolError(d.s.Cycles().Message() + Where(side));
        if (!outOfRange.empty()) throw StructToolError(ExactRangeMessage(outOfRange, "員数") + Where(side));
        d.entries.reserve(totals.size());
        for (auto& t : totals) d.entries.push_back({FoldCode(t.Code), std::move(t.Code), t.Quantity, 0, 0});
    }
    d.cost = d.s.CostTotal(d.root.Code, allLevels);
}

// An empty text for a side without the code keeps "absent" distinct from flag 0.
std::string Flag(bool present, int flag) { return present ? std::to_string(flag) : std::string(); }

}  // namespace

// Side A loads first, so when both sides would fail, only A's error is thrown.
sCompareResult CompareStructures(const sCompareSide& a, const sCompareSide& b, bool allLevels) {
    Side sa, sb;
    LoadSide(sa, a, allLevels);
    LoadSide(sb, b, allLevels);

    sCompareResult r;
    r.AllLevels = allLevels;
    r.CodeA = sa.root.Code;
    r.CodeB = sb.root.Code;
    r.NameA = sa.root.Name;
    r.NameB = sb.root.Name;
    r.CostA = sa.cost;
    r.CostB = sb.cost;
    // A's entries in its order, then B's new ones; the first entry of a code
    // on a side counts (the key columns hold one line per child).
    std::unordered_map<std::string, size_t> rowOf;
    for (const Entry& e : sa.entries) {
        // rowOf maps a key to its row index. A repeated key on A is dropped.
        if (!rowOf.emplace(e.key, r.Rows.size()).second) continue;
        sCompareRow row;
        row.Code = e.code;
        row.InA = true;
        row.QtyA = e.quantity;
        row.KflgA = e.kflg;
        row.CflgA = e.cflg;
        r.Rows.push_back(std::move(row));
    }
    for (const Entry& e : sb.entries) {
        // B's entry either completes A's row for the same key or starts a new row. A row already
        // filled from B ignores later B entries.
        auto [it, fresh] = rowOf.emplace(e.key, r.Rows.size());
        if (fresh) r.Rows.emplace_back();
        sCompareRow& row = r.Rows[it->second];
        if (row.InB) continue;
        // B's spelling replaces A's in the row.
        row.Code = e.code;
        row.InB = true;
        row.QtyB = e.quantity;
        row.KflgB = e.kflg;
        row.CflgB = e.cflg;
    }
    for (sCompareRow& row : r.Rows) {
        std::optional<clsStructure::sMstData> item;
        // B's item name is preferred, and A's is used when B has none.
        if (row.InB) item = sb.s.FindItemFolded(row.Code);
        if (!item) item = sa.s.FindItemFolded(row.Code);
        if (item) row.Name = item->Name;
        if (!row.InA) {
            row.Mark = '+';
            ++r.Added;
        } else if (!row.InB) {
            row.Mark = '-';
            ++r.Removed;
        } else if (row.QtyA != row.QtyB || row.KflgA != row.KflgB || row.CflgA != row.CflgB) {
            row.Mark = '~';
            ++r.Changed;
        } else {
            ++r.Unchanged;
        }
    }
    // The counts above are taken before sorting, so the sort does not change them.
    SortRows(r.Rows, 1, [](const sCompareRow& row, int) { return row.Code; });
    return r;
}

std::vector<std::string> CompareRowTexts(const sCompareRow& row, bool allLevels) {
    // Five texts per row. Each quantity is empty on a side that lacks the code.
    std::vector<std::string> t{std::string(1, row.Mark), row.Code, row.Name,
                               row.InA ? std::to_string(row.QtyA) : std::string(),
                               row.InB ? std::to_string(row.QtyB) : std::string()};
    // One level appends the four flag columns: A's two flags, then B's.
    if (!allLevels) {
        t.push_back(Flag(row.InA, row.KflgA));
        t.push_back(Flag(row.InA, row.CflgA));
        t.push_back(Flag(row.InB, row.KflgB));
        t.push_back(Flag(row.InB, row.CflgB));
    }
    return t;
}

std::vector<std::string> CompareSummaryTexts(const sCompareResult& r) {
    return {"追加: " + std::to_string(r.Added), "削除: " + std::to_string(r.Removed),
            "変更: " + std::to_string(r.Changed), "費用計: " + FormatMoney(r.CostA) + " → " + FormatMoney(r.CostB)};
}

// Without all, rows marked '=' are left out.
std::vector<const sCompareRow*> CompareShownRows(const sCompareResult& r, bool all) {
    std::vector<const sCompareRow*> out;
    for (const auto& row : r.Rows)
        if (all || row.Mark != '=') out.push_back(&row);
    return out;
}

bool CompareCsvBytes(const sCompareResult& r, bool all, std::string& bytes, std::string& error) {
    std::vector<std::string> header{"差異", "品番", "通称名", "員数A", "員数B"};
    if (!r.AllLevels)
        for (const char* h : {"管理対象A", "チェック済A", "管理対象B", "チェック済B"}) header.push_back(h);
    CsvWriter w;
    auto line = [&](const std::vector<std::string>& texts) { return CsvTextLine(w, texts, error); };
    // Stops at the first line CsvTextLine rejects, leaving error set. bytes is written only on
    // success.
    if (!line(header)) return false;
    for (const sCompareRow* row : CompareShownRows(r, all))
        if (!line(CompareRowTexts(*row, r.AllLevels))) return false;
    bytes = w.TakeBytes();
    return true;
}

ReportSnapshot CompareReport(const sCompareResult& r, bool all, const std::string& whereA, const std::string& whereB) {
    ReportSnapshot rep;
    rep.id = ReportId::Compare;
    rep.title = GetReportInfo(ReportId::Compare).title;
    auto side = [](const char* label, const std::string& code, const std::string& name, const std::string& where) {
        return std::string(label) + code + " " + name + (where.empty() ? "" : " [" + where + "]");
    };
    std::string counts;
    // The summary texts are joined by a full-width space.
    for (const auto& t : CompareSummaryTexts(r)) counts += (counts.empty() ? "" : "　") + t;
    rep.subtitle = side("A: ", r.CodeA, r.NameA, whereA) + "\n" + side("B: ", r.CodeB, r.NameB, whereB) + "\n" +
                   (r.AllLevels ? "全階層" : "一階層") + "　" + counts;
    for (const sCompareRow* row : CompareShownRows(r, all)) {
        std::vector<std::string> t = CompareRowTexts(*row, r.AllLevels);
        // Resizing to 9 gives all-levels rows four empty flag columns, so every line has the same
        // width.
        t.resize(9);
        // Only "1" becomes ○. Flag 0 and an absent side both print blank.
        for (size_t i = 5; i < 9; ++i) t[i] = t[i] == "1" ? "○" : "";
        rep.lines.push_back(std::move(t));
    }
    return rep;
}
