// The cost roll-up of clsStructure: quantity x unit price over the live
// lines, memoised per code until a line or an item changes. The cost by kind
// (the four costs beside the price) and the effect of a new price are the
// same walk summing several values at once, each as the price alone is.
#include "core/structure/structure.h"

#include <algorithm>

namespace {

// to += q x v, for one value or for several at once (each exactly as the
// one value would be).
inline void AddTimes(double& to, double q, double v) { to += q * v; }
template <size_t N>
inline void AddTimes(std::array<double, N>& to, double q, const std::array<double, N>& v) {
    for (size_t i = 0; i < N; ++i) to[i] += q * v[i];
}
template <size_t N>
std::array<double, N> Sum(const std::array<double, N>& a, const std::array<double, N>& b) {
    std::array<double, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = a[i] + b[i];
    return out;
}

}  // namespace

namespace {
template <class Memo>
void Forget(Memo& m) {
    m.sums.clear();
    m.known.clear();
    m.state.clear();
}
}  // namespace

void clsStructure::CostChanged() {
    for (int al = 0; al < 2; ++al) {
        Forget(costMemo_[al]);
        Forget(partsMemo_[al]);
    }
}

struct clsStructure::RollUpCall {
    bool al = false;           // allLevels
    std::vector<char>& state;  // the memo's marks by code number: 1 on the path, 2 done (its sum in the memo)
    std::vector<int> path;
    std::vector<int> done;
    bool cut = false;  // a loop was cut short
    // The marks go when the walk ends, however it ends.
    ~RollUpCall() {
        for (int id : path) state[static_cast<size_t>(id)] = 0;
        for (int id : done) state[static_cast<size_t>(id)] = 0;
    }
};

template <class V, class Own>
V clsStructure::RollUp(int top, bool allLevels, RollUpMemo<V>& memo, const Own& own) {
    if (memo.known.size() < CodeCount()) {
        memo.known.resize(CodeCount(), 0);
        memo.sums.resize(CodeCount(), V{});
        memo.state.resize(CodeCount(), 0);
    }
    RollUpCall call{allLevels, memo.state, {}, {}, false};
    // Depth first on a stack of its own; each frame sums the live lines of
    // its code in order: quantity x own value, then with allLevels quantity
    // x the sum below the child, once that is known.
    struct Frame {
        int id;
        size_t next = 0;
        V total{};
        double pending = 0;  // quantity of the line whose child is being summed
    };
    std::vector<Frame> stack;
    V result{};
    // The sum below id when it is known (a loop counts nothing), or a new frame.
    auto enter = [&](int id, V& value) {
        size_t i = static_cast<size_t>(id);
        if (memo.known[i] || call.state[i] == 2) {
            value = memo.sums[i];
            return false;
        }
        if (call.state[i] == 1) {
            // A stored loop: its closing line adds its own value, nothing below.
            std::vector<int> loop(std::find(call.path.begin(), call.path.end(), id), call.path.end());
            loop.push_back(id);
            RecordLoop(loop);
            call.cut = true;
            value = V{};
            return false;
        }
        call.state[i] = 1;
        call.path.push_back(id);
        stack.push_back(Frame{id});
        return true;
    };
    if (enter(top, result)) {
        while (!stack.empty()) {
            Frame& f = stack.back();
            const std::vector<int>& lines = ParentLines(f.id);
            if (f.next < lines.size()) {
                int a = lines[f.next++];
                if (Removed(a)) continue;
                const Row& l = lines_[static_cast<size_t>(a)];
                int child = Key(l.child);
                double q = static_cast<double>(l.quantity);
                AddTimes(f.total, q, own(child, ItemOfCode(child)));
                if (!call.al) continue;
                V below{};
                f.pending = q;
                if (enter(child, below)) continue;  // f is not used after a push
                AddTimes(f.total, q, below);
                continue;
            }
            size_t i = static_cast<size_t>(f.id);
            call.path.pop_back();
            call.state[i] = 2;
            memo.sums[i] = f.total;
            call.done.push_back(f.id);
            V total = f.total;
            stack.pop_back();
            if (stack.empty())
                result = total;
            else
                AddTimes(stack.back().total, stack.back().pending, total);
        }
    }
    // A sum below a loop depends on where the walk entered the loop: keep
    // only the sums of calls that met none (a sum kept but not known is
    // never read by a later call).
    if (!call.cut)
        for (int d : call.done) memo.known[static_cast<size_t>(d)] = 1;
    return result;
}

double clsStructure::RollUpCost(const std::string& code, bool allLevels) {
    int id = FindKey(code);
    if (id < 0) return 0;
    return RollUp(id, allLevels, costMemo_[allLevels ? 1 : 0],
                  [](int, const ItemRec* item) { return item ? item->tanka : 0.0; });
}

double clsStructure::CostTotal(const std::string& code, bool allLevels) {
    int i = ItemIndex(code);
    return (i ? items_[static_cast<size_t>(i)].tanka : 0) + RollUpCost(code, allLevels);
}

// ---------------------------------------------------------------------------
// The cost by kind

namespace {

// The price and the four costs as one value of the walk.
using Parts = std::array<double, 5>;

clsStructure::sCostParts ToParts(const Parts& v) {
    clsStructure::sCostParts p;
    p.Price = v[0];
    std::copy(v.begin() + 1, v.end(), p.Costs.begin());
    return p;
}

}  // namespace

std::array<double, 5> clsStructure::RollUpParts(int key, bool allLevels) {
    if (key < 0) return {};
    return RollUp(key, allLevels, partsMemo_[allLevels ? 1 : 0], [this](int, const ItemRec* item) {
        if (!item) return Parts{};
        std::array<double, 4> c = ItemCosts(*item);
        return Parts{item->tanka, c[0], c[1], c[2], c[3]};
    });
}

clsStructure::sCostParts clsStructure::CostParts(const std::string& code, bool allLevels) {
    int i = ItemIndex(code);
    Parts own{};
    if (i) {
        const ItemRec& r = items_[static_cast<size_t>(i)];
        std::array<double, 4> c = ItemCosts(r);
        own = {r.tanka, c[0], c[1], c[2], c[3]};
    }
    return ToParts(Sum(own, RollUpParts(FindKey(code), allLevels)));
}

clsStructure::sCostParts clsStructure::LineCostParts(int line, bool allLevels) {
    if (line <= 0 || static_cast<size_t>(line) >= lines_.size() || Removed(line)) return {};
    const Row& l = lines_[static_cast<size_t>(line)];
    int child = Key(l.child);
    double q = static_cast<double>(l.quantity);
    Parts out{};
    if (const ItemRec* r = ItemOfCode(child)) {
        std::array<double, 4> c = ItemCosts(*r);
        AddTimes(out, q, Parts{r->tanka, c[0], c[1], c[2], c[3]});
    }
    if (allLevels) AddTimes(out, q, RollUpParts(child, true));
    return ToParts(out);
}

std::vector<clsStructure::sPriceEffect> clsStructure::PriceEffects(const std::vector<std::string>& codes,
                                                                   const std::string& item, double price) {
    // One value of three: the price as held, the price with the item's
    // replaced, and 1 for the item itself (its sum: the quantity of the item
    // over every path). Sums of integers below 2^53 are exact in doubles.
    using Effect = std::array<double, 3>;
    const int target = FindKey(item);
    auto own = [&](int key, const ItemRec* r) {
        double p = r ? r->tanka : 0;
        bool hit = key >= 0 && key == target;
        return Effect{p, hit ? price : p, hit ? 1.0 : 0.0};
    };
    RollUpMemo<Effect> memo;
    std::vector<sPriceEffect> out;
    out.reserve(codes.size());
    for (const std::string& code : codes) {
        int key = FindKey(code), i = ItemIndex(code);
        Effect total = own(key, i ? &items_[static_cast<size_t>(i)] : nullptr);
        if (key >= 0) total = Sum(total, RollUp(key, true, memo, own));
        out.push_back({total[0], total[1], total[2]});
    }
    return out;
}
