// The cost roll-up of clsStructure: quantity x unit price over the live
// lines, memoised per code until a line or an item changes.
#include "core/structure/structure.h"

#include <algorithm>

void clsStructure::CostChanged() {
    for (int al = 0; al < 2; ++al) {
        costMemo_[al].clear();
        costKnown_[al].clear();
    }
}

struct clsStructure::RollUpCall {
    int al = 0;               // allLevels as an index
    std::vector<char> state;  // by code number: 1 on the path, 2 done (its sum in costMemo_)
    std::vector<int> path;
    std::vector<int> done;
    bool cut = false;  // a loop was cut short
};

double clsStructure::RollUpCost(const std::string& code, bool allLevels) {
    int id = FindKey(code);
    if (id < 0) return 0;
    RollUpCall call;
    call.al = allLevels ? 1 : 0;
    call.state.assign(CodeCount(), 0);
    if (costKnown_[call.al].size() < CodeCount()) {
        costKnown_[call.al].resize(CodeCount(), 0);
        costMemo_[call.al].resize(CodeCount(), 0);
    }
    double total = RollUp(id, call);
    // A sum below a loop depends on where the walk entered the loop: keep
    // only the sums of calls that met none (a sum kept but not known is
    // never read by a later call).
    if (!call.cut)
        for (int d : call.done) costKnown_[call.al][static_cast<size_t>(d)] = 1;
    return total;
}

double clsStructure::RollUp(int top, RollUpCall& call) {
    // Depth first on a stack of its own; each frame sums the live lines of
    // its code in order: quantity x price, then with allLevels quantity x
    // the sum below the child, once that is known.
    struct Frame {
        int id;
        size_t next = 0;
        double total = 0;
        double pending = 0;  // quantity of the line whose child is being summed
    };
    std::vector<Frame> stack;
    double result = 0;
    // The sum below id when it is known (a loop counts 0), or a new frame.
    auto enter = [&](int id, double& value) {
        size_t i = static_cast<size_t>(id);
        if (costKnown_[call.al][i]) {
            value = costMemo_[call.al][i];
            return false;
        }
        if (call.state[i] == 2) {
            value = costMemo_[call.al][i];
            return false;
        }
        if (call.state[i] == 1) {
            // A stored loop: its closing line adds its own price, nothing below.
            std::vector<int> loop(std::find(call.path.begin(), call.path.end(), id), call.path.end());
            loop.push_back(id);
            RecordLoop(loop);
            call.cut = true;
            value = 0;
            return false;
        }
        call.state[i] = 1;
        call.path.push_back(id);
        stack.push_back(Frame{id});
        return true;
    };
    if (!enter(top, result)) return result;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::vector<int>& lines = ParentLines(f.id);
        if (f.next < lines.size()) {
            int a = lines[f.next++];
            if (Removed(a)) continue;
            const Row& l = lines_[static_cast<size_t>(a)];
            int child = Key(l.child);
            const ItemRec* item = ItemOfCode(child);
            double price = item ? item->tanka : 0;
            double q = static_cast<double>(l.quantity);
            f.total += q * price;
            if (!call.al) continue;
            double below = 0;
            f.pending = q;
            if (enter(child, below)) continue;  // f is not used after a push
            f.total += q * below;
            continue;
        }
        size_t i = static_cast<size_t>(f.id);
        call.path.pop_back();
        call.state[i] = 2;
        costMemo_[call.al][i] = f.total;
        call.done.push_back(f.id);
        double total = f.total;
        stack.pop_back();
        if (stack.empty())
            result = total;
        else
            stack.back().total += stack.back().pending * total;
    }
    return result;
}

double clsStructure::CostTotal(const std::string& code, bool allLevels) {
    int i = ItemIndex(code);
    return (i ? items_[static_cast<size_t>(i)].tanka : 0) + RollUpCost(code, allLevels);
}
